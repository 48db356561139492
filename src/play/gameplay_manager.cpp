#include "play/gameplay_manager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "ads/ads_manager.h"
#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "data/comfort.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "data/scene_names.h"
#include "platform/compat/threads.h"
#include "platform/file_read.h"
#include "platform/log.h"
#include "platform/self_reference.h"
#include "platform/sound/audio_source.h"
#include "platform/templates.h"
#include "platform/world.h"
#include "play/level_keep.h"
#include "play/play_state.h"
#include "play/player_char_controller.h"
#include "play/results_panel.h"
#include "play/status_tap.h"
#include "play/track_palette.h"
#include "track/map_manager.h"

namespace zb {

Ref<GAMEPLAYMANAGER> GAMEPLAYMANAGER::ins;
bool GAMEPLAYMANAGER::skipHowToPlay = false;
int64_t GAMEPLAYMANAGER::retryFrame_ = -1;

namespace {

// The longest the ball waits, once the bar is full, for the level's pictures to be ready.
constexpr double kLongestWarmUpSeconds = 10;

void ClickSound() {
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipClick();
}

// The song of the game stops at once when the player leaves it (it may be paused).
void StopSong() {
  if (MUSICMANAGER* music = MUSICMANAGER::ins.get())
    if (AudioSource* song = music->auSource.get()) song->Stop();
}

std::string MapPath(int32_t id) {
  return "Maps/" + std::to_string(id);
}

}  // namespace

GAMEPLAYMANAGER::GAMEPLAYMANAGER() {
  RegisterMethod("ButtonHome", [this] { ButtonHome(); });
  RegisterMethod("ButtonReplay", [this] { ButtonReplay(); });
  RegisterMethod("ButtonStar", [this] { ButtonStar(); });
}

// A parse still running when the scene goes is waited for here: it only touches its own
// text and template.
GAMEPLAYMANAGER::~GAMEPLAYMANAGER() {
  if (mapParse_.valid()) mapParse_.wait();
}

void GAMEPLAYMANAGER::Awake() {
  RecordIfEmpty(ins, this);
  // Woken after the ball and before the scene's first frame is drawn: that frame is the
  // level's start already.
  if (keptMap_) LoadAtOnce();
}

void GAMEPLAYMANAGER::Start() {
  if (!keptMap_) StartMapParse();
  StartRoutine(StartUp());
}

std::shared_ptr<const ObjectTemplate> GAMEPLAYMANAGER::TakeRetry(World& world) {
  const bool asked = retryFrame_ == world.time().frameCount;
  retryFrame_ = -1;
  const InfoDataLevel* level = GAMEMANAGER::infoDataLevel;
  TemplateLibrary* library = world.services().templates;
  if (!asked || !level || !library) return nullptr;
  if (LevelKeep::SongChanged(level->id)) {
    // The song's file was rewritten since the level was loaded: what plays is the new one.
    if (MUSICMANAGER* music = MUSICMANAGER::ins.get()) music->LoadMusic(level->id, level->gain);
    return nullptr;
  }
  return LevelKeep::Fresh(level->id, library->FileFor(MapPath(level->id)));
}

void GAMEPLAYMANAGER::StartAtOnce(std::shared_ptr<const ObjectTemplate> keptMap) {
  keptMap_ = std::move(keptMap);
}

void GAMEPLAYMANAGER::LoadAtOnce() {
  // The overlays as the start-up leaves them: the first-load veil at 0.2, the how-to-play
  // card gone, the bar transparent.
  if (Sprite* s = bgFirtLoad.get()) s->SetColor({1, 1, 1, 0.2f});
  if (Sprite* s = bgLoadHowToPlay.get()) s->gameObject().SetActive(false);
  if (GameObject* howTo = objHowToPlay.get()) howTo->SetActive(!skipHowToPlay);
  if (ClippedSprite* bar = barLoad.get()) {
    bar->SetClip({0.98f, 1});
    bar->SetColor({1, 1, 1, 0});
  }
  LoadMap();
  if (!loadError_.empty()) return;
  LoadCharacter();
  // The pictures the last game showed are kept by the renderer when asked for again; a new
  // character's are made now.
  world().WarmUp();
  // Taps count from the scene's first frame on, as they do once a first game's start-up ends.
  state->iStar = 0;
  state->isStartGame = true;
  loaded_ = true;
  if (GameObject* prompt = objTapToStart.get()) prompt->SetActive(true);
}

void GAMEPLAYMANAGER::StartMapParse() {
  const InfoDataLevel* level = GAMEMANAGER::infoDataLevel;
  TemplateLibrary* library = world().services().templates;
  if (!level || !library) return;
  std::filesystem::path file = library->FileFor(MapPath(level->id));
  std::string shown = MapPath(level->id) + ".json";
  // Reading and parsing a long map takes tens of milliseconds: done beside the loading bar,
  // so that bar step 10 only copies the parsed tree into the scene.
  // Stamped before it is read: a file rewritten meanwhile is read again by the next retry.
  mapFile_ = file;
  mapStamp_ = StampOf(file);
  mapParse_ = std::async(kAheadLaunch, [file, shown]() {
    ParsedMap parsed;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
      parsed.error = "level has no map " + shown;
      return parsed;
    }
    std::string text, why;
    if (!ReadWholeFile(file, kMaxTemplateBytes, text, why)) {
      parsed.error = "the map " + shown + " cannot be read (" + why + ")";
      return parsed;
    }
    parsed.tpl = TemplateLibrary::Parse(text, file.string(), &parsed.detail);
    if (!parsed.tpl) parsed.error = "the map " + shown + " is damaged";
    parsed.tpl = KeepMapComponents(std::move(parsed.tpl), shown);
    return parsed;
  });
}

