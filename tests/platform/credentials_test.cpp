#include "engine/engine.h"
#include "platform/credentials.h"
#include "platform/file_credential_store.h"
#include "platform/secret_service_credential_store.h"
#include "support/event_loop.h"
#include "support/keyring_session.h"
#include "support/keyring_stand_in.h"
#include "support/notification_server.h"
#include "support/stdout_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>

namespace credentials_test {

using Status = CredentialRead::Status;

int modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits for the answers of one kind of store, whichever it is.
template <class Store>
struct Calls {
  Store& store;
  QObject* context = nullptr;

  CredentialRead read(const QString& key) {
    std::optional<CredentialRead> answer;
    store.read(key, context, [&](CredentialRead r) { answer = std::move(r); });
    EXPECT_FALSE(answer.has_value()) << "answered inside the call";
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 30000)) << "no answer reading " << key.toStdString();
    return answer.value_or(CredentialRead{Status::failed, {}, QStringLiteral("no answer")});
  }
  CredentialWrite write(const QString& key, const QString& secret) {
    std::optional<CredentialWrite> answer;
    store.write(key, secret, context, [&](CredentialWrite w) { answer = std::move(w); });
    EXPECT_FALSE(answer.has_value()) << "answered inside the call";
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 30000)) << "no answer writing " << key.toStdString();
    return answer.value_or(CredentialWrite{false, QStringLiteral("no answer")});
  }
  CredentialWrite remove(const QString& key) {
    std::optional<CredentialWrite> answer;
    store.remove(key, context, [&](CredentialWrite w) { answer = std::move(w); });
    EXPECT_FALSE(answer.has_value()) << "answered inside the call";
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 30000)) << "no answer removing " << key.toStdString();
    return answer.value_or(CredentialWrite{false, QStringLiteral("no answer")});
  }
};

const CredentialWrite kWritten{true, {}};
CredentialRead found(const QString& secret) { return {Status::found, secret, {}}; }

// The same life of two secrets in any store: written, read, overwritten, removed.
template <class Store>
void roundTrip(Calls<Store> calls) {
  EXPECT_EQ(calls.read(QStringLiteral("session_token")), CredentialRead{});
  EXPECT_EQ(calls.write(QStringLiteral("session_token"), QStringLiteral("tok-1 \"令牌\"")), kWritten);
  EXPECT_EQ(calls.write(QStringLiteral("caldav/acc-1"), QStringLiteral("pass:word")), kWritten);
  EXPECT_EQ(calls.read(QStringLiteral("session_token")), found(QStringLiteral("tok-1 \"令牌\"")));
  EXPECT_EQ(calls.write(QStringLiteral("session_token"), QStringLiteral("tok-2")), kWritten);
  EXPECT_EQ(calls.read(QStringLiteral("session_token")), found(QStringLiteral("tok-2")));
  EXPECT_EQ(calls.remove(QStringLiteral("session_token")), kWritten);
  EXPECT_EQ(calls.read(QStringLiteral("session_token")), CredentialRead{});
  EXPECT_EQ(calls.remove(QStringLiteral("session_token")), kWritten);  // nothing there: removed already
  EXPECT_EQ(calls.read(QStringLiteral("caldav/acc-1")), found(QStringLiteral("pass:word")));
}

TEST(FileCredentialStore, KeepsSecretsInAPrivateFileInAPrivateFolder) {
  QTemporaryDir tmp;
  const QString folder = tmp.filePath(QStringLiteral("data"));
  FileCredentialStore store(FileCredentialStore::pathIn(folder));
  roundTrip(Calls<CredentialStore>{store});
  EXPECT_EQ(modeOf(store.path()), 0600);
  EXPECT_EQ(modeOf(folder), 0700);
  // A fresh store reads what the first one left.
  FileCredentialStore again(store.path());
  EXPECT_EQ(Calls<CredentialStore>{again}.read(QStringLiteral("caldav/acc-1")), found(QStringLiteral("pass:word")));
}

