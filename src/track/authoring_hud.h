#pragma once
// AuthoringHud: the designer's lines on the authoring screen: the tap count, the next
// character of the level string, the song time, the builder's latest notice (the saved map)
// and its latest warning (what a short track missed). Reads the builder every frame; changes
// nothing.
#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class PlayCreate;
class TextMesh;

class AuthoringHud : public Component {
  ZB_COMPONENT(AuthoringHud)
 public:
  Ref<PlayCreate> builder;
  Ref<TextMesh> txtTaps;
  Ref<TextMesh> txtNext;
  Ref<TextMesh> txtSong;
  Ref<TextMesh> txtNotice;
  Ref<TextMesh> txtWarning;

  void Update() override;
};

}  // namespace zb