Routine GAMEPLAYMANAGER::StartUp() {
  // A retry: the level was made with the scene (LoadAtOnce), and its game is on already.
  if (keptMap_) co_return;
  state->iStar = 0;
  state->isStartGame = false;
  if (GameObject* howTo = objHowToPlay.get()) howTo->SetActive(!skipHowToPlay);
  co_await WaitFrameTime{};

  for (int counter = 5; counter >= 1;) {
    if (Sprite* s = bgFirtLoad.get()) s->SetColor({1, 1, 1, static_cast<float>(counter) / 5.0f});
    counter -= 1;
    co_await WaitFrameTime{};
  }

  // The cover hides the level while its pictures are made on the render worker and
  // uploaded a few a frame: frames leave out what is not ready, so the bar keeps moving.
  // Past the map (step 10) the bar shows how much of it is ready.
  int mostLeft = 0;
  for (int barStep = 0; barStep < 50; ++barStep) {
    float shown = static_cast<float>(barStep) / 50.0f;
    if (barStep > 10) {
      const int left = world().WarmingUp();
      mostLeft = std::max(mostLeft, left);
      const float ready = mostLeft > 0 ? 1.0f - static_cast<float>(left) / mostLeft : 1.0f;
      shown = std::min(shown, 0.2f + 0.8f * ready);
    }
    if (ClippedSprite* bar = barLoad.get()) bar->SetClip({shown, 1});
    if (barStep == 10) {
      // A song still being downloaded (the browser's page) holds the bar here until it comes.
      while (MUSICMANAGER* music = MUSICMANAGER::ins.get()) {
        if (!music->songOnItsWay()) break;
        co_await WaitFrameTime{};
      }
      LoadMap();
      if (!loadError_.empty()) co_return;  // the overlay shows why; home is the way out
      world().WarmUp(/*behindCover=*/true);
    }
    if (barStep == 20) {
      LoadCharacter();
      // Everything the level will show now exists (the map, the character, the pictures
      // kept switched off for later): made ready while the bar fills, not in the frame
      // that first shows them.
      world().WarmUp(/*behindCover=*/true);
    }
    co_await WaitFrameTime{};
  }
  // The ball waits for its start tap until all is ready; a machine that takes far too long
  // goes on, and the frames then make what is left as they draw it.
  for (double waited = 0; world().WarmingUp() > 0 && waited < kLongestWarmUpSeconds;
       waited += deltaTime()) {
    const int left = world().WarmingUp();
    if (ClippedSprite* bar = barLoad.get())
      bar->SetClip({0.2f + 0.8f * (1.0f - static_cast<float>(left) / std::max(mostLeft, left)), 1});
    co_await WaitFrameTime{};
  }

  float fade = 1.0f;
  for (int i = 0; i < 10; ++i) {
    fade -= 0.1f;
    if (Sprite* s = bgLoadHowToPlay.get()) s->SetColor({1, 1, 1, fade});
    if (ClippedSprite* bar = barLoad.get()) bar->SetColor({1, 1, 1, fade});
    if (i < 9) co_await WaitFrameTime{};
  }
  if (Sprite* s = bgLoadHowToPlay.get()) s->gameObject().SetActive(false);
  state->isStartGame = true;
  loaded_ = true;
  // Said the moment taps begin to count; the prompt hides itself at the start tap.
  if (GameObject* prompt = objTapToStart.get()) prompt->SetActive(true);
}

