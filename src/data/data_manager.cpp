/*
 * Reads and writes the player's progress as integers in the store of the world that holds the kept
 * instance, which the static functions reach through InstanceStore. Awake has to run first: it
 * sets that instance, fills a new store with defaults, builds the random pool and then binds the
 * keys, which are themselves read back through the instance. Changes to the diamond balance are
 * gathered with their related writes in a StoreBatch and handed to Commit, so that price and goods
 * cannot part.
 */
#include "data/data_manager.h"

#include "data/comfort.h"

#include <algorithm>
#include <string>

#include "data/info_data_level.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/self_reference.h"
#include "platform/store/progress_store.h"
#include "platform/world.h"

namespace zb {
namespace {

int32_t Read(ProgressStore* store, std::string_view key) {
  return store ? store->GetInt(key) : 0;
}

void Write(ProgressStore* store, std::string_view key, int32_t value) {
  if (store) store->SetInt(key, value);
}

}  // namespace

Ref<DATAMANAGER> DATAMANAGER::instance;

const std::string DATAMANAGER::KeyOpenGame = "Key Open Game";
const std::string DATAMANAGER::KeyLockLevel = "Key Lock Level";
const std::string DATAMANAGER::KeyStarLevel = "Key Star Level";
const std::string DATAMANAGER::KeyPerfect = "Key Perfect";
const std::string DATAMANAGER::KeySongPlaying = "Key Song Playing";
const std::string DATAMANAGER::KeyDiamond = "Key Diamond";
const std::string DATAMANAGER::KeyLockChar = "Key Lock Char";
const std::string DATAMANAGER::KeyCharSelected = "Key Char Selected";
const std::string DATAMANAGER::KeyMissionClaimed = "Key Mission Claimed";
const std::string DATAMANAGER::KeyMissionLock = "Key Mission Lock";
const std::string DATAMANAGER::KeyAudioOffset = "Key Audio Offset";
const std::string DATAMANAGER::KeyHitErrorOff = "Key Hit Error Off";
const std::string DATAMANAGER::KeyPracticeRate = "Key Practice Rate";
const std::string DATAMANAGER::KeyPracticeFrom = "Key Practice From";
const std::string DATAMANAGER::KeyPracticeTo = "Key Practice To";

std::vector<int32_t> DATAMANAGER::lstCharRandom;

ProgressStore* DATAMANAGER::InstanceStore() {
  DATAMANAGER* kept = instance.get();
  return kept ? kept->world().services().store : nullptr;
}

void DATAMANAGER::setData(std::string_view key, int32_t i) {
  Write(InstanceStore(), key, i);
}

int32_t DATAMANAGER::getData(std::string_view key) {
  return Read(InstanceStore(), key);
}

// Clamping happens in 64 bits before the cast, so 5000000000 becomes 300 instead of a wrapped
// number.
int32_t DATAMANAGER::ClampAudioOffsetMs(int64_t ms, std::string_view from) {
  const int64_t clamped = std::clamp<int64_t>(ms, kAudioOffsetMinMs, kAudioOffsetMaxMs);
  if (clamped != ms)
    LogWarning("audio offset " + std::to_string(ms) + " ms from " + std::string(from) +
               " is outside -300 ... 300: using " + std::to_string(clamped) + " ms");
  return static_cast<int32_t>(clamped);
}

int32_t DATAMANAGER::getAudioOffsetMs() {
  // A stored value out of range is corrected for the caller only; the store keeps it, so the
  // warning comes again at the next read.
  return ClampAudioOffsetMs(getData(KeyAudioOffset), "the progress store");
}

int32_t DATAMANAGER::setAudioOffsetMs(int64_t ms) {
  const int32_t stored = ClampAudioOffsetMs(ms, "the calibration");
  setData(KeyAudioOffset, stored);
  return stored;
}

int32_t DATAMANAGER::AudioOffsetMsForRun(const World& world) {
  if (const auto& given = world.run().audioOffsetMs) return *given;
  return getAudioOffsetMs();
}

bool DATAMANAGER::Commit(const StoreBatch& batch) {
  ProgressStore* store = InstanceStore();
  return store ? store->Apply(batch) : true;
}

void DATAMANAGER::AddDiamonds(int64_t amount, const StoreBatch& alongWith) {
  // The limits travel with the addition: a balance of 2147483640 plus 30 ends at 2147483647.
  Commit(StoreBatch().Add(KeyDiamond, amount, 0, kMaxDiamonds).Append(alongWith));
}

bool DATAMANAGER::SpendDiamonds(int32_t price, const StoreBatch& alongWith) {
  // A price of -10 would pass the balance check below and then add 10 diamonds, so it is turned
  // away first.
  if (price < 0) return false;
  // The requirement and the subtraction share one batch, so no other spender can come between
  // them. With 50 held and a price of 80, nothing is written, alongWith included.
  return Commit(StoreBatch()
                    .RequireAtLeast(KeyDiamond, price)
                    .Add(KeyDiamond, -int64_t(price), 0, kMaxDiamonds)
                    .Append(alongWith));
}

bool DATAMANAGER::IsForSale(const InfoDataLevel& level) {
  // A negative price would pay the player for buying; one that was not a whole number in
  // the level file reads as 0 and would give the level away.
  if (level.price < 0 || !level.priceReadable) {
    const std::string why = level.priceReadable
                                ? "price " + std::to_string(level.price) + " is negative"
                                : std::string("price in the level file is not a whole number");
    LogWarning("level " + std::to_string(level.id) + " (\"" + Excerpt(level.name, 60) +
               "\"): its " + why + "; it cannot be bought");
    return false;
  }
  return true;
}

bool DATAMANAGER::BuyLevel(const InfoDataLevel& level) {
  // SpendDiamonds refuses a negative price by itself, but an unreadable one reaches it as 0 and
  // would pass, so this check must stay in front.
  if (!IsForSale(level)) return false;
  return SpendDiamonds(level.price, StoreBatch().Set(KeyLockLevel + std::to_string(level.id), 1));
}

void DATAMANAGER::StoreGameResult(const InfoDataLevel* level, int32_t diamonds, int32_t percent,
                                  int32_t stars, const StoreBatch& alongWith) {
  StoreBatch best;
  // Without a level, only the diamonds and alongWith are stored. The two bests rise separately: 90
  // percent with 2 stars, then 80 with 3, leaves 90 and 3.
  if (level) {
    const std::string id = std::to_string(level->id);
    best.Raise(KeyPerfect + id, percent).Raise(KeyStarLevel + id, stars);
  }
  AddDiamonds(diamonds, best.Append(alongWith));
}

bool DATAMANAGER::ClaimMission(int32_t id, int32_t reward) {
  const std::string claimed = KeyMissionClaimed + std::to_string(id);
  // The claimed mark is both the condition and part of the write, so a second claim finds 1 and
  // pays nothing.
  return Commit(StoreBatch()
                    .RequireOtherThan(claimed, 1)
                    .Add(KeyDiamond, reward, 0, kMaxDiamonds)
                    .Set(claimed, 1));
}

bool DATAMANAGER::UnlockChar(int32_t id, int32_t price) {
  if (price < 0) {
    LogWarning("character " + std::to_string(id) + ": its price " + std::to_string(price) +
               " is negative; cannot be bought");
    return false;
  }
  if (!SpendDiamonds(
          price, StoreBatch().Set(KeyLockChar + std::to_string(id), 1).Set(KeyCharSelected, id)))
    return false;
  // The pool grows only after the purchase went through; the id goes at the end, so ascending
  // order returns with the next load.
  lstCharRandom.push_back(id);
  return true;
}

void DATAMANAGER::LoadRandomChar() {
  LoadRandomCharFrom(InstanceStore());
}

void DATAMANAGER::LoadRandomCharFrom(ProgressStore* store) {
  std::vector<int32_t> pool;
  // Id 0 is left out although the first run marks it owned, because a selection of 0 stands for
  // the random pick itself. With no store the pool ends up empty.
  for (int32_t id = 1; id <= 16; ++id)
    if (Read(store, KeyLockChar + std::to_string(id)) == 1) pool.push_back(id);
  lstCharRandom = std::move(pool);
}

void DATAMANAGER::FirstRunDefaults(ProgressStore& store) {
  store.DeleteAll();
  store.SetInt(KeyLockLevel + "1", 1);
  store.SetInt(KeySongPlaying, 1);
  store.SetInt(KeyLockChar + "0", 1);
  store.SetInt(KeyLockChar + "1", 1);
  store.SetInt(KeyCharSelected, 1);
  store.SetInt(KeyMissionLock + "1", 1);
  store.SetInt(KeyOpenGame, 1);  // last: a run cut short before this starts over next time
}

void DATAMANAGER::Awake() {
  KeepFirst(instance, this);
  // A copy still finishes its creation steps before it goes. They use this object's own world,
  // which for the game is the kept instance's too.
  ProgressStore* store = world().services().store;
  // A read that failed is not a first run: wiping the store on it would lose the player's
  // progress, so the defaults are only written when the marker really is not 1.
  if (store) {
    std::optional<int32_t> opened = store->TryGetInt(KeyOpenGame);
    if (!opened)
      LogWarning("the progress store could not be read; keeping it as it is (no first-run reset)");
    else if (*opened != 1)
      FirstRunDefaults(*store);
  }
  // Comes after the defaults, so that a first run finds character 1 owned and starts with a pool
  // of just that id.
  LoadRandomCharFrom(store);
  // The keys the player chose answer from the first frame on.
  Comfort::ApplyKeys(world());
}

}  // namespace zb
