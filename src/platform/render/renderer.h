#pragma once
// The render backend: a window, an offscreen image or nothing at all, drawing the frame's
// draw commands (draw_commands.h) in submission order within a layer, the layers
// Background, World (through the camera), Ui on top.
//
// Use, once per frame, from the thread that made the renderer:
//   renderer->SetCamera(camera);            // world camera for this frame
//   renderer->Submit(Sprite{...}); ...      // already sorted by the caller
//   renderer->Flush();                      // draw, present, start the next frame's list
//
// Design space: see view.h (720x1280 units, origin at the centre, y up), letterboxed with
// black bars into the output. Sprites come from <assets>/sprites/NAME.svg (or NAME.png),
// rasterised at the size they are drawn. Does not depend on the game-object engine.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/render/draw_commands.h"
#include "platform/render/view.h"

union SDL_Event;

namespace zb::gfx {

enum class RenderTarget { Window, Offscreen, Null };

class PictureBaker;

struct RenderSettings {
  std::string assetsDir = ".";  // folder holding sprites/
  std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  std::size_t spriteCacheBytes = 192u << 20;  // LRU bound of sprite textures
  std::size_t textCacheBytes = 32u << 20;     // LRU bound of text textures
  Color clearColor{0, 0, 0, 1};               // design area behind everything
  // Reads and rasterises the sprite pictures (texture_cache.h). A host may make it before
  // the window and start on the first scene's pictures; null: the renderer makes its own.
  std::shared_ptr<PictureBaker> baker;
};

struct WindowSettings {
  int width = 540, height = 960;  // window size in screen coordinates
  bool vsync = true;
  bool fullscreen = false;  // fullscreen desktop from the start
  std::string title = "zigbeat";
};

// What the last Flush did. drawn + skipped + missing = commands submitted.
struct RenderStats {
  int submitted = 0;
  int drawn = 0;    // commands that reached the draw stage
  int skipped = 0;  // outside the view (bounding circle against the rotated view rectangle)
  int missing = 0;  // their picture (or font) is missing: nothing drawn
  int waiting = 0;  // of those, pictures prepared to show when ready and not ready yet
  int geometryCalls = 0;
  // False when the frame was left as it was: the same commands through the same camera onto
  // the same output as the frame on screen (or a hidden window). Nothing was drawn then.
  bool presented = false;
};

struct TextureCacheStats {
  int spriteTextures = 0;
  std::size_t spriteBytes = 0;
  int spriteRasterisedTotal = 0;  // rasterisations since the renderer was made
  int spriteBakedAheadTotal = 0;  // of those, made ahead on the worker (Prepare)
  int textTextures = 0;
  std::size_t textBytes = 0;
  int textRenderedTotal = 0;
};

// The window's last present. With vsync a present that waits for the display returns at a
// refresh: the window loop reads the display's rhythm from it.
struct PresentTiming {
  std::chrono::steady_clock::time_point returned{};  // when it returned; epoch: none yet
  std::chrono::steady_clock::duration took{};        // how long it took, waiting included
};

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(Rgba8, Rgba8) = default;
};

// Pixels read back from the output, rows top to bottom, RGBA bytes.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  // Out-of-range coordinates read as transparent black.
  Rgba8 At(int x, int y) const;
};

class Renderer {
 public:
  // A resizable, high-DPI aware window (drawn at its drawable size); F11 through HandleEvent
  // toggles fullscreen desktop. Returns null with one error line when no window can be made
  // (no display): the caller may fall back to OpenNull. With `failure` given, the reason is
  // written there instead of logged. Initialises SDL video itself; SDL's invisible fallback
  // drivers (offscreen, dummy) count as no display unless SDL_VIDEODRIVER names them.
  static std::unique_ptr<Renderer> OpenWindow(const WindowSettings& window,
                                              const RenderSettings& settings,
                                              std::string* failure = nullptr);
  // A software renderer on a width x height RGBA image; needs no display. Null with one
  // error line on failure.
  static std::unique_ptr<Renderer> OpenOffscreen(const RenderSettings& settings, int width = 720,
                                                 int height = 1280);
  // Draws nothing (headless runs without screenshots); culling and stats still work and
  // MeasureText still measures with the font.
  static std::unique_ptr<Renderer> OpenNull(const RenderSettings& settings);

  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  RenderTarget target() const;

