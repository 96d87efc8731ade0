// The notes tab's state without a screen: the visible notes, the filter and
// header texts, the navigation entries and counts, the choices and what they
// close, on a set clock.

#include "common/material_icon_table.h"
#include "note/note_list_state.h"

#include "note/note_group_manager.h"
#include "note/note_list_layout.h"
#include "note/note_templates.h"
#include "note/note_test_support.h"

namespace {

Json listStateGroupRow(const QString& uuid, qint64 id, const QString& name, const QString& parent = {},
                       qint64 sort = 1024) {
  return Json{{"id", id},
              {"update_time", 10},
              {"is_delete", 0},
              {"data", Json{{"schema_version", 1},
                            {"entity_type", "group"},
                            {"uuid", uuid.toStdString()},
                            {"parent_uuid", parent.toStdString()},
                            {"name", name.toStdString()},
                            {"color", qint64(0xFF42A5F5)},
                            {"sort_order", sort},
                            {"operation_id", "op"}}}};
}

QString listStateUuid(int n) { return QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QLatin1Char('0')); }

// Notes at 2025-03-09 09:00 (a Sunday), with groups loaded.
struct ListWorld : NoteStore {
  NoteListState state{*engine};
  ListWorld() {
    EXPECT_EQ(load(), QString());
    std::optional<QString> error;
    groups().init([&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
  }
  NoteGroupManager& groups() { return engine->get<NoteGroupManager>(); }
  void apply(const QList<Json>& rows) {
    std::optional<QString> error;
    groups().applyServerRows(rows, [] { return false; }, [&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    ASSERT_EQ(*error, QString());
  }
  void deleteGroup(const QString& uuid) {
    std::optional<QString> error;
    groups().deleteGroup(uuid, [&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  }
  NoteItem add(const QString& title, std::function<void(NoteItem&)> edit = {}) {
    NoteItem n = make(title, QStringLiteral("<p>") + title + QStringLiteral(" body</p>"));
    if (edit) edit(n);
    return create(n);
  }
  QStringList visible() const {
    QStringList out;
    for (const NotePtr& n : state.visibleNotes()) out << n->title;
    return out;
  }
  static QStringList labels(const QList<NoteNavigationItem>& items) {
    QStringList out;
    for (const auto& i : items)
      out << QStringLiteral("%1%2:%3%4").arg(QString(i.depth, u'>'), i.label).arg(i.count).arg(i.selected ? "*" : "");
    return out;
  }
};

TEST(NoteListState, KeywordBeatsGroupScopeAndTagUntilCleared) {
  ListWorld w;
  w.apply({listStateGroupRow(listStateUuid(1), 1, QStringLiteral("工作"))});
  w.add(QStringLiteral("周报"), [](NoteItem& n) {
    n.groupUuid = listStateUuid(1);
    n.isStar = true;
    n.tag = QStringLiteral("工作");
  });
  w.add(QStringLiteral("周末计划"));
  w.state.selectGroup(listStateUuid(1));
  w.state.selectView(NoteScope::starred);
  w.state.selectedGroupUuid = listStateUuid(1);
  w.state.selectedTag = QStringLiteral("工作");
  EXPECT_EQ(w.visible(), QStringList{"周报"});
  w.state.applySearchKeyword(QStringLiteral("  周  "));
  EXPECT_EQ(w.state.searchKeyword, QStringLiteral("周"));
  EXPECT_EQ(w.visible().size(), 2);
  EXPECT_EQ(w.state.scopeLabel(), QStringLiteral("搜索结果 · 全部便签"));
  EXPECT_EQ(w.state.activeFilterText(), QStringLiteral("搜索:周 · 星标 · 标签:工作"));
  w.state.applySearchKeyword(QStringLiteral("   "));
  EXPECT_EQ(w.state.searchKeyword, QString());
  EXPECT_EQ(w.visible(), QStringList{"周报"});
  w.state.selectedTag.reset();
  w.state.scope = NoteScope::all;
  EXPECT_EQ(w.state.activeFilterText(), QStringLiteral("全部便签"));
}

TEST(NoteListState, LockedNotesAreFoundByTitleAndTagOnly) {
  ListWorld w;
  w.add(QStringLiteral("密码"), [](NoteItem& n) {
    n.isLock = true;
    n.content = QStringLiteral("<p>银行卡 secret</p>");
  });
  w.add(QStringLiteral("公开"), [](NoteItem& n) { n.content = QStringLiteral("<p>secret recipe</p>"); });
  w.state.applySearchKeyword(QStringLiteral("secret"));
  EXPECT_EQ(w.visible(), QStringList{"公开"});
  w.state.applySearchKeyword(QStringLiteral("密"));
  EXPECT_EQ(w.visible(), QStringList{"密码"});
}

TEST(NoteListState, ScopesOnASetClock) {
  ListWorld w;
  const DateTime now = w.now();
  struct Case {
    const char* title;
    qint64 updatedOffsetSeconds;
    qint64 createdOffsetSeconds;
    int year, month, day;
  };
  // Sunday 2025-03-09 09:00.
  const Case cases[] = {
      {"seven days", -604800, -604800, 0, 0, 0},
      {"seven days and a second", -604801, -604801, 0, 0, 0},
      {"future", 60, -60, 0, 0, 0},
      {"yesterday edited today", -3600, -86400, 0, 0, 0},
      {"partial date", -86400 * 3, -86400 * 3, 2025, 3, 0},
      {"full date", -86400 * 3, -86400 * 3, 2025, 3, 12},
  };
  for (const Case& c : cases)
    w.add(QString::fromUtf8(c.title), [&](NoteItem& n) {
      n.updatedAt = now.addSeconds(c.updatedOffsetSeconds);
      n.createdAt = now.addSeconds(c.createdOffsetSeconds);
      n.year = c.year;
      n.month = c.month;
      n.day = c.day;
    });
  const auto with = [&](NoteScope scope) {
    w.state.scope = scope;
    QStringList out = w.visible();
    out.sort();
    return out;
  };
  EXPECT_EQ(with(NoteScope::last7Days),
            (QStringList{"full date", "partial date", "seven days", "yesterday edited today"}));
  EXPECT_EQ(with(NoteScope::today), (QStringList{"future", "yesterday edited today"}));
  EXPECT_EQ(with(NoteScope::withDate), QStringList{"full date"});
  // The overview counts every note, whatever the scope.
  w.state.selectView(NoteScope::starred);
  const auto counts = w.state.overviewCounts();
  EXPECT_EQ(counts.all, 6);
  EXPECT_EQ(counts.today, 2);
  EXPECT_EQ(counts.recent, 4);
}

TEST(NoteListState, DefaultGroupAndParentGroup) {
  ListWorld w;
  w.apply({listStateGroupRow(listStateUuid(1), 1, QStringLiteral("父")),
           listStateGroupRow(listStateUuid(2), 2, QStringLiteral("子"), listStateUuid(1))});
  w.add(QStringLiteral("默认里"));
  w.add(QStringLiteral("父里"), [](NoteItem& n) { n.groupUuid = listStateUuid(1); });
  w.add(QStringLiteral("子里"), [](NoteItem& n) { n.groupUuid = listStateUuid(2); });
  w.state.selectGroup(QString());
  EXPECT_EQ(w.visible(), QStringList{"默认里"});
  w.state.selectGroup(listStateUuid(1));
  QStringList parent = w.visible();
  parent.sort();
  EXPECT_EQ(parent, (QStringList{"子里", "父里"}));
  EXPECT_EQ(w.state.scopeLabel(), QStringLiteral("父"));
  w.state.selectGroup(listStateUuid(2));
  EXPECT_EQ(w.state.headerTooltip(), QStringLiteral("父 / 子"));
}

TEST(NoteListState, ChoicesCloseOrKeepTheOpenNote) {
  ListWorld w;
  const NoteItem n = w.add(QStringLiteral("a"));
  struct Case {
    const char* name;
    std::function<void(NoteListState&)> before;
    std::function<void(NoteListState&)> choice;
    bool staysOpen;
  };
  const Case cases[] = {
      {"same group, nothing active", [](NoteListState& s) { s.selectedGroupUuid = QString(); },
       [](NoteListState& s) { s.selectGroup(QString()); }, true},
      {"same group with a keyword", [](NoteListState& s) {
         s.selectedGroupUuid = QString();
         s.searchKeyword = QStringLiteral("a");
       },
       [](NoteListState& s) { s.selectGroup(QString()); }, false},
      {"same group with a tag", [](NoteListState& s) {
         s.selectedGroupUuid = QString();
         s.selectedTag = QStringLiteral("t");
       },
       [](NoteListState& s) { s.selectGroup(QString()); }, false},
      {"another group", [](NoteListState&) {}, [](NoteListState& s) { s.selectGroup(QString()); }, false},
      {"any view", [](NoteListState&) {}, [](NoteListState& s) { s.selectView(NoteScope::all); }, false},
      {"a tag", [](NoteListState&) {}, [](NoteListState& s) { s.selectNavigationTag(QStringLiteral("t")); }, false},
      {"a keyword", [](NoteListState&) {}, [](NoteListState& s) { s.applySearchKeyword(QStringLiteral("x")); }, true},
  };
  for (const Case& c : cases) {
    NoteListState s(*w.engine);
    c.before(s);
    s.selectedNoteId = n.id;
    s.editorExpanded = true;
    c.choice(s);
    EXPECT_EQ(s.selectedNoteId.has_value(), c.staysOpen) << c.name;
    if (!c.staysOpen) { EXPECT_FALSE(s.editorExpanded) << c.name; }
  }
  // The same tag again turns the filter off; a view clears group, tag and keyword.
  NoteListState s(*w.engine);
  s.selectNavigationTag(QStringLiteral("t"));
  s.selectNavigationTag(QStringLiteral("t"));
  EXPECT_FALSE(s.selectedTag.has_value());
  s.selectedGroupUuid = QString();
  s.selectedTag = QStringLiteral("t");
  s.selectionMode = true;
  s.selectedNoteIds = {n.id};
  s.selectView(NoteScope::locked);
  EXPECT_FALSE(s.selectedGroupUuid.has_value());
  EXPECT_FALSE(s.selectedTag.has_value());
  EXPECT_FALSE(s.selectionMode);
  EXPECT_TRUE(s.selectedNoteIds.isEmpty());
  EXPECT_EQ(s.scope, NoteScope::locked);
  EXPECT_EQ(s.scopeLabel(), QStringLiteral("加锁"));
}

TEST(NoteListState, DeletedNoteClosesTheEditor) {
  ListWorld w;
  const NoteItem n = w.add(QStringLiteral("a"));
  w.state.selectedNoteId = n.id;
  w.state.editorExpanded = true;
  ASSERT_EQ(w.remove(n.id), QString());
  w.state.onNotesChanged();
  EXPECT_FALSE(w.state.selectedNoteId.has_value());
  EXPECT_FALSE(w.state.editorExpanded);
}

// A deleted selected group used to climb one level per notification: with its
// parent deleted too the list showed an empty, deleted group.
TEST(NoteListState, DeletedSelectedGroupSelectsTheNearestLiveAncestor) {
  ListWorld w;
  w.apply({listStateGroupRow(listStateUuid(1), 1, QStringLiteral("一")),
           listStateGroupRow(listStateUuid(2), 2, QStringLiteral("二"), listStateUuid(1)),
           listStateGroupRow(listStateUuid(3), 3, QStringLiteral("三"), listStateUuid(2))});
  w.state.selectGroup(listStateUuid(3));
  w.deleteGroup(listStateUuid(2));
  w.deleteGroup(listStateUuid(3));
  w.state.onGroupsChanged();
  EXPECT_EQ(w.state.selectedGroupUuid, std::optional<QString>(listStateUuid(1)));
  w.deleteGroup(listStateUuid(1));
  w.state.onGroupsChanged();
  EXPECT_EQ(w.state.selectedGroupUuid, std::optional<QString>(QString()));
}

TEST(NoteListState, NavigationEntriesCountsAndTreeOrder) {
  ListWorld w;
  // 1 > 2 > 3 > 4 > 5 > 6 (depth capped on screen), 7 under a deleted 8, 9 ⇄ 10 a loop.
  QList<Json> rows;
  for (int level = 1; level <= 6; ++level)
    rows << listStateGroupRow(listStateUuid(level), level, QStringLiteral("L%1").arg(level),
                              level > 1 ? listStateUuid(level - 1) : QString(), level * 10);
  rows << listStateGroupRow(listStateUuid(8), 8, QStringLiteral("已删"), QString(), 80);
  rows << listStateGroupRow(listStateUuid(7), 7, QStringLiteral("孤儿"), listStateUuid(8), 70);
  rows << listStateGroupRow(listStateUuid(9), 9, QStringLiteral("环甲"), listStateUuid(10), 90);
  rows << listStateGroupRow(listStateUuid(10), 10, QStringLiteral("环乙"), listStateUuid(9), 100);
  w.apply(rows);
  w.deleteGroup(listStateUuid(8));
  w.add(QStringLiteral("deep"), [](NoteItem& n) { n.groupUuid = listStateUuid(6); });
  w.add(QStringLiteral("mid"), [](NoteItem& n) {
    n.groupUuid = listStateUuid(2);
    n.isStar = true;
  });
  w.add(QStringLiteral("plain"));
  w.state.selectGroup(listStateUuid(2));
  const NoteNavigationEntries nav = w.state.navigation();
  EXPECT_EQ(ListWorld::labels(nav.views), (QStringList{"全部便签:3", "最近:3", "星标:1", "加锁:0", "有日期:0"}));
  // Each view wears the icon of its row: notes, history, star, lock and calendar, outlined but the history
  // (all notes wore a sticky note, and the dated ones a filled calendar).
  QStringList icons;
  for (const auto& v : nav.views) icons << v.icon;
  EXPECT_EQ(icons, (QStringList{"notes_outlined", "history", "star_outline", "lock_outline", "calendar_today_outline"}));
  for (const QString& icon : std::as_const(icons)) EXPECT_TRUE(findMaterialIcon(icon).has_value()) << icon.toStdString();
  EXPECT_EQ(ListWorld::labels(nav.groups),
            (QStringList{"默认:1", "L1:2", ">L2:2*", ">>L3:1", ">>>L4:1", ">>>>L5:1", ">>>>>L6:1", ">孤儿:0", "环甲:0",
                         "环乙:0"}));
  EXPECT_EQ(nav.groups[0].id, QStringLiteral("group:"));
  EXPECT_EQ(nav.groups[2].id, QStringLiteral("group:") + listStateUuid(2));
  EXPECT_EQ(NoteNavigationLayout::indent(16, nav.groups[6].depth), 16 + 48);
  // With a keyword nothing is marked selected.
  w.state.applySearchKeyword(QStringLiteral("x"));
  for (const auto& item : w.state.navigation().groups) EXPECT_FALSE(item.selected);
}

// The navigation's tag chips are a tag grid's: as many equal columns as chips at
// least 54 wide with 6 between them fit, each chip 38 high, rows 6 apart. They
// were chips as wide as their text, 30 high, which left a narrow panel's chips
// one to a row and cut at its right edge.
TEST(NoteNavigationLayout, TagChipsFollowTheTagGridRule) {
  const struct {
    double width;
    int columns;
    double chipWidth;
  } cases[] = {{180, 2, 75}, {220, 3, 61.333333}, {324, 5, 55.2}, {80, 1, 56}, {400, 6, 57.666667}};
  for (const auto& c : cases) {
    NoteNavigationLayout::Input in;
    in.views = 5;
    in.groups = 1;
    in.tags = 9;
    in.width = c.width;
    const auto out = NoteNavigationLayout::layout(in);
    ASSERT_EQ(out.chips.size(), 8) << c.width << ": eight until all are asked for";
    const QRectF first = out.chips[0];
    EXPECT_DOUBLE_EQ(first.left(), NoteNavigationLayout::sidePadding) << c.width;
    EXPECT_NEAR(first.width(), c.chipWidth, 1e-5) << c.width;
    EXPECT_DOUBLE_EQ(first.height(), 38) << c.width;
    for (int i = 1; i < out.chips.size(); ++i) {
      const QRectF chip = out.chips[i];
      EXPECT_NEAR(chip.width(), first.width(), 1e-9);
      if (i % c.columns == 0) {
        EXPECT_DOUBLE_EQ(chip.left(), first.left()) << c.width << " chip " << i << " starts a row";
        EXPECT_DOUBLE_EQ(chip.top(), out.chips[i - 1].top() + 38 + 6) << c.width << " chip " << i;
      } else {
        EXPECT_NEAR(chip.left(), out.chips[i - 1].right() + 6, 1e-9) << c.width << " chip " << i;
        EXPECT_DOUBLE_EQ(chip.top(), out.chips[i - 1].top());
      }
      EXPECT_LE(chip.right(), c.width - NoteNavigationLayout::sidePadding + 1e-9) << c.width << " chip " << i;
    }
  }
}

TEST(NoteListState, TagsFollowGroupAndScopeAndSortByText) {
  ListWorld w;
  w.apply({listStateGroupRow(listStateUuid(1), 1, QStringLiteral("g"))});
  for (const char* tag : {"b", "a", "c", "b"}) w.add(QStringLiteral("n"), [&](NoteItem& n) { n.tag = QString::fromUtf8(tag); });
  w.add(QStringLiteral("starred"), [](NoteItem& n) {
    n.tag = QStringLiteral("z");
    n.isStar = true;
  });
  auto tags = w.state.navigationTags();
  EXPECT_EQ(tags.keys(), (QStringList{"a", "b", "c", "z"}));
  EXPECT_EQ(tags.value("b"), 2);
  w.state.selectView(NoteScope::starred);
  EXPECT_EQ(w.state.navigationTags().keys(), QStringList{"z"});
  w.state.selectGroup(listStateUuid(1));
  EXPECT_TRUE(w.state.navigation().tags.isEmpty());
}

TEST(NoteListState, ReorderKeepsTheParent) {
  ListWorld w;
  w.apply({listStateGroupRow(listStateUuid(1), 1, QStringLiteral("A"), QString(), 10),
           listStateGroupRow(listStateUuid(2), 2, QStringLiteral("A1"), listStateUuid(1), 20),
           listStateGroupRow(listStateUuid(3), 3, QStringLiteral("A2"), listStateUuid(1), 30),
           listStateGroupRow(listStateUuid(4), 4, QStringLiteral("B"), QString(), 40)});
  const QList<NoteNavigationItem> draggable = w.state.navigation().groups.mid(1);
  // A2 dragged above A: it stays under A, first among its siblings.
  EXPECT_EQ(w.state.reorderTarget(draggable, 2, 0), std::make_optional(std::make_pair(listStateUuid(3), 0)));
  // B dragged between A1 and A2: second among the top-level groups.
  EXPECT_EQ(w.state.reorderTarget(draggable, 3, 2), std::make_optional(std::make_pair(listStateUuid(4), 1)));
  EXPECT_FALSE(w.state.reorderTarget(draggable, 1, 1).has_value());
}

TEST(NoteListState, EmptyStatesAndCreationTarget) {
  ListWorld w;
  EXPECT_EQ(w.state.emptyState(0), NoteListEmptyState::noNotes);
  w.state.selectGroup(QString());
  EXPECT_EQ(w.state.emptyState(0), NoteListEmptyState::group);
  EXPECT_FALSE(w.state.creationTargetGroup().has_value());
  w.state.selectGroup(QStringLiteral("g"));
  EXPECT_EQ(w.state.creationTargetGroup(), std::optional<QString>(QStringLiteral("g")));
  w.state.applySearchKeyword(QStringLiteral("x"));
  EXPECT_EQ(w.state.emptyState(0), NoteListEmptyState::noMatch);
  EXPECT_FALSE(w.state.creationTargetGroup().has_value());
  EXPECT_EQ(w.state.emptyState(1), NoteListEmptyState::none);
}

TEST(NoteListState, BatchSelectAllToggles) {
  ListWorld w;
  const NoteItem a = w.add(QStringLiteral("a"));
  const NoteItem b = w.add(QStringLiteral("b"));
  w.state.startBatch(a.id);
  EXPECT_TRUE(w.state.isHighlighted(a.id));
  w.state.toggleSelectAll();
  EXPECT_EQ(w.state.selectedNoteIds, (QSet<qint64>{a.id, b.id}));
  w.state.toggleSelectAll();
  EXPECT_TRUE(w.state.selectedNoteIds.isEmpty());
  // With nothing visible, "全选" empties the selection.
  w.state.applySearchKeyword(QStringLiteral("nothing matches"));
  w.state.selectedNoteIds = {a.id};
  w.state.toggleSelectAll();
  EXPECT_TRUE(w.state.selectedNoteIds.isEmpty());
}

TEST(NoteListText, ExcerptCutsAtACodePoint) {
  const DateTime at = DateTime::local(2025, 3, 9);
  const auto excerptOf = [&](const QString& text) {
    NoteItem n(QStringLiteral("<p>") + text + QStringLiteral("</p>"), QStringLiteral("标题"), at);
    return NoteListText::excerpt(n, n.getPlainText());
  };
  EXPECT_EQ(excerptOf(QString(100, u'字')).size(), 100);
  EXPECT_EQ(excerptOf(QString(101, u'字')), QString(100, u'字') + QStringLiteral("..."));
  // 99 units then a character outside the basic plane: its halves stay together.
  const QString astral = QString(99, u'a') + QString::fromUcs4(U"😀") + QStringLiteral("tail");
  EXPECT_EQ(excerptOf(astral), QString(99, u'a') + QStringLiteral("..."));
  EXPECT_EQ(NoteListText::characterCount(QString::fromUcs4(U"a😀")), QStringLiteral("3字"));
  EXPECT_EQ(NoteListText::characterCount(QString()), QStringLiteral("0字"));
}

TEST(NoteListText, DatesTagChoicesAndSmallTexts) {
  const DateTime now = DateTime::local(2025, 3, 9, 9);
  NoteItem n(QString(), QString(), now);
  const auto date = [&](int y, int m, int d) {
    n.year = y;
    n.month = m;
    n.day = d;
    return NoteListText::dateDisplay(n, now);
  };
  EXPECT_EQ(date(2025, 3, 9), QStringLiteral("今天"));
  EXPECT_EQ(date(2025, 3, 8), QStringLiteral("昨天"));
  EXPECT_EQ(date(2025, 3, 10), QStringLiteral("明天"));
  EXPECT_EQ(date(2025, 4, 1), QStringLiteral("4月1日"));
  EXPECT_EQ(date(2025, 3, 0), QString());

  // Yesterday and tomorrow are calendar days, also next to a clock change, where a
  // day lasts 23 or 25 hours (New York's on 9 March and 2 November 2025: the
  // program's New York shard reads these in that zone).
  const struct {
    DateTime now;
    int year, month, day;
    const char* shown;
  } around[] = {
      {DateTime::local(2025, 3, 9, 9), 2025, 3, 10, "明天"},   {DateTime::local(2025, 3, 10, 9), 2025, 3, 9, "昨天"},
      {DateTime::local(2025, 3, 9, 23, 59), 2025, 3, 10, "明天"}, {DateTime::local(2025, 3, 8, 9), 2025, 3, 9, "明天"},
      {DateTime::local(2025, 11, 2, 0, 30), 2025, 11, 3, "明天"}, {DateTime::local(2025, 11, 3, 9), 2025, 11, 2, "昨天"},
      {DateTime::local(2025, 11, 1, 9), 2025, 11, 2, "明天"},   {DateTime::local(2025, 11, 3, 9), 2025, 11, 1, "11月1日"},
      {DateTime::local(2025, 12, 31, 12), 2026, 1, 1, "明天"}, {DateTime::local(2028, 3, 1, 9), 2028, 2, 29, "昨天"},
  };
  for (const auto& c : around) {
    NoteItem dated(QString(), QString(), c.now);
    dated.year = c.year;
    dated.month = c.month;
    dated.day = c.day;
    EXPECT_EQ(NoteListText::dateDisplay(dated, c.now), QString::fromUtf8(c.shown))
        << c.now.toIso8601().toStdString() << " " << c.month << "/" << c.day;
  }

  const auto note = [&](const QString& tag) {
    NoteItem x(QString(), QString(), now);
    x.tag = tag;
    return std::make_shared<const NoteItem>(x);
  };
  const QList<NotePtr> notes = {note(QStringLiteral("工作")), note(QStringLiteral(" 生活 ")), note(QString()),
                                note(QStringLiteral("工作"))};
  using C = NoteListText::TagChoice;
  EXPECT_EQ(NoteListText::tagChoices(notes, QStringLiteral(" 生活 ")),
            (QList<C>{{" 生活 ", true}, {"工作", false}, {"生活", false}}));
  EXPECT_EQ(NoteListText::tagChoices(notes, QStringLiteral("工作")), (QList<C>{{"工作", true}, {"生活", false}}));

  NoteItem untitled(QString(), QString(), now);
  EXPECT_EQ(NoteListText::deleteMessage(untitled), QStringLiteral("确定要删除笔记「无标题」吗？"));
  EXPECT_EQ(NoteListText::moveTitle(1), QStringLiteral("移动便签"));
  EXPECT_EQ(NoteListText::moveTitle(3), QStringLiteral("移动 3 条便签"));
  EXPECT_FALSE(NoteListText::gridIsCompact(354));
  EXPECT_TRUE(NoteListText::gridIsCompact(353.8));
  EXPECT_FALSE(NoteListLayout::grid(354, 1.0, false).compact());
  EXPECT_TRUE(NoteListLayout::grid(353.8, 1.0, false).compact());

  // A compact row is 56 high until the scaled title line (× 1.4, with 6 above and below) needs more.
  for (const auto& [scale, height] : {std::pair{1.0, 56.0}, {2.0, 56.0}, {3.0, 13 * 3 * 1.4 + 12}})
    EXPECT_DOUBLE_EQ(NoteListLayout::compactRowHeight(scale), height) << scale;
}

TEST(NoteListText, DropdownAndNavigationBounds) {
  // 20 groups want 22 × 44 + 54 = 1022; the screen leaves 800 − 8 − 8 − 24 − 20 = 740.
  const auto g = NoteListText::dropdownGeometry(700, 20, 800, 20, 24, 0);
  EXPECT_DOUBLE_EQ(g.height, 740);
  EXPECT_DOUBLE_EQ(g.top, 28);
  const auto small = NoteListText::dropdownGeometry(500, 1, 800, 0, 0, 0);
  EXPECT_DOUBLE_EQ(small.height, 3 * 44 + 54);
  EXPECT_DOUBLE_EQ(small.top, 500 - small.height);
  EXPECT_DOUBLE_EQ(NoteListText::navigationMaxWidth(1280, false, 320), 360);
  EXPECT_DOUBLE_EQ(NoteListText::navigationMaxWidth(900, false, 320), 180);
  EXPECT_DOUBLE_EQ(NoteListText::navigationMaxWidth(1000, false, 320), 280);
  EXPECT_DOUBLE_EQ(NoteListText::navigationMaxWidth(500, true, 320), 280);
}

TEST(NoteListText, DiaryTemplateOnAMonday) {
  const auto& all = NoteTemplateData::all();
  const auto diary = std::find_if(all.begin(), all.end(), [](const auto& t) { return t.id == QLatin1String("diary"); });
  ASSERT_NE(diary, all.end());
  EXPECT_TRUE(diary->createHtml(DateTime::local(2025, 3, 10)).contains(QStringLiteral("日期：2025-03-10  星期一")));
}

}  // namespace

// The overview's feature tiles carry the filled edit-note, label and lock icons
// (they showed the outlined ones); event note, palette and smart toy keep the
// outlined style the app has for them on its other screens, one style per icon.
TEST(NoteListText, FeatureTilesShowFilledIconsWithTheirTexts) {
  const QList<std::array<const char*, 3>> cases = {
      {"edit_note", "富文本编辑", "加粗、列表、颜色、分割线"},     {"event_note_outlined", "绑定日期", "在日历中直接查看"},
      {"label", "标签分类", "日记、工作、灵感一目了然"},         {"lock", "私密加锁", "验证后才能查看"},
      {"palette_outlined", "颜色标注", "视觉区分不同类型"},      {"smart_toy_outlined", "AI 润色", "一键优化文笔"},
  };
  const auto& tiles = NoteListText::featureTiles();
  ASSERT_EQ(tiles.size(), cases.size());
  for (qsizetype i = 0; i < tiles.size(); ++i) {
    EXPECT_EQ(tiles[i].icon, QString::fromUtf8(cases[i][0]));
    EXPECT_EQ(tiles[i].title, QString::fromUtf8(cases[i][1]));
    EXPECT_EQ(tiles[i].text, QString::fromUtf8(cases[i][2]));
    const auto found = findMaterialIcon(tiles[i].icon);
    ASSERT_TRUE(found.has_value()) << cases[i][0] << ": not in the app's icon set";
    // Filled wherever the set holds the filled form.
    if (!tiles[i].icon.endsWith(QStringLiteral("_outlined"))) {
      EXPECT_EQ(found->style, MaterialIconStyle::filled) << cases[i][0];
    } else {
      QString base = tiles[i].icon;
      base.chop(9);
      EXPECT_FALSE(findMaterialIcon(base).has_value()) << cases[i][0] << ": the filled form is in the set";
    }
  }
}

TEST(NoteListText, EachTemplateHasItsOwnIcon) {
  const QList<std::pair<const char*, const char*>> cases = {
      {"meeting", "groups_outlined"},         {"idea", "auto_awesome_outlined"},
      {"study", "school_outlined"},           {"diary", "wb_twilight_outline"},
      {"shopping", "shopping_bag_outlined"},  {"reading", "auto_stories_outline"},
      {"travel", "explore_outlined"},         {"project", "rocket_launch_outlined"},
      {"work_log", "work_outline"},           {"health", "monitor_heart_outlined"},
      {"unknown", "sticky_note_2_outlined"},
  };
  for (const auto& [id, icon] : cases) {
    EXPECT_EQ(NoteListText::templateIcon(QString::fromUtf8(id)), QString::fromUtf8(icon)) << id;
    EXPECT_TRUE(findMaterialIcon(QString::fromUtf8(icon)).has_value()) << icon << ": not in the app's icon set";
  }
}
