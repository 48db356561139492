#pragma once
// A line of text on an object.
// Drawn by the render backend each frame while active, by z (larger z farther), then
// creation order (platform/render/render_system.h).
#include <string>
#include <utility>

#include "platform/component.h"
#include "platform/math.h"

namespace zb {

enum class TextAlign { Center = 0, Left = 1, Right = 2 };

// A line of text (DejaVu Sans Bold), centred (or aligned) on the object.
class TextMesh : public Component {
  ZB_COMPONENT(TextMesh)
 public:
  std::string text;
  Color color{};
  float fontSize = 40;  // design pixels at scale 1
  int align = 0;        // TextAlign
  void SetText(std::string t) { text = std::move(t); }
  void SetColor(Color c) { color = c; }
  void Fields(FieldVisitor& v) override;
};

}  // namespace zb
