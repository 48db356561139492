#include "menu/my_songs.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "data/data_manager.h"
#include "data/get_data_on_game.h"
#include "data/info_data_level.h"
#include "import/level_file_store.h"
#include "import/player_levels.h"
#include "menu/info_level.h"
#include "menu/menu_calls.h"
#include "menu/menu_game_manager.h"
#include "platform/child_process.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/inside_folder.h"
#include "platform/log.h"
#include "platform/self_reference.h"
#include "platform/song_picker.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "platform/toast.h"
#include "platform/ui.h"
#include "platform/utf8_text.h"
#include "platform/world.h"

namespace zb {
namespace {

// The player's level folder is "<data dir>/levels": the store is made on its data folder.
PlayerLevelStore StoreOf(World& w) {
  return PlayerLevelStore(w.services().playerLevels.parent_path(), w.services().assets);
}

// Null when the menu, its Content or the layout component is absent; callers must check.
LayoutContainer* ListOf(MENUGAMEMANAGER* menu) {
  GameObject* content = menu ? menu->Content.get() : nullptr;
  return content ? content->GetComponent<LayoutContainer>() : nullptr;
}

// The catalogue's record of a player's level, added when the catalogue lacks it (a song
// imported since the game started).
const InfoDataLevel& RecordOf(const PlayerLevel& level) {
  // Looking the id up first keeps a second call for the same level from adding a duplicate record.
  if (const InfoDataLevel* known = GetDataOnGame::Find(level.id)) return *known;
  InfoDataLevel& added = GetDataOnGame::listLevels.emplace_back(level.id, level.name, level.speed,
                                                                0, 0, level.strLine);
  added.gain = level.gain;
  return added;
}

// A pop-up's text box holds about 38 characters a line at 20 units, 32 at 24: the line is
// broken at spaces (a long path at any character), at most five lines.
constexpr size_t kFailureLineChars = 38, kNameLineChars = 32;

std::string WrapForPopup(const std::string& line, size_t kWidth) {
  constexpr size_t kLines = 5;
  std::vector<std::string> lines;
  std::string rest = line;
  while (!rest.empty() && lines.size() < kLines) {
    if (rest.size() <= kWidth) {
      lines.push_back(rest);
      rest.clear();
      break;
    }
    size_t cut = rest.rfind(' ', kWidth);
    if (cut == std::string::npos || cut < kWidth / 2) cut = kWidth;
    lines.push_back(rest.substr(0, cut));
    rest.erase(0, cut);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  }
  if (!rest.empty() && !lines.empty()) {
    std::string& last = lines.back();
    if (last.size() > kWidth - 3) last.resize(kWidth - 3);
    last += "...";
  }
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
  // A cut may fall inside a character, and a file's name may not be UTF-8: the text mesh
  // shows the replacement character there.
  return WithBadBytesReplaced(text);
}

}  // namespace

bool IsPlayersLevel(int id) {
  return id >= kFirstPlayerLevelId;
}

// Counts UTF-8 characters by skipping continuation bytes, and remembers where the last allowed
// character starts so the ellipsis can take its place. With maxChars 5, "abcde" is returned whole,
// while "abcdef" is cut at byte 4 and becomes "abcd…", again five characters.
std::string CardName(const std::string& name, size_t maxChars) {
  size_t chars = 0, at = 0, cutAt = 0;
  for (; at < name.size(); ++at) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if ((byte & 0xC0) == 0x80) continue;  // inside a character
    if (chars == maxChars - 1) cutAt = at;
    if (++chars > maxChars) return name.substr(0, cutAt) + "\u2026";
  }
  return name;
}

Ref<MySongs> MySongs::ins;
bool MySongs::openedOnMenu = false;

