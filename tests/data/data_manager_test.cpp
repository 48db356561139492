// The stored progress and the app-wide managers: first-run defaults, the random character
// pool, buying a character, one kept instance of each manager, and the rate action.
#include "data/data_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "audio/audio_manager.h"
#include "data/game_manager.h"
#include "platform/game_object.h"
#include "platform/links/link_opener.h"
#include "platform/log.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/audio_source.h"
#include "platform/store/memory_store.h"
#include "platform/world.h"

namespace zb {
namespace {

using Pool = std::vector<int32_t>;

// A store that logs every change, to check the order of the first-run writes.
class RecordingStore final : public ProgressStore {
 public:
  // The transparent comparator lets find take a string_view without building a string. Tests also
  // write here directly to prepare a store, which leaves changes untouched.
  std::map<std::string, int32_t, std::less<>> values;
  // One entry per write or wipe in call order, such as "Key Open Game=1" or "delete all"; a write
  // that repeats the stored value is logged too.
  std::vector<std::string> changes;

  // An absent key reads 0, just like a stored 0. Looking it up with find rather than operator[]
  // keeps a read from adding an entry, which would upset the checks on values.size().
  int32_t GetInt(std::string_view key) override {
    auto it = values.find(key);
    return it == values.end() ? 0 : it->second;
  }
  void SetInt(std::string_view key, int32_t value) override {
    values[std::string(key)] = value;
    changes.push_back(std::string(key) + "=" + std::to_string(value));
  }
  // Logged even when there is nothing to delete, so the fresh-store case expects the entry as
  // well.
  void DeleteAll() override {
    values.clear();
    changes.push_back("delete all");
  }
  std::string Describe() const override { return "recording"; }
};

// The keys the first run writes, all to 1.
const std::vector<std::string> kFirstRunKeys = {
    "Key Lock Level1",   "Key Song Playing",  "Key Lock Char0", "Key Lock Char1",
    "Key Char Selected", "Key Mission Lock1", "Key Open Game"};

// A world whose scenes each hold the objects the test asks for; "Later" stands for any
// scene after the boot screen that carries copies of the managers.
class ManagerTest : public ::testing::Test {
 protected:
  // Only registers the scenes; no manager exists until a test loads one, so a test can prepare the
  // store or the statics first.
  ManagerTest() : world_(Services{.store = &memory_}) {
    world_.RegisterScene("Boot", [](World& w) {
      w.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>();
      w.CreateObject("GAMEMANAGER")->AddComponent<GAMEMANAGER>();
    });
    // The copies sit on objects with other names, so Find can tell a surviving copy from the kept
    // instance.
    world_.RegisterScene("Later", [](World& w) {
      w.CreateObject("DATAMANAGER copy")->AddComponent<DATAMANAGER>();
      w.CreateObject("GAMEMANAGER copy")->AddComponent<GAMEMANAGER>();
      w.CreateObject("scene object");
    });
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world_.Step(1.0 / 60);
  }
  ProgressStore& store() { return *world_.services().store; }

  // Declared before world_, which holds a pointer to it: members are destroyed in reverse order,
  // so the store outlives the world.
  MemoryStore memory_;
  World world_;
};

// The second list includes the bare prefixes "Key Lock Level" and "Key Lock Char", which would
// hold a value if a default were written without its number.
TEST_F(ManagerTest, FirstRunOnAFreshStoreWritesTheDefaults) {
  ASSERT_TRUE(world_.LoadSceneNow("Boot"));
  for (const std::string& key : kFirstRunKeys) EXPECT_EQ(store().GetInt(key), 1) << key;
  for (const char* key :
       {"Key Diamond", "Key Lock Level2", "Key Star Level1", "Key Perfect1", "Key Lock Char2",
        "Key Mission Lock2", "Key Mission Claimed1", "Key Lock Level", "Key Lock Char"})
    EXPECT_EQ(store().GetInt(key), 0) << key;
  // Character 0 is unlocked as well, but the pool takes ids from 1 up, so only 1 is in it.
  EXPECT_EQ(DATAMANAGER::lstCharRandom, Pool{1});
  ASSERT_TRUE(DATAMANAGER::instance);
  EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeySongPlaying), 1);
}

