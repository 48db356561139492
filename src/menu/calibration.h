#pragma once
// Calibration: the audio offset page ("Calibration", reached from the settings panel). A
// rendered metronome plays a steady click track at 120 BPM: four clicks to count in, then
// sixteen beats the player taps along with. Each tap within half a beat of a beat counts
// once for that beat; its offset is the tap's game time minus the beat's (positive: the
// tap came after the click). A tap's time is its press's own time within the frame, so the
// frame rate does not blur the measure; a press stamped outside the frame counts at the
// frame's time. When the run is over the page shows the mean and the spread
// of the offsets and offers the audio offset that lines the song up with the track, unless
// the taps were too few or too uneven to tell. Escape leaves the page.
//
// Sign: taps that come after the clicks (the sound reaches the player late) need the song
// heard earlier, so the offer is minus the mean: a negative offset starts the song that
// far into it. Before any run the offer is minus the output latency the sound system
// reports (0 on the silent device).
//
// Units: game seconds inside, whole milliseconds on the page and in the store.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/component.h"
#include "platform/ref.h"
#include "platform/sound/audio_clip.h"
#include "platform/sound/audio_source.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"

namespace zb {

class World;

// The mean and the spread (sample standard deviation; 0 for one offset) of tap offsets,
// milliseconds. `count` 0: no offsets, mean and spread 0.
struct TapStats {
  int count = 0;
  double meanMs = 0;
  double spreadMs = 0;
};
TapStats MeasureTaps(const std::vector<double>& offsetsMs);

// The click track: `clicks` clicks `beatSeconds` apart from clip time 0, each a short
// decaying tone that sounds from its first sample; the first `accented` clicks are higher.
// Mono, 44100 Hz.
AudioClip RenderClickTrack(int clicks, double beatSeconds, int accented);

class Calibration : public Component {
  ZB_COMPONENT(Calibration)
 public:
  static constexpr double kBpm = 120;
  static constexpr double kBeatSeconds = 60 / kBpm;
  static constexpr int kCountIn = 4;
  static constexpr int kBeats = 16;
  // A tap counts for the nearest beat when it lies within this of it (half a beat).
  static constexpr double kWindowSeconds = kBeatSeconds / 2;
  // Fewer counted taps than this give no offer.
  static constexpr int kMinTaps = 8;
  // Taps spread wider than this (milliseconds) give no offer either.
  static constexpr double kMaxSpreadMs = 60;
  // The tap scale shows offsets up to this far from the beat, milliseconds.
  static constexpr float kScaleMs = 250;

  enum class Phase { Idle, Running, Done };

  // Scene.
  Ref<AudioSource> clickSource;           // the page's own source for the click track
  Ref<TextMesh> txtStored;                // "Stored offset: ..."
  Ref<TextMesh> txtStatus;                // what to do now / how the run goes
  Ref<TextMesh> txtResult;                // mean and spread
  Ref<TextMesh> txtStart;                 // the start button's label
  Ref<TextMesh> txtSave;                  // the save button's label
  Ref<GameObject> objStart;               // the start button (hidden during a run)
  Ref<GameObject> objSave;                // the save button (shown when there is an offer)
  Ref<Sprite> sprRing;                    // the ring that flashes at each counted tap
  std::vector<Ref<Sprite>> beatDots;      // one per measured beat
  Ref<TextMesh> txtCount;                 // inside the ring: the count-in, then the taps counted
  Ref<TextMesh> txtCountLabel;            // under it: what the count is
  std::vector<Ref<GameObject>> tapMarks;  // kBeats marks on the scale, hidden until used
  Ref<GameObject> meanMark;               // the mean's mark on the scale
  float scaleHalfWidth = 270;             // design units from the scale's centre to kScaleMs

  // The named methods "ButtonStart", "ButtonSave" and "ButtonBack".
  Calibration();

  void Awake() override;
  void Start() override;
  void Update() override;

  // Starts a run (the click track from its first click); a run in progress starts over.
  void StartRun();
  // Stores the offer as the audio offset (clamped); nothing without an offer.
  void Save();
  // Back to the menu.
  void Back();

  Phase phase() const { return phase_; }
  // Offsets of the counted taps of the current or last run, milliseconds, in beat order
  // of arrival.
  const std::vector<double>& offsetsMs() const { return offsetsMs_; }
  TapStats stats() const { return MeasureTaps(offsetsMs_); }
  // The audio offset Save stores; empty when there is none to offer.
  std::optional<int32_t> offerMs() const { return offerMs_; }
  // Game time of the first click of the current or last run.
  double runStart() const { return runStart_; }

 private:
  void CountTap(double tapTime);
  void Finish();
  void ShowStored();
  void ShowOffer();
  void PlaceMark(GameObject* mark, double offsetMs);
  void LightDot(int beat, Color color);

  AudioClip track_;
  Phase phase_ = Phase::Idle;
  double runStart_ = 0;
  std::vector<double> offsetsMs_;
  std::vector<bool> tapped_;
  int missedShown_ = 0;  // beats whose window has closed, shown as such
  std::optional<int32_t> offerMs_;
  float ringFlash_ = 0;  // 1 at a counted tap, fading to 0
};

// The settings panel's way to the page: its "ButtonCalibration" handler clicks and opens
// kCalibrationScene.
class CalibrationLink : public Component {
  ZB_COMPONENT(CalibrationLink)
 public:
  CalibrationLink();
};

// Registers the page's scene (kCalibrationScene) and its component types. Safe to call more
// than once.
void RegisterCalibration(World& world);

}  // namespace zb