MySongs::MySongs() {
  RegisterMethod("ButtonRemoveYes", [this] { ButtonRemoveYes(); });
  RegisterMethod("ButtonRemoveNo", [this] { ButtonRemoveNo(); });
  RegisterMethod("ButtonImportFailedHide", [this] { ButtonImportFailedHide(); });
  RegisterMethod("ButtonImportAgain", [this] { ButtonImportAgain(); });
  RegisterMethod("ButtonImportAgainNo", [this] { ButtonImportAgainNo(); });
  RegisterMethod("ButtonTempoTwice", [this] { ButtonTempoTwice(); });
  RegisterMethod("ButtonTempoHalf", [this] { ButtonTempoHalf(); });
  RegisterMethod("ButtonTempoThreeHalves", [this] { ButtonTempoThreeHalves(); });
  RegisterMethod("ButtonTempoAsHeard", [this] { ButtonTempoAsHeard(); });
  RegisterMethod("ButtonTempoNo", [this] { ButtonTempoNo(); });
  RegisterMethod("ButtonPreviewKeep", [this] { ButtonPreviewKeep(); });
  RegisterMethod("ButtonPreviewCancel", [this] { ButtonPreviewCancel(); });
  RegisterMethod("ButtonAddSong", [this] { ButtonAddSong(); });
  RegisterMethod("ButtonOpenLevel", [this] { ButtonOpenLevel(); });
}

// Defined here because the header only forward-declares ChildProcess, and unique_ptr needs the
// complete type to delete it.
MySongs::~MySongs() = default;

void MySongs::Awake() {
  RecordIfEmpty(ins, this);
}

void MySongs::OnDestroy() {
  waiting_.clear();
  if (!job_) return;
  const pid_t pid = job_->pid();
  job_.reset();  // stops it and waits
  // The import works in its staging folder and moves the level in at its end: a stopped one
  // (one still waiting at its preview too) leaves that folder behind.
  std::string error;
  std::optional<InsideFolder> folder =
      InsideFolder::Open(world().services().playerLevels, false, error);
  if (!folder) return;
  const std::string begun = StagingFolderPrefix(pid);
  for (const std::string& name : folder->Names())
    if (name.rfind(begun, 0) == 0) folder->RemoveTree(name);
}

void MySongs::Fields(FieldVisitor& v) {
  v.Field("Heading", Heading);
  v.Field("ImportPanel", ImportPanel);
  v.Field("ImportBar", ImportBar);
  v.Field("ImportStep", ImportStep);
  v.Field("ImportFailed", ImportFailed);
  v.Field("ImportFailedText", ImportFailedText);
  v.Field("RemoveAsk", RemoveAsk);
  v.Field("RemoveAskName", RemoveAskName);
  v.Field("AlreadyAsk", AlreadyAsk);
  v.Field("AlreadyAskName", AlreadyAskName);
  v.Field("TempoAsk", TempoAsk);
  v.Field("TempoAskName", TempoAskName);
  v.Field("PreviewAsk", PreviewAsk);
  v.Field("PreviewAskName", PreviewAskName);
  v.Field("PreviewAskTempo", PreviewAskTempo);
  v.Field("PreviewAskCorners", PreviewAskCorners);
}

void MySongs::AddCards() {
  if (world().services().playerLevels.empty()) return;
  LayoutContainer* list = ListOf(MENUGAMEMANAGER::ins.get());
  GameObject* heading = Heading.get();
  if (!list || !heading) return;
  const std::vector<PlayerLevel> levels = StoreOf(world()).List();
  // A run that cannot import (the browser's page) shows the heading only over songs it has.
  const bool canImport = !world().run().importCommand.empty();
  if (!canImport && levels.empty()) return;
  if (!canImport)
    if (GameObject* hint = heading->FindChild("Hint"))
      if (auto* text = hint->GetComponent<TextMesh>())
        text->SetText("Songs are imported by the desktop game");
  // A phone drops no files: the page's heading has the picker's button in the hint's place.
  if (canImport && HasSongPicker()) {
    if (GameObject* hint = heading->FindChild("Hint")) hint->SetActive(false);
    if (GameObject* add = heading->FindChild("AddSong")) add->SetActive(true);
    if (GameObject* open = heading->FindChild("OpenLevel")) open->SetActive(true);
  }
  list->Append(heading);
  heading->SetActive(true);
  if (ScrollArea* area = MENUGAMEMANAGER::ins->scrollArea.get())
    area->contentLength += kMenuCardLength;
  // One card a song: it shows the map last played, else the normal one.
  const int32_t playing = DATAMANAGER::getData(DATAMANAGER::KeySongPlaying);
  std::vector<int32_t> songs;
  for (const PlayerLevel& level : levels) {
    if (!IsPlayersLevel(level.id)) continue;
    if (std::find(songs.begin(), songs.end(), level.SongOf()) != songs.end()) continue;
    songs.push_back(level.SongOf());
    const PlayerLevel* shown = &level;
    for (const PlayerLevel& other : levels)
      if (other.SongOf() == level.SongOf() &&
          (other.id == playing || (other.difficulty == 1 && shown->id != playing)))
        shown = &other;
    AddCard(RecordOf(*shown));
  }
}