void GAMEPLAYMANAGER::FailLoad(const std::string& line, const std::string& detail) {
  loadError_ = line;
  // One line in the log, with the file's place when it is known; the overlay has room for
  // the short form only.
  LogError(detail.empty() ? line : line + ": " + detail);
  if (TextMesh* t = txtLoadError.get()) {
    t->SetText(line);
    t->gameObject().SetActive(true);
  }
  // A retry has no cover up: the overlay that carries the line comes back.
  if (Sprite* cover = bgLoadHowToPlay.get(); cover && keptMap_) {
    cover->SetColor({1, 1, 1, 1});
    cover->gameObject().SetActive(true);
  }
  if (GameObject* home = objLoadErrorHome.get()) home->SetActive(true);
}

void GAMEPLAYMANAGER::LoadMap() {
  const InfoDataLevel* level = GAMEMANAGER::infoDataLevel;
  if (!level) {
    FailLoad("no level was chosen for play");
    return;
  }
  const std::string prefix = "level " + std::to_string(level->id) + ": ";
  std::shared_ptr<const ObjectTemplate> tpl = keptMap_;
  if (!tpl) {
    if (!mapParse_.valid()) {
      FailLoad(prefix + "no template library to load " + MapPath(level->id) + " from");
      return;
    }
    ParsedMap parsed = mapParse_.get();
    if (!parsed.tpl) {
      FailLoad(prefix + parsed.error, parsed.detail);
      return;
    }
    tpl = std::move(parsed.tpl);
  }
  GameObject* map = TemplateLibrary::Instantiate(world(), *tpl);
  MapManager* counts = map ? map->GetComponent<MapManager>() : nullptr;
  if (!map || !counts || map->childCount() < 2) {
    if (map) world().Destroy(map);
    FailLoad(prefix + "the map " + MapPath(level->id) +
             ".json is not a map (it needs a MapManager and two folders)");
    return;
  }
  objMap = map;
  // Kept for the retries of this level (a kept one is kept already).
  if (!keptMap_) LevelKeep::Keep(level->id, tpl, mapFile_, mapStamp_);
  PaintTrack(*map, LookOf(Comfort::PaletteFor(world())));
  state->FolderConner = map->GetChild(0);
  state->FolderLine = map->GetChild(1);
  state->M2 = counts;
}

void GAMEPLAYMANAGER::LoadCharacter() {
  int32_t id = DATAMANAGER::getData(DATAMANAGER::KeyCharSelected);
  if (id == 0) {
    const auto& pool = DATAMANAGER::lstCharRandom;
    id = pool.empty() ? 1
                      : pool[static_cast<size_t>(random().Range(0, static_cast<int>(pool.size())))];
  }
  TemplateLibrary* library = world().services().templates;
  auto exists = [&](int32_t c) {
    std::error_code ec;
    return library &&
           std::filesystem::is_regular_file(library->FileFor("Character/" + std::to_string(c)), ec);
  };
  if (!exists(id) && id != 1) {
    LogWarning("character " + std::to_string(id) + " has no template (Character/" +
               std::to_string(id) + ".json); wearing character 1");
    id = 1;
  }
  auto load = [&](int32_t c) -> std::shared_ptr<const ObjectTemplate> {
    return exists(c) ? library->Load("Character/" + std::to_string(c)) : nullptr;
  };
  std::shared_ptr<const ObjectTemplate> tpl = load(id);
  if (!tpl && id != 1) {
    // A template that is there but does not load is as good as missing (the library has
    // named the file and the place).
    LogWarning("character " + std::to_string(id) +
               " has a template that does not load (Character/" + std::to_string(id) +
               ".json); wearing character 1");
    id = 1;
    tpl = load(id);
  }
  if (!tpl) {
    if (!exists(id))
      LogWarning("character 1 has no template (Character/1.json); the plain ball runs");
    characterId_ = 0;
    return;
  }
  GameObject* copy = TemplateLibrary::Instantiate(world(), *tpl);
  if (GameObject* folder = FolderPlayer.get()) copy->SetParent(folder, true);
  objChar = copy;
  plChild = copy->GetComponent<PlayerCharController>();
  if (PlayerCharController* character = plChild.get()) character->state = state;
  characterId_ = id;
  // The character is the ball's picture now.
  if (Sprite* plain = sprBall.get()) plain->gameObject().SetActive(false);
}

