/*
 * Runs the menu from its opening to the start of a level. Start launches OpenMenu, which builds
 * the cards through LoadDataMenu, then fades the overlay and slides the panel in, one step a
 * frame. Cards are copies of two scene templates, and each points at its catalogue record. A
 * chosen card leads to LevelClickPlayGame, whose routine ends by loading the play scene. The
 * remaining handlers play the click, show or hide a panel, and have some panels refresh their
 * content.
 */
#include "menu/menu_game_manager.h"

#include <string>

#include "ads/ads_manager.h"
#include "audio/audio_manager.h"
#include "audio/music_manager.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "data/get_data_on_game.h"
#include "data/scene_names.h"
#include "menu/free_gift.h"
#include "menu/info_level.h"
#include "menu/menu_calls.h"
#include "menu/mission.h"
#include "menu/my_songs.h"
#include "menu/shop_char.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/self_reference.h"
#include "platform/sprite.h"
#include "platform/templates.h"
#include "platform/text_mesh.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace zb {
namespace {

void SetShown(const Ref<GameObject>& o, bool shown) {
  if (GameObject* g = o.get()) g->SetActive(shown);
}

}  // namespace

Ref<MENUGAMEMANAGER> MENUGAMEMANAGER::ins;

MENUGAMEMANAGER::MENUGAMEMANAGER() {
  RegisterMethod("ButtonShopCharShow", [this] { ButtonShopCharShow(); });
  RegisterMethod("ButtonShopMapShow", [this] { ButtonShopMapShow(); });
  RegisterMethod("ButtonSettingShow", [this] { ButtonSettingShow(); });
  RegisterMethod("ButtonMissionShow", [this] { ButtonMissionShow(); });
  RegisterMethod("ButtonRewardShow", [this] { ButtonRewardShow(); });
  RegisterMethod("OFFConnectFail", [this] { OFFConnectFail(); });
  RegisterMethod("OFFAddGemFail", [this] { OFFAddGemFail(); });
  RegisterMethod("ADDGemClick", [this] { ADDGemClick(); });
  RegisterMethod("ButtonDownloadMyGame", [this] { ButtonDownloadMyGame(); });
  RegisterMethod("ButtonCloseMyGame", [this] { ButtonCloseMyGame(); });
}

MENUGAMEMANAGER::~MENUGAMEMANAGER() = default;

void MENUGAMEMANAGER::Awake() {
  RecordIfEmpty(ins, this);
}

void MENUGAMEMANAGER::Start() {
  // The ad manager gets two callbacks, each paired with this object: one opens the no-connection
  // pop-up, the other redraws the diamonds. They are registered before OpenMenu, which may already
  // ask for an ad.
  ADSMANAGER::RegisterMenu({this, [this] { setConnectFailed(true); }},
                           {this, [this] { UpdateDiamond(); }});
  StartRoutine(OpenMenu());
}

Routine MENUGAMEMANAGER::OpenMenu() {
  if (GameObject* panel = ADSMYGAME.get()) {
    Vec3 p = panel->position();
    panel->SetPosition({static_cast<float>(xOldAdsMyGame), p.y, p.z});
  }
  // Comes before the first wait, so the list is built and scrolled and the song started while the
  // overlay is still opaque.
  LoadDataMenu();
  if (!ADSMANAGER::IsCodeGame(world()) && ADSMANAGER::isAdsOpenGame)
    if (ADSMANAGER* ads = ADSMANAGER::instance.get()) ads->ShowInterstitial();
  // The overlay ends at alpha 0.04, still shown, as designed.
  for (int i = 25; i > 0; --i) {
    co_await WaitFrameTime{};
    if (Sprite* bg = BGLoadMenu.get()) bg->SetColor({0, 0, 0, static_cast<float>(i) / 25.0f});
  }
  // The slide keeps its own x: a close during the slide is undone by the next step.
  for (int x = xOldAdsMyGame; x > 250; x -= 5) {
    co_await WaitFrameTime{};
    if (GameObject* panel = ADSMYGAME.get()) {
      Vec3 p = panel->position();
      panel->SetPosition({static_cast<float>(x), p.y, p.z});
    }
  }
}

