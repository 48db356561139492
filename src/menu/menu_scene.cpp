#include "menu/menu_scene.h"

#include <algorithm>
#include <array>
#include <string>

#include "ads/ads_manager.h"
#include "data/comfort.h"
#include "data/data_manager.h"
#include "menu/calibration.h"
#include "menu/card_button.h"
#include "menu/comfort_page.h"
#include "menu/keys_page.h"
#include "menu/free_gift.h"
#include "menu/info_level.h"
#include "menu/menu_game_manager.h"
#include "menu/menu_keys.h"
#include "menu/mission.h"
#include "menu/my_songs.h"
#include "menu/records_panel.h"
#include "menu/setting.h"
#include "menu/shop_char.h"
#include "platform/camera.h"
#include "platform/fade_follow.h"
#include "platform/game_object.h"
#include "platform/scene_build.h"
#include "platform/self_reference.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "platform/ui.h"
#include "platform/ui_layer.h"
#include "platform/world.h"

namespace zb {
namespace {

constexpr Vec2 kScreen{720, 1280};
constexpr Vec2 kListView{720, 1040};  // between the header and the bottom edge
constexpr float kHeaderY = 580;
// The foot below the list's view: from the view's lower edge to the screen's.
constexpr float kFootY = -(kListView.y + kScreen.y) / 4;
// The cross-promotion strip, drawn 5 units left of its object's x: the object rests at 255
// and hides at 475 as designed, and the strip is then wholly in the screen (to 355) and out
// of it (from 365).
constexpr Vec2 kAdsMyGameSize{210, 112};
constexpr float kAdsMyGameShift = -5;
// A mission's or a gift's button: its word ("CLAIMED", 121 wide at the least letter size)
// right of the icon some of its pictures have at their left end (card_button.cpp).
constexpr Vec2 kCardButtonSize{200, 66};
// The character shop's panel: as tall as the space under the header allows.
constexpr Vec2 kCharacterShopSize{660, 1040};
// On a 360 px-wide phone (half a CSS pixel a design unit) a thumb wants 44 CSS px and an
// eye letters of 12: the least side of a button's hit area and the least letter size.
constexpr float kThumb = 92;
constexpr float kLeastLetters = 24;
// A hit area of at least a thumb's side around a picture of `size`.
Vec2 ThumbSized(Vec2 size) {
  return {std::max(size.x, kThumb), std::max(size.y, kThumb)};
}

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kCyan{0.25f, 0.92f, 1, 1};
constexpr Color kMagenta{1, 0.35f, 0.85f, 1};
constexpr Color kGold{1, 0.84f, 0.35f, 1};
constexpr Color kDim{0.72f, 0.74f, 0.9f, 1};

// Depths (smaller is nearer): list 0, header -5, cross-promotion -6, a song's import bar -10,
// panels -20, the
// rewards panel (also opened from the settings) -30, pages -40, pop-ups -60, overlays.
constexpr float kImportPanelZ = -10;
constexpr float kPanelZ = -20;
constexpr float kRewardsZ = -30;
constexpr float kPageZ = -40;
constexpr float kPopupZ = -60;
constexpr float kHowToPlayZ = -80;
constexpr float kFadeZ = -90;

constexpr std::array<int, 17> kCharPrices = {0,   0,   100, 120, 150, 180, 200, 250, 300,
                                             350, 400, 450, 500, 600, 700, 800, 1500};
constexpr std::array<const char*, 17> kCharNames = {
    "Random", "Neon Orb", "Ruby",   "Emerald",    "Sapphire", "Sun",
    "Moon",   "Earth",    "Saturn", "Smiley",     "Cat Face", "Neon Ring",
    "Soccer", "Donut",    "8 Ball", "Disco Ball", "Pulsar"};

// A text line as its own child object.
TextMesh* Line(World& w, GameObject* parent, const char* name, Vec3 at, const std::string& text,
               float fontSize, Color color = kWhite, TextAlign align = TextAlign::Center) {
  return AddText(MakeObject(w, name, parent, at), text, fontSize, color, align);
}

// A round picture button (96 x 96 pictures) bound to a handler.
GameObject* RoundButton(World& w, GameObject* parent, const char* name, Vec3 at,
                        const char* picture, float size, GameObject* target, const char* handler) {
  GameObject* o = MakeObject(w, name, parent, at);
  AddSprite(o, picture, {size, size});
  AddButton(o, ThumbSized({size, size}), target, handler);
  return o;
}

// A text button on a row backdrop (wide by default).
GameObject* TextButton(World& w, GameObject* parent, const char* name, Vec3 at,
                       const std::string& label, GameObject* target, const char* handler,
                       Vec2 size = {440, 80}, int fontSize = 32) {
  GameObject* o = MakeObject(w, name, parent, at);
  AddSprite(o, "menu_row", size);
  AddButton(o, ThumbSized(size), target, handler);
  Line(w, o, "Label", {0, 0, -1}, label, fontSize, kWhite);
  return o;
}

// What every panel and page has behind its content: a dim full-screen veil that also
// takes the presses aimed at what lies below, the panel picture, a title and a close
// button. Made as one child, so a panel that counts its children can put it last.
GameObject* Chrome(World& w, GameObject* panel, const std::string& title, GameObject* closeTarget,
                   const char* closeHandler, Vec2 panelSize = {640, 960}) {
  GameObject* chrome = MakeObject(w, "Chrome", panel, {0, 0, 0});
  // The veil leaves the header bright (the diamonds stay readable) but takes its presses.
  const float panelY = panel->localPosition().y;
  GameObject* veil = MakeObject(w, "Veil", chrome, {0, -panelY, 4});
  Sprite* dim =
      AddSprite(veil, "menu_dim", {kScreen.x, kScreen.y - 120}, {0.01f, 0.0f, 0.05f, 0.88f});
  dim->offset = {0, -60};
  AddButton(veil, kScreen, nullptr, "");
  AddSprite(MakeObject(w, "Panel", chrome, {0, 0, 3}), "panel", panelSize);
  const float top = panelSize.y / 2;
  Line(w, chrome, "Title", {0, top - 70, -1}, title, 46, kCyan);
  RoundButton(w, chrome, "Close", {panelSize.x / 2 - 60, top - 62, -2}, "button_close", 72,
              closeTarget, closeHandler);
  return chrome;
}

GameObject* PanelRoot(World& w, GameObject* canvas, const char* name, float z) {
  GameObject* panel = MakeObject(w, name, canvas, {0, -20, z});
  return panel;
}

// ---------------------------------------------------------------- level cards

// One card template. Left cards put the number and texts on the left and the stars on the
// right; right cards mirror that. BG_Star is the scale pivot: everything of the card sits
// below it, so the whole card grows and shrinks with it.
GameObject* LevelTemplate(World& w, GameObject* parent, const char* name, bool right) {
  const float side = right ? -1.0f : 1.0f;
  GameObject* card = MakeObject(w, name, parent, {0, 0, 0});
  auto* info = card->AddComponent<InfoLevel>();

  GameObject* star = MakeObject(w, "BG_Star", card, {0, 0, 0});
  // A locked level that neither diamonds nor a video unlock keeps this padlock.
  auto* starSprite = AddSprite(star, "bg_level_star_lock", {200, 67});
  starSprite->offset = {side * 150, -32};  // clear of the name above
  AddButton(star, {540, 150}, card, "LevelClick");

  info->light = AddSprite(MakeObject(w, "light", star, {0, 0, 2}), "card_level", {540, 150});
  const TextAlign align = right ? TextAlign::Right : TextAlign::Left;
  info->ID = Line(w, star, "ID", {-side * 215, 0, -1}, "1", 64, kCyan);
  info->NAMESONG = Line(w, star, "NAMESONG", {-side * 175, 28, -1}, "", 31, kWhite, align);
  info->PERFECTPERCENT =
      Line(w, star, "PERFECTPERCENT", {-side * 175, -28, -1}, "0% PERFECT", 24, kMagenta, align);
  info->PRICE = Line(w, star, "PRICE", {side * 170, 38, -1}, "0", 28, kGold);
  AddSprite(MakeObject(w, "Diamond", &info->PRICE->gameObject(), {-58, 0, 0}), "icon_diamond",
            {34, 34});
  info->PRICE->gameObject().SetActive(false);
  // A player's song has an x in the card's outer top corner, clear of the stars below it.
  // Its hit area, a thumb's side, reaches out past the corner rather than in over the tempo
  // beside it, which would take the presses on the part they shared.
  constexpr float kRemoveX = 236, kTempoX = 150, kTempoWidth = 118;
  GameObject* remove = RoundButton(w, star, "Remove", {side * kRemoveX, 46, -2}, "button_close",
                                   40, card, "RemoveClick");
  const float tempoEdge = kTempoX + kTempoWidth / 2;
  remove->GetComponent<Button>()->offset = {side * std::max(0.0f, tempoEdge + kThumb / 2 - kRemoveX), 0};
  remove->SetActive(false);
  info->Remove = remove;
  // A player's song shows its tempo beside the x (a tap there corrects it) and a switch of
  // its three maps under its percent.
  GameObject* tempo = TextButton(w, star, "Tempo", {side * kTempoX, 52, -2}, "", card,
                                 "TempoClick", {kTempoWidth, 30}, 18);
  info->TEMPO = tempo->FindChild("Label")->GetComponent<TextMesh>();
  tempo->SetActive(false);
  info->Tempo = tempo;
  constexpr float kSwitchY = -60;
  GameObject* switcher = MakeObject(w, "Difficulty", star, {-side * 85, kSwitchY, -2});
  const char* labels[] = {"EASY", "NORMAL", "HARD"};
  const char* handlers[] = {"DifficultyClick0", "DifficultyClick1", "DifficultyClick2"};
  for (int d = 0; d < 3; ++d) {
    GameObject* b = TextButton(w, switcher, labels[d], {(d - 1) * 92.0f, 0, 0}, labels[d], card,
                               handlers[d], {88, 26}, 16);
    info->DifficultyButtons[d] = b;
  }
  switcher->SetActive(false);
  info->Difficulty = switcher;
  // The records: above the name, clear of a player's song's tempo and x.
  GameObject* records = TextButton(w, star, "Records", {side * 5, 58, -2}, "RECORDS", card,
                                   "RecordsClick", {220, 26}, 16);
  info->RECORDS = records->FindChild("Label")->GetComponent<TextMesh>();
  records->SetActive(false);
  info->Records = records;
  // EXPORT hangs under the card, a thumb's reach below the switch: the card's own rows hold
  // its name, tempo, percent, switch and stars already.
  constexpr float kUnderY = kSwitchY - kThumb;  // the hit areas touch, neither takes the other's
  GameObject* share = TextButton(w, star, "Export", {0, kUnderY, -2}, "EXPORT", card,
                                 "ExportClick", {130, 34}, 24);
  share->SetActive(false);
  info->Export = share;
  GameObject* practice = TextButton(w, star, "Practice", {-side * 170, kUnderY, -2}, "PRACTICE",
                                    card, "PracticeClick", {160, 34}, 24);
  practice->SetActive(false);
  info->Practice = practice;
  info->BG_Star = starSprite;
  card->SetActive(false);  // a template: the menu copies it, it never shows itself
  return card;
}

// The rate card: the list's fixed first child.
GameObject* RateCard(World& w, GameObject* content) {
  GameObject* card = MakeObject(w, "RateCard", content);
  auto* rate = card->AddComponent<InfoRate>();
  GameObject* index = MakeObject(w, "ScaleIndex", card);
  AddSprite(index, "card_level", {540, 150});
  AddButton(index, {540, 150}, card, "RateClick");
  rate->ScaleIndex = index;
  rate->RateUs = Line(w, index, "RateUs", {0, 22, -1}, "Enjoying zigbeat? Rate it!", 34, kCyan);
  rate->Thank = Line(w, index, "Thank", {0, -28, -1}, "Thank you for playing", 24, kDim);
  return card;
}

// ---------------------------------------------------------------- panels

GameObject* BuildCharacterShop(World& w, GameObject* canvas) {
  GameObject* panel = PanelRoot(w, canvas, "SHOPCHAR", kPanelZ);
  auto* shop = panel->AddComponent<SHOPCHAR>();
  std::array<InfoCharShop*, 17> cards{};
  // Four columns of five rows on a panel taller than the others: a name and a price at the
  // least letter size need a column of 150 ("Neon Ring" is 139 wide).
  for (int id = 0; id < 17; ++id) {
    const float x = -225.0f + 150.0f * static_cast<float>(id % 4);
    const float y = 340.0f - 175.0f * static_cast<float>(id / 4);
    GameObject* card = MakeObject(w, "Char" + std::to_string(id), panel, {x, y, 0});
    auto* info = card->AddComponent<InfoCharShop>();
    info->id = id;
    info->price = kCharPrices[static_cast<size_t>(id)];
    // The card takes presses down to its price.
    AddButton(card, {146, 166}, card, "CharClick")->offset = {0, -30};
    info->Frame = AddSprite(MakeObject(w, "Frame", card, {0, 0, 1}), "frame_char_lock", {96, 96});
    if (id == 0) {
      Line(w, card, "Pic", {0, 4, -1}, "?", 52, kCyan);
    } else {
      AddSprite(MakeObject(w, "Pic", card, {0, 0, -1}), "char_" + std::to_string(id), {74, 74});
    }
    GameObject* price = MakeObject(w, "Price", card, {12, -106, -1});
    const std::string priceText = id == 0 ? "" : std::to_string(info->price);
    AddText(price, priceText, kLeastLetters + 2, kGold);
    // Left of the digits (18 units each at this size), with a little room between.
    const float iconX = -(9.0f * static_cast<float>(priceText.size()) + 21);
    if (id != 0)
      AddSprite(MakeObject(w, "Diamond", price, {iconX, 0, 0}), "icon_diamond", {26, 26});
    // Below the selection ring's reach, so the turning ring never covers the name.
    Line(w, card, "Name", {0, -74, -0.5f}, kCharNames[static_cast<size_t>(id)], kLeastLetters,
         kDim);
    cards[static_cast<size_t>(id)] = info;
  }
  // The last child is not a card: the backdrop, the title, the close button and the frame.
  GameObject* chrome =
      Chrome(w, panel, "CHARACTERS", panel, "ButtonShopCharHide", kCharacterShopSize);
  GameObject* frame = MakeObject(w, "FrameSelected", chrome, {0, 0, -10});
  AddSprite(frame, "frame_select", {108, 108});
  shop->FrameSelected = frame;
  for (InfoCharShop* card : cards) {
    card->FrameSelected = frame;
    card->Price = card->gameObject().FindChild("Price");
  }
  panel->SetActive(false);
  return panel;
}

GameObject* BuildMapShop(World& w, GameObject* canvas) {
  GameObject* panel = PanelRoot(w, canvas, "SHOPMAP", kPanelZ);
  auto* shop = panel->AddComponent<SHOPMAP>();
  Chrome(w, panel, "MAPS", panel, "ButtonShopMapHide");
  AddSprite(MakeObject(w, "Map", panel, {0, 120, 0}), "menu_map_card", {300, 300});
  GameObject* frame = MakeObject(w, "FrameSelected", panel, {0, 120, -10});
  AddSprite(frame, "frame_select", {360, 360});
  shop->FrameSelected = frame;
  Line(w, panel, "MapName", {0, -110, -1}, "Neon Night", 38, kWhite);
  Line(w, panel, "MapNote", {0, -160, -1}, "the map every song is played on", 24, kDim);
  Line(w, panel, "Soon", {0, -280, -1}, "More maps soon", 36, kMagenta);
  panel->SetActive(false);
  return panel;
}

// The diamond gift and the add-gems pop-up show what the ad manager pays for a video.
const std::string kVideoDiamondsText =
    std::to_string(DATAMANAGER::kVideoRewardDiamonds) + " diamonds";

struct MissionRow {
  int id, target, reward;
  const char* text;
};
// Kinds by id: 1 a welcome gift, 2 three stars on a song, 3-5 unlocked songs, 6-8 owned
// characters (1 to 15).
constexpr std::array<MissionRow, 8> kMissions = {{
    {1, 0, 50, "Welcome gift"},
    {2, 0, 100, "3 stars on a song"},
    {3, 2, 50, "Unlock 2 songs"},
    {4, 4, 100, "Unlock 4 songs"},
    {5, 8, 200, "Unlock 8 songs"},
    {6, 2, 50, "Own 2 characters"},
    {7, 5, 150, "Own 5 characters"},
    {8, 10, 300, "Own 10 characters"},
}};

// RECORDS: a level's ten best games, opened from its card.
GameObject* BuildRecords(World& w, GameObject* canvas) {
  GameObject* panel = PanelRoot(w, canvas, "RECORDS", kPanelZ);
  auto* records = panel->AddComponent<RecordsPanel>();
  // The panel wakes only when first shown; the cards reach it from the start.
  RecordIfEmpty(RecordsPanel::ins, records);
  Chrome(w, panel, "RECORDS", panel, "ButtonRecordsHide");
  records->txtTitle = Line(w, panel, "Level", {0, 330, -1}, "", 30, kWhite);
  Line(w, panel, "Heads", {-262, 270, -1}, "       %    STARS   ACC    TIMING   DATE", 18, kDim,
       TextAlign::Left);
  for (int i = 0; i < RecordsPanel::kRows; ++i) {
    const float y = 222 - 52.0f * static_cast<float>(i);
    // The game's line on its row: hiding the row hides both.
    GameObject* row = MakeObject(w, "Row" + std::to_string(i), panel, {0, y, -1});
    AddSprite(MakeObject(w, "Back", row, {0, 0, 2}), "menu_row", {590, 46});
    records->rows.push_back(AddText(MakeObject(w, "Game", row, {-262, 0, -1}), "", 22,
                                    i == 0 ? kGold : kWhite, TextAlign::Left));
  }
  records->txtEmpty = Line(w, panel, "Empty", {0, 120, -1}, "NO GAMES YET", 30, kDim);
  records->objWatchBest = TextButton(w, panel, "WatchBest", {0, -350, -2}, "WATCH BEST", panel,
                                     "ButtonWatchBest", {300, 80}, 30);
  panel->SetActive(false);
  return panel;
}

GameObject* BuildMissions(World& w, GameObject* canvas) {
  GameObject* panel = PanelRoot(w, canvas, "MISSIONS", kPanelZ);
  auto* missions = panel->AddComponent<MISSION>();
  Chrome(w, panel, "MISSIONS", panel, "ButtonMissionHide");
  GameObject* content = MakeObject(w, "Content", panel, {0, 0, 0});
  missions->Content = content;
  for (size_t k = 0; k < kMissions.size(); ++k) {
    const MissionRow& m = kMissions[k];
    GameObject* card = MakeObject(w, "Mission" + std::to_string(m.id), content,
                                  {0, 310 - 96.0f * static_cast<float>(k), 0});
    auto* info = card->AddComponent<infoMission>();
    info->id = m.id;
    info->iTargetMission = m.target;
    info->iRewardDiamond = m.reward;
    AddSprite(MakeObject(w, "Row", card, {0, 0, 1}), "menu_row", {590, 88});
    info->txtMissTarget =
        Line(w, card, "Target", {-260, 16, -1}, m.text, 26, kWhite, TextAlign::Left);
    GameObject* reward = MakeObject(w, "Reward", card, {-228, -22, -1});
    AddText(reward, "+" + std::to_string(m.reward), kLeastLetters, kGold, TextAlign::Left);
    AddSprite(MakeObject(w, "Diamond", reward, {-18, 0, 0}), "icon_diamond", {24, 24});
    // The count and its "/ target" go together: hiding the count hides both. On the second
    // line, beside the reward, so the button has the room of its word.
    info->txtMissonOn = Line(w, card, "Progress", {-40, -22, -1}, "0", 28, kCyan, TextAlign::Right);
    if (m.id >= 2)
      Line(w, &info->txtMissonOn->gameObject(), "Of", {4, 0, 0},
           "/ " + std::to_string(m.id == 2 ? 1 : m.target), 28, kDim, TextAlign::Left);
    GameObject* button = MakeObject(w, "Button", card, {185, 0, -1});
    info->sprButtonClick = AddSprite(button, "menu_button_locked", kCardButtonSize);
    AddButton(button, ThumbSized(kCardButtonSize), card, "ClickWatchAds");
    Line(w, button, kButtonLabelObject, {0, 0, -1}, "", kLeastLetters, kWhite);
  }
  panel->SetActive(false);
  return panel;
}

GameObject* BuildRewards(World& w, GameObject* canvas) {
  GameObject* panel = PanelRoot(w, canvas, "REWARDS", kRewardsZ);
  auto* rewards = panel->AddComponent<REWARD>();
  Chrome(w, panel, "FREE GIFTS", panel, "ButtonRewardHide");
  GameObject* content = MakeObject(w, "Content", panel, {0, 0, 0});
  rewards->Content = content;
  constexpr std::array<int, 4> kGifts = {0, 5, 9, 13};  // 0: a video's diamonds; others: characters
  for (size_t k = 0; k < kGifts.size(); ++k) {
    const int id = kGifts[k];
    GameObject* card = MakeObject(w, "Gift" + std::to_string(id), content,
                                  {0, 260 - 170.0f * static_cast<float>(k), 0});
    auto* gift = card->AddComponent<InfoFreeGift>();
    gift->id = id;
    AddSprite(MakeObject(w, "Row", card, {0, 0, 1}), "menu_row", {590, 150});
    AddSprite(MakeObject(w, "Pic", card, {-220, 0, -1}),
              id == 0 ? "icon_diamond" : "char_" + std::to_string(id), {100, 100});
    Line(w, card, "Name", {-150, 18, -1},
         id == 0 ? kVideoDiamondsText : std::string(kCharNames[static_cast<size_t>(id)]), 30,
         kWhite, TextAlign::Left);
    Line(w, card, "Note", {-150, -24, -1}, id == 0 ? "for every video" : "new character",
         kLeastLetters, kDim, TextAlign::Left);
    GameObject* button = MakeObject(w, "Button", card, {180, 0, -1});
    gift->sprButtonClick = AddSprite(button, "button_watch_ads", kCardButtonSize);
    AddButton(button, ThumbSized(kCardButtonSize), card, "ClickWatchAds");
    Line(w, button, kButtonLabelObject, {0, 0, -1}, "", kLeastLetters, kWhite);
    // The diamond gift is never reloaded: its picture is set here for good.
    ShowButtonPicture(gift->sprButtonClick,
                      ADSMANAGER::IsCodeGame(w) ? kAdsOffPicture : "button_watch_ads");
  }
  panel->SetActive(false);
  return panel;
}

GameObject* BuildPage(World& w, GameObject* canvas, const char* name, const char* title,
                      GameObject* closeTarget, const char* closeHandler,
                      const std::vector<std::pair<std::string, Color>>& lines, float firstY) {
  GameObject* page = PanelRoot(w, canvas, name, kPageZ);
  Chrome(w, page, title, closeTarget, closeHandler);
  float y = firstY;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].first.empty())
      Line(w, page, ("Line" + std::to_string(i)).c_str(), {0, y, -1}, lines[i].first, 24,
           lines[i].second);
    y -= 40;
  }
  page->SetActive(false);
  return page;
}