bool GAMEPLAYMANAGER::endGameShown() const {
  return state && state->endGameShown;
}

void GAMEPLAYMANAGER::ShowEndGame() {
  if (state->endGameShown) return;
  state->endGameShown = true;
  if (GameObject* end = objEndGame.get()) end->SetActive(true);
  // The last verdict would show through the end screen's veil, behind the song's name.
  // With low flash the verdict's plate fades away as the end screen fades in.
  for (const Ref<GameObject>& piece : {objStatusTap, objHitError})
    if (GameObject* o = piece.get()) {
      if (auto* verdict = o->GetComponent<StatusTap>(); verdict && verdict->lowFlash)
        verdict->FadeAway();
      else
        o->SetActive(false);
    }
  caluEndGame();
}

void GAMEPLAYMANAGER::caluEndGame() {
  // A manager wired to no game sums up an empty one.
  const PlayState* game = state.get();
  const int32_t stars = game ? game->iStar : 0;
  if (Sprite* s = sprStarEndGame.get()) s->SetPicture("star_" + std::to_string(stars));
  const InfoDataLevel* level = GAMEMANAGER::infoDataLevel;
  if (TextMesh* t = namsSong.get()) t->SetText(level ? level->name : std::string());
  const MapManager* m2 = game ? game->M2.get() : nullptr;
  const int32_t nodes = m2 ? m2->numNodeAll : 0;
  const int32_t percent = game ? game->PerfectPercent(nodes) : 0;
  if (TextMesh* t = perCentPer.get()) t->SetText(std::to_string(percent) + "% PERFECT");
  const int32_t diamonds = game ? game->DiamondsWon() : 0;
  if (TextMesh* t = diamonPlus.get()) t->SetText("+" + std::to_string(diamonds));

  // The game's record (read against the records before it is added), the diamonds and the
  // level's best results land together or, after a kill, not at all.
  StoreBatch record;
  if (PlayState* played = state.get()) {
    const GameSummary summary =
        SumUpGame(*played, DATAMANAGER::store(), level ? level->id : 0, percent, characterId_,
                  Records::Now(world().services().wallClock));
    if (ResultsPanel* panel = resultsPanel.get()) panel->Show(summary, *played);
    // A watched game is the kept one played again: it earns nothing and is no new game.
    if (played->watched) return;
    played->bestOfLevel = summary.bestOfLevel;
    played->beatBest = summary.beatBest;
    if (level) Records::AddTo(record, summary.record);
  }
  DATAMANAGER::StoreGameResult(level, diamonds, percent, stars, record);
}

void GAMEPLAYMANAGER::ButtonHome() {
  ClickSound();
  StopSong();
  if (GameObject* end = objEndGame.get()) end->SetActive(false);
  world().LoadScene(kMenuScene);
}

bool GAMEPLAYMANAGER::CanRestart() const {
  return loaded_ && loadError_.empty();
}

void GAMEPLAYMANAGER::Restart() {
  if (!CanRestart()) return;
  loaded_ = false;  // once: a second R in this frame changes nothing
  skipHowToPlay = true;
  StopSong();
  PlayAgain();
}

void GAMEPLAYMANAGER::PlayAgain() {
  retryFrame_ = world().time().frameCount;
  world().LoadScene(kGameplayScene);
}

void GAMEPLAYMANAGER::ButtonReplay() {
  ClickSound();
  if (GameObject* end = objEndGame.get()) end->SetActive(false);
  PlayAgain();
}

void GAMEPLAYMANAGER::ButtonStar() {
  ClickSound();
  if (GAMEMANAGER* game = GAMEMANAGER::ins.get()) game->RateUs();
}

}  // namespace zb
