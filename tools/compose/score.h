#pragma once
// A composed song as the renderer and the tap planner see it: timed notes per MIDI channel,
// the section plan and every drum hit (the taps are chosen among those).
#include <string>
#include <vector>

namespace zb::compose {

// MIDI channels (0-based; 9 is the General MIDI drum channel, "channel 10").
inline constexpr int kLeadChannel = 0;
inline constexpr int kChordChannel = 1;
inline constexpr int kPadChannel = 2;
inline constexpr int kBassChannel = 3;
inline constexpr int kArpChannel = 4;
inline constexpr int kDrumChannel = 9;

struct NoteEvent {
  double time = 0;      // seconds from the start of the song
  double duration = 0;  // seconds the key is held (the sound may ring on)
  int channel = 0;
  int key = 60;
  int velocity = 100;
};

struct ChannelSetup {
  int channel = 0;
  int bank = 0;  // 128 = drum kits
  int program = 0;
  int volume = 100;  // CC7
  int pan = 64;      // CC10
  int reverb = 40;   // CC91
  int chorus = 0;    // CC93
};

enum class SectionKind { kCountIn, kIntro, kVerse, kBuild, kChorus, kBreakdown, kOutro, kEnding };
const char* SectionName(SectionKind kind);

struct Section {
  SectionKind kind = SectionKind::kVerse;
  int firstBar = 0;
  int bars = 4;
};

enum class HitRole { kKick, kSnare, kTom, kCrash, kHat, kOther };

struct DrumHit {
  double time = 0;  // seconds, exactly when the note starts
  int bar = 0;
  int step = 0;  // sixteenth within the bar, 0..15
  int note = 36;
  int velocity = 100;
  HitRole role = HitRole::kKick;
  bool fill = false;  // part of a fill at a section end
  SectionKind section = SectionKind::kVerse;
};

struct Song {
  double tempo = 120;   // BPM
  double leadIn = 0.4;  // seconds of silence before the count-in
  double beatSeconds = 0.5;
  std::vector<Section> sections;
  std::vector<ChannelSetup> channels;
  std::vector<NoteEvent> notes;
  std::vector<DrumHit> drumHits;     // sorted by time
  std::vector<double> melodyOnsets;  // lead note starts, sorted
  double firstDownbeat = 0;          // the first downbeat after the count-in: the first corner
  double finalDownbeat = 0;          // the closing hit of the ending
  double duration = 0;               // seconds of audio to render, tail included

  // Seconds from the song start to sixteenth `step` of bar `bar` (no swing).
  double StepTime(int bar, int step) const { return leadIn + (bar * 16 + step) * beatSeconds / 4; }
};

}  // namespace zb::compose
