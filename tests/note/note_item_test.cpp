// The note record's four serial forms and its derived title.

#include "note/note_item.h"

#include <gtest/gtest.h>

namespace {

NoteItem sampleNote() {
  NoteItem n(QStringLiteral("<p>买菜</p>"), QStringLiteral("周末"), DateTime::fromMillis(1'741'500'000'123));
  n.id = 7;
  n.groupUuid = QStringLiteral("g-1");
  n.groupDirty = true;
  n.isDeleted = true;
  n.isStar = true;
  n.isLock = true;
  n.remoteId = QStringLiteral("991");
  n.tag = QStringLiteral("家");
  n.year = 2025;
  n.month = 3;
  n.day = 9;
  return n;
}

std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(NoteItem, RowFormHasEighteenKeysInOrderAndIntegerFlags) {
  const Json m = sampleNote().toMap();
  EXPECT_EQ(keysOf(m), (std::vector<std::string>{"id", "group_uuid", "group_dirty", "title", "content", "color_value",
                                                 "created_at", "updated_at", "is_deleted", "remote_id", "sync_status",
                                                 "sync_error", "is_star", "is_lock", "tag", "year", "month", "day"}));
  EXPECT_EQ(m["id"], 7);
  for (const char* flag : {"group_dirty", "is_deleted", "is_star", "is_lock"}) EXPECT_EQ(m[flag], 1) << flag;
  EXPECT_EQ(m["created_at"], 1'741'500'000'123LL);
  EXPECT_TRUE(m["sync_error"].is_null());
  EXPECT_EQ(m["color_value"], NoteItem::defaultColor);
}

TEST(NoteItem, TransferFormWritesBooleansAndNoSyncError) {
  const Json j = sampleNote().toJson();
  EXPECT_EQ(j.size(), 17u);
  EXPECT_FALSE(j.contains("sync_error"));
  EXPECT_EQ(j["is_deleted"], true);
  EXPECT_EQ(j["is_star"], true);
  EXPECT_EQ(j["is_lock"], true);
  EXPECT_EQ(j["group_dirty"], 1);
}

TEST(NoteItem, UnstoredNoteWritesNullId) {
  const NoteItem n(QString(), QStringLiteral("t"), DateTime::fromMillis(0));
  EXPECT_TRUE(n.toMap()["id"].is_null());
  EXPECT_TRUE(n.toJson()["id"].is_null());
}

TEST(NoteItem, SyncFormPutsTheGroupLastInCamelCaseOrLeavesItOut) {
  const Json with = sampleNote().toSyncJson();
  EXPECT_FALSE(with.contains("group_uuid"));
  EXPECT_FALSE(with.contains("group_dirty"));
  EXPECT_EQ(keysOf(with).back(), "groupUuid");
  EXPECT_EQ(with["groupUuid"], "g-1");
  const Json without = sampleNote().toSyncJson(false);
  EXPECT_FALSE(without.contains("groupUuid"));
  EXPECT_FALSE(without.contains("group_uuid"));
  EXPECT_FALSE(without.contains("group_dirty"));
}

TEST(NoteItem, RowAndTransferFormsRoundTrip) {
  const NoteItem n = sampleNote();
  EXPECT_EQ(NoteItem::fromMap(n.toMap()), n);
  NoteItem viaJson = NoteItem::fromJson(n.toJson()).value();
  EXPECT_EQ(viaJson.syncError, std::nullopt);
  EXPECT_EQ(viaJson, n);
}

TEST(NoteItem, BooleanFlagsCountOnlyInTheTransferForm) {
  Json m = sampleNote().toMap();
  m["is_star"] = true;
  EXPECT_FALSE(NoteItem::fromMap(m)->isStar);
  EXPECT_TRUE(NoteItem::fromJson(m)->isStar);
}

TEST(NoteItem, TransferFormTakesCamelCaseGroupAndNumericRemoteId) {
  Json m = sampleNote().toJson();
  m.erase("group_uuid");
  m["groupUuid"] = "g-2";
  m["remote_id"] = 12345;
  const NoteItem n = NoteItem::fromJson(m).value();
  EXPECT_EQ(n.groupUuid, "g-2");
  EXPECT_EQ(n.remoteId, QStringLiteral("12345"));
}

TEST(NoteItem, RowOfTheWrongKindIsRefusedWithAReason) {
  struct Case {
    const char* key;
    Json value;
  };
  for (const Case& c : {Case{"title", 5}, Case{"id", "7"}, Case{"created_at", "x"}, Case{"remote_id", 991},
                        Case{"color_value", 1.5}, Case{"updated_at", 9'000'000'000'000'000LL}}) {
    Json m = sampleNote().toMap();
    m[c.key] = c.value;
    QString error;
    EXPECT_FALSE(NoteItem::fromMap(m, &error)) << c.key;
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.key))) << error.toStdString();
  }
}

TEST(NoteItem, MissingRowValuesTakeTheirDefaults) {
  const NoteItem n = NoteItem::fromMap(Json::object()).value();
  EXPECT_EQ(n.colorValue, NoteItem::defaultColor);
  EXPECT_EQ(n.createdAt.millisecondsSinceEpoch(), 0);
  EXPECT_EQ(n.remoteId, std::nullopt);
  EXPECT_TRUE(n.title.isEmpty());
}

