#include <algorithm>
#include <optional>

#include "app/run_modes.h"
#include "platform/file_read.h"
#include "platform/log.h"

namespace zb {

bool ReadScriptOption(const Options& options, std::optional<ScriptedInput>& script) {
  script.reset();
  if (!options.script) return true;
  std::string text, error;
  if (!ReadWholeFile(*options.script, kMaxScriptBytes, text, error)) {
    LogError(*options.script + ": cannot be read (" + error + ")");
    return false;
  }
  script = ScriptedInput::FromText(text, *options.script, error);
  if (!script) LogError(error);
  return script.has_value();
}

namespace {
// The frame and time the world's next step samples its input at (World::Step's own clock).
bool QuitDueNextFrame(const World& world, const ScriptedInput& script, double dt) {
  const float nextDelta = static_cast<float>(std::min(dt, double(world.maxDeltaTime())));
  return script.QuitDueBy(world.time().frameCount + 1, world.time().time + nextDelta);
}
}  // namespace

int RunHeadless(GameHost& host, const char* firstScene) {
  const Options& options = host.options();
  World& world = host.world();
  std::optional<ScriptedInput> script;
  if (!ReadScriptOption(options, script)) return 1;
  if (!script) script.emplace();
  world.SetInputSource(&*script);
  if (!world.LoadSceneNow(firstScene)) {
    world.SetInputSource(nullptr);
    return 1;
  }

  const long frames = options.frames.value_or(600);
  RenderSystem* render = host.renderSystem();
  // Headless runs draw only the frame they save: the software renderer is slow. That is the
  // last of the frame count or the one whose input quits, learnt before it runs.
  if (render) render->SetEnabled(false);
  for (long i = 0; i < frames && !script->QuitRequested(); ++i) {
    if (render && (i == frames - 1 || QuitDueNextFrame(world, *script, options.dt)))
      render->SetEnabled(true);
    host.StepFrameOrAd(options.dt);
  }
  world.SetInputSource(nullptr);
  if (host.renderer() && options.screenshot &&
      !host.renderer()->SavePng(*options.screenshot, host.KeptFiles()))
    return 1;
  return 0;
}

}  // namespace zb
