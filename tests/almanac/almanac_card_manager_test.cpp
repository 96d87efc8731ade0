#include "almanac/almanac_card_manager.h"

#include "app/main_window_messages.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "platform/json_file_preferences_store.h"
#include "engine/memory_preferences_store.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"
#include "wiring/almanac_install.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using CardType = AlmanacCardType;

struct CardEngine {
  explicit CardEngine(Json stored = Json::object())
      : store(std::make_shared<MemoryPreferencesStore>(std::move(stored))),
        engine(Engine::Options{.kind = EngineKind::main, .preferences = store}) {}
  AlmanacCardManager& cards() { return engine.get<AlmanacCardManager>(); }
  QString stored() const {
    const Json& v = store->values();
    auto it = v.find(AlmanacCardManager::kPreferenceKey);
    return it == v.end() ? QString() : QString::fromStdString(it->get<std::string>());
  }
  std::shared_ptr<MemoryPreferencesStore> store;
  Engine engine;
};

// "type:enabled:order" per entry, in list order.
QStringList describe(const QList<AlmanacCardConfig>& list) {
  QStringList out;
  for (const AlmanacCardConfig& c : list)
    out << QStringLiteral("%1:%2:%3").arg(almanacCardTypeName(c.type)).arg(c.enabled ? 1 : 0).arg(c.order);
  return out;
}

const QStringList kDefaults = {"date:1:0", "schedule:1:1", "almanac:1:2", "upcomingEvents:1:3", "weather:1:4", "tools:1:5"};

