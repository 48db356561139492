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
  // Headless runs draw only the frame they save: the software renderer is slow.
  if (render) render->SetEnabled(false);
  for (long i = 0; i < frames && !script->QuitRequested(); ++i) {
    if (render && (i == frames - 1 || script->QuitRequested())) render->SetEnabled(true);
    host.StepFrameOrAd(options.dt);
  }
  world.SetInputSource(nullptr);
  if (host.renderer() && options.screenshot &&
      !host.renderer()->SavePng(*options.screenshot, host.KeptFiles()))
    return 1;
  return 0;
}

}  // namespace zb
