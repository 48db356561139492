#pragma once
// The styles a descriptor can name. A style picks the General MIDI instruments and the groove:
// drum patterns, bass figure, chord rhythm and swing.
#include <string>

namespace zb::compose {

// A 16-step drum part: one character per sixteenth. 'X' accent, 'x' normal, 'o' soft,
// 'g' ghost, '.' nothing.
struct DrumPattern {
  const char* kick;
  const char* snare;
  const char* hat;
  const char* open_hat;
};

struct Style {
  const char* name;
  int kit;  // drum kit preset in bank 128
  int lead_program, chord_program, pad_program, bass_program, arp_program;  // -1 = not used
  int snare_note;  // 38 acoustic snare, 39 clap, 40 electric snare
  int hat_note;    // 42 closed hat, 44 pedal hat, 51 ride
  DrumPattern verse, chorus;
  // Bass, one token per sixteenth: 'R' root, 'O' octave up, '5' fifth, 'A' approach note to
  // the next bar's root, '-' hold the previous note, '.' rest.
  const char* bass_verse;
  const char* bass_chorus;
  // Chord rhythm per sixteenth: 'X' strike, '-' hold, '.' rest.
  const char* chord_verse;
  const char* chord_chorus;
  double swing;       // delay of odd sixteenths, as a share of a sixteenth
  bool sevenths;      // four-note chords
  bool power_chords;  // root-fifth-octave guitar chords
  int lead_center;    // MIDI key the melody moves around
  double lead_busy;   // 0..1, how many notes the lead plays
  double bass_gate;   // share of the step length a bass note sounds
  int lead_volume, chord_volume, pad_volume, bass_volume, arp_volume, drum_volume;
};

// nullptr for an unknown name.
const Style* FindStyle(const std::string& name);

}  // namespace zb::compose
