#include "play/bg_convert.h"

#include <algorithm>
#include <string>

#include "data/comfort.h"
#include "platform/compat/threads.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/world.h"

namespace zb {

void BgConvert::Fields(FieldVisitor& v) {
  v.Field("sprBack", sprBack);
}

void BgConvert::Awake() {
  max = 6;
  lowFlash = Comfort::LowFlash(world());
}

void BgConvert::Start() {
  spr = gameObject().GetComponent<Sprite>();
  idSpr = 1;
  if (PlayState* game = state.get()) game->isConvertBG = false;
  isRunConvert = false;
  // A switch wired wrongly would leave the background still all game long: say so once.
  if (!spr)
    LogWarning("background switch on '" + gameObject().name() +
               "': no sprite on its object (it belongs on the front background sprite)");
  if (!sprBack)
    LogWarning("background switch on '" + gameObject().name() + "': no back sprite wired");
  PrepareNext();
}

void BgConvert::PrepareNext() {
  Sprite* back = sprBack.get();
  if (!back) return;
  if (kHaveThreads) {
    world().WarmUpPicture(*back, std::to_string(NextAfter(idSpr)));
  } else if (!isRunConvert) {  // the scene's start: every picture, while the cover shows
    for (int id = 1; id <= max; ++id)
      if (id != idSpr) world().WarmUpPicture(*back, std::to_string(id));
  }
}

void BgConvert::Update() {
  const PlayState* game = state.get();
  if (game && game->isConvertBG && !isRunConvert) {
    StartRoutine(runConvert());
    isRunConvert = true;
  }
}

Routine BgConvert::runConvert() {
  const std::string left = std::to_string(idSpr);
  idSpr = NextAfter(idSpr);
  const std::string picture = std::to_string(idSpr);
  if (Sprite* back = sprBack.get()) back->SetPicture(picture);
  float a = 1;
  co_await WaitFrameTime{};
  if (lowFlash) {
    // Each half evenly in time: out, the new picture showing through; in, over the same.
    for (double t = 0; t < kCalmHalfSeconds;) {
      co_await WaitFrameTime{};
      t += deltaTime();
      a = static_cast<float>(std::max(0.0, 1 - t / kCalmHalfSeconds));
      if (Sprite* front = spr.get()) front->SetColor({1, 1, 1, a});
    }
    if (Sprite* front = spr.get()) front->SetPicture(picture);
    for (double t = 0; t < kCalmHalfSeconds;) {
      co_await WaitFrameTime{};
      t += deltaTime();
      a = static_cast<float>(std::min(1.0, t / kCalmHalfSeconds));
      if (Sprite* front = spr.get()) front->SetColor({1, 1, 1, a});
    }
    EndChange(left, picture);
    co_return;
  }
  // Fade out: the new picture shows through the fading front sprite.
  for (int step = 1; step <= 20; ++step) {
    a -= 0.05f;
    if (Sprite* front = spr.get()) {
      front->SetColor({1, 1, 1, a});
      if (step == 20) front->SetPicture(picture);
    }
    co_await WaitFrameTime{};
  }
  // Fade in: the front sprite, now showing the same picture, comes back to full opacity.
  for (int step = 1; step <= 20; ++step) {
    a += 0.05f;
    if (Sprite* front = spr.get()) front->SetColor({1, 1, 1, a});
    if (step < 20) co_await WaitFrameTime{};
  }
  EndChange(left, picture);
}

void BgConvert::EndChange(const std::string& left, const std::string& picture) {
  // The first picture stays made: a retry shows it in its very first frame, where making
  // a full-screen picture anew would stall it.
  if (kHaveThreads && left != picture && left != "1") world().ReleasePicture(left);
  PrepareNext();
  if (PlayState* game = state.get()) game->isConvertBG = false;
  isRunConvert = false;
}

}  // namespace zb
