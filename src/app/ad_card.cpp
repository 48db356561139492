/*
 * Runs one frame of a shown ad: it advances the network, turns a click into a close request, then
 * submits the card and flushes it. The drawing follows one reading of the ad's state, taken after
 * the tick. A rewarded ad adds a countdown and a progress bar.
 */
#include "app/ad_card.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zb {
namespace {
// Clicks count within a circle around this centre: (320, 610), offset by 30 and 40, lies exactly
// 50 away and still closes.
constexpr Vec2 kCloseButton{290, 570};
constexpr float kCloseRadius = 50;
}  // namespace

void AdCard::Step(ads::AdNetwork& network, double dt, const Input& input, gfx::Renderer* renderer) {
  network.Tick(dt);
  auto shown = network.Shown();
  if (!shown) return;
  if (shown->closeEnabled && input.GetMouseButtonDown(0) &&
      (input.pointerPosition() - kCloseButton).Length() <= kCloseRadius)
    network.RequestClose();
  // Comes after the click test, so closing by click needs no renderer.
  if (!renderer) return;

  bool rewarded = shown->kind == ads::AdKind::RewardedVideo;
  gfx::Rect panel;
  panel.width = 720;
  panel.height = 1280;
  panel.color = {0.03f, 0.02f, 0.09f, 1};
  renderer->Submit(panel);
  gfx::Sprite card;
  card.layer = gfx::Layer::Ui;
  card.picture = "bg_boot";
  card.width = 600;
  card.height = 820;
  card.color = {0.8f, 0.8f, 1, 1};
  renderer->Submit(card);
  auto bar = [&](const char* picture, float fraction) {
    gfx::Sprite b;
    b.layer = gfx::Layer::Ui;
    b.picture = picture;
    b.position = {0, -120};
    b.width = 440;
    b.height = 36;
    b.clip = {0, 0, fraction, 1};
    renderer->Submit(b);
  };
  auto text = [&](std::string s, Vec2 at, float size, Color c) {
    gfx::Text t;
    t.text = std::move(s);
    t.position = at;
    t.pixelSize = size;
    t.color = c;
    renderer->Submit(t);
  };
  text(rewarded ? "REWARDED VIDEO" : "ADVERTISEMENT", {0, 300}, 44, {1, 0.85f, 0.3f, 1});
  text("zigbeat ad network (simulated)", {0, 230}, 26, {0.8f, 0.8f, 1, 0.8f});
  if (rewarded) {
    // Rounded up below, so 4.2 s left reads 5; the max keeps the count from going below zero.
    double left = std::max(0.0, shown->videoSeconds - shown->elapsedSeconds);
    text(shown->videoFinished ? "Reward earned!"
                              : "Reward in " + std::to_string(int(std::ceil(left))) + " s",
         {0, 0}, 52, {1, 1, 1, 1});
    bar("bar_back", 1);
    bar("bar_fill", static_cast<float>(std::min(1.0, shown->elapsedSeconds / shown->videoSeconds)));
  }
  if (shown->closeEnabled) {
    gfx::Rect button;
    button.position = kCloseButton;
    button.width = button.height = kCloseRadius * 2;
    button.color = {1, 1, 1, 0.15f};
    renderer->Submit(button);
    text("\u2715", kCloseButton, 56, {1, 1, 1, 1});
  } else {
    double wait = std::max(0.0, shown->closeAfterSeconds - shown->elapsedSeconds);
    text(std::to_string(int(std::ceil(wait))), kCloseButton, 44, {1, 1, 1, 0.7f});
  }
  // The world is not stepped while an ad stops the game's time, so the card flushes its own frame.
  renderer->Flush();
}

}  // namespace zb
