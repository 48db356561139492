#pragma once
// Measures every visible text of the screen-space layers against what lies around it, at
// the shipped font, and describes each one that does not read clearly:
// - a text must lie inside its backdrop: the nearest sprite behind it that holds its centre
//   (a row, a button, a panel, a pop-up);
// - no other sprite between the text and its backdrop may cut into it (a close button, an
//   icon, a ring), and no other visible text may touch it.
// A text wholly under a nearer, mostly opaque sprite (a veil, another panel) is not on show
// and is skipped, as is one whose scroll area clips it. Rotation is taken into sprites' boxes
// (but for square ones, which are round); texts are read unrotated.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/render/renderer.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "platform/ui.h"
#include "platform/ui_layer.h"
#include "platform/world.h"

namespace zb::text_fit {

struct Box {
  float left = 0, bottom = 0, right = 0, top = 0;
  bool Contains(const Box& o, float slack) const {
    return o.left >= left - slack && o.right <= right + slack && o.bottom >= bottom - slack &&
           o.top <= top + slack;
  }
  bool Holds(float x, float y) const { return x >= left && x <= right && y >= bottom && y <= top; }
  // Overlap deeper than `slack` on both axes.
  bool Cuts(const Box& o, float slack) const {
    return std::min(right, o.right) - std::max(left, o.left) > slack &&
           std::min(top, o.top) - std::max(bottom, o.bottom) > slack;
  }
};

struct Piece {
  const GameObject* object = nullptr;
  std::string what;  // the text, or the sprite's picture
  Box box;
  float z = 0;  // smaller is nearer
  float alpha = 1;
};

inline std::string PathOf(const GameObject* o) {
  std::string path = o->name();
  for (const GameObject* p = o->parent(); p; p = p->parent()) path = p->name() + "/" + path;
  return path;
}

inline const UiLayer* LayerOf(const GameObject* o) {
  for (; o; o = o->parent())
    if (auto* layer = o->GetComponent<UiLayer>()) return layer;
  return nullptr;
}

// False when a scroll area above the object clips the box (the card scrolls into view later).
inline bool InsideScrollViews(const GameObject* o, const Box& box) {
  for (const GameObject* p = o->parent(); p; p = p->parent()) {
    if (auto* area = p->GetComponent<ScrollArea>()) {
      Vec2 lo, hi;
      area->ViewBounds(lo, hi);
      if (!Box{lo.x, lo.y, hi.x, hi.y}.Contains(box, 0)) return false;
    }
  }
  return true;
}

inline void Collect(const GameObject* o, gfx::Renderer& renderer, std::vector<Piece>& texts,
                    std::vector<Piece>& sprites) {
  if (!o->activeInHierarchy()) return;
  const UiLayer* layer = LayerOf(o);
  if (layer) {
    const Vec3 at = o->position();
    const Vec3 scale = o->lossyScale();
    // The background layer lies behind every other.
    const float z = layer->background ? at.z + 1e6f : at.z;
    if (auto* t = o->GetComponent<TextMesh>(); t && !t->text.empty() && t->color.a > 0.05f) {
      const Vec2 size = renderer.MeasureText(t->text, t->fontSize, scale.x);
      const float left = t->align == 1 ? at.x : t->align == 2 ? at.x - size.x : at.x - size.x / 2;
      texts.push_back(
          {o, t->text, {left, at.y - size.y / 2, left + size.x, at.y + size.y / 2}, z, t->color.a});
    }
    auto* s = o->GetComponent<Sprite>();
    if (s && !s->picture.empty() && s->color.a > 0.05f && !dynamic_cast<TiledSprite*>(s)) {
      const Vec3 centre = o->TransformPoint({s->offset.x, s->offset.y, 0});
      const float w = s->size.x * s->spriteScale.x * std::abs(scale.x);
      const float h = s->size.y * s->spriteScale.y * std::abs(scale.y);
      // A square picture that turns is a round one (a ring, a ball): its box stays.
      const float turn = w == h ? 0 : o->worldRotationZ() * 3.14159265f / 180;
      const float c = std::abs(std::cos(turn)), si = std::abs(std::sin(turn));
      const float halfW = (w * c + h * si) / 2, halfH = (w * si + h * c) / 2;
      sprites.push_back({o,
                         s->picture,
                         {centre.x - halfW, centre.y - halfH, centre.x + halfW, centre.y + halfH},
                         z,
                         s->color.a});
    }
  }
  for (int i = 0; i < o->childCount(); ++i) Collect(o->GetChild(i), renderer, texts, sprites);
}

// The backdrop of a piece: the nearest sprite behind it that holds its centre.
inline const Piece* BackdropOf(const Piece& piece, const std::vector<Piece>& sprites) {
  const float cx = (piece.box.left + piece.box.right) / 2;
  const float cy = (piece.box.bottom + piece.box.top) / 2;
  const Piece* backdrop = nullptr;
  for (const Piece& s : sprites)
    if (&s != &piece && s.z > piece.z && s.box.Holds(cx, cy) && (!backdrop || s.z < backdrop->z))
      backdrop = &s;
  return backdrop;
}

// Pictures round their corners and draw their rims inside their boxes: a text keeps clear
// of the edges by a twentieth of the box across and a twelfth up, up to 32 and 28 units (a
// panel's or a pop-up's rim and a little room inside it).
inline Box InnerBox(const Box& box) {
  const float insetX = std::min(32.0f, (box.right - box.left) / 20);
  const float insetY = std::min(28.0f, (box.top - box.bottom) / 12);
  return {box.left + insetX, box.bottom + insetY, box.right - insetX, box.top - insetY};
}

// The screen, less the margin a text keeps from the window's edges (design units).
inline constexpr Box kScreenInside{-360 + 16, -640 + 16, 360 - 16, 640 - 16};
// The clear space a text keeps from a picture that is not its backdrop (an icon beside it).
inline constexpr float kGap = 3;

// One line per text that does not read clearly, and per button that sits across the edge
// of what it stands on; empty when every one fits.
inline std::vector<std::string> Problems(const World& world, gfx::Renderer& renderer) {
  constexpr float kSlack = 2;  // design units: anti-aliased edges
  std::vector<Piece> texts, sprites;
  for (const auto& root : world.roots()) Collect(root.get(), renderer, texts, sprites);

  std::vector<const Piece*> shown;
  for (const Piece& t : texts) {
    if (!InsideScrollViews(t.object, t.box)) continue;
    const bool hidden = std::any_of(sprites.begin(), sprites.end(), [&](const Piece& s) {
      return s.z < t.z && s.alpha >= 0.5f && s.box.Contains(t.box, 0);
    });
    if (!hidden) shown.push_back(&t);
  }

  std::vector<std::string> problems;
  for (const Piece* t : shown) {
    const Piece* backdrop = BackdropOf(*t, sprites);
    const std::string name = "\"" + t->what + "\" (" + PathOf(t->object) + ")";
    if (!kScreenInside.Contains(t->box, 0))
      problems.push_back(name + " comes within 16 units of the window's edge");
    if (!backdrop) {
      problems.push_back(name + " has nothing behind it");
      continue;
    }
    if (!InnerBox(backdrop->box).Contains(t->box, kSlack))
      problems.push_back(name + " runs out of its " + backdrop->what + " (" +
                         PathOf(backdrop->object) + ")");
    for (const Piece& s : sprites) {
      if (&s == backdrop || s.z >= backdrop->z || s.box.Contains(t->box, 0)) continue;
      if (s.box.Cuts(t->box, -kGap))
        problems.push_back(name + " touches " + s.what + " (" + PathOf(s.object) + ")");
    }
    for (const Piece* other : shown)
      if (other != t && other < t && other->box.Cuts(t->box, 0))
        problems.push_back(name + " touches \"" + other->what + "\" (" + PathOf(other->object) +
                           ")");
  }
  // A button's picture lies on what it stands on: one across the edge of a card, a row, a
  // panel or a pop-up sits on its rim. (What stands on the whole screen is left out.)
  for (const Piece& b : sprites) {
    if (!b.object->GetComponent<Button>() || !InsideScrollViews(b.object, b.box)) continue;
    if (b.box.right - b.box.left >= 700) continue;  // a veil, a header: the screen's width
    const Piece* backdrop = BackdropOf(b, sprites);
    if (!backdrop) continue;
    const Box& d = backdrop->box;
    if (d.right - d.left >= 700 && d.top - d.bottom >= 1200) continue;
    const float rim = std::min({16.0f, (d.right - d.left) / 20, (d.top - d.bottom) / 20});
    if (Box{d.left + rim, d.bottom + rim, d.right - rim, d.top - rim}.Contains(b.box, kSlack))
      continue;
    const bool hidden = std::any_of(sprites.begin(), sprites.end(), [&](const Piece& s) {
      return s.z < b.z && s.alpha >= 0.5f && s.box.Contains(b.box, 0);
    });
    if (!hidden)
      problems.push_back("the button " + b.what + " (" + PathOf(b.object) +
                         ") sits on the edge of " + backdrop->what + " (" +
                         PathOf(backdrop->object) + ")");
  }
  return problems;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += "\n  " + l;
  return all;
}

}  // namespace zb::text_fit
