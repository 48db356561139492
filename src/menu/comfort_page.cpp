/*
 * Runs a page of settings rows that know nothing of what they set: each row brings its own
 * functions to read and store its value. The scene adds the rows, a press reaches Flip or Step
 * through the handler registered for that row, and the new value is stored before it is drawn. No
 * copy of a value is kept here, so the store stays the one source.
 */
#include "menu/comfort_page.h"

#include "menu/menu_calls.h"
#include "menu/setting.h"
#include "platform/game_object.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "platform/world.h"

namespace zb {
namespace {

// The settings panel's switch look.
void ShowSwitch(const ComfortPage::SwitchRow& row, bool on) {
  if (Sprite* spr = row.spr.get()) {
    spr->SetColor(on ? kSwitchOnColor : kSwitchOffColor);
    spr->SetPicture(on ? kSwitchOnPicture : kSwitchOffPicture);
  }
  if (TextMesh* txt = row.txt.get()) txt->SetText(on ? "On" : "Off");
}

void ShowChoice(const ComfortPage::ChoiceRow& row, int choice) {
  if (TextMesh* txt = row.txt.get()) txt->SetText(row.words(choice));
}

}  // namespace

ComfortPage::ComfortPage() {
  RegisterMethod("ButtonComfortHide", [this] { ButtonComfortHide(); });
}

void ComfortPage::AddSwitch(SwitchRow row) {
  const size_t at = switches_.size();
  // The handler captures the row's index because a later push_back may move the rows and leave a
  // reference dangling. The name must be read before the row is moved from.
  RegisterMethod(row.handler, [this, at] { Flip(switches_[at]); });
  switches_.push_back(std::move(row));
}

void ComfortPage::AddChoice(ChoiceRow row) {
  const size_t at = choices_.size();
  RegisterMethod(row.handler, [this, at] { Step(choices_[at]); });
  choices_.push_back(std::move(row));
}

void ComfortPage::LoadComfort() {
  for (const SwitchRow& row : switches_) ShowSwitch(row, row.read(world()));
  for (const ChoiceRow& row : choices_) ShowChoice(row, row.read());
}

void ComfortPage::Flip(SwitchRow& row) {
  const bool on = !row.read(world());
  row.store(on);
  ShowSwitch(row, on);
  PlayClick();
}

void ComfortPage::Step(ChoiceRow& row) {
  // Wraps after the last choice: with a count of 3, choice 2 leads back to 0. The count must not
  // be 0.
  const int next = (row.read() + 1) % row.count;
  row.store(next);
  ShowChoice(row, next);
  PlayClick();
}

void ComfortPage::Show() {
  LoadComfort();
  gameObject().SetActive(true);
}

void ComfortPage::ButtonComfortHide() {
  PlayClick();
  gameObject().SetActive(false);
}

ComfortLink::ComfortLink() {
  RegisterMethod("ButtonComfort", [this] {
    PlayClick();
    if (ComfortPage* p = page.get()) p->Show();
  });
}

}  // namespace zb
