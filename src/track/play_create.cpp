#include "track/play_create.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "data/get_data_on_game.h"
#include "platform/collider.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/sound/audio_clip.h"
#include "platform/sound/audio_source.h"
#include "platform/sprite.h"
#include "platform/templates.h"
#include "platform/text_mesh.h"
#include "platform/world.h"
#include "track/map_manager.h"
#include "track/motion_rule.h"

namespace zb {

namespace {

constexpr float kStraightWidth = 160;
constexpr float kNarrowWidth = 62;

// The percentages the finishing pass writes, in the order it tries them.
constexpr int kPercents[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};

Vec3 ChildPosition(GameObject* o, int index, Vec3 fallback) {
  GameObject* child = o->GetChild(index);
  return child ? child->position() : fallback;
}

void DestroyChild(GameObject* o, int index) {
  if (GameObject* child = o->GetChild(index)) o->world().Destroy(child);
}

bool IsFinite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Whether every number in the document is finite (the writer would store the others as
// null, which no loader takes back).
bool AllFinite(const nlohmann::json& j) {
  if (j.is_number_float()) return std::isfinite(j.get<double>());
  if (j.is_structured())
    for (const auto& item : j)
      if (!AllFinite(item)) return false;
  return true;
}

std::string Shown(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

// ---------------------------------------------------------------- set-up and frame

void PlayCreate::Start() {
  auSource = gameObject().GetComponent<AudioSource>();
  lstConner.clear();
  nodeTemplates_.clear();
  countTap = 0;
  angleRosMove = 0;
  isTapRunGame = false;

  if (!TA.readable()) {
    Warn("the level file " + TA.Describe() + " cannot be read: " + TA.readError);
    return;
  }
  std::deque<InfoDataLevel>& levels = catalogue_ ? *catalogue_ : GetDataOnGame::listLevels;
  GetDataOnGame::getJsonDataLevel(TA, levels);
  // The level file is read again by every run of this scene and appends: the player's
  // levels follow the shipped ones, so a level is found by its id, not by its place.
  GetDataOnGame::getPlayerLevels(playerTA, levels);
  const InfoDataLevel* level = nullptr;
  if (id >= 1 && static_cast<size_t>(id) <= levels.size() &&
      levels[static_cast<size_t>(id - 1)].id == id)
    level = &levels[static_cast<size_t>(id - 1)];
  else
    level = GetDataOnGame::Find(levels, id);
  if (!level) {
    Warn("level " + std::to_string(id) + " is not in " + TA.Describe() + " (" +
         std::to_string(levels.size()) + " levels)");
    return;
  }
  speed = level->speed;
  strLine = level->strLine;
  if (!(speed > 0) || !std::isfinite(speed))
    Warn("level " + std::to_string(id) + " has the speed " + Shown(speed) +
         ": the builder only runs forward at a positive, finite speed");
  // Decoding a song takes a few hundred milliseconds. Started now, the song is ready when
  // the first tap loads and plays it, so it starts with the builder's run, as it starts
  // with the ball's in play (where the menu has loaded it long before).
  const Services& services = world().services();
  const std::string song = "Musics/" + std::to_string(id);
  if (services.clips) services.clips->Preload(ClipFolder(services, song), song);
}

void PlayCreate::Update() {
  const FrameTime& frame = world().time();
  const double frameStart = frame.start();
  const double frameEnd = frame.time;
  // The camera is placed before the builder moves: it trails by one frame's movement.
  if (isTapRunGame) {
    if (GameObject* c = cam.get()) {
      Vec3 here = gameObject().position();
      c->SetPosition({here.x, here.y, c->position().z});
    }
    runClock_.BeginFrame(frameStart, frameEnd, SongRunTime());
  }
  // Each key is handled at its own moment, the builder run there first: a corner is laid
  // exactly where the ball will be at that moment of the song, whatever the frame rate.
  // Presses of one moment go Z, then E, then the tap: a narrow section opened and the end
  // laid by keys pressed with the tap come before the tap's piece.
  std::vector<PressEvent> presses = input().presses();
  auto rank = [](const PressEvent& p) { return p.isTap() ? 2 : p.key == Key::E ? 1 : 0; };
  std::stable_sort(presses.begin(), presses.end(), [&](const PressEvent& a, const PressEvent& b) {
    return a.timestamp < b.timestamp || (a.timestamp == b.timestamp && rank(a) < rank(b));
  });
  for (const PressEvent& press : presses) {
    const bool tap = press.isTap();
    if (!tap && press.key != Key::Z && press.key != Key::E) continue;
    const double at = std::clamp(press.timestamp, frameStart, frameEnd);
    if (isTapRunGame) RunTo(runClock_.At(at));
    if (tap)
      CreateLine(at);
    else if (press.key == Key::Z)
      OpenSmall();
    else
      SpawnEndLine();
  }
  if (isTapRunGame) RunTo(runClock_.now());
}

void PlayCreate::RunTo(double runTime) {
  if (!(runTime > ranTo_)) return;
  straight_.Place(gameObject(), speed, runTime);
  ranTo_ = runTime;
}

std::optional<double> PlayCreate::SongRunTime() const {
  if (const AudioSource* source = auSource.get(); source && songStarted_)
    return source->PlaybackSeconds();
  return std::nullopt;
}

void PlayCreate::OpenSmall() {
  SpawnSmallStart();
  isSpawnSmall = true;
}

void PlayCreate::CreateLine(double pressTime) {
  // A tap past the end of the level string reads no character and changes nothing.
  if (countTap < 0 || static_cast<size_t>(countTap) >= strLine.size()) return;
  if (countTap == 0) {
    // The song and the run start at the tap's moment.
    const double frameEnd = world().time().time;
    if (AudioSource* source = auSource.get()) {
      const AudioClip song = LoadAudioClip(world(), "Musics/" + std::to_string(id));
      source->PlayOneShotFrom(song, frameEnd - pressTime);
      songStarted_ = !song.empty();
    }
    runClock_.Start(pressTime, frameEnd);
    ranTo_ = 0;
    isTapRunGame = true;
  }
  switch (strLine[static_cast<size_t>(countTap)]) {
    case '0':
      SpawnLineOut();
      break;
    case '1':
      SpawnConner(LineConnerL);
      angleRosMove = motion::TurnedHeading(angleRosMove, '1');
      break;
    case '2':
      SpawnConner(LineConnerR);
      angleRosMove = motion::TurnedHeading(angleRosMove, '2');
      break;
    case '3':
      SpawnJump();
      break;
    default:
      break;  // lays nothing; the tap still counts
  }
  countTap += 1;
  gameObject().SetEulerAngles(motion::HeadingEuler(angleRosMove));
  straight_.Begin(gameObject(), ranTo_);  // the run goes on from here, on the new heading
}

// ---------------------------------------------------------------- pieces

GameObject* PlayCreate::MakePiece(const TemplateRef& tpl, const char* what, Vec3 position,
                                  Vec3 euler) {
  // Every piece goes into a folder: without the folders nothing is laid at all.
  if (!Conner || !Line) {
    Warn("the map root's folders are missing: nothing laid");
    return nullptr;
  }
  if (!tpl) {
    Warn(std::string("the ") + what + " template is missing: nothing laid");
    return nullptr;
  }
  if (!IsFinite(position)) {
    RefuseGeometry(what);
    return nullptr;
  }
  return TemplateLibrary::Instantiate(world(), *tpl, position, euler);
}

void PlayCreate::RefuseGeometry(const char* what) {
  if (refusedPieces_++ == 0)
    Warn(std::string("the ") + what + " here has a place or length that is not a finite number" +
         " (speed " + Shown(speed) + "): not laid, and the map will not be saved");
}

void PlayCreate::SpawnLineOut() {
  Vec3 here = gameObject().position();
  float z = LineOut ? LineOut->position().z : 0;
  GameObject* piece = MakePiece(LineOut, "LineOut", {here.x, here.y, z}, {0, 0, 0});
  if (!piece) return;
  piece->SetParent(Line.get());
  piece->SetName("0");
  startPos = piece->position();
}

void PlayCreate::SpawnConner(const TemplateRef& nodeTemplate) {
  Vec3 here = gameObject().position();
  float z = nodeTemplate ? nodeTemplate->position().z : 0;
  GameObject* node = MakePiece(nodeTemplate, "corner node", {here.x, here.y, z},
                               motion::HeadingEuler(angleRosMove));
  if (!node) return;
  node->SetName(std::to_string(countTap));
  node->SetParent(Conner.get());
  endPos = ChildPosition(node, 0, node->position());
  if (isSpawnSmall) {
    SpawnSmallEnd();
    isSpawnSmall = false;
  } else {
    SpawnCenter(startPos, endPos);
  }
  startPos = ChildPosition(node, 1, node->position());
  // Removal takes effect at the end of the frame; the node label then becomes child 0.
  DestroyChild(node, 0);
  DestroyChild(node, 1);
  lstConner.push_back(node);
  nodeTemplates_.push_back(nodeTemplate);
}

void PlayCreate::SpawnJump() {
  SpawnConner(LineJump);
}

void PlayCreate::SpawnCenter(Vec3 start, Vec3 end) {
  LayStrip(LineCenter, "LineCenter", start, end, start.z + 1, kStraightWidth);
}

GameObject* PlayCreate::LayStrip(const TemplateRef& tpl, const char* what, Vec3 start, Vec3 end,
                                 float z, float width) {
  float length = Distance(start, end);
  if (!std::isfinite(length) || !std::isfinite(z)) {
    RefuseGeometry(what);
    return nullptr;
  }
  GameObject* piece = MakePiece(tpl, what, start, motion::HeadingEuler(angleRosMove));
  if (!piece) return nullptr;
  piece->SetPosition({start.x, start.y, z});
  piece->SetName(std::to_string(countTap));
  piece->SetParent(Line.get());
  if (auto* tiled = piece->GetComponent<TiledSprite>()) {
    tiled->SetDimensions({tiled->dimensions.x, length});
    tiled->CreateBoxCollider();
  }
  if (auto* box = piece->GetComponent<BoxCollider>()) {
    box->SetSize({width, length});
    box->SetOffset({0, length * 0.5f});
  }
  return piece;
}

void PlayCreate::SpawnSmallStart() {
  GameObject* cap =
      MakePiece(LineSmallStart, "LineSmallStart", startPos, motion::HeadingEuler(angleRosMove));
  if (!cap) return;
  objSmallStart = cap;
  cap->SetPosition(ChildPosition(cap, 0, cap->position()));
  cap->SetName(std::to_string(countTap));
  cap->SetParent(Line.get());
  startPos = ChildPosition(cap, 1, cap->position());
  DestroyChild(cap, 0);
  DestroyChild(cap, 1);
}

void PlayCreate::SpawnSmallEnd() {
  GameObject* cap =
      MakePiece(LineSmallOut, "LineSmallOut", endPos, motion::HeadingEuler(angleRosMove));
  if (!cap) return;
  objSmallEnd = cap;
  cap->SetPosition(ChildPosition(cap, 0, cap->position()));
  cap->SetName(std::to_string(countTap));
  cap->SetParent(Line.get());
  endPos = ChildPosition(cap, 0, cap->position());
  SpawnSmallCenter(startPos, endPos);
  DestroyChild(cap, 0);
  DestroyChild(cap, 1);
}

void PlayCreate::SpawnSmallCenter(Vec3 start, Vec3 end) {
  // Depth 0, not one deeper than its start as a straight is, and 62 wide.
  GameObject* piece = LayStrip(LineSmallCenter, "LineSmallCenter", start, end, 0, kNarrowWidth);
  if (!piece) return;
  for (GameObject* cap : {objSmallStart.get(), objSmallEnd.get()}) {
    if (!cap) continue;
    cap->SetParent(piece);
    Vec3 p = cap->position();
    cap->SetPosition({p.x, p.y, 0});
  }
}

void PlayCreate::SpawnEndLine() {
  Vec3 here = gameObject().position();
  float z = LineOut ? LineOut->position().z : 0;
  GameObject* piece =
      MakePiece(LineOut, "LineOut", {here.x, here.y, z}, motion::HeadingEuler(angleRosMove));
  if (!piece) return;
  piece->SetParent(Line.get());
  piece->SetName(std::to_string(countTap));
  endPos = piece->position();
  SpawnCenter(startPos, endPos);
  CaluEndLine();
  if (savesAtEnd_) SaveMap();
}

// ---------------------------------------------------------------- finishing pass

GameObject* PlayCreate::NodeAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= lstConner.size()) return nullptr;
  return lstConner[static_cast<size_t>(index)].get();
}

TextMesh* PlayCreate::LabelOf(int index) const {
  GameObject* node = NodeAt(index);
  GameObject* label = node ? node->GetChild(0) : nullptr;
  return label && !label->destroyPending() ? label->GetComponent<TextMesh>() : nullptr;
}

void PlayCreate::SetTextConner(int percent) {
  int index = (percent * countTap) / 100;
  if (TextMesh* label = LabelOf(index)) {
    label->SetText(std::to_string(percent) + "%");
  } else {
    passProblems_.push_back(std::to_string(percent) + "% (node " + std::to_string(index) + ")");
  }
}

// A later key E finishes the track again from a clean slate: the labels the last pass
// removed come back from their node's template and the star nodes show their plain
// sprite, so the new pass labels and marks exactly as a first pass over this track would.
void PlayCreate::ResetLabelsAndStars() {
  for (size_t i = 0; i < lstConner.size(); ++i) {
    GameObject* node = lstConner[i].get();
    if (!node) continue;
    if (auto* sprite = node->GetComponent<Sprite>()) {
      if (sprite->pictureName() == "line_conner_star") sprite->SetPicture("line_conner");
      if (sprite->pictureName() == "line_jump_star") sprite->SetPicture("line_jump");
    }
    if (LabelOf(static_cast<int>(i))) continue;
    const TemplateRef& tpl = i < nodeTemplates_.size() ? nodeTemplates_[i] : nullptr;
    if (!tpl) continue;
    const auto& children = tpl->root().find("children");
    if (children == tpl->root().end() || children->size() < 3) continue;
    auto labelTemplate = TemplateLibrary::Parse((*children)[2].dump(), tpl->source() + " label");
    if (!labelTemplate) continue;
    // The node has no children left (its markers went with the frame they were laid in),
    // so the new label is child 0 again.
    TemplateLibrary::Instantiate(world(), *labelTemplate, node);
  }
}

void PlayCreate::CaluEndLine() {
  passProblems_.clear();
  if (finishingPasses_ > 0) ResetLabelsAndStars();
  finishingPasses_ += 1;
  const int n = countTap;
  const int nodes = static_cast<int>(lstConner.size());

  for (int i = 0; i < 3; ++i) {
    if (TextMesh* label = LabelOf(i))
      label->SetText("TAP");
    else
      passProblems_.push_back("TAP (node " + std::to_string(i) + ")");
  }
  for (int i = 0; i < n; ++i) {
    bool labelled = false;
    for (int p : kPercents) {
      if ((p * n) / 100 == i) {
        SetTextConner(p);
        labelled = true;
        break;
      }
    }
    if (!labelled && i >= 3 && i < nodes) DestroyChild(NodeAt(i), 0);
  }

  MapManager* manager = MAP ? MAP->GetComponent<MapManager>() : nullptr;
  if (!manager) {
    Warn("the map root has no MapManager: thresholds, stars and window not written");
    return;
  }
  manager->numNodeAll = n;
  manager->numOneStar = static_cast<int>(static_cast<float>(n) / 3.0f);
  manager->numTwoStar = static_cast<int>(static_cast<float>(n + n) / 3.0f);

  for (int star : {manager->numOneStar, manager->numTwoStar}) {
    GameObject* node = NodeAt(star);
    Sprite* sprite = node ? node->GetComponent<Sprite>() : nullptr;
    if (!sprite) {
      passProblems_.push_back("star (node " + std::to_string(star) + ")");
      continue;
    }
    sprite->SetPicture(sprite->pictureName() == "line_conner" ? "line_conner_star"
                                                              : "line_jump_star");
  }

  if (Conner)
    for (int i = 10; i < Conner->childCount(); ++i) Conner->GetChild(i)->SetActive(false);
  if (Line)
    for (int i = 11; i < Line->childCount(); ++i) Line->GetChild(i)->SetActive(false);

  if (!passProblems_.empty()) {
    std::string what;
    for (const std::string& p : passProblems_) what += (what.empty() ? "" : ", ") + p;
    Warn("short track (" + std::to_string(nodes) + " nodes, " + std::to_string(n) +
         " steps): no node for " + what);
  }
}

bool PlayCreate::SaveMap(bool announce) {
  TemplateLibrary* library = world().services().templates;
  const std::string path = "Maps/" + std::to_string(id);
  // Whatever stops this save, the HUD must not go on showing an earlier "saved".
  auto refuse = [&](const std::string& why) {
    notice_.clear();
    Warn(path + ".json not saved: " + why);
    return false;
  };
  if (!library || !MAP) return refuse(library ? "no map root" : "no template library");
  // A level the catalogue does not hold laid nothing: saving would only overwrite a map
  // that may already stand under that id with an empty one.
  if (strLine.empty()) return refuse("level " + std::to_string(id) + " has no level string");
  // Fewer nodes than one corner is no track to play (an E before the taps, say), and the
  // file may hold a finished map.
  if (lstConner.empty())
    return refuse("the track has no corner node yet (" + std::to_string(countTap) +
                  " taps); a map needs at least one");
  if (refusedPieces_ > 0)
    return refuse(std::to_string(refusedPieces_) +
                  " pieces were not laid: their place or length is not a finite number (speed " +
                  Shown(speed) + ")");
  if (!AllFinite(TemplateLibrary::ToJson(*MAP)))
    return refuse("the map holds a number that is not finite (speed " + Shown(speed) + ")");
  const std::string text = TemplateLibrary::Text(*MAP);
  const std::filesystem::path file = library->SaveFileFor(path);
  if (!KeepPreviousMap(*library, path, file, text))
    return refuse("the map there now could not be kept as " + file.filename().string() + ".bak");
  if (!library->Save(*MAP, path)) {
    notice_.clear();
    warning_ = path + ".json could not be saved";
    return false;
  }
  savedPath_ = path + ".json";
  if (!announce) return true;
  notice_ = "saved " + savedPath_;
  // The terminal's line names the whole path: a designer sees which assets folder it went to.
  std::printf("saved %s\n", file.string().c_str());
  std::fflush(stdout);
  return true;
}

bool PlayCreate::KeepPreviousMap(TemplateLibrary& library, const std::string& path,
                                 const std::filesystem::path& file, const std::string& newText) {
  // Later saves of this scene replace its own earlier ones: the backup stays the map that
  // stood before the designer started.
  if (previousMapKept_) return true;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return true;  // no map there yet
  std::string oldText, why;
  if (!ReadWholeFile(file, kMaxTemplateBytes, oldText, why)) return false;
  if (oldText == newText) return true;  // the same bytes again: nothing to keep
  if (!library.WriteFile(path + ".json.bak", oldText, why)) return false;
  previousMapKept_ = true;
  return true;
}

void PlayCreate::Warn(const std::string& line) {
  warning_ = line;
  LogWarning("track builder: " + line);
}

}  // namespace zb
