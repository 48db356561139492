// The writing side of the kill test: opens the progress store in DIR as the game does and
// writes forever, saying "set I V" before each write and "ok" once it has returned, until
// the test kills it. Usage: zigbeat-kill-writer DIR FIRST_VALUE [groups]
//
// With "groups" it stores, through the game's data manager, the end of a game (with its
// record, data/records.h) and then a
// purchase of level kill_keys::GroupLevel(I), for I from FIRST_VALUE on: it says "end I"
// or "buy I" before each and "ok" (or, for a purchase the balance does not cover,
// "refused") once it has returned.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "data/data_manager.h"
#include "data/info_data_level.h"
#include "data/records.h"
#include "kill_keys.h"
#include "platform/store/progress_store.h"
#include "platform/world.h"

namespace {
void Say(const std::string& line) {
  // Unbuffered: what the test reads is exactly what had happened before the kill.
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(1, p, left);
    if (n <= 0) std::_Exit(3);
    p += n;
    left -= static_cast<size_t>(n);
  }
}
}  // namespace

[[noreturn]] void WriteGroups(zb::ProgressStore& store, int32_t first) {
  using namespace zb::killtest;
  zb::World world(zb::Services{.store = &store});
  world.CreateObject("DATAMANAGER")->AddComponent<zb::DATAMANAGER>();
  for (int32_t i = first;; ++i) {
    const zb::InfoDataLevel level(GroupLevel(i), "Kill Test", 450, 2, GroupPrice(i), "0");
    Say("end " + std::to_string(i) + "\n");
    zb::GameRecord record;
    record.level = level.id;
    record.time = i;
    record.percent = GroupPercent(i);
    record.stars = GroupStars(i);
    record.accuracy = GroupPercent(i) + 0.5;
    zb::StoreBatch row;
    zb::DATAMANAGER::StoreGameResult(&level, GroupDiamonds(i), GroupPercent(i), GroupStars(i),
                                     zb::Records::AddTo(row, record));
    Say("ok\n");
    Say("buy " + std::to_string(i) + "\n");
    Say(zb::DATAMANAGER::BuyLevel(level) ? "ok\n" : "refused\n");
  }
}

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "groups")) return 2;
  auto store = zb::OpenProgressStore(argv[1]);
  if (argc == 4) WriteGroups(*store, std::atoi(argv[2]));
  int32_t value = std::atoi(argv[2]);
  for (size_t i = 0;; ++i, ++value) {
    const size_t index = (i * 7) % zb::killtest::kKeys.size();
    Say("set " + std::to_string(index) + " " + std::to_string(value) + "\n");
    store->SetInt(zb::killtest::kKeys[index], value);
    Say("ok\n");
  }
}