TEST(AlmanacCardManager, LoadsStoredConfigurationsAsTheTableSays) {
  struct Case {
    const char* name;
    std::optional<QString> stored;
    QStringList expected;
    bool logsFailure = false;
  };
  const std::vector<Case> cases = {
      {"no key", std::nullopt, kDefaults},
      {"empty text", QString(), kDefaults},
      {"empty array", "[]", kDefaults},
      {"one disabled weather at 0 comes before the appended date",
       R"([{"type":"weather","enabled":false,"order":0}])",
       {"weather:0:0", "date:1:0", "schedule:1:1", "almanac:1:2", "upcomingEvents:1:3", "tools:1:5"}},
      {"an unknown type reads as date, no default date appended",
       R"([{"type":"Weather","enabled":false,"order":7}])",
       {"schedule:1:1", "almanac:1:2", "upcomingEvents:1:3", "weather:1:4", "tools:1:5", "date:0:7"}},
      {"unknown type next to a stored date: two dates",
       R"([{"type":"date","order":0},{"type":"nope","order":1}])",
       {"date:1:0", "date:1:1", "schedule:1:1", "almanac:1:2", "upcomingEvents:1:3", "weather:1:4", "tools:1:5"}},
      {"orders 10, 20, 30 keep theirs behind the appended kinds",
       R"([{"type":"date","enabled":true,"order":10},{"type":"schedule","enabled":true,"order":20},{"type":"almanac","enabled":true,"order":30}])",
       {"upcomingEvents:1:3", "weather:1:4", "tools:1:5", "date:1:10", "schedule:1:20", "almanac:1:30"}},
      {"missing enabled and order", R"([{"type":"tools"}])",
       {"tools:1:0", "date:1:0", "schedule:1:1", "almanac:1:2", "upcomingEvents:1:3", "weather:1:4"}},
      {"enabled as a string", R"([{"type":"date","enabled":"yes","order":0}])", kDefaults, true},
      {"order written with a decimal point", R"([{"type":"date","enabled":true,"order":1.0}])", kDefaults, true},
      {"not JSON", "[{", kDefaults, true},
      {"not an array", R"({"type":"date"})", kDefaults, true},
      {"an element that is not an object", R"([1])", kDefaults, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json stored = Json::object();
    if (c.stored) stored[AlmanacCardManager::kPreferenceKey] = c.stored->toStdString();
    CardEngine e(stored);
    StdoutCapture out;
    bool done = false;
    e.cards().init([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(describe(e.cards().getAllCards()), c.expected);
    EXPECT_EQ(e.cards().changeCounter.value(), 1);
    EXPECT_EQ(out.text().contains(QStringLiteral("加载卡片配置失败: ")), c.logsFailure);
    // Nothing is written back by a load.
    EXPECT_EQ(e.stored(), c.stored.value_or(QString()));
    EXPECT_EQ(e.store->writeCount(), 0);
  }
}

TEST(AlmanacCardManager, SavesTheCompactStoredForm) {
  CardEngine e;
  bool done = false;
  e.cards().resetToDefault([&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(e.stored(),
            R"([{"type":"date","enabled":true,"order":0},{"type":"schedule","enabled":true,"order":1},)"
            R"({"type":"almanac","enabled":true,"order":2},{"type":"upcomingEvents","enabled":true,"order":3},)"
            R"({"type":"weather","enabled":true,"order":4},{"type":"tools","enabled":true,"order":5}])");
  EXPECT_EQ(e.cards().changeCounter.value(), 1);
}

TEST(AlmanacCardManager, ToggleTwiceRestoresAndEachSaveCounts) {
  CardEngine e;
  int saves = 0;
  e.cards().toggleCard(CardType::weather, [&] { ++saves; });
  ASSERT_TRUE(waitUntil([&] { return saves == 1; }));
  EXPECT_FALSE(e.cards().getAllCards()[4].enabled);
  EXPECT_EQ(e.cards().getEnabledCards().size(), 5);
  e.cards().toggleCard(CardType::weather, [&] { ++saves; });
  ASSERT_TRUE(waitUntil([&] { return saves == 2; }));
  EXPECT_EQ(describe(e.cards().getAllCards()), kDefaults);
  EXPECT_EQ(e.cards().changeCounter.value(), 2);
  EXPECT_EQ(e.store->writeCount(), 2);
}

TEST(AlmanacCardManager, ReorderThenToggleInvertsThatCardOnceInMemoryAndStore) {
  CardEngine e;
  QList<AlmanacCardConfig> order = e.cards().getAllCards();
  std::reverse(order.begin(), order.end());
  int saves = 0;
  e.cards().updateCardsOrder(order, [&] { ++saves; });
  order[0].enabled = false;  // the caller's list is not kept
  e.cards().toggleCard(CardType::almanac, [&] { ++saves; });
  ASSERT_TRUE(waitUntil([&] { return saves == 2; }));
  const QStringList expected = {"tools:1:0", "weather:1:1", "upcomingEvents:1:2", "almanac:0:3", "schedule:1:4", "date:1:5"};
  EXPECT_EQ(describe(e.cards().getAllCards()), expected);
  CardEngine reloaded(Json{{AlmanacCardManager::kPreferenceKey, e.stored().toStdString()}});
  reloaded.cards().init();
  EXPECT_EQ(describe(reloaded.cards().getAllCards()), expected);
  EXPECT_EQ(describe(e.cards().getEnabledCards()),
            (QStringList{"tools:1:0", "weather:1:1", "upcomingEvents:1:2", "schedule:1:4", "date:1:5"}));
}

TEST(AlmanacCardManager, ToggleOfAnAbsentTypeDoesNothing) {
  CardEngine e;
  // Every kind is there after a load or an apply; a reorder can leave one out.
  QList<AlmanacCardConfig> onlyDate = {{CardType::date, true, 0}};
  bool saved = false;
  e.cards().updateCardsOrder(onlyDate, [&] { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  const qint64 counter = e.cards().changeCounter.value();
  const int writes = e.store->writeCount();
  bool done = false;
  e.cards().toggleCard(CardType::tools, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(e.cards().changeCounter.value(), counter);
  EXPECT_EQ(e.store->writeCount(), writes);
}

TEST(AlmanacCardManager, SnapshotsRoundTripAndSkipNonMaps) {
  CardEngine a;
  QList<AlmanacCardConfig> moved = a.cards().getAllCards();
  moved.move(5, 0);
  moved[0].enabled = false;
  a.cards().updateCardsOrder(moved);
  CardEngine b;
  ASSERT_FALSE(b.cards().applySnapshot(a.cards().exportSnapshot()));
  EXPECT_EQ(describe(b.cards().getAllCards()), describe(a.cards().getAllCards()));
  EXPECT_EQ(b.store->writeCount(), 0);  // applying does not save

  CardEngine c;
  ASSERT_FALSE(c.cards().applySnapshot(Json::array({1, "date", nullptr})));
  EXPECT_EQ(describe(c.cards().getAllCards()), kDefaults);
  EXPECT_EQ(c.cards().changeCounter.value(), 1);

  // An unreadable entry fails the whole apply and changes nothing.
  const qint64 before = b.cards().changeCounter.value();
  const auto error = b.cards().applySnapshot(Json::parse(R"([{"type":"date","enabled":1}])"));
  EXPECT_TRUE(error.has_value());
  EXPECT_EQ(b.cards().changeCounter.value(), before);
  EXPECT_EQ(describe(b.cards().getAllCards()), describe(a.cards().getAllCards()));
}

TEST(AlmanacCardManager, AFailedWriteKeepsTheChangeAndTheCounter) {
  CardEngine e;
  e.store->setFailWrites(true);
  StdoutCapture out;
  bool done = false;
  e.cards().toggleCard(CardType::date, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_FALSE(e.cards().getAllCards()[0].enabled);
  EXPECT_EQ(e.cards().changeCounter.value(), 0);
  EXPECT_TRUE(out.text().contains(QStringLiteral("保存卡片配置失败: ")));
}

// Two engines over one preferences file: the popup's editor changes reach the
// main window, which alone stores them.
TEST(AlmanacCardManager, PopupEditorChangesAreStoredByTheMainWindowOnly) {
  QTemporaryDir dir;
  WindowMessenger messenger;
  auto prefs = std::make_shared<JsonFilePreferencesStore>(dir.filePath("prefs.json"));
  auto clock = std::make_shared<ManualClock>(qint64(1741392000) * 1000000);
  Engine main(Engine::Options{.kind = EngineKind::main, .windowId = "main", .dataDir = dir.path(),
                              .preferences = prefs, .clock = clock, .messenger = &messenger});
  installAlmanac(main);
  main.get<MainWindowMessages>().install();
  main.get<AlmanacCardManager>().init();

  // The popup never writes the preferences itself.
  auto popupPrefs = std::make_shared<MemoryPreferencesStore>();
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = "popup", .dataDir = dir.path(),
                               .preferences = popupPrefs, .clock = clock, .messenger = &messenger});
  installAlmanacPopupProxies(popup, [] { return QStringLiteral("main"); });
  auto& pc = popup.get<AlmanacCardManager>();
  ASSERT_FALSE(pc.applySnapshot(main.get<AlmanacCardManager>().exportSnapshot()));

  int done = 0;
  pc.toggleCard(CardType::weather, [&] { ++done; });
  ASSERT_TRUE(waitUntil([&] { return done == 1; }));
  auto& mc = main.get<AlmanacCardManager>();
  EXPECT_FALSE(mc.getAllCards()[4].enabled);
  QList<AlmanacCardConfig> order = pc.getAllCards();
  order.move(5, 0);
  pc.updateCardsOrder(order, [&] { ++done; });
  ASSERT_TRUE(waitUntil([&] { return done == 2; }));
  const QStringList moved = {"tools:1:0", "date:1:1", "schedule:1:2", "almanac:1:3", "upcomingEvents:1:4", "weather:0:5"};
  EXPECT_EQ(describe(mc.getAllCards()), moved);
  EXPECT_EQ(pc.changeCounter.value(), 3);  // the apply and two confirmed saves
  EXPECT_EQ(popupPrefs->writeCount(), 0);

  // Stored by the main window: a fresh engine over the same file reads it.
  prefs->flush();
  auto again = std::make_shared<JsonFilePreferencesStore>(dir.filePath("prefs.json"));
  Engine reopened(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .preferences = again});
  reopened.get<AlmanacCardManager>().init();
  EXPECT_EQ(describe(reopened.get<AlmanacCardManager>().getAllCards()), moved);

  pc.resetToDefault([&] { ++done; });
  ASSERT_TRUE(waitUntil([&] { return done == 3; }));
  EXPECT_EQ(describe(mc.getAllCards()), kDefaults);

  // Without configs the main window reloads what is stored.
  std::optional<CallResult> answer;
  popup.sendWindowMessage("main", "refreshCardConfigs", Json::object(), [&](const CallResult& r) { answer = r; });
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->ok());
  EXPECT_EQ(describe(mc.getAllCards()), kDefaults);
}

TEST(AlmanacCardManager, APopupWithoutAMainWindowKeepsItsChangeAndLogs) {
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup});
  installAlmanacPopupProxies(popup, [] { return QString(); });
  StdoutCapture out;
  bool done = false;
  popup.get<AlmanacCardManager>().toggleCard(CardType::tools, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_FALSE(popup.get<AlmanacCardManager>().getAllCards()[5].enabled);
  EXPECT_EQ(popup.get<AlmanacCardManager>().changeCounter.value(), 0);
  EXPECT_TRUE(out.text().contains(QStringLiteral("保存卡片配置失败: no main window")));
}

}  // namespace