TEST(NoteItem, TimesBefore1970RoundDownToWholeMilliseconds) {
  NoteItem n(QString(), QStringLiteral("t"), DateTime::fromMicros(-1500));
  EXPECT_EQ(n.toMap()["created_at"], -2);
}

TEST(NoteItem, ServerTimesInSecondsOrMillisecondsAndTheirFallbacks) {
  struct Case {
    Json map;
    qint64 created, updated;
  };
  const std::vector<Case> cases = {
      {Json{{"create_time", 1'741'500'000}}, 1'741'500'000'000, 1'741'500'000'000},
      {Json{{"created_at", 1'741'500'000'123}}, 1'741'500'000'123, 1'741'500'000'123},
      {Json{{"update_time", "1741500000"}}, 1'741'500'000'000, 1'741'500'000'000},
      {Json{{"created_at", 0}, {"create_time", 1'700'000'000}, {"updated_at", 1'741'500'000'999.7}},
       1'700'000'000'000,
       1'741'500'000'999},
      {Json::object(), 0, 0},
  };
  for (const Case& c : cases) {
    const NoteItem n = NoteItem::fromServerJson(c.map);
    EXPECT_EQ(n.createdAt.millisecondsSinceEpoch(), c.created) << c.map.dump();
    EXPECT_EQ(n.updatedAt.millisecondsSinceEpoch(), c.updated) << c.map.dump();
    EXPECT_EQ(n.syncStatus, 1);
    EXPECT_EQ(n.id, 0);
  }
}

TEST(NoteItem, ServerTitleDerivedFromContent) {
  const QString sixty(60, QChar(u'字'));
  struct Case {
    QString content;
    QString title;
  };
  for (const Case& c : {Case{"<p>第一行</p><p>第二行</p>", "第一行"}, Case{"<p>" + sixty + "</p>", sixty.left(50) + "..."},
                        Case{"<p> </p>", "无标题"}}) {
    EXPECT_EQ(NoteItem::fromServerJson(Json{{"title", "  "}, {"content", c.content.toStdString()}}).title, c.title);
  }
}

TEST(NoteItem, DerivedTitleNeverEndsOnHalfACharacter) {
  // 49 letters and an emoji (two UTF-16 units) at 49–50: the cut keeps 49 units.
  const QString line = QString(49, u'a') + QStringLiteral("😀") + QStringLiteral("tail");
  const QString title = NoteItem::_extractTitle(line);
  EXPECT_EQ(title, QString(49, u'a') + "...");
  EXPECT_FALSE(title.at(title.size() - 4).isHighSurrogate());
}

TEST(NoteItem, ServerColourKeysAndGroupField) {
  EXPECT_EQ(NoteItem::fromServerJson(Json::object()).colorValue, 0);
  EXPECT_EQ(NoteItem::fromServerJson(Json{{"color", "4283215696"}}).colorValue, 4283215696LL);
  EXPECT_EQ(NoteItem::fromServerJson(Json{{"color", nullptr}, {"color_value", 12}}).colorValue, 12);
  const NoteItem absent = NoteItem::fromServerJson(Json::object());
  EXPECT_TRUE(absent.groupUuid.isEmpty());
  EXPECT_FALSE(absent.groupFieldPresent);
  const NoteItem nullGroup = NoteItem::fromServerJson(Json{{"groupUuid", nullptr}});
  EXPECT_TRUE(nullGroup.groupUuid.isEmpty());
  EXPECT_TRUE(nullGroup.groupFieldPresent);
}

TEST(NoteItem, LenientIntegerReader) {
  EXPECT_EQ(NoteItem::_readInt(Json(7)), 7);
  EXPECT_EQ(NoteItem::_readInt(Json(-7.9)), -7);
  EXPECT_EQ(NoteItem::_readInt(Json("42")), 42);
  EXPECT_EQ(NoteItem::_readInt(Json("4x")), 0);
  EXPECT_EQ(NoteItem::_readInt(Json(nullptr)), 0);
  EXPECT_EQ(NoteItem::_readInt(Json(true)), 0);
}

TEST(NoteItem, PlainTextFollowsContentChanges) {
  NoteItem n(QStringLiteral("<p>甲</p>"), QStringLiteral("t"), DateTime::fromMillis(0));
  EXPECT_EQ(n.getPlainText(), "甲");
  n.content = QStringLiteral("<p>乙 &amp; 丙</p>");
  EXPECT_EQ(n.getPlainText(), "乙 & 丙");
}

TEST(NoteItem, CopyWithChangesOnlyTheGivenFields) {
  const NoteItem n = sampleNote();
  NoteChanges c;
  c.isStar = false;
  c.remoteId = std::optional<QString>();
  const NoteItem copy = n.copyWith(c);
  EXPECT_FALSE(copy.isStar);
  EXPECT_EQ(copy.remoteId, std::nullopt);
  EXPECT_EQ(copy.title, n.title);
  EXPECT_EQ(copy.tag, n.tag);
}

}  // namespace