std::vector<PlayerLevel> MySongs::SongLevels(int id) {
  std::vector<PlayerLevel> all = StoreOf(world()).List(), song;
  int32_t songId = 0;
  for (const PlayerLevel& level : all)
    if (level.id == id) songId = level.SongOf();
  for (const PlayerLevel& level : all)
    if (songId && level.SongOf() == songId) song.push_back(level);
  return song;
}

void MySongs::ShowSongOf(InfoLevel& card) {
  if (!card.infoDataLevel) return;
  const std::vector<PlayerLevel> song = SongLevels(card.infoDataLevel->id);
  const PlayerLevel* shown = nullptr;
  for (const PlayerLevel& level : song)
    if (level.id == card.infoDataLevel->id) shown = &level;
  if (!shown || shown->difficulty < 0) return;  // a song of one map: no switch
  if (GameObject* tempo = card.Tempo.get()) tempo->SetActive(true);
  if (TextMesh* text = card.TEMPO.get()) {
    char bpm[32];
    std::snprintf(bpm, sizeof bpm, "%.0f BPM", shown->bpm);
    text->SetText(bpm);
  }
  if (GameObject* switcher = card.Difficulty.get()) switcher->SetActive(true);
  for (int d = 0; d < kDifficultyCount; ++d) {
    GameObject* button = card.DifficultyButtons[d].get();
    if (!button) continue;
    bool there = false;
    for (const PlayerLevel& level : song) there = there || level.difficulty == d;
    button->SetActive(there);
    if (GameObject* label = button->FindChild("Label"))
      if (auto* text = label->GetComponent<TextMesh>())
        text->SetColor(d == shown->difficulty ? Color{0.2f, 1, 1, 1} : Color{0.55f, 0.55f, 0.6f, 1});
  }
}

void MySongs::SwitchDifficulty(InfoLevel& card, int d) {
  if (!card.infoDataLevel || importing()) return;
  for (const PlayerLevel& level : SongLevels(card.infoDataLevel->id)) {
    if (level.difficulty != d) continue;
    PlayClick();
    card.infoDataLevel = &RecordOf(level);
    card.ShowInfoLevel();
    return;
  }
}

void MySongs::AskTempo(InfoLevel& card) {
  if (!card.infoDataLevel || importing()) return;
  const std::vector<PlayerLevel> song = SongLevels(card.infoDataLevel->id);
  if (song.empty()) return;
  PlayClick();
  tempoCard_ = &card.gameObject();
  char line[96];
  std::snprintf(line, sizeof line, "now %.0f BPM (%s the tempo heard)", song[0].bpm,
                TempoName(song[0].tempo).c_str());
  if (TextMesh* name = TempoAskName.get())
    name->SetText(WrapForPopup(CardName(song[0].name, 30), kNameLineChars) + "\n" + line);
  if (GameObject* popup = TempoAsk.get()) popup->SetActive(true);
}

void MySongs::ButtonTempoTwice() {
  StartRetempo(0, 2);
}
void MySongs::ButtonTempoHalf() {
  StartRetempo(0, 0.5);
}
void MySongs::ButtonTempoThreeHalves() {
  StartRetempo(0, 1.5);
}
void MySongs::ButtonTempoAsHeard() {
  StartRetempo(0, 1);
}

void MySongs::ButtonTempoNo() {
  PlayClick();
  tempoCard_ = nullptr;
  if (GameObject* popup = TempoAsk.get()) popup->SetActive(false);
}

