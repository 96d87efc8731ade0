// The calendar registry's changes on a real accounts.db, a real event store
// and the engine's credential store: secrets kept out of the file, account
// and calendar deletion with everything hanging off them, renames against
// tombstones, the reset, and the rules by which external pulls stop.

#include "accounts/account_database.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_category_tombstones.h"
#include "calendar/event/event_manager.h"
#include "accounts/event_transfer_fence.h"
#include "accounts/external_calendar_pull.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "platform/credentials.h"
#include "platform/file_credential_store.h"
#include "engine/memory_preferences_store.h"
#include "platform/secret_service_credential_store.h"
#include "utils/sqlite_database.h"

#include "accounts/calendar_account_fakes.h"
#include "calendar/event/event_store_fakes.h"
#include "support/event_loop.h"
#include "support/keyring_session.h"
#include "support/keyring_stand_in.h"
#include "support/stdout_capture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace account_changes_test {

struct ChangesWorld {
  QTemporaryDir dir;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 18, 9).microsecondsSinceEpoch());
  RecordingPorts fakes;
  std::shared_ptr<RecordingCategorySyncQueue> queue = std::make_shared<RecordingCategorySyncQueue>();
  std::unique_ptr<Engine> engine;
  // A keyring stand-in in the desktop's place, when set before open(); else
  // none: memory, or the file when the user chose it.
  std::shared_ptr<KeyringStandIn::Secrets> keyring;
  bool keyringRefusesWrites = false;

  explicit ChangesWorld(bool secretsInFile = false) {
    if (secretsInFile) {
      EXPECT_TRUE(chooseCredentialFile(dir.path()));
    }
    open();
  }
  void open() {
    engine.reset();
    engine = std::make_unique<Engine>(
        Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .preferences = prefs, .clock = clock});
    if (keyring) engine->get<Credentials>().useKeyring(std::make_unique<KeyringStandIn>(keyring, keyringRefusesWrites));
    fakes.install(*engine);
    engine->get<EventStorePorts>().calendars = std::make_shared<AccountCalendarDirectory>(accounts());
    engine->get<EventStorePorts>().syncQueue.reset();
    engine->get<CalendarAccountPorts>().syncQueue = queue;
    EXPECT_EQ(wait([&](auto done) { accounts().init(done); }), "");
    EXPECT_TRUE(waitUntil([&] { return accounts().credentialsLoaded(); }));
    bool loaded = false;
    events().loadFromDatabase(false, [&](const QString&) { loaded = true; });
    EXPECT_TRUE(waitUntil([&] { return loaded; }));
  }
  CalendarAccountManager& accounts() { return engine->get<CalendarAccountManager>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  QString path() const { return QDir(dir.path()).filePath("accounts.db"); }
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
  bool deleteCategory(const QString& id, CalendarAccountManager::DeleteCategoryOptions options = {}) {
    std::optional<bool> result;
    accounts().deleteCategory(id, &events(), options, [&](bool deleted, const QString& e) {
      EXPECT_EQ(e, "");
      result = deleted;
    });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(false);
  }
  void addEvent(const QString& id, const QString& categoryId, const QString& remoteId = {}) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = id;
    e->title = id;
    e->categoryId = categoryId;
    e->remoteId = remoteId;
    e->start = DateTime::local(2026, 3, 20, 9);
    e->end = DateTime::local(2026, 3, 20, 10);
    EXPECT_EQ(wait([&](auto done) { events().addEvent(e, done); }), "");
  }
  AccountCredentials credentials(const QString& id) {
    std::optional<AccountCredentials> out;
    accounts().credentials(id, nullptr, [&](AccountCredentials c) { out = c; });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(AccountCredentials{});
  }
  // Every text of every row, as a separate connection reads it.
  QStringList rawRows() {
    auto db = SqliteDatabase::open(path());
    QStringList rows;
    EXPECT_TRUE(db->query("SELECT id, url, username, password, token, refreshToken, calendars FROM accounts", {},
                          [&](const SqliteStatement& s) {
                            QStringList cells;
                            for (int i = 0; i < 7; ++i) cells << (s.isNull(i) ? QString("NULL") : s.text(i));
                            rows << cells.join('|');
                          }));
    return rows;
  }
  // A row as an older version wrote it, its password "plain-secret" in the clear.
  bool insertRowWithAClearPassword() {
    auto db = SqliteDatabase::open(path());
    return db->execute("INSERT INTO accounts (id, type, displayName, url, username, password, token, refreshToken, "
                       "tokenExpiredAt, calendars) VALUES ('old', 'CalendarAccountType.caldav', 'NAS', "
                       "'https://dav.example.org/', 'mei', 'plain-secret', '', '', NULL, '[]')");
  }
  // Whether any file in the data folder holds `text`.
  bool onDisk(const QByteArray& text) const {
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text)) return true;
    }
    return false;
  }
  // What the credential store holds under a key.
  CredentialRead secret(const QString& key) {
    std::optional<CredentialRead> out;
    engine->get<Credentials>().read(key, nullptr, [&](CredentialRead r) { out = r; });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(CredentialRead{});
  }
};

