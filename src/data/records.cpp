/*
 * Turns finished games into rows of one store table, reads them back and ranks them. Table, the
 * Column enum and AddTo's row list the same columns in the same order, and FromRow finds each
 * value by that order, so a change to one is a change to all. Best filters, sorts and cuts one
 * level's rows, while Latest takes a single row from the whole table.
 */
#include "data/records.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>

namespace zb {
namespace {

using Type = StoreTable::Type;

// The columns, in the order the rows hold them.
enum Column {
  // kColumns comes last, so it counts the columns: FromRow compares a row's length with it.
  kLevel, kTime, kPercent, kStars, kAccuracy, kPerfect, kGreat, kGood, kMiss,
  kMeanError, kSdError, kCharacter, kRate, kWin, kColumns
};

// A value held as another type reads as 0, as get_if gives null for it. The row must be long
// enough for `c`, which FromRow checks first.
int64_t Int(const StoreRow& row, Column c) {
  const int64_t* v = std::get_if<int64_t>(&row[c]);
  return v ? *v : 0;
}

double Real(const StoreRow& row, Column c) {
  const double* v = std::get_if<double>(&row[c]);
  return v ? *v : 0;
}

int32_t Int32(const StoreRow& row, Column c) {
  // Clamped before the cast: a stored value past 32 bits becomes INT32_MAX or INT32_MIN, not some
  // unrelated number.
  return static_cast<int32_t>(std::clamp<int64_t>(Int(row, c), INT32_MIN, INT32_MAX));
}

GameRecord FromRow(const StoreRow& row) {
  GameRecord r;
  // A row of another length is not indexed at all and gives a record of defaults.
  if (row.size() != kColumns) return r;
  r.level = Int32(row, kLevel);
  r.time = Int(row, kTime);
  r.percent = Int32(row, kPercent);
  r.stars = Int32(row, kStars);
  r.accuracy = Real(row, kAccuracy);
  r.perfect = Int32(row, kPerfect);
  r.great = Int32(row, kGreat);
  r.good = Int32(row, kGood);
  r.miss = Int32(row, kMiss);
  r.meanErrorMs = Real(row, kMeanError);
  r.sdErrorMs = Real(row, kSdError);
  r.character = Int32(row, kCharacter);
  r.rate = Real(row, kRate);
  r.win = Int(row, kWin) != 0;
  return r;
}

}  // namespace

const StoreTable& Records::Table() {
  // Built at the first call and kept for the program's run, so the reference handed out stays
  // good.
  static const StoreTable table{"game_records",
                                {{"level", Type::Integer},
                                 {"time", Type::Integer},
                                 {"percent", Type::Integer},
                                 {"stars", Type::Integer},
                                 {"accuracy", Type::Real},
                                 {"perfect", Type::Integer},
                                 {"great", Type::Integer},
                                 {"good", Type::Integer},
                                 {"miss", Type::Integer},
                                 {"mean_error_ms", Type::Real},
                                 {"sd_error_ms", Type::Real},
                                 {"character", Type::Integer},
                                 {"rate", Type::Real},
                                 {"win", Type::Integer}}};
  return table;
}

int64_t Records::Now(const std::function<int64_t()>& wallClock) {
  if (wallClock) return wallClock();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

StoreBatch& Records::AddTo(StoreBatch& batch, const GameRecord& r) {
  if (r.rate != 1.0) return batch;
  // Whole numbers are widened to int64_t, the one type Int looks for when the row is read back.
  return batch.AddRow(Table(), {int64_t{r.level}, r.time, int64_t{r.percent}, int64_t{r.stars},
                                r.accuracy, int64_t{r.perfect}, int64_t{r.great},
                                int64_t{r.good}, int64_t{r.miss}, r.meanErrorMs, r.sdErrorMs,
                                int64_t{r.character}, r.rate, int64_t{r.win ? 1 : 0}});
}

// A field decides only when those before it are equal: 95 % at accuracy 97.5 beats 95 % at 97.1,
// whatever the stars. Games equal in all four give false both ways, as a sort's comparison must.
bool Records::Better(const GameRecord& a, const GameRecord& b) {
  if (a.percent != b.percent) return a.percent > b.percent;
  if (a.accuracy != b.accuracy) return a.accuracy > b.accuracy;
  if (a.stars != b.stars) return a.stars > b.stars;
  return a.time < b.time;
}

std::vector<GameRecord> Records::Best(ProgressStore* store, int32_t level, size_t count) {
  if (!store) return {};
  std::vector<GameRecord> games;
  for (const StoreRow& row : store->Rows(Table(), "level", level)) {
    GameRecord r = FromRow(row);
    if (r.rate == 1.0) games.push_back(r);
  }
  // Newest first from the store: a stable sort keeps the earlier of two equal games last,
  // and Better puts it first.
  std::stable_sort(games.begin(), games.end(), Better);
  // Cut only after the sort: the store's order is by age, so a limit given to the store could lose
  // the best game.
  if (count && games.size() > count) games.resize(count);
  return games;
}

std::optional<GameRecord> Records::Latest(ProgressStore* store) {
  if (!store) return std::nullopt;
  // The store gives the newest row first, so one row is enough.
  const std::vector<StoreRow> rows = store->Rows(Table(), {}, 0, 1);
  if (rows.empty()) return std::nullopt;
  return FromRow(rows.front());
}

std::string Records::DateText(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm utc{};
  // UTC, so a game's date does not change with the machine's time zone.
  gmtime_r(&t, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

}  // namespace zb
