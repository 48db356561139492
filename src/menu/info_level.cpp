#include "menu/info_level.h"

#include <cstdio>
#include <string>
#include <vector>

#include "ads/ads_manager.h"
#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "data/info_data_level.h"
#include "data/records.h"
#include "menu/menu_calls.h"
#include "menu/menu_game_manager.h"
#include "menu/my_songs.h"
#include "menu/records_panel.h"
#include "platform/game_object.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"

namespace zb {
namespace {

void Show(const Ref<TextMesh>& text, bool shown) {
  if (TextMesh* t = text.get()) t->gameObject().SetActive(shown);
}

void SetAlpha(const Ref<TextMesh>& text, float a) {
  if (TextMesh* t = text.get()) t->SetColor({t->color.r, t->color.g, t->color.b, a});
}

// The characters of a player's song name that fit beside the card's stars.
constexpr size_t kPlayersNameChars = 18;

std::string KeyOf(const std::string& name, int32_t id) {
  return name + std::to_string(id);
}

// An unlocked card: its number, its stars and its PRACTICE shown, no price.
void ShowUnlocked(InfoLevel& card, int32_t id) {
  Show(card.ID, true);
  Show(card.PRICE, false);
  if (GameObject* p = card.Practice.get()) p->SetActive(true);
  if (Sprite* s = card.BG_Star.get())
    s->SetPicture("stage_star_" +
                  std::to_string(DATAMANAGER::getData(KeyOf(DATAMANAGER::KeyStarLevel, id))));
}

}  // namespace

InfoLevel::InfoLevel() {
  RegisterMethod("LevelClick", [this] { LevelClick(); });
  RegisterMethod("RemoveClick", [this] { RemoveClick(); });
  RegisterMethod("TempoClick", [this] { TempoClick(); });
  RegisterMethod("RecordsClick", [this] { RecordsClick(); });
  RegisterMethod("ExportClick", [this] { ExportClick(); });
  RegisterMethod("PracticeClick", [this] { PracticeClick(); });
  RegisterMethod("DifficultyClick0", [this] { DifficultyClick(0); });
  RegisterMethod("DifficultyClick1", [this] { DifficultyClick(1); });
  RegisterMethod("DifficultyClick2", [this] { DifficultyClick(2); });
}

void InfoLevel::Fields(FieldVisitor& v) {
  v.Field("ID", ID);
  v.Field("NAMESONG", NAMESONG);
  v.Field("PERFECTPERCENT", PERFECTPERCENT);
  v.Field("PRICE", PRICE);
  v.Field("light", light);
  v.Field("BG_Star", BG_Star);
  v.Field("Remove", Remove);
  v.Field("Tempo", Tempo);
  v.Field("TEMPO", TEMPO);
  v.Field("Difficulty", Difficulty);
  v.Field("Export", Export);
  v.Field("Practice", Practice);
  v.Field("DifficultyEasy", DifficultyButtons[0]);
  v.Field("DifficultyNormal", DifficultyButtons[1]);
  v.Field("DifficultyHard", DifficultyButtons[2]);
  v.Field("Records", Records);
  v.Field("RECORDS", RECORDS);
}

void InfoLevel::Start() {
  scaleMax = 1.3f;
}

void InfoLevel::Update() {
  SetScale();
  SetColor();
}

void InfoLevel::ShowInfoLevel() {
  if (!infoDataLevel) return;
  const int32_t id = infoDataLevel->id;
  const bool players = IsPlayersLevel(id);
  // A player's id is a large number of no meaning to the player: a note stands for it.
  if (TextMesh* t = ID.get()) t->SetText(players ? kPlayersSongMark : std::to_string(id));
  if (GameObject* x = Remove.get()) x->SetActive(players);
  if (GameObject* t = Tempo.get()) t->SetActive(false);
  if (GameObject* d = Difficulty.get()) d->SetActive(false);
  if (GameObject* e = Export.get())
    e->SetActive(players && !world().run().importCommand.empty());
  if (MySongs* mySongs = MySongs::ins.get(); players && mySongs) mySongs->ShowSongOf(*this);
  // A player's song keeps the name of its file, which can be long: the card shows its start.
  if (TextMesh* t = NAMESONG.get())
    t->SetText(players ? CardName(infoDataLevel->name, kPlayersNameChars) : infoDataLevel->name);
  if (TextMesh* t = PERFECTPERCENT.get())
    t->SetText(std::to_string(DATAMANAGER::getData(KeyOf(DATAMANAGER::KeyPerfect, id))) +
               "% PERFECT");
  ShowRecords();
  if (GameObject* p = Practice.get()) p->SetActive(false);  // until ShowDataLevel finds it open
  ShowDataLevel();
}

void InfoLevel::ShowRecords() {
  // The best game's accuracy beside the design's best percent; nothing before a first game.
  const std::vector<GameRecord> best = Records::Best(DATAMANAGER::store(), infoDataLevel->id, 1);
  if (GameObject* button = Records.get()) button->SetActive(!best.empty());
  if (TextMesh* t = RECORDS.get(); t && !best.empty()) {
    char text[48];
    std::snprintf(text, sizeof text, "RECORDS  %.1f%% ACC", best.front().accuracy);
    t->SetText(text);
  }
}

void InfoLevel::RecordsClick() {
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipClick();
  if (RecordsPanel* panel = RecordsPanel::ins.get(); panel && infoDataLevel)
    panel->Show(*infoDataLevel);
}

bool InfoLevel::Unlocked() const {
  const int32_t id = infoDataLevel->id;
  return IsPlayersLevel(id) || DATAMANAGER::getData(KeyOf(DATAMANAGER::KeyLockLevel, id)) == 1;
}

void InfoLevel::ShowDataLevel() {
  const int32_t id = infoDataLevel->id;
  if (Unlocked()) {
    ShowUnlocked(*this, id);
    return;
  }
  Show(ID, false);
  if (infoDataLevel->type == 2) {
    Show(PRICE, true);
    if (TextMesh* t = PRICE.get()) t->SetText(std::to_string(infoDataLevel->price));
    if (Sprite* s = BG_Star.get()) s->SetPicture("bg_level_star_lock");
  } else if (infoDataLevel->type == 1) {
    Show(PRICE, false);
    if (Sprite* s = BG_Star.get()) s->SetPicture("bg_level_star_ads");
  }
  // Any other type keeps the template's price display and picture.
}

// s = 1.3 - |y| / 640, unclamped: 0 at |y| = 832 and mirrored beyond, as designed.
float InfoLevel::ScaleAt(float maxScale, float y) {
  if (y > 0) return maxScale - y / 640;
  if (y < 0) return maxScale + y / 640;
  return maxScale;
}

// 1.3 in the middle band |y| <= 200 (drawn as 1), 1.5 - |y| / 400 outside it, unclamped.
float InfoLevel::AlphaAt(float maxScale, float y) {
  if (y > 200) return 1.5f - y / 400;
  if (y < -200) return 1.5f + y / 400;
  return maxScale;
}

void InfoLevel::SetScale() {
  Sprite* s = BG_Star.get();
  if (!s) return;
  const float k = ScaleAt(scaleMax, s->gameObject().position().y);
  s->gameObject().SetLocalScale({k, k, k});
}

void InfoLevel::SetColor() {
  Sprite* s = BG_Star.get();
  if (!s) return;
  const float a = AlphaAt(scaleMax, s->gameObject().position().y);
  s->SetColor({1, 1, 1, a});
  if (Sprite* l = light.get()) l->SetColor({1, 1, 1, a * 0.5f});
  SetAlpha(ID, a);
  SetAlpha(NAMESONG, a);
  SetAlpha(PERFECTPERCENT, a);
  // The shown price fades with the rest of the card.
  SetAlpha(PRICE, a);
}

// A practice opens as the card's play does, with the level's last rate and span.
void InfoLevel::PracticeClick() {
  if (!infoDataLevel || !Unlocked()) return;
  PlayClick();
  GAMEMANAGER::practice = PracticeRequest{};
  const int32_t id = infoDataLevel->id;
  if (MUSICMANAGER* music = MUSICMANAGER::ins.get()) music->LoadMusic(id, infoDataLevel->gain);
  DATAMANAGER::setData(DATAMANAGER::KeySongPlaying, id);
  GAMEMANAGER::infoDataLevel = infoDataLevel;
  if (MUSICMANAGER* music = MUSICMANAGER::ins.get()) music->OffSong();
  if (MENUGAMEMANAGER* menu = MENUGAMEMANAGER::ins.get()) menu->LevelClickPlayGame();
}

void InfoLevel::LevelClick() {
  GAMEMANAGER::practice.reset();  // a card's play is a game
  if (!infoDataLevel) return;
  const int32_t id = infoDataLevel->id;
  // A song being imported runs beside the menu, which stays until it is in.
  if (MySongs* mySongs = MySongs::ins.get(); mySongs && mySongs->importing()) return;
  if (Unlocked()) {
    if (MUSICMANAGER* music = MUSICMANAGER::ins.get()) music->LoadMusic(id, infoDataLevel->gain);
    DATAMANAGER::setData(DATAMANAGER::KeySongPlaying, id);
    GAMEMANAGER::infoDataLevel = infoDataLevel;
    if (MUSICMANAGER* music = MUSICMANAGER::ins.get()) music->OffSong();
    if (MENUGAMEMANAGER* menu = MENUGAMEMANAGER::ins.get()) menu->LevelClickPlayGame();
    return;
  }
  if (infoDataLevel->type == 2) {
    if (!DATAMANAGER::IsForSale(*infoDataLevel)) return;  // its one line is written; no sound
    const int32_t diamonds = DATAMANAGER::getData(DATAMANAGER::KeyDiamond);
    if (diamonds < infoDataLevel->price) {
      PlayClick();
      if (MENUGAMEMANAGER* menu = MENUGAMEMANAGER::ins.get()) menu->setADDGEM(true);
      return;
    }
    PlayBuySong();
    // The lower balance and the unlock are one update of the store.
    const bool bought = DATAMANAGER::BuyLevel(*infoDataLevel);
    RefreshMenuDiamond();
    if (bought) ShowUnlocked(*this, id);
    return;
  }
  if (infoDataLevel->type == 1) {
    PlayClick();
    if (ADSMANAGER* ads = ADSMANAGER::instance.get())
      ads->ClickUnlockLevelAds(infoDataLevel, AdOffer{{this, [this] { ShowInfoLevel(); }}});
  }
  // A locked level of any other type ignores the tap, without a sound.
}

void InfoLevel::DifficultyClick(int d) {
  if (MySongs* mySongs = MySongs::ins.get()) mySongs->SwitchDifficulty(*this, d);
}

void InfoLevel::TempoClick() {
  if (MySongs* mySongs = MySongs::ins.get()) mySongs->AskTempo(*this);
}

void InfoLevel::ExportClick() {
  if (MySongs* mySongs = MySongs::ins.get()) mySongs->StartExport(*this);
}

void InfoLevel::RemoveClick() {
  if (MySongs* mySongs = MySongs::ins.get()) mySongs->AskRemove(*this);
}

}  // namespace zb