void MySongs::StartRetempo(int id, double tempo) {
  if (GameObject* popup = TempoAsk.get()) popup->SetActive(false);
  if (!id)
    if (GameObject* card = tempoCard_.get())
      if (auto* info = card->GetComponent<InfoLevel>(); info && info->infoDataLevel)
        id = info->infoDataLevel->id;
  std::vector<std::string> command = world().run().importCommand;
  if (!id || importing() || command.empty()) return;
  PlayClick();
  // The import's command ends in --import: the same game, its folders, another errand.
  command.pop_back();
  const char* named = tempo == 2 ? "x2" : tempo == 0.5 ? "/2" : tempo == 1.5 ? "x3/2" : "x1";
  command.insert(command.end(), {"--retempo", std::to_string(id), "--tempo", named});
  auto job = std::make_unique<ChildProcess>();
  std::string error;
  if (!job->Start(command, error)) {
    ShowFailure(error);
    return;
  }
  tempoJob_ = std::move(job);
  tempoErrors_.clear();
  if (ClippedSprite* bar = ImportBar.get()) bar->SetClip({0.5f, 1});
  if (TextMesh* step = ImportStep.get()) step->SetText("laying the maps again");
  if (GameObject* panel = ImportPanel.get()) panel->SetActive(true);
}

void MySongs::FinishRetempo() {
  const int code = tempoJob_->exitCode();
  tempoJob_.reset();
  if (GameObject* panel = ImportPanel.get()) panel->SetActive(false);
  GameObject* card = tempoCard_.get();
  auto* info = card ? card->GetComponent<InfoLevel>() : nullptr;
  if (code != 0) {
    const std::string error = ImportFailureLine(tempoErrors_);
    ShowFailure(error.empty() ? "the song's maps could not be laid again" : error);
    return;
  }
  if (!info || !info->infoDataLevel) return;
  // The game's records of the song's maps take the new ones, so a tap plays them.
  for (const PlayerLevel& level : SongLevels(info->infoDataLevel->id)) {
    auto& record = const_cast<InfoDataLevel&>(RecordOf(level));
    record.speed = level.speed;
    record.strLine = level.strLine;
  }
  info->ShowInfoLevel();
}

void MySongs::StartExport(InfoLevel& card) {
  if (!card.infoDataLevel || exportJob_ || world().run().importCommand.empty()) return;
  PlayClick();
  exportId_ = card.infoDataLevel->id;
  exportFolderAsked_ = true;
  exportOut_.clear();
  exportErrors_.clear();
  auto job = std::make_unique<ChildProcess>();
  std::string error;
  // The desktop's own answer; without the tool the home folder takes the file. The page has
  // a folder of its own, whose file becomes the browser's download.
  const std::string tool = PageExportDir().empty() ? ProgramOnPath("xdg-user-dir") : "";
  if (!tool.empty() && job->Start({tool, "DOWNLOAD"}, error)) exportJob_ = std::move(job);
  else PollExport();
}

void MySongs::PollExport() {
  if (exportJob_) {
    std::vector<std::string> out, err;
    exportJob_->Poll(out, err);
    exportOut_.insert(exportOut_.end(), out.begin(), out.end());
    exportErrors_.insert(exportErrors_.end(), err.begin(), err.end());
    if (!exportJob_->finished()) return;
  }
  const int code = exportJob_ ? exportJob_->exitCode() : 1;
  exportJob_.reset();
  if (exportFolderAsked_) {
    exportFolderAsked_ = false;
    std::error_code ec;
    std::filesystem::path folder =
        code == 0 && !exportOut_.empty() ? std::filesystem::path(exportOut_.back()) : "";
    if (!PageExportDir().empty()) {
      folder = PageExportDir();
    } else if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
      const char* home = std::getenv("HOME");
      folder = home && *home ? home : ".";
    }
    exportOut_.clear();
    // The import's command ends in --import: the same game, its folders, another errand.
    std::vector<std::string> command = world().run().importCommand;
    command.pop_back();
    command.insert(command.end(), {"--export", std::to_string(exportId_), folder.string()});
    auto job = std::make_unique<ChildProcess>();
    std::string error;
    if (!job->Start(command, error)) {
      ShowFailure(error);
      return;
    }
    exportJob_ = std::move(job);
    return;
  }
  std::optional<std::filesystem::path> written;
  for (const std::string& line : exportOut_)
    if (std::optional<std::filesystem::path> file = ReadExportedLine(line)) written = file;
  if (code != 0 || !written) {
    std::string error = ImportFailureLine(exportErrors_);
    ShowFailure(error.empty() ? "the song could not be exported (exit " + std::to_string(code) + ")"
                              : error);
    return;
  }
  LogInfo(ExportedLine(exportId_, *written));
  // In the page the browser has the file: its downloads, under the file's name.
  if (!PageExportDir().empty()) {
    ShowToast(world(), "DOWNLOADED " + CardName(written->filename().string(), 40), 5);
    return;
  }
  // The folder and the file's name: the whole path is in the log.
  const std::string shown = (written->parent_path().filename() / written->filename()).string();
  ShowToast(world(), "EXPORTED TO " + CardName(shown, 40), 5);
}

