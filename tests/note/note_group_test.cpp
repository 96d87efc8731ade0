// Note groups: the entity and its validation, the manager's rules and tree
// walks, the server merge and the logout clean-up.

#include "note/note_group_manager.h"

#include "note/note_test_support.h"
#include "utils/sqlite_database.h"

#include <QDir>

namespace {

const QString kA = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
const QString kB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
const QString kC = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";

Json groupRow(const QString& uuid, qint64 id, qint64 revision, Json extra = Json::object(), const char* op = "op-s") {
  Json data{{"schema_version", 1}, {"entity_type", "group"}, {"uuid", uuid.toStdString()}, {"parent_uuid", ""},
            {"name", "服务器"},   {"color", 0xFF00FF00LL},   {"sort_order", 1024},           {"operation_id", op}};
  for (auto it = extra.begin(); it != extra.end(); ++it) data[it.key()] = it.value();
  return Json{{"id", id}, {"update_time", revision}, {"is_delete", 0}, {"data", data.dump()}};
}

TEST(NoteGroupEntry, ServerRowValidation) {
  QString error;
  EXPECT_TRUE(NoteGroupEntry::fromServerRow(groupRow(kA, 5, 10)));
  struct Case {
    Json row;
    const char* error;
  };
  Json noId = groupRow(kA, 5, 10);
  noId.erase("id");
  Json zeroPadded = groupRow(kA, 5, 10);
  zeroPadded["id"] = "007";
  Json v2 = groupRow(kA, 0, 0);
  v2["data"] = Json::parse(v2["data"].get<std::string>());
  v2["data"]["schema_version"] = 2;
  const auto defaults = [](Json color, Json isDelete) {
    Json data{{"schema_version", 1}, {"entity_type", "defaults"}};
    if (!color.is_null()) data["color"] = color;
    return Json{{"id", 3}, {"update_time", 9}, {"is_delete", isDelete}, {"data", data}};
  };
  const std::vector<Case> cases = {
      {groupRow(kA, 5, 0), "便签分组缺少同步标识"},
      {noId, "便签分组缺少同步标识"},
      {groupRow(kA, 0, 10), "便签分组缺少同步标识"},
      {zeroPadded, "便签分组缺少同步标识"},
      {groupRow(kA.toUpper(), 5, 10), "便签分组缺少同步标识"},
      {groupRow(kA, 5, 10, {{"parent_uuid", "not-a-uuid"}}), "便签分组缺少同步标识"},
      {v2, "暂不支持此便签分组数据版本"},
      {defaults(16777215, 0), "便签分组缺少同步标识"},
      {defaults(Json(), 0), "便签分组缺少同步标识"},
      {defaults(4280391411LL, "1"), "便签分组缺少同步标识"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(NoteGroupEntry::fromServerRow(c.row, &error)) << c.row.dump();
    EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.row.dump();
  }
  EXPECT_TRUE(NoteGroupEntry::fromServerRow(defaults(4280391411LL, 0)));
  EXPECT_TRUE(NoteGroupEntry::fromServerRow(groupRow(kA, 5, 10, {{"parent_uuid", ""}})));
}

TEST(NoteGroupEntry, GettersRowFormAndUploadBody) {
  NoteGroupEntry e{Json{{"entity_type", "group"}, {"uuid", kA.toStdString()}, {"color", 0x00FF0000}}};
  EXPECT_EQ(e.colorValue(), NoteGroupEntry::fallbackColor);
  e.data["color"] = "4278190335";
  EXPECT_EQ(e.colorValue(), NoteGroupEntry::fallbackColor);
  e.data["sort_order"] = "2048";
  EXPECT_EQ(e.sortOrder(), 2048);
  e.remoteId = "12";
  e.serverRevision = 77;
  e.isDeleted = true;
  e.dirtyFields = {"_delete", "name"};
  EXPECT_EQ(NoteGroupEntry::fromMap(e.toMap()), e);
  const Json body = e.toProtocolJson();
  EXPECT_EQ(body["changed_fields"], Json::array({"name"}));
  EXPECT_EQ(body["base_revision"], 77);
  EXPECT_EQ(body["schema_version"], 1);
  EXPECT_EQ(body["uuid"], kA.toStdString());
  e.dirtyFields = {"_delete"};
  EXPECT_EQ(e.toProtocolJson()["changed_fields"], Json::array());
}

struct GroupStore : NoteStore {
  NoteGroupManager& groups() { return engine->get<NoteGroupManager>(); }
  QString initGroups() {
    std::optional<QString> error;
    groups().init([&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    return error.value_or("<none>");
  }
  std::pair<QString, QString> createGroup(const QString& name, qint64 color = 0xFF112233) {
    std::optional<std::pair<QString, QString>> r;
    groups().createGroup(name, color, [&](QString uuid, QString error) { r = {uuid, error}; });
    EXPECT_TRUE(waitUntil([&] { return r.has_value(); }));
    return r.value_or(std::pair<QString, QString>{});
  }
  QString wait(FunctionRef<void(NoteGroupManager::Done)> call) {
    std::optional<QString> error;
    call([&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    return error.value_or("<none>");
  }
  QString apply(const QList<Json>& rows) {
    return wait([&](auto done) { groups().applyServerRows(rows, [] { return false; }, done); });
  }
};

TEST(NoteGroupManager, NameAndColourRules) {
  GroupStore s;
  ASSERT_EQ(s.initGroups(), QString());
  const QString astral = QString::fromUcs4(std::u32string(80, U'😀').data(), 80);
  struct Case {
    QString name;
    qint64 color;
    QString error;
  };
  const std::vector<Case> cases = {
      {"   ", 0xFF112233, "分组名称需要 1–80 个字符"},
      {QString(81, u'字'), 0xFF112233, "分组名称需要 1–80 个字符"},
      {"a\tb", 0xFF112233, "分组名称需要 1–80 个字符"},
      {QString("a") + QChar(0x85) + "b", 0xFF112233, "分组名称需要 1–80 个字符"},
      {"\tok\u0085", 0xFF112233, ""},
      {astral, 0xFF112233, ""},
      {"好", 0x80112233, "请选择不透明的分组颜色"},
      {"", 0x80112233, "分组名称需要 1–80 个字符"},
  };
  for (const Case& c : cases) EXPECT_EQ(s.createGroup(c.name, c.color).second, c.error) << c.name.toStdString();
}

TEST(NoteGroupManager, SortOrdersRenamesAndMoves) {
  GroupStore s;
  ASSERT_EQ(s.initGroups(), QString());
  const QString a = s.createGroup("甲").first;
  const QString b = s.createGroup("乙").first;
  EXPECT_EQ(s.groups().group(a)->sortOrder(), 1024);
  EXPECT_EQ(s.groups().group(b)->sortOrder(), 2048);
  ASSERT_EQ(s.apply({groupRow(kC, 9, 5, {{"sort_order", 5000}})}), QString());
  const QString c = s.createGroup("丙").first;
  EXPECT_EQ(s.groups().group(c)->sortOrder(), 6024);
  // Unchanged: nothing written, same operation.
  const QString op = s.groups().group(a)->operationId();
  int notices = 0;
  QObject::connect(&s.groups(), &NoteGroupManager::changed, [&] { ++notices; });
  ASSERT_EQ(s.wait([&](auto d) { s.groups().updateGroup(a, " 甲 ", 0xFF112233, d); }), QString());
  EXPECT_EQ(s.groups().group(a)->operationId(), op);
  EXPECT_EQ(notices, 0);
  // Moves: the first by -1 does nothing; to index 99 moves it last and renumbers all.
  ASSERT_EQ(s.wait([&](auto d) { s.groups().moveGroup(a, -1, d); }), QString());
  EXPECT_EQ(s.groups().group(a)->sortOrder(), 1024);
  ASSERT_EQ(s.wait([&](auto d) { s.groups().moveGroupToIndex(a, 99, d); }), QString());
  QStringList order;
  for (const auto& g : s.groups().groups()) order << g.name();
  EXPECT_EQ(order, (QStringList{"乙", "服务器", "丙", "甲"}));
  for (const auto& g : s.groups().groups()) EXPECT_TRUE(g.dirtyFields.contains("sort_order"));
  EXPECT_EQ(s.groups().group(a)->sortOrder(), 4096);
  EXPECT_NE(s.groups().group(a)->operationId(), op);
  // A reload reads back what memory holds.
  s.open();
  ASSERT_EQ(s.initGroups(), QString());
  EXPECT_EQ(s.groups().group(a)->sortOrder(), 4096);
  EXPECT_EQ(s.groups().groups().size(), 4);
}

TEST(NoteGroupManager, TreeWalksWithDeletedParentsAndLoops) {
  GroupStore s;
  ASSERT_EQ(s.load(), QString());
  ASSERT_EQ(s.initGroups(), QString());
  // B is top level, A under B, C under A; then A is deleted.
  ASSERT_EQ(s.apply({groupRow(kB, 2, 5, {{"name", "B"}}), groupRow(kA, 1, 5, {{"name", "A"}, {"parent_uuid", kB.toStdString()}}),
                     groupRow(kC, 3, 5, {{"name", "C"}, {"parent_uuid", kA.toStdString()}})}),
            QString());
  NoteItem inA = s.make("在 A");
  inA.groupUuid = kA;
  inA = s.create(inA);
  NoteItem inC = s.make("在 C");
  inC.groupUuid = kC;
  inC = s.create(inC);
  const NoteItem plain = s.create(s.make("默认"));
  EXPECT_EQ(s.groups().pathFor(kC), "B / A / C");
  EXPECT_EQ(s.groups().depthOf(kC), 3);
  EXPECT_TRUE(s.groups().contains(inC, kB));
  EXPECT_TRUE(s.groups().contains(plain, QString()));
  EXPECT_FALSE(s.groups().contains(plain, kB));
  EXPECT_TRUE(s.groups().contains(plain, std::nullopt));
  ASSERT_EQ(s.wait([&](auto d) { s.groups().deleteGroup(kA, d); }), QString());
  EXPECT_EQ(s.groups().groupFor(inA), kB);
  EXPECT_EQ(s.groups().pathFor(kA), s.groups().pathFor(kB));
  EXPECT_EQ(s.groups().pathFor(kC), "B / C");
  EXPECT_EQ(s.groups().depthOf(kC), 3);  // deleted ancestors count
  const auto counts = s.groups().noteCounts();
  EXPECT_EQ(counts.value(kB), 2);
  EXPECT_EQ(counts.value(kC), 1);
  EXPECT_EQ(counts.value(QString()), 1);
  EXPECT_EQ(counts.value("*"), 3);
  // An unknown parent and a loop.
  ASSERT_EQ(s.apply({groupRow(kA, 1, 6, {{"name", "A"}, {"parent_uuid", kC.toStdString()}}),
                     groupRow(kC, 3, 6, {{"name", "C"}, {"parent_uuid", kA.toStdString()}})}),
            QString());
  ASSERT_EQ(s.wait([&](auto d) { s.groups().deleteGroup(kA, d); }), QString());
  ASSERT_EQ(s.wait([&](auto d) { s.groups().deleteGroup(kC, d); }), QString());
  EXPECT_EQ(s.groups().groupFor(inC), QString());
  const QString orphan = "dddddddd-dddd-4ddd-8ddd-dddddddddddd";
  ASSERT_EQ(s.apply({groupRow(orphan, 7, 5, {{"name", "D"}, {"parent_uuid", "eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee"}})}),
            QString());
  EXPECT_EQ(s.groups().pathFor(orphan), "分组待同步 / D");
  EXPECT_EQ(s.groups().colorFor("ffffffff-ffff-4fff-8fff-ffffffffffff"), NoteGroupEntry::fallbackColor);
}

TEST(NoteGroupManager, AssignMovesOnlyWhatMustMove) {
  GroupStore s;
  ASSERT_EQ(s.load(), QString());
  ASSERT_EQ(s.initGroups(), QString());
  const QString g = s.createGroup("组").first;
  const NoteItem n = s.create(s.make("n", "<p>x</p>"));
  const QString deleted = s.createGroup("删").first;
  ASSERT_EQ(s.wait([&](auto d) { s.groups().deleteGroup(deleted, d); }), QString());
  EXPECT_EQ(s.wait([&](auto d) { s.groups().assign({n}, deleted, d); }), QStringLiteral("目标分组已不存在"));
  EXPECT_EQ(s.manager().getNoteById(n.id)->groupUuid, QString());
  ASSERT_EQ(s.wait([&](auto d) { s.groups().assign({n}, g, d); }), QString());
  const NotePtr moved = s.manager().getNoteById(n.id);
  EXPECT_EQ(moved->groupUuid, g);
  EXPECT_TRUE(moved->groupDirty);
  EXPECT_EQ(moved->updatedAt.microsecondsSinceEpoch(), n.updatedAt.microsecondsSinceEpoch());
  ASSERT_EQ(s.wait([&](auto d) { s.groups().assign({n}, "", d); }), QString());
  EXPECT_EQ(s.manager().getNoteById(n.id)->groupUuid, QString());
}

TEST(NoteGroupManager, DefaultGroupAndAccountToken) {
  GroupStore s;
  ASSERT_EQ(s.initGroups(), QString());
  const qint64 token = s.groups().accountToken();
  ASSERT_EQ(s.wait([&](auto d) { s.groups().updateDefaultGroup(std::nullopt, token, QStringLiteral("默认"), d); }),
            QString());
  EXPECT_FALSE(s.groups().entry("defaults"));  // unchanged: nothing made
  ASSERT_EQ(s.wait([&](auto d) { s.groups().updateDefaultGroup(0xFF445566, token, std::nullopt, d); }), QString());
  EXPECT_EQ(s.groups().defaultGroupColor(), 0xFF445566u);
  EXPECT_EQ(s.groups().entry("defaults")->dirtyFields, QStringList{"color"});
  ASSERT_EQ(s.wait([&](auto d) { s.groups().deleteSynced({}, false, d); }), QString());
  EXPECT_EQ(s.wait([&](auto d) { s.groups().updateDefaultGroup(0xFF000000, token, std::nullopt, d); }),
            QStringLiteral("账号已切换"));
  EXPECT_FALSE(s.groups().serverSupported || s.groups().defaultColorSupported || s.groups().defaultNameSupported);
}

TEST(NoteGroupMerge, Table) {
  GroupStore s;
  ASSERT_EQ(s.initGroups(), QString());
  // Unknown group: stored as sent, not queued; the same row again is ignored.
  ASSERT_EQ(s.apply({groupRow(kA, 1, 10, {{"name", "A"}})}), QString());
  EXPECT_FALSE(s.groups().group(kA)->isDirty());
  EXPECT_TRUE(s.sync->groupTasks.isEmpty());
  int notices = 0;
  QObject::connect(&s.groups(), &NoteGroupManager::changed, [&] { ++notices; });
  ASSERT_EQ(s.apply({groupRow(kA, 1, 10, {{"name", "A"}})}), QString());
  EXPECT_EQ(notices, 0);
  // Pending rename under X; the server changes the colour under Y.
  ASSERT_EQ(s.wait([&](auto d) { s.groups().updateGroup(kA, "本地名", 0xFF00FF00, d); }), QString());
  const QString opX = s.groups().group(kA)->operationId();
  // An older revision is ignored even while changes are pending.
  ASSERT_EQ(s.apply({groupRow(kA, 1, 9, {{"name", "旧"}})}), QString());
  EXPECT_EQ(s.groups().group(kA)->name(), "本地名");
  s.sync->groupTasks.clear();
  ASSERT_EQ(s.apply({groupRow(kA, 1, 11, {{"name", "A"}, {"color", 0xFF0000FFLL}}, "op-y")}), QString());
  auto merged = *s.groups().group(kA);
  EXPECT_EQ(merged.name(), "本地名");
  EXPECT_EQ(merged.colorValue(), 0xFF0000FFu);
  EXPECT_EQ(merged.dirtyFields, QStringList{"name"});
  EXPECT_EQ(merged.operationId(), opX);
  EXPECT_EQ(merged.serverRevision, 11);
  EXPECT_EQ(s.sync->groupTasks.size(), 1);
  // The server already has the name: nothing pending, not queued.
  s.sync->groupTasks.clear();
  ASSERT_EQ(s.apply({groupRow(kA, 1, 12, {{"name", "本地名"}, {"color", 0xFF0000FFLL}}, "op-z")}), QString());
  EXPECT_FALSE(s.groups().group(kA)->isDirty());
  EXPECT_TRUE(s.sync->groupTasks.isEmpty());
  // Pending deletion meets a live row: stays deleted and pending.
  ASSERT_EQ(s.wait([&](auto d) { s.groups().deleteGroup(kA, d); }), QString());
  const QString opDelete = s.groups().group(kA)->operationId();
  ASSERT_EQ(s.apply({groupRow(kA, 1, 13, {{"name", "别处"}}, "op-w")}), QString());
  EXPECT_TRUE(s.groups().group(kA)->isDeleted);
  EXPECT_TRUE(s.groups().group(kA)->dirtyFields.contains("_delete"));
  EXPECT_EQ(s.groups().group(kA)->operationId(), opDelete);
  // A deleted row while a rename is pending: deleted, nothing pending.
  ASSERT_EQ(s.apply({groupRow(kB, 2, 10, {{"name", "B"}})}), QString());
  ASSERT_EQ(s.wait([&](auto d) { s.groups().updateGroup(kB, "B2", 0xFF00FF00, d); }), QString());
  Json deletedRow = groupRow(kB, 2, 11, {{"name", "B"}}, "op-q");
  deletedRow["is_delete"] = 1;
  ASSERT_EQ(s.apply({deletedRow}), QString());
  EXPECT_TRUE(s.groups().group(kB)->isDeleted);
  EXPECT_FALSE(s.groups().group(kB)->isDirty());
  // The echo of an upload that did not keep the colour: colour re-applied under a new operation.
  ASSERT_EQ(s.apply({groupRow(kC, 3, 10, {{"name", "C"}})}), QString());
  ASSERT_EQ(s.wait([&](auto d) { s.groups().updateGroup(kC, "C", 0xFFABCDEF, d); }), QString());
  const QString echoOp = s.groups().group(kC)->operationId();
  ASSERT_EQ(s.apply({groupRow(kC, 3, 11, {{"name", "C"}, {"color", 0xFF000001LL}}, echoOp.toUtf8().constData())}),
            QString());
  EXPECT_EQ(s.groups().group(kC)->colorValue(), 0xFFABCDEFu);
  EXPECT_EQ(s.groups().group(kC)->dirtyFields, QStringList{"color"});
  EXPECT_NE(s.groups().group(kC)->operationId(), echoOp);
  // One bad row after a good one applies nothing.
  const QString kD = "dddddddd-dddd-4ddd-8ddd-dddddddddddd";
  EXPECT_EQ(s.apply({groupRow(kD, 4, 10), groupRow(kD, 0, 10)}), QStringLiteral("便签分组缺少同步标识"));
  EXPECT_FALSE(s.groups().group(kD));
}

TEST(NoteGroupMerge, DeleteSyncedAndDiscard) {
  GroupStore s;
  ASSERT_EQ(s.load(), QString());
  ASSERT_EQ(s.initGroups(), QString());
  ASSERT_EQ(s.apply({groupRow(kA, 1, 10, {{"name", "无人用"}}), groupRow(kB, 2, 10, {{"name", "有人用"}})}), QString());
  const QString local = s.createGroup("本地").first;
  NoteItem n = s.make("n");
  n.groupUuid = kB;
  s.create(n);
  ASSERT_EQ(s.wait([&](auto d) { s.groups().deleteSynced({}, false, d); }), QString());
  EXPECT_FALSE(s.groups().group(kA));
  const auto turned = s.groups().group(kB);
  ASSERT_TRUE(turned);
  EXPECT_TRUE(turned->remoteId.isEmpty());
  EXPECT_EQ(turned->serverRevision, 0);
  EXPECT_EQ(turned->dirtyFields, (QStringList{"name", "color", "parent_uuid", "sort_order"}));
  EXPECT_TRUE(s.groups().group(local));
  // discardNeverUploaded: only for deleted entries without a remote id.
  ASSERT_EQ(s.wait([&](auto d) { s.groups().discardNeverUploaded("group:" + local, d); }), QString());
  EXPECT_TRUE(s.groups().group(local)->isDirty());
  ASSERT_EQ(s.wait([&](auto d) { s.groups().deleteGroup(local, d); }), QString());
  ASSERT_EQ(s.wait([&](auto d) { s.groups().discardNeverUploaded("group:" + local, d); }), QString());
  EXPECT_FALSE(s.groups().group(local)->isDirty());
  EXPECT_EQ(s.groups().unsynced().size(), 1);  // the turned group
}

// A stored row that does not read fails the load and stays in the file; the
// next try starts afresh and loads once the row is mended.
TEST(NoteGroupManager, ARowThatDoesNotReadFailsTheLoad) {
  struct Case {
    const char* name;
    const char* insert;
  };
  const Case cases[] = {
      {"data not JSON", "INSERT INTO note_group_entities (stable_key, data) VALUES ('group:x', 'not json')"},
      {"data not an object", "INSERT INTO note_group_entities (stable_key, data) VALUES ('group:x', '[1]')"},
      {"dirty fields not a list",
       "INSERT INTO note_group_entities (stable_key, data, dirty_fields) VALUES ('group:x', '{}', '{\"a\":1}')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupStore s;
    ASSERT_EQ(s.initGroups(), QString());
    s.createGroup("好");
    const QString path = QDir(s.dir.path()).filePath("note_groups.db");
    {
      auto raw = SqliteDatabase::open(path);
      ASSERT_TRUE(raw->execute(QString::fromUtf8(c.insert)));
    }
    s.open();
    const QString error = s.initGroups();
    EXPECT_TRUE(error.contains("group:x")) << error.toStdString();
    EXPECT_TRUE(s.groups().groups().isEmpty());
    {
      auto raw = SqliteDatabase::open(path);
      int rows = 0;
      ASSERT_TRUE(raw->query("SELECT COUNT(*) FROM note_group_entities", {},
                             [&](const SqliteStatement& st) { rows = int(st.int64(0)); }));
      EXPECT_EQ(rows, 2);
      ASSERT_TRUE(raw->execute("DELETE FROM note_group_entities WHERE stable_key = 'group:x'"));
    }
    EXPECT_EQ(s.initGroups(), QString());
    EXPECT_EQ(s.groups().groups().size(), 1);
  }
}

}  // namespace