// The page's lines that name keys get their words for a touch screen (TouchWords): each
// pair is a line's text as written and its touch form. A line not on the page is left out.
void SayKeysOnTouch(GameObject* page,
                    const std::vector<std::pair<std::string, std::string>>& forms) {
  for (int k = 0; k < page->childCount(); ++k) {
    auto* text = page->GetChild(k)->GetComponent<TextMesh>();
    if (!text) continue;
    for (const auto& [keys, touch] : forms)
      if (text->text == keys) SayOnTouch(text, touch);
  }
}

// The player's own keys, opened from the comfort page: a row per key slot, its keys on a
// button that listens for the next key.
constexpr float kKeysPageZ = kPageZ - 10;  // its veil covers the comfort page
GameObject* BuildKeysPage(World& w, GameObject* canvas) {
  GameObject* page = PanelRoot(w, canvas, "KEYS", kKeysPageZ);
  auto* keys = page->AddComponent<KeysPage>();
  Chrome(w, page, "KEYS", page, "ButtonKeysHide");
  for (int i = 0; i < KeysPage::kSlots; ++i) {
    const Comfort::KeySlot& slot = Comfort::kKeySlots[static_cast<size_t>(i)];
    GameObject* r = MakeObject(w, "Slot" + std::to_string(i), page,
                               {0, 300 - 96.0f * static_cast<float>(i), 0});
    AddSprite(MakeObject(w, "Row", r, {0, 0, 1}), "menu_row", {560, 84});
    Line(w, r, "Label", {-250, 0, -1}, slot.title, 30, kWhite, TextAlign::Left);
    const std::string handler = "ButtonKeySlot" + std::to_string(i);
    GameObject* choice = MakeObject(w, "Choice", r, {110, 0, -1});
    AddSprite(choice, "menu_row", {320, 64});
    AddButton(choice, ThumbSized({320, 64}), page, handler.c_str());
    keys->txtSlots[static_cast<size_t>(i)] = Line(w, choice, "State", {0, 0, -1}, "", 22, kCyan);
  }
  keys->txtNote = Line(w, page, "Note", {0, -200, -1}, "", kLeastLetters, kDim);
  TextButton(w, page, "Default", {0, -300, 0}, "DEFAULT KEYS", page, "ButtonDefaultKeys");
  page->SetActive(false);
  return page;
}