// Saved progress is found by these exact texts; after a change to one, values stored under the old
// text would no longer be read.
TEST(DataManagerKeysTest, KeyNamesAreTheStoredTexts) {
  EXPECT_EQ(DATAMANAGER::KeyOpenGame, "Key Open Game");
  EXPECT_EQ(DATAMANAGER::KeyLockLevel, "Key Lock Level");
  EXPECT_EQ(DATAMANAGER::KeyStarLevel, "Key Star Level");
  EXPECT_EQ(DATAMANAGER::KeyPerfect, "Key Perfect");
  EXPECT_EQ(DATAMANAGER::KeySongPlaying, "Key Song Playing");
  EXPECT_EQ(DATAMANAGER::KeyDiamond, "Key Diamond");
  EXPECT_EQ(DATAMANAGER::KeyLockChar, "Key Lock Char");
  EXPECT_EQ(DATAMANAGER::KeyCharSelected, "Key Char Selected");
  EXPECT_EQ(DATAMANAGER::KeyMissionClaimed, "Key Mission Claimed");
  EXPECT_EQ(DATAMANAGER::KeyMissionLock, "Key Mission Lock");
}

// Only a marker of exactly 1 keeps the store. hasMarker separates a key that is absent from one
// stored as 0, and both count as a first run.
TEST(DataManagerFirstRunTest, WipesAndWritesInOrderUnlessTheMarkerHoldsOne) {
  const struct {
    const char* what;
    bool hasMarker;
    int32_t marker;
    bool firstRun;
  } cases[] = {{"fresh store", false, 0, true},
               {"marker 2", true, 2, true},
               {"marker -1", true, -1, true},
               {"marker 0", true, 0, true},
               {"marker 1", true, 1, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingStore store;
    if (c.hasMarker) store.values["Key Open Game"] = c.marker;
    store.values["Key Diamond"] = 500;
    // Tells the two outcomes apart in the pool: after a wipe only the default character 1 is left,
    // giving {1}; with the store kept, character 1 was never unlocked, giving {5}.
    store.values["Key Lock Char5"] = 1;
    World world(Services{.store = &store});
    world.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>();
    if (c.firstRun) {
      // The marker is the last key in the list, so a first run cut short before that write would
      // be taken for a first run again at the next start.
      std::vector<std::string> expected = {"delete all"};
      for (const std::string& key : kFirstRunKeys) expected.push_back(key + "=1");
      EXPECT_EQ(store.changes, expected);
      EXPECT_EQ(store.GetInt("Key Diamond"), 0);
      // The size check shows that both prepared keys are gone and that nothing beyond the defaults
      // was written.
      EXPECT_EQ(store.values.size(), kFirstRunKeys.size());
      EXPECT_EQ(DATAMANAGER::lstCharRandom, Pool{1});
    } else {
      EXPECT_TRUE(store.changes.empty());
      EXPECT_EQ(store.GetInt("Key Diamond"), 500);
      EXPECT_EQ(DATAMANAGER::lstCharRandom, Pool{5});
    }
  }
}

TEST(DataManagerPoolTest, HoldsOwnedCharactersOneToSixteenInAscendingOrder) {
  // Ids 0 and 17 fall just outside the range, while 1 and 16 are its ends. Only a value of 1 means
  // owned: in the third case 2 and -1 are passed over, which leaves {6}. An empty pool is a valid
  // result.
  const struct {
    std::map<int, int32_t> owned;  // character id -> value of its Key Lock Char
    Pool pool;
  } cases[] = {{{{0, 1}, {1, 1}, {5, 1}, {17, 1}}, {1, 5}},
               {{{16, 1}, {3, 1}, {1, 1}, {9, 1}}, {1, 3, 9, 16}},
               {{{0, 1}, {2, 2}, {4, -1}, {6, 1}}, {6}},
               {{{0, 1}}, {}}};
  for (auto& c : cases) {
    MemoryStore store;
    // Without the marker the manager would treat this as a first run and wipe the characters set
    // on the next line.
    store.SetInt("Key Open Game", 1);
    for (auto [id, value] : c.owned) store.SetInt("Key Lock Char" + std::to_string(id), value);
    World world(Services{.store = &store});
    world.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>();
    EXPECT_EQ(DATAMANAGER::lstCharRandom, c.pool);
    // A rebuild replaces the list rather than adding to it.
    DATAMANAGER::LoadRandomChar();
    EXPECT_EQ(DATAMANAGER::lstCharRandom, c.pool);
  }
}

// With 1000 diamonds and a price of 300, 700 remain. The pool is checked with no call to
// LoadRandomChar, so the unlock itself has to add character 7.
TEST_F(ManagerTest, UnlockCharPaysSelectsAndJoinsThePoolAtOnce) {
  ASSERT_TRUE(world_.LoadSceneNow("Boot"));
  DATAMANAGER::setData(DATAMANAGER::KeyDiamond, 1000);
  DATAMANAGER::UnlockChar(7, 300);
  EXPECT_EQ(store().GetInt("Key Diamond"), 700);
  EXPECT_EQ(store().GetInt("Key Lock Char7"), 1);
  EXPECT_EQ(store().GetInt("Key Char Selected"), 7);
  EXPECT_EQ(DATAMANAGER::lstCharRandom, (Pool{1, 7}));
}

TEST(DataManagerCopyTest, SecondDataManagerChangesNoKeyRebuildsThePoolAndGoes) {
  RecordingStore recording;
  World world(Services{.store = &recording});
  world.RegisterScene("Boot",
                      [](World& w) { w.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>(); });
  world.RegisterScene(
      "Later", [](World& w) { w.CreateObject("DATAMANAGER copy")->AddComponent<DATAMANAGER>(); });
  ASSERT_TRUE(world.LoadSceneNow("Boot"));
  DATAMANAGER* kept = DATAMANAGER::instance.get();
  ASSERT_NE(kept, nullptr);
  // Characters given later (a free gift) join the pool only at the next rebuild.
  recording.values["Key Lock Char4"] = 1;
  recording.values["Key Diamond"] = 42;
  // Drops the first run's own writes from the log, so whatever is found in it later must come from
  // the copy.
  recording.changes.clear();
  ASSERT_TRUE(world.LoadScene("Later"));
  world.Step(1.0 / 60);  // the scene loads at the end of this frame
  world.Step(1.0 / 60);  // the copy goes at the end of this one
  EXPECT_TRUE(recording.changes.empty());
  // The pool was {1} after the boot scene; character 4 can only have come in through the copy's
  // rebuild, which therefore runs before the copy goes.
  EXPECT_EQ(DATAMANAGER::lstCharRandom, (Pool{1, 4}));
  EXPECT_EQ(DATAMANAGER::instance.get(), kept);
  EXPECT_NE(world.Find("DATAMANAGER"), nullptr) << "the kept instance survives the load";
  EXPECT_EQ(world.Find("DATAMANAGER copy"), nullptr) << "the copy removed itself";
}

TEST_F(ManagerTest, SecondGameManagerResetsTheLossCountAndGoes) {
  ASSERT_TRUE(world_.LoadSceneNow("Boot"));
  GAMEMANAGER* kept = GAMEMANAGER::ins.get();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(GAMEMANAGER::countLose, 0);
  // A value other than the starting 0, so that the 0 read after the load proves a reset.
  GAMEMANAGER::countLose = 5;
  world_.LoadScene("Later");
  Step();
  EXPECT_EQ(GAMEMANAGER::countLose, 0);
  Step();
  EXPECT_EQ(GAMEMANAGER::ins.get(), kept);
  EXPECT_NE(world_.Find("GAMEMANAGER"), nullptr);
  EXPECT_EQ(world_.Find("GAMEMANAGER copy"), nullptr);
  // The copy takes only its own object with it; the rest of the new scene stays.
  EXPECT_NE(world_.Find("scene object"), nullptr);
}

TEST_F(ManagerTest, AManagerWhoseInstanceWasDestroyedIsReplacedByTheNextOne) {
  ASSERT_TRUE(world_.LoadSceneNow("Boot"));
  world_.Destroy(world_.Find("DATAMANAGER"));
  world_.Destroy(world_.Find("GAMEMANAGER"));
  Step();
  // The static handles read as empty once their objects are destroyed, and this is what lets the
  // next manager take the place.
  EXPECT_FALSE(DATAMANAGER::instance);
  EXPECT_FALSE(GAMEMANAGER::ins);
  world_.LoadScene("Later");
  // The first frame loads the scene. In the second a manager that took itself for a duplicate
  // would go, so the checks below also show that the new ones stayed.
  Step(2);
  ASSERT_TRUE(DATAMANAGER::instance);
  EXPECT_EQ(DATAMANAGER::instance->gameObject().name(), "DATAMANAGER copy");
  ASSERT_TRUE(GAMEMANAGER::ins);
  EXPECT_EQ(GAMEMANAGER::ins->gameObject().name(), "GAMEMANAGER copy");
}

TEST(DataManagerNoStoreTest, WithoutStoreOrInstanceReadsGiveZeroAndWritesNothing) {
  {
    World world;  // no store
    world.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>();
    ASSERT_TRUE(DATAMANAGER::instance);
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyOpenGame), 0);
    DATAMANAGER::setData(DATAMANAGER::KeyDiamond, 5);
    EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyDiamond), 0);
    EXPECT_TRUE(DATAMANAGER::lstCharRandom.empty());
    // Nothing can be saved here and a rebuild would read 0 for every character, so the 3 in the
    // pool must be added by the call itself.
    DATAMANAGER::UnlockChar(3, 10);
    EXPECT_EQ(DATAMANAGER::lstCharRandom, Pool{3});
  }
  EXPECT_FALSE(DATAMANAGER::instance) << "the world that held it is gone";
  EXPECT_EQ(DATAMANAGER::getData(DATAMANAGER::KeyOpenGame), 0);
  DATAMANAGER::setData(DATAMANAGER::KeyDiamond, 5);  // nothing to write to; must not crash
}

