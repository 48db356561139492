#pragma once
// MapManager: the three numbers a map carries for play, on the map root. The track
// builder's finishing pass writes them; the play scene reads them from the loaded map.
#include <memory>
#include <set>
#include <string>

#include "platform/component.h"
#include "platform/templates.h"

namespace zb {

class MapManager : public Component {
  ZB_COMPONENT(MapManager)
 public:
  int numNodeAll = 0;  // taps of the map, the start tap included
  int numOneStar = 0;  // node index (and tap threshold) of the first star
  int numTwoStar = 0;  // node index (and tap threshold) of the second star

  // Far more taps than any song holds; a map outside it is a bad file, so play never does
  // sums on counts near the ends of an int.
  static constexpr int kMaxNodes = 1000000;

  void Fields(FieldVisitor& v) override {
    v.Field("numNodeAll", numNodeAll, 0, kMaxNodes);
    v.Field("numOneStar", numOneStar, 0, kMaxNodes);
    v.Field("numTwoStar", numTwoStar, 0, kMaxNodes);
  }
};

// The component types a map is made of: its counts, and the pictures, labels and triggers
// of its pieces.
const std::set<std::string, std::less<>>& MapComponentTypes();

// `map` with only those components. Any other (a manager of the play scene would load the
// map again and again) is dropped, with one line per type naming `shown` (the map's file),
// the type, how many and the first object that carried it. Safe on a worker thread.
std::shared_ptr<const ObjectTemplate> KeepMapComponents(std::shared_ptr<const ObjectTemplate> map,
                                                        const std::string& shown);

}  // namespace zb
