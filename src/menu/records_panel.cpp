/*
 * Fills the records panel for one level and answers its two buttons. Show reads the level's best
 * games from the store, turns each into a line through RowText, hides the rows left over and keeps
 * the level id, which ButtonWatchBest later hands to watchBest. The callbacks are static and may
 * be empty, so each is tested before it is called.
 */
#include "menu/records_panel.h"

#include <cmath>
#include <cstdio>

#include "audio/audio_manager.h"
#include "data/data_manager.h"
#include "data/info_data_level.h"
#include "data/records.h"
#include "platform/self_reference.h"

namespace zb {

Ref<RecordsPanel> RecordsPanel::ins;
std::function<bool(int32_t)> RecordsPanel::watchBest;
std::function<bool(int32_t)> RecordsPanel::hasBest;

namespace {

void Click() {
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipClick();
}

}  // namespace

RecordsPanel::RecordsPanel() {
  RegisterMethod("ButtonRecordsHide", [this] { ButtonRecordsHide(); });
  RegisterMethod("ButtonWatchBest", [this] { ButtonWatchBest(); });
}

void RecordsPanel::Awake() {
  RecordIfEmpty(ins, this);
}

std::string RecordsPanel::RowText(int rank, const GameRecord& r) {
  char text[128];
  // Rounding first lets a tiny negative mean lose its sign below: -0.3 becomes -0.0, which equals
  // 0, so the line reads +0 and not -0.
  const double mean = std::round(r.meanErrorMs);
  std::snprintf(text, sizeof text, "%2d.  %3d%%  %s  %5.1f%%  %+4.0f MS  %s", rank, r.percent,
                r.stars >= 3 ? "***" : r.stars == 2 ? "** " : r.stars == 1 ? "*  " : "-  ",
                r.accuracy, mean == 0 ? 0.0 : mean, Records::DateText(r.time).c_str());
  return text;
}

void RecordsPanel::Show(const InfoDataLevel& level) {
  level_ = level.id;
  if (TextMesh* t = txtTitle.get()) t->SetText(level.name);
  const std::vector<GameRecord> best = Records::Best(DATAMANAGER::store(), level.id, kRows);
  for (size_t i = 0; i < rows.size(); ++i) {
    TextMesh* row = rows[i].get();
    if (!row) continue;
    // The parent, when there is one, is switched in place of the text: with 3 games, index 3 and
    // up disappear.
    GameObject& line = row->gameObject();
    (line.parent() ? *line.parent() : line).SetActive(i < best.size());
    if (i < best.size()) row->SetText(RowText(static_cast<int>(i) + 1, best[i]));
  }
  if (TextMesh* t = txtEmpty.get()) t->gameObject().SetActive(best.empty());
  if (GameObject* watch = objWatchBest.get())
    watch->SetActive(!best.empty() && watchBest && hasBest && hasBest(level.id));
  gameObject().SetActive(true);
}

void RecordsPanel::ButtonRecordsHide() {
  Click();
  gameObject().SetActive(false);
}

void RecordsPanel::ButtonWatchBest() {
  Click();
  if (watchBest) watchBest(level_);
}

}  // namespace zb
