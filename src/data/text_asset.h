#pragma once
// TextAsset: a text file of the assets folder, read whole, as the scenes wire it (the level
// file is the asset "levels", that is <assets>/levels.json).
#include <filesystem>
#include <string>
#include <string_view>

namespace zb {

struct TextAsset {
  std::string name;            // asset path without extension ("levels")
  std::string text;            // the file's contents; empty when it could not be read
  std::filesystem::path file;  // the file it was read from (empty for text made in code)
  std::string readError;       // why the file could not be read; empty when it was read

  bool readable() const { return readError.empty(); }
  // The file's path when it has one, else the asset name: what messages name.
  std::string Describe() const { return file.empty() ? name : file.string(); }
};

// Reads <assets>/<name>.json. Logs nothing: a file that cannot be read gives a TextAsset
// with empty text and `readError` set, and whoever uses the text reports it.
TextAsset LoadTextAsset(const std::filesystem::path& assets, std::string_view name);

}  // namespace zb
