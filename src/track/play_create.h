#pragma once
// PlayCreate: the track builder of the authoring scene. The designer taps along with the
// song; each tap lays the piece of the next step of the level string where the builder
// stands, and the builder runs on at the level's speed, turning 45 degrees at every corner,
// exactly as the ball will in play. Key Z opens a narrow section, key E lays the end piece,
// runs the finishing pass (labels, star nodes, thresholds, visible window) and saves the map
// root as the template "Maps/" + id.
//
// The scene wires every field marked "scene" before the component wakes; the rest is set by
// code. Positions are world units, headings whole degrees (counter-clockwise, 0 along +y).
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/info_data_level.h"
#include "data/text_asset.h"
#include "platform/component.h"
#include "platform/math.h"
#include "platform/ref.h"
#include "track/motion_rule.h"
#include "track/run_clock.h"

namespace zb {

class AudioSource;
class GameObject;
class ObjectTemplate;
class TemplateLibrary;

using TemplateRef = std::shared_ptr<const ObjectTemplate>;

class PlayCreate : public Component {
  ZB_COMPONENT(PlayCreate)
 public:
  // --- scene ---
  int id = 0;                   // level id, 1-based
  TextAsset TA;                 // the level file (the asset "levels")
  TextAsset playerTA;           // the player's own levels (not read when there are none)
  Ref<GameObject> cam;          // the authoring camera
  Ref<GameObject> MAP;          // the map root (MapManager; child 0 Conner, child 1 Line)
  TemplateRef LineOut;          // start piece and end piece
  TemplateRef LineCenter;       // straight
  TemplateRef LineConnerL;      // corner node of a left turn ('1')
  TemplateRef LineConnerR;      // corner node of a right turn ('2')
  TemplateRef LineJump;         // jump node ('3')
  TemplateRef LineSmallStart;   // narrow start cap
  TemplateRef LineSmallOut;     // narrow end cap
  TemplateRef LineSmallCenter;  // narrow straight
  Ref<GameObject> Conner;       // corner folder
  Ref<GameObject> Line;         // line folder

  // --- code ---
  std::vector<Ref<GameObject>> lstConner;  // every corner and jump node, in the order laid
  Vec3 startPos{};                         // where the next straight begins
  Vec3 endPos{};                           // where the straight being laid ends
  float speed = 0;                         // world units per second
  std::string strLine;                     // the level string
  int countTap = 0;                        // taps taken; index of the next step
  int angleRosMove = 0;                    // heading in degrees, never wrapped
  bool isTapRunGame = false;               // the builder runs from the first tap on
  Ref<AudioSource> auSource;               // the builder's own source, plays the song
  bool isSpawnSmall = false;               // a narrow section is open
  Ref<GameObject> objSmallStart;           // the last narrow start cap
  Ref<GameObject> objSmallEnd;             // the last narrow end cap

  // The designer's latest notice ("saved Maps/3.json") and latest warning (what a short
  // track missed, a missing level or template), shown on the authoring HUD.
  const std::string& notice() const { return notice_; }
  const std::string& warning() const { return warning_; }
  // How many times the finishing pass has run (key E).
  int finishingPasses() const { return finishingPasses_; }
  // The file the map was last saved to; empty before the first save.
  const std::string& savedPath() const { return savedPath_; }
  // Whether the end piece (key E) saves the map, as a designer's session does. Batch
  // authoring turns it off and saves once itself, after its last event.
  void SetSavesAtEnd(bool saves) { savesAtEnd_ = saves; }
  // The catalogue the builder reads the level files into as it starts: the app's own
  // (GetDataOnGame::listLevels) unless a batch run gives one of its own before the first frame.
  void ReadLevelsInto(std::deque<InfoDataLevel>& catalogue) { catalogue_ = &catalogue; }

  void Start() override;
  void Update() override;

  // The frame's keys, each at its moment: Z opens a narrow section, E lays the end piece,
  // a tap (CreateLine) lays the next step's piece where the builder stands then.
  void CreateLine(double pressTime);
  void OpenSmall();
  void SpawnLineOut();
  void SpawnConner(const TemplateRef& nodeTemplate);
  void SpawnJump();
  void SpawnCenter(Vec3 start, Vec3 end);
  void SpawnSmallStart();
  void SpawnSmallEnd();
  void SpawnSmallCenter(Vec3 start, Vec3 end);
  void SpawnEndLine();
  void CaluEndLine();
  void SetTextConner(int percent);

  // Writes the map root as the template "Maps/" + id; returns false (one line) when it
  // cannot or must not: a track without a single corner node, or one holding pieces that
  // could not be laid for non-finite geometry, writes nothing. The new file replaces the
  // old one whole (written aside, then renamed over it), and the map that stood there
  // before this scene's first save, when different, is kept as "Maps/ID.json.bak".
  // SpawnEndLine calls it after the finishing pass (unless told not to). With `announce` the saved
  // file is shown on the HUD and printed as one stdout line.
  bool SaveMap(bool announce = true);

 private:
  GameObject* MakePiece(const TemplateRef& tpl, const char* what, Vec3 position, Vec3 euler);
  // A straight or narrow straight from start to end at depth z: its tiled sprite and its
  // `width`-wide collider run the full length from the pivot along its own up axis.
  GameObject* LayStrip(const TemplateRef& tpl, const char* what, Vec3 start, Vec3 end, float z,
                       float width);
  GameObject* NodeAt(int index) const;
  class TextMesh* LabelOf(int index) const;
  void ResetLabelsAndStars();
  // Counts a piece not laid because its place or length is not a finite number; the first
  // one of the scene is told in one line.
  void RefuseGeometry(const char* what);
  // Copies the map file that stands before this scene's first save to its ".bak".
  bool KeepPreviousMap(TemplateLibrary& library, const std::string& path,
                       const std::filesystem::path& file, const std::string& newText);
  void Warn(const std::string& line);

  void RunTo(double runTime);
  std::optional<double> SongRunTime() const;

  RunClock runClock_;             // seconds since the first tap, following the song
  double ranTo_ = 0;              // the run time the builder's position stands for
  motion::StraightRun straight_;  // the straight the builder is on
  bool songStarted_ = false;
  std::vector<TemplateRef> nodeTemplates_;  // the template of each node of lstConner
  std::vector<std::string> passProblems_;   // what the running finishing pass had to skip
  std::string notice_;
  std::string warning_;
  std::string savedPath_;
  int finishingPasses_ = 0;
  bool savesAtEnd_ = true;
  std::deque<InfoDataLevel>* catalogue_ = nullptr;  // null: the app's catalogue
  int refusedPieces_ = 0;         // pieces not laid for non-finite geometry
  bool previousMapKept_ = false;  // the map before this scene's first save is in its .bak
};

}  // namespace zb