GameObject* MySongs::AddCard(const InfoDataLevel& level) {
  MENUGAMEMANAGER* menu = MENUGAMEMANAGER::ins.get();
  return menu ? menu->AddLevelCard(level) : nullptr;
}

void MySongs::Update() {
  if (!openedOnMenu && !world().run().openOnMenu.empty()) {
    openedOnMenu = true;
    StartImport(world().run().openOnMenu);
  }
  for (const std::string& song : input().droppedFiles()) StartImport(song);
  if (exportJob_) PollExport();
  if (tempoJob_) {
    std::vector<std::string> out, err;
    tempoJob_->Poll(out, err);
    tempoErrors_.insert(tempoErrors_.end(), err.begin(), err.end());
    if (tempoJob_->finished()) FinishRetempo();
  }
  if (!job_) return;
  std::vector<std::string> out, err;
  job_->Poll(out, err);
  jobErrors_.insert(jobErrors_.end(), err.begin(), err.end());
  for (const std::string& line : out) {
    const ImportLine read = ReadImportLine(line);
    if (read.kind == ImportLine::Kind::kProgress) {
      if (ClippedSprite* bar = ImportBar.get()) bar->SetClip({static_cast<float>(read.done), 1});
      ShowImportStep(read.step, read.done);
    } else if (read.kind == ImportLine::Kind::kPreview) {
      ShowPreview(read.preview);
    } else if (read.kind == ImportLine::Kind::kImported) {
      importedId_ = read.id;
    } else if (read.kind == ImportLine::Kind::kAlreadyImported) {
      alreadyId_ = read.id;
    }
  }
  if (!job_->finished()) return;
  const int code = job_->exitCode();
  job_.reset();
  if (previewing_) {  // it ended while the player looked: nothing to keep or cancel now
    previewing_ = false;
    if (GameObject* popup = PreviewAsk.get()) popup->SetActive(false);
  }
  if (code == 0 && cancelled_) {
    // Cancelled: the import removed its work and wrote nothing.
    if (GameObject* panel = ImportPanel.get()) panel->SetActive(false);
  } else if (code == 0 && alreadyId_ != 0) {
    if (GameObject* panel = ImportPanel.get()) panel->SetActive(false);
    // The song is one of the player's levels: asked before it is imported once more.
    askedSong_ = jobSong_;
    const std::vector<PlayerLevel> song = SongLevels(alreadyId_);
    if (TextMesh* name = AlreadyAskName.get())
      name->SetText(WrapForPopup(
          "as " + (!song.empty() ? song[0].name : "level " + std::to_string(alreadyId_)),
          kNameLineChars));
    if (GameObject* popup = AlreadyAsk.get()) popup->SetActive(true);
  } else {
    std::string error = ImportFailureLine(jobErrors_);
    // An import that ended without its one line (it crashed) says so in words of the game's.
    if (error.empty())
      error = jobSong_ + (code > 128 ? ": the import stopped unexpectedly"
                                     : ": the import stopped (exit " + std::to_string(code) + ")");
    FinishImport(code == 0 && importedId_ != 0, importedId_, error);
  }
  StartNextWaiting();
}