  // World camera used by the next Flush (kept from frame to frame).
  void SetCamera(const Camera& camera);
  const Camera& camera() const;

  // Adds a command to this frame's list. Cheap; nothing is drawn until Flush.
  void Submit(const DrawCommand& command);
  void Submit(DrawCommand&& command);
  // Makes ready what drawing the command through the current camera would need, without
  // drawing it: its picture rasterised at the size it would be drawn (on a worker thread;
  // the frame that draws it waits only for what is not done yet), a text's raster. For a
  // scene's loading frames: the frame that first shows the command then does no such work.
  // Pictures rasterised ahead are uploaded a few per Flush, within a small time budget. With
  // `showWhenReady` (pictures behind a loading cover) a frame leaves the picture out until it
  // is uploaded rather than wait for it.
  void Prepare(const DrawCommand& command, bool showWhenReady = false);
  // Lets go of the textures of `picture` the last frame did not draw (a picture no longer
  // shown; showing it again makes it again).
  void ReleasePicture(const std::string& picture);
  // The scene was left: once the next scene has drawn its first frame, the textures made
  // for a scene that loaded behind its cover go unless the next scene uses them too
  // (SpriteCache::SceneLeft).
  void SceneLeft();
  // Pictures asked for by Prepare that are not uploaded yet.
  int preparingCount() const;
  // Waits until everything asked for by Prepare is rasterised.
  void FinishPreparing();
  // The commands submitted so far this frame, in order.
  const std::vector<DrawCommand>& pending() const;

  // Clears the output (black bars, clear colour on the design area), draws the Background
  // commands in order, then the World commands through the camera, then the Ui commands,
  // presents (window), empties the list and updates stats(). Missing pictures log one warning
  // per name. A frame that would show just what is on screen already (the same commands,
  // camera and output size, and no window event that needs a redraw) is neither drawn nor
  // presented, nor is any frame while the window is minimised or hidden: a game at rest
  // costs no drawing. stats().presented tells which it was.
  void Flush();
  // The frame starts (its world step begins): a frame that has done much of its own work
  // before its Flush (a scene built) leaves the upload of pictures made ahead to the next.
  void BeginFrame();
  const RenderStats& stats() const;
  // Frames drawn (and presented, in a window) since the renderer was made.
  long presentedTotal() const;
  TextureCacheStats cacheStats() const;

  // Output size in pixels (a window's drawable size, which can exceed its window size on
  // high-DPI screens) and where the design area lands in it.
  Vec2 outputSize() const;
  Letterbox letterbox() const;

  // Window coordinates (mouse events, origin top-left) -> design units. For offscreen and
  // null targets window coordinates are output pixels.
  Vec2 WindowToDesign(Vec2 windowPoint) const;
  // A touch position normalised to 0..1 of the window (SDL touch events) -> design units.
  Vec2 TouchToDesign(Vec2 normalised) const;

  // Refresh rate of the window's display in Hz, 0 when unknown or for offscreen and null
  // targets (pace by the clock then).
  int RefreshRateHz() const;
  bool vsync() const;
  // The last Flush's present to the window (never set for offscreen and null targets).
  PresentTiming lastPresent() const;

  // Handles the events the renderer owns: F11 toggles fullscreen desktop; a window shown,
  // exposed or resized is drawn again at the next Flush, and one minimised or hidden is not
  // drawn until it shows again. Returns true when it used the event. Does nothing for
  // offscreen and null targets.
  bool HandleEvent(const SDL_Event& event);
  void ToggleFullscreen();
  bool fullscreen() const;

  // Size in layer units of a text at pixelSize (times scale), as Flush would draw it:
  // widest line by the lines' height. Zero when the font is missing.
  Vec2 MeasureText(std::string_view text, float pixelSize, float scale = 1) const;

  // Reads back the output as drawn by the last Flush (offscreen and window; empty for null).
  Image ReadPixels() const;
  // Writes the output to a PNG file, as SavePngImage does (png_file.h). False, with one
  // line naming the path, on failure or for the null target.
  bool SavePng(const std::string& path, const std::vector<std::filesystem::path>& keep = {}) const;

 private:
  struct Impl;
  explicit Renderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zb::gfx
