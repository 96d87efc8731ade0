#include "platform/json_file_preferences_store.h"
#include "engine/memory_preferences_store.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PreferencesStore, TypedValuesKeepTheirTypes) {
  MemoryPreferencesStore store;
  store.setBool("b", true);
  store.setInt("i", 1LL << 40);
  store.setDouble("d", 2.0);
  store.setString("s", "周一");
  store.setStringList("l", {"a", "b"});
  EXPECT_EQ(store.getBool("b"), true);
  EXPECT_EQ(store.getInt("i"), 1LL << 40);
  EXPECT_EQ(store.getDouble("d"), 2.0);
  EXPECT_EQ(store.getDouble("i"), double(1LL << 40));  // integers read as reals
  EXPECT_EQ(store.getInt("d"), std::nullopt);           // a real is not an integer
  EXPECT_EQ(store.getString("s"), "周一");
  EXPECT_EQ(store.getStringList("l"), (QStringList{"a", "b"}));
  EXPECT_EQ(store.getBool("s"), std::nullopt);
  store.remove("s");
  EXPECT_FALSE(store.containsKey("s"));
}

TEST(PreferencesStore, WritesCompleteAsynchronously) {
  MemoryPreferencesStore store;
  int done = 0;
  store.setInt("k", 1, [&](bool ok) {
    EXPECT_TRUE(ok);
    ++done;
  });
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(waitUntil([&] { return done == 1; }));
}

TEST(JsonFilePreferences, GathersWritesAndSurvivesReopen) {
  QTemporaryDir dir;
  const QString path = dir.filePath("cfg/preferences.json");
  {
    JsonFilePreferencesStore store(path);
    int done = 0;
    store.setInt("weekStart", 7, [&](bool ok) { done += ok; });
    store.setDouble("opacity", 1.0, [&](bool ok) { done += ok; });
    store.setStringList("tabs", {"calendar", "todo"}, [&](bool ok) { done += ok; });
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(waitUntil([&] { return done == 3; }));
  }
  JsonFilePreferencesStore again(path);
  EXPECT_EQ(again.getInt("weekStart"), 7);
  EXPECT_EQ(again.getDouble("opacity"), 1.0);
  EXPECT_EQ(again.getInt("opacity"), std::nullopt);
  EXPECT_EQ(again.getStringList("tabs"), (QStringList{"calendar", "todo"}));
}

TEST(JsonFilePreferences, FlushWritesPendingValuesAtOnce) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  JsonFilePreferencesStore store(path);
  store.setBool("showDockIcon", false);
  store.flush();
  EXPECT_TRUE(readAll(path).contains("\"showDockIcon\": false"));
}

TEST(JsonFilePreferences, CorruptFileIsKeptAsideAndOnlyReplacedByTheFirstWrite) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"weekStart\": 1,");
  }
  JsonFilePreferencesStore store(path);
  EXPECT_TRUE(store.keys().isEmpty());
  EXPECT_EQ(readAll(path), "{\"weekStart\": 1,");  // untouched until a write
  EXPECT_EQ(readAll(path + ".corrupt"), "{\"weekStart\": 1,");
  bool done = false;
  store.setInt("weekStart", 2, [&](bool) { done = true; });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  JsonFilePreferencesStore again(path);
  EXPECT_EQ(again.getInt("weekStart"), 2);
}

TEST(JsonFilePreferences, DeeplyNestedFileStartsEmptyInsteadOfCrashing) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  const QByteArray bomb = "{\"weekStart\": " + QByteArray(2 << 20, '[');
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bomb);
  }
  JsonFilePreferencesStore store(path);
  EXPECT_TRUE(store.keys().isEmpty());
  EXPECT_EQ(readAll(path + ".corrupt"), bomb);
}

TEST(JsonFilePreferences, FailedWriteReportsFalse) {
  QTemporaryDir dir;
  // A folder where the file should be makes every write fail.
  const QString path = dir.filePath("blocked");
  ASSERT_TRUE(QDir().mkpath(path + "/preferences.json"));
  JsonFilePreferencesStore store(path + "/preferences.json");
  std::optional<bool> result;
  store.setInt("x", 1, [&](bool ok) { result = ok; });
  EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result, false);
  EXPECT_EQ(store.getInt("x"), 1);  // memory keeps the value for the next write
}

