#pragma once
// Records: every finished game's summary, kept per level in a table of the store's own
// ("game_records"), so that a player sees their personal bests and how they got there. A
// game's row is written in the same update as its diamonds and bests (DATAMANAGER::
// StoreGameResult): after a kill during the end screen, all of it holds or none.
//
// Only games played at the song's own speed (rate 1.0) are kept: a slowed practice game is
// no record. The ranking of a level's games: the higher perfect percentage first, then the
// higher accuracy, then more stars, then the earlier game.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/store/progress_store.h"

namespace zb {

struct GameRecord {
  int32_t level = 0;
  int64_t time = 0;     // when the game ended: seconds since 1970 (UTC)
  int32_t percent = 0;  // the end screen's "% PERFECT"
  int32_t stars = 0;
  double accuracy = 0;  // percent: PERFECT 100, GREAT 2/3, GOOD 1/3, miss 0, over the corners reached
  int32_t perfect = 0, great = 0, good = 0, miss = 0;
  double meanErrorMs = 0;  // mean tap error in ms of song time (negative: early)
  double sdErrorMs = 0;    // the spread (standard deviation) of the tap errors, ms
  int32_t character = 0;   // the character worn (0: the plain ball)
  double rate = 1;         // the song's speed the game was played at
  bool win = false;
};

class Records {
 public:
  // The table as the store keeps it.
  static const StoreTable& Table();
  // The date of a game that ends now (seconds since 1970): `wallClock`'s (a world's
  // Services::wallClock), or the system's when it is empty.
  static int64_t Now(const std::function<int64_t()>& wallClock);

  // Adds `record`'s row to `batch`; a game not played at rate 1.0 adds nothing.
  static StoreBatch& AddTo(StoreBatch& batch, const GameRecord& record);

  // Level `level`'s best games, best first, at most `count` (0: all). No store: none.
  static std::vector<GameRecord> Best(ProgressStore* store, int32_t level, size_t count = 10);
  // The most recent game of any level, if there is one.
  static std::optional<GameRecord> Latest(ProgressStore* store);
  // Whether `a` ranks above `b`.
  static bool Better(const GameRecord& a, const GameRecord& b);

  // The date of a game as the RECORDS panel shows it: "2026-12-22" (UTC).
  static std::string DateText(int64_t time);
};

}  // namespace zb
