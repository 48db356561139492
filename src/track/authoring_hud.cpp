/*
 * Polls the builder each frame and rewrites the text lines from its current state, skipping a line
 * whose text object is not set; without a builder the texts stay as they were.
 */
#include "track/authoring_hud.h"

#include <cstdio>

#include "platform/sound/audio_source.h"
#include "platform/text_mesh.h"
#include "track/play_create.h"

namespace zb {

void AuthoringHud::Update() {
  PlayCreate* b = builder.get();
  if (!b) return;
  if (TextMesh* t = txtTaps.get()) t->SetText("taps " + std::to_string(b->countTap));
  if (TextMesh* t = txtNext.get()) {
    // After the last step countTap equals the string's length, so a 12-step string shows its end
    // at 12, and this check keeps that index from being read.
    bool inside = b->countTap >= 0 && static_cast<size_t>(b->countTap) < b->strLine.size();
    char next = inside ? b->strLine[static_cast<size_t>(b->countTap)] : '\0';
    const char* meaning = next == '0'   ? " (start)"
                          : next == '1' ? " (left)"
                          : next == '2' ? " (right)"
                          : next == '3' ? " (jump)"
                                        : "";
    t->SetText(inside ? std::string("next '") + next + "'" + meaning
                      : std::string("next: end of the level string"));
  }
  if (TextMesh* t = txtSong.get()) {
    // Stays empty without a source or a playback time, which shows as -- rather than 0.00.
    std::optional<double> seconds;
    if (AudioSource* source = b->auSource.get()) seconds = source->PlaybackSeconds();
    char line[48];
    if (seconds)
      std::snprintf(line, sizeof line, "song %.2f s", *seconds);
    else
      std::snprintf(line, sizeof line, "song --");
    t->SetText(line);
  }
  if (TextMesh* t = txtNotice.get()) t->SetText(b->notice());
  if (TextMesh* t = txtWarning.get()) t->SetText(b->warning());
}

}  // namespace zb
