#pragma once
// The zigbeat-compose command line:
//   zigbeat-compose --assets DIR (--level ID ... | --all) [--effects] [--soundfont PATH]
//                   [--taps-only] [--stems OUT] [--jobs N]
// Reads DIR/songs/ID.json and writes DIR/Musics/ID.ogg, DIR/taps/ID.taps and DIR/taps/ID.json;
// --effects writes DIR/Sounds/*.ogg; --stems writes each level's drum track alone to
// OUT/ID-drums.wav; --taps-only skips the audio. Every problem is one line on stderr; nothing
// is written when a descriptor or the soundfont is bad.
#include <string>
#include <vector>

namespace zb::compose {

// Runs the tool with the arguments after the program name; returns the exit code (0 or 1).
int RunCompose(const std::vector<std::string>& args);

}  // namespace zb::compose
