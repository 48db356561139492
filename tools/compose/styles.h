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
  const char* openHat;
};

struct Style {
  const char* name;
  int kit;  // drum kit preset in bank 128
  int leadProgram, chordProgram, padProgram, bassProgram, arpProgram;  // -1 = not used
  int snareNote;  // 38 acoustic snare, 39 clap, 40 electric snare
  int hatNote;    // 42 closed hat, 44 pedal hat, 51 ride
  DrumPattern verse, chorus;
  // Bass, one token per sixteenth: 'R' root, 'O' octave up, '5' fifth, 'A' approach note to
  // the next bar's root, '-' hold the previous note, '.' rest.
  const char* bassVerse;
  const char* bassChorus;
  // Chord rhythm per sixteenth: 'X' strike, '-' hold, '.' rest.
  const char* chordVerse;
  const char* chordChorus;
  double swing;      // delay of odd sixteenths, as a share of a sixteenth
  bool sevenths;     // four-note chords
  bool powerChords;  // root-fifth-octave guitar chords
  int leadCenter;    // MIDI key the melody moves around
  double leadBusy;   // 0..1, how many notes the lead plays
  double bassGate;   // share of the step length a bass note sounds
  int leadVolume, chordVolume, padVolume, bassVolume, arpVolume, drumVolume;
};

// nullptr for an unknown name.
const Style* FindStyle(const std::string& name);

}  // namespace zb::compose
