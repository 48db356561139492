#pragma once
// InfoDataLevel: one level of the catalogue, as read from the level file. A plain record,
// never changed after loading; the catalogue (GetDataOnGame::listLevels) owns it and
// everyone else holds references.
#include <cstdint>
#include <string>

namespace zb {

struct InfoDataLevel {
  int32_t id = 0;       // level number from 1: suffix of its keys, "Maps/<id>", "Musics/<id>"
  std::string name;     // song name
  float speed = 0;      // ball speed along the track, world units per second
  int32_t type = 0;     // unlock: 1 rewarded video, 2 `price` diamonds, other: none offered
  int32_t price = 0;    // diamonds for a type-2 unlock
  std::string strLine;  // level string: one character per tap ('0' start, '1', '2', '3')
  // False when the level file gave a price that is not a whole number (it reads as 0): such
  // a level is not sold, rather than given away.
  bool priceReadable = true;
  // A player's imported song: the factor that brings it to the loudness of the shipped songs
  // (the level file's "gain"; 1 when absent, as for every shipped level).
  float gain = 1;

  InfoDataLevel(int32_t idLevel, std::string nameMap, float speedMap, int32_t type, int32_t price,
                std::string strLine)
      : id(idLevel),
        name(std::move(nameMap)),
        speed(speedMap),
        type(type),
        price(price),
        strLine(std::move(strLine)) {}
};

}  // namespace zb