// A store whose reads fail (a locked or damaged file) must not be taken for a first run:
// the wipe would lose the player's progress.
TEST(DataManagerFirstRunTest, AFailedReadOfTheMarkerKeepsTheStore) {
  class FailingReads final : public ProgressStore {
   public:
    RecordingStore inner;
    int32_t GetInt(std::string_view key) override { return inner.GetInt(key); }
    // An empty optional reports a failed read, which the plain GetInt cannot express: the inner
    // store has no marker, so GetInt would return 0 and look like a first run.
    std::optional<int32_t> TryGetInt(std::string_view) override { return std::nullopt; }
    void SetInt(std::string_view key, int32_t value) override { inner.SetInt(key, value); }
    void DeleteAll() override { inner.DeleteAll(); }
    std::string Describe() const override { return "failing"; }
  } store;
  store.inner.values["Key Diamond"] = 900;
  LogCapture log;
  {
    World world(Services{.store = &store});
    world.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>();
  }
  EXPECT_TRUE(store.inner.changes.empty());
  EXPECT_EQ(store.inner.values["Key Diamond"], 900);
  // The failed read is reported, and only once.
  EXPECT_EQ(log.lines(), 1);
}

TEST(GameManagerLinksTest, StoreLinksAreTheBuildsSettings) {
  EXPECT_EQ(GAMEMANAGER::urlRate, ZIGBEAT_RATE_URL);
  EXPECT_FALSE(LinkRefusalReason(GAMEMANAGER::urlRate)) << "the link opener takes it";
  // The id is joined to the prefix at compile time, so the macro has to expand to a string
  // literal.
  EXPECT_EQ(GAMEMANAGER::urlAdsMyGame, "market://details?id=" ZIGBEAT_OTHER_GAME_STORE_ID);
}

class RateUsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Step(1.0 / 60);
    GameObject* audioObject = world_.CreateObject("AUDIOMANAGER");
    audio_ = audioObject->AddComponent<AUDIOMANAGER>();
    audioObject->AddComponent<AudioSource>();
    // The clip has to outlast the frame that the button test steps before it checks isPlaying.
    audio_->clipClick = AudioClip::FromSamples("click", 8000, 1, std::vector<int16_t>(4000, 1000));
    game_ = world_.CreateObject("GAMEMANAGER")->AddComponent<GAMEMANAGER>();
    world_.Step(1.0 / 60);  // the sound manager starts
  }
  // The device and the link opener are declared before the world that points to them, so they are
  // destroyed after it.
  std::unique_ptr<AudioDevice> device_ = MakeSilentAudioDevice();
  LinkOpener links_{false};
  World world_{Services{.audio = device_.get(), .links = &links_}};
  // Both managers belong to objects in world_; these pointers own nothing.
  AUDIOMANAGER* audio_ = nullptr;
  GAMEMANAGER* game_ = nullptr;
};

TEST_F(RateUsTest, PlaysTheClickAndOpensTheRateLink) {
  ASSERT_TRUE(audio_->aSource);
  // Rules out a source that was already playing, so the sound seen after the call is due to
  // RateUs.
  EXPECT_FALSE(audio_->aSource->isPlaying());
  game_->RateUs();
  EXPECT_TRUE(audio_->aSource->isPlaying());
  EXPECT_EQ(links_.Opened(), std::vector<std::string>{GAMEMANAGER::urlRate});
}

TEST_F(RateUsTest, TheRateButtonReachesItByName) {
  // The method is looked up by its text, which the compiler does not check against the method's
  // name. The call is due in the next frame, hence the step before the checks.
  game_->Invoke("RateUs", 0);
  world_.Step(1.0 / 60);
  EXPECT_TRUE(audio_->aSource->isPlaying());
  EXPECT_EQ(links_.Opened().size(), 1u);
}

TEST_F(RateUsTest, WithSoundsOffOpensTheLinkSilently) {
  AUDIOMANAGER::isOnAudio = false;
  game_->RateUs();
  // The switch is static and outlives the fixture, so it goes back on right after the call;
  // otherwise later tests in the same process would run with sounds off.
  AUDIOMANAGER::isOnAudio = true;
  EXPECT_FALSE(audio_->aSource->isPlaying());
  EXPECT_EQ(links_.Opened().size(), 1u);
}

}  // namespace
}  // namespace zb