TEST(FileCredentialStore, MakesAnOpenDataFolderPrivateOnWrite) {
  QTemporaryDir tmp;
  ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
  FileCredentialStore store(FileCredentialStore::pathIn(tmp.path()));
  EXPECT_EQ(Calls<CredentialStore>{store}.write(QStringLiteral("k"), QStringLiteral("v")), kWritten);
  EXPECT_EQ(modeOf(tmp.path()), 0700);
  EXPECT_EQ(modeOf(store.path()), 0600);
}

TEST(FileCredentialStore, CallsTakeEffectInTheOrderMade) {
  QTemporaryDir tmp;
  FileCredentialStore store(FileCredentialStore::pathIn(tmp.path()));
  std::vector<int> order;
  for (int i = 0; i < 20; ++i)
    store.write(QStringLiteral("k"), QString::number(i), nullptr, [&order, i](CredentialWrite w) {
      EXPECT_TRUE(w.ok);
      order.push_back(i);
    });
  std::optional<CredentialRead> last;
  store.read(QStringLiteral("k"), nullptr, [&](CredentialRead r) { last = r; });
  ASSERT_TRUE(waitUntil([&] { return last.has_value(); }, 30000));
  EXPECT_EQ(*last, found(QStringLiteral("19")));
  ASSERT_EQ(order.size(), 20u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(FileCredentialStore, ACallerThatIsGoneGetsNoAnswerButTheWriteLands) {
  QTemporaryDir tmp;
  FileCredentialStore store(FileCredentialStore::pathIn(tmp.path()));
  bool answered = false;
  {
    QObject caller;
    store.write(QStringLiteral("k"), QStringLiteral("v"), &caller, [&](CredentialWrite) { answered = true; });
  }
  EXPECT_EQ(Calls<CredentialStore>{store}.read(QStringLiteral("k")), found(QStringLiteral("v")));
  EXPECT_FALSE(answered);
}

// What a damaged file still holds would be secrets in the clear: the next
// write starts the file afresh and keeps no copy of it, and a copy an older
// version kept beside it goes too.
TEST(FileCredentialStore, ADamagedFileIsReportedAndStartedAfreshWithNoCopyOnTheNextWrite) {
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"cut short", R"({"session_token": "tok)"},
      {"not an object", R"(["tok"])"},
      {"a value not text", R"({"session_token": 12})"},
      {"binary", QByteArray("\x00\xff\xfe", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir tmp;
    FileCredentialStore store(FileCredentialStore::pathIn(tmp.path()));
    {
      QFile f(store.path());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.bytes);
    }
    {
      QFile f(store.path() + QStringLiteral(".corrupt"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(R"({"caldav/acc-1": "old-pass"})");
    }
    Calls<CredentialStore> calls{store};
    const CredentialRead damaged = calls.read(QStringLiteral("session_token"));
    EXPECT_EQ(damaged.status, Status::failed);
    EXPECT_TRUE(damaged.error.contains(QStringLiteral("损坏"))) << damaged.error.toStdString();
    EXPECT_FALSE(damaged.error.contains(QStringLiteral("tok")));  // never the file's text
    // Signing in again stores the new secret in a file of its own.
    EXPECT_EQ(calls.write(QStringLiteral("session_token"), QStringLiteral("fresh")), kWritten);
    EXPECT_EQ(calls.read(QStringLiteral("session_token")), found(QStringLiteral("fresh")));
    EXPECT_EQ(readAll(store.path()), QByteArray(R"({"session_token":"fresh"})"));
    const QStringList beside = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(beside, QStringList{"credentials.json"});
  }
}

TEST(FileCredentialStore, WithoutADataFolderEveryCallFails) {
  FileCredentialStore store(FileCredentialStore::pathIn({}));
  Calls<CredentialStore> calls{store};
  EXPECT_EQ(calls.read(QStringLiteral("k")).status, Status::failed);
  EXPECT_FALSE(calls.write(QStringLiteral("k"), QStringLiteral("v")).ok);
  EXPECT_FALSE(calls.remove(QStringLiteral("k")).ok);
}

// Something that cannot be read stands where the file goes: every call fails and
// nothing replaces it (a folder here, so the case holds for the superuser too).
TEST(FileCredentialStore, AnUnreadableFileFailsEveryCallAndIsLeftAlone) {
  QTemporaryDir tmp;
  FileCredentialStore store(FileCredentialStore::pathIn(tmp.path()));
  ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("credentials.json")));
  Calls<CredentialStore> calls{store};
  EXPECT_EQ(calls.read(QStringLiteral("k")).status, Status::failed);
  EXPECT_FALSE(calls.write(QStringLiteral("k"), QStringLiteral("v")).ok);
  EXPECT_FALSE(calls.remove(QStringLiteral("k")).ok);
  EXPECT_TRUE(QFileInfo(store.path()).isDir());
  EXPECT_FALSE(QFile::exists(store.path() + QStringLiteral(".corrupt")));
}

// Every file in a folder and the folders under it, read whole.
QByteArray everyFileIn(const QString& folder) {
  QByteArray all;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) all += readAll(it.next());
  return all;
}