CalendarAccount davAccount(const QString& id, QList<CalendarCategory> calendars = {}) {
  CalendarAccount a{id, "NAS", std::move(calendars)};
  a.type = CalendarAccountType::caldav;
  a.url = "https://dav.example.org/";
  a.username = "mei";
  a.password = "hunter2-" + id;
  a.refreshToken = "refresh-" + id;
  return a;
}

QString columnOf(const QString& row, int i) { return row.split('|').value(i); }

TEST(CalendarAccountSecrets, ColumnsHoldOnlyReferencesAndARestartReadsTheSecretsBack) {
  ChangesWorld w;
  w.keyring = std::make_shared<KeyringStandIn::Secrets>();
  w.open();
  ASSERT_EQ(w.wait([&](auto done) { w.accounts().addAccount(davAccount("dav1"), done); }), "");
  for (const QString& row : w.rawRows()) {
    EXPECT_FALSE(row.contains("hunter2")) << row.toStdString();
    EXPECT_FALSE(row.contains("refresh-dav1")) << row.toStdString();
  }
  const QString row = w.rawRows().filter("dav1|").value(0);
  const QString passwordRef = columnOf(row, 3);
  EXPECT_TRUE(passwordRef.startsWith("cred:")) << row.toStdString();
  EXPECT_EQ(columnOf(row, 4), "") << "no access token: no reference";
  EXPECT_TRUE(columnOf(row, 5).startsWith("cred:"));

  // A new start reads the secrets in one batch after the load, not before.
  w.open();
  const AccountCredentials read = w.credentials("dav1");
  EXPECT_EQ(read.password, QString("hunter2-dav1"));
  EXPECT_EQ(read.refreshToken, QString("refresh-dav1"));
  EXPECT_EQ(w.accounts().getAccount("dav1")->username, QString("mei"));

  // A changed password gets a new reference; the old secret goes after the row.
  CalendarAccount changed = *w.accounts().getAccount("dav1");
  changed.password = "correct horse";
  ASSERT_EQ(w.wait([&](auto done) { w.accounts().updateAccount(changed, done); }), "");
  const QString newRef = columnOf(w.rawRows().filter("dav1|").value(0), 3);
  EXPECT_NE(newRef, passwordRef);
  EXPECT_TRUE(waitUntil([&] { return w.secret("calendar_accounts/" + passwordRef.mid(5)).status == CredentialRead::Status::missing; }));
  EXPECT_EQ(w.secret("calendar_accounts/" + newRef.mid(5)).secret, "correct horse");
  EXPECT_TRUE(w.keyring->values().contains("correct horse"));
  for (const QByteArray secret : {"correct horse", "hunter2", "refresh-dav1"}) EXPECT_FALSE(w.onDisk(secret)) << secret.data();
}

// The same account's secrets with each kind of store: a keyring that stores;
// none (no keyring, or one that refuses, which counts as none): memory; and
// the file the user chose where no keyring is. No secret reaches accounts.db;
// a new start reads them back from where they went, and memory keeps none
// past its run and none on the disk.
TEST(CalendarAccountSecrets, EachKindOfStoreKeepsTheSecretsOutOfTheRows) {
  enum class Store { keyring, none, refusingKeyring, fileChosen, refusingKeyringFileChosen };
  for (const Store kind :
       {Store::keyring, Store::none, Store::refusingKeyring, Store::fileChosen, Store::refusingKeyringFileChosen}) {
    SCOPED_TRACE(int(kind));
    const bool inFile = kind == Store::fileChosen || kind == Store::refusingKeyringFileChosen;
    ChangesWorld w(inFile);
    if (kind == Store::keyring || kind == Store::refusingKeyring || kind == Store::refusingKeyringFileChosen) {
      w.keyring = std::make_shared<KeyringStandIn::Secrets>();
      w.keyringRefusesWrites = kind != Store::keyring;
      w.open();
    }
    ASSERT_EQ(w.wait([&](auto done) { w.accounts().addAccount(davAccount("dav1"), done); }), "");
    EXPECT_FALSE(w.rawRows().join('\n').contains("hunter2"));
    const Credentials::Backend expected = kind == Store::keyring ? Credentials::Backend::secretService
                                          : inFile                ? Credentials::Backend::file
                                                                  : Credentials::Backend::memory;
    EXPECT_EQ(w.engine->get<Credentials>().backend(), expected);
    EXPECT_EQ(w.credentials("dav1").password, QString("hunter2-dav1"));
    EXPECT_EQ(w.onDisk("hunter2-dav1"), inFile);
    EXPECT_EQ(w.onDisk("refresh-dav1"), inFile);
    const QStringList inKeyring = w.keyring ? w.keyring->values() : QStringList();
    EXPECT_EQ(inKeyring.contains("hunter2-dav1"), kind == Store::keyring);
    w.open();
    const bool lasts = kind == Store::keyring || inFile;
    EXPECT_EQ(w.credentials("dav1").password, lasts ? std::optional<QString>("hunter2-dav1") : std::nullopt);
    EXPECT_EQ(w.credentials("dav1").refreshToken, lasts ? std::optional<QString>("refresh-dav1") : std::nullopt);
    EXPECT_EQ(w.accounts().getAccount("dav1")->username, QString("mei"));
  }
}

