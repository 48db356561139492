#pragma once
// The picture of one whole map (run_render_map.cpp): --render-map saves it, and an exported
// level file carries a small copy of it.
#include <optional>

#include "app/game_host.h"
#include "platform/render/renderer.h"

namespace zb {

struct MapPicture {
  gfx::Image image;
  int nodes = 0;    // the map's corner nodes
  int columns = 0;  // the columns the map is cut into
};

// Level `id`'s map drawn in columns of 540 x 960 pixels side by side, at most `maxColumns`
// of them (the map's start when it needs more). nullopt, with one line logged, when the map
// does not load. Needs a headless host: it draws offscreen.
std::optional<MapPicture> DrawMapPicture(GameHost& host, int id, int maxColumns);

// `image` made `factor` times smaller on each side, each pixel the mean of those it covers.
gfx::Image ShrunkImage(const gfx::Image& image, int factor);

}  // namespace zb