QDBusConnection noBus(const QString& name) {
  return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name);
}

// With no keyring to use (no session bus, or one that refuses to store) and no
// credential file, the secrets live in memory: nothing reaches the disk, the
// choice is logged once, the first screen that asks is told once, and the user
// may move them into the file, which a later start then keeps using.
TEST(Credentials, WithoutAKeyringSecretsLiveInMemoryUntilTheUserChoosesTheFile) {
  enum class Keyring { noBus, refusing };
  for (const Keyring kind : {Keyring::noBus, Keyring::refusing}) {
    SCOPED_TRACE(int(kind));
    QTemporaryDir tmp;
    const QString path = FileCredentialStore::pathIn(tmp.path());
    Engine engine(Engine::Options{.dataDir = tmp.path()});
    StdoutCapture log;
    const QString busName = QStringLiteral("credentials-memory-%1").arg(int(kind));
    Credentials credentials(engine, noBus(busName), QStringLiteral("oruvelia-test"));
    auto refused = std::make_shared<KeyringStandIn::Secrets>();
    if (kind == Keyring::refusing) credentials.useKeyring(std::make_unique<KeyringStandIn>(refused, true));
    EXPECT_FALSE(credentials.takeMemoryNotice()) << "told before the choice was made";
    Calls<Credentials> calls{credentials};
    EXPECT_EQ(calls.write(QStringLiteral("session_token"), QStringLiteral("tok-secret-1")), kWritten);
    EXPECT_EQ(calls.write(QStringLiteral("calendar_accounts/a"), QStringLiteral("pass-a")), kWritten);
    EXPECT_EQ(calls.read(QStringLiteral("session_token")), found(QStringLiteral("tok-secret-1")));
    EXPECT_EQ(credentials.backend(), Credentials::Backend::memory);
    EXPECT_FALSE(credentials.lastsAcrossRuns());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(everyFileIn(tmp.path()).contains("tok-secret-1"));
    EXPECT_TRUE(refused->isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("[Credentials] 凭据保存在内存中，应用退出后不再保留")), 1);
    EXPECT_TRUE(credentials.takeMemoryNotice());
    EXPECT_FALSE(credentials.takeMemoryNotice()) << "told twice";

    // The user's choice: the secrets go into the private file, in one write.
    std::optional<CredentialWrite> kept;
    credentials.keepInFile(nullptr, [&](CredentialWrite w) { kept = w; });
    EXPECT_EQ(calls.read(QStringLiteral("calendar_accounts/a")), found(QStringLiteral("pass-a")));  // waited
    ASSERT_TRUE(waitUntil([&] { return kept.has_value(); }));
    EXPECT_EQ(*kept, kWritten);
    EXPECT_EQ(credentials.backend(), Credentials::Backend::file);
    EXPECT_EQ(readAll(path), QByteArray(R"({"calendar_accounts/a":"pass-a","session_token":"tok-secret-1"})"));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(calls.remove(QStringLiteral("session_token")), kWritten);
    EXPECT_FALSE(readAll(path).contains("tok-secret-1"));
    EXPECT_FALSE(log.text().contains(QStringLiteral("tok-secret-1")));

    // A later start without a keyring keeps the file and tells no one.
    Credentials later(engine, noBus(busName + QStringLiteral("-later")), QStringLiteral("oruvelia-test"));
    if (kind == Keyring::refusing) later.useKeyring(std::make_unique<KeyringStandIn>(refused, true));
    EXPECT_EQ(Calls<Credentials>{later}.read(QStringLiteral("calendar_accounts/a")), found(QStringLiteral("pass-a")));
    EXPECT_EQ(later.backend(), Credentials::Backend::file);
    EXPECT_FALSE(later.takeMemoryNotice());
    QDBusConnection::disconnectFromBus(busName);
    QDBusConnection::disconnectFromBus(busName + QStringLiteral("-later"));
  }
}

