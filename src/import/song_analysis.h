#pragma once
// What the import hears in a song: what it keeps of the decoded song, its onsets (all of them, and
// the low ones: the kick and the bass), and the beats a level is built on.
//
// No one tracker is enough: each locks onto the off-beats, half or double time, or a 3:2
// level on some songs. So a steady grid (tempo and phase) is fitted to the onsets at every
// level a listener might tap (2:1, 3:2, 4:3 of aubio's tracker, of the Queen Mary tracker and
// of the onsets' own grid), and the level is chosen where strong onsets fall on beats and
// every beat is heard, in the tempo range listeners tap, a tracker agreeing. A song whose
// tempo drifts or breaks follows the better tracker's beats instead, where its pulse holds.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zb {

// What the analysis keeps of a song, never the song itself: an eight-channel 192 kHz file
// of twenty minutes is 7 GB as floats. It keeps the channels averaged and brought down to
// the rate the detectors run at, the energy of every 2 ms stretch at the song's own rate
// (the attacks a tap is put on) and the loudness, each made a block at a time as the song
// is decoded.
struct DecodedSong {
  int rate = 44100;  // the file's own sample rate
  int channels = 1;
  long frames = 0;              // frames decoded, at `rate`
  std::vector<float> analysis;  // the channels averaged, low-passed and decimated
  int analysisRate = 44100;
  // The song's 2 ms stretches: stretch k holds the frames k * stretchFrames + 1 ... (k + 1) *
  // stretchFrames of the channels averaged, and keeps their mean square and the mean square
  // of their first difference (attacks are bright).
  int stretchFrames = 88;
  std::vector<double> stretchEnergy, stretchBrightness;
  std::optional<double> loudness;  // LUFS (EBU R 128) of the file's own channels; none if silent
  bool damaged = false;            // the decoder stopped before the end the file's header gives
  double Seconds() const { return static_cast<double>(frames) / rate; }
};

inline constexpr double kShortestSongSeconds = 20;
inline constexpr double kLongestSongSeconds = 20 * 60;
inline constexpr int kLowestSongRate = 8000;     // Hz
inline constexpr int kHighestSongRate = 384000;  // Hz
inline constexpr int kMostSongChannels = 8;

// Takes a song a block of frames at a time, as it is decoded, and keeps what the analysis
// needs of it (DecodedSong); the blocks are not kept.
class StreamedSong {
 public:
  // `expectedFrames`, when the file's header gives it, only saves the copies' growing.
  StreamedSong(int rate, int channels, long expectedFrames = 0);
  ~StreamedSong();
  StreamedSong(const StreamedSong&) = delete;
  StreamedSong& operator=(const StreamedSong&) = delete;
  void Add(const float* interleaved, long frames);
  DecodedSong Finish();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Reads any regular file libsndfile reads, a block at a time. nullopt with one line naming
// the file in `error` for one that is missing, not a regular file (a device, a pipe, a
// folder), not audio, of a sample rate or channel count the game does not read, longer than
// kLongestSongSeconds (counted as it decodes: a header's length is not trusted), damaged
// before kShortestSongSeconds of it decode, or without a frame.
std::optional<DecodedSong> DecodeSong(const std::filesystem::path& file, std::string& error);

struct Onset {
  double time = 0;      // seconds from the song's start
  double strength = 0;  // the detection function at the onset (larger is louder)
};

struct BeatGrid {
  double period = 0.5;  // seconds per beat
  double phase = 0;     // the time of a beat, within [0, period)
  double Bpm() const { return 60 / period; }
  double BeatAt(long k) const { return phase + static_cast<double>(k) * period; }
};

struct SongBeats {
  std::vector<Onset> onsets;           // every onset the detector found, in time order
  std::vector<Onset> lowOnsets;        // onsets of the low band (below about 150 Hz)
  std::vector<double> trackerBeats;    // aubio's tracker's own beats
  std::vector<double> queenMaryBeats;  // the Queen Mary tracker's beats
  BeatGrid grid;                       // the fitted steady grid
  bool steady = false;                 // the grid holds over the whole song
  std::vector<double> beats;           // the grid's beats, or the tracker's when not steady
  double gridFit = 0;                  // share of the strong onsets on the grid's half beats
  double trackerFit = 0;               // the same share on the tracked beats and half beats
  double heldSeconds = 0;              // the time the beats span where the pulse holds
  double activeSeconds = 0;            // from the first onset to the last
  std::string pulseFrom;  // "the onsets' grid", "the tracked beats", "the tempo asked for"
};

// What one import asks of the beat finder (--bpm): a tempo the player hears (0: the finder's
// own choice), and who is told the pulse found.
struct PulseSettings {
  double bpm = 0;
  std::function<void(const SongBeats&)> found;
};

// Empty when the beat finder's library (loaded at its first use) is there; else one line.
std::string BeatFinderMissing();

// Onsets, tracker beats and the fitted grid, at the tempo `pulse` asks for when it asks for
// one. Never fails: a song without a beat gives a weak fit and no steady grid (BeatProblem
// says so).
SongBeats FindBeats(const DecodedSong& song, const PulseSettings& pulse = {});

// Empty when the song has a beat a level can be built on; else why not, in a few words.
std::string BeatProblem(const SongBeats& beats);

// The shipped songs' loudness, and the gain that brings a song there.
// The shipped songs measure -11.9 to -13.8 LUFS (about -16 dB RMS).
inline constexpr double kTargetLoudness = -13;  // LUFS
// The integrated loudness in LUFS (EBU R 128), measured as the song was decoded; nullopt
// for silence.
std::optional<double> IntegratedLoudness(const DecodedSong& song);
// The factor that brings a song of `loudness` LUFS to kTargetLoudness, within -24 ... +12 dB.
float GainFor(double loudness);

}  // namespace zb