// The comfort and access page, opened from the settings panel: a row per switch, each
// stored at once.
GameObject* BuildComfortPage(World& w, GameObject* canvas, GameObject* keysPage) {
  GameObject* page = PanelRoot(w, canvas, "COMFORT", kPageZ);
  auto* comfort = page->AddComponent<ComfortPage>();
  Chrome(w, page, "COMFORT", page, "ButtonComfortHide");
  float y = 300;
  constexpr float kRowStep = 96;
  auto row = [&](const char* name, const char* label) {
    GameObject* r = MakeObject(w, name, page, {0, y, 0});
    AddSprite(MakeObject(w, "Row", r, {0, 0, 1}), "menu_row", {560, 84});
    Line(w, r, "Label", {-250, 0, -1}, label, 30, kWhite, TextAlign::Left);
    y -= kRowStep;
    return r;
  };
  auto switchRow = [&](const char* name, const char* label, const char* handler,
                       std::function<bool(const World&)> read, std::function<void(bool)> store) {
    GameObject* r = row(name, label);
    GameObject* sw = MakeObject(w, "Switch", r, {110, 0, -1});
    ComfortPage::SwitchRow entry{handler, AddSprite(sw, kSwitchOnPicture, {120, 64}),
                                 Line(w, r, "State", {215, 0, -1}, "On", 30, kWhite),
                                 std::move(read), std::move(store)};
    AddButton(sw, ThumbSized({140, 80}), page, handler);
    comfort->AddSwitch(std::move(entry));
  };
  switchRow("ReducedMotion", "Reduced motion", "ButtonReducedMotion",
            Comfort::StoredReducedMotion, Comfort::StoreReducedMotion);
  auto stored = [](const std::string& key) {
    return [key](const World&) { return DATAMANAGER::getData(key) == 1; };
  };
  auto store = [](const std::string& key) {
    return [key](bool on) { Comfort::StoreSwitch(key, on); };
  };
  switchRow("LowFlash", "Low flash", "ButtonLowFlash", stored(Comfort::KeyLowFlash),
            store(Comfort::KeyLowFlash));
  switchRow("SteadyLine", "Steady line", "ButtonSteadyLine", stored(Comfort::KeySteadyLine),
            store(Comfort::KeySteadyLine));
  // A press steps through the palettes; the row says the one chosen.
  auto choiceRow = [&](const char* name, const char* label, const char* handler,
                       ComfortPage::ChoiceRow entry) {
    GameObject* r = row(name, label);
    GameObject* choice = MakeObject(w, "Choice", r, {150, 0, -1});
    AddSprite(choice, "menu_row", {240, 64});
    AddButton(choice, ThumbSized({240, 64}), page, handler);
    entry.handler = handler;
    entry.txt = Line(w, choice, "State", {0, 0, -1}, "", 26, kWhite);
    comfort->AddChoice(std::move(entry));
  };
  choiceRow("Palette", "Colours", "ButtonPalette",
            {"", {}, [] { return static_cast<int>(Comfort::StoredPalette()); },
             [](int p) { Comfort::StorePalette(static_cast<Palette>(p)); },
             [](int p) { return std::string(PaletteTitle(static_cast<Palette>(p))); },
             kPaletteCount});
  // The player's own keys, on a page of their own.
  GameObject* keysRow = row("Keys", "Keys");
  page->AddComponent<KeysLink>()->page = keysPage->GetComponent<KeysPage>();
  TextButton(w, keysRow, "Choose", {150, 0, -1}, "CHOOSE", page, "ButtonKeys", {240, 64}, 26);
  page->SetActive(false);
  return page;
}

