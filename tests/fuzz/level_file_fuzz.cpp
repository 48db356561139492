// The level file reader: any text gives a catalogue or one line, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/get_data_on_game.h"
#include "data/text_asset.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (zb::fuzz::QuietLog(), true);
  (void)quiet;
  zb::GetDataOnGame::ResetCatalogueForTests();
  zb::GetDataOnGame::getJsonDataLevel(
      zb::TextAsset{"levels", std::string(reinterpret_cast<const char*>(data), size), {}, {}});
  for (const auto& level : zb::GetDataOnGame::listLevels) (void)level.strLine.size();
  return 0;
}
