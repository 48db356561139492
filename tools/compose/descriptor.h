#pragma once
// A level's song descriptor, assets/songs/ID.json:
// {"id": 1, "name": "...", "tempo": 120, "key": "A minor", "style": "synthwave", "length": 75,
//  "seed": 101, "density": 0.35, "speed": 450, "type": 0, "price": 0}
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zb::compose {

struct Key {
  int tonic = 9;  // pitch class, 0 = C
  bool minor = true;
};

struct SongDescriptor {
  int id = 0;
  std::string name;
  double tempo = 120;   // beats per minute, 90..160
  std::string keyName;  // "A minor"
  Key key;
  std::string style;   // one of StyleNames()
  double length = 75;  // seconds, 60..120
  uint64_t seed = 0;
  double density = 0.35;  // share of candidate beats tapped, 0..1
  double speed = 450;     // world units per second
  int type = 0;           // 0 free, 1 rewarded video, 2 diamonds
  int price = 0;          // diamonds
};

// "C major", "F# minor", "Bb minor". Returns nullopt for anything else.
std::optional<Key> ParseKey(const std::string& text);

// Reads and checks a descriptor. On failure returns nullopt and sets *error to one line naming
// the file and the field ("assets/songs/3.json: field \"tempo\" is 200, must be 90..160").
// expectedId < 0 skips the check that "id" matches the file name.
std::optional<SongDescriptor> LoadDescriptor(const std::string& path, int expectedId,
                                             std::string* error);

// The styles the composer knows, in a fixed order.
const std::vector<std::string>& StyleNames();

}  // namespace zb::compose
