#pragma once
// BgConvert: the play scene's background. Each request (the game's isConvertBG, set by the
// ball every fifth tap) cross-fades to the next of the six pictures "1" ... "6".
//
// Lives on the front background sprite; `sprBack` (scene-wired) is a second sprite drawn
// right behind it, same size. A change: the back sprite gets the next picture, the front
// fades out over 20 frames, takes the same picture, and fades back in over 20 frames
// (about 41 frames in all). A request made while a change runs is not queued: the end of
// the change clears the flag. With low flash (read when it wakes) each half of the change
// takes kCalmHalfSeconds instead, at any frame rate, so no change of brightness is sudden.
//
// Only the picture shown and the next one are held: the next is made ahead on the render
// worker when the scene starts and when a change ends (a change comes every fifth tap, long
// after), and the picture a change leaves is let go. A build without threads (the browser)
// has no worker to make them on: there every picture of the cycle is made behind the loading
// cover and kept, so no frame of play waits for one.
#include <string>

#include "platform/component.h"
#include "platform/ref.h"
#include "platform/routine.h"
#include "platform/sprite.h"
#include "play/play_state.h"

namespace zb {

class BgConvert : public Component {
  ZB_COMPONENT(BgConvert)
 public:
  Ref<PlayState> state;  // scene: the game whose requests it takes
  Ref<Sprite> spr;       // the front sprite (this object's), found when the scene starts
  Ref<Sprite> sprBack;   // the back sprite, scene-wired
  int max = 6;           // pictures in the cycle
  int idSpr = 1;         // picture shown; 1 when the scene starts
  bool isRunConvert = false;
  bool lowFlash = false;  // the run's comfort choice, taken when it wakes
  static constexpr double kCalmHalfSeconds = 0.6;

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  Routine runConvert();
  // The picture that follows `id` in the cycle.
  int NextAfter(int id) const { return id < max ? id + 1 : 1; }
  // Has the next picture made ahead, at the back sprite's size and layer.
  void PrepareNext();
  // The change from picture `left` to `picture` is over.
  void EndChange(const std::string& left, const std::string& picture);
};

}  // namespace zb