GameObject* MENUGAMEMANAGER::CopyCard(GameObject& cardTemplate,
                                      std::shared_ptr<const ObjectTemplate>& cache) {
  // The template is written out as JSON and parsed once per side; later cards come from the cached
  // result. Changes made to the template object after its side's first copy therefore reach no
  // card. A failed parse leaves the cache empty, so the next call tries again.
  if (!cache)
    cache = TemplateLibrary::Parse(TemplateLibrary::ToJson(cardTemplate).dump(),
                                   "card template " + cardTemplate.name());
  if (!cache) return nullptr;
  return TemplateLibrary::Instantiate(world(), *cache);
}

GameObject* MENUGAMEMANAGER::AddLevelCard(const InfoDataLevel& level) {
  GameObject* content = Content.get();
  auto* container = content ? content->GetComponent<LayoutContainer>() : nullptr;
  if (!container || !LevelL || !LevelR) return nullptr;
  // Both templates are put at the left one's x and y and at the container's depth, so cards of
  // either side start from the same place. This has to precede CopyCard, which captures the
  // position.
  Vec3 at = LevelL->position();
  at.z = container->gameObject().position().z;
  LevelL->SetPosition(at);
  LevelR->SetPosition(at);
  // Cards alternate left and right down the list, the first after the rate card on the left.
  const bool right = container->itemCount() % 2 == 0;
  GameObject* card = CopyCard(right ? *LevelR : *LevelL, right ? levelRTemplate_ : levelLTemplate_);
  if (!card) return nullptr;
  container->Append(card, container->itemCount());
  card->SetActive(true);  // the templates wait inactive in the scene
  if (auto* info = card->GetComponent<InfoLevel>()) {
    // The card keeps this address and copies nothing, so the record must stay in place as long as
    // the card lives. It is set before ShowInfoLevel, which shows nothing without it.
    info->infoDataLevel = &level;
    info->ShowInfoLevel();
  }
  // The scroll range has to grow with the list or the last cards could not be reached: from the
  // 1140 the scene sets, three cards make 2640.
  if (ScrollArea* area = scrollArea.get()) area->contentLength += kMenuCardLength;
  return card;
}

// Searches by the record's id and not by place, so gaps in the ids do no harm. Children without an
// InfoLevel, such as the rate card, are passed over.
GameObject* MENUGAMEMANAGER::CardOf(int32_t id) const {
  GameObject* content = Content.get();
  if (!content) return nullptr;
  for (int k = 0; k < content->childCount(); ++k) {
    GameObject* child = content->GetChild(k);
    auto* info = child->GetComponent<InfoLevel>();
    if (info && info->infoDataLevel && info->infoDataLevel->id == id) return child;
  }
  return nullptr;
}

void MENUGAMEMANAGER::LoadDataMenu() {
  GameObject* content = Content.get();
  // The shipped levels; the player's own follow under their heading.
  for (const InfoDataLevel& level : GetDataOnGame::listLevels)
    if (!IsPlayersLevel(level.id) && !AddLevelCard(level)) break;
  if (MySongs* mySongs = MySongs::ins.get()) mySongs->AddCards();

  const int32_t s = DATAMANAGER::getData(DATAMANAGER::KeySongPlaying);
  if (MUSICMANAGER* music = MUSICMANAGER::ins.get()) {
    const InfoDataLevel* playing = GetDataOnGame::Find(s);
    music->LoadMusic(s, playing ? playing->gain : 1.0f);
    music->PlayMusic();
  }

  if (content) {
    GameObject* child = CardOf(s);
    // No card at the stored id (a catalogue that lost levels, a broken store): the list
    // shows its first card instead.
    if (!child) {
      LogWarning("menu: no level card for the stored last song " + std::to_string(s) +
                 "; showing the first card");
      // Child 0 is the rate card, so the first level is child 1; child 0 is taken only when
      // nothing follows it.
      child = content->GetChild(content->childCount() > 1 ? 1 : 0);
    }
    if (child) {
      Vec3 local = content->localPosition();
      // Sets the offset outright, which is right only while the content still stands at world y 0:
      // a card at y -1500 gives 1600 and comes to rest at 100.
      content->SetLocalPosition({local.x, kMenuCardRestY - child->position().y, local.z});
    }
  }
  UpdateDiamond();
}

