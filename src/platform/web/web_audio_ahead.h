#pragma once
// The browser's sound device makes a Web Audio buffer of each clip: a song is millions of
// samples, tens of milliseconds to hand over. The clip decoder hands each clip over as it
// is decoded (while a level loads), so the frame that first plays it does not.
#include "platform/sound/audio_clip.h"

namespace zb {

// Makes the clip's Web Audio buffer now, when the page's sound device is open (else its
// first play does); it goes when the clip goes.
void MakeWebAudioBufferAhead(const AudioClip& clip);

// What stretching a practice's song has cost the page's frames so far, in milliseconds.
struct WebStretchCost {
  double longestStepMs = 0;  // the most one frame (or one play's start) spent on it
  double totalMs = 0;
};
WebStretchCost WebAudioStretchCost();

}  // namespace zb