GameObject* BuildSettings(World& w, GameObject* canvas, GameObject* rewards,
                          GameObject* comfort) {
  GameObject* panel = PanelRoot(w, canvas, "SETTING", kPanelZ);
  auto* setting = panel->AddComponent<SETTING>();
  Chrome(w, panel, "SETTINGS", panel, "ButtonSettingHide");
  auto switchRow = [&](const char* name, float y, const char* label, const char* handler,
                       Ref<Sprite>& spr, Ref<TextMesh>& txt) {
    GameObject* row = MakeObject(w, name, panel, {0, y, 0});
    AddSprite(MakeObject(w, "Row", row, {0, 0, 1}), "menu_row", {560, 100});
    Line(w, row, "Label", {-250, 0, -1}, label, 32, kWhite, TextAlign::Left);
    GameObject* sw = MakeObject(w, "Switch", row, {110, 0, -1});
    spr = AddSprite(sw, kSwitchOnPicture, {120, 64}, kSwitchOnColor);
    AddButton(sw, ThumbSized({140, 80}), panel, handler);
    txt = Line(w, row, "State", {230, 0, -1}, "On", 30, kWhite);
  };
  switchRow("SFX", 280, "Sound effects", "ButtonSFX", setting->sprSFX, setting->txtSFX);
  switchRow("Music", 170, "Music", "ButtonMusic", setting->sprMusic, setting->txtMusic);
  // Beside the designed switches: the play scene's early-or-late bar (stored).
  switchRow("HitError", 60, "Hit error bar", "ButtonHitError", setting->sprHitError,
            setting->txtHitError);
  TextButton(w, panel, "Rate", {0, -50, 0}, "Rate zigbeat", panel, "ButtonRate");
  TextButton(w, panel, "Help", {0, -140, 0}, "How to play", panel, "ButtonHelp");
  TextButton(w, panel, "Credits", {0, -230, 0}, "Credits", panel, "ButtonCreadit");
  TextButton(w, panel, "Gifts", {0, -320, 0}, "Free gifts", panel, "ButtonShop");
  // Below the designed entries: the audio offset calibration page (a scene of its own).
  panel->AddComponent<CalibrationLink>();
  // Beside it, the comfort and access page.
  TextButton(w, panel, "AudioOffset", {-128, -410, 0}, "Audio offset", panel, "ButtonCalibration",
             {304, 80});
  panel->AddComponent<ComfortLink>()->page = comfort->GetComponent<ComfortPage>();
  TextButton(w, panel, "Comfort", {156, -410, 0}, "Comfort", panel, "ButtonComfort", {248, 80});

  setting->HELP = BuildPage(w, canvas, "HELP", "HOW TO PLAY", panel, "ButtonHelpHide",
                            {{"The ball runs along a zig-zag track.", kWhite},
                             {"Tap at every corner to turn it.", kWhite},
                             {"", kWhite},
                             {"A star a third of the way along,", kCyan},
                             {"a second at two thirds,", kCyan},
                             {"the third for reaching the end.", kCyan},
                             {"PERFECT and GREAT taps win diamonds.", kCyan},
                             {"", kWhite},
                             {"Keys", kMagenta},
                             {"Space, a click or a touch: tap", kWhite},
                             {"P or Escape: pause   R: restart", kWhite},
                             {"Up / Down: choose a song", kWhite},
                             {"Enter or Space: play it", kWhite},
                             {"Escape: close the open panel", kWhite},
                             {"F11: full screen", kWhite}},
                            300);
  SayKeysOnTouch(setting->HELP.get(),
                 {{"Keys", "Touch"},
                  {"Space, a click or a touch: tap", "Tap: turn the ball"},
                  {"P or Escape: pause   R: restart", "The top left button: pause"},
                  {"Up / Down: choose a song", "Drag: scroll the songs"},
                  {"Enter or Space: play it", "Tap a song's card: play it"},
                  {"Escape: close the open panel", "Tap the close button: close"},
                  {"F11: full screen", "Hold the phone upright"}});
  setting->CREDIT = BuildPage(w, canvas, "CREDIT", "CREDITS", panel, "ButtonCreditHide",
                              {{"zigbeat, a one-touch rhythm game", kCyan},
                               {"", kWhite},
                               {"Built with", kMagenta},
                               {"SDL2, SDL2_image, SDL2_ttf (zlib licence)", kWhite},
                               {"OpenAL Soft (LGPL 2.1)", kWhite},
                               {"libsndfile (LGPL 2.1)", kWhite},
                               {"SQLite (public domain)", kWhite},
                               {"Box2D (MIT)", kWhite},
                               {"nlohmann/json (MIT)", kWhite},
                               {"aubio, your songs' beats (GPL 3)", kWhite},
                               {"libebur128, their loudness (MIT)", kWhite},
                               {"FluidSynth, the songs (LGPL 2.1)", kWhite},
                               {"GoogleTest (BSD 3-Clause)", kWhite},
                               {"DejaVu Sans font (Bitstream Vera)", kWhite},
                               {"", kWhite},
                               {"Songs rendered with the FluidR3 GM", kMagenta},
                               {"soundfont by Frank Wen (MIT licence)", kMagenta}},
                              320);
  setting->REWARD = rewards;
  panel->SetActive(false);
  return panel;
}

