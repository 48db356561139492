/*
 * Strips a map template down to an allowed set of component types, then groups whatever was
 * dropped by type and logs one warning for each.
 */
#include "track/map_manager.h"

#include <map>
#include <vector>

#include "platform/log.h"

namespace zb {

const std::set<std::string, std::less<>>& MapComponentTypes() {
  // Built once, on the first call, even when several threads arrive together; later calls share
  // it.
  static const std::set<std::string, std::less<>> types = {
      "MapManager",  "BoxCollider", "Sprite",        "ClippedSprite",
      "TiledSprite", "TextMesh",    "SpriteAnimator"};
  return types;
}

std::shared_ptr<const ObjectTemplate> KeepMapComponents(std::shared_ptr<const ObjectTemplate> map,
                                                        const std::string& shown) {
  std::vector<TemplateLibrary::DroppedComponent> dropped;
  map = TemplateLibrary::KeepComponents(std::move(map), MapComponentTypes(), dropped);
  // One line per type, not per component: a hostile map may repeat one on every piece.
  struct Seen {
    size_t count = 0;
    std::string firstObject;
  };
  // Sorted by type name, so the warnings' order does not depend on the order of the drops.
  std::map<std::string, Seen> byType;
  for (const auto& d : dropped) {
    Seen& seen = byType[d.type];
    // Tests the count before raising it: three drops of one type leave count 3 and the first one's
    // path.
    if (seen.count++ == 0) seen.firstObject = d.objectPath;
  }
  for (const auto& [type, seen] : byType)
    LogWarning(shown + ": a map does not carry " + Excerpt(type, 60) + " (" +
               std::to_string(seen.count) + (seen.count == 1 ? " component" : " components") +
               ", first on object \"" + Excerpt(seen.firstObject, 60) + "\"); dropped");
  return map;
}

}  // namespace zb
