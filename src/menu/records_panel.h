#pragma once
// RECORDS: the panel a level card opens from its records button. It lists the level's ten
// best games (data/records.h), best first, each with its percent, stars, accuracy, tap
// timing and date, and offers WATCH BEST when the level's best game is kept as a replay.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/ref.h"
#include "platform/text_mesh.h"

namespace zb {

struct InfoDataLevel;

class RecordsPanel : public Component {
  ZB_COMPONENT(RecordsPanel)
 public:
  static Ref<RecordsPanel> ins;
  // Plays level `id`'s best game in the window; handed by the app when it can (a window run
  // that keeps best games), empty otherwise (WATCH BEST then stays hidden). Reset with the
  // menu room's statics.
  static std::function<bool(int32_t id)> watchBest;
  // Whether level `id` has a best game to watch (the same hand-over).
  static std::function<bool(int32_t id)> hasBest;

  static constexpr int kRows = 10;

  // --- scene ---
  Ref<TextMesh> txtTitle;             // the level's name
  std::vector<Ref<TextMesh>> rows;    // kRows lines, best first, each on its row (parent)
  Ref<TextMesh> txtEmpty;             // "NO GAMES YET"
  Ref<GameObject> objWatchBest;       // the WATCH BEST button

  // Registers "ButtonRecordsHide" and "ButtonWatchBest".
  RecordsPanel();
  void Awake() override;

  // Fills the panel for `level` and shows it.
  void Show(const InfoDataLevel& level);
  void ButtonRecordsHide();
  void ButtonWatchBest();

  // The line of one game: "1.  93%  ***  ACC 100.0%  +2 MS  2026-12-22".
  static std::string RowText(int rank, const struct GameRecord& record);

 private:
  int32_t level_ = 0;
};

}  // namespace zb
