#pragma once
// The track room: the authoring scene "Authoring" and the component types that the piece
// templates and saved maps create.
namespace zb {
class World;

// Registers the scene "Authoring" (the track builder, its camera, the empty map root "MAP"
// with its folders "Conner" and "Line", the authoring HUD) and the MapManager component.
// The scene lays out level world.run().chosenLevel (1 when none). Safe to call more
// than once.
void RegisterTrackRoom(World& world);
// Tests: the track room keeps no statics of its own today; kept so every room resets alike.
void ResetTrackRoomStatics();
}  // namespace zb
