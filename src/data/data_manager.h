#pragma once
// DATAMANAGER: the stored progress. It holds the key names, runs the first-run
// initialisation, keeps the pool of owned characters for the random pick and buys
// characters. One instance lives for the app run (the boot scene's).
//
// The store holds 32-bit integers under text keys; a key never written reads 0. Keys that
// carry an id have it appended in decimal with nothing between: KeyLockLevel + "1" is
// "Key Lock Level1".
//
// Creation (Awake), in this order, for the kept instance and for a later copy alike:
//   1. no live instance: this one becomes `instance` and survives scene loads; otherwise
//      its object is removed at the end of the frame (the next steps still run);
//   2. unless "Key Open Game" holds 1: every key is deleted, then Key Lock Level1,
//      "Key Song Playing", Key Lock Char0, Key Lock Char1, "Key Char Selected",
//      Key Mission Lock1 and, last, "Key Open Game" are set to 1;
//   3. LoadRandomChar.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/ref.h"
#include "platform/store/progress_store.h"

namespace zb {

struct InfoDataLevel;
class World;

class DATAMANAGER : public Component {
  ZB_COMPONENT(DATAMANAGER)
 public:
  // The kept instance; empty before the first one wakes and once it is destroyed.
  static Ref<DATAMANAGER> instance;

  // Key names (texts with spaces).
  static const std::string KeyOpenGame;        // 1 once the first run's defaults are written
  static const std::string KeyLockLevel;       // + level id: 1 = unlocked
  static const std::string KeyStarLevel;       // + level id: best stars 0..3
  static const std::string KeyPerfect;         // + level id: best perfect percentage
  static const std::string KeySongPlaying;     // id of the level opened last
  static const std::string KeyDiamond;         // diamond balance
  static const std::string KeyLockChar;        // + character id: 1 = owned
  static const std::string KeyCharSelected;    // selected character; 0 = random owned one
  static const std::string KeyMissionClaimed;  // + mission id: 1 = reward claimed
  static const std::string KeyMissionLock;     // + mission id: 1 = reward can be claimed
  // "Key Audio Offset": the player's audio offset in milliseconds, -300 ... 300 (0, the
  // designed game, when never written). No designed key and no key-plus-id is spelt so.
  static const std::string KeyAudioOffset;
  // "Key Hit Error Off": 1 once the player has switched the play scene's hit-error bar off in
  // the settings panel. A key never written reads 0, so the bar is on by default.
  static const std::string KeyHitErrorOff;
  // "Key Practice Rate", "Key Practice From", "Key Practice To" + level id: the level's last
  // practice (PracticeMemory): the rate in percent, the span's corners one up (0: none).
  static const std::string KeyPracticeRate;
  static const std::string KeyPracticeFrom;
  static const std::string KeyPracticeTo;

  // The range of the audio offset, milliseconds.
  static constexpr int32_t kAudioOffsetMinMs = -300;
  static constexpr int32_t kAudioOffsetMaxMs = 300;
  // `ms` brought into the range; a value outside logs one line naming `from` (where the
  // value came from) and the value used.
  static int32_t ClampAudioOffsetMs(int64_t ms, std::string_view from);
  // The stored audio offset, clamped (a stored value out of range logs one line).
  static int32_t getAudioOffsetMs();
  // Stores `ms`, clamped (one line when out of range), and returns the value stored.
  static int32_t setAudioOffsetMs(int64_t ms);
  // The audio offset a game plays with: the one given for this run
  // (RunParameters::audioOffsetMs) when there is one, else the stored one.
  static int32_t AudioOffsetMsForRun(const World& world);

  // Owned characters a random pick may choose (ids 1..16, ascending as built).
  static std::vector<int32_t> lstCharRandom;

  // One integer of the store of the world that holds `instance`, so they work from any
  // component once the data manager exists. With no instance or no store: reads give 0
  // and writes do nothing.
  static void setData(std::string_view key, int32_t i);
  static int32_t getData(std::string_view key);
  // The store of the world that holds `instance` (null with none), for readers of its
  // tables (data/records.h).
  static ProgressStore* store() { return InstanceStore(); }

  // The diamond balance ("Key Diamond") stays within 0 ... kMaxDiamonds whatever is added
  // or spent. Every change of it is one update of the store, together with the writes that
  // belong to it, worked out by the store itself: a second game on the same data folder
  // never loses it, and a kill leaves the whole group or none of it.
  static constexpr int32_t kMaxDiamonds = 2147483647;
  // What a rewarded video for diamonds pays (the add-gems pop-up, the diamond gift).
  static constexpr int32_t kVideoRewardDiamonds = 30;

  // Applies `batch` as one update of the instance's store. False when the store refused it
  // (a requirement of the batch not met); with no instance or no store nothing is written
  // and nothing refuses.
  static bool Commit(const StoreBatch& batch);
  // Adds `amount` diamonds (a negative amount takes them away, never below 0), with
  // `alongWith` in the same update.
  static void AddDiamonds(int64_t amount, const StoreBatch& alongWith = {});
  // Takes `price` diamonds (>= 0) with `alongWith` in the same update, only when the balance
  // covers it at that moment; false, and nothing written, otherwise.
  static bool SpendDiamonds(int32_t price, const StoreBatch& alongWith = {});

  // False, after one line naming the level, when its price is negative or did not read as
  // a whole number in the level file: such a level is not sold.
  static bool IsForSale(const InfoDataLevel& level);
  // Buys a level for its price: the balance lowered and its "Key Lock Level" set to 1 in one
  // update. A price that is negative or did not read as a whole number is refused with one
  // line naming the level, as is a balance that does not cover it. True when bought.
  static bool BuyLevel(const InfoDataLevel& level);
  // The end of a game: the diamonds won added, and for a level the best "Key Perfect" and
  // "Key Star Level" raised to `percent` and `stars`, all in one update, `alongWith` (the
  // game's record) included.
  static void StoreGameResult(const InfoDataLevel* level, int32_t diamonds, int32_t percent,
                              int32_t stars, const StoreBatch& alongWith = {});
  // Pays mission `id`'s reward and marks it claimed, in one update; false (nothing paid)
  // when it was claimed already.
  static bool ClaimMission(int32_t id, int32_t reward);

  // Buys character `id`: "Key Diamond" -= price, Key Lock Char<id> = 1 and
  // "Key Char Selected" = id in one update, then id is appended to lstCharRandom. The
  // character card checks the balance before calling; a purchase the balance no longer
  // covers (another game spent it) or a negative price (one line) is refused: false, and
  // nothing changes.
  static bool UnlockChar(int32_t id, int32_t price);

  // Replaces lstCharRandom with the ids 1..16 (ascending) whose Key Lock Char holds 1.
  static void LoadRandomChar();

  void Awake() override;

 private:
  static ProgressStore* InstanceStore();
  static void LoadRandomCharFrom(ProgressStore* store);
  static void FirstRunDefaults(ProgressStore& store);
};

}  // namespace zb