void MENUGAMEMANAGER::LevelClickPlayGame() {
  if (AUDIOMANAGER* audio = AUDIOMANAGER::ins.get()) audio->ClipPlay();
  StartRoutine(LoadHowToPlay());
}

// Six frames take the card's alpha from 0 to 1 in steps of 0.2, and the scene loads in the same
// step that reaches 1. The card is activated first because its full-screen button keeps further
// taps off the list.
Routine MENUGAMEMANAGER::LoadHowToPlay() {
  if (Sprite* how = BGLoadHowToPlay.get()) how->gameObject().SetActive(true);
  int i = 0;
  for (;;) {
    co_await WaitFrameTime{};
    if (Sprite* how = BGLoadHowToPlay.get()) how->SetColor({1, 1, 1, static_cast<float>(i) / 5.0f});
    ++i;
    if (i > 5) {
      world().LoadScene(kGameplaySceneFromMenu);
      co_return;
    }
  }
}

void MENUGAMEMANAGER::UpdateDiamond() {
  if (TextMesh* t = txtDiamondMenu.get())
    t->SetText(ShortCount(DATAMANAGER::getData(DATAMANAGER::KeyDiamond)));
}

std::string ShortCount(int64_t count) {
  if (count < 1'000'000) return std::to_string(count);
  // One decimal, cut (never rounded up: 1,999,999 reads 1.9M, not 2.0M).
  const char* unit = count < 1'000'000'000 ? "M" : "B";
  const int64_t base = count < 1'000'000'000 ? 1'000'000 : 1'000'000'000;
  // Integer division counts whole tenths of the unit: 2,147,483,647 / 100,000,000 is 21, shown as
  // "2.1B". A zero tenth is dropped, so 1,000,000 reads "1M".
  const int64_t tenths = count / (base / 10);
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text + unit;
}

void MENUGAMEMANAGER::setConnectFailed(bool isTrue) {
  SetShown(CONNECTFAIL, isTrue);
}

void MENUGAMEMANAGER::setADDGEM(bool isTrue) {
  SetShown(ADDGEM, isTrue);
}

void MENUGAMEMANAGER::ButtonShopCharShow() {
  PlayClick();
  SetShown(SHOPCHAR, true);
  // The last child is the shop's backdrop and not a card, hence the count less one. A card added
  // after the backdrop would miss this refresh.
  if (GameObject* shop = SHOPCHAR.get())
    for (int i = 0; i < shop->childCount() - 1; ++i)
      if (auto* card = shop->GetChild(i)->GetComponent<InfoCharShop>()) card->CheckUnlock();
}

void MENUGAMEMANAGER::ButtonShopMapShow() {
  PlayClick();
  SetShown(SHOPMAP, true);
}

void MENUGAMEMANAGER::ButtonSettingShow() {
  PlayClick();
  SetShown(SETTING, true);
}

void MENUGAMEMANAGER::ButtonMissionShow() {
  PlayClick();
  SetShown(MISSIONS, true);
  if (MISSION* missions = MISSION::ins.get()) missions->LoadMisson();
}

void MENUGAMEMANAGER::ButtonRewardShow() {
  PlayClick();
  SetShown(REWARDS, true);
  if (REWARD* rewards = REWARD::ins.get()) rewards->LoadFreeGift();
}

void MENUGAMEMANAGER::OFFConnectFail() {
  PlayClick();
  setConnectFailed(false);
}

void MENUGAMEMANAGER::OFFAddGemFail() {
  PlayClick();
  setADDGEM(false);
}

void MENUGAMEMANAGER::ADDGemClick() {
  PlayClick();
  ADSMANAGER::OfferReward(1);
  setADDGEM(false);
}

void MENUGAMEMANAGER::ButtonDownloadMyGame() {
  PlayClick();
  OpenStoreLink(world(), GAMEMANAGER::urlAdsMyGame);
}

// Hides by position alone: the panel returns to x 475 and stays active.
void MENUGAMEMANAGER::ButtonCloseMyGame() {
  PlayClick();
  if (GameObject* panel = ADSMYGAME.get()) {
    Vec3 p = panel->position();
    panel->SetPosition({static_cast<float>(xOldAdsMyGame), p.y, p.z});
  }
}

}  // namespace zb