void MySongs::ShowImportStep(const std::string& step, double done) {
  TextMesh* text = ImportStep.get();
  if (!text) return;
  std::string shown = step + " " + std::to_string(static_cast<int>(done * 100 + 0.5)) + "%";
  if (!waiting_.empty()) shown += ", " + std::to_string(waiting_.size()) + " more waiting";
  text->SetText(shown);
}

void MySongs::StartNextWaiting() {
  if (job_ || waiting_.empty()) return;
  const std::string next = waiting_.front();
  waiting_.erase(waiting_.begin());
  StartImport(next);
}

void MySongs::StartImport(const std::string& song, bool again) {
  if (job_) {
    // One import at a time beside the menu; the next starts when this one is in.
    waiting_.push_back(song);
    ShowImportStep("waiting", 0);
    return;
  }
  std::vector<std::string> command = world().run().importCommand;
  if (command.empty()) {
    ShowFailure(song + ": this run of the game cannot import songs");
    return;
  }
  command.push_back(song);  // the command ends in --import, which takes the song
  if (again) command.push_back("--again");
  // The laid song is shown before it is kept; the answer goes down the child's input.
  command.push_back("--preview");
  auto job = std::make_unique<ChildProcess>();
  std::string error;
  if (!job->Start(command, error, /*withInput=*/true)) {
    ShowFailure(song + ": " + error);
    return;
  }
  job_ = std::move(job);
  jobErrors_.clear();
  importedId_ = 0;
  alreadyId_ = 0;
  cancelled_ = false;
  previewing_ = false;
  jobSong_ = song;
  if (ClippedSprite* bar = ImportBar.get()) bar->SetClip({0, 1});
  if (TextMesh* step = ImportStep.get()) step->SetText("starting");
  if (GameObject* panel = ImportPanel.get()) panel->SetActive(true);
}

void MySongs::ShowPreview(const ImportPreview& preview) {
  if (GameObject* panel = ImportPanel.get()) panel->SetActive(false);
  previewing_ = true;
  const std::string name = std::filesystem::path(jobSong_).stem().string();
  if (TextMesh* text = PreviewAskName.get())
    text->SetText(WrapForPopup(CardName(name, 30), kNameLineChars));
  char line[96];
  std::snprintf(line, sizeof line, "%.0f BPM", preview.bpm);
  if (TextMesh* text = PreviewAskTempo.get()) text->SetText(line);
  // A difficulty the song gave no level for shows a dash.
  std::string corners;
  const char* names[kDifficultyCount] = {"EASY", "NORMAL", "HARD"};
  for (int d = 0; d < kDifficultyCount; ++d) {
    const int n = preview.corners[static_cast<size_t>(d)];
    corners += std::string(d ? "   " : "") + names[d] + " " + (n > 0 ? std::to_string(n) : "-");
  }
  if (TextMesh* text = PreviewAskCorners.get()) text->SetText(corners);
  if (GameObject* popup = PreviewAsk.get()) popup->SetActive(true);
}

void MySongs::AnswerPreview(bool keep) {
  if (!previewing_ || !job_) return;
  PlayClick();
  previewing_ = false;
  if (GameObject* popup = PreviewAsk.get()) popup->SetActive(false);
  cancelled_ = !keep;
  // A child that can no longer read the answer has ended: its end says what happened.
  job_->WriteLine(PreviewAnswerLine(keep));
  job_->CloseInput();
  if (!keep) return;
  if (TextMesh* step = ImportStep.get()) step->SetText("keeping it");
  if (GameObject* panel = ImportPanel.get()) panel->SetActive(true);
}

void MySongs::ButtonPreviewKeep() {
  AnswerPreview(true);
}

void MySongs::ButtonPreviewCancel() {
  AnswerPreview(false);
}

void MySongs::FinishImport(bool ok, int id, const std::string& error) {
  if (GameObject* panel = ImportPanel.get()) panel->SetActive(false);
  if (!ok) {
    ShowFailure(error);
    return;
  }
  // The folder is read again because another process wrote the level, and the id it printed is
  // looked up there.
  for (const PlayerLevel& level : StoreOf(world()).List()) {
    if (level.id != id) continue;
    if (GameObject* card = AddCard(RecordOf(level))) ScrollTo(*card);
    return;
  }
  ShowFailure(jobSong_ + ": imported as level " + std::to_string(id) +
              ", but the player's level file does not name it");
}