// Where secrets last only while the app runs, a password an older version
// kept in its row stays there, through the start and a later change, rather
// than move into memory and be gone at exit; a store that lasts takes it later.
TEST(CalendarAccountSecrets, AClearPasswordStaysInItsRowWhileSecretsLiveInMemory) {
  ChangesWorld w;
  ASSERT_TRUE(w.insertRowWithAClearPassword());
  w.open();
  // Where secrets live is decided once the desktop's keyring answers its trial (here: none).
  ASSERT_TRUE(waitUntil([&] { return w.engine->get<Credentials>().backend() != Credentials::Backend::undecided; }, 30000));
  EXPECT_EQ(w.engine->get<Credentials>().backend(), Credentials::Backend::memory);
  CalendarAccount renamed = *w.accounts().getAccount("old");
  renamed.displayName = "NAS at home";
  EXPECT_EQ(w.wait([&](auto done) { w.accounts().updateAccount(renamed, done); }), "");
  const QString row = w.rawRows().filter("old|").value(0);
  EXPECT_EQ(columnOf(row, 3), "plain-secret") << row.toStdString();
  EXPECT_EQ(w.credentials("old").password, QString("plain-secret"));
  w.open();
  EXPECT_EQ(w.credentials("old").password, QString("plain-secret"));
  EXPECT_EQ(w.accounts().getAccount("old")->displayName, QString("NAS at home"));

  w.keyring = std::make_shared<KeyringStandIn::Secrets>();
  w.open();
  ASSERT_TRUE(waitUntil([&] { return columnOf(w.rawRows().filter("old|").value(0), 3).startsWith("cred:"); }));
  EXPECT_TRUE(w.keyring->values().contains("plain-secret"));
}

// A row written by an older version with its password in the clear.
TEST(CalendarAccountSecrets, AClearPasswordMovesIntoTheStoreAfterStart) {
  ChangesWorld w(true);
  ASSERT_TRUE(w.insertRowWithAClearPassword());
  w.open();
  ASSERT_TRUE(waitUntil([&] { return columnOf(w.rawRows().filter("old|").value(0), 3).startsWith("cred:"); }));
  EXPECT_FALSE(w.rawRows().join('\n').contains("plain-secret"));
  EXPECT_EQ(w.credentials("old").password, QString("plain-secret"));
  w.open();
  EXPECT_EQ(w.credentials("old").password, QString("plain-secret"));
}

// The store refuses the secret (here the credential file cannot be written: a
// folder stands in its place): the row keeps the password it had, through the
// move at start and through a later change, and the move happens once the
// store takes it.
TEST(CalendarAccountSecrets, AClearPasswordTheStoreRefusesStaysInItsRowUntilTheStoreTakesIt) {
  ChangesWorld w;
  ASSERT_TRUE(w.insertRowWithAClearPassword());
  ASSERT_TRUE(QDir(w.dir.path()).mkdir("credentials.json"));
  w.open();
  CalendarAccount renamed = *w.accounts().getAccount("old");
  renamed.displayName = "NAS at home";
  // Queued behind the move at start: when it is answered, the move has been tried.
  EXPECT_NE(w.wait([&](auto done) { w.accounts().updateAccount(renamed, done); }), "");
  const QString row = w.rawRows().filter("old|").value(0);
  EXPECT_EQ(columnOf(row, 3), "plain-secret") << row.toStdString();
  EXPECT_EQ(w.credentials("old").password, QString("plain-secret"));

  ASSERT_TRUE(QDir(w.dir.path()).rmdir("credentials.json"));
  ASSERT_TRUE(chooseCredentialFile(w.dir.path()));
  w.open();
  ASSERT_TRUE(waitUntil([&] { return columnOf(w.rawRows().filter("old|").value(0), 3).startsWith("cred:"); }));
  EXPECT_FALSE(w.rawRows().join('\n').contains("plain-secret"));
  w.open();
  EXPECT_EQ(w.credentials("old").password, QString("plain-secret"));
}

