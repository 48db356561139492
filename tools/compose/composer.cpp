/*
 * Composes a whole song from a descriptor, using fixed patterns, the style's settings and seeded
 * random draws. PlanSections first divides the length into sections of whole bars; the Composer
 * then sets up the channels, plans a chord for every bar, and writes drums, bass and chords bar by
 * bar and the lead section by section. The harmony must exist before any pitched part, since bass,
 * chords and lead read degrees_ or chords_ by bar number. All parts add to the one song_, which
 * Run finally moves out, so a Composer is good for a single song.
 */
#include "composer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rng.h"
#include "styles.h"

namespace zb::compose {

const char* SectionName(SectionKind kind) {
  switch (kind) {
    case SectionKind::kCountIn:
      return "count-in";
    case SectionKind::kIntro:
      return "intro";
    case SectionKind::kVerse:
      return "verse";
    case SectionKind::kBuild:
      return "build";
    case SectionKind::kChorus:
      return "chorus";
    case SectionKind::kBreakdown:
      return "breakdown";
    case SectionKind::kOutro:
      return "outro";
    case SectionKind::kEnding:
      return "ending";
  }
  return "?";
}

namespace {

// Seconds of silence before the count-in. The game fades a song in over its first second (a
// tenth of the volume every 0.1 s), so a click any earlier would hardly be heard; from here
// the count-in's four clicks are, and the first corner comes one bar later.
constexpr double kLeadIn = 0.4;
constexpr double kEndingBars = 1.5;  // how long the last chord is held
constexpr double kTail = 2.0;        // seconds left for the last chord to ring out

// Semitones above the tonic for each of the seven scale degrees. All chords and melody notes are
// built from the chosen row.
constexpr int kMajorScale[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinorScale[7] = {0, 2, 3, 5, 7, 8, 10};

// Progressions as scale degrees (0 = tonic), one chord per bar.
constexpr int kMajorProgressions[][4] = {{0, 4, 5, 3}, {0, 5, 3, 4}, {5, 3, 0, 4}, {0, 3, 5, 4},
                                         {3, 0, 4, 5}, {0, 2, 3, 4}, {0, 3, 0, 4}};
// Chords use scale notes only, so degree 4 is a minor chord here: its tones lie 7, 10 and 14
// semitones above the tonic.
constexpr int kMinorProgressions[][4] = {{0, 5, 2, 6}, {0, 3, 5, 4}, {0, 6, 5, 6}, {5, 6, 0, 0},
                                         {0, 4, 5, 3}, {0, 5, 3, 6}, {3, 5, 6, 0}};

// Drum notes of the General MIDI kit.
constexpr int kKick = 36;
constexpr int kSideStick = 37;
constexpr int kCrash = 49;
constexpr int kOpenHat = 46;
constexpr int kPedalHat = 44;
// From high to low, so a rising index in a fill runs down the kit.
constexpr int kToms[] = {50, 48, 47, 45, 43};

// Remainder that is never negative for a positive n, unlike %: Mod(-1, 7) is 6. Degrees below the
// tonic can therefore index the scale tables.
int Mod(int a, int n) {
  return ((a % n) + n) % n;
}
// Rounds down rather than toward zero, so degree -1 falls in the octave below: (-1 - 6) / 7 = -1,
// where plain division would give 0.
int FloorDiv(int a, int n) {
  return (a - Mod(a, n)) / n;
}

// Turns a drum pattern character into a MIDI velocity. Anything else, such as '.', gives 0, which
// Hit treats as a rest.
int VelocityOf(char c) {
  switch (c) {
    case 'X':
      return 118;
    case 'x':
      return 96;
    case 'o':
      return 70;
    case 'g':
      return 46;
    default:
      return 0;
  }
}

// Splits the part between intro and outro into sections, counted in units of four bars. Each plan
// ends on a chorus. Fewer than four units have no plan of their own; PlanSections asks for at
// least four.
std::vector<Section> LayoutMiddle(int units) {
  using K = SectionKind;
  struct Unit {
    K kind;
    int units;
  };
  std::vector<Unit> plan;
  switch (units) {
    case 4:
      plan = {{K::kVerse, 1}, {K::kChorus, 1}, {K::kBreakdown, 1}, {K::kChorus, 1}};
      break;
    case 5:
      plan = {{K::kVerse, 1}, {K::kChorus, 2}, {K::kBreakdown, 1}, {K::kChorus, 1}};
      break;
    case 6:
      plan = {{K::kVerse, 2}, {K::kChorus, 2}, {K::kBreakdown, 1}, {K::kChorus, 1}};
      break;
    case 7:
      plan = {{K::kVerse, 2}, {K::kChorus, 2}, {K::kBreakdown, 1}, {K::kChorus, 2}};
      break;
    case 8:
      plan = {{K::kVerse, 2}, {K::kChorus, 2}, {K::kBreakdown, 1}, {K::kBuild, 1}, {K::kChorus, 2}};
      break;
    case 9:
      plan = {{K::kVerse, 2}, {K::kChorus, 2}, {K::kBreakdown, 2}, {K::kBuild, 1}, {K::kChorus, 2}};
      break;
    default: {
      // Ten units and more: verse and chorus twice, then breakdown, build and the last chorus;
      // further units become extra verse/chorus pairs, a lone one stretches the last chorus.
      plan = {{K::kVerse, 2},     {K::kChorus, 2}, {K::kVerse, 1}, {K::kChorus, 1},
              {K::kBreakdown, 1}, {K::kBuild, 1},  {K::kChorus, 2}};
      // The first three spare units lengthen the second verse, second chorus and breakdown, in
      // that order: 13 units leave 3, and all three grow to two units. These steps use fixed
      // indexes, so they must come before the insertion below shifts the breakdown.
      int left = units - 10;
      if (left > 0) {
        plan[2].units = 2;
        --left;
      }
      if (left > 0) {
        plan[3].units = 2;
        --left;
      }
      if (left > 0) {
        plan[4].units = 2;
        --left;
      }
      while (left >= 2) {
        // Goes in just before the breakdown. With 15 units, three go to the lengthened sections
        // and the last two become one such pair.
        plan.insert(plan.begin() + 4, {{K::kVerse, 1}, {K::kChorus, 1}});
        left -= 2;
      }
      if (left > 0) plan.back().units += 1;
    }
  }
  std::vector<Section> out;
  // The first bar stays 0 here; PlanSections numbers the bars once the whole list is known.
  for (const Unit& u : plan) out.push_back({u.kind, 0, u.units * 4});
  return out;
}

// One chord: its scale degree and the MIDI keys it is voiced with.
struct BarChord {
  int degree = 0;
  std::vector<int> voicing;
};

// Writes one song. It keeps a reference to the descriptor, which must outlive it, and the
// descriptor's style must be one that FindStyle knows.
class Composer {
 public:
  // The level id is part of the seed, so two levels with the same seed in their descriptors still
  // start from different random states.
  explicit Composer(const SongDescriptor& d)
      : d_(d), style_(*FindStyle(d.style)), rng_(d.seed * 7919 + static_cast<uint64_t>(d.id)) {
    scale_ = d.key.minor ? kMinorScale : kMajorScale;
    song_.tempo = d.tempo;
    song_.leadIn = kLeadIn;
    song_.beatSeconds = 60.0 / d.tempo;
    stepSeconds_ = song_.beatSeconds / 4;
    // Keeps the tonic between 55 and 66 for tonics 0 to 11, so no key sits much higher than
    // another: tonic 9 gives 69, which drops to 57, while tonic 6 stays at 66.
    tonicKey_ = 60 + d.key.tonic;
    if (tonicKey_ > 66) tonicKey_ -= 12;
  }

  // Sections come first because the harmony is sized by them, and channels before the parts
  // because HasChannel decides which of them play.
  Song Run() {
    song_.sections = PlanSections(d_.length, d_.tempo);
    SetUpChannels();
    PlanHarmony();
    // Each part draws from its own generator, so one more draw in the drums does not shift the
    // random choices of the bass, chords or melody.
    Rng drumRng = rng_.Fork(1), bassRng = rng_.Fork(2), leadRng = rng_.Fork(3),
        chordRng = rng_.Fork(4);
    // Both motifs are drawn once and reused throughout, which makes verses and choruses
    // recognisable when they return. They share the lead's generator, so their order matters to
    // the melody that follows.
    motifVerse_ = MakeMotif(leadRng, style_.leadBusy);
    motifChorus_ = MakeMotif(leadRng, std::min(1.0, style_.leadBusy + 0.2));
    for (size_t s = 0; s < song_.sections.size(); ++s) {
      const Section& sec = song_.sections[s];
      // Tells Drums whether its last bar leads into another section; the last section has none
      // after it and counts as ending.
      const SectionKind next =
          s + 1 < song_.sections.size() ? song_.sections[s + 1].kind : SectionKind::kEnding;
      for (int b = 0; b < sec.bars; ++b) {
        const int bar = sec.firstBar + b;
        Drums(drumRng, sec, b, bar, next);
        Bass(bassRng, sec, b, bar);
        Chords(chordRng, sec, b, bar);
      }
      // The melody is written per section, not per bar, because its phrases span two bars.
      Lead(leadRng, sec);
    }
    const Section& ending = song_.sections.back();
    // Bar 0 is the count-in, so the music proper starts with bar 1.
    song_.firstDownbeat = song_.StepTime(1, 0);
    song_.finalDownbeat = song_.StepTime(ending.firstBar, 0);
    // At 120 BPM the last chord holds 1.5 * 4 * 0.5 = 3 seconds, and with the tail the song ends 5
    // seconds after the final downbeat.
    song_.duration = song_.finalDownbeat + kEndingBars * 4 * song_.beatSeconds + kTail;
    // Stable, so hits at the same moment keep the order they were written in. The notes are not
    // sorted: a section's melody follows its other parts in the list, and a reader must not expect
    // time order there.
    std::stable_sort(song_.drumHits.begin(), song_.drumHits.end(),
                     [](const DrumHit& a, const DrumHit& b) { return a.time < b.time; });
    std::sort(song_.melodyOnsets.begin(), song_.melodyOnsets.end());
    // A member is not moved automatically on return, so without the move the whole score would be
    // copied.
    return std::move(song_);
  }

 private:
  // ---- helpers ----------------------------------------------------------------------------
  double Time(int bar, int step) const {
    // Swing delays every odd sixteenth and leaves the even ones in place: with a swing of 0.2 at
    // 120 BPM, where a step is 0.125 s, the delay is 25 ms.
    double t = song_.StepTime(bar, step);
    if (step % 2 == 1) t += style_.swing * stepSeconds_;
    return t;
  }
  // MIDI key of a scale degree counted from the tonic near middle C.
  int Pitch(int degree) const {
    // Works for degrees of either sign. In C major degree 7 is 60 + 12 + 0 = 72, and degree -1 is
    // 60 - 12 + 11 = 59.
    return tonicKey_ + 12 * FloorDiv(degree, 7) + scale_[Mod(degree, 7)];
  }
  int PitchClassOf(int degree) const { return Mod(d_.key.tonic + scale_[Mod(degree, 7)], 12); }
  // A chord is the root, third and fifth counted in scale steps. A seventh does not count as a
  // chord tone for the melody, even when the style voices it.
  bool IsChordTone(int degree, int chordDegree) const {
    const int rel = Mod(degree - chordDegree, 7);
    return rel == 0 || rel == 2 || rel == 4;
  }
  // Tries the closest degrees first and goes down on a tie. No degree is more than one step away:
  // over chord 0, degree 1 becomes 0, 3 becomes 2, 5 becomes 4 and 6 becomes 7.
  int NearestChordTone(int degree, int chordDegree) const {
    for (int delta : {0, -1, 1, -2, 2, -3, 3}) {
      if (IsChordTone(degree + delta, chordDegree)) return degree + delta;
    }
    return degree;
  }
  // All parts add their notes here, so this is where keys and velocities are held to the MIDI
  // range. The lowest velocity is 1, since MIDI reads a note-on with velocity 0 as a note-off.
  void Note(double time, double duration, int channel, int key, int velocity) {
    song_.notes.push_back(
        {time, duration, channel, std::clamp(key, 0, 127), std::clamp(velocity, 1, 127)});
  }
  // Loudness factor for the parts that follow the section's mood. A build of four bars climbs
  // 0.85, 0.90, 0.95, 1.0, and an outro falls from 0.95 to 0.75. The max keeps a one-bar section
  // from dividing by zero.
  static double Energy(const Section& sec, int barInSection) {
    switch (sec.kind) {
      case SectionKind::kCountIn:
        return 0.7;
      case SectionKind::kIntro:
        return 0.8;
      case SectionKind::kVerse:
        return 0.88;
      case SectionKind::kBuild:
        return 0.85 + 0.15 * barInSection / std::max(1, sec.bars - 1);
      case SectionKind::kChorus:
        return 1.0;
      case SectionKind::kBreakdown:
        return 0.72;
      case SectionKind::kOutro:
        return 0.95 - 0.2 * barInSection / std::max(1, sec.bars - 1);
      case SectionKind::kEnding:
        return 0.95;
    }
    return 1.0;
  }

  // A negative program or a volume of zero or less means the style goes without that part: no
  // channel is added, and HasChannel then keeps the bass, pad, arpeggio and lead from writing
  // notes.
  void SetUpChannels() {
    auto add = [&](int channel, int bank, int program, int volume, int pan, int reverb,
                   int chorus) {
      if (program < 0 || volume <= 0) return;
      song_.channels.push_back({channel, bank, program, volume, pan, reverb, chorus});
    };
    add(kLeadChannel, 0, style_.leadProgram, style_.leadVolume, 64, 50, 20);
    add(kChordChannel, 0, style_.chordProgram, style_.chordVolume, 46, 45, 30);
    add(kPadChannel, 0, style_.padProgram, style_.padVolume, 64, 80, 50);
    add(kBassChannel, 0, style_.bassProgram, style_.bassVolume, 64, 8, 0);
    add(kArpChannel, 0, style_.arpProgram, style_.arpVolume, 84, 45, 20);
    // Bank 128 is where General MIDI soundfonts keep their drum kits.
    add(kDrumChannel, 128, style_.kit, style_.drumVolume, 64, 25, 0);
  }

  bool HasChannel(int channel) const {
    for (const ChannelSetup& c : song_.channels) {
      if (c.channel == channel) return true;
    }
    return false;
  }

  // Chooses three progressions, lays them over the sections as one degree per bar, then voices the
  // bars from first to last. It has its own generator, like the instrument parts.
  void PlanHarmony() {
    Rng r = rng_.Fork(5);
    const bool minor = d_.key.minor;
    const int count = minor ? static_cast<int>(std::size(kMinorProgressions))
                            : static_cast<int>(std::size(kMajorProgressions));
    auto prog = [&](int i) { return minor ? kMinorProgressions[i] : kMajorProgressions[i]; };
    const int verse = r.Below(count);
    // Draws from one fewer and skips over the verse's number, so the chorus always differs without
    // drawing again: with verse 2, draws 0 and 1 stay and 2 becomes 3. The breakdown may repeat
    // either.
    int chorus = r.Below(count - 1);
    if (chorus >= verse) ++chorus;
    int breakdown = r.Below(count);
    const int* vp = prog(verse);
    const int* cp = prog(chorus);
    const int* bp = prog(breakdown);
    // The last two chords of the outro, which lead to the tonic of the ending: degrees 3 and 4 in
    // major, 5 and 6 in minor.
    const int cadence[2] = {minor ? 5 : 3, minor ? 6 : 4};
    // The ending is a single bar, so its index plus one is the bar count, and each bar of the song
    // has an entry in degrees_ and chords_.
    const int totalBars = song_.sections.back().firstBar + 1;
    degrees_.assign(totalBars, 0);
    for (const Section& sec : song_.sections) {
      for (int b = 0; b < sec.bars; ++b) {
        int deg = 0;
        switch (sec.kind) {
          case SectionKind::kCountIn:
          case SectionKind::kEnding:
            deg = 0;
            break;
          case SectionKind::kIntro:
          case SectionKind::kVerse:
            deg = vp[b % 4];
            break;
          case SectionKind::kChorus:
          case SectionKind::kBuild:
            deg = cp[b % 4];
            break;
          case SectionKind::kBreakdown:
            // Each chord lasts two bars, so a breakdown of four bars uses only the first two
            // chords of its progression and one of eight bars uses all four.
            deg = bp[(b / 2) % 4];
            break;  // slower harmony
          case SectionKind::kOutro:
            deg = b >= sec.bars - 2 ? cadence[b - (sec.bars - 2)] : cp[b % 4];
            break;
        }
        degrees_[sec.firstBar + b] = deg;
      }
    }
    // Voicings with smooth voice leading from bar to bar.
    chords_.resize(totalBars);
    // Empty for the first bar, which tells Voice to choose by position instead of by movement.
    std::vector<int> previous;
    for (int bar = 0; bar < totalBars; ++bar) {
      chords_[bar].degree = degrees_[bar];
      chords_[bar].voicing = Voice(degrees_[bar], previous);
      previous = chords_[bar].voicing;
    }
  }

  // Picks the keys for a chord so that the voices move as little as possible from the previous
  // bar. The result is in rising order, one key per chord tone, except that power chords double
  // the root.
  std::vector<int> Voice(int degree, const std::vector<int>& previous) const {
    if (style_.powerChords) {
      // Root, fifth and octave with the root between 40 and 51, whatever came before: pitch class
      // 0 gives 40 + 8 = 48.
      int root = 40 + Mod(PitchClassOf(degree) - 4, 12);  // E2..D#3
      return {root, root + 7, root + 12};
    }
    std::vector<int> pcs;
    for (int i = 0; i < (style_.sevenths ? 4 : 3); ++i) pcs.push_back(PitchClassOf(degree + 2 * i));
    constexpr int kLow = 52, kHigh = 76;
    std::vector<int> best;
    int bestCost = 1 << 30;
    // Tries each inversion in three octaves and keeps the cheapest. For C major in the first bar
    // the candidates start on 60, 52 and 55, costing 6, 10 and 4, so it takes 55, 60, 64. An F
    // major after that moves to 57, 60, 65, at a cost of 2 + 0 + 1 = 3.
    for (size_t inversion = 0; inversion < pcs.size(); ++inversion) {
      for (int octave = 0; octave < 3; ++octave) {
        std::vector<int> v;
        int key = kLow + Mod(pcs[inversion] - kLow, 12) + 12 * octave;
        for (size_t i = 0; i < pcs.size(); ++i) {
          const int pc = pcs[(inversion + i) % pcs.size()];
          // Each tone goes to the next higher key of its pitch class; a gap of zero becomes an
          // octave, so no key is repeated.
          if (i > 0) key += Mod(pc - key, 12) == 0 ? 12 : Mod(pc - key, 12);
          v.push_back(key);
        }
        // The lowest octave always fits, since its first key is at most 63 and the chord spans
        // less than an octave, so some voicing is always found.
        if (v.back() > kHigh) continue;
        int cost = 0;
        // The sizes differ only for the first bar, as one style always gives chords of the same
        // size. There the chord starting nearest key 57 wins.
        if (previous.size() == v.size()) {
          for (size_t i = 0; i < v.size(); ++i) cost += std::abs(v[i] - previous[i]);
        } else {
          cost = std::abs(v.front() - 57) * 2;
        }
        if (cost < bestCost) {
          bestCost = cost;
          best = v;
        }
      }
    }
    return best;
  }

  // ---- drums ------------------------------------------------------------------------------
  void Hit(int bar, int step, int note, int velocity, HitRole role, bool fill, SectionKind kind) {
    // Rests arrive here as zero. Returning first matters, because Note would raise them to
    // velocity 1 and they would also enter the list of drum hits.
    if (velocity <= 0) return;
    const double t = Time(bar, step);
    const double duration = role == HitRole::kCrash ? 2.0 : 0.25;
    Note(t, duration, kDrumChannel, note, velocity);
    song_.drumHits.push_back({t, bar, step, note, std::clamp(velocity, 1, 127), role, fill, kind});
  }

  void Drums(Rng& r, const Section& sec, int b, int bar, SectionKind next) {
    const double energy = Energy(sec, b);
    // Scales by the section's energy and adds up to 4 either way: an 'x' of 96 in a verse becomes
    // 84, then 80 to 88. Zero is passed through, or the clamp would turn each rest into a hit of
    // 20.
    auto vel = [&](int v) {
      return v <= 0 ? 0 : std::clamp(static_cast<int>(v * energy) + r.Below(9) - 4, 20, 127);
    };
    const SectionKind kind = sec.kind;
    if (kind == SectionKind::kCountIn) {
      // One, two, three, four, rising into the first corner: the fade-in rises with it.
      for (int beat = 0; beat < 4; ++beat) {
        Hit(bar, beat * 4, kPedalHat, 80 + beat * 8, HitRole::kHat, false, kind);
        Hit(bar, beat * 4, kSideStick, 70 + beat * 8, HitRole::kOther, false, kind);
      }
      return;
    }
    if (kind == SectionKind::kEnding) {
      Hit(bar, 0, kCrash, 110, HitRole::kCrash, false, kind);
      Hit(bar, 0, kKick, 124, HitRole::kKick, false, kind);
      return;
    }
    const bool sectionStart = b == 0;
    const bool lastBar = b == sec.bars - 1;
    // The last bar of a section fills into the next one, but not before the ending, so the final
    // chord is not announced by a roll.
    const bool fillBar = lastBar && next != SectionKind::kEnding;
    // The step where the fill takes over from the pattern: the whole bar in a build, the second
    // half elsewhere, and 16 for no fill.
    const int fillFrom = fillBar ? (sec.kind == SectionKind::kBuild ? 0 : 8) : 16;

    // The outro keeps the chorus beat for two bars and then eases into the verse beat. Patterns
    // are read up to step 15, so each needs sixteen characters.
    const DrumPattern& pat =
        (kind == SectionKind::kChorus || (kind == SectionKind::kOutro && b < 2)) ? style_.chorus
                                                                                 : style_.verse;
    const char* kick = pat.kick;
    const char* snare = pat.snare;
    const char* hat = pat.hat;
    const char* open = pat.openHat;
    if (kind == SectionKind::kIntro) snare = "................";
    // A bare beat: kick on one and three, no snare, and a hat on two and four of every second bar.
    if (kind == SectionKind::kBreakdown) {
      kick = "X.......X.......";
      snare = "................";
      hat = b % 2 ? "....o.......o..." : "................";
      open = "................";
    }
    if (kind == SectionKind::kOutro && b == sec.bars - 1) {
      kick = "X...X...X...X...";
      open = "................";
    }
    const int snareNote = kind == SectionKind::kBreakdown ? kSideStick : style_.snareNote;

    // These velocities skip the energy factor, so even a quiet breakdown opens with a full accent.
    // A build opens without one, which leaves the emphasis to the chorus after it.
    if (sectionStart && kind != SectionKind::kBuild) {
      // The downbeat of a new section is the accent of the song, whatever the section.
      Hit(bar, 0, kCrash, 100 + r.Below(6), HitRole::kCrash, false, kind);
      Hit(bar, 0, kKick, 116 + r.Below(6), HitRole::kKick, false, kind);
    } else if (kind == SectionKind::kChorus && b % 4 == 0) {
      // Inside a longer chorus every fourth bar gets a lighter crash; the first bar was handled
      // above.
      Hit(bar, 0, kCrash, vel(96), HitRole::kCrash, false, kind);
    }
    const bool accentedDownbeat = sectionStart && kind != SectionKind::kBuild;
    for (int s = 0; s < fillFrom; ++s) {
      // The accent above already placed a kick on the downbeat, and the pattern's own would double
      // it.
      if (s > 0 || !accentedDownbeat)
        Hit(bar, s, kKick, vel(VelocityOf(kick[s])), HitRole::kKick, false, kind);
      Hit(bar, s, snareNote, vel(VelocityOf(snare[s])), HitRole::kSnare, false, kind);
      // One hat at a time: an open hat replaces the closed one on its step. Hats play at three
      // quarters of the pattern's velocity, so an 'x' in a chorus lands between 69 and 75.
      if (open[s] != '.') {
        Hit(bar, s, kOpenHat, vel(VelocityOf(open[s])) * 3 / 4, HitRole::kHat, false, kind);
      } else if (hat[s] != '.') {
        Hit(bar, s, style_.hatNote, vel(VelocityOf(hat[s])) * 3 / 4, HitRole::kHat, false, kind);
      }
    }
    if (fillBar) Fill(r, bar, fillFrom, kind, vel);
  }

  template <typename Vel>
  void Fill(Rng& r, int bar, int from, SectionKind kind, Vel vel) {
    // Above this tempo a sixteenth lasts less than 0.12 s, and fills keep to eighths.
    const bool sixteenthsOk = d_.tempo <= 126;
    if (kind == SectionKind::kBuild) {
      // A snare roll that tightens: quarters, eighths, then sixteenths, getting louder.
      for (int s = 0; s < 16; ++s) {
        // Steps 0 to 7 play eighths and the rest sixteenths, or eighths again at fast tempos. The
        // velocity before scaling climbs from 70 to 115.
        const bool play = s < 8 ? s % 2 == 0 : (sixteenthsOk || s % 2 == 0);
        if (s % 4 == 0) Hit(bar, s, kKick, vel(100), HitRole::kKick, true, kind);
        if (play) Hit(bar, s, style_.snareNote, vel(70 + 3 * s), HitRole::kSnare, true, kind);
      }
      return;
    }
    const int type = r.Below(3);
    // The fill starts where the pattern loop stopped, so no step is played by both. Its velocity
    // before scaling rises by 4 a step, from 84 to 112 over half a bar.
    for (int s = from; s < 16; ++s) {
      const int i = s - from;
      const int v = vel(84 + 4 * i);
      // One shape is drawn for the whole fill. In the run of toms the index spreads over the steps
      // left: from step 8 the eight sixteenths use toms 0, 0, 1, 1, 2, 3, 3, 4, and at fast tempos
      // the four eighths use 0, 1, 2, 3.
      if (type == 0) {
        // Snare eighths, a sixteenth pickup at slow tempos.
        if (s % 2 == 0 || (sixteenthsOk && s == 15))
          Hit(bar, s, style_.snareNote, v, HitRole::kSnare, true, kind);
      } else if (type == 1) {
        // Toms running down.
        if (s % 2 == 0 || sixteenthsOk)
          Hit(bar, s, kToms[std::min(4, i * 5 / (16 - from))], v, HitRole::kTom, true, kind);
      } else {
        // Snare and toms answering each other.
        if (s % 2 == 0) {
          // Every other eighth is a tom, each lower than the last: from step 8 the order is snare,
          // tom 50, snare, tom 48.
          const bool tom = (i / 2) % 2 == 1;
          Hit(bar, s, tom ? kToms[(i / 4) % 5] : style_.snareNote, v,
              tom ? HitRole::kTom : HitRole::kSnare, true, kind);
        }
      }
      // Marks the start of the fill, since the pattern's kick is silent from here on.
      if (s == from) Hit(bar, s, kKick, vel(110), HitRole::kKick, true, kind);
    }
  }

  // ---- bass -------------------------------------------------------------------------------
  int BassKey(int degree) const { return 31 + Mod(PitchClassOf(degree) - 7, 12); }  // G1..F#2

  // Reads the style's pattern one bar at a time: 'O' is the root an octave up, '5' the fifth, 'A'
  // an approach to the next bar's root, '-' holds the note before it and '.' rests. Other letters
  // play the root.
  void Bass(Rng& r, const Section& sec, int b, int bar) {
    if (!HasChannel(kBassChannel)) return;
    const SectionKind kind = sec.kind;
    if (kind == SectionKind::kCountIn) return;
    const double energy = Energy(sec, b);
    // The root lies between 31 and 42, so it stays below the chords, which start at 52, or at 40
    // in power chord styles, except that high roots can overlap the latter.
    const int root = BassKey(degrees_[bar]);
    if (kind == SectionKind::kEnding) {
      Note(Time(bar, 0), kEndingBars * 4 * song_.beatSeconds, kBassChannel, root, 104);
      return;
    }
    const char* pattern = kind == SectionKind::kChorus ? style_.bassChorus : style_.bassVerse;
    if (kind == SectionKind::kBreakdown) pattern = "R-------R-------";
    if (kind == SectionKind::kIntro && b == 0) pattern = "R---------------";
    const int nextDegree = bar + 1 < static_cast<int>(degrees_.size()) ? degrees_[bar + 1] : 0;
    const int nextRoot = BassKey(nextDegree);
    for (int s = 0; s < 16; ++s) {
      const char c = pattern[s];
      if (c == '-' || c == '.') continue;
      // Counts the dashes that follow, so "R---" is four sixteenths. It stops at the bar line; a
      // note cannot be held into the next bar.
      int len = 1;
      while (s + len < 16 && pattern[s + len] == '-') ++len;
      int key = root;
      if (c == 'O') key = root + 12;
      if (c == '5') key = root + 7;
      // One or two semitones beside the next root, on the side the line comes from. Going from 31
      // to 36 the distance is 5, so the note is 35 or 34; going from 36 to 31 it is 7 modulo 12,
      // so the note is 32 or 33.
      if (c == 'A')
        key = nextRoot + (Mod(nextRoot - root, 12) < 6 ? -1 : 1) * (r.Chance(0.5) ? 1 : 2);
      // Held notes run almost to the next one; single steps are cut as short as the style asks.
      const double gate = len > 1 ? 0.95 : style_.bassGate;
      const int v = static_cast<int>((s % 4 == 0 ? 108 : 96) * energy) + r.Below(9) - 4;
      Note(Time(bar, s), len * stepSeconds_ * gate, kBassChannel, key, v);
    }
  }

  // ---- chords, pad, arpeggio --------------------------------------------------------------
  void Chords(Rng& r, const Section& sec, int b, int bar) {
    // Writes up to three layers over the same voicing: a held pad, the chord rhythm and an
    // arpeggio. The count-in gets just the pad, and the ending one long chord.
    const SectionKind kind = sec.kind;
    const double energy = Energy(sec, b);
    const std::vector<int>& voicing = chords_[bar].voicing;
    const double barSeconds = 4 * song_.beatSeconds;
    if (kind == SectionKind::kEnding) {
      for (int key : voicing) Note(Time(bar, 0), kEndingBars * barSeconds, kChordChannel, key, 84);
      if (HasChannel(kPadChannel))
        for (int key : voicing) Note(Time(bar, 0), kEndingBars * barSeconds, kPadChannel, key, 80);
      return;
    }
    // Pad: held chords under the intro, the choruses and the breakdown.
    const bool pad = kind == SectionKind::kCountIn || kind == SectionKind::kIntro ||
                     kind == SectionKind::kChorus || kind == SectionKind::kBreakdown ||
                     kind == SectionKind::kOutro;
    if (pad && HasChannel(kPadChannel)) {
      // Keys from 64 up drop an octave, which keeps the pad under the melody: 57, 60, 65 becomes
      // 57, 60, 53.
      for (int key : voicing)
        Note(Time(bar, 0), barSeconds * 0.98, kPadChannel, key - (key >= 64 ? 12 : 0),
             static_cast<int>(80 * energy));
    }
    if (kind == SectionKind::kCountIn) return;
    const char* rhythm = kind == SectionKind::kChorus || kind == SectionKind::kOutro
                             ? style_.chordChorus
                             : style_.chordVerse;
    if (kind == SectionKind::kBreakdown || kind == SectionKind::kIntro) rhythm = "X---------------";
    for (int s = 0; s < 16; ++s) {
      if (rhythm[s] != 'X') continue;
      int len = 1;
      while (s + len < 16 && rhythm[s + len] == '-') ++len;
      const double gate = len > 1 ? 0.97 : 0.7;
      // Drawn once per stroke, so all keys of the chord are equally loud.
      const int v = static_cast<int>((s == 0 ? 86 : 76) * energy) + r.Below(7) - 3;
      for (int key : voicing) Note(Time(bar, s), len * stepSeconds_ * gate, kChordChannel, key, v);
    }
    // Arpeggio: chord tones climbing in sixteenths (eighths at fast tempos) in the lifts.
    const bool arp = kind == SectionKind::kChorus || kind == SectionKind::kBuild ||
                     (kind == SectionKind::kIntro && b >= 1);
    if (arp && HasChannel(kArpChannel)) {
      // Above 132 BPM the arpeggio has eight notes a bar and runs through its order once;
      // otherwise it has sixteen and runs through it twice.
      const int every = d_.tempo > 132 ? 2 : 1;
      static constexpr int kOrder[8] = {0, 1, 2, 3, 4, 3, 2, 1};
      std::vector<int> tones;
      // The voicing one octave up, followed by the same two octaves up. From 55, 60, 64 the figure
      // is 67, 72, 76, 79, 84 and back down through 79, 76, 72. A triad already gives six tones,
      // so the order's highest index, 4, stays inside.
      for (int key : voicing) tones.push_back(key + 12);
      for (int key : voicing) tones.push_back(key + 24);
      for (int s = 0, i = 0; s < 16; s += every, ++i) {
        const int key = tones[kOrder[i % 8] % tones.size()];
        Note(Time(bar, s), stepSeconds_ * every * 0.55, kArpChannel, key,
             static_cast<int>((s % 4 == 0 ? 92 : 74) * energy));
      }
    }
  }

  // ---- lead -------------------------------------------------------------------------------
  struct MotifNote {
    int step;    // sixteenth within the two-bar motif, 0..31
    int length;  // sixteenths
    int move;    // scale degrees from the previous note
  };

  // Draws a rhythm for each of eight beats, then a melodic move for each onset. Moves are
  // relative, so PlayMotif can fit the same motif to any chords.
  std::vector<MotifNote> MakeMotif(Rng& r, double busy) const {
    const bool fast = d_.tempo >= 132;
    struct Cell {
      const char* steps;
      double weight;
    };
    // A higher busy value favours the cells with more notes and makes the empty one rarer. From
    // 132 BPM two cells have weight 0 and cannot be drawn, which leaves onsets on even steps only.
    const Cell cells[] = {{"X...", 3.0},
                          {"X.X.", 1.0 + 3.0 * busy},
                          {"..X.", 1.0},
                          {"X..X", fast ? 0.0 : 2.0 * busy},
                          {"X.XX", fast ? 0.0 : busy},
                          {"....", std::max(0.2, 1.3 - busy)}};
    std::vector<int> onsets;
    for (int beat = 0; beat < 8; ++beat) {
      double total = 0;
      for (const Cell& c : cells) total += c.weight;
      // Walks the table, taking off each weight until the draw fits. With busy at 0.5 and a slow
      // tempo the total is 8.8; a draw of 4.0 passes the first cell's 3.0, and the remaining 1.0
      // falls within the second's 2.5.
      double pick = r.Uniform() * total;
      const Cell* chosen = &cells[0];
      for (const Cell& c : cells) {
        if (pick < c.weight) {
          chosen = &c;
          break;
        }
        pick -= c.weight;
      }
      // The motif must begin on its downbeat. This also guarantees at least one note.
      if (beat == 0 && chosen->steps[0] != 'X') chosen = &cells[0];
      // Index 5 is the empty cell, so this line depends on the order of the table.
      if (beat == 7 && r.Chance(0.6)) chosen = &cells[5];  // breathe before the repeat
      for (int i = 0; i < 4; ++i)
        if (chosen->steps[i] == 'X') onsets.push_back(beat * 4 + i);
    }
    // Single steps are the most likely and leaps rare, which keeps the line singable.
    static const struct {
      int move;
      double weight;
    } kMoves[] = {{-2, 1.0}, {-1, 3.0}, {0, 1.0}, {1, 3.0}, {2, 1.5},
                  {3, 0.7},  {-3, 0.6}, {4, 0.4}, {-4, 0.3}};
    std::vector<MotifNote> motif;
    for (size_t i = 0; i < onsets.size(); ++i) {
      // A note lasts until the next onset, at most half a bar. The last one ends at step 31;
      // starting there it would have length 0, and the clamp below makes it 1.
      const int end = i + 1 < onsets.size() ? onsets[i + 1] : 31;
      int move = 0;
      // The first note has no move, as PlayMotif places it from the anchor.
      if (i > 0) {
        double total = 0;
        for (const auto& m : kMoves) total += m.weight;
        double pick = r.Uniform() * total;
        for (const auto& m : kMoves) {
          if (pick < m.weight) {
            move = m.move;
            break;
          }
          pick -= m.weight;
        }
      }
      motif.push_back({onsets[i], std::clamp(end - onsets[i], 1, 8), move});
    }
    return motif;
  }

  int CenterDegree() const {
    // The degree whose key is closest to the style's melody centre.
    int best = 0;
    // Covers two octaves below the tonic to three above.
    for (int deg = -14; deg <= 21; ++deg)
      if (std::abs(Pitch(deg) - style_.leadCenter) < std::abs(Pitch(best) - style_.leadCenter))
        best = deg;
    return best;
  }

  // Plays `motif` over two bars from `bar`, fitted to the chords there. `cadence` replaces the
  // second bar with one long chord tone, closing the phrase.
  void PlayMotif(Rng& r, const std::vector<MotifNote>& motif, int bar, int anchor, int velocity,
                 bool cadence, bool sparse) {
    // The range reaches further up than down, thirteen degrees in all.
    const int lo = CenterDegree() - 5, hi = CenterDegree() + 8;
    int current = NearestChordTone(anchor, degrees_[bar]);
    bool first = true;
    for (const MotifNote& m : motif) {
      if (cadence && m.step >= 16) break;
      // Keeps only the notes on the beat. A skipped note's move is dropped too, so the next one
      // starts from the last note heard.
      if (sparse && m.step % 4 != 0) continue;
      const int noteBar = bar + m.step / 16;
      const int step = m.step % 16;
      int deg = first ? current : current + m.move;
      // A move that would leave the range is turned around: at degree 7 with an upper limit of 8,
      // a move of 3 goes to 4 instead of 10.
      if (deg < lo || deg > hi) deg = current - m.move;
      // Notes on the beat must agree with the chord of their own bar, while those between may pass
      // through other scale tones. The clamp comes after, since this step can cross the limit.
      if (step % 4 == 0) deg = NearestChordTone(deg, degrees_[noteBar]);
      deg = std::clamp(deg, lo, hi);
      // Later moves count from the degree really played, not from the motif's plan.
      current = deg;
      first = false;
      const int v = velocity + (step % 4 == 0 ? 8 : 0) + r.Below(9) - 4;
      const double t = Time(noteBar, step);
      Note(t, m.length * stepSeconds_ * 0.9, kLeadChannel, Pitch(deg), v);
      song_.melodyOnsets.push_back(t);
    }
    if (cadence) {
      // Held for three beats, which leaves the last beat of the phrase free for a breath.
      const int deg = std::clamp(NearestChordTone(current, degrees_[bar + 1]), lo, hi);
      const double t = Time(bar + 1, 0);
      Note(t, 12 * stepSeconds_, kLeadChannel, Pitch(deg), velocity + 6);
      song_.melodyOnsets.push_back(t);
    }
  }

  void Lead(Rng& r, const Section& sec) {
    if (!HasChannel(kLeadChannel)) return;
    const int center = CenterDegree();
    const SectionKind kind = sec.kind;
    if (kind == SectionKind::kEnding) {
      // The melody comes home: the tonic nearest the centre of its range.
      int tonic = center - Mod(center, 7);
      // Four or more degrees above a tonic, the next one up is nearer: centre 9 goes down to 7,
      // and centre 5 goes up to 7.
      if (Mod(center, 7) > 3) tonic += 7;
      // This closing note is not entered in melodyOnsets, unlike those of PlayMotif.
      Note(Time(sec.firstBar, 0), kEndingBars * 4 * song_.beatSeconds, kLeadChannel, Pitch(tonic),
           100);
      return;
    }
    if (kind == SectionKind::kCountIn || kind == SectionKind::kIntro || kind == SectionKind::kBuild)
      return;
    const bool chorus = kind == SectionKind::kChorus;
    const std::vector<MotifNote>& motif = chorus ? motifChorus_ : motifVerse_;
    // Choruses start two degrees higher, so the melody lifts along with the drums.
    const int anchor = center + (chorus ? 2 : 0);
    const int velocity = kind == SectionKind::kBreakdown ? 80 : chorus ? 102 : 94;
    const int pairs = sec.bars / 2;
    std::vector<MotifNote> varied = motif;
    // The answer keeps the motif's rhythm and changes its last two moves to anything from -2 to 2,
    // drawn anew for each section. The test protects the unsigned subtraction when there is only
    // one note.
    for (size_t i = varied.size() >= 2 ? varied.size() - 2 : 0; i < varied.size(); ++i)
      varied[i].move = r.Below(5) - 2;
    for (int p = 0; p < pairs; ++p) {
      const int bar = sec.firstBar + 2 * p;
      const bool last = p == pairs - 1;
      // The outro plays its first two bars in full, then closes with a lower, softer and sparser
      // phrase.
      if (kind == SectionKind::kOutro && p > 0) {
        if (last) PlayMotif(r, motif, bar, anchor - 2, velocity - 10, true, true);
        continue;
      }
      const bool sparse = kind == SectionKind::kBreakdown;
      // Statement, varied answer, statement a step higher, closing answer.
      const int shift = (p % 4 == 2) ? 1 : 0;
      // A chorus of eight bars has four phrases, and the fourth ends on the long note; one of four
      // bars has just the statement and the closing answer.
      PlayMotif(r, p % 2 == 1 ? varied : motif, bar, anchor + shift, velocity, last && pairs > 1,
                sparse);
    }
  }

  const SongDescriptor& d_;
  const Style& style_;
  Rng rng_;
  Song song_;
  const int* scale_ = kMinorScale;
  int tonicKey_ = 60;
  double stepSeconds_ = 0.125;
  // One entry per bar of the song, filled by PlanHarmony, as is chords_.
  std::vector<int> degrees_;
  std::vector<BarChord> chords_;
  std::vector<MotifNote> motifVerse_, motifChorus_;
};

}  // namespace

// Finds the number of four-bar units that comes closest to the wanted length, then moves it toward
// the span of 60 to 120 seconds. The tempo must be positive.
std::vector<Section> PlanSections(double length, double tempo) {
  // Four beats of 60 / tempo seconds. For 90 s at 120 BPM a bar is 2 s, so the middle gets 68.6 /
  // 8 = 8.6, rounded to 9 units, and the song lasts 93.4 s.
  const double bar = 240.0 / tempo;
  auto secondsFor = [&](int units) {
    const int bars = 1 + 3 + 4 * units + 4;  // count-in, intro, middle, outro
    return kLeadIn + bars * bar + kEndingBars * bar + kTail;
  };
  int units = static_cast<int>(
      std::lround((length - kLeadIn - kTail - (8 + kEndingBars) * bar) / (4 * bar)));
  // LayoutMiddle needs four units, so at very slow tempos this minimum outweighs the 120 seconds.
  // At 200 BPM four units last only 33 s, and the second loop raises them to 10, or 61.8 s.
  units = std::max(units, 4);
  while (units > 4 && secondsFor(units) > 120) --units;
  while (secondsFor(units) < 60) ++units;
  std::vector<Section> sections = {{SectionKind::kCountIn, 0, 1}, {SectionKind::kIntro, 0, 3}};
  for (const Section& s : LayoutMiddle(units)) sections.push_back(s);
  sections.push_back({SectionKind::kOutro, 0, 4});
  sections.push_back({SectionKind::kEnding, 0, 1});
  // Numbers the bars without gaps: the count-in is bar 0, the intro starts at 1 and the first
  // verse at 4.
  int barIndex = 0;
  for (Section& s : sections) {
    s.firstBar = barIndex;
    barIndex += s.bars;
  }
  return sections;
}

// Builds a new Composer for each call, since Run empties the one it is called on.
Song Compose(const SongDescriptor& descriptor) {
  return Composer(descriptor).Run();
}

}  // namespace zb::compose
