// The template and map loader: any text is refused with one line, or becomes objects that
// live through a few frames and save back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_util.h"
#include "platform/templates.h"
#include "platform/world.h"
#include "track/track_room.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    zb::fuzz::QuietLog();
    zb::World registration;
    zb::RegisterTrackRoom(registration);  // the platform's components and the map's own
    return true;
  }();
  (void)ready;
  auto tpl = zb::TemplateLibrary::Parse(std::string(reinterpret_cast<const char*>(data), size),
                                        "fuzz.json");
  if (!tpl) return 0;
  zb::World world;
  zb::GameObject* root = zb::TemplateLibrary::Instantiate(world, *tpl);
  for (int i = 0; i < 3; ++i) world.Step(1.0 / 60);
  (void)zb::TemplateLibrary::ToJson(*root).dump();
  return 0;
}