// A credential file an earlier start left (the user's choice, or an older
// version's) is used where no keyring is, secrets and all.
TEST(Credentials, WithoutAKeyringAFileThatIsThereServes) {
  QTemporaryDir tmp;
  {
    FileCredentialStore file(FileCredentialStore::pathIn(tmp.path()));
    ASSERT_EQ(Calls<CredentialStore>{file}.write(QStringLiteral("session_token"), QStringLiteral("tok-old")), kWritten);
  }
  Engine engine(Engine::Options{.dataDir = tmp.path()});
  Credentials credentials(engine, noBus(QStringLiteral("credentials-file-there")), QStringLiteral("oruvelia-test"));
  EXPECT_EQ(Calls<Credentials>{credentials}.read(QStringLiteral("session_token")), found(QStringLiteral("tok-old")));
  EXPECT_EQ(credentials.backend(), Credentials::Backend::file);
  EXPECT_TRUE(credentials.lastsAcrossRuns());
  EXPECT_FALSE(credentials.takeMemoryNotice());
  QDBusConnection::disconnectFromBus(QStringLiteral("credentials-file-there"));
}

// The file cannot be written (its folder cannot be made): the secrets stay in
// memory, readable, and the user may try again.
TEST(Credentials, AFileThatCannotBeWrittenLeavesTheSecretsInMemory) {
  QTemporaryDir tmp;
  {
    QFile blocker(tmp.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  Engine engine(Engine::Options{.dataDir = tmp.filePath(QStringLiteral("blocker/data"))});
  StdoutCapture log;
  Credentials credentials(engine, noBus(QStringLiteral("credentials-unwritable")), QStringLiteral("oruvelia-test"));
  Calls<Credentials> calls{credentials};
  EXPECT_EQ(calls.write(QStringLiteral("k"), QStringLiteral("v")), kWritten);
  std::optional<CredentialWrite> kept;
  credentials.keepInFile(nullptr, [&](CredentialWrite w) { kept = w; });
  ASSERT_TRUE(waitUntil([&] { return kept.has_value(); }));
  EXPECT_FALSE(kept->ok);
  EXPECT_FALSE(kept->error.isEmpty());
  EXPECT_EQ(credentials.backend(), Credentials::Backend::memory);
  EXPECT_EQ(calls.read(QStringLiteral("k")), found(QStringLiteral("v")));
  EXPECT_EQ(log.count(QStringLiteral("[Credentials] 凭据未能保存到文件，仍只在内存中")), 1);
  QDBusConnection::disconnectFromBus(QStringLiteral("credentials-unwritable"));
}

// A keyring that stores is taken, once its trial secret is gone again, and the
// secrets an earlier start kept in the file move into it; the file goes.
TEST(Credentials, AWorkingKeyringTakesTheSecretsTheFileHeld) {
  QTemporaryDir tmp;
  {
    FileCredentialStore file(FileCredentialStore::pathIn(tmp.path()));
    Calls<CredentialStore> calls{file};
    ASSERT_EQ(calls.write(QStringLiteral("session_token"), QStringLiteral("tok-3")), kWritten);
    ASSERT_EQ(calls.write(QStringLiteral("calendar_accounts/a"), QStringLiteral("pass-a")), kWritten);
  }
  Engine engine(Engine::Options{.dataDir = tmp.path()});
  Credentials credentials(
      engine,
      noBus(QStringLiteral("credentials-working")),
      QStringLiteral("oruvelia-test"));
  auto secrets = std::make_shared<KeyringStandIn::Secrets>();
  credentials.useKeyring(std::make_unique<KeyringStandIn>(secrets));
  Calls<Credentials> calls{credentials};
  // A call made while the keyring is tried waits, and finds what moved.
  EXPECT_EQ(calls.read(QStringLiteral("session_token")), found(QStringLiteral("tok-3")));
  EXPECT_EQ(credentials.backend(), Credentials::Backend::secretService);
  EXPECT_TRUE(waitUntil([&] { return !QFile::exists(FileCredentialStore::pathIn(tmp.path())); }));
  EXPECT_EQ(*secrets, (KeyringStandIn::Secrets{{"session_token", "tok-3"}, {"calendar_accounts/a", "pass-a"}}));
  EXPECT_EQ(calls.write(QStringLiteral("session_token"), QStringLiteral("tok-4")), kWritten);
  EXPECT_EQ(secrets->value(QStringLiteral("session_token")), QStringLiteral("tok-4"));
  EXPECT_FALSE(QFile::exists(FileCredentialStore::pathIn(tmp.path())));
  QDBusConnection::disconnectFromBus(QStringLiteral("credentials-working"));
}

// Until the keyring may be asked (the policies are accepted) nothing asks it:
// reads answer from the credential file (missing without one), writes wait,
// and a form about to store one has no choice made yet. Once it may be asked,
// the waiting write goes on after the keyring's trial, and the file's secrets
// move into it.
TEST(Credentials, TheKeyringIsAskedOnlyOnceItMayBe) {
  for (const bool withFile : {false, true}) {
    SCOPED_TRACE(withFile ? "a credential file" : "no credential file");
    QTemporaryDir tmp;
    if (withFile) {
      FileCredentialStore file(FileCredentialStore::pathIn(tmp.path()));
      ASSERT_EQ(Calls<CredentialStore>{file}.write(QStringLiteral("caldav/a"), QStringLiteral("pass-a")), kWritten);
    }
    Engine engine(Engine::Options{.dataDir = tmp.path()});
    const QString busName = QStringLiteral("credentials-consent-%1").arg(withFile);
    Credentials credentials(engine, noBus(busName), QStringLiteral("oruvelia-test"));
    bool allowed = false;
    credentials.mayAskKeyring = [&allowed] { return allowed; };
    auto secrets = std::make_shared<KeyringStandIn::Secrets>(KeyringStandIn::Secrets{{"session_token", "tok-kept"}});
    auto keyring = std::make_unique<KeyringStandIn>(secrets);
    const auto calls = keyring->calls;
    credentials.useKeyring(std::move(keyring));

    Calls<Credentials> c{credentials};
    EXPECT_EQ(c.read(QStringLiteral("session_token")), CredentialRead{});
    EXPECT_EQ(c.read(QStringLiteral("caldav/a")), withFile ? found(QStringLiteral("pass-a")) : CredentialRead{});
    std::optional<CredentialWrite> written;
    credentials.write(QStringLiteral("session_token"), QStringLiteral("tok-new"), nullptr,
                      [&](CredentialWrite w) { written = w; });
    credentials.chooseNow();
    credentials.keyringAllowed();  // still not allowed: nothing moves
    drainEvents(200);
    EXPECT_FALSE(written.has_value());
    EXPECT_EQ(*calls, QStringList{});
    EXPECT_EQ(credentials.backend(), Credentials::Backend::undecided);

    allowed = true;
    credentials.keyringAllowed();
    ASSERT_TRUE(waitUntil([&] { return written.has_value(); }));
    EXPECT_EQ(*written, kWritten);
    EXPECT_EQ(credentials.backend(), Credentials::Backend::secretService);
    ASSERT_FALSE(calls->isEmpty());
    EXPECT_EQ(calls->first(), QStringLiteral("write oruvelia_probe"));
    EXPECT_EQ(calls->last(), QStringLiteral("write session_token"));
    EXPECT_EQ(secrets->value(QStringLiteral("session_token")), QStringLiteral("tok-new"));
    EXPECT_EQ(secrets->contains(QStringLiteral("caldav/a")), withFile);
    QDBusConnection::disconnectFromBus(busName);
  }
}

// A session bus with no keyring on it (a desktop without one): memory.
TEST(Credentials, ABusWithoutASecretServiceMeansMemory) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  QTemporaryDir tmp;
  Engine engine(Engine::Options{.dataDir = tmp.path()});
  Credentials credentials(engine, bus.connect(QStringLiteral("credentials-bare")), QStringLiteral("oruvelia-test"));
  // Calls made while the bus is asked wait for the answer, then go in order.
  Calls<Credentials> calls{credentials};
  EXPECT_EQ(calls.write(QStringLiteral("k"), QStringLiteral("v")), kWritten);
  EXPECT_EQ(calls.read(QStringLiteral("k")), found(QStringLiteral("v")));
  EXPECT_EQ(credentials.backend(), Credentials::Backend::memory);
  EXPECT_FALSE(QFile::exists(FileCredentialStore::pathIn(tmp.path())));
}

// The keyring half runs in a child of this program with a gnome-keyring of its
// own (tests/support/keyring_session.h).
void startKeyringAndRoundTrip() {
  if (const QString why = keyring_session::startKeyring(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  QTemporaryDir tmp;
  Engine engine(Engine::Options{.dataDir = tmp.path()});
  Credentials credentials(engine, QDBusConnection::sessionBus(), QStringLiteral("oruvelia-test"));
  roundTrip(Calls<Credentials>{credentials});
  EXPECT_EQ(credentials.backend(), Credentials::Backend::secretService);
  EXPECT_FALSE(QFile::exists(FileCredentialStore::pathIn(tmp.path())));  // nothing went to the file
  // Calls made at once take effect in the order made, and answer in it.
  std::vector<QString> answers;
  std::optional<CredentialRead> last;
  for (int i = 0; i < 5; ++i)
    credentials.write(QStringLiteral("k"), QString::number(i), nullptr,
                      [&answers, i](CredentialWrite w) { answers.push_back(w.ok ? QString::number(i) : w.error); });
  credentials.read(QStringLiteral("k"), nullptr, [&](CredentialRead r) { last = r; });
  ASSERT_TRUE(waitUntil([&] { return last.has_value(); }, 30000));
  EXPECT_EQ(*last, found(QStringLiteral("4")));
  EXPECT_EQ(answers, (std::vector<QString>{"0", "1", "2", "3", "4"}));
  // Another store under the same name finds what the first one left in the keyring;
  // one under another name does not.
  SecretServiceCredentialStore same(QStringLiteral("oruvelia-test"));
  EXPECT_EQ(Calls<CredentialStore>{same}.read(QStringLiteral("caldav/acc-1")), found(QStringLiteral("pass:word")));
  SecretServiceCredentialStore other(QStringLiteral("oruvelia-other"));
  EXPECT_EQ(Calls<CredentialStore>{other}.read(QStringLiteral("caldav/acc-1")), CredentialRead{});
}

TEST(SecretServiceCredentials, WriteReadOverwriteAndRemoveInARealKeyring) {
  if (keyring_session::inChild()) return startKeyringAndRoundTrip();
  if (const QString why = keyring_session::runCurrentTestInChild(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
}

}  // namespace credentials_test
