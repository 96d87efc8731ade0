// The group navigator: rows in tree order with counts and indentation, the
// hidden buttons without the note list's dialogs, and screenshots.

#include "note/ui/note_group_navigator.h"

#include "app/theme/theme_provider.h"
#include "common/ui/item_view_keys.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "note/note_group_manager.h"
#include "note/note_list_actions.h"
#include "note/note_test_support.h"
#include "settings/settings_manager.h"

#include "support/screenshots.h"

#include <QMouseEvent>
#include <QTest>

namespace {

Json navigatorRow(const QString& uuid, qint64 id, const QString& name, const QString& parent = {}, qint64 sort = 1024,
                  qint64 color = 0xFF42A5F5) {
  return Json{{"id", id},
              {"update_time", 10},
              {"is_delete", 0},
              {"data", Json{{"schema_version", 1},
                            {"entity_type", "group"},
                            {"uuid", uuid.toStdString()},
                            {"parent_uuid", parent.toStdString()},
                            {"name", name.toStdString()},
                            {"color", color},
                            {"sort_order", sort},
                            {"operation_id", "op"}}}};
}

QString uuidOf(int n) { return QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QLatin1Char('0')); }

struct NavigatorWorld : NoteStore {
  NavigatorWorld() {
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
    bool done = false;
    groups().deleteGroup(uuid, [&](const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  void noteIn(const QString& uuid, int count = 1) {
    for (int i = 0; i < count; ++i) {
      NoteItem n = make(QStringLiteral("n"));
      n.groupUuid = uuid;
      create(n);
    }
  }
  QStringList rowTexts(const NoteGroupNavigator& nav) const {
    QStringList out;
    for (const auto& r : nav.list()->rows()) {
      switch (r.kind) {
        case NoteGroupNavigatorRow::Kind::divider: out << "—"; break;
        case NoteGroupNavigatorRow::Kind::hint: out << r.title; break;
        default: out << QStringLiteral("%1%2:%3").arg(QString(r.indent / 12, u'>'), r.title).arg(r.count);
      }
    }
    return out;
  }
  void shoot(NoteGroupNavigator& nav, const QString& name) {
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    for (bool dark : {false, true}) {
      engine->get<SettingsManager>().setThemeMode(dark ? AppThemeMode::dark : AppThemeMode::light);
      QWidget frame;
      frame.resize(420, 560);
      frame.setPalette(QPalette(engine->get<ThemeProvider>().scheme().surface));
      frame.setAutoFillBackground(true);
      nav.setParent(&frame);
      nav.setGeometry(frame.rect());
      frame.show();
      drainEvents(50);
      saveScreenshot(frame.grab(), QStringLiteral("note_group_navigator_%1_%2")
                                       .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light")));
      nav.setParent(nullptr);
    }
  }
};

TEST(NoteGroupNavigator, NoGroupsShowsTheDefaultGroupAndTheHint) {
  NavigatorWorld w;
  w.noteIn(QString(), 2);
  NoteGroupNavigator nav(*w.engine, QStringLiteral("选择分组"), true);
  EXPECT_EQ(w.rowTexts(nav), (QStringList{"全部便签:2", "默认:2", "—", "新建分组，收纳便签"}));
  // The note list's form and menus are not installed: no create or manage buttons.
  EXPECT_EQ(nav.createButton(), nullptr);
  EXPECT_FALSE(nav.list()->showsManageButton(nav.list()->rows()[1]));
  w.shoot(nav, QStringLiteral("empty"));
}

TEST(NoteGroupNavigator, SixLevelsIndentAtMostFourSteps) {
  NavigatorWorld w;
  QList<Json> rows;
  for (int level = 1; level <= 6; ++level)
    rows << navigatorRow(uuidOf(level), level, QStringLiteral("第%1层").arg(level), level > 1 ? uuidOf(level - 1) : QString());
  rows << navigatorRow(uuidOf(7), 7, QStringLiteral("旁支"), QString(), 2048, 0xFFEF5350);
  w.apply(rows);
  w.noteIn(uuidOf(6), 3);
  w.noteIn(uuidOf(2));
  NoteGroupNavigator nav(*w.engine, QStringLiteral("选择分组"), true);
  nav.setSelected(uuidOf(3));
  EXPECT_EQ(w.rowTexts(nav), (QStringList{"全部便签:4", "默认:0", "—", "第1层:4", ">第2层:4", ">>第3层:3",
                                          ">>>第4层:3", ">>>>第5层:3", ">>>>第6层:3", "旁支:0"}));
  EXPECT_TRUE(nav.list()->rows()[5].selected);
  EXPECT_EQ(nav.list()->rows()[8].tooltip, "第1层 / 第2层 / 第3层 / 第4层 / 第5层 / 第6层");
  // A tap picks the row's group.
  std::optional<std::optional<QString>> picked;
  nav.onSelected = [&](const std::optional<QString>& uuid) { picked = uuid; };
  nav.resize(420, 560);
  nav.show();
  const QPoint at = nav.list()->rowRect(4).center().toPoint();
  QMouseEvent press(QEvent::MouseButtonRelease, at, nav.list()->viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(nav.list()->viewport(), &press);
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, std::optional<QString>(uuidOf(2)));
  w.shoot(nav, QStringLiteral("six_levels"));
}

TEST(NoteGroupNavigator, LoopsAndDeletedParents) {
  NavigatorWorld w;
  // 1 ⇄ 2 form a loop; 3 sits under 4, which gets deleted; 5 is a plain root.
  w.apply({navigatorRow(uuidOf(1), 1, QStringLiteral("环甲"), uuidOf(2), 1024),
           navigatorRow(uuidOf(2), 2, QStringLiteral("环乙"), uuidOf(1), 2048),
           navigatorRow(uuidOf(4), 4, QStringLiteral("已删"), QString(), 3072),
           navigatorRow(uuidOf(3), 3, QStringLiteral("孤儿"), uuidOf(4), 4096),
           navigatorRow(uuidOf(5), 5, QStringLiteral("普通"), QString(), 5120)});
  w.deleteGroup(uuidOf(4));
  w.noteIn(uuidOf(3));
  w.noteIn(uuidOf(4));
  NoteGroupNavigator nav(*w.engine, QStringLiteral("选择分组"), false);
  nav.setSelected(QString());
  // The orphan is a root but keeps its depth; the loop comes last, each group once.
  EXPECT_EQ(w.rowTexts(nav), (QStringList{"默认:1", "—", ">孤儿:1", "普通:0", ">环甲:0", ">环乙:0"}));
  EXPECT_EQ(nav.list()->rows()[2].tooltip, "孤儿");
  w.shoot(nav, QStringLiteral("loop_and_deleted_parent"));
}

TEST(NoteGroupNavigator, ManageMenusComeFromTheNoteList) {
  NavigatorWorld w;
  w.apply({navigatorRow(uuidOf(1), 1, QStringLiteral("父")), navigatorRow(uuidOf(2), 2, QStringLiteral("子"), uuidOf(1))});
  auto& actions = w.engine->get<NoteListActions>();
  QString menuFor;
  actions.showGroupMenu = [&](QWidget*, const NoteGroupEntry& g, const QPoint&, std::function<void(const QString&)> deleted) {
    menuFor = g.uuid();
    deleted(g.parentUuid());
  };
  actions.createGroup = [](QWidget*, std::function<void(std::optional<QString>)> created) { created(QStringLiteral("new")); };
  NoteGroupNavigator nav(*w.engine, QStringLiteral("选择分组"), false);
  nav.setSelected(uuidOf(2));
  std::optional<std::optional<QString>> picked;
  nav.onSelected = [&](const std::optional<QString>& uuid) { picked = uuid; };
  ASSERT_NE(nav.createButton(), nullptr);
  EXPECT_FALSE(nav.list()->showsManageButton(nav.list()->rows()[0]));  // no default-group menu installed
  nav.resize(420, 560);
  nav.show();
  const QRectF button = NoteGroupNavigatorLayout::manageButtonRect(nav.list()->rowRect(3));
  const QPoint at = button.center().toPoint();
  QMouseEvent release(QEvent::MouseButtonRelease, at, nav.list()->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(nav.list()->viewport(), &release);
  EXPECT_EQ(menuFor, uuidOf(2));
  // The selected group was deleted through its menu: the selection moves to its parent.
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, std::optional<QString>(uuidOf(1)));
}

// The painted list was reachable by the pointer only: the keys walk the rows a
// click can pick, pass over the divider, pick with Return and open a group's
// manage menu with the menu key.
TEST(NoteGroupNavigator, KeysWalkPickAndManageTheRows) {
  NavigatorWorld w;
  w.apply({navigatorRow(uuidOf(1), 1, QStringLiteral("父")), navigatorRow(uuidOf(2), 2, QStringLiteral("子"), uuidOf(1))});
  w.noteIn(uuidOf(2), 2);
  auto& actions = w.engine->get<NoteListActions>();
  QString menuFor;
  actions.showGroupMenu = [&](QWidget*, const NoteGroupEntry& g, const QPoint&, std::function<void(const QString&)>) {
    menuFor = g.uuid();
  };
  NoteGroupNavigator nav(*w.engine, QStringLiteral("选择分组"), true);
  QList<std::optional<QString>> picked;
  nav.onSelected = [&](const std::optional<QString>& uuid) { picked << uuid; };
  nav.resize(420, 560);
  nav.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
  nav.list()->setFocus();
  auto* keys = ItemViewKeys::of(nav.list());
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->rows().count(), 4);  // all notes, the default group, two groups; no divider
  struct Step {
    Qt::Key key;
    std::optional<QString> picks;  // what Return then picks
  };
  const QList<Step> steps = {{Qt::Key_Home, std::nullopt},
                             {Qt::Key_Down, QString()},
                             {Qt::Key_Down, uuidOf(1)},  // over the divider
                             {Qt::Key_End, uuidOf(2)},
                             {Qt::Key_Up, uuidOf(1)}};
  for (const Step& step : steps) {
    QTest::keyClick(nav.list(), step.key);
    picked.clear();
    QTest::keyClick(nav.list(), Qt::Key_Return);
    ASSERT_EQ(picked.size(), 1) << int(step.key);
    EXPECT_EQ(picked.first(), step.picks) << int(step.key);
  }
  EXPECT_EQ(keys->rows().name(3), QStringLiteral("子，2"));
  QTest::keyClick(nav.list(), Qt::Key_End);
  QTest::keyClick(nav.list(), Qt::Key_Menu);
  EXPECT_EQ(menuFor, uuidOf(2));
}

}  // namespace
