#pragma once
// MapManager: the three numbers a map carries for play, on the map root. The track
// builder's finishing pass writes them; the play scene reads them from the loaded map.
#include "platform/component.h"

namespace zb {

class MapManager : public Component {
  ZB_COMPONENT(MapManager)
 public:
  int numNodeAll = 0;  // taps of the map, the start tap included
  int numOneStar = 0;  // node index (and tap threshold) of the first star
  int numTwoStar = 0;  // node index (and tap threshold) of the second star

  void Fields(FieldVisitor& v) override {
    v.Field("numNodeAll", numNodeAll);
    v.Field("numOneStar", numOneStar);
    v.Field("numTwoStar", numTwoStar);
  }
};

}  // namespace zb
