#pragma once
// GetDataOnGame: the level catalogue, one static list for the whole app run, and its loader.
//
// The level file is a JSON object whose "Level" array holds one object per level:
//   { "Level": [ { "id": 1, "name": "First Light", "speed": 450, "type": 0, "price": 0,
//                  "line_1": "0121", "line_2": "2312", "line_3": "", "line_4": "",
//                  "line_5": "" } ] }
// Reading rules, per level object:
//   - "line_1" .. "line_5" are joined in that order, nothing between, into strLine.
//   - a number may be a JSON number or a JSON string holding it; both read alike.
//   - "id", "type", "price" read as whole numbers: optional sign and digits, within 32 bits;
//     anything else ("7.5", 7.5, "seven", true, null) reads 0.
//   - "speed" reads as a decimal number; anything else (a word, a non-finite value) reads 0.
//   - "name" and the line keys read as text: a string as it stands, a number as its JSON
//     text; an absent key (or any other kind of value) gives no text.
//   - absent numeric keys read 0; other keys are ignored.
#include <deque>

#include "data/info_data_level.h"
#include "data/text_asset.h"

namespace zb {

class GetDataOnGame {
 public:
  // The catalogue, in the order of the level file; loads append, nothing removes. A deque,
  // so records never move: the references others keep (the level chosen for play, a
  // card's record) stay valid while later loads append.
  static std::deque<InfoDataLevel> listLevels;

  // Parses the level file and appends one record per element of its "Level" array, in
  // array order. A root object without "Level" appends nothing. Beyond the game's own
  // rules the file is checked for being readable JSON with an object at its root (and
  // "Level", when present, being an array): otherwise one warning line names the file and
  // the place or reason, nothing is appended, and the game goes on.
  static void getJsonDataLevel(const TextAsset& txtAset);
  // The same, appended to `into`: a catalogue of the caller's own (a map laid for a song being
  // imported reads its level there, and leaves the app's catalogue as it was).
  static void getJsonDataLevel(const TextAsset& txtAset, std::deque<InfoDataLevel>& into);

  // Appends the player's levels (data/player_catalogue.h: every field checked, a bad entry
  // left out with one line) from their catalogue's text. A file that is not there adds
  // nothing and says nothing; one that cannot be read says so once.
  static void getPlayerLevels(const TextAsset& playerTA);
  static void getPlayerLevels(const TextAsset& playerTA, std::deque<InfoDataLevel>& into);

  // The record of level `id` (the first, should the file repeat an id); null when none.
  static const InfoDataLevel* Find(int32_t id);
  static const InfoDataLevel* Find(const std::deque<InfoDataLevel>& in, int32_t id);

  // Tests only: empties the catalogue (the game never does). References to its records
  // become invalid.
  static void ResetCatalogueForTests();
};

}  // namespace zb
