#include "play/track_palette.h"

#include <string>

#include "platform/game_object.h"
#include "platform/sprite.h"

namespace zb {
namespace {

// The colour of a piece of this picture, or null when it is no track piece.
const Color* ColourOf(const std::string& picture, const PaletteLook& look) {
  if (picture == "line_straight") return &look.straight;
  if (picture == "line_narrow") return &look.narrow;
  if (picture.rfind("line_conner", 0) == 0) return &look.corner;  // with or without its star
  if (picture.rfind("line_jump", 0) == 0) return &look.jump;
  if (picture == "line_end") return &look.end;
  return nullptr;
}

void Paint(GameObject& o, const PaletteLook& look) {
  if (auto* sprite = o.GetComponent<Sprite>())
    if (const Color* c = ColourOf(sprite->pictureName(), look)) sprite->SetColor(*c);
  for (int i = 0; i < o.childCount(); ++i) Paint(*o.GetChild(i), look);
}

}  // namespace

void PaintTrack(GameObject& map, const PaletteLook& look) {
  Paint(map, look);
}

}  // namespace zb
