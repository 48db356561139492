#pragma once
// MySongs: the player's own songs in the menu. After the shipped cards it lays the "MY SONGS"
// heading and one free card per song of the player's level folder; a song file dropped onto
// the window is imported (by the game in a process of its own, so the menu keeps moving)
// under a progress bar, shown (its tempo and its maps' corners) for the player to keep or
// cancel, and its new card is scrolled to; a card's x asks before it removes
// the song, its files and its progress keys.
//
// Every Ref is wired by the scene. The manager (MENUGAMEMANAGER) calls AddCards once it has
// laid the shipped cards.
#include <memory>
#include <string>
#include <vector>

#include "data/player_catalogue.h"
#include "import/import_protocol.h"
#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class ChildProcess;
class ClippedSprite;
class GameObject;
class InfoLevel;
struct InfoDataLevel;
class TextMesh;

class MySongs : public Component {
  ZB_COMPONENT(MySongs)
 public:
  static Ref<MySongs> ins;

  Ref<GameObject> Heading;       // the "MY SONGS" heading, moved into the list by AddCards
  Ref<GameObject> ImportPanel;   // shown while a song imports
  Ref<ClippedSprite> ImportBar;  // its fill
  Ref<TextMesh> ImportStep;      // what the import is doing
  Ref<GameObject> ImportFailed;  // the pop-up of a song that could not be imported
  Ref<TextMesh> ImportFailedText;
  Ref<GameObject> RemoveAsk;  // the pop-up that asks before a song is removed
  Ref<TextMesh> RemoveAskName;
  Ref<GameObject> AlreadyAsk;  // the pop-up of a song that is one of the player's levels
  Ref<TextMesh> AlreadyAskName;
  Ref<GameObject> TempoAsk;  // the pop-up that corrects a song's tempo
  Ref<TextMesh> TempoAskName;
  Ref<GameObject> PreviewAsk;  // the pop-up of a laid song, before it is kept
  Ref<TextMesh> PreviewAskName;
  Ref<TextMesh> PreviewAskTempo;
  Ref<TextMesh> PreviewAskCorners;

  // Registers the pop-ups' button handlers by name.
  MySongs();
  ~MySongs() override;

  void Awake() override;
  void Update() override;
  // An import still running when the menu goes is stopped, and what it had begun is cleared.
  void OnDestroy() override;
  void Fields(FieldVisitor& v) override;

  // The heading and one card per song of the player's folder, after the cards already laid.
  void AddCards();
  // Starts importing `song`; while another import runs it waits its turn. `again`: a song
  // already among the player's levels is imported once more.
  void StartImport(const std::string& song, bool again = false);
  bool importing() const { return job_ != nullptr || tempoJob_ != nullptr; }
  // The import waits for the player's KEEP or CANCEL.
  bool previewing() const { return previewing_; }
  // The dropped songs waiting for the import before them.
  size_t waiting() const { return waiting_.size(); }
  // A card's x: asks whether to remove its song.
  void AskRemove(InfoLevel& card);

  // A card of a player's song: shows its tempo and the switch of its maps, the one shown lit.
  void ShowSongOf(InfoLevel& card);
  // The switch: the card shows the song's map of difficulty `d` (0 easy .. 2 hard).
  void SwitchDifficulty(InfoLevel& card, int d);
  // The tempo: asks how to correct the tempo heard, then lays the song's maps again (by the
  // game in a process of its own, "--retempo ID --tempo T").
  void AskTempo(InfoLevel& card);
  void StartRetempo(int id, double tempo);
  // EXPORT: writes the card's song as a level file (the game in a process of its own,
  // "--export ID FOLDER") into the desktop's download folder (`xdg-user-dir DOWNLOAD`, else
  // the home folder), and says where in a toast.
  void StartExport(InfoLevel& card);
  bool exporting() const { return exportJob_ != nullptr; }
  // The file this run was opened with (RunParameters::openOnMenu) is imported once in the
  // game's run, on the first menu; tests: it counts as not yet opened.
  static bool openedOnMenu;

  void ButtonTempoTwice();
  void ButtonTempoHalf();
  void ButtonTempoThreeHalves();
  void ButtonTempoAsHeard();
  void ButtonTempoNo();
  void ButtonRemoveYes();
  void ButtonRemoveNo();
  void ButtonImportFailedHide();
  void ButtonImportAgain();
  void ButtonImportAgainNo();
  void ButtonPreviewKeep();
  void ButtonPreviewCancel();
  // The page's ADD A SONG: opens the phone's file picker for audio.
  void ButtonAddSong();
  // The page's OPEN A LEVEL: opens the picker for a level file.
  void ButtonOpenLevel();

 private:
  GameObject* AddCard(const InfoDataLevel& level);
  void FinishImport(bool ok, int id, const std::string& error);
  void ScrollTo(GameObject& card);
  void ShowFailure(const std::string& line);
  void ShowImportStep(const std::string& step, double done);
  void ShowPreview(const ImportPreview& preview);
  void AnswerPreview(bool keep);
  void StartNextWaiting();

  void FinishRetempo();
  void PollExport();
  // The player's levels of the song that level `id` is a map of, easy first.
  std::vector<PlayerLevel> SongLevels(int id);

  std::unique_ptr<ChildProcess> job_;
  std::unique_ptr<ChildProcess> tempoJob_;
  // An export's two steps: asking for the download folder, then writing the file there.
  std::unique_ptr<ChildProcess> exportJob_;
  bool exportFolderAsked_ = false;
  int exportId_ = 0;
  std::vector<std::string> exportOut_, exportErrors_;
  std::vector<std::string> tempoErrors_;
  Ref<GameObject> tempoCard_;  // the card whose tempo the pop-up asks about
  std::vector<std::string> waiting_;
  std::string askedSong_;  // the song the ALREADY IMPORTED pop-up asks about
  int alreadyId_ = 0;
  std::vector<std::string> jobErrors_;
  int importedId_ = 0;
  bool previewing_ = false;  // the PREVIEW pop-up waits for the player
  bool cancelled_ = false;   // the player cancelled the import: its end is no failure
  std::string jobSong_;
  Ref<GameObject> removing_;  // the card whose song the pop-up asks about
};

// Whether level `id` is one of the player's own songs (free, removable, in MY SONGS).
bool IsPlayersLevel(int id);
// A player's song name as its card shows it: at most `maxChars` characters, a cut one ending
// in an ellipsis.
std::string CardName(const std::string& name, size_t maxChars);

}  // namespace zb
