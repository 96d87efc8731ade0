// The calendar registry on a real accounts.db: first start, restart, repairs
// of older data, rows that cannot be read, and the changes a local calendar needs.

#include "accounts/account_database.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_category_tombstones.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_database.h"
#include "engine/clock.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "utils/sqlite_database.h"

#include "support/event_loop.h"
#include "support/stdout_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace account_store_test {

QStringList idsOf(const SharedList<CalendarCategory>& list) {
  QStringList ids;
  for (const auto& c : list) ids << c.id;
  return ids;
}

QStringList accountIds(const CalendarAccountManager& m) {
  QStringList ids;
  for (const auto& a : m.accounts()) ids << a.id;
  return ids;
}

const QStringList kStarters = {"default_category_none", "default_category_work", "default_category_personal",
                               "default_category_family"};
const QStringList kSpecials = {"default_category_todo",     "default_category_birthday", "default_category_anniversary",
                               "default_category_countdown", "default_category_holiday",  "default_category_solar_term",
                               "default_category_note",      "default_category_record",   "default_category_course"};

struct AccountsWorld {
  QTemporaryDir dir;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 18, 9).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;

  AccountsWorld() { open(); }
  void open() {
    engine.reset();
    engine = std::make_unique<Engine>(
        Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .preferences = prefs, .clock = clock});
  }
  CalendarAccountManager& accounts() { return engine->get<CalendarAccountManager>(); }
  QString init() {
    bool finished = false;
    QString error;
    accounts().init([&](const QString& e) {
      error = e;
      finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    return error;
  }
  QString path() const { return QDir(dir.path()).filePath("accounts.db"); }
  // The rows as a separate connection reads them.
  AccountDatabase::LoadResult stored() {
    AccountDatabase db(path());
    AccountDatabase::LoadResult out;
    bool finished = false;
    db.getAllAccounts(DateTime::utc(2026, 1, 1), [&](AccountDatabase::LoadResult r, QString e) {
      EXPECT_EQ(e, "");
      out = std::move(r);
      finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    return out;
  }
  void write(const QList<CalendarAccount>& rows) {
    AccountDatabase db(path());
    int left = int(rows.size());
    for (const auto& a : rows) db.insertAccount(a, [&](const QString& e) {
        EXPECT_EQ(e, "");
        --left;
      });
    ASSERT_TRUE(waitUntil([&] { return left == 0; }));
  }
  QString wait(std::function<void(CalendarAccountManager::Done)> start) {
    bool finished = false;
    QString error;
    start([&](const QString& e) {
      error = e;
      finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    return error;
  }
  QList<Json> eventRows(const QString& categoryId) {
    QList<Json> rows;
    bool finished = false;
    engine->get<EventDatabase>().selectByCategoryId(categoryId, [&](QList<Json> r, QString) {
      rows = std::move(r);
      finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    return rows;
  }
  void addEventRow(const QString& id, const QString& categoryId) {
    CalendarEvent e;
    e.id = id;
    e.title = id;
    e.categoryId = categoryId;
    e.start = DateTime::local(2026, 3, 20, 9);
    e.end = DateTime::local(2026, 3, 20, 10);
    bool finished = false;
    engine->get<EventDatabase>().insertRows({e.toJsonFull()}, [&](const QString& err) {
      EXPECT_EQ(err, "");
      finished = true;
    });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
  }
};

CalendarAccount defaultAccountWith(QList<CalendarCategory> calendars) {
  return CalendarAccount{"default_account", "我的日历", std::move(calendars)};
}

TEST(CalendarAccountStore, FirstStartSeedsTheBuiltInAccountsAndARestartKeepsAChange) {
  AccountsWorld w;
  ASSERT_EQ(w.init(), "");
  EXPECT_EQ(accountIds(w.accounts()), (QStringList{"default_account", "special_account", "subscription_account"}));
  EXPECT_EQ(idsOf(w.accounts().getCategoriesForAccount("default_account")), kStarters);
  EXPECT_EQ(idsOf(w.accounts().getCategoriesForAccount("special_account")), kSpecials);
  EXPECT_FALSE(w.accounts().getCategory("default_category_holiday")->isEnabled);
  EXPECT_FALSE(w.accounts().getCategory("default_category_solar_term")->isEnabled);
  EXPECT_FALSE(w.accounts().getCategory("default_category_todo")->isWritable);
  EXPECT_EQ(w.accounts().getAccount("subscription_account")->type, CalendarAccountType::subscription);

  const auto rows = w.stored();
  ASSERT_EQ(rows.accounts.size(), 3);
  auto jsonOf = [](const SharedList<CalendarCategory>& list) {
    QStringList out;
    for (const auto& c : list) out << json::dump(c.toJson());
    return out;
  };
  EXPECT_EQ(jsonOf(rows.accounts[0].calendars), jsonOf(w.accounts().getCategoriesForAccount("default_account")));
  EXPECT_TRUE(rows.unreadable.isEmpty());

  CalendarCategory gym("gym", "default_account", "健身");
  gym.color = 0xFF26A69A;
  EXPECT_EQ(w.wait([&](auto done) { ASSERT_TRUE(w.accounts().addCategory("default_account", gym, done)); }), "");
  ASSERT_TRUE(w.accounts().setCategoryEnabled("default_category_work", false));
  w.open();
  ASSERT_EQ(w.init(), "");
  EXPECT_EQ(idsOf(w.accounts().getCategoriesForAccount("default_account")), kStarters + QStringList{"gym"});
  EXPECT_EQ(w.accounts().getCategory("gym")->color, 0xFF26A69Au);
  EXPECT_FALSE(w.accounts().getCategory("gym")->isSystem);
  EXPECT_TRUE(w.accounts().getCategory("gym")->isDeletable);
  EXPECT_FALSE(w.accounts().getCategory("default_category_work")->isEnabled);
}

// The file keeps an account's e-mail; a file of the first version gains the column,
// its rows read without an e-mail and are kept as they were.
TEST(CalendarAccountStore, AnAccountsEmailIsKeptAndAnOlderFileGainsItsColumn) {
  AccountsWorld w;
  {
    auto db = SqliteDatabase::open(w.path());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(
        "CREATE TABLE accounts (id TEXT PRIMARY KEY, type TEXT, displayName TEXT, url TEXT, username TEXT, "
        "password TEXT, token TEXT, refreshToken TEXT, tokenExpiredAt TEXT, calendars TEXT);"
        "PRAGMA user_version = 1;"));
    ASSERT_TRUE(db->execute("INSERT INTO accounts (id, type, displayName, url, username, password, token, refreshToken, "
                            "tokenExpiredAt, calendars) VALUES ('g0', 'CalendarAccountType.google', 'Google 日历', '', "
                            "'old@example.com', '', '', '', NULL, '[]')"));
  }
  ASSERT_EQ(w.init(), "");
  ASSERT_TRUE(w.accounts().getAccount("g0"));
  EXPECT_FALSE(w.accounts().getAccount("g0")->email.has_value());
  EXPECT_EQ(w.accounts().getAccount("g0")->username, QStringLiteral("old@example.com"));
  CalendarAccount google;
  google.id = "g1";
  google.type = CalendarAccountType::google;
  google.displayName = QStringLiteral("Google 日历 (ada@example.com)");
  google.email = QStringLiteral("ada@example.com");
  google.username = QStringLiteral("ada@example.com");
  EXPECT_EQ(w.wait([&](auto done) { w.accounts().addAccount(google, done); }), "");
  w.open();
  ASSERT_EQ(w.init(), "");
  ASSERT_TRUE(w.accounts().getAccount("g1"));
  EXPECT_EQ(w.accounts().getAccount("g1")->email, QStringLiteral("ada@example.com"));
  EXPECT_FALSE(w.accounts().getAccount("g0")->email.has_value());
  EXPECT_FALSE(w.accounts().getAccount("default_account")->email.has_value());
  auto db = SqliteDatabase::open(w.path());
  ASSERT_TRUE(db);
  int version = 0;
  EXPECT_TRUE(db->query("PRAGMA user_version", {}, [&](const SqliteStatement& st) { version = int(st.int64(0)); }));
  EXPECT_EQ(version, AccountDatabase::schemaVersion);
}

TEST(CalendarAccountStore, RepairsFollowTheBuiltInTables) {
  AccountsWorld w;
  auto starters = CalendarAccountManager::_buildDefaultLocalCategories();
  auto specials = CalendarAccountManager::_buildSpecialCategories();
  // "工作" deleted by the user, "默认" lost by an old version; "节气" missing from the special account.
  QList<CalendarCategory> defaults = {starters[2], starters[3]};
  specials.removeAt(5);
  w.write({defaultAccountWith(defaults), CalendarAccount{"special_account", "专题日历", specials}});
  ASSERT_EQ(w.init(), "");
  EXPECT_EQ(idsOf(w.accounts().getCategoriesForAccount("default_account")),
            (QStringList{"default_category_personal", "default_category_family", "default_category_none"}));
  const auto special = w.accounts().getCategoriesForAccount("special_account");
  EXPECT_EQ(special.last().id, "default_category_solar_term");
  EXPECT_FALSE(special.last().isEnabled);
  // The repairs are stored.
  const auto rows = w.stored();
  ASSERT_EQ(rows.accounts.size(), 3);
  EXPECT_EQ(idsOf(rows.accounts[0].calendars), idsOf(w.accounts().getCategoriesForAccount("default_account")));
}

TEST(CalendarAccountStore, SpecialCalendarsMoveOutOfAnOldDefaultAccount) {
  AccountsWorld w;
  auto starters = CalendarAccountManager::_buildDefaultLocalCategories();
  CalendarCategory todo("default_category_todo", "default_account", "待办事项");
  todo.color = 0xFF000000;
  w.write({defaultAccountWith(starters + QList<CalendarCategory>{todo})});
  ASSERT_EQ(w.init(), "");
  EXPECT_EQ(idsOf(w.accounts().getCategoriesForAccount("default_account")), kStarters);
  EXPECT_EQ(idsOf(w.accounts().getCategoriesForAccount("special_account")), kSpecials);
  EXPECT_EQ(w.accounts().getCategory("default_category_todo")->color, 0xFF43A047u);
}

TEST(CalendarAccountStore, ASecondWorkCalendarFoldsIntoTheStarterWithItsEvents) {
  AccountsWorld w;
  auto starters = CalendarAccountManager::_buildDefaultLocalCategories();
  CalendarCategory twin("old_work", "default_account", " 工作 ");
  twin.isSystem = true;
  twin.remoteId = "cloud-77";
  CalendarCategory user("mine", "default_account", "读书");
  user.isSystem = true;  // not a reserved name: an ordinary calendar
  user.isDeletable = false;
  w.write({defaultAccountWith(starters + QList<CalendarCategory>{twin, user})});
  w.addEventRow("e1", "old_work");
  ASSERT_EQ(w.init(), "");
  EXPECT_EQ(idsOf(w.accounts().getCategoriesForAccount("default_account")), kStarters + QStringList{"mine"});
  EXPECT_EQ(w.accounts().getCategory("default_category_work")->remoteId, "cloud-77");
  const auto mine = w.accounts().getCategory("mine");
  EXPECT_FALSE(mine->isSystem);
  EXPECT_TRUE(mine->isDeletable);
  EXPECT_TRUE(mine->isWritable);
  EXPECT_EQ(w.eventRows("default_category_work").size(), 1);
  EXPECT_TRUE(w.eventRows("old_work").isEmpty());
}

TEST(CalendarAccountStore, OnlyTheRetiredBuiltInCalendarAndTombstonedOnesGoWithTheirEvents) {
  AccountsWorld w;
  auto starters = CalendarAccountManager::_buildDefaultLocalCategories();
  // The retired built-in calendar goes; calendars the user named so stay, in any account.
  CalendarCategory tickets("tickets", "default_account", " 抢票 ");
  tickets.isSystem = true;
  CalendarCategory mine("my_tickets", "default_account", "抢票");
  CalendarCategory feed("feed_tickets", "subscription_account", "抢票");
  feed.isSystem = true;
  CalendarCategory gym("gym", "default_account", "健身");
  CalendarAccount subscriptions{"subscription_account", "其他订阅", {feed}};
  subscriptions.type = CalendarAccountType::subscription;
  w.write({defaultAccountWith(starters + QList<CalendarCategory>{tickets, mine, gym}), subscriptions});
  w.addEventRow("t1", "tickets");
  w.addEventRow("m1", "my_tickets");
  w.addEventRow("f1", "feed_tickets");
  w.addEventRow("g1", "gym");
  w.prefs->setStringList(CategoryTombstones::namesKey, {"default_account::健身"});
  ASSERT_EQ(w.init(), "");
  EXPECT_EQ(idsOf(w.accounts().getCategoriesForAccount("default_account")), kStarters + QStringList{"my_tickets"});
  EXPECT_EQ(idsOf(w.accounts().getCategoriesForAccount("subscription_account")), QStringList{"feed_tickets"});
  EXPECT_TRUE(w.eventRows("tickets").isEmpty());
  EXPECT_EQ(w.eventRows("my_tickets").size(), 1);
  EXPECT_EQ(w.eventRows("feed_tickets").size(), 1);
  EXPECT_TRUE(w.eventRows("gym").isEmpty());
  // Adding the calendar again lifts its tombstone.
  EXPECT_EQ(w.wait([&](auto done) { ASSERT_TRUE(w.accounts().addCategory("default_account", gym, done)); }), "");
  EXPECT_TRUE(w.prefs->getStringList(CategoryTombstones::namesKey)->isEmpty());
}

// Rows of a newer or damaged version stay in the file as they are, nothing of
// their ids is written (a built-in id included), and the file is copied once.
TEST(CalendarAccountStore, AnUnreadableRowStaysAsItIsAndTheOthersLoad) {
  AccountsWorld w;
  CalendarCategory gym("gym", "default_account", "健身");
  w.write({defaultAccountWith(CalendarAccountManager::_buildDefaultLocalCategories() + QList<CalendarCategory>{gym})});
  auto insertRaw = [&](const QString& id, const QString& type, const QString& password, const QString& calendars) {
    auto db = SqliteDatabase::open(w.path());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("INSERT INTO accounts (id, type, displayName, url, username, password, token, refreshToken, "
                            "tokenExpiredAt, calendars) VALUES (?, ?, ?, '', '', ?, '', '', NULL, ?)",
                            {id, type, QString("显示名"), password, calendars}));
  };
  insertRaw("later", "CalendarAccountType.icloud", "", R"([{"id":"x","name":"家","accountId":"later"}])");
  insertRaw("special_account", "CalendarAccountType.local", "", R"([{"id": 5}])");
  auto rowsOf = [&](const QString& path) {
    auto db = SqliteDatabase::open(path);
    QStringList rows;
    EXPECT_TRUE(db->query("SELECT id, type, calendars FROM accounts ORDER BY rowid", {}, [&](const SqliteStatement& s) {
      rows << s.text(0) + "|" + s.text(1) + "|" + s.text(2);
    }));
    return rows;
  };
  const QStringList before = rowsOf(w.path());
  StdoutCapture log;
  ASSERT_EQ(w.init(), "");
  EXPECT_EQ(log.count("AccountDatabase load error: "), 2);
  EXPECT_NE(w.accounts().getCategory("gym"), nullptr);
  EXPECT_FALSE(w.accounts().containsAccount("later"));
  EXPECT_EQ(w.engine->get<DataAlerts>().raised().size(), 2);
  // The special account stands as built in memory, and a change of it is refused.
  EXPECT_EQ(idsOf(w.accounts().getCategoriesForAccount("special_account")), kSpecials);
  EXPECT_FALSE(w.wait([&](auto done) {
                  EXPECT_TRUE(w.accounts().updateCategory(*w.accounts().getCategory("default_category_holiday"),
                                                          false, done));
                }).isEmpty());
  ASSERT_TRUE(w.accounts().setCategoryEnabled("default_category_work", false));
  drainEvents(50);
  const QStringList after = rowsOf(w.path());
  EXPECT_EQ(after.mid(1, 2), before.mid(1)) << "the unreadable rows are byte for byte what they were";
  const QStringList copies = QDir(w.dir.path()).entryList({"accounts.db.bad-*"}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(rowsOf(QDir(w.dir.path()).filePath(copies[0])), before);
  // A second start copies nothing more.
  w.open();
  ASSERT_EQ(w.init(), "");
  EXPECT_EQ(QDir(w.dir.path()).entryList({"accounts.db.bad-*"}, QDir::Files).size(), 1);
}

// A damaged accounts.db (garbage, cut short, a folder in its place, a file that
// cannot be read, an empty file) is kept aside and rebuilt from the rows that
// still read, the user is told, and the run's changes are saved again.
TEST(CalendarAccountStore, ADamagedFileIsKeptAsideRebuiltFromWhatReadsAndTold) {
  enum class Damage { garbage, truncated, folder, unreadable, empty };
  for (const Damage damage : {Damage::garbage, Damage::truncated, Damage::folder, Damage::unreadable, Damage::empty}) {
    SCOPED_TRACE(int(damage));
    AccountsWorld w;
    QList<CalendarAccount> rows;
    for (int i = 0; i < 60; ++i) {
      const QString id = QStringLiteral("acc%1").arg(i, 2, 10, QChar('0'));
      CalendarAccount a{id, QStringLiteral("账户 ") + id,
                        {CalendarCategory(id + "-c", id, QStringLiteral("日历").repeated(40))}};
      a.type = CalendarAccountType::caldav;
      rows << a;
    }
    if (damage == Damage::truncated || damage == Damage::unreadable) {
      w.write(rows);
      {
        auto db = SqliteDatabase::open(w.path());
        ASSERT_TRUE(db && db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
      }
      if (damage == Damage::truncated) ASSERT_TRUE(QFile::resize(w.path(), QFileInfo(w.path()).size() / 2));
      else ASSERT_TRUE(QFile::setPermissions(w.path(), {}));
    } else if (damage == Damage::folder) {
      ASSERT_TRUE(QDir().mkpath(w.path()));
    } else {
      QFile f(w.path());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      if (damage == Damage::garbage) f.write(QByteArray(8192, 'x'));
    }
    // Root reads a file of mode 000: then every row still reads from it.
    const bool readable = damage == Damage::unreadable && QFile(w.path()).open(QIODevice::ReadOnly);

    EXPECT_EQ(w.init(), "");
    const QStringList alerts = w.engine->get<DataAlerts>().raised();
    const QStringList copies =
        QDir(w.dir.path()).entryList({"accounts.db.damaged-*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
    int survivors = 0;
    for (const CalendarAccount& a : rows) survivors += w.accounts().getAccount(a.id) ? 1 : 0;
    // A row cut in the middle may read back as a row that does not read: it is told on its own.
    ASSERT_EQ(alerts.filter(QStringLiteral("日历账户数据库已损坏")).size(), 1) << alerts.join('\n').toStdString();
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("日历账户数据库已损坏"))) << alerts[0].toStdString();
    if (damage != Damage::truncated) {
      EXPECT_EQ(alerts.size(), 1) << alerts.join('\n').toStdString();
    }
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(QFileInfo(QDir(w.dir.path()).filePath(copies[0])).isDir(), damage == Damage::folder);
    if (damage == Damage::truncated) {
      EXPECT_GT(survivors, 0) << "the rows that still read are served";
      EXPECT_LT(survivors, 60);
    } else {
      EXPECT_EQ(survivors, readable ? 60 : 0);
    }
    EXPECT_TRUE(w.accounts().getAccount("default_account"));
    EXPECT_EQ(w.wait([&](auto done) {
      ASSERT_TRUE(w.accounts().addCategory("default_account", CalendarCategory("gym", "default_account", "健身"), done));
    }), "");
    w.open();
    ASSERT_EQ(w.init(), "");
    EXPECT_NE(w.accounts().getCategory("gym"), nullptr);
    EXPECT_TRUE(w.engine->get<DataAlerts>().raised().filter(QStringLiteral("已损坏")).isEmpty());
  }
}

TEST(CalendarAccountStore, LookupsAndReservedNames) {
  AccountsWorld w;
  ASSERT_EQ(w.init(), "");
  auto& m = w.accounts();
  // A special id is looked for in the special account first.
  CalendarAccount other{"acc2", "别处", {CalendarCategory("default_category_todo", "acc2", "别的待办")}};
  EXPECT_EQ(w.wait([&](auto done) { m.addAccount(other, done); }), "");
  EXPECT_EQ(m.getCategory("default_category_todo")->accountId, "special_account");
  EXPECT_EQ(m.getCategory("default_category_todo", QString("acc2"))->name, "别的待办");

  EXPECT_EQ(*m.getDefaultEnabledCategoryId(), "default_category_none");
  for (const QString& id : kStarters) ASSERT_TRUE(m.setCategoryEnabled(id, false));
  EXPECT_TRUE(m.pendingResetListToToday);
  EXPECT_EQ(*m.getDefaultEnabledCategoryId(), "default_category_todo");

  const struct {
    const char* account;
    const char* category;
    const char* name;
    std::optional<QString> error;
  } cases[] = {
      {"default_account", "default_category_work", " 工作 ", std::nullopt},
      {"default_account", "new", "家庭", QString("\"家庭\" 是系统保留默认分类名称，请换一个名称")},
      {"default_account", "new", " 默认", QString("\"默认\" 是系统保留默认分类名称，请换一个名称")},
      {"default_account", "new", "读书", std::nullopt},
      {"subscription_account", "new", "家庭", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CalendarAccountManager::validateReservedDefaultCategoryName(c.account, c.category, c.name), c.error)
        << c.name;
}

TEST(CalendarAccountStore, ThePopupWindowTakesTheMainWindowsCalendarsAndStoresNothing) {
  AccountsWorld w;
  ASSERT_EQ(w.init(), "");
  Json snapshot = w.accounts().exportPopupSnapshot();
  ASSERT_EQ(snapshot.size(), 13u);
  Json orphan = CalendarCategory("lost", "", "无主").toJson();
  snapshot.push_back(orphan);
  snapshot.push_back("not a map");

  QTemporaryDir popupDir;
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup, .dataDir = popupDir.path(),
                               .preferences = std::make_shared<MemoryPreferencesStore>(), .clock = w.clock});
  auto& copy = popup.get<CalendarAccountManager>();
  EXPECT_EQ(copy.applyPopupSnapshot(snapshot), "");
  EXPECT_EQ(accountIds(copy), (QStringList{"default_account", "subscription_account", "special_account"}));
  EXPECT_EQ(copy.getAccount("special_account")->displayName, "专题日历");
  EXPECT_EQ(copy.getCategoriesForAccount("default_account").last().id, "lost") << "no account id: my calendars";
  EXPECT_EQ(copy.getCategory("default_category_holiday")->isEnabled, false);

  // A map the reader rejects changes nothing.
  Json bad = Json::array({Json{{"id", "x"}}});
  EXPECT_NE(copy.applyPopupSnapshot(bad), "");
  EXPECT_EQ(copy.getAllCategories().size(), 14);
  EXPECT_TRUE(copy.setCategoryEnabled("default_category_work", false));
  drainEvents(50);
  EXPECT_FALSE(QFile::exists(QDir(popupDir.path()).filePath("accounts.db")));
}

TEST(CalendarCategoryJson, RoundTripAndLenientReads) {
  const DateTime now = DateTime::utc(2026, 3, 18, 9);
  CalendarCategory c("c1", "subscription_account", "球赛");
  c.remoteId = "r";
  c.subscriptionReminderMode = SubscriptionReminderMode::ovDefault;
  c.calendarUrl = "https://example.org/a.ics";
  c.color = 0xFF112233;
  c.createdAt = DateTime::utc(2026, 1, 2, 3, 4, 5);
  c.updatedAt = c.createdAt;
  c.syncStatus = SyncStatus::synced;
  c.setSyncError("x");
  EXPECT_EQ(CalendarCategory::fromJson(c.toJson(), now), c);
  EXPECT_FALSE(c.toJson().contains("googleDefaultReminders"));

  auto read = [&](const char* text) { return CalendarCategory::fromJson(*json::parse(std::string_view(text)), now); };
  EXPECT_FALSE(read(R"({"id":"a","name":"n","accountId":"b","isEnabled":true})").isEnabled);
  EXPECT_TRUE(read(R"({"id":"a","name":"n","accountId":"b","isEnabled":1.0})").isEnabled);
  EXPECT_EQ(read(R"({"id":"a","name":"n","accountId":"b","color":"4279312947"})").color, 0xFF112233u);
  EXPECT_EQ(read(R"({"id":"a","name":"n","accountId":"b","color":"blue"})").color, CalendarCategory::defaultColor);
  EXPECT_EQ(read(R"({"id":"a","name":"n","accountId":"b","subscriptionReminderMode":" ovDefault "})").subscriptionReminderMode,
            SubscriptionReminderMode::ovDefault);
  EXPECT_EQ(read(R"({"id":"a","name":"n","accountId":"b","subscriptionReminderMode":"SubscriptionReminderMode.ovDefault"})")
                .subscriptionReminderMode,
            SubscriptionReminderMode::source);
  EXPECT_EQ(read(R"({"id":"a","name":"n","accountId":"b","syncStatus":"2"})").syncStatus, SyncStatus::synced);
  EXPECT_EQ(read(R"({"id":"a","name":"n","accountId":"b","syncStatus":"x"})").syncStatus, SyncStatus::pending);
  EXPECT_EQ(read(R"({"id":"a","name":"n","accountId":"b"})").createdAt, now);
  EXPECT_THROW(read(R"({"id":"a","name":"n","accountId":"b","syncStatus":7})"), CalendarCategoryFormatError);
  EXPECT_THROW(read(R"({"id":"a","name":"n"})"), CalendarCategoryFormatError);
  EXPECT_THROW(read(R"({"id":"a","name":"n","accountId":"b","ctag":5})"), CalendarCategoryFormatError);
}

TEST(CategoryTombstoneTokens, ScopesAndParsing) {
  using namespace CategoryTombstones;
  MemoryPreferencesStore prefs;
  const struct {
    const char* info;
    std::optional<QString> scope;
  } scopes[] = {{R"({"id":42})", QString("user:42")}, {R"({"id":"42"})", QString("user:42")},
                {R"({"id":42.0})", QString("user:42")}, {R"({"id":0.5})", std::nullopt},
                {R"({"id":0})", std::nullopt},      {R"({"id":-3})", std::nullopt},
                {R"({"id":"abc"})", std::nullopt},  {"not json", std::nullopt}};
  for (const auto& s : scopes) {
    prefs.setString("auth_user_info", s.info);
    EXPECT_EQ(_currentDeletedCategoryScope(prefs), s.scope) << s.info;
  }
  const auto t = _parseCategoryTombstoneToken("user:42::default_account::a::b");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->scope, QString("user:42"));
  EXPECT_EQ(t->accountId, "default_account");
  EXPECT_EQ(t->value, "a::b");
  EXPECT_FALSE(_parseCategoryTombstoneToken("default_account::x")->scope);
  EXPECT_FALSE(_parseCategoryTombstoneToken("plain"));

  // Remembering "工作" while user 42 is signed in; it hides the calendar for 42 only.
  prefs.setString("auth_user_info", R"({"id":42})");
  CalendarCategory work = CalendarAccountManager::_buildDefaultLocalCategories()[1];
  work.name = " 工作 ";
  _rememberLocallyDeletedCategory(prefs, work);
  EXPECT_EQ(prefs.getStringList(namesKey), QStringList{"user:42::default_account::工作"});
  EXPECT_EQ(prefs.getStringList(stableIdsKey), QStringList{"user:42::default_account::default_category_work"});
  EXPECT_TRUE(_isLocallyDeletedCategory(prefs, work));
  prefs.setString("auth_user_info", R"({"id":7})");
  EXPECT_FALSE(_isLocallyDeletedCategory(prefs, work));
  // A subscription calendar is never remembered.
  CalendarCategory feed("f", "subscription_account", "工作");
  _rememberLocallyDeletedCategory(prefs, feed);
  EXPECT_FALSE(_isLocallyDeletedCategory(prefs, feed));
  // A server-backed custom calendar ignores its name tombstone only when told to.
  prefs.setStringList(namesKey, {"default_account::健身"});
  CalendarCategory custom("g", "default_account", "健身");
  custom.remoteId = "r9";
  EXPECT_FALSE(_isLocallyDeletedCategory(prefs, custom, {.allowNameTombstoneForServerBackedCustom = false}));
  custom.remoteId.clear();
  EXPECT_TRUE(_isLocallyDeletedCategory(prefs, custom, {.allowNameTombstoneForServerBackedCustom = false}));
}

}  // namespace account_store_test
