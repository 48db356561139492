/*
 * Measures how far a player's taps fall from a rendered click track and turns the mean into an
 * audio offset to store. StartRun starts the track and takes the frame's game time as zero for all
 * beat times; Update then feeds each frame's taps to CountTap, closes the beats whose window has
 * passed and calls Finish after the last one. Finish sets the offer only from enough, even taps.
 * The offer is shared: Start may fill it from the output latency, a good run replaces it,
 * ShowOffer displays it and Save stores it.
 */
#include "menu/calibration.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "data/data_manager.h"
#include "data/scene_names.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/sound/audio_device.h"
#include "platform/world.h"

namespace zb {
namespace {

// A beat's dot is idle while its window is open, hit once a tap counts for it, missed when the
// window closes untapped.
constexpr Color kDotIdle{0.45f, 0.4f, 0.9f, 0.45f};
constexpr Color kDotHit{0.3f, 1, 0.95f, 1};
constexpr Color kDotMissed{1, 0.3f, 0.55f, 0.8f};

// "+45", "-45" or "0".
std::string SignedMs(int64_t ms) {
  // Only the plus needs adding: to_string writes the minus itself, and 0 stays bare.
  return (ms > 0 ? "+" : "") + std::to_string(ms);
}

// A text the scene has not set is skipped, so callers need no check of their own.
void SetText(const Ref<TextMesh>& text, const std::string& value) {
  if (TextMesh* t = text.get()) t->SetText(value);
}

// The game time of each tap (Space or the primary pointer) of the frame that ends at
// `frameTime` and lasted `frameDelta`: the press's own time when it lies within the frame,
// else the frame's time (a source that stamps presses on another clock).
std::vector<double> TapTimesOfFrame(const Input& in, double frameTime, double frameDelta) {
  constexpr double kSlack = 1e-9;  // a press stamped exactly at the frame's end belongs to it
  std::vector<double> times;
  for (const PressEvent& press : in.presses()) {
    if (!press.isTap()) continue;
    // The frame is open at its start and closed at its end: for one from 0.984 to 1.000 s a press
    // at 1.000 is inside, while one at 0.984 belongs to the frame before.
    const bool inFrame =
        press.timestamp > frameTime - frameDelta + kSlack && press.timestamp <= frameTime + kSlack;
    times.push_back(inFrame ? press.timestamp : frameTime);
  }
  // Covers a tap that TapDown reports without a matching press event; it has no time of its own,
  // so the frame's is used.
  if (times.empty() && in.TapDown()) times.push_back(frameTime);
  return times;
}

void ClickSound() {
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipClick();
}

}  // namespace

// Offsets 10, 20 and 30 give mean 20, squares summing to 200 and a spread of sqrt(200 / 2) = 10.
TapStats MeasureTaps(const std::vector<double>& offsetsMs) {
  TapStats s;
  s.count = static_cast<int>(offsetsMs.size());
  if (s.count == 0) return s;
  double sum = 0;
  for (double o : offsetsMs) sum += o;
  s.meanMs = sum / s.count;
  // With one offset the divisor below would be 0.
  if (s.count < 2) return s;
  double squares = 0;
  for (double o : offsetsMs) squares += (o - s.meanMs) * (o - s.meanMs);
  s.spreadMs = std::sqrt(squares / (s.count - 1));
  return s;
}

// Each beat takes a whole number of frames, so clicks stay evenly spaced: 0.5 s is 22050 frames,
// and 20 clicks make a clip of 441000 frames or 10 s.
AudioClip RenderClickTrack(int clicks, double beatSeconds, int accented) {
  constexpr int kRate = 44100;
  constexpr double kClickSeconds = 0.045;
  constexpr double kDecaySeconds = 0.008;
  constexpr double kAmplitude = 0.7 * 32767;
  const auto beatFrames = static_cast<size_t>(std::lround(beatSeconds * kRate));
  // A click never outlasts its beat; otherwise the last one would write past the end of the
  // buffer.
  const auto clickFrames = std::min(beatFrames, static_cast<size_t>(kClickSeconds * kRate));
  // A negative count gives an empty clip; cast to size_t unchecked it would ask for a huge buffer.
  std::vector<int16_t> samples(beatFrames * static_cast<size_t>(std::max(clicks, 0)), 0);
  for (int c = 0; c < clicks; ++c) {
    const double hz = c < accented ? 2000 : 1500;
    int16_t* at = samples.data() + static_cast<size_t>(c) * beatFrames;
    for (size_t n = 0; n < clickFrames; ++n) {
      const double t = static_cast<double>(n) / kRate;
      at[n] = static_cast<int16_t>(std::lround(kAmplitude * std::exp(-t / kDecaySeconds) *
                                               std::sin(2 * std::numbers::pi * hz * t)));
    }
  }
  return AudioClip::FromSamples("metronome", kRate, 1, std::move(samples));
}

// The names must match the strings the scene builder passes to AddButton.
Calibration::Calibration() {
  RegisterMethod("ButtonStart", [this] {
    ClickSound();
    StartRun();
  });
  RegisterMethod("ButtonSave", [this] {
    ClickSound();
    Save();
  });
  RegisterMethod("ButtonBack", [this] {
    ClickSound();
    Back();
  });
}

void Calibration::Awake() {
  track_ = RenderClickTrack(kCountIn + kBeats, kBeatSeconds, kCountIn);
}

void Calibration::Start() {
  // The clicks need a quiet room: the menu's song fades out.
  if (MUSICMANAGER* music = MUSICMANAGER::ins.get()) music->OffSong();
  // Only a positive latency makes an offer: 0.045 s gives -45. Otherwise offerMs_ stays empty and
  // ShowOffer hides the save button.
  if (AudioDevice* device = world().services().audio)
    if (std::optional<double> latency = device->OutputLatencySeconds(); latency && *latency > 0)
      offerMs_ =
          DATAMANAGER::ClampAudioOffsetMs(-std::llround(*latency * 1000), "the output latency");
  ShowStored();
  ShowOffer();
  // A latency under half a millisecond rounds to an offer of 0, which is not worth reporting as
  // delay.
  if (offerMs_ && *offerMs_ != 0)
    SetText(txtStatus, "The sound output reports " + std::to_string(-*offerMs_) + " ms of delay");
  else
    SetText(txtStatus, "Press START and tap along with the clicks");
  SetText(txtResult, "");
  for (const Ref<GameObject>& mark : tapMarks)
    if (GameObject* m = mark.get()) m->SetActive(false);
  if (GameObject* m = meanMark.get()) m->SetActive(false);
  for (int i = 0; i < static_cast<int>(beatDots.size()); ++i) LightDot(i, kDotIdle);
}

void Calibration::StartRun() {
  phase_ = Phase::Running;
  runStart_ = time();
  offsetsMs_.clear();
  // Sizes the flags that Update and CountTap index, so neither may use them before a run has
  // started; the phase check in Update sees to that.
  tapped_.assign(kBeats, false);
  missedShown_ = 0;
  if (AudioSource* source = clickSource.get()) {
    // The earlier track may still be sounding when a run starts over.
    source->Stop();
    source->PlayOneShot(track_);
  }
  for (const Ref<GameObject>& mark : tapMarks)
    if (GameObject* m = mark.get()) m->SetActive(false);
  if (GameObject* m = meanMark.get()) m->SetActive(false);
  for (int i = 0; i < kBeats; ++i) LightDot(i, kDotIdle);
  // Only taps count during a run: the buttons come back at its end.
  if (GameObject* start = objStart.get()) start->SetActive(false);
  if (GameObject* save = objSave.get()) save->SetActive(false);
  SetText(txtCount, std::to_string(kCountIn));
  SetText(txtResult, "");
  SetText(txtStatus, "Listen: four clicks to count in");
  SetText(txtCountLabel, "COUNT IN");
}

void Calibration::Update() {
  // The flash fades from 1 to 0 in a quarter of a second, whatever the frame rate.
  if (ringFlash_ > 0) ringFlash_ = std::max(0.0f, ringFlash_ - deltaTime() * 4);
  if (Sprite* ring = sprRing.get()) {
    ring->color = {0.55f + 0.45f * ringFlash_, 0.75f + 0.25f * ringFlash_, 1,
                   0.7f + 0.3f * ringFlash_};
    ring->gameObject().SetLocalScale({1 + 0.08f * ringFlash_, 1 + 0.08f * ringFlash_, 1});
  }
  // Escape leaves the page as its back button does, also in the middle of a run.
  if (input().GetKeyDown(Key::Escape)) {
    ClickSound();
    Back();
    return;
  }
  if (phase_ != Phase::Running) return;

  const double t = time();
  // Taps are counted before windows are closed: a tap late in a window that ends within this frame
  // would otherwise show as missed, and after the last beat Finish would leave it out.
  for (double tapTime : TapTimesOfFrame(input(), t, deltaTime())) CountTap(tapTime);
  const double since = t - runStart_;
  const int click = static_cast<int>(std::floor(since / kBeatSeconds));
  if (click < kCountIn) {
    // Counts down 4, 3, 2, 1: at 1.2 s the click index is 2, which shows 2.
    SetText(txtCount, std::to_string(kCountIn - std::max(click, 0)));
  } else if (click == kCountIn && offsetsMs_.empty()) {
    SetText(txtCount, "0");
    SetText(txtCountLabel, "TAPS");
  }
  // A beat whose window has closed without a tap shows as missed.
  while (missedShown_ < kBeats &&
         since > (kCountIn + missedShown_) * kBeatSeconds + kWindowSeconds) {
    // Beat 0 sounds at 2.0 s and closes after 2.25 s. The loop lets one long frame close several
    // beats.
    if (!tapped_[static_cast<size_t>(missedShown_)]) LightDot(missedShown_, kDotMissed);
    ++missedShown_;
  }
  // The last beat closes after 9.75 s. Finish leaves the Running phase, so this is reached once
  // per run.
  if (missedShown_ >= kBeats) Finish();
}

// Rounds to the nearest beat: a tap 3.54 s into the run is 1.54 s after the first beat, so beat 3
// with an offset of +40 ms. A tap at 1.8 s, still in the count-in, is beat 0 at -200 ms.
void Calibration::CountTap(double tapTime) {
  const double sinceFirstBeat = tapTime - runStart_ - kCountIn * kBeatSeconds;
  const long beat = std::lround(sinceFirstBeat / kBeatSeconds);
  // The range is checked before the flag is read. The first tap for a beat stands; later ones are
  // ignored.
  if (beat < 0 || beat >= kBeats || tapped_[static_cast<size_t>(beat)]) return;
  const double offset = sinceFirstBeat - static_cast<double>(beat) * kBeatSeconds;
  if (std::fabs(offset) > kWindowSeconds) return;
  tapped_[static_cast<size_t>(beat)] = true;
  offsetsMs_.push_back(offset * 1000);
  if (offsetsMs_.size() <= tapMarks.size()) {
    // Marks are handed out in order of arrival, not by beat, so the third counted tap takes the
    // third mark.
    if (GameObject* mark = tapMarks[offsetsMs_.size() - 1].get()) {
      mark->SetActive(true);
      PlaceMark(mark, offset * 1000);
    }
  }
  LightDot(static_cast<int>(beat), kDotHit);
  ringFlash_ = 1;
  SetText(txtCount, std::to_string(offsetsMs_.size()));
  SetText(txtCountLabel, "TAPS");
  SetText(txtStatus, "Tap along: " + std::to_string(offsetsMs_.size()) + " of " +
                         std::to_string(kBeats) + " beats");
}

void Calibration::Finish() {
  phase_ = Phase::Done;
  if (GameObject* start = objStart.get()) start->SetActive(true);
  SetText(txtStart, "AGAIN");
  const TapStats s = stats();
  if (s.count < kMinTaps) {
    SetText(txtCount, std::to_string(s.count));
    SetText(txtResult, "");
    SetText(txtStatus, "Only " + std::to_string(s.count) + " of " + std::to_string(kBeats) +
                           " taps met a beat: try again");
    // StartRun hid the save button; this brings it back if an earlier offer still exists.
    ShowOffer();
    return;
  }
  // The wording follows the rounded mean, so 0.3 ms reads as meeting the clicks.
  const int64_t mean = std::llround(s.meanMs);
  SetText(txtResult, "mean " + SignedMs(mean) + " ms   spread " +
                         std::to_string(std::llround(s.spreadMs)) + " ms");
  // Taps that far apart say little about the sound's delay: their mean is no offset to
  // play by. As with too few taps, the last offer stands.
  if (s.spreadMs > kMaxSpreadMs) {
    SetText(txtCount, std::to_string(s.count));
    SetText(txtStatus, "The taps were too uneven: try again");
    ShowOffer();
    return;
  }
  if (mean > 0)
    SetText(txtStatus, "Your taps come " + std::to_string(mean) + " ms after the clicks");
  else if (mean < 0)
    SetText(txtStatus, "Your taps come " + std::to_string(-mean) + " ms before the clicks");
  else
    SetText(txtStatus, "Your taps meet the clicks");
  SetText(txtCount, SignedMs(mean));
  SetText(txtCountLabel, "MS");
  if (GameObject* m = meanMark.get()) {
    m->SetActive(true);
    PlaceMark(m, s.meanMs);
  }
  // A mean of +45 ms becomes an offer of -45, kept within the range the store clamps to.
  offerMs_ = DATAMANAGER::ClampAudioOffsetMs(-mean, "the calibration");
  ShowOffer();
}

// The offer was clamped when it was set and remains after saving, so a second press stores the
// same value. "SAVED" stays until ShowOffer next writes the label.
void Calibration::Save() {
  if (!offerMs_) return;
  DATAMANAGER::setAudioOffsetMs(*offerMs_);
  ShowStored();
  SetText(txtSave, "SAVED");
}

void Calibration::Back() {
  world().LoadScene(kMenuScene);
}

void Calibration::ShowStored() {
  std::string text = "Stored offset: " + SignedMs(DATAMANAGER::getAudioOffsetMs()) + " ms";
  // An offset given for this run is shown beside the stored one, as the two can differ.
  if (const auto& given = world().run().audioOffsetMs)
    text += "  (this run: " + SignedMs(*given) + " ms)";
  SetText(txtStored, text);
}

void Calibration::ShowOffer() {
  // An offer of 0 still counts as one; only an empty offer hides the button.
  if (GameObject* save = objSave.get()) save->SetActive(offerMs_.has_value());
  if (offerMs_) SetText(txtSave, "SAVE " + SignedMs(*offerMs_) + " ms");
}

// Maps +125 ms to 125 / 250 * 270 = 135 units right of the centre; offsets beyond the scale stop
// at its end. Height and depth stay as the scene set them.
void Calibration::PlaceMark(GameObject* mark, double offsetMs) {
  const double clamped = std::clamp<double>(offsetMs, -kScaleMs, kScaleMs);
  const Vec3 at = mark->localPosition();
  mark->SetLocalPosition({static_cast<float>(clamped / kScaleMs) * scaleHalfWidth, at.y, at.z});
}

CalibrationLink::CalibrationLink() {
  RegisterMethod("ButtonCalibration", [this] {
    ClickSound();
    world().LoadScene(kCalibrationScene);
  });
}

void Calibration::LightDot(int beat, Color color) {
  // Callers count up to kBeats, so a scene with fewer dots must not be indexed past its end.
  if (beat < 0 || beat >= static_cast<int>(beatDots.size())) return;
  if (Sprite* dot = beatDots[static_cast<size_t>(beat)].get()) dot->color = color;
}

}  // namespace zb