// A pop-up's frame: a veil that dims the screen and takes the presses aimed below, and the
// pop-up's picture.
GameObject* PopupFrame(World& w, GameObject* canvas, const char* name) {
  GameObject* popup = MakeObject(w, name, canvas, {0, 0, kPopupZ});
  GameObject* veil = MakeObject(w, "Veil", popup, {0, 0, 4});
  AddSprite(veil, "menu_dim", kScreen, {0.01f, 0.0f, 0.05f, 0.7f});
  AddButton(veil, kScreen, nullptr, "");
  AddSprite(MakeObject(w, "Popup", popup, {0, 0, 3}), "popup", {560, 360});
  return popup;
}

GameObject* BuildPopup(World& w, GameObject* canvas, const char* name, GameObject* manager,
                       const char* title, const char* text, const char* closeHandler,
                       const char* videoHandler) {
  GameObject* popup = PopupFrame(w, canvas, name);
  // The title keeps clear of the close button in the corner.
  Line(w, popup, "Title", {0, 110, -1}, title, 26, kCyan);
  Line(w, popup, "Text", {0, 30, -1}, text, 26, kWhite);
  RoundButton(w, popup, "Close", {232, 134, -2}, "button_close", 60, manager, closeHandler);
  // The note under the video button keeps inside the rim at the least letter size.
  if (videoHandler && ADSMANAGER::IsCodeGame(w)) {
    // No video can come: the pop-up says so where its video button would be.
    GameObject* video = MakeObject(w, "Video", popup, {0, -72, -1});
    AddSprite(video, kAdsOffPicture, {200, 72});
    Line(w, video, kButtonLabelObject, {20, 0, -1}, "ADS OFF", 24, kWhite);
    Line(w, popup, "VideoNote", {0, -130, -1}, "this game runs without ads", kLeastLetters, kDim);
  } else if (videoHandler) {
    GameObject* video = MakeObject(w, "Video", popup, {0, -72, -1});
    AddSprite(video, "button_watch_ads", {200, 72});
    AddButton(video, {200, 72}, manager, videoHandler);
    // The word the gifts panel's video buttons carry, right of the picture's play sign.
    Line(w, video, kButtonLabelObject, {20, 0, -1}, "WATCH", 24, kWhite);
    Line(w, popup, "VideoNote", {0, -130, -1}, "a video pays " + kVideoDiamondsText, kLeastLetters,
         kDim);
  } else {
    TextButton(w, popup, "Ok", {0, -72, -1}, "OK", manager, closeHandler)
        ->SetLocalScale({0.6f, 1, 1});
  }
  popup->SetActive(false);
  return popup;
}

