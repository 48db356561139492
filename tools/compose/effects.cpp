#include "effects.h"

#include <initializer_list>

namespace zb::compose {
namespace {

struct Voice {
  double time;
  double duration;
  int key;
  int velocity;
};

EffectScore Make(const char* name, int program, int reverb, double seconds,
                 std::initializer_list<Voice> voices) {
  EffectScore e;
  e.name = name;
  e.song.leadIn = 0;
  e.song.duration = seconds;
  e.song.channels.push_back({0, 0, program, 110, 64, reverb, 10});
  for (const Voice& v : voices) e.song.notes.push_back({v.time, v.duration, 0, v.key, v.velocity});
  return e;
}

}  // namespace

std::vector<EffectScore> EffectScores() {
  return {
      // A short soft woodblock tap.
      Make("Click", 115, 10, 0.3, {{0.0, 0.06, 76, 85}}),
      // A bright two-note chime, a fifth up.
      Make("BuySong", 9, 40, 1.3, {{0.0, 0.3, 84, 100}, {0.11, 0.8, 91, 110}}),
      // A rising major arpeggio on the celesta.
      Make("Play", 8, 40, 1.1,
           {{0.0, 0.2, 72, 95}, {0.07, 0.2, 76, 98}, {0.14, 0.2, 79, 102}, {0.21, 0.6, 84, 110}}),
      // A falling, dull timpani line.
      Make("Die", 47, 25, 1.4, {{0.0, 0.25, 55, 110}, {0.14, 0.25, 50, 105}, {0.28, 0.8, 43, 115}}),
      // A brass fanfare: the major triad climbing to the octave, the last note held.
      Make("Win", 61, 45, 1.9,
           {{0.0, 0.12, 72, 100},
            {0.12, 0.12, 76, 104},
            {0.24, 0.12, 79, 108},
            {0.36, 0.9, 84, 118},
            {0.36, 0.9, 76, 96},
            {0.36, 0.9, 79, 96}}),
      // A soft subdominant chord resolving to the tonic on the electric piano.
      Make("EndGame", 4, 55, 2.0,
           {{0.0, 0.45, 53, 72},
            {0.0, 0.45, 57, 72},
            {0.0, 0.45, 60, 72},
            {0.0, 0.45, 65, 72},
            {0.5, 1.1, 48, 78},
            {0.5, 1.1, 55, 74},
            {0.5, 1.1, 60, 76},
            {0.5, 1.1, 64, 76},
            {0.5, 1.1, 67, 74}}),
  };
}

}  // namespace zb::compose