// The same against a real gnome-keyring on a session bus of the test's own: the
// secrets are in the keyring (no credential file, no secret in a column), a
// clear password of an older row moves there, and a deleted account's go.
TEST(CalendarAccountSecrets, TheSecretsLiveInARealKeyringAndGoWithTheirAccount) {
  if (!keyring_session::inChild()) {
    if (const QString why = keyring_session::runCurrentTestInChild(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    return;
  }
  if (const QString why = keyring_session::startKeyring(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  const auto inKeyring = [](const QString& reference) {
    SecretServiceCredentialStore keyring(SecretServiceCredentialStore::defaultService());
    std::optional<CredentialRead> answer;
    keyring.read("calendar_accounts/" + reference.mid(5), nullptr, [&](CredentialRead r) { answer = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 30000));
    return answer && answer->status == CredentialRead::Status::found ? std::optional(answer->secret) : std::nullopt;
  };
  ChangesWorld w;
  ASSERT_TRUE(w.insertRowWithAClearPassword());
  w.open();
  ASSERT_EQ(w.wait([&](auto done) { w.accounts().addAccount(davAccount("dav1"), done); }), "");
  ASSERT_TRUE(waitUntil([&] { return columnOf(w.rawRows().filter("old|").value(0), 3).startsWith("cred:"); }, 30000));
  EXPECT_EQ(w.engine->get<Credentials>().backend(), Credentials::Backend::secretService);

  const QString all = w.rawRows().join('\n');
  for (const char* secret : {"plain-secret", "hunter2", "refresh-dav1"}) EXPECT_FALSE(all.contains(secret)) << secret;
  const QString row = w.rawRows().filter("dav1|").value(0);
  const QString password = columnOf(row, 3), refresh = columnOf(row, 5);
  EXPECT_EQ(inKeyring(password), QString("hunter2-dav1"));
  EXPECT_EQ(inKeyring(refresh), QString("refresh-dav1"));
  EXPECT_EQ(inKeyring(columnOf(w.rawRows().filter("old|").value(0), 3)), QString("plain-secret"));
  EXPECT_FALSE(QFile::exists(FileCredentialStore::pathIn(w.dir.path())));

  w.open();
  EXPECT_EQ(w.credentials("dav1").password, QString("hunter2-dav1"));
  EXPECT_EQ(w.credentials("old").password, QString("plain-secret"));

  ASSERT_EQ(w.wait([&](auto done) { w.accounts().deleteAccount("dav1", &w.events(), done); }), "");
  EXPECT_TRUE(w.rawRows().filter("dav1|").isEmpty());
  EXPECT_TRUE(waitUntil([&] { return !inKeyring(password) && !inKeyring(refresh); }, 30000));
  EXPECT_FALSE(QFile::exists(FileCredentialStore::pathIn(w.dir.path())));
}

TEST(CalendarAccountDeletion, AnAccountGoesWithItsCalendarsEventsQueuedWorkAndSecrets) {
  ChangesWorld w;
  ASSERT_EQ(w.wait([&](auto done) {
              w.accounts().addAccount(davAccount("dav1", {CalendarCategory("dav1|/cal/home/", "dav1", "家"),
                                                          CalendarCategory("dav1|/cal/work/", "dav1", "工作")}),
                                      done);
            }),
            "");
  ASSERT_EQ(w.wait([&](auto done) {
              w.accounts().addAccount(davAccount("dav2", {CalendarCategory("dav2|/cal/home/", "dav2", "家")}), done);
            }),
            "");
  EXPECT_EQ(CalendarAccountManager::externalCategoryId("dav1", "/cal/home/"), "dav1|/cal/home/");
  EXPECT_EQ(CalendarAccountManager::remoteCalendarId(*w.accounts().getCategory("dav1|/cal/home/")), "/cal/home/");
  EXPECT_EQ(CalendarAccountManager::remoteCalendarId(CalendarCategory("sub1", "subscription_account", "x")), "sub1");
  w.addEvent("h1", "dav1|/cal/home/", "/cal/home/h1.ics");
  w.addEvent("h2", "dav1|/cal/work/", "/cal/work/h2.ics");
  w.addEvent("other", "dav2|/cal/home/", "/cal/home/h1.ics");  // the same server path on another account
  const QString ref = columnOf(w.rawRows().filter("dav1|").value(0), 3);
  const int changes = w.accounts().categoryChangeNotifier.value();

  // Two overlapping deletions delete once.
  int answered = 0;
  w.accounts().deleteAccount("dav1", &w.events(), [&](const QString& e) {
    EXPECT_EQ(e, "");
    ++answered;
  });
  EXPECT_TRUE(w.accounts().isAccountDeleting("dav1"));
  w.accounts().deleteAccount("dav1", &w.events(), [&](const QString&) { ++answered; });
  ASSERT_TRUE(waitUntil([&] { return answered == 2 && !w.accounts().isAccountDeleting("dav1"); }));

  EXPECT_FALSE(w.accounts().containsAccount("dav1"));
  EXPECT_TRUE(w.rawRows().filter("dav1|").isEmpty());
  EXPECT_EQ(w.events().getEventsByCategoryId("dav1|/cal/home/").size(), 0);
  EXPECT_EQ(w.events().getEventsByCategoryId("dav1|/cal/work/").size(), 0);
  EXPECT_EQ(w.events().getEventsByCategoryId("dav2|/cal/home/").size(), 1) << "the other account keeps its calendar";
  EXPECT_TRUE(w.fakes.notifications->cancelled.contains("h1"));
  EXPECT_TRUE(w.fakes.reminders->cancelled.contains("h2"));
  EXPECT_EQ(w.queue->calls, (QStringList{"cancel:dav1:dav1|/cal/home/,dav1|/cal/work/", "unschedule:dav1:*"}));
  EXPECT_EQ(w.accounts().categoryChangeNotifier.value(), changes + 2) << "emptied, then removed";
  EXPECT_TRUE(waitUntil([&] { return w.secret("calendar_accounts/" + ref.mid(5)).status == CredentialRead::Status::missing; }));
  EXPECT_EQ(w.credentials("dav2").password, QString("hunter2-dav2"));

  // Built-in accounts are never deleted.
  EXPECT_EQ(w.wait([&](auto done) { w.accounts().deleteAccount("special_account", &w.events(), done); }), "");
  EXPECT_TRUE(w.accounts().containsAccount("special_account"));
  w.open();
  EXPECT_FALSE(w.accounts().containsAccount("dav1"));
  EXPECT_EQ(w.events().getEventsByCategoryId("dav2|/cal/home/").size(), 1);
}

TEST(CalendarAccountDeletion, ACloudCalendarIsRememberedAndItsDeleteQueuedWithItsEventsRemoteIds) {
  ChangesWorld w;
  w.prefs->setString("auth_user_info", R"({"id": 42})");
  CalendarCategory work = *w.accounts().getCategory("default_category_work");
  work.remoteId = "cloud-7";
  ASSERT_TRUE(w.accounts().updateCategory(work, std::nullopt));
  w.addEvent("w1", "default_category_work", "ev-1");
  w.addEvent("w2", "default_category_work");
  StdoutCapture log;
  ASSERT_TRUE(w.deleteCategory("default_category_work"));
  EXPECT_FALSE(w.accounts().getCategory("default_category_work"));
  EXPECT_TRUE(w.events().getEventsByCategoryId("default_category_work").isEmpty());
  EXPECT_EQ(*w.prefs->getStringList(CategoryTombstones::namesKey), QStringList{"user:42::default_account::工作"});
  EXPECT_EQ(*w.prefs->getStringList(CategoryTombstones::stableIdsKey),
            QStringList{"user:42::default_account::default_category_work"});
  EXPECT_EQ(w.accounts().getCategory("default_category_none")->ctag,
            QString(R"({"version":1,"deletedMutableStarterIds":["default_category_work"]})"));
  ASSERT_FALSE(w.queue->tasks.isEmpty());
  const auto& last = w.queue->tasks.last();
  EXPECT_EQ(last.categoryId, "default_category_work");
  EXPECT_EQ(last.operation, CategorySyncQueue::Operation::remove);
  EXPECT_EQ(last.deletedEventRemoteIds, QStringList{"ev-1"});
  EXPECT_TRUE(w.fakes.reminders->cancelled.contains("w2"));
  EXPECT_EQ(w.accounts().getLocallyDeletedCategoryRemoteIds(), QStringList{"cloud-7"});
  EXPECT_TRUE(w.accounts().hasDeletedCategoryNameTombstonesForCurrentUser());
  // The tombstone keeps it away at the next start.
  w.open();
  EXPECT_FALSE(w.accounts().getCategory("default_category_work"));
}

TEST(CalendarAccountDeletion, CasesThatDeleteNothingOrQueueNothing) {
  ChangesWorld w;
  EXPECT_FALSE(w.deleteCategory("default_category_none")) << "not deletable";
  EXPECT_FALSE(w.deleteCategory("no_such"));
  ASSERT_TRUE(w.accounts().addCategory("default_account", CalendarCategory("gym", "default_account", "健身")));
  w.addEvent("g1", "gym");
  ASSERT_TRUE(waitUntil([&] { return w.queue->tasks.size() == 1; }));
  w.queue->pendingMutations.insert(QStringLiteral("gym"));  // its create, queued
  {
    StdoutCapture log;
    ASSERT_TRUE(w.deleteCategory("gym"));
    EXPECT_EQ(log.count("⏩ 本地分类无需同步删除（remoteId 为空）"), 1);
  }
  // A new calendar of the cloud is queued once stored; deleted before it went
  // up, its delete takes the create's place (and never reaches the server).
  ASSERT_EQ(w.queue->tasks.size(), 2);
  EXPECT_EQ(w.queue->tasks[0].operation, CategorySyncQueue::Operation::create);
  EXPECT_EQ(w.queue->tasks[1].operation, CategorySyncQueue::Operation::remove);
  w.queue->tasks.clear();

  // From the cloud: no tombstone, nothing queued.
  CalendarCategory family = *w.accounts().getCategory("default_category_family");
  family.remoteId = "cloud-9";
  ASSERT_TRUE(w.accounts().updateCategory(family, std::nullopt));
  std::optional<bool> result;
  w.accounts().deleteCategoryByRemoteId("cloud-9", &w.events(), [&](bool d, const QString&) { result = d; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_TRUE(*result);
  EXPECT_EQ(*w.prefs->getStringList(CategoryTombstones::namesKey), QStringList{"default_account::健身"})
      << "only the calendar deleted here is remembered";
  EXPECT_TRUE(w.queue->tasks.isEmpty());
  result.reset();
  w.accounts().deleteCategoryByRemoteId("cloud-404", &w.events(), [&](bool d, const QString&) { result = d; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(*result);

  // A calendar of an external account: its queued work goes first.
  ASSERT_EQ(w.wait([&](auto done) {
              w.accounts().addAccount(davAccount("dav1", {CalendarCategory("dav1|/c/", "dav1", "家")}), done);
            }),
            "");
  w.addEvent("d1", "dav1|/c/", "/c/d1.ics");
  result.reset();
  w.accounts().deleteCategory("dav1|/c/", nullptr, {QString("dav1"), false}, [&](bool d, const QString&) { result = d; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_TRUE(*result);
  EXPECT_EQ(w.queue->calls, (QStringList{"cancel:dav1:dav1|/c/", "unschedule:dav1:dav1|/c/"}));
  EXPECT_TRUE(w.accounts().getCategoriesForAccount("dav1").isEmpty());
}

// A rename to the name of a deleted calendar must not make the next start
// take it for that calendar and delete it with its events.
TEST(CalendarAccountChanges, ARenameToADeletedCalendarsNameSurvivesARestart) {
  ChangesWorld w;
  ASSERT_TRUE(w.accounts().addCategory("default_account", CalendarCategory("gym", "default_account", "健身")));
  ASSERT_TRUE(w.deleteCategory("gym"));
  ASSERT_EQ(*w.prefs->getStringList(CategoryTombstones::namesKey), QStringList{"default_account::健身"});
  ASSERT_TRUE(w.accounts().addCategory("default_account", CalendarCategory("run", "default_account", "跑步")));
  w.addEvent("r1", "run");
  CalendarCategory renamed = *w.accounts().getCategory("run");
  renamed.name = "健身";
  ASSERT_EQ(w.wait([&](auto done) { w.accounts().updateCategory(renamed, std::nullopt, done); }), "");
  w.open();
  EXPECT_EQ(w.accounts().getCategory("run")->name, "健身");
  EXPECT_EQ(w.events().getEventsByCategoryId("run").size(), 1);
}

TEST(CalendarAccountChanges, ChangesAreAnnouncedAndRefreshesFollowTheAccountKind) {
  ChangesWorld w;
  QSignalSpy announced(&w.engine->get<StoreChanges>(), &StoreChanges::changed);
  ASSERT_EQ(w.wait([&](auto done) {
              ASSERT_TRUE(w.accounts().addCategory("default_account", CalendarCategory("gym", "default_account", "健身"), done));
            }),
            "");
  CalendarCategory gym = *w.accounts().getCategory("gym");
  gym.remoteId = "r1";
  ASSERT_EQ(w.wait([&](auto done) { ASSERT_TRUE(w.accounts().updateCategory(gym, std::nullopt, done)); }), "");
  QStringList told;
  for (const auto& args : announced) {
    const auto change = args.at(0).value<StoreChange>();
    if (change.store == StoreKind::calendarAccounts) told << change.ids;
  }
  EXPECT_EQ(told, (QStringList{"gym", "gym"})) << "told after each commit";
  ASSERT_EQ(w.wait([&](auto done) {
              w.accounts().addAccount(davAccount("dav1", {CalendarCategory("dav1|/c/", "dav1", "家", false)}), done);
            }),
            "");
  const qsizetype uploads = w.queue->tasks.size();
  CalendarCategory on = *w.accounts().getCategory("dav1|/c/");
  on.isEnabled = true;
  w.accounts().pendingResetListToToday = false;
  ASSERT_TRUE(w.accounts().updateCategory(on, false));
  EXPECT_EQ(w.queue->calls, QStringList{"schedule:dav1:dav1|/c/"});
  EXPECT_TRUE(w.accounts().pendingResetListToToday);
  EXPECT_EQ(w.queue->tasks.size(), uploads) << "external calendars are never uploaded";
  // A calendar id the account lacks: true, nothing written.
  EXPECT_TRUE(w.accounts().updateCategory(CalendarCategory("nope", "dav1", "x")));
}

// The lookups hand out the registered objects: a flow holding one across a
// wait sees what changed meanwhile, and can tell when its account went.
TEST(CalendarAccountChanges, LookupsHandOutTheRegisteredObjects) {
  ChangesWorld w;
  ASSERT_EQ(w.wait([&](auto done) {
              w.accounts().addAccount(davAccount("dav1", {CalendarCategory("dav1|/c/", "dav1", "家")}), done);
            }),
            "");
  const auto account = w.accounts().getAccount("dav1");
  const auto calendar = w.accounts().getCategory("dav1|/c/");
  ASSERT_TRUE(account && calendar);
  EXPECT_EQ(w.accounts().getCategory("dav1|/c/"), calendar) << "the same object each time";

  CalendarCategory renamed = *calendar;
  renamed.name = "家人";
  ASSERT_EQ(w.wait([&](auto done) { ASSERT_TRUE(w.accounts().updateCategory(renamed, std::nullopt, done)); }), "");
  EXPECT_EQ(calendar->name, "家人");
  // An account update keeps the objects of the calendars it still lists.
  CalendarAccount changed = *account;
  changed.username = "mei";
  changed.calendars << CalendarCategory("dav1|/d/", "dav1", "工");
  ASSERT_EQ(w.wait([&](auto done) { w.accounts().updateAccount(changed, done); }), "");
  EXPECT_EQ(w.accounts().getAccount("dav1"), account);
  EXPECT_EQ(account->username, QString("mei"));
  EXPECT_EQ(w.accounts().getCategory("dav1|/c/"), calendar);
  EXPECT_EQ(account->calendars.size(), 2);
  EXPECT_TRUE(w.accounts().stillRegistered(account));

  ASSERT_EQ(w.wait([&](auto done) { w.accounts().deleteAccount("dav1", &w.events(), done); }), "");
  EXPECT_FALSE(w.accounts().stillRegistered(account));
  EXPECT_EQ(w.accounts().getCategory("dav1|/c/"), nullptr);
  EXPECT_EQ(calendar->name, "家人") << "a held object stays readable";
}

// Changes made in one turn (a pull merging many calendars) join into one
// write of the account's latest state; each caller still hears back, and a
// deletion in between keeps its place.
TEST(CalendarAccountChanges, ManyChangesInOneTurnLandAsTheLatestState) {
  ChangesWorld w;
  int answered = 0;
  const auto count = [&answered](const QString& e) {
    EXPECT_EQ(e, "");
    ++answered;
  };
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(w.accounts().addCategory("default_account", CalendarCategory(QString("c%1").arg(i), "default_account",
                                                                            QString("日历 %1").arg(i)), count));
  CalendarCategory renamed = *w.accounts().getCategory("c7");
  renamed.name = "改名";
  ASSERT_TRUE(w.accounts().updateCategory(renamed, std::nullopt, count));
  w.accounts().addAccount(davAccount("dav1", {CalendarCategory("dav1|/c/", "dav1", "家")}), count);
  w.accounts().deleteAccount("dav1", &w.events(), count);
  ASSERT_TRUE(waitUntil([&] { return answered == 53; }));
  w.open();
  EXPECT_EQ(w.accounts().getCategoriesForAccount("default_account").size(), 4 + 50);
  EXPECT_EQ(w.accounts().getCategory("c7")->name, "改名");
  EXPECT_FALSE(w.accounts().containsAccount("dav1"));
  EXPECT_EQ(w.rawRows().size(), 3);
}

TEST(CalendarAccountChanges, ResetLeavesTheBuiltInAccountsAndNoTombstones) {
  ChangesWorld w;
  ASSERT_EQ(w.wait([&](auto done) { w.accounts().addAccount(davAccount("dav1"), done); }), "");
  ASSERT_TRUE(w.accounts().addCategory("default_account", CalendarCategory("gym", "default_account", "健身")));
  ASSERT_TRUE(w.deleteCategory("gym"));
  ASSERT_EQ(w.wait([&](auto done) { w.accounts().resetToDefaults(done); }), "");
  QStringList ids;
  for (const auto& a : w.accounts().accounts()) ids << a.id;
  EXPECT_EQ(ids, (QStringList{"default_account", "special_account", "subscription_account"}));
  EXPECT_EQ(w.rawRows().size(), 3);
  EXPECT_FALSE(w.prefs->getStringList(CategoryTombstones::namesKey).has_value());
}

// --- the rules by which external pulls stop ---

TEST(ExternalPullAbortRules, TheFenceTheRegistryAndTheCaller) {
  ChangesWorld w;
  CalendarAccount feeds = *w.accounts().getAccount("subscription_account");
  CalendarCategory cal("sub1", "subscription_account", "球赛");
  ASSERT_TRUE(w.accounts().addCategory("subscription_account", cal));
  feeds = *w.accounts().getAccount("subscription_account");
  auto& fence = w.engine->get<EventTransferFence>();
  StdoutCapture log;

  struct Case {
    const char* name;
    std::function<void()> between;  // what happens after the test was built
    bool aborts;
  };
  const Case cases[] = {
      {"nothing happens", [] {}, false},
      {"a move holds the calendar", [&] { ASSERT_FALSE(fence.acquire({"sub1"}, {}).has_value()); }, true},
      {"a move took and released it",
       [&] {
         ASSERT_FALSE(fence.acquire({"sub1"}, {}).has_value());
         fence.release({"sub1"}, {});
       },
       true},
  };
  for (const Case& c : cases) {
    const auto test = ExternalCalendarPull::pullAbortTest(*w.engine, "sub1", {});
    c.between();
    EXPECT_EQ(test(), c.aborts) << c.name;
    if (fence.active("sub1")) fence.release({"sub1"}, {});
  }
  EXPECT_TRUE(ExternalCalendarPull::pullAbortTest(*w.engine, "sub1", [] { return true; })());
  EXPECT_FALSE(log.text().contains("[ExternalCalendarSync]")) << "a fence or the caller prints nothing";

  // The event-level check.
  EXPECT_FALSE(ExternalCalendarPull::_shouldAbortExternalEventApply(*w.engine, cal, feeds));
  CalendarCategory gone("gone", "subscription_account", "x");
  EXPECT_TRUE(ExternalCalendarPull::_shouldAbortExternalEventApply(*w.engine, gone, feeds));
  EXPECT_EQ(log.count("[ExternalCalendarSync] skip event apply account=subscription_account category=gone: "
                      "category removed or account deleting"),
            1);
  EXPECT_FALSE(ExternalCalendarPull::_shouldAbortExternalEventApply(*w.engine, gone, feeds, true))
      << "an unregistered account skips the registry test";
  CalendarAccount unregistered = davAccount("new");
  EXPECT_TRUE(ExternalCalendarPull::_shouldAbortExternalRefreshApply(*w.engine, unregistered));
  EXPECT_EQ(log.count("[ExternalCalendarSync] skip apply account=new: account removed or deleting"), 1);
  EXPECT_FALSE(ExternalCalendarPull::_shouldAbortExternalRefreshApply(*w.engine, unregistered, {}, true));
  EXPECT_TRUE(ExternalCalendarPull::_shouldAbortExternalRefreshApply(*w.engine, feeds, {}, false, QString("gone")));

  // An account being deleted stops both checks, allowed unregistered or not.
  ASSERT_EQ(w.wait([&](auto done) {
              w.accounts().addAccount(davAccount("dav1", {CalendarCategory("dav1|/c/", "dav1", "家")}), done);
            }),
            "");
  const CalendarAccount dav = *w.accounts().getAccount("dav1");
  w.addEvent("d1", "dav1|/c/");
  bool deleted = false;
  w.accounts().deleteAccount("dav1", &w.events(), [&](const QString&) { deleted = true; });
  ASSERT_TRUE(w.accounts().isAccountDeleting("dav1"));
  EXPECT_TRUE(ExternalCalendarPull::_shouldAbortExternalEventApply(*w.engine, dav.calendars[0], dav, true));
  EXPECT_TRUE(ExternalCalendarPull::_shouldAbortExternalRefreshApply(*w.engine, dav, {}, true));
  ASSERT_TRUE(waitUntil([&] { return deleted; }));
}

TEST(ExternalPullDispatch, EachKindAnswersAsItShould) {
  ChangesWorld w;
  ASSERT_EQ(w.wait([&](auto done) {
              w.accounts().addAccount(davAccount("dav1", {CalendarCategory("dav1|/off/", "dav1", "关", false)}), done);
            }),
            "");
  auto pull = [&](const CalendarCategory& c, ExternalCalendarPull::Options options = {}) {
    std::optional<bool> out;
    auto run = [&]() -> QCoro::Task<> {
      QCoro::Task<bool> task = ExternalCalendarPull::listEvents(*w.engine, w.events(), c, options);
      out = co_await task;
    };
    (void)run();
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(false);
  };
  StdoutCapture log;
  EXPECT_TRUE(pull(*w.accounts().getCategory("dav1|/off/")));
  EXPECT_EQ(log.count("CalDAV 日历已禁用，跳过事件拉取: 关"), 1);
  EXPECT_TRUE(pull(*w.accounts().getCategory("default_category_work"))) << "a local calendar: nothing to pull";
  EXPECT_FALSE(pull(CalendarCategory("x", "nobody", "x")));
  EXPECT_EQ(log.count("未找到账户: nobody"), 1);
  CalendarCategory off("sub_off", "subscription_account", "停", false);
  ASSERT_TRUE(w.accounts().addCategory("subscription_account", off));
  EXPECT_TRUE(pull(off));
  EXPECT_EQ(log.count("订阅 日历已禁用，跳过事件拉取: 停"), 1);
  // Held by a move: false, nothing printed, nothing asked.
  CalendarCategory on("sub_on", "subscription_account", "开");
  on.calendarUrl = "https://127.0.0.1:1/feed.ics";
  ASSERT_TRUE(w.accounts().addCategory("subscription_account", on));
  ASSERT_FALSE(w.engine->get<EventTransferFence>().acquire({"sub_on"}, {}).has_value());
  const QString before = log.text();
  EXPECT_FALSE(pull(on));
  EXPECT_EQ(log.text(), before);
}

}  // namespace account_changes_test
