#pragma once
// InfoLevel: one card of the menu's level list. It shows the level's id, name, best
// "% PERFECT" and lock state (a player's own song is always free and shows a note for its
// number), grows and fades by its picture's world y every frame, and on a
// tap starts, buys or offers a video for its level.
//
// The card's texts and sprites are wired in the card template; `infoDataLevel` is set by
// the menu when it builds the card (a record of GetDataOnGame::listLevels, never owned).
#include <string>

#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class GameObject;
struct InfoDataLevel;
class Sprite;
class TextMesh;

// What a player's own song shows in place of its number.
inline constexpr const char* kPlayersSongMark = "\u266A";

class InfoLevel : public Component {
  ZB_COMPONENT(InfoLevel)
 public:
  const InfoDataLevel* infoDataLevel = nullptr;
  Ref<TextMesh> ID;
  Ref<TextMesh> NAMESONG;
  Ref<TextMesh> PERFECTPERCENT;
  Ref<TextMesh> PRICE;
  Ref<Sprite> light;
  Ref<Sprite> BG_Star;
  // The x that removes a player's own song (hidden on the shipped cards).
  Ref<GameObject> Remove;
  // A player's song of three maps: its tempo (a button that corrects it) and the switch of
  // its EASY / NORMAL / HARD maps (hidden on the shipped cards).
  Ref<GameObject> Tempo;
  Ref<TextMesh> TEMPO;
  Ref<GameObject> Difficulty;
  Ref<GameObject> DifficultyButtons[3];
  // The level's records: a button with the best game's accuracy that opens the RECORDS
  // panel (hidden until the level has a record).
  Ref<GameObject> Records;
  Ref<TextMesh> RECORDS;
  // A player's song: EXPORT writes it as one file to share (MySongs).
  Ref<GameObject> Export;
  // PRACTICE under an unlocked card: the level's practice (the play scene's strip).
  Ref<GameObject> Practice;

  // Registers "LevelClick" for the card's button, "RemoveClick" for its x, "TempoClick" and
  // "DifficultyClick0" .. "DifficultyClick2" for its tempo and switch.
  InfoLevel();

  // Fills the texts and the lock display from the stored keys. Nothing without a record.
  void ShowInfoLevel();
  // Unlocked: start the level. Type 2: buy it when the diamonds cover the price (else the
  // add-gems pop-up). Type 1: a rewarded video through the ad manager. Otherwise nothing.
  void LevelClick();
  // A player's song: asks whether to remove it (MySongs).
  void RemoveClick();
  // The switch: the card shows (and its tap plays) the song's map of difficulty `d`.
  void DifficultyClick(int d);
  // The tempo: asks how to correct it (MySongs).
  void TempoClick();
  // The records button: the RECORDS panel of this level.
  void RecordsClick();
  // EXPORT: the song as a level file in the download folder (MySongs).
  void ExportClick();
  void PracticeClick();

  // The largest scale and the middle band's alpha (1.3 once the card has started).
  float maxScale() const { return scaleMax; }
  // The scale and alpha for a picture at world y (not clamped; see the .cpp).
  static float ScaleAt(float maxScale, float y);
  static float AlphaAt(float maxScale, float y);

  void Start() override;
  void Update() override;
  void Fields(FieldVisitor& v) override;

 private:
  void ShowDataLevel();
  void ShowRecords();
  bool Unlocked() const;
  void SetScale();
  void SetColor();

  float scaleMax = 1.3f;
};

}  // namespace zb
