#pragma once
// PlayRecorder: `--play ID --record FILE`. It steps the frames of a play run (headless or in
// a window) and writes the game to FILE as a replay (app/replay_file.h): a header with what
// decides the run (level, seed, frame-time mode, the stored values the game reads), one
// line for each frame that had input or another frame time, and at the end screen the
// frame count and the run's JSON line. A headless run keeps its ads: the ad network counts
// the frames' seconds there and answers in the same frame every time. A window's run must
// have ads off (RunParameters::noAds): there the network answers on real time.
#include <filesystem>
#include <optional>
#include <string>

#include "app/frame_stepper.h"
#include "app/replay_file.h"
#include "platform/file_write.h"
#include "platform/input_replay.h"

namespace zb {

class PlayRecorder : public FrameStepper {
 public:
  // Opens `file` and writes the header from `host` (level and autoplay from its options,
  // its seed, the store as it stands: make it before the first frame). `windowed`: frame
  // times are measured each frame. Check ok(): false after one line naming the file. The
  // game goes to a new file beside `file`, renamed over it by Finish: only a replay is
  // replaced, never the progress store or what a symbolic link points to.
  PlayRecorder(GameHost& host, const std::filesystem::path& file, bool windowed);

  bool ok() const { return ok_; }
  InputSource* Wrap(InputSource* input) override;
  // Steps the host and writes the frame; once the end screen shows, Finish. Frames after
  // that are stepped and not written.
  void Step(GameHost& host, double dt) override;

  // Writes the end line with the game as it stands (once) and puts the file in place.
  // Returns the run's JSON line. With `printLine` set, Finish also prints it on stdout.
  const std::string& Finish();
  bool finished() const { return finished_; }
  void SetPrintLine(bool print) { printLine_ = print; }

  // The stored keys of level `level`'s run that a replay sets again.
  static std::vector<std::string> KeysFor(int level);

 private:
  void Write(const std::string& text);

  std::filesystem::path file_;
  std::optional<OutputFile> out_;
  ReplayHeader header_;
  RecordingInput recording_;
  long frames_ = 0;
  bool ok_ = true;
  bool finished_ = false;
  bool printLine_ = false;
  std::string json_;
};

}  // namespace zb