void MySongs::ScrollTo(GameObject& card) {
  GameObject* content = card.parent();
  if (!content) return;
  const Vec3 local = content->localPosition();
  // Shifts the whole content by the distance between the card and the rest height: a card 300
  // units below it raises the content by 300.
  content->SetLocalPosition({local.x, local.y + kMenuCardRestY - card.position().y, local.z});
}

// The log gets the full line; the pop-up gets the wrapped and possibly shortened one.
void MySongs::ShowFailure(const std::string& line) {
  LogWarning(line);
  if (TextMesh* text = ImportFailedText.get()) text->SetText(WrapForPopup(line, kFailureLineChars));
  if (GameObject* popup = ImportFailed.get()) popup->SetActive(true);
}

void MySongs::ButtonAddSong() {
  PlayClick();
  OpenSongPicker();  // the song picked comes back as a dropped file
}

void MySongs::ButtonOpenLevel() {
  PlayClick();
  OpenLevelPicker();  // the level file picked comes back as a dropped file
}

void MySongs::ButtonImportAgain() {
  PlayClick();
  if (GameObject* popup = AlreadyAsk.get()) popup->SetActive(false);
  const std::string song = askedSong_;
  askedSong_.clear();
  if (!song.empty()) StartImport(song, /*again=*/true);
}

void MySongs::ButtonImportAgainNo() {
  PlayClick();
  askedSong_.clear();
  if (GameObject* popup = AlreadyAsk.get()) popup->SetActive(false);
  // The song the player has already: the list comes to its card.
  // The card shows one of the song's maps, whichever it is.
  if (MENUGAMEMANAGER* menu = MENUGAMEMANAGER::ins.get())
    for (const PlayerLevel& level : SongLevels(alreadyId_))
      if (GameObject* card = menu->CardOf(level.id)) {
        ScrollTo(*card);
        break;
      }
}

void MySongs::ButtonImportFailedHide() {
  PlayClick();
  if (GameObject* popup = ImportFailed.get()) popup->SetActive(false);
}

// Nothing is removed yet: the card is only remembered until one of the two buttons answers.
// Shipped levels and cards without a level are ignored.
void MySongs::AskRemove(InfoLevel& card) {
  if (!card.infoDataLevel || !IsPlayersLevel(card.infoDataLevel->id)) return;
  PlayClick();
  removing_ = &card.gameObject();
  if (TextMesh* name = RemoveAskName.get())
    name->SetText(WrapForPopup(card.infoDataLevel->name, kNameLineChars));
  if (GameObject* popup = RemoveAsk.get()) popup->SetActive(true);
}

void MySongs::ButtonRemoveNo() {
  PlayClick();
  removing_ = nullptr;
  if (GameObject* popup = RemoveAsk.get()) popup->SetActive(false);
}

void MySongs::ButtonRemoveYes() {
  PlayClick();
  if (GameObject* popup = RemoveAsk.get()) popup->SetActive(false);
  GameObject* card = removing_.get();
  removing_ = nullptr;
  auto* info = card ? card->GetComponent<InfoLevel>() : nullptr;
  if (!info || !info->infoDataLevel) return;
  const int id = info->infoDataLevel->id;
  std::string error;
  if (!StoreOf(world()).Remove(id, world().services().store, error)) {
    ShowFailure(error);
    return;
  }
  PlayerLevelsChanged();
  // The menu would open on a song that is gone: it opens on the first level instead.
  if (DATAMANAGER::getData(DATAMANAGER::KeySongPlaying) == id)
    DATAMANAGER::setData(DATAMANAGER::KeySongPlaying, 1);
  // Out of the list at once, so the cards below close up this frame; the object goes at the
  // frame's end.
  LayoutContainer* list = ListOf(MENUGAMEMANAGER::ins.get());
  card->SetActive(false);
  card->SetParent(nullptr);
  world().Destroy(card);
  if (list) list->Relayout();
  if (MENUGAMEMANAGER* menu = MENUGAMEMANAGER::ins.get())
    if (ScrollArea* area = menu->scrollArea.get()) area->contentLength -= kMenuCardLength;
}

}  // namespace zb