// ---------------------------------------------------------------- the player's songs


// A phone's thumb: 44 CSS px on a 360 CSS px wide screen are 88 design units. The player's
// songs are a phone player's too: their buttons are at least that tall.
constexpr float kThumbUnits = 88;
GameObject* ThumbButton(World& w, GameObject* parent, const char* name, Vec3 at,
                        const std::string& label, GameObject* target, const char* handler) {
  return TextButton(w, parent, name, at, label, target, handler, {200, kThumbUnits}, 28);
}

// A pop-up of the player's songs: veil, picture and title, its text set when it opens.
GameObject* MySongsPopup(World& w, GameObject* canvas, const char* name, const char* title,
                         Ref<TextMesh>& text, float textY, float textSize) {
  GameObject* popup = PopupFrame(w, canvas, name);
  Line(w, popup, "Title", {0, 120, -1}, title, 28, kCyan);
  text = Line(w, popup, "Text", {0, textY, -1}, "", textSize, kWhite);
  popup->SetActive(false);
  return popup;
}

// The heading over the player's songs, the bar of a song being imported and the three
// pop-ups; the heading waits among the card templates until the list takes it.
void BuildMySongs(World& w, GameObject* canvas, GameObject* templates, GameObject* managerObject,
                  MySongs* mySongs) {
  GameObject* heading = MakeObject(w, kMySongsHeadingObject, templates, {0, 0, 0});
  AddSprite(MakeObject(w, "Row", heading, {0, 0, 1}), "menu_row", {560, 120});
  Line(w, heading, "Title", {0, 22, -1}, "MY SONGS", 46, kCyan);
  Line(w, heading, "Hint", {0, -30, -1}, "Drop a song file here to play it", kLeastLetters, kDim);
  // The page's ways in (a phone drops no files): the phone's file picker for a song, and for
  // a level file. Shown by MySongs.
  TextButton(w, heading, "AddSong", {-140, -36, -2}, "ADD A SONG", managerObject, "ButtonAddSong",
             {264, kThumbUnits}, 28)
      ->SetActive(false);
  TextButton(w, heading, "OpenLevel", {140, -36, -2}, "OPEN A LEVEL", managerObject,
             "ButtonOpenLevel", {264, kThumbUnits}, 28)
      ->SetActive(false);
  heading->SetActive(false);
  mySongs->Heading = heading;

  GameObject* panel = MakeObject(w, "ImportPanel", canvas, {0, 440, kImportPanelZ});
  AddSprite(panel, "menu_row", {600, 130});
  AddButton(panel, {600, 130}, nullptr, "");  // the list below takes no taps through it
  Line(w, panel, "Title", {0, 36, -1}, "Importing your song", 26, kCyan);
  GameObject* bar = MakeObject(w, "Bar", panel, {0, -4, -1});
  auto* fill = bar->AddComponent<ClippedSprite>();
  fill->SetPicture("bar_fill");
  fill->size = {480, 28};
  fill->SetClip({0, 1});
  AddSprite(MakeObject(w, "Back", bar, {0, 0, 1}), "bar_back", {480, 28});
  mySongs->ImportBar = fill;
  mySongs->ImportStep = Line(w, panel, "Step", {0, -40, -1}, "", kLeastLetters, kDim);
  panel->SetActive(false);
  mySongs->ImportPanel = panel;

  GameObject* failed = MySongsPopup(w, canvas, "IMPORTFAILED", "CANNOT IMPORT THIS SONG",
                                    mySongs->ImportFailedText, 20, 20);
  ThumbButton(w, failed, "Ok", {0, -120, -1}, "OK", managerObject, "ButtonImportFailedHide");
  mySongs->ImportFailed = failed;

  GameObject* ask =
      MySongsPopup(w, canvas, "REMOVESONG", "REMOVE THIS SONG?", mySongs->RemoveAskName, 45, 24);
  Line(w, ask, "Note", {0, -30, -1}, "its level and its stars go too", kLeastLetters, kDim);
  ThumbButton(w, ask, "Yes", {-120, -120, -1}, "REMOVE", managerObject, "ButtonRemoveYes");
  ThumbButton(w, ask, "No", {120, -120, -1}, "KEEP", managerObject, "ButtonRemoveNo");
  mySongs->RemoveAsk = ask;

  GameObject* already = MySongsPopup(w, canvas, "ALREADYIMPORTED", "ALREADY IMPORTED",
                                     mySongs->AlreadyAskName, 45, 24);
  Line(w, already, "Note", {0, -30, -1}, "this song is one of your levels", 20, kDim);
  TextButton(w, already, "Again", {-125, -120, -1}, "IMPORT AGAIN", managerObject,
             "ButtonImportAgain", {230, kThumbUnits}, 24);
  TextButton(w, already, "Cancel", {125, -120, -1}, "CANCEL", managerObject, "ButtonImportAgainNo",
             {230, kThumbUnits}, 24);
  mySongs->AlreadyAsk = already;

  GameObject* tempo =
      MySongsPopup(w, canvas, "TEMPOASK", "THE SONG'S TEMPO", mySongs->TempoAskName, 60, 22);
  RoundButton(w, tempo, "Close", {238, 138, -2}, "button_close", 60, managerObject,
              "ButtonTempoNo");
  ThumbButton(w, tempo, "Twice", {-120, -30, -1}, "\u00d72", managerObject, "ButtonTempoTwice");
  ThumbButton(w, tempo, "Half", {120, -30, -1}, "\u00f72", managerObject, "ButtonTempoHalf");
  ThumbButton(w, tempo, "ThreeHalves", {-120, -125, -1}, "\u00d73/2", managerObject,
              "ButtonTempoThreeHalves");
  ThumbButton(w, tempo, "AsHeard", {120, -125, -1}, "AS HEARD", managerObject,
              "ButtonTempoAsHeard");
  mySongs->TempoAsk = tempo;

  // A laid song before it is kept: its tempo and its maps' corners.
  GameObject* preview = MySongsPopup(w, canvas, "IMPORTPREVIEW", "KEEP THIS SONG?",
                                     mySongs->PreviewAskName, 70, 24);
  mySongs->PreviewAskTempo = Line(w, preview, "Tempo", {0, 20, -1}, "", 30, kWhite);
  mySongs->PreviewAskCorners = Line(w, preview, "Corners", {0, -30, -1}, "", 20, kDim);
  TextButton(w, preview, "PreviewKeep", {-125, -120, -1}, "KEEP", managerObject,
             "ButtonPreviewKeep", {230, kThumbUnits}, 24);
  TextButton(w, preview, "PreviewCancel", {125, -120, -1}, "CANCEL", managerObject,
             "ButtonPreviewCancel", {230, kThumbUnits}, 24);
  mySongs->PreviewAsk = preview;
}

