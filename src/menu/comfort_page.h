#pragma once
// ComfortPage: the settings panel's page of comfort and access switches (data/comfort.h):
// reduced motion, low flash, the colours, the text size, the steady line, the beat pulse
// and the tap's vibration. Each row shows the stored choice and changes it at once; a
// click. The settings panel opens the page through its ComfortLink ("ButtonComfort");
// "ButtonComfortHide" closes it.
#include <functional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/ref.h"

namespace zb {

class Sprite;
class TextMesh;

class ComfortPage : public Component {
  ZB_COMPONENT(ComfortPage)
 public:
  // An on/off row: its switch picture and state words (scene-wired), how to read the
  // stored choice and how to store a new one.
  struct SwitchRow {
    std::string handler;
    Ref<Sprite> spr;
    Ref<TextMesh> txt;
    std::function<bool(const World&)> read;
    std::function<void(bool)> store;
  };
  // A row of a few choices that a press steps through: the words of the current one
  // (scene-wired), how many there are, which is stored and how to store one.
  struct ChoiceRow {
    std::string handler;
    Ref<TextMesh> txt;
    std::function<int()> read;
    std::function<void(int)> store;
    std::function<std::string(int)> words;
    int count = 1;
  };

  // Registers "ButtonComfortHide".
  ComfortPage();
  // Adds a row and registers its handler (the scene, before the page starts).
  void AddSwitch(SwitchRow row);
  void AddChoice(ChoiceRow row);
  // Every row from the store.
  void LoadComfort();
  // Shows the page, every row from the store (no click: the opener clicks).
  void Show();
  void ButtonComfortHide();

  void Start() override { LoadComfort(); }

 private:
  void Flip(SwitchRow& row);
  void Step(ChoiceRow& row);
  std::vector<SwitchRow> switches_;
  std::vector<ChoiceRow> choices_;
};

// The settings panel's way to the page: its "ButtonComfort" handler clicks and shows it.
class ComfortLink : public Component {
  ZB_COMPONENT(ComfortLink)
 public:
  Ref<ComfortPage> page;  // scene
  ComfortLink();
};

}  // namespace zb