ino_t inodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Every settings save writes every key; a save that changes nothing must not
// rewrite the file (a full atomic write, each time the app starts).
TEST(JsonFilePreferences, WritingTheValueAKeyHoldsLeavesTheFileAloneButStillAnswers) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  JsonFilePreferencesStore store(path);
  std::optional<bool> first;
  store.setString("trayClock_titleFormat", "HH:mm", [&](bool ok) { first = ok; });
  store.setDouble("trayClock_fontSize", 11, {});
  ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
  const ino_t written = inodeOf(path);
  ASSERT_NE(written, 0u);

  std::optional<bool> same;
  store.setString("trayClock_titleFormat", "HH:mm", [&](bool ok) { same = ok; });
  EXPECT_FALSE(same.has_value()) << "answers on a later turn, as every write does";
  ASSERT_TRUE(waitUntil([&] { return same.has_value(); }));
  EXPECT_EQ(same, true);
  EXPECT_EQ(inodeOf(path), written) << "file rewritten for an unchanged value";

  // Another type is a change (12 and 12.0 are stored differently).
  std::optional<bool> retyped;
  store.setInt("trayClock_fontSize", 11, [&](bool ok) { retyped = ok; });
  ASSERT_TRUE(waitUntil([&] { return retyped.has_value(); }));
  EXPECT_NE(inodeOf(path), written);
}

TEST(JsonFilePreferences, AnIntegerReadBackFromTheFileIsTheSameValue) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  {
    JsonFilePreferencesStore first(path);
    bool done = false;
    first.setInt("weekStart", 7, [&](bool) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  const ino_t written = inodeOf(path);
  JsonFilePreferencesStore reopened(path);
  std::optional<bool> same;
  reopened.setInt("weekStart", 7, [&](bool ok) { same = ok; });
  ASSERT_TRUE(waitUntil([&] { return same.has_value(); }));
  EXPECT_EQ(same, true);
  EXPECT_EQ(inodeOf(path), written);
}

TEST(JsonFilePreferences, AnUnchangedValueIsWrittenAgainAfterAFailedWrite) {
  QTemporaryDir dir;
  const QString path = dir.filePath("blocked/preferences.json");
  ASSERT_TRUE(QDir().mkpath(path));  // a folder in the file's place: writes fail
  JsonFilePreferencesStore store(path);
  std::optional<bool> first;
  store.setInt("x", 1, [&](bool ok) { first = ok; });
  ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
  ASSERT_EQ(first, false);
  ASSERT_TRUE(QDir(path).removeRecursively());
  std::optional<bool> again;
  store.setInt("x", 1, [&](bool ok) { again = ok; });
  ASSERT_TRUE(waitUntil([&] { return again.has_value(); }));
  EXPECT_EQ(again, true);
  JsonFilePreferencesStore reopened(path);
  EXPECT_EQ(reopened.getInt("x"), 1);
}

void writeRaw(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

TEST(JsonFilePreferences, EachCorruptionKeepsItsOwnCopyForAFewGenerations) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  const QByteArray damaged[] = {"{\"a\": 1,", "{\"b\": 2,", "{\"c\": 3,", "{\"d\": 4,"};
  for (const QByteArray& bytes : damaged) {
    writeRaw(path, bytes);
    JsonFilePreferencesStore store(path);
  }
  EXPECT_EQ(readAll(path + ".corrupt"), damaged[3]);
  EXPECT_EQ(readAll(path + ".corrupt.1"), damaged[2]);
  EXPECT_EQ(readAll(path + ".corrupt.2"), damaged[1]);
  EXPECT_FALSE(QFile::exists(path + ".corrupt.3"));
}

TEST(JsonFilePreferences, TemporariesOfAWriteCutShortAreRemovedAtStart) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  writeRaw(path, "{\"weekStart\": 1}");
  writeRaw(path + ".Ab12Cd", "{\"weekSt");   // what a kill during a save leaves
  writeRaw(path + ".x9Y8z7", "");
  writeRaw(path + ".corrupt", "{\"old\": ");  // kept: not a temporary
  writeRaw(dir.filePath("notes.json.Ab12Cd"), "other file's");
  JsonFilePreferencesStore store(path);
  EXPECT_EQ(store.getInt("weekStart"), 1);
  EXPECT_FALSE(QFile::exists(path + ".Ab12Cd"));
  EXPECT_FALSE(QFile::exists(path + ".x9Y8z7"));
  EXPECT_TRUE(QFile::exists(path + ".corrupt"));
  EXPECT_TRUE(QFile::exists(dir.filePath("notes.json.Ab12Cd")));
}

TEST(JsonFilePreferences, TheFolderAndFileArePrivateWhateverTheUmask) {
  QTemporaryDir dir;
  const mode_t previous = ::umask(002);
  const QString existing = dir.filePath("shared");
  ASSERT_TRUE(QDir().mkpath(existing));
  ASSERT_TRUE(QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
  for (const QString& path : QStringList{dir.filePath("new/app/preferences.json"), existing + "/preferences.json"}) {
    SCOPED_TRACE(path.toStdString());
    JsonFilePreferencesStore store(path);
    store.setInt("weekStart", 1);
    store.flush();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("new")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // every folder it made
  ::umask(previous);
}

}  // namespace