// The song list: a scroll area over the content the cards are laid into, the rate card first.
struct SongList {
  ScrollArea* area;
  GameObject* content;
};

SongList BuildSongList(World& w, GameObject* canvas) {
  GameObject* view = MakeObject(w, "ScrollView", canvas, {0, 0, 0});
  auto* area = view->AddComponent<ScrollArea>();
  area->viewSize = kListView;
  GameObject* content = MakeObject(w, kMenuContentObject, view, {0, 0, 0});
  auto* layout = content->AddComponent<LayoutContainer>();
  layout->itemSize = {720, kMenuCardLength};
  area->content = content;
  // The length that lets the last card reach the rest y: the view plus the rest offset;
  // every card adds its own length.
  area->contentLength = kListView.y + kMenuCardRestY;
  layout->Append(RateCard(w, content));
  return {area, content};
}

// The header: diamonds and the panel buttons.
void BuildHeader(World& w, GameObject* canvas, GameObject* managerObject, MENUGAMEMANAGER* menu) {
  GameObject* header = MakeObject(w, "Header", canvas, {0, kHeaderY, -5});
  AddSprite(header, "menu_header", {720, 120});
  AddButton(header, {720, 120}, nullptr, "");  // the header takes its presses from the list below
  AddSprite(MakeObject(w, "Diamond", header, {-316, 0, -1}), "icon_diamond", {52, 52});
  menu->txtDiamondMenu =
      Line(w, header, "Diamonds", {-282, 0, -1}, "0", 40, kWhite, TextAlign::Left);
  RoundButton(w, header, "Shop", {-60, 0, -1}, "button_shop", 80, managerObject,
              "ButtonShopCharShow");
  RoundButton(w, header, "MapShop", {33, 0, -1}, "button_mapshop", 80, managerObject,
              "ButtonShopMapShow");
  RoundButton(w, header, "Missions", {126, 0, -1}, "button_mission", 80, managerObject,
              "ButtonMissionShow");
  RoundButton(w, header, "Gifts", {219, 0, -1}, "button_gift", 80, managerObject,
              "ButtonRewardShow");
  RoundButton(w, header, "Settings", {312, 0, -1}, "button_setting", 80, managerObject,
              "ButtonSettingShow");
}

// The cross-promotion panel, moved along x by the manager: a strip in the foot below the
// song list's view (the list is drawn clipped to it), so it never covers a card.
GameObject* BuildCrossPromotion(World& w, GameObject* canvas, GameObject* managerObject) {
  GameObject* ads = MakeObject(w, "ADSMYGAME", canvas, {475, kFootY, -6});
  constexpr float dx = kAdsMyGameShift;
  AddSprite(ads, "ads_my_game", {kAdsMyGameSize.x, kAdsMyGameSize.y})->offset = {dx, 0};
  AddButton(ads, kAdsMyGameSize, managerObject, "ButtonDownloadMyGame")->offset = {dx, 0};
  // Beside the icon (43 wide at the left), the words at the least letter size, 16 units
  // short of the screen's edge.
  Line(w, ads, "Offer", {dx - 50, 18, -1}, "New game", kLeastLetters, kCyan, TextAlign::Left);
  Line(w, ads, "Get", {dx - 50, -18, -1}, "Get it free", kLeastLetters, kWhite, TextAlign::Left);
  // On the icon's corner, clear of the words, inside the strip's rim.
  RoundButton(w, ads, "Close", {dx - kAdsMyGameSize.x / 2 + 22, kAdsMyGameSize.y / 2 - 22, -2},
              "button_close", 34, managerObject, "ButtonCloseMyGame");
  return ads;
}

