// Crash-recovery drafts: the file, its safe replacement and the account listings.

#include "note/note_draft_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const DateTime kDraftNow = DateTime::fromMicros(1'741'500'000'123'456);

Json sampleDelta() {
  return Json::array({Json{{"insert", "标题"}, {"attributes", Json{{"bold", true}, {"color", "#ff0000"}}}},
                      Json{{"insert", "\n"}}});
}

QStringList draftFolder(const QTemporaryDir& dir) {
  return QDir(dir.filePath("note_drafts")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void writeRaw(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(NoteDraftStore, WriteIntoAMissingFolderLeavesOneDraftAndNoTemporary) {
  QTemporaryDir dir;
  const auto draft = NoteDraftStore::forNote(dir.path(), 7, 12, DateTime::fromMillis(1'741'500'000'999));
  EXPECT_TRUE(draft.path().endsWith("note_drafts/7_12_1741500000999.json"));
  NoteDraftError error;
  ASSERT_TRUE(draft.write(sampleDelta(), kDraftNow, &error)) << error.message.toStdString();
  EXPECT_EQ(draftFolder(dir), QStringList{"7_12_1741500000999.json"});
  QFile f(draft.path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), json::dumpBytes(Json{{"version", 1}, {"delta", sampleDelta()}}));
  EXPECT_EQ(draft.read(), sampleDelta());
}

TEST(NoteDraftStore, AnUnreadableDraftIsKeptAsideBeforeItIsReplaced) {
  QTemporaryDir dir;
  const auto draft = NoteDraftStore::forNote(dir.path(), 7, 12, DateTime::fromMillis(5));
  writeRaw(draft.path(), "not json");
  ASSERT_TRUE(draft.write(sampleDelta(), kDraftNow));
  EXPECT_EQ(draftFolder(dir), (QStringList{"7_12_5.json", "7_12_5.json.unreadable.1741500000123456"}));
  EXPECT_EQ(draft.read(), sampleDelta());
}

TEST(NoteDraftStore, ReadErrors) {
  QTemporaryDir dir;
  const auto draft = NoteDraftStore::forNote(dir.path(), 7, 12, DateTime::fromMillis(5));
  EXPECT_EQ(draft.read(), std::nullopt);  // missing: no draft, no error
  struct Case {
    QByteArray bytes;
    NoteDraftError::Kind kind;
  };
  for (const Case& c : {Case{R"({"version":2,"delta":[]})", NoteDraftError::Kind::format},
                        Case{R"({"version":1,"delta":{}})", NoteDraftError::Kind::format},
                        Case{R"([1,2])", NoteDraftError::Kind::type}, Case{"{", NoteDraftError::Kind::format}}) {
    writeRaw(draft.path(), c.bytes);
    NoteDraftError error;
    EXPECT_EQ(draft.read(&error), std::nullopt) << c.bytes.toStdString();
    EXPECT_EQ(error.kind, c.kind) << c.bytes.toStdString();
  }
  writeRaw(draft.path(), R"({"version":2,"delta":[]})");
  NoteDraftError error;
  (void)draft.read(&error);
  EXPECT_EQ(error.message, QStringLiteral("无法读取便签恢复草稿"));
}

TEST(NoteDraftStore, RemoveOnlyWhenTheJsonTextIsEqual) {
  QTemporaryDir dir;
  const auto draft = NoteDraftStore::forNote(dir.path(), 7, 12, DateTime::fromMillis(5));
  ASSERT_TRUE(draft.write(sampleDelta(), kDraftNow));
  // The same attributes in another order are another text.
  const Json reordered = Json::array(
      {Json{{"insert", "标题"}, {"attributes", Json{{"color", "#ff0000"}, {"bold", true}}}}, Json{{"insert", "\n"}}});
  EXPECT_FALSE(draft.removeIfMatches(reordered));
  EXPECT_TRUE(QFile::exists(draft.path()));
  EXPECT_TRUE(draft.removeIfMatches(sampleDelta()));
  EXPECT_FALSE(QFile::exists(draft.path()));
  EXPECT_FALSE(draft.removeIfMatches(sampleDelta()));  // a missing draft is never equal
}

TEST(NoteDraftStore, AnInterruptedWriteKeepsTheOldDraft) {
  QTemporaryDir dir;
  const auto draft = NoteDraftStore::forNote(dir.path(), 7, 12, DateTime::fromMillis(5));
  ASSERT_TRUE(draft.write(sampleDelta(), kDraftNow));
  // What a write killed before its rename leaves: a half temporary file.
  writeRaw(draft.path() + ".tmp", R"({"version":1,"del)");
  EXPECT_EQ(draft.read(), sampleDelta());
  // The next write replaces the leftover and the draft.
  const Json next = Json::array({Json{{"insert", "新\n"}}});
  ASSERT_TRUE(draft.write(next, kDraftNow));
  EXPECT_EQ(draft.read(), next);
  EXPECT_EQ(draftFolder(dir), QStringList{"7_12_5.json"});
}

TEST(NoteDraftStore, AccountListings) {
  QTemporaryDir dir;
  EXPECT_FALSE(NoteDraftStore::hasDraftsForAccountNow(dir.path(), 7));  // no folder
  const QString folder = dir.filePath("note_drafts/");
  for (const char* name : {"7_12_1741500000000.json", "7_13_1741500000000.json.tmp", "17_14_1741500000000.json",
                           "7_x_1741500000000.json", "7_15_1741500000000.json.unreadable.99", "7_16.json"})
    writeRaw(folder + name, "{}");
  EXPECT_EQ(NoteDraftStore::noteIdsForAccountNow(dir.path(), 7), (QSet<QString>{"12", "13"}));
  EXPECT_TRUE(NoteDraftStore::hasDraftsForAccountNow(dir.path(), 7));
  EXPECT_FALSE(NoteDraftStore::hasDraftsForAccountNow(dir.path(), 8));
  QObject context;
  std::optional<QSet<QString>> ids;
  NoteDraftStore::noteIdsForAccount(&context, dir.path(), 17, [&](QSet<QString> found) { ids = found; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ids.has_value(); }, 5000));
  EXPECT_EQ(*ids, QSet<QString>{"14"});
}

}  // namespace
