// The browser build's stand-in for the song analysis: the page has neither the beat finder's
// library nor a process to import in, so it plays the player's levels but makes none.
#include <cmath>

#include "import/song_analysis.h"

namespace zb {

std::optional<DecodedSong> DecodeSong(const std::filesystem::path& file, std::string& error) {
  error = file.filename().string() + ": songs are imported by the desktop game (zigbeat --import)";
  return std::nullopt;
}

std::string BeatFinderMissing() {
  return "songs are imported by the desktop game (zigbeat --import)";
}

SongBeats FindBeats(const DecodedSong&, const PulseSettings&) {
  return {};
}

std::string BeatProblem(const SongBeats&) {
  return "songs are imported by the desktop game";
}

std::optional<double> IntegratedLoudness(const DecodedSong&) {
  return std::nullopt;
}

float GainFor(double loudness) {
  return static_cast<float>(
      std::pow(10.0, std::fmin(12.0, std::fmax(-24.0, kTargetLoudness - loudness)) / 20));
}

}  // namespace zb