// The how-to-play card fades in as the play scene's loading card looks, so the scene
// change shows no seam. Returns the card's picture, which the parts fade with.
Sprite* BuildHowToPlayCard(World& w, GameObject* canvas) {
  GameObject* how = MakeObject(w, "BGLoadHowToPlay", canvas, {0, 0, kHowToPlayZ});
  auto* howSprite = AddSprite(how, "bg_boot", kScreen, {1, 1, 1, 0});
  AddButton(how, kScreen, nullptr, "");  // once a song is starting, the cards below take no taps
  auto fadeWith = [&](GameObject* part) { part->AddComponent<FadeFollow>()->source = howSprite; };
  GameObject* howPicture = MakeObject(w, "HowToPlayPicture", how, {0, 120, -1});
  AddSprite(howPicture, "how_to_play", {560, 560}, {1, 1, 1, 0});
  fadeWith(howPicture);
  fadeWith(
      &Line(w, how, "HowToPlayTitle", {0, -250, -1}, "TAP AT EVERY CORNER", 44, {0.8f, 1, 1, 0})
           ->gameObject());
  fadeWith(
      &Line(w, how, "HowToPlayHint", {0, -320, -1}, "Space, click or touch", 32, {0.7f, 0.7f, 1, 0})
           ->gameObject());
  how->SetActive(false);
  return howSprite;
}

// The panels, pages and pop-ups the manager opens, each made hidden.
struct MenuPanels {
  GameObject* shopChar;
  GameObject* shopMap;
  GameObject* missions;
  GameObject* records;
  GameObject* rewards;
  GameObject* setting;
  GameObject* comfort;  // the settings panel's comfort and access page
  GameObject* keys;     // the comfort page's page of the player's own keys
  GameObject* connectFail;
  GameObject* addGem;
};

MenuPanels BuildPanels(World& w, GameObject* canvas, GameObject* managerObject) {
  MenuPanels panels;
  panels.shopChar = BuildCharacterShop(w, canvas);
  panels.shopMap = BuildMapShop(w, canvas);
  panels.missions = BuildMissions(w, canvas);
  panels.records = BuildRecords(w, canvas);
  panels.rewards = BuildRewards(w, canvas);
  panels.keys = BuildKeysPage(w, canvas);
  panels.comfort = BuildComfortPage(w, canvas, panels.keys);
  panels.setting = BuildSettings(w, canvas, panels.rewards, panels.comfort);
  // Without ads a video button cannot bring a video: the pop-ups say so instead.
  const bool adsOff = ADSMANAGER::IsCodeGame(w);
  panels.connectFail =
      BuildPopup(w, canvas, "CONNECTFAIL", managerObject, adsOff ? "ADS ARE OFF" : "NO VIDEO",
                 adsOff ? "This game runs without ads:\nno video can play."
                        : "No video is ready yet.\nTry again soon.",
                 "OFFConnectFail", nullptr);
  panels.addGem =
      BuildPopup(w, canvas, "ADDGEM", managerObject, "NOT ENOUGH DIAMONDS",
                 adsOff ? "Win songs for more diamonds." : "Watch a video\nfor more diamonds?",
                 "OFFAddGemFail", "ADDGemClick");
  return panels;
}

// The keys: the song list's scrolling, and Escape closing the open panel, the nearest first.
void BuildMenuKeys(GameObject* managerObject, ScrollArea* area, const MenuPanels& panels,
                   const MySongs& mySongs) {
  auto* keys = managerObject->AddComponent<MenuKeys>();
  keys->scrollArea = area;
  keys->cardLength = kMenuCardLength;
  keys->cardRestY = kMenuCardRestY;
  GameObject* setting = panels.setting;
  auto* settingPanel = setting->GetComponent<SETTING>();
  keys->closers = {
      {panels.connectFail, managerObject, "OFFConnectFail"},
      {panels.addGem, managerObject, "OFFAddGemFail"},
      {mySongs.ImportFailed, managerObject, "ButtonImportFailedHide"},
      {mySongs.RemoveAsk, managerObject, "ButtonRemoveNo"},
      {mySongs.AlreadyAsk, managerObject, "ButtonImportAgainNo"},
      {mySongs.TempoAsk, managerObject, "ButtonTempoNo"},
      {mySongs.PreviewAsk, managerObject, "ButtonPreviewCancel"},
      {settingPanel->HELP, setting, "ButtonHelpHide"},
      {settingPanel->CREDIT, setting, "ButtonCreditHide"},
      {panels.keys, panels.keys, "ButtonKeysHide"},
      {panels.comfort, panels.comfort, "ButtonComfortHide"},
      {panels.rewards, panels.rewards, "ButtonRewardHide"},
      {panels.shopChar, panels.shopChar, "ButtonShopCharHide"},
      {panels.shopMap, panels.shopMap, "ButtonShopMapHide"},
      {panels.missions, panels.missions, "ButtonMissionHide"},
      {panels.records, panels.records, "ButtonRecordsHide"},
      {setting, setting, "ButtonSettingHide"},
  };
}

}  // namespace

int MenuCharacterPrice(int id) {
  return id >= 0 && id < 17 ? kCharPrices[static_cast<size_t>(id)] : 0;
}

void BuildMenuScene(World& w) {
  World::AwakeBatch batch(w);

  w.CreateObject("Main Camera")->AddComponent<Camera>();
  GameObject* canvas = w.CreateObject("Canvas");
  canvas->AddComponent<UiLayer>();
  AddSprite(MakeObject(w, "Background", canvas, {0, 0, 100}), "bg_boot", kScreen);

  // The scroll area comes before the manager, so that it takes the content's top as its
  // rest before the manager scrolls to the last song.
  const SongList list = BuildSongList(w, canvas);

  GameObject* templates = MakeObject(w, "CardTemplates", canvas, {0, 0, 0});
  GameObject* levelL = LevelTemplate(w, templates, "LevelL", false);
  GameObject* levelR = LevelTemplate(w, templates, "LevelR", true);

  GameObject* managerObject = w.CreateObject(kMenuManagerObject);
  auto* menu = managerObject->AddComponent<MENUGAMEMANAGER>();
  auto* mySongs = managerObject->AddComponent<MySongs>();

  BuildHeader(w, canvas, managerObject, menu);
  GameObject* ads = BuildCrossPromotion(w, canvas, managerObject);

  const MenuPanels panels = BuildPanels(w, canvas, managerObject);
  BuildMySongs(w, canvas, templates, managerObject, mySongs);

  Sprite* howSprite = BuildHowToPlayCard(w, canvas);
  auto* fade = AddSprite(MakeObject(w, "BGLoadMenu", canvas, {0, 0, kFadeZ}), "menu_dim", kScreen,
                         {0, 0, 0, 1});

  menu->SHOPCHAR = panels.shopChar;
  menu->SHOPMAP = panels.shopMap;
  menu->SETTING = panels.setting;
  menu->MISSIONS = panels.missions;
  menu->REWARDS = panels.rewards;
  menu->CONNECTFAIL = panels.connectFail;
  menu->ADDGEM = panels.addGem;
  menu->LevelL = levelL;
  menu->LevelR = levelR;
  menu->Content = list.content;
  menu->ADSMYGAME = ads;
  menu->scrollArea = list.area;
  menu->BGLoadMenu = fade;
  menu->BGLoadHowToPlay = howSprite;

  BuildMenuKeys(managerObject, list.area, panels, *mySongs);
}

}  // namespace zb
