/*
 * Turns a song's analysis into two strings and back: JSON for the numbers, beats and onsets, and a
 * binary block for the two per-stretch arrays. The writers check nothing. The reader checks every
 * field it requires for type and range, then the stretch block against the frame counts taken from
 * the JSON, so the JSON has to be read first. The first failed check ends the read with one line
 * in `error` and no partial result. Decoded samples, loudness and the Queen Mary beats are not
 * written, so they hold their defaults after a read.
 */
#include "import/stored_analysis.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

namespace zb {
namespace {

using json = nlohmann::json;
constexpr char kStretchMagic[] = "ZBSTRETCH1";
// Leaves out the literal's closing zero, so ten bytes are written and compared.
constexpr size_t kMagicBytes = sizeof kStretchMagic - 1;

json OnsetsJson(const std::vector<Onset>& onsets) {
  // Starting from an explicit array makes an empty list come out as [], which Onsets accepts; a
  // default json would be null and be refused.
  json out = json::array();
  for (const Onset& o : onsets) out.push_back(json::array({o.time, o.strength}));
  return out;
}

// A list of finite, non-decreasing numbers, or nullopt.
std::optional<std::vector<double>> Times(const json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<double> out;
  out.reserve(v.size());
  for (const json& t : v) {
    if (!t.is_number() || !std::isfinite(t.get<double>())) return std::nullopt;
    if (!out.empty() && t.get<double>() < out.back()) return std::nullopt;
    out.push_back(t.get<double>());
  }
  return out;
}

// Reads the [time, strength] pairs OnsetsJson writes. Times may repeat but not go back, since
// RetimedBeats searches the onsets by bisection.
std::optional<std::vector<Onset>> Onsets(const json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<Onset> out;
  out.reserve(v.size());
  for (const json& o : v) {
    if (!o.is_array() || o.size() != 2 || !o[0].is_number() || !o[1].is_number())
      return std::nullopt;
    const double t = o[0].get<double>(), s = o[1].get<double>();
    if (!std::isfinite(t) || !std::isfinite(s) || (!out.empty() && t < out.back().time))
      return std::nullopt;
    out.push_back({t, s});
  }
  return out;
}

}  // namespace

std::string StoredAnalysisJson(const StoredAnalysis& a) {
  json root;
  root["rate"] = a.song.rate;
  root["channels"] = a.song.channels;
  root["frames"] = a.song.frames;
  root["stretchFrames"] = a.song.stretchFrames;
  // Written for people reading the file: the reader takes the tempo from "period" and ignores
  // this.
  root["heardBpm"] = a.heard.grid.Bpm();
  root["period"] = a.heard.grid.period;
  root["phase"] = a.heard.grid.phase;
  root["steady"] = a.heard.steady;
  root["gridFit"] = a.heard.gridFit;
  root["trackerFit"] = a.heard.trackerFit;
  root["heardBeats"] = a.heard.beats;
  root["trackerBeats"] = a.heard.trackerBeats;
  root["onsets"] = OnsetsJson(a.heard.onsets);
  root["lowOnsets"] = OnsetsJson(a.heard.lowOnsets);
  root["tempo"] = a.tempo;
  root["beats"] = a.beats;
  return root.dump() + "\n";
}

// Lays out the magic, a 64-bit count, all energies, then all brightnesses, in the machine's own
// byte order. 502 stretches take 10 + 8 + 2 * 502 * 8 = 8050 bytes. The count comes from
// stretchEnergy alone, so stretchBrightness must be as long.
std::string StoredStretches(const DecodedSong& song) {
  const uint64_t count = song.stretchEnergy.size();
  std::string out(kStretchMagic, kMagicBytes);
  out.append(reinterpret_cast<const char*>(&count), sizeof count);
  out.append(reinterpret_cast<const char*>(song.stretchEnergy.data()), count * sizeof(double));
  out.append(reinterpret_cast<const char*>(song.stretchBrightness.data()),
             count * sizeof(double));
  return out;
}

std::optional<StoredAnalysis> ReadStoredAnalysis(const std::string& jsonText,
                                                 const std::string& stretchBytes,
                                                 const std::string& shown, std::string& error) {
  // Sets the message and returns nullopt, so each check can fail in a single statement.
  auto bad = [&](const std::string& why) -> std::optional<StoredAnalysis> {
    error = "the song's analysis " + shown + " " + why + "; import the song again";
    return std::nullopt;
  };
  // With exceptions off, malformed text gives a discarded value instead of throwing.
  const json root = json::parse(jsonText, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return bad("is not an analysis (not JSON)");
  StoredAnalysis a;
  // Stores an integer within [low, high]; a missing key, a fraction such as 44100.0 or a value out
  // of range returns false and leaves `into` alone.
  auto whole = [&](const char* key, long low, long high, auto& into) {
    auto it = root.find(key);
    if (it == root.end() || !it->is_number_integer() || it->get<long>() < low ||
        it->get<long>() > high)
      return false;
    into = static_cast<std::remove_reference_t<decltype(into)>>(it->get<long>());
    return true;
  };
  auto number = [&](const char* key, double low, double high, double& into) {
    auto it = root.find(key);
    // Written as negated comparisons so that a NaN fails too.
    if (it == root.end() || !it->is_number() || !(it->get<double>() >= low) ||
        !(it->get<double>() <= high))
      return false;
    into = it->get<double>();
    return true;
  };
  if (!whole("rate", kLowestSongRate, kHighestSongRate, a.song.rate)) return bad("has no \"rate\"");
  if (!whole("channels", 1, kMostSongChannels, a.song.channels))
    return bad("has no \"channels\"");
  if (!whole("frames", 1, static_cast<long>(kLongestSongSeconds * kHighestSongRate),
             a.song.frames))
    return bad("has no \"frames\"");
  if (!whole("stretchFrames", 1, 1 << 16, a.song.stretchFrames))
    return bad("has no \"stretchFrames\"");
  if (!number("period", 0.05, 5, a.heard.grid.period)) return bad("has no \"period\"");
  if (!number("phase", 0, 5, a.heard.grid.phase)) return bad("has no \"phase\"");
  if (!number("tempo", 0.5, 2, a.tempo)) return bad("has no \"tempo\"");
  // The two fits are optional: when absent or outside 0 to 1 they stay 0, and the results are
  // ignored on purpose.
  number("gridFit", 0, 1, a.heard.gridFit);
  number("trackerFit", 0, 1, a.heard.trackerFit);
  if (auto it = root.find("steady"); it != root.end() && it->is_boolean())
    a.heard.steady = it->get<bool>();
  else
    return bad("has no \"steady\"");
  struct {
    const char* key;
    std::vector<double>* into;
  } times[] = {{"heardBeats", &a.heard.beats},
               {"trackerBeats", &a.heard.trackerBeats},
               {"beats", &a.beats}};
  for (auto& t : times) {
    auto it = root.find(t.key);
    std::optional<std::vector<double>> read =
        it == root.end() ? std::nullopt : Times(*it);
    if (!read) return bad(std::string("has no list of times \"") + t.key + "\"");
    *t.into = std::move(*read);
  }
  // RetimedBeats interpolates between neighbouring heard beats, so it needs at least two.
  if (a.heard.beats.size() < 2) return bad("holds fewer than two beats");
  struct {
    const char* key;
    std::vector<Onset>* into;
  } onsets[] = {{"onsets", &a.heard.onsets}, {"lowOnsets", &a.heard.lowOnsets}};
  for (auto& o : onsets) {
    auto it = root.find(o.key);
    std::optional<std::vector<Onset>> read = it == root.end() ? std::nullopt : Onsets(*it);
    if (!read) return bad(std::string("has no list of onsets \"") + o.key + "\"");
    *o.into = std::move(*read);
  }

  uint64_t count = 0;
  if (stretchBytes.size() < kMagicBytes + sizeof count ||
      std::memcmp(stretchBytes.data(), kStretchMagic, kMagicBytes) != 0)
    return bad("has no stretches file (.bin)");
  // Copied rather than read through a pointer, as the count sits at offset 10, which is not
  // aligned for 64 bits.
  std::memcpy(&count, stretchBytes.data() + kMagicBytes, sizeof count);
  const uint64_t expected = static_cast<uint64_t>(a.song.frames) / a.song.stretchFrames + 1;
  // For 44100 frames in stretches of 88, expected is 501 + 1 = 502, and a count up to 503 passes.
  // Bounding the count first keeps the size product from wrapping and limits the resizes below.
  if (count > expected + 1 || stretchBytes.size() != kMagicBytes + sizeof count + 2 * count * 8)
    return bad("has a stretches file (.bin) of the wrong length");
  const char* at = stretchBytes.data() + kMagicBytes + sizeof count;
  a.song.stretchEnergy.resize(count);
  a.song.stretchBrightness.resize(count);
  std::memcpy(a.song.stretchEnergy.data(), at, count * 8);
  std::memcpy(a.song.stretchBrightness.data(), at + count * 8, count * 8);
  return a;
}

}  // namespace zb
