#pragma once
// GAMEPLAYMANAGER: the manager of the play scene. When the scene starts it fades the
// first-load overlay, fills the loading bar over the how-to-play overlay while it creates
// the level's map (bar step 10) and the player's character (bar step 20), fades both out
// and lets the game begin (PlayState::isStartGame). When a game is over it opens the end screen,
// adds the diamonds won and stores the level's best results; the end screen's buttons go home,
// replay or open the rate link.
//
// The map's text is read and parsed on a worker thread from the scene's start, so that bar
// step 10 only copies it into the scene. A level without a readable map stops the start-up
// with one line on the loading overlay (and in the log) and a home button.
//
// A retry (R, the pause panel's restart, the end screen's replay) of a level whose map and
// song are unchanged since its first game loaded them (LevelKeep) skips the loading: the
// scene is built with the level's map and the player's character made anew from the kept
// map, no cover over them and "TAP TO START" showing from its first frame.
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/file_read.h"
#include "platform/game_object.h"
#include "platform/ref.h"
#include "platform/routine.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"

namespace zb {

class MapManager;
class ObjectTemplate;
class PlayerCharController;
class PlayState;
class ResultsPanel;
class World;

class GAMEPLAYMANAGER : public Component {
  ZB_COMPONENT(GAMEPLAYMANAGER)
 public:
  // The play scene's manager (record-if-empty).
  static Ref<GAMEPLAYMANAGER> ins;
  // The player restarted a game (R): the how-to-play picture stays away from the loading
  // overlay until the app is started anew. Deliberately a static, not the game's: it crosses
  // scenes, set by one game for the next one's scene to read.
  static bool skipHowToPlay;

  // --- scene ---
  Ref<PlayState> state;              // the game it starts, loads the map into and sums up
  Ref<GameObject> FolderPlayer;      // the character's parent (rides with the ball)
  Ref<Sprite> bgFirtLoad;            // first-load overlay, faded 1.0 -> 0.2
  Ref<Sprite> bgLoadHowToPlay;       // how-to-play overlay, faded out and hidden at the end
  Ref<Sprite> sprStarEndGame;        // the end screen's star picture
  Ref<GameObject> objEndGame;        // the end screen, hidden until ShowEndGame
  Ref<TextMesh> namsSong;            // song name
  Ref<TextMesh> perCentPer;          // "N% PERFECT"
  Ref<TextMesh> diamonPlus;          // "+N"
  Ref<ClippedSprite> barLoad;        // the loading bar
  Ref<TextMesh> txtLoadError;        // the loading overlay's error line (hidden when fine)
  Ref<GameObject> objLoadErrorHome;  // the overlay's home button (hidden when fine)
  Ref<GameObject> objHowToPlay;      // the how-to-play picture and words on the overlay
  Ref<GameObject> objTapToStart;     // "TAP TO START", shown the moment taps count
  Ref<GameObject> objStatusTap;      // the verdict, hidden under the end screen
  Ref<GameObject> objHitError;       // the hit-error bar, hidden with it
  Ref<ResultsPanel> resultsPanel;    // the results under the end screen's panel
  Ref<Sprite> sprBall;               // the plain ball picture, hidden once a character is worn

  // --- code ---
  Ref<PlayerCharController> plChild;  // the created character's controller
  Ref<GameObject> objMap;             // the created map's root
  Ref<GameObject> objChar;            // the created character's root

  // The reason the map could not be loaded ("" when it loaded); one line.
  const std::string& loadError() const { return loadError_; }
  // The character id worn this game (0 when the plain ball runs).
  int32_t characterId() const { return characterId_; }
  // The end screen has been shown this game.
  bool endGameShown() const;

  // Registers the named methods "ButtonHome", "ButtonReplay" and "ButtonStar".
  GAMEPLAYMANAGER();
  ~GAMEPLAYMANAGER() override;

  void Awake() override;
  void Start() override;

  Routine StartUp();
  void LoadMap();
  void LoadCharacter();

  // Shows the end screen and runs caluEndGame; once a game (a second call does nothing, so
  // diamonds are never paid twice).
  void ShowEndGame();
  void caluEndGame();

  void ButtonHome();
  void ButtonReplay();
  void ButtonStar();

  // R works once the level has loaded: during play, paused and on the end screen.
  bool CanRestart() const;
  // Plays the level again at once: the song stops, the scene loads anew, and neither the
  // ad pacing (GAMEMANAGER::countLose) nor an interstitial hears of it.
  void Restart();
  // Opens the play scene again for the same level, as a retry (what R and the replay button
  // do after their own steps): it starts at once when the level is kept (LevelKeep).
  void PlayAgain();

  // For the play scene's builder: the kept map to build a retry asked for in this frame
  // with, when the level's map and song files are those it was loaded from; null for a
  // first game, a retry of another level, or one whose files changed (a song file that
  // changed is loaded again here, as the level card would).
  static std::shared_ptr<const ObjectTemplate> TakeRetry(World& world);
  // Called by the builder with what TakeRetry gave: the manager, when it wakes, makes the
  // map and the character at once, leaves the loading cover off and shows the start prompt,
  // so that the scene's first frame is the level's start.
  void StartAtOnce(std::shared_ptr<const ObjectTemplate> keptMap);
  bool startsAtOnce() const { return keptMap_ != nullptr; }
  // Forgets a retry asked for (tests).
  static void ForgetRetry() { retryFrame_ = -1; }

 private:
  struct ParsedMap {
    std::shared_ptr<const ObjectTemplate> tpl;
    std::string error;
    std::string detail;  // where in the file it went wrong, for the log
  };
  void StartMapParse();
  void FailLoad(const std::string& line, const std::string& detail = "");

  // Sets the level's start without a loading cover (a retry of a kept level).
  void LoadAtOnce();

  // The frame in which a retry asked for the play scene (-1: none since).
  static int64_t retryFrame_;

  std::future<ParsedMap> mapParse_;
  std::shared_ptr<const ObjectTemplate> keptMap_;  // a retry's map, parsed by its first game
  std::filesystem::path mapFile_;                  // the map file parsed, and as it was then
  FileStamp mapStamp_;
  std::string loadError_;
  int32_t characterId_ = 0;
  bool loaded_ = false;  // the start-up finished: taps counted from then on
};

}  // namespace zb
