// The picture of one whole map: the track as the game draws it (every piece switched on, not
// only the visible window), the ball's ideal path from the start piece through every node to
// the end piece, and the number of every tenth tap. A map runs a long way up and little to
// the sides, so it is cut into columns read bottom to top, left to right, drawn side by side.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/map_picture.h"
#include "app/run_modes.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/render/png_file.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "track/map_manager.h"

namespace zb {
namespace {

constexpr int kColumnPixelsWide = 540;  // one column of the picture, 9:16 like the screen
constexpr int kColumnPixelsHigh = 960;
constexpr float kMargin = 260;  // world units around the track in every column
constexpr float kPathWidth = 14;
constexpr float kTapNumberSize = 110;
constexpr int kMaxColumns = 40;

void ActivateAll(GameObject& object) {
  object.SetActive(true);
  for (int i = 0; i < object.childCount(); ++i)
    if (GameObject* child = object.GetChild(i)) ActivateAll(*child);
}

// A straight stretch of the ideal path between two points, as a thin tinted sprite.
void PathStretch(World& world, GameObject* parent, Vec3 from, Vec3 to) {
  Vec3 d = to - from;
  float length = std::sqrt(d.x * d.x + d.y * d.y);
  if (!(length > 0.5f)) return;
  GameObject* piece = world.CreateObject("Path", parent);
  piece->SetPosition({(from.x + to.x) / 2, (from.y + to.y) / 2, -5});
  piece->SetEulerAngles({0, 0, std::atan2(-d.x, d.y) * kRadToDeg});
  auto* sprite = piece->AddComponent<Sprite>();
  sprite->SetPicture("map_path");
  sprite->size = {kPathWidth, length};
  sprite->SetColor({1, 0.92f, 0.35f, 0.9f});
}

// A soft halo under a node that matters: the two star nodes, the jumps.
void Marker(World& world, GameObject* parent, Vec3 at, float size, Color color) {
  GameObject* marker = world.CreateObject("Marker", parent);
  marker->SetPosition({at.x, at.y, 5});
  auto* sprite = marker->AddComponent<Sprite>();
  sprite->SetPicture("dot");
  sprite->size = {size, size};
  sprite->SetColor(color);
}

void TapNumber(World& world, GameObject* parent, Vec3 at, int tap) {
  GameObject* label = world.CreateObject("TapNumber", parent);
  // Beside the node, so the corner's own label stays readable.
  label->SetPosition({at.x + 190, at.y, -6});
  auto* text = label->AddComponent<TextMesh>();
  text->SetText(std::to_string(tap));
  text->fontSize = kTapNumberSize;
  text->SetColor({1, 0.92f, 0.35f, 1});
}

}  // namespace

std::optional<MapPicture> DrawMapPicture(GameHost& host, int id, int maxColumns) {
  World& world = host.world();
  TemplateLibrary* library = world.services().templates;
  auto tpl = library ? KeepMapComponents(library->Load("Maps/" + std::to_string(id)),
                                         "Maps/" + std::to_string(id) + ".json")
                     : nullptr;
  if (!tpl) {
    LogError("level " + std::to_string(id) + " has no map that loads (Maps/" +
             std::to_string(id) + ".json)");
    return std::nullopt;
  }
  gfx::RenderSettings settings;
  settings.assetsDir = world.services().assets.string();
  auto renderer = gfx::Renderer::OpenOffscreen(settings, kColumnPixelsWide, kColumnPixelsHigh);
  if (!renderer) return std::nullopt;
  RenderSystem render(*renderer);

  GameObject* cameraObject = world.CreateObject("Main Camera");
  auto* camera = cameraObject->AddComponent<Camera>();
  GameObject* map = TemplateLibrary::Instantiate(world, *tpl);
  ActivateAll(*map);
  GameObject* conner = map->GetChild(0);
  GameObject* line = map->GetChild(1);
  if (!conner || !line) {
    LogError("Maps/" + std::to_string(id) + ".json has no corner and line folders");
    return std::nullopt;
  }

  // The ideal path: the ball starts on the start piece and passes through every node.
  std::vector<Vec3> path;
  if (GameObject* start = line->GetChild(0)) path.push_back(start->position());
  for (int i = 0; i < conner->childCount(); ++i) path.push_back(conner->GetChild(i)->position());
  if (line->childCount() > 1) path.push_back(line->GetChild(line->childCount() - 1)->position());
  GameObject* overlay = world.CreateObject("Overlay");
  for (size_t i = 1; i < path.size(); ++i) PathStretch(world, overlay, path[i - 1], path[i]);
  for (int tap = 10; tap < conner->childCount() + 1; tap += 10)
    TapNumber(world, overlay, conner->GetChild(tap - 1)->position(), tap);
  if (auto* manager = map->GetComponent<MapManager>()) {
    for (int star : {manager->numOneStar, manager->numTwoStar})
      if (GameObject* node = conner->GetChild(star))
        Marker(world, overlay, node->position(), 520, {1, 0.8f, 0.2f, 0.85f});
  }
  for (int i = 0; i < conner->childCount(); ++i) {
    auto* sprite = conner->GetChild(i)->GetComponent<Sprite>();
    if (sprite && sprite->picture.rfind("line_jump", 0) == 0)
      Marker(world, overlay, conner->GetChild(i)->position(), 420, {0.3f, 1, 0.6f, 0.7f});
  }

  // The columns: as wide as the whole track, 9:16, as many as it takes to reach its end.
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (const Vec3& p : path) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  const float columnWide = (maxX - minX) + 2 * kMargin;
  const float columnHigh = columnWide * 16.0f / 9.0f;
  const int columns = std::clamp(
      static_cast<int>(std::ceil((maxY - minY + 2 * kMargin) / columnHigh)), 1, maxColumns);
  // Columns overlap by the margin so a corner at a cut shows whole in one of them.
  const float step = columns > 1 ? (maxY - minY + 2 * kMargin - columnHigh) / (columns - 1) : 0;
  camera->zoom = columnWide / 720.0f;  // world units per design unit

  world.AddSystem(&render);
  gfx::Image picture;
  picture.width = kColumnPixelsWide * columns;
  picture.height = kColumnPixelsHigh;
  picture.rgba.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
  for (int c = 0; c < columns; ++c) {
    float bottom = minY - kMargin + step * c;
    cameraObject->SetPosition({(minX + maxX) / 2, bottom + columnHigh / 2, -100});
    world.Step(1.0 / 60);
    gfx::Image column = renderer->ReadPixels();
    if (column.width != kColumnPixelsWide || column.height != kColumnPixelsHigh) break;
    for (int y = 0; y < column.height; ++y)
      std::copy_n(column.rgba.begin() + static_cast<ptrdiff_t>(y) * column.width * 4,
                  column.width * 4,
                  picture.rgba.begin() +
                      (static_cast<ptrdiff_t>(y) * picture.width + c * kColumnPixelsWide) * 4);
  }
  world.RemoveSystem(&render);
  return MapPicture{std::move(picture), conner->childCount(), columns};
}

gfx::Image ShrunkImage(const gfx::Image& image, int factor) {
  gfx::Image small;
  if (factor < 1 || image.width < factor || image.height < factor) return image;
  small.width = image.width / factor;
  small.height = image.height / factor;
  small.rgba.assign(static_cast<size_t>(small.width) * small.height * 4, 0);
  for (int y = 0; y < small.height; ++y)
    for (int x = 0; x < small.width; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx)
            sum += image.rgba[(static_cast<size_t>(y * factor + dy) * image.width + x * factor + dx) *
                                  4 + c];
        small.rgba[(static_cast<size_t>(y) * small.width + x) * 4 + c] =
            static_cast<uint8_t>(sum / (factor * factor));
      }
  return small;
}

int RunRenderMap(GameHost& host) {
  const Options& options = host.options();
  const int id = *options.renderMapId;
  std::optional<MapPicture> picture = DrawMapPicture(host, id, kMaxColumns);
  if (!picture) return 1;
  if (!gfx::SavePngImage(picture->image, options.renderMapFile, host.KeptFiles())) return 1;
  std::printf("%s: level %d, %d nodes, %d columns\n", options.renderMapFile.c_str(), id,
              picture->nodes, picture->columns);
  return 0;
}

}  // namespace zb
