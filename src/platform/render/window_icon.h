#pragma once
// The window's icon: the game's icon picture, an SVG, rasterised at its own size (256 px).
#include <string>

struct SDL_Surface;
struct SDL_Window;

namespace zb::gfx {

// The picture at `svgPath` as a surface (free it with SDL_FreeSurface); null after one
// warning naming the file when it is missing or cannot be read.
SDL_Surface* LoadIconSurface(const std::string& svgPath);

// Gives `window` the icon (a surface from LoadIconSurface, freed here); with none the window
// keeps the system's own icon.
void SetWindowIcon(SDL_Window* window, SDL_Surface* icon);

}  // namespace zb::gfx
