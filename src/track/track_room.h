#pragma once
// The track room: the authoring scene "Authoring" and the component types that the piece
// templates and saved maps create.
namespace zb {
class World;

// Registers the scene "Authoring" (the track builder, its camera, the empty map root "MAP"
// with its folders "Conner" and "Line", the authoring HUD) and the MapManager component.
// The scene lays out level PlayCreate::authoringLevelId. Call once per world.
void RegisterTrackRoom(World& world);
}  // namespace zb
