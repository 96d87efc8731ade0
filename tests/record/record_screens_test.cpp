// The records screens over a real store on temporary files: the page and its
// list, the tracker menu, the history page with quick check-in, the record
// form (also in the creation sheet), the export, and screenshots.

#include "app/screen_checks.h"
#include "common/material_icon_table.h"
#include "app/theme/theme_provider.h"
#include "app/theme/ui/theme_palette.h"
#include "calendar/year_view/mini_calendar_model.h"
#include "entry_editor/ui/create_schedule.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ov_spinner.h"
#include "common/ui/ov_tooltip.h"
#include "support/clear_mark.h"
#include "platform/fake_local_authentication.h"
#include "platform/local_authentication.h"
#include "record/record_ai_actions.h"
#include "record/record_store_ports.h"
#include "record/record_templates.h"
#include "calendar/add_calendar_action.h"
#include "calendar/event/calendar_event.h"
#include "record/ui/record_ai_panel.h"
#include "record/ui/record_chart_page.h"
#include "record/ui/record_csv_import.h"
#include "record/ui/record_detail_page.h"
#include "record/ui/record_dialogs.h"
#include "record/ui/record_form.h"
#include "record/ui/record_list_page.h"
#include "record/ui/record_tracker_list.h"
#include "picker/ui/calendar/calendar_picker.h"
#include "picker/ui/tag_picker.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"
#include "common/ov_selector_style.h"
#include "common/ui/ov_filter_active_banner.h"
#include "common/ui/ov_view_mode_toggle.h"
#include "desktop/ui/desktop_list_header_layout.h"
#include "todo/event_item_actions.h"
#include "user/user_manager.h"
#include "wiring/record_install.h"
#include "wiring/install_subsystems.h"

#include "common/ui/ui_test_support.h"
#include "support/environment_scope.h"
#include "support/maker_services/ai.h"
#include "record_test_support.h"
#include "todo/todo_completion_sound.h"

#include <QAccessible>
#include <QFontInfo>
#include <QPointer>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

namespace {

struct RecordScreens {
  RecordStore store;
  std::shared_ptr<FakeLocalAuthentication> auth = std::make_shared<FakeLocalAuthentication>();
  std::unique_ptr<QWidget> window;
  int sounds = 0;

  explicit RecordScreens(bool dark = false) {
    auto& themes = store.engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, "default");
    auth->deviceSupported = true;
    store.engine->get<LocalAuthenticationService>().setBackend(auth);
    // Check-ins would start the completion sound: a stand-in counts them.
    store.engine->get<TodoCompletionSound>().setAssetPlayer([this](const QString&, auto done) {
      ++sounds;
      done(QString());
    });
    EXPECT_EQ(store.load(), QString());
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
  }
  Engine& engine() { return *store.engine; }
  RecordManager& records() { return store.manager(); }
  // Trackers of every kind, "now" being 2025-03-09 09:00.
  void addSamples() {
    for (int i = 0; i < 12; ++i) {
      const DateTime day = DateTime::local(2025, 3, 9).addDays(-2 * i);
      RecordItem w = recordOf("体重", QString::number(72.5 - i * 0.3, 'f', 1), day.year(), day.month(), day.day(), 7, 30);
      w.unit = "kg";
      w.type = i % 3 ? "晨起" : "睡前";
      if (i == 0) w.desc = "早餐前";
      store.create(w);
    }
    for (int d : {8, 7, 6, 4}) store.create(recordOf("早起打卡", "", 2025, 3, d, 6, 10));
    RecordItem run = recordOf("跑步", "5.2", 2025, 3, 1, 19);
    run.unit = "km";
    run.type = "户外跑";
    store.create(run);
    store.create(recordOf("阅读", "30", 2025, 2, 20, 22));
    store.settle([&](auto done) { records().setCategoryCheckInConfig("早起打卡", true, done); });
    store.settle([&](auto done) { records().setCategoryAppearance("早起打卡", 0xE430, 0xFFFFA726, done); });
    store.settle([&](auto done) { records().setCategoryAppearance("体重", 0xF1E2, 0xFF26A69A, done); });
    store.settle([&](auto done) { records().setCategoryAppearance("跑步", 0xE1DC, 0xFF42A5F5, done); });
    store.settle([&](auto done) { records().setCategoryTag("体重", "健康", done); });
    store.settle([&](auto done) { records().setCategoryTag("跑步", "健康", done); });
    store.settle([&](auto done) { records().toggleStar("体重", done); });
    store.settle([&](auto done) { records().setLock("阅读", true, done); });
  }
  QColor background() { return engine().get<ThemeProvider>().theme().pageBackground; }
};

OvStyledMenu* openMenu() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<OvStyledMenu*>(w); menu && menu->isVisible()) return menu;
  return nullptr;
}

bool chooseMenuEntry(const QString& label) {
  OvStyledMenu* menu = openMenu();
  if (!menu) return false;
  for (int i = 0; i < menu->entries().size(); ++i)
    if (const OvMenuItem* item = menu->itemAt(i); item && item->label == label) {
      menu->choose(i);
      return true;
    }
  return false;
}

OvModalDialog* topDialog() {
  OvModalDialog* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<OvModalDialog*>(w); d && d->isVisible()) found = d;
  return found;
}

template <typename T>
T* inDialog() {
  OvModalDialog* d = topDialog();
  return d ? d->findChild<T*>() : nullptr;
}

void closeDialogs() {
  while (OvModalDialog* d = topDialog()) {
    d->closeWith(std::nullopt);
    QApplication::processEvents();
  }
}

// A card's name takes at most two lines: a long one ends its second line in
// "…" inside the card (a word wider than a line breaks within it), and no line
// runs into the count line below it or past the card's sides.
TEST(RecordTrackerListTest, ACardsNameTakesTwoLinesCutWithAnEllipsis) {
  RecordScreens w;
  RecordTrackerList list(w.engine());
  list.resize(420, 460);
  list.show();
  const QStringList names = {QStringLiteral("每天早晨空腹体重和体脂率以及腰围记录"),
                             QStringLiteral("Morning run distance and pace tracker"),
                             QStringLiteral("Supercalifragilisticexpialidocious"), QStringLiteral("体重")};
  QList<RecordTrackerItem> items;
  for (const QString& name : names)
    items << RecordTrackerItem{.name = name, .latest = recordOf(name, "5", 2025, 3, 9), .count = 3,
                               .color = QColor(0xFF26A69A), .icon = "monitor_weight", .tag = "健康", .daysText = "今天"};
  list.setTrackers(items, true, QString());
  drainEvents(30);
  const auto passes = screen_checks::renderTwice(&list);
  for (int i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].toStdString());
    const QRectF card = list.itemRect(i);
    QList<screen_checks::PaintedText> nameLines;
    std::optional<screen_checks::PaintedText> count;
    for (const screen_checks::PaintedText& t : passes.texts) {
      if (t.painter != list.viewport() || !card.contains(t.full.center())) continue;
      if (t.text.startsWith(QStringLiteral("3次"))) count = t;
      else if (t.text != QStringLiteral("今天") && t.text != QStringLiteral("健康")) nameLines << t;
    }
    ASSERT_TRUE(count);
    ASSERT_GE(nameLines.size(), 1);
    EXPECT_LE(nameLines.size(), 2);
    QString shown;
    for (const auto& t : nameLines) {
      shown += t.text;
      EXPECT_LE(t.full.width(), t.rect.width() + 0.5) << "clipped: " << t.text.toStdString();
      EXPECT_GE(t.full.left(), card.left()) << t.text.toStdString();
      EXPECT_LE(t.full.right(), card.right()) << t.text.toStdString();
      EXPECT_LE(t.rect.bottom(), count->rect.top() + 0.5) << t.text.toStdString();
    }
    // What shows is the name, or its start and "…"; the word wider than a
    // line shows whole across the two.
    const QString name = QString(names[i]).remove(u' ');
    shown.remove(u' ');
    if (i < 2) {
      ASSERT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
      EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
    } else {
      EXPECT_EQ(shown, name);
    }
  }
}

// A hit's subtitle takes at most two lines: a long description wraps onto a
// second line that ends in "…", the hit's card grows by that line, and the
// keyword's mark is kept on the line that holds it; a short one stays one line.
TEST(RecordListPageTest, AHitsSubtitleTakesTwoLinesCutWithAnEllipsis) {
  RecordScreens w;
  RecordTrackerList list(w.engine());
  list.resize(420, 400);
  list.show();
  RecordItem longHit = recordOf("跑步", "5", 2025, 3, 9);
  longHit.type = QStringLiteral("户外跑");
  longHit.desc = QStringLiteral("沿着河边跑了一圈，风很大，配速比上周慢了一些，下次记得带水和耳机，再试试晨跑，"
                                "回来的路上又绕公园走了两圈，拉伸十分钟");
  RecordItem shortHit = recordOf("跑步", "6", 2025, 3, 8);
  shortHit.type = QStringLiteral("晨跑");
  const auto hit = [](const RecordItem& r) {
    RecordSearchLine line;
    line.kind = RecordSearchLine::hit;
    line.name = QStringLiteral("跑步");
    line.record = r;
    return line;
  };
  list.setSearch({hit(longHit), hit(shortHit)}, QStringLiteral("晨跑"));
  drainEvents(30);
  EXPECT_EQ(list.itemRect(0).height(), RecordTrackerListGeometry::searchLineHeight(hit(longHit), 2));
  EXPECT_EQ(list.itemRect(1).height(), RecordTrackerListGeometry::searchLineHeight(hit(shortHit), 1));
  const auto passes = screen_checks::renderTwice(&list);
  QStringList longLines;
  int marks = 0;
  for (const screen_checks::PaintedText& t : passes.texts) {
    if (t.painter != list.viewport()) continue;
    EXPECT_LE(t.full.width(), t.rect.width() + 0.5) << "clipped: " << t.text.toStdString();
    if (list.itemRect(0).contains(t.full.center()) && t.full.top() > list.itemRect(0).top() + 28 &&
        t.text != QLatin1String("2025/3/9"))
      longLines << t.text;
    marks += t.text == QStringLiteral("晨跑");
  }
  // The subtitle's runs: the two lines (a mark cut out of one counts apart).
  const QString shown = longLines.join(QString());
  EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << longLines.join(u'|').toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("户外跑 · 沿着河边"))) << longLines.join(u'|').toStdString();
  EXPECT_GE(marks, 1);
  saveScreenshot(&list, "record_search_two_line_subtitle", w.engine().get<ThemeProvider>().scheme().surface);
}

// A searched tracker whose name is wider than its line ends in "…" inside the
// line and keeps the keyword's marks before the cut, through the list's one
// painter of marked lines.
TEST(RecordListPageTest, ASearchedNameTooWideEndsInAnEllipsisAndKeepsItsMark) {
  RecordScreens w;
  RecordTrackerList list(w.engine());
  list.resize(360, 300);
  list.show();
  RecordSearchLine line;
  // Many marks, each drawn on its own.
  line.name = QStringLiteral("running log running pace running club running distance running time running");
  line.color = QColor(0xFF3B82F6);
  line.icon = QStringLiteral("directions_run");
  line.rows = 12;
  list.setSearch({line}, QStringLiteral("running"));
  drainEvents(30);
  const auto passes = screen_checks::renderTwice(&list);
  QStringList painted;
  int ellipses = 0, marks = 0;
  for (const screen_checks::PaintedText& t : passes.texts) {
    if (t.painter != list.viewport()) continue;
    painted << t.text;
    EXPECT_LE(t.full.width(), t.rect.width() + 0.5) << "clipped: " << t.text.toStdString();
    ellipses += t.text.endsWith(QStringLiteral("…"));
    marks += t.text == QLatin1String("running");
  }
  EXPECT_EQ(ellipses, 1) << painted.join(u'|').toStdString();
  EXPECT_GE(marks, 1) << painted.join(u'|').toStdString();
}

TEST(RecordListPageTest, QuickStartThenListGridAndFilters) {
  RecordScreens w;
  RecordListPage page(w.engine(), w.window.get());
  page.resize(1280, 800);
  page.show();
  EXPECT_TRUE(page.showsQuickStart());
  w.addSamples();
  EXPECT_TRUE(waitUntil([&] { return !page.showsQuickStart(); }));
  RecordTrackerList* list = page.trackerList();
  EXPECT_TRUE(waitUntil([&] { return list->trackers().size() == 4; }));
  EXPECT_EQ(list->trackers().first().name, QStringLiteral("体重"));  // starred first
  EXPECT_EQ(list->mode(), RecordTrackerList::Mode::list);
  EXPECT_TRUE(page.overview()->activate("chip:today"));
  EXPECT_EQ(page.filters().time, RecordTimeFilter::today);
  EXPECT_EQ(list->trackers().size(), 1);
  EXPECT_TRUE(page.overview()->activate("tag:健康"));
  EXPECT_EQ(list->mode(), RecordTrackerList::Mode::list);
  EXPECT_EQ(list->trackers().size(), 1);
  EXPECT_TRUE(page.overview()->activate("chip:all"));
  EXPECT_EQ(list->trackers().size(), 4);
  w.engine().get<SettingsManager>().set(Setting::recordDisplayMode, "grid");
  w.engine().get<SettingsManager>().notifyChanged();
  EXPECT_TRUE(waitUntil([&] { return list->mode() == RecordTrackerList::Mode::grid; }));
  page.updateSearchKeyword("  晨起 ");
  EXPECT_EQ(list->mode(), RecordTrackerList::Mode::search);
  ASSERT_FALSE(list->searchLines().isEmpty());
  EXPECT_EQ(list->searchLines().first().name, QStringLiteral("体重"));
  page.updateSearchKeyword("");
  EXPECT_EQ(list->mode(), RecordTrackerList::Mode::grid);
  // The days text of a card: whole days since the latest record's midnight,
  // so a record of tomorrow reads "今天", one of the day after "1天后".
  const auto daysOf = [&](const QString& name) {
    for (const RecordTrackerItem& t : list->trackers())
      if (t.name == name) return t.daysText;
    return QStringLiteral("<none>");
  };
  EXPECT_EQ(daysOf(QStringLiteral("跑步")), QStringLiteral("8天前"));
  w.store.create(recordOf("明早", "", 2025, 3, 10, 7));
  w.store.create(recordOf("后天", "", 2025, 3, 11, 7));
  EXPECT_TRUE(waitUntil([&] { return list->trackers().size() == 6; }));
  EXPECT_EQ(daysOf(QStringLiteral("明早")), QStringLiteral("今天"));
  EXPECT_EQ(daysOf(QStringLiteral("后天")), QStringLiteral("1天后"));
}

// In dark the filter bar showed a light band: a style sheet on its scroll area gave
// the chips a palette of their own, which their scroll area then filled them with.
TEST(RecordTrackerListTest, TheSwitchFrameFadesAndGrowsTheIncomingView) {
  namespace geo = RecordTrackerListGeometry;
  const geo::SwitchFrame start = geo::switchFrame(0), end = geo::switchFrame(1), half = geo::switchFrame(0.5);
  EXPECT_DOUBLE_EQ(start.incomingOpacity, 0);
  EXPECT_NEAR(start.incomingScale, 0.985, 1e-9);
  EXPECT_DOUBLE_EQ(start.outgoingOpacity, 1);
  EXPECT_NEAR(start.outgoingScale, 1, 1e-9);
  EXPECT_DOUBLE_EQ(end.incomingOpacity, 1);
  EXPECT_NEAR(end.incomingScale, 1, 1e-9);
  EXPECT_DOUBLE_EQ(end.outgoingOpacity, 0);
  EXPECT_NEAR(end.outgoingScale, 0.985, 1e-9);
  // Ease-out brings the new view in fast; ease-in lets the old one go late.
  EXPECT_GT(half.incomingOpacity, 0.75);
  EXPECT_LT(half.outgoingOpacity, 0.25);
  EXPECT_GT(half.incomingScale, 0.985);
  EXPECT_LT(half.incomingScale, 1);
}

// Rows and cards cross-fade over 220 ms; the selected look moves from the old
// card to the new one over 160 ms; without animations both cut.
TEST(RecordTrackerListTest, RowsAndCardsCrossFadeAndTheSelectedLookEases) {
  RecordScreens w;
  w.engine().get<ThemeProvider>().setAnimationsEnabled(true);
  RecordTrackerList list(w.engine());
  list.resize(420, 360);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  RecordItem latest = recordOf("体重", "72.5", 2025, 3, 9, 7, 30);
  latest.unit = "kg";
  const QList<RecordTrackerItem> items = {
      {.name = "体重", .latest = latest, .count = 12, .color = QColor(0xFF26A69A), .icon = "monitor_weight", .daysText = "今天"},
      {.name = "跑步", .latest = recordOf("跑步", "5", 2025, 3, 1), .count = 1, .color = QColor(0xFF42A5F5),
       .icon = "directions_run", .daysText = "8天前"}};
  list.setTrackers(items, false, "体重");
  EXPECT_EQ(list.switchProgress(), 1);  // from nothing shown: a cut
  ASSERT_TRUE(waitUntil([&] { return list.selectionProgress() == 1; }));
  EXPECT_EQ(list.selectedLook("体重"), 1);
  list.setTrackers(items, true, "体重");
  EXPECT_LT(list.switchProgress(), 1);
  QTest::qWait(90);
  saveScreenshot(&list, "record_list_to_grid_midway", w.background());
  ASSERT_TRUE(waitUntil([&] { return list.switchProgress() == 1; }));
  list.setTrackers(items, true, "跑步");
  EXPECT_LT(list.selectedLook("跑步"), 1);
  EXPECT_GT(list.selectedLook("体重"), 0);
  ASSERT_TRUE(waitUntil([&] { return list.selectionProgress() == 1; }));
  EXPECT_EQ(list.selectedLook("跑步"), 1);
  EXPECT_EQ(list.selectedLook("体重"), 0);
  w.engine().get<ThemeProvider>().setAnimationsEnabled(false);
  list.setTrackers(items, false, "体重");
  EXPECT_EQ(list.switchProgress(), 1);
  EXPECT_EQ(list.selectedLook("体重"), 1);
  EXPECT_EQ(list.selectedLook("跑步"), 0);
}

TEST(RecordListPageTest, TheFilterBarShowsThePanesGroundInDark) {
  RecordScreens w(true);
  followThemePalette(w.engine(), w.window.get());
  w.addSamples();
  RecordListPage page(w.engine(), w.window.get());
  page.resize(1280, 800);
  w.window->show();
  ASSERT_TRUE(waitUntil([&] { return !page.showsQuickStart() && page.filterBar(); }));
  QApplication::processEvents();
  QWidget* bar = page.filterBar();
  const QImage shown = w.window->grab().toImage();
  saveScreenshot(shown, QStringLiteral("record_list_filter_bar_dark"));
  const QPoint empty = bar->mapTo(w.window.get(), QPoint(bar->width() - 8, bar->height() / 2));
  EXPECT_LT(shown.pixelColor(empty).lightnessF(), 0.35) << shown.pixelColor(empty).name().toStdString();
}

// A filter bar wider than the list pane of a 900-pixel window scrolls sideways
// with a plain wheel turn (a mouse has no other way to its last tags), and its
// edge button pages on; a filter chosen there keeps the row where it was.
TEST(RecordListPageTest, AnOverflowingFilterBarScrollsByTheWheelAtTheNarrowestWindow) {
  RecordScreens w;
  w.addSamples();
  for (const char* tag : {"运动", "阅读时光", "早睡早起", "饮食", "体检", "心情日记"}) {
    const QString name = QStringLiteral("记录") + QString::fromUtf8(tag);
    w.store.create(recordOf(name, "1", 2025, 3, 8, 9));
    w.store.settle([&](auto done) { w.records().setCategoryTag(name, QString::fromUtf8(tag), done); });
  }
  RecordListPage page(w.engine(), w.window.get());
  page.resize(900, 620);
  w.window->resize(900, 620);
  w.window->show();
  ASSERT_TRUE(waitUntil([&] { return !page.showsQuickStart() && page.filterBar(); }));
  QApplication::processEvents();
  auto* bar = qobject_cast<QAbstractScrollArea*>(page.filterBar());
  ASSERT_NE(bar, nullptr);
  QScrollBar* side = bar->horizontalScrollBar();
  ASSERT_GT(side->maximum(), 0) << "the tags overflow the pane";
  EXPECT_EQ(side->value(), 0);
  const QPointF at(bar->viewport()->width() / 2.0, bar->viewport()->height() / 2.0);
  QWheelEvent turn(at, bar->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar->viewport(), &turn);
  EXPECT_GT(side->value(), 0) << "a plain wheel turn moves the row";
  saveScreenshot(w.window.get(), QStringLiteral("record_list_filter_bar_scrolled_900"), w.background());
  // The last tag is reachable, and choosing it keeps the row scrolled.
  side->setValue(side->maximum());
  OvFilterChipButton* last = nullptr;
  for (auto* chip : page.filterBar()->findChildren<OvFilterChipButton*>())
    if (chip->label() == QStringLiteral("#心情日记")) last = chip;
  ASSERT_NE(last, nullptr);
  last->tap();
  ASSERT_TRUE(waitUntil([&] { return page.filters().tag == QStringLiteral("心情日记"); }));
  QApplication::processEvents();
  auto* now = qobject_cast<QAbstractScrollArea*>(page.filterBar());
  ASSERT_NE(now, nullptr);
  EXPECT_GT(now->horizontalScrollBar()->value(), 0) << "the row stays where it was scrolled";
}

// The header shares the pane's width as the list headers do: the title in the page
// title's style, the view toggle beside it, compact when the full one does not fit,
// in a 44-high row of its own under the bar when not even the compact one does;
// the buttons never leave the pane. With a keyword the toggle goes, row and all.
TEST(RecordListPageTest, ANarrowPaneGivesTheViewToggleItsCompactFormOrARowOfItsOwn) {
  RecordScreens w;
  w.addSamples();
  RecordListPage page(w.engine(), w.window.get());
  page.resize(1280, 800);
  w.window->show();
  ASSERT_TRUE(waitUntil([&] { return !page.showsQuickStart() && page.filterBar(); }));
  auto& settings = w.engine().get<SettingsManager>();
  QSet<QString> shapes;
  for (double width : {420.0, 300.0, 240.0, 200.0}) {
    settings.set(Setting::recordListWidth, width);
    settings.notifyChanged();
    QWidget* header = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      header = page.findChild<QWidget*>(QStringLiteral("record_list_header"));
      return header && header->parentWidget() && header->parentWidget()->width() == int(width);
    })) << width;
    // The rebuilt header is laid out on a later turn of the loop (later still on a busy machine).
    ASSERT_TRUE(waitUntil([&] {
      header = page.findChild<QWidget*>(QStringLiteral("record_list_header"));
      auto* laid = header ? header->findChild<OvViewModeToggle*>(QStringLiteral("record_view_toggle")) : nullptr;
      return laid && laid->isVisible() && laid->mapTo(header, QPoint(laid->width(), 0)).x() <= header->width();
    })) << width;
    DesktopListHeaderLayout::Args args;
    args.showViewToggle = true;
    args.title = QStringLiteral("追踪");
    args.actionsWidth = 80;
    args.availableWidth = width;
    const DesktopListHeaderLayout expected(w.engine(), args);
    shapes << QStringLiteral("%1%2").arg(expected.wrapViews).arg(expected.compactViews);
    auto* toggle = header->findChild<OvViewModeToggle*>(QStringLiteral("record_view_toggle"));
    ASSERT_NE(toggle, nullptr) << width;
    QWidget* row = header->findChild<QWidget*>(QStringLiteral("record_view_toggle_row"));
    EXPECT_EQ(row != nullptr, expected.wrapViews) << width;
    if (row) {
      EXPECT_EQ(row->height(), 44);
      EXPECT_TRUE(row->isAncestorOf(toggle));
      EXPECT_LT(toggle->x(), 20) << "left-aligned";
    }
    EXPECT_EQ(toggle->width(), int(OvViewModeToggle::preferredWidth(OvSelectorStyle::touch, expected.compactViews)))
        << width;
    auto* title = header->findChild<QLabel*>(QStringLiteral("record_list_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font().pointSizeF(), w.engine().get<ThemeProvider>().font(18, 600).pointSizeF());
    EXPECT_EQ(title->font().weight(), w.engine().get<ThemeProvider>().font(18, 600).weight());
    for (auto* button : header->findChildren<QAbstractButton*>()) {
      const QRect at(button->mapTo(header, QPoint(0, 0)), button->size());
      EXPECT_LE(at.right(), header->width()) << width << " " << button->toolTip().toStdString();
    }
    saveScreenshot(w.window.get(), QStringLiteral("record_list_header_%1").arg(int(width)), w.background());
  }
  EXPECT_TRUE(shapes.contains(QStringLiteral("00"))) << "a wide pane keeps the full toggle beside the title";
  EXPECT_TRUE(shapes.contains(QStringLiteral("11"))) << "the narrowest pane wraps the toggle";
  page.updateSearchKeyword(QStringLiteral("体重"));
  drainEvents(20);
  QWidget* header = page.findChild<QWidget*>(QStringLiteral("record_list_header"));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->findChild<OvViewModeToggle*>(), nullptr);
  EXPECT_EQ(header->findChild<QWidget*>(QStringLiteral("record_view_toggle_row")), nullptr);
}

// "清除" and the banner's clear take the keyword with the filters and empty the
// search box it came from; "全部" keeps the keyword and the box.
TEST(RecordListPageTest, ClearingTheFiltersEmptiesTheSearchBoxToo) {
  RecordScreens w;
  w.addSamples();
  RecordListPage page(w.engine(), w.window.get());
  int emptied = 0;
  page.onSearchCleared = [&] { ++emptied; };
  page.resize(1280, 800);
  w.window->show();
  ASSERT_TRUE(waitUntil([&] { return !page.showsQuickStart() && page.filterBar(); }));
  const auto chip = [&](const QString& label) -> OvFilterChipButton* {
    for (auto* c : page.filterBar()->findChildren<OvFilterChipButton*>())
      if (c->label() == label) return c;
    return nullptr;
  };
  page.updateSearchKeyword(QStringLiteral(" 体重 "));
  ASSERT_NE(chip(QStringLiteral("全部")), nullptr);
  chip(QStringLiteral("全部"))->tap();
  ASSERT_TRUE(waitUntil([&] { return page.filters().keyword == QStringLiteral("体重"); }));
  EXPECT_EQ(emptied, 0);
  for (const bool banner : {true, false}) {
    // The keyword is no filter of its own: the clears show beside one.
    RecordListFilters starred;
    starred.starredOnly = true;
    starred.keyword = QStringLiteral("体重");
    page.setFilters(starred);
    drainEvents(10);
    QAbstractButton* clear = nullptr;
    if (banner) {
      auto* strip = page.findChild<OvFilterActiveBanner*>();
      ASSERT_NE(strip, nullptr);
      clear = strip->clearButton();
    } else {
      for (auto* b : page.filterBar()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("清除")) clear = b;
    }
    ASSERT_NE(clear, nullptr) << banner;
    QTest::mouseClick(clear, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.filters().keyword.isEmpty(); })) << banner;
    EXPECT_EQ(emptied, banner ? 1 : 2);
  }
  // Nothing to empty without a keyword.
  page.setFilters([] {
    RecordListFilters f;
    f.starredOnly = true;
    return f;
  }());
  drainEvents(10);
  QTest::mouseClick(page.findChild<OvFilterActiveBanner*>()->clearButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !page.filters().hasFilters(); }));
  EXPECT_EQ(emptied, 2);
}

// The header's 列表 / 宫格 toggle is built again with the header when the mode
// changes; the toggle built in its place still slides to the grid (it showed it at once).
TEST(RecordListPageTest, TheViewToggleSlidesThoughTheHeaderIsBuiltAgain) {
  RecordScreens w;
  w.addSamples();
  RecordListPage page(w.engine(), w.window.get());
  page.resize(1280, 800);
  w.window->show();
  const auto toggle = [&]() -> OvViewModeToggle* {
    auto* t = page.findChild<OvViewModeToggle*>(QStringLiteral("record_view_toggle"));
    return t && t->isVisible() ? t : nullptr;
  };
  ASSERT_TRUE(waitUntil([&] { return !page.showsQuickStart() && toggle(); }));
  w.engine().get<ThemeProvider>().setAnimationsEnabled(true);
  QPointer<OvViewModeToggle> before = toggle();
  ASSERT_TRUE(before->isList());
  const QRectF start = before->selectionRect(), end = before->segmentRect(false);
  QTest::mouseClick(before, Qt::LeftButton, {}, end.center().toPoint());
  OvViewModeToggle* now = nullptr;
  ASSERT_TRUE(waitUntil([&] { return !before && (now = toggle()) != nullptr; })) << "built again";
  EXPECT_FALSE(now->isList());
  const double x = now->selectionRect().x();
  EXPECT_TRUE(x < end.x() && x >= start.x()) << "on its way: " << x;
  EXPECT_TRUE(waitUntil([&] { return (now = toggle()) && now->selectionRect().x() == end.x(); }, 180 * 4));
  w.engine().get<ThemeProvider>().setAnimationsEnabled(false);
}

// The overview's filter chips wear the icons of their rows: a list, the outlined
// today (it wore the filled one), a date range, the amber star and the outlined lock.
TEST(RecordListPageTest, TheOverviewsChipsWearTheirIcons) {
  RecordScreens w;
  w.addSamples();
  RecordListPage page(w.engine(), w.window.get());
  page.resize(1280, 800);
  w.window->show();
  ASSERT_TRUE(waitUntil([&] { return !page.showsQuickStart() && !page.overview()->targets().isEmpty(); }));
  QHash<QString, QString> icons;
  for (const auto& t : page.overview()->targets()) icons.insert(t.id, t.icon);
  const std::pair<const char*, const char*> rows[] = {{"chip:all", "list"},
                                                      {"chip:today", "today_outline"},
                                                      {"chip:last7", "date_range"},
                                                      {"chip:star", "star"},
                                                      {"chip:lock", "lock_outline"}};
  for (const auto& [id, icon] : rows) {
    EXPECT_EQ(icons.value(QString::fromLatin1(id)), QString::fromLatin1(icon)) << id;
    EXPECT_TRUE(findMaterialIcon(QString::fromLatin1(icon)).has_value()) << icon;
  }
}

// The filter bar's chips carry their icons (a star or lock filled while on), and a
// hairline parts the bar from the list.
TEST(RecordListPageTest, FilterChipsShowTheirIconsOverAHairline) {
  RecordScreens w;
  w.addSamples();
  RecordListPage page(w.engine(), w.window.get());
  page.resize(1280, 800);
  w.window->show();
  ASSERT_TRUE(waitUntil([&] { return !page.showsQuickStart() && page.filterBar(); }));
  const auto iconsOfChips = [&] {
    QHash<QString, QString> icons;
    for (auto* chip : page.filterBar()->findChildren<OvFilterChipButton*>()) icons.insert(chip->label(), chip->icon().materialName());
    return icons;
  };
  const auto icons = iconsOfChips();
  EXPECT_EQ(icons.value(QStringLiteral("全部")), QStringLiteral("apps_outlined"));
  EXPECT_EQ(icons.value(QStringLiteral("今日")), QStringLiteral("today"));
  EXPECT_EQ(icons.value(QStringLiteral("近7天")), QStringLiteral("date_range"));
  EXPECT_EQ(icons.value(QStringLiteral("星标")), QStringLiteral("star_outline"));
  EXPECT_EQ(icons.value(QStringLiteral("加锁")), QStringLiteral("lock_outline"));
  RecordListFilters starred;
  starred.toggleStarred();
  page.setFilters(starred);
  ASSERT_TRUE(waitUntil([&] { return iconsOfChips().value(QStringLiteral("星标")) == QStringLiteral("star"); }));
  QApplication::processEvents();
  auto* hairline = page.findChild<QWidget*>(QStringLiteral("recordFilterHairline"));
  ASSERT_NE(hairline, nullptr);
  EXPECT_EQ(hairline->height(), 1);
  EXPECT_EQ(hairline->mapTo(&page, QPoint()).y(), page.filterBar()->mapTo(&page, QPoint(0, page.filterBar()->height())).y());
}

TEST(RecordListPageTest, OpeningALockedTrackerAsksEveryTime) {
  RecordScreens w;
  w.addSamples();
  RecordListPage page(w.engine(), w.window.get());
  page.resize(1280, 800);
  page.show();
  page._onRecordTap("阅读");
  EXPECT_TRUE(waitUntil([&] { return w.auth->hasPendingPrompt(); }));
  w.auth->resolve(false);
  QTest::qWait(20);
  EXPECT_FALSE(page.selectedRecordName().has_value());
  page._onRecordTap("阅读");
  EXPECT_TRUE(waitUntil([&] { return w.auth->hasPendingPrompt(); }));
  EXPECT_EQ(w.auth->prompts, 2);
  w.auth->resolve(true);
  EXPECT_TRUE(waitUntil([&] { return page.selectedRecordName() == QStringLiteral("阅读"); }));
  ASSERT_TRUE(page.detailPage());
  EXPECT_EQ(page.detailPage()->recordName(), QStringLiteral("阅读"));
}

// "锁定" locks; it never unlocks a tracker locked while the menu was open.
TEST(RecordListPageTest, LockEntryActsOnItsWordNotAFlip) {
  RecordScreens w;
  w.addSamples();
  RecordListPage page(w.engine(), w.window.get());
  page.resize(1280, 800);
  page.show();
  page._showDesktopRecordContextMenu(QPoint(200, 200), "跑步");
  ASSERT_TRUE(waitUntil([] { return openMenu() != nullptr; }));
  w.store.settle([&](auto done) { w.records().setLock("跑步", true, done); });  // meanwhile
  ASSERT_TRUE(chooseMenuEntry("锁定"));
  QTest::qWait(50);
  EXPECT_TRUE(w.records().getCategoryMeta("跑步").isLock);
  EXPECT_EQ(w.auth->prompts, 0);
  // "解除锁定" asks; refused, the lock stays.
  page._showDesktopRecordContextMenu(QPoint(200, 200), "跑步");
  ASSERT_TRUE(waitUntil([] { return openMenu() != nullptr; }));
  ASSERT_TRUE(chooseMenuEntry("解除锁定"));
  ASSERT_TRUE(waitUntil([&] { return w.auth->hasPendingPrompt(); }));
  w.auth->resolve(false);
  QTest::qWait(50);
  EXPECT_TRUE(w.records().getCategoryMeta("跑步").isLock);
}

// Each entry of the tracker menu shows the icon of its state.
TEST(RecordListPageTest, MenuEntriesShowTheIconsOfTheirState) {
  RecordScreens w;
  w.addSamples();
  RecordListPage page(w.engine(), w.window.get());
  page.resize(1280, 800);
  page.show();
  const auto iconOf = [](const QString& label) -> OvIconSource {
    OvStyledMenu* menu = openMenu();
    if (!menu) return {};
    for (int i = 0; i < menu->entries().size(); ++i)
      if (const OvMenuItem* item = menu->itemAt(i); item && item->label == label) return item->icon;
    return {};
  };
  const struct {
    const char* name;
    QList<std::pair<QString, QString>> entries;  // label, Material icon
  } cases[] = {
      {"体重",  // tagged and starred, not locked
       {{"标签「健康」", "label"}, {"取消星标", "star"}, {"锁定", "lock_outline"}, {"外观", "palette_outlined"}}},
      {"阅读",  // locked, no tag, no star
       {{"标签", "label_outline"}, {"星标", "star_outline"}, {"解除锁定", "lock_open"}, {"外观", "palette_outlined"}}},
  };
  for (const auto& c : cases) {
    page._showDesktopRecordContextMenu(QPoint(200, 200), QString::fromUtf8(c.name));
    ASSERT_TRUE(waitUntil([] { return openMenu() != nullptr; }));
    for (const auto& [label, icon] : c.entries) EXPECT_EQ(iconOf(label).materialName(), icon) << c.name << " " << label.toStdString();
    openMenu()->dismiss();
    ASSERT_TRUE(waitUntil([] { return openMenu() == nullptr; }));
  }
}

// The existing tags wrap onto further runs, 6 apart in a run and runs 4 apart.
TEST(RecordListPageTest, ExistingTagChipsWrap) {
  RecordScreens w;
  QStringList tags;
  for (int i = 0; i < 14; ++i) tags << QStringLiteral("标签%1").arg(i + 1);
  showRecordTagDialog(w.engine(), w.window.get(), QStringLiteral("跑步"), QString(), tags, [](const QString&) {});
  OvModalDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = topDialog()) != nullptr; }));
  drainEvents(50);
  auto* wrap = dialog->findChild<QWidget*>(QStringLiteral("recordTagChips"));
  ASSERT_TRUE(wrap);
  QList<OvFilterChipButton*> chips = wrap->findChildren<OvFilterChipButton*>();
  ASSERT_EQ(chips.size(), 14);
  QSet<int> runs;
  for (int i = 0; i < chips.size(); ++i) {
    const QRect g = chips[i]->geometry();
    EXPECT_LE(g.right(), wrap->width() - 1) << i;  // nothing runs past the dialog
    runs.insert(g.top());
    if (i == 0) continue;
    const QRect before = chips[i - 1]->geometry();
    if (g.top() == before.top()) EXPECT_EQ(g.left() - before.right() - 1, 6) << i;
    else EXPECT_EQ(g.top() - before.bottom() - 1, 4) << i;
  }
  EXPECT_GE(runs.size(), 2);
  EXPECT_GE(wrap->height(), chips.last()->geometry().bottom());
  // Each reads as a chip: its ground differs from the dialog's beside its text
  // (the compact chips were bare text).
  const QImage shot = wrap->grab().toImage();
  const double dpr = shot.devicePixelRatio();
  const QRect first = chips.first()->geometry();
  const auto px = [&](double x, double y) { return shot.pixelColor(QPointF(x * dpr, y * dpr).toPoint()); };
  const QColor ground = px(first.right() + 4, first.center().y());  // in the 6 between two chips
  EXPECT_NE(px(first.left() + 4, first.center().y()), ground) << "the chip's own fill or outline";
  saveScreenshot(dialog, QStringLiteral("record_tag_dialog_chips"), w.background());
  closeDialogs();
}

TEST(RecordListPageTest, TagDialogAndDelete) {
  RecordScreens w;
  w.addSamples();
  RecordListPage page(w.engine(), w.window.get());
  page.resize(1280, 800);
  page.show();
  page._onRecordTap("跑步");
  page._showSetTagDialog("跑步", "健康");
  auto* field = inDialog<QLineEdit>();
  ASSERT_TRUE(field);
  field->setText("  运动  ");
  OvModalDialog* dialog = topDialog();
  QPushButton* ok = nullptr;
  for (auto* b : dialog->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("确定")) ok = b;
  ASSERT_TRUE(ok);
  ok->click();
  EXPECT_TRUE(waitUntil([&] { return w.records().getCategoryMeta("跑步").tag == QStringLiteral("运动"); }));
  page._deleteRecordCategory("跑步");
  ASSERT_TRUE(waitUntil([] { return topDialog() != nullptr; }));
  auto* confirm = inDialog<DeleteConfirmDialog>();
  ASSERT_TRUE(confirm);
  confirm->deleteButton()->click();
  EXPECT_TRUE(waitUntil([&] { return w.records().getRecordListByName("跑步").isEmpty(); }));
  EXPECT_TRUE(waitUntil([&] { return !page.selectedRecordName().has_value(); }));  // back to the overview
}

// "图表" opens the chart in a card of radius 20, at most 880 × 640 and 24 from the
// window's edges: whole in the smallest window, the chart scrolling in it.
TEST(RecordDetailPageTest, TheChartDialogFitsEveryWindowItOpensIn) {
  RecordScreens w;
  w.addSamples();
  for (const QSize window : {QSize(1280, 800), QSize(900, 620)}) {
    SCOPED_TRACE(window.width());
    w.window->resize(window);
    w.window->show();
    auto* page = new RecordDetailPage(w.engine(), "体重", true, std::nullopt, w.window.get());
    page->setGeometry(QRect(QPoint(), window));
    page->show();
    QApplication::processEvents();
    auto* chart = page->findChild<QPushButton*>(QStringLiteral("recordDetailChart"));
    ASSERT_NE(chart, nullptr);
    chart->click();
    OvModalDialog* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    auto* content = dialog->findChild<RecordChartPage*>();
    ASSERT_NE(content, nullptr);
    drainEvents(30);
    const QRect card = dialog->card()->geometry();
    EXPECT_EQ(card.size(), QSize(std::min(880, window.width() - 48), std::min(640, window.height() - 48)));
    EXPECT_TRUE(QRect(QPoint(), window).adjusted(24, 24, -24, -24).contains(card));
    EXPECT_EQ(qobject_cast<OvDialogCard*>(dialog->card())->radius(), 20);
    // The page takes no more room than the card gives it.
    EXPECT_LE(content->mapTo(dialog->card(), QPoint(0, content->height())).y(), card.height());
    EXPECT_GE(content->height(), content->minimumSizeHint().height());
    if (window.height() == 620) saveScreenshot(dialog->grab(), QStringLiteral("record_chart_dialog_620"));
    closeDialogs();
    delete page;
  }
}

// A double click on "打卡" stores one record and queues one upload.
TEST(RecordDetailPageTest, QuickCheckInOncePerDay) {
  RecordScreens w;
  w.addSamples();
  const int before = int(w.store.sync->recordTasks.size());
  RecordDetailPage page(w.engine(), "早起打卡", true, std::nullopt, w.window.get());
  page.resize(900, 700);
  page.show();
  page._quickCheckIn();
  page._quickCheckIn();
  EXPECT_TRUE(waitUntil([&] { return w.store.sync->recordTasks.size() == before + 1; }));
  QTest::qWait(30);
  page._quickCheckIn();
  QTest::qWait(30);
  EXPECT_EQ(w.store.sync->recordTasks.size(), before + 1);
  int today = 0;
  for (const RecordItem& r : w.records().getRecordListByName("早起打卡")) today += r.day == 9 && r.month == 3;
  EXPECT_EQ(today, 1);
  EXPECT_EQ(w.engine().get<AdaptiveOperationFeedback>().currentMessage(), QStringLiteral("今天已打卡 ✓"));
}

// The detail pane's title beside the list in a narrow window: a name that does not
// fit its room is cut with "…", never clipped mid-character without a mark.
TEST(RecordDetailPageTest, ATitleThatDoesNotFitEndsWithAnEllipsis) {
  RecordScreens w;
  w.addSamples();
  // The page as wide as the home window leaves it beside its 64 px rail, down to the
  // window's minimum of 900.
  for (int window : {1280, 960, 900}) {
    const int width = window - 64;
    RecordListPage page(w.engine(), nullptr);
    page.resize(width, 800);
    page.show();
    QTest::qWait(30);
    page._onRecordTap("早起打卡");
    QTest::qWait(30);
    auto* title = page.findChild<OvButton*>(QStringLiteral("recordDetailTitle"));
    ASSERT_NE(title, nullptr) << width;
    ASSERT_TRUE(title->isVisible()) << width;
    saveScreenshot(&page, "record_detail_title_" + QString::number(width), w.background());
    EXPECT_EQ(title->text(), QStringLiteral("早起打卡"));
    const bool whole = title->width() >= title->sizeHint().width();
    EXPECT_TRUE(whole ? title->shownText() == title->text() : title->shownText().endsWith(QStringLiteral("…")))
        << width << " " << title->width() << " of " << title->sizeHint().width() << ": " << title->shownText().toStdString();
  }
}

// The newest record's ring was centred where the others' dots are, 5 px too high, so the
// rail's line below it began inside the ring: the ring's box follows the 13 px lead and
// the line starts under it; a single record has no line at all.
TEST(RecordTimelineRail, TheRingFollowsTheLeadAndNoLineEntersIt) {
  const QRectF card(16, 100, 300, 80);
  const double x = 28;
  struct Case {
    bool newest, oldest;
    std::optional<double> aboveTo;
    double dotY, dotRadius, ringRadius;
    std::optional<double> belowFrom;
  } cases[] = {
      {true, false, std::nullopt, 122, 5, 9, 131},
      {false, false, 113, 117, 4, 0, 121},
      {false, true, 113, 117, 4, 0, std::nullopt},
      {true, true, std::nullopt, 122, 5, 9, std::nullopt},
  };
  for (const Case& c : cases) {
    const RecordTimelineRail rail = RecordTimelineRail::of(x, card, c.newest, c.oldest);
    SCOPED_TRACE(testing::Message() << "newest " << c.newest << " oldest " << c.oldest);
    EXPECT_EQ(rail.above.has_value(), c.aboveTo.has_value());
    if (rail.above && c.aboveTo) {
      EXPECT_EQ(rail.above->p1(), QPointF(x, card.top()));
      EXPECT_DOUBLE_EQ(rail.above->p2().y(), *c.aboveTo);
    }
    EXPECT_EQ(rail.dot, QPointF(x, c.dotY));
    EXPECT_DOUBLE_EQ(rail.dotRadius, c.dotRadius);
    EXPECT_DOUBLE_EQ(rail.ringRadius, c.ringRadius);
    EXPECT_EQ(rail.below.has_value(), c.belowFrom.has_value());
    if (rail.below && c.belowFrom) {
      EXPECT_DOUBLE_EQ(rail.below->p1().y(), *c.belowFrom);
      EXPECT_DOUBLE_EQ(rail.below->p2().y(), card.bottom());
      EXPECT_GE(rail.below->p1().y(), rail.dot.y() + std::max(rail.ringRadius, rail.dotRadius)) << "the line enters the mark";
    }
  }
}

// The detail pane's header row drew its star and lock as bare icons, its "打卡" and
// "图表" chips without their edge, and the tag in the text colour: the star and lock
// stand in tinted squares with an edge, the chips have theirs, and a tag reads in
// the primary colour.
TEST(RecordDetailPageTest, TheHeaderRowsSquaresAndChipsAreTintedAndEdged) {
  for (bool dark : {false, true}) {
    RecordScreens w(dark);
    w.addSamples();
    const ColorScheme& s = w.engine().get<ThemeProvider>().scheme();
    for (const char* name : {"体重", "早起打卡"}) {
      RecordListPage page(w.engine(), nullptr);
      page.resize(1216, 800);
      page.show();
      QTest::qWait(30);
      page._onRecordTap(name);
      QTest::qWait(30);
      auto* header = page.findChild<QWidget*>(QStringLiteral("recordDetailHeader"));
      ASSERT_TRUE(header && header->isVisible()) << name;
      const QImage image = header->grab().toImage();
      const double scale = image.devicePixelRatio();
      const auto px = [&](QPoint at) { return image.pixelColor((QPointF(at) * scale).toPoint()); };
      const auto apart = [](const QColor& a, const QColor& b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
      };
      const auto rectIn = [&](QWidget* child) { return QRect(child->mapTo(header, QPoint(0, 0)), child->size()); };
      for (const char* square : {"recordDetailStar", "recordDetailLock"}) {
        auto* button = header->findChild<OvAppBarActionButton*>(QString::fromLatin1(square));
        ASSERT_TRUE(button) << square;
        const QRect r = rectIn(button);
        EXPECT_EQ(r.size(), QSize(30, 30)) << square;
        // Its edge stands apart from the ground beside it.
        EXPECT_GE(apart(px(QPoint(r.left(), r.center().y())), px(QPoint(r.left() - 3, r.center().y()))), 6)
            << name << " " << square << " dark " << dark;
      }
      QStringList chips{QStringLiteral("recordDetailChart")};
      if (QString::fromUtf8(name) == QStringLiteral("早起打卡")) chips << QStringLiteral("recordDetailCheckIn");
      for (const QString& chip : chips) {
        auto* button = header->findChild<OvButton*>(chip);
        ASSERT_TRUE(button) << chip.toStdString();
        const QRect r = rectIn(button);
        // The edge differs from the tint just inside it.
        EXPECT_GE(apart(px(QPoint(r.left(), r.center().y())), px(QPoint(r.left() + 4, r.center().y()))), 6)
            << name << " " << chip.toStdString() << " dark " << dark;
      }
      auto* tag = header->findChild<OvButton*>(QStringLiteral("recordDetailTag"));
      ASSERT_TRUE(tag);
      if (QString::fromUtf8(name) == QStringLiteral("体重")) {
        // The label's ink, right of the icon, is the primary colour.
        const QRect r = rectIn(tag);
        int primary = 0;
        for (int x = r.left() + r.width() / 2; x < r.right() - 4; ++x)
          for (int y = r.top() + 4; y < r.bottom() - 4; ++y) primary += apart(px(QPoint(x, y)), s.primary) < 40;
        EXPECT_GE(primary, 5) << "dark " << dark;
      }
      saveScreenshot(header, QStringLiteral("record_detail_header_%1_%2").arg(name, dark ? "dark" : "light"),
                     w.background());
    }
  }
}

// The page of its own (the dashboard opens it in a dialog with a navigator): an
// app bar with the tracker's actions, "新建" in wider windows, and the floating
// quick add on a phone or quick check-in for a check-in tracker. Before, it
// showed the embedded header row, without "新建" or any floating button.
TEST(RecordDetailPageTest, APageOfItsOwnHasItsAppBarNewAndQuickAdd) {
  RecordScreens w;
  w.addSamples();
  const auto open = [&](const QString& name, QSize window) {
    w.window->resize(window);
    auto* nav = new OvNavigator(new RecordDetailPage(w.engine(), name, false, std::nullopt), w.window.get());
    nav->setGeometry(QRect(QPoint(), window));
    nav->show();
    w.window->show();
    QApplication::processEvents();
    return qobject_cast<RecordDetailPage*>(nav->root());
  };
  {
    RecordDetailPage* page = open("体重", QSize(1280, 800));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->header(), nullptr);
    ASSERT_TRUE(page->appBar() && page->appBar()->isVisible());
    EXPECT_EQ(page->floatingAction(), nullptr) << "wider windows add with 新建";
    auto* star = page->appBar()->findChild<OvAppBarActionButton*>(QStringLiteral("recordDetailStar"));
    ASSERT_TRUE(star);
    EXPECT_EQ(star->tooltip()->text().message, QStringLiteral("取消星标"));  // 体重 is starred
    auto* create = page->appBar()->findChild<QPushButton*>(QStringLiteral("recordDetailNew"));
    ASSERT_TRUE(create);
    create->click();
    auto* form = inDialog<CreateRecordWidget>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("体重"));
    EXPECT_EQ(form->unitField()->text(), QStringLiteral("kg"));  // carried over from the latest record
    EXPECT_EQ(form->valueField()->text(), QString());
    saveScreenshot(w.window->grab(), QStringLiteral("record_detail_own_page_new"));
    closeDialogs();
    delete page->parentWidget();
  }
  {
    RecordDetailPage* page = open("体重", QSize(600, 800));
    ASSERT_TRUE(page && page->appBar());
    EXPECT_EQ(page->appBar()->findChild<QPushButton*>(QStringLiteral("recordDetailNew")), nullptr);
    ASSERT_TRUE(page->floatingAction());
    EXPECT_GT(page->floatingAction()->x(), page->width() / 2);
    saveScreenshot(w.window->grab(), QStringLiteral("record_detail_own_page_phone"));
    QTest::mouseClick(page->floatingAction(), Qt::LeftButton);
    auto* form = inDialog<CreateRecordWidget>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("体重"));
    closeDialogs();
    delete page->parentWidget();
  }
  {
    const int before = int(w.store.sync->recordTasks.size());
    RecordDetailPage* page = open("早起打卡", QSize(1280, 800));
    ASSERT_TRUE(page && page->floatingAction());
    EXPECT_EQ(qobject_cast<OvAppBarActionButton*>(page->floatingAction())->tooltip()->text().message, QStringLiteral("快速打卡"));
    QTest::mouseClick(page->floatingAction(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return w.store.sync->recordTasks.size() == before + 1; }));
    delete page->parentWidget();
  }
}

// The more-actions menu: entries 48 high with 18 icons, its sections 16 apart;
// the star and lock entries only where the bar has no buttons of its own.
TEST(RecordDetailPageTest, TheMoreMenuStandsItsEntries48HighAndItsSections16Apart) {
  RecordScreens w;
  w.addSamples();
  for (const QSize window : {QSize(1280, 800), QSize(600, 800)}) {
    const bool phone = window.width() < 640;
    w.window->resize(window);
    auto* nav = new OvNavigator(new RecordDetailPage(w.engine(), "体重", false, std::nullopt), w.window.get());
    nav->setGeometry(QRect(QPoint(), window));
    nav->show();
    w.window->show();
    QApplication::processEvents();
    auto* page = qobject_cast<RecordDetailPage*>(nav->root());
    ASSERT_TRUE(page && page->appBar());
    auto* more = page->appBar()->findChild<OvAppBarActionButton*>(QStringLiteral("recordDetailMore"));
    ASSERT_TRUE(more);
    QTest::mouseClick(more, Qt::LeftButton);
    OvStyledMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<OvStyledMenu*>(top); m && m->isVisible()) menu = m;
      return menu != nullptr;
    }));
    QStringList labels;
    int dividers = 0;
    for (int i = 0; i < menu->entries().size(); ++i) {
      const auto& e = menu->entries()[i];
      if (e.kind == OvStyledMenu::Entry::dividerRow) {
        ++dividers;
        EXPECT_EQ(e.height, 16);
      } else if (const OvMenuItem* item = menu->itemAt(i)) {
        labels << item->label;
        EXPECT_EQ(e.height, 48) << item->label.toStdString();
        EXPECT_EQ(item->iconSize, 18);
      }
    }
    const QStringList expected = phone ? QStringList{"取消星标", "加锁", "导出当前类别", "删除"} : QStringList{"导出当前类别", "删除"};
    EXPECT_EQ(labels, expected) << phone;
    EXPECT_EQ(dividers, 2) << phone;
    // On the high surface container, not the plain surface of other menus.
    {
      const ColorScheme& sc = w.engine().get<ThemeProvider>().scheme();
      const QImage image = menu->grab().toImage();
      const QColor ground = image.pixelColor((QPointF(menu->width() - 24, menu->height() / 2.0) * image.devicePixelRatio()).toPoint());
      const QColor high = colorops::opaque(sc.surfaceContainerHigh);
      EXPECT_LE(std::abs(ground.red() - high.red()) + std::abs(ground.green() - high.green()) + std::abs(ground.blue() - high.blue()), 6)
          << ground.name().toStdString() << " vs " << high.name().toStdString();
    }
    saveScreenshot(menu->grab(), phone ? QStringLiteral("record_detail_more_menu_phone") : QStringLiteral("record_detail_more_menu"));
    menu->dismiss();
    delete nav;
  }
}

TEST(RecordDetailPageTest, MonthCardsTintByHowManyRecordsADayHolds) {
  QList<RecordItem> records;
  const struct {
    int day, records;
    double opacity;
  } days[] = {{3, 1, 0.2}, {9, 3, 0.6}, {20, 7, 0.8}};
  for (const auto& d : days)
    for (int i = 0; i < d.records; ++i) records << RecordItem{.name = "喝水", .year = 2026, .month = 5, .day = d.day};
  const QHash<qint64, int> counts = RecordDetailView::recordsPerDay(records);
  EXPECT_EQ(counts.size(), 3);
  for (const auto& d : days) {
    const qint64 key = DateTime::daysFromCivil(2026, 5, d.day);
    EXPECT_EQ(counts.value(key), d.records) << d.day;
    EXPECT_DOUBLE_EQ(mini_calendar::countTintOpacity(counts.value(key)).value_or(0), d.opacity) << d.day;
  }
}

TEST(RecordDetailPageTest, HeatmapWindowAndTimelineFocus) {
  RecordScreens w;
  w.addSamples();
  const qint64 oldest = w.records().getRecordListByName("体重").last().id;
  RecordDetailPage page(w.engine(), "体重", true, oldest, w.window.get());
  page.resize(900, 700);
  page.show();
  RecordDetailView* view = page.view();
  view->refresh();
  ASSERT_EQ(view->layoutInfo().entries.size(), 12);
  EXPECT_TRUE(view->layoutInfo().entries.last().focus);
  EXPECT_DOUBLE_EQ(view->layoutInfo().entries.last().opacity, 1.0);
  EXPECT_GE(view->layoutInfo().entries[6].opacity, 0.55);
  EXPECT_TRUE(waitUntil([&] { return view->verticalScrollBar()->value() > 0; }));  // scrolled to the focus card
  EXPECT_EQ(view->layoutInfo().months.size(), 6);
  EXPECT_EQ(view->toolTipAt(view->layoutInfo().heatToggle.center()), QStringLiteral("收起日历"));
  view->click(view->layoutInfo().heatToggle.center());
  EXPECT_FALSE(w.engine().get<SettingsManager>().get(Setting::recordHeatmapExpanded));
  EXPECT_TRUE(view->layoutInfo().months.isEmpty());
  EXPECT_EQ(view->toolTipAt(view->layoutInfo().heatToggle.center()), QStringLiteral("展开日历"));
}

// The history's day badges count whole days from a record's midnight to now:
// a record of tomorrow reads "今天", one of the day after "1天后", yesterday "昨天".
TEST(RecordDetailPageTest, TheHistoryBadgesCountWholeDaysToNow) {
  RecordScreens w;
  for (int day : {8, 10, 11}) w.store.create(recordOf("散步", "", 2025, 3, day, 7));
  w.engine().get<SettingsManager>().set(Setting::recordHeatmapExpanded, false);  // the history in view
  RecordDetailPage page(w.engine(), "散步", true, std::nullopt, w.window.get());
  page.resize(900, 1400);
  page.show();
  page.view()->refresh();
  drainEvents(30);
  QStringList painted;
  for (const screen_checks::PaintedText& t : screen_checks::renderTwice(page.view()).texts) painted << t.text;
  EXPECT_TRUE(painted.contains(QStringLiteral("1天后"))) << painted.join(u'|').toStdString();
  EXPECT_TRUE(painted.contains(QStringLiteral("今天"))) << painted.join(u'|').toStdString();
  EXPECT_TRUE(painted.contains(QStringLiteral("昨天"))) << painted.join(u'|').toStdString();
  EXPECT_FALSE(painted.contains(QStringLiteral("2天后"))) << painted.join(u'|').toStdString();
}

// The heat map's month cards are the app's mini calendar: adjusted work days in
// red, rest days in blue, a red line under the first day of a lunar month, and
// the days with records tinted in the tracker's colour.
TEST(RecordDetailPageTest, HeatmapMonthsShowRestWorkAndLunarMarks) {
  RecordScreens w;
  w.addSamples();
  RecordDetailPage page(w.engine(), "体重", true, std::nullopt, w.window.get());
  page.resize(900, 700);
  page.show();
  RecordDetailView* view = page.view();
  (void)view->viewport()->grab();  // delivers the pending resizes: the layout of the final width
  ASSERT_EQ(view->layoutInfo().months.size(), 6);  // March 2025 first, back to October 2024
  const auto marks = mini_calendar::monthMarks(w.engine(), 2025, 1);
  const auto cells = mini_calendar::cells(2025, 1, false);
  std::optional<int> work, rest, lunarStart;
  for (int i = 0; i < 42; ++i) {
    if (!cells[size_t(i)].day) continue;
    if (!work && marks[size_t(i)].workState == QStringLiteral("班")) work = i;
    if (!rest && marks[size_t(i)].workState == QStringLiteral("休")) rest = i;
    if (!lunarStart && marks[size_t(i)].lunarMonthStart) lunarStart = i;
  }
  ASSERT_TRUE(work && rest && lunarStart);  // January 2025: the Spring Festival and its work Sunday
  view->verticalScrollBar()->setValue(int(view->layoutInfo().months[2].top()) - 10);
  drainEvents(30);
  const QRectF card = view->layoutInfo().months[2];  // as laid out now, beside the scroll bar
  const double scroll = view->verticalScrollBar()->value();
  const QImage image = view->viewport()->grab().toImage();
  const qreal dpr = image.devicePixelRatio();
  const double cw = (card.width() - 16) / 7;
  const auto box = [&](int i) {
    return QRectF(card.left() + 8 + (i % 7) * cw, card.top() + 28 - scroll + 18 * (i / 7 + 1), cw, 18);
  };
  const auto has = [&](const QRectF& r, QRgb colour) {
    for (int y = int(r.top() * dpr); y < int(r.bottom() * dpr); ++y)
      for (int x = int(r.left() * dpr); x < int(r.right() * dpr); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - qRed(colour)) < 40 && std::abs(c.green() - qGreen(colour)) < 40 &&
            std::abs(c.blue() - qBlue(colour)) < 40)
          return true;
      }
    return false;
  };
  EXPECT_TRUE(has(box(*work), 0xFFF44336));
  EXPECT_TRUE(has(box(*rest), 0xFF2196F3));
  const QRectF lunar = box(*lunarStart);
  EXPECT_TRUE(has(QRectF(lunar.center().x() - 6, lunar.bottom() - 2, 12, 2), 0xFFF44336));
  // A day with a record (Friday 7 March, in the first card) is tinted, the next day is not.
  view->verticalScrollBar()->setValue(int(view->layoutInfo().months[0].top()) - 10);
  drainEvents(30);
  const QRectF march = view->layoutInfo().months[0];
  const double marchScroll = view->verticalScrollBar()->value();
  const QImage marchImage = view->viewport()->grab().toImage();
  const auto ground = [&](int i) {  // beside the number, inside the day's fill
    const QRectF r(march.left() + 8 + (i % 7) * cw, march.top() + 28 - marchScroll + 18 * (i / 7 + 1), cw, 18);
    return marchImage.pixelColor(int((r.center().x() - 6) * dpr), int(r.center().y() * dpr));
  };
  EXPECT_NE(ground(5 + 6), ground(5 + 7));  // March 2025 begins on a Saturday
  saveScreenshot(marchImage, QStringLiteral("record_detail_heatmap_months"));
}

// The form's icons (the tag on "记录数值", numbers and ruler in the value and unit
// fields, the history chip, the lock of the inherited banner, the 24 × 24 tile) and
// the description that grows from one line up to 120 pixels, then scrolls.
TEST(RecordFormTest, IconsAndAGrowingDescription) {
  RecordScreens w;
  w.addSamples();
  const RecordItem stored = w.records().getRecordListByName("体重").first();
  CreateRecordWidget form(w.engine(), stored, {}, true);
  form.resize(520, 700);
  form.show();
  drainEvents(30);
  EXPECT_EQ(form.valueField()->actions().size(), 1);
  EXPECT_EQ(form.unitField()->actions().size(), 1);
  ASSERT_NE(form.deleteButton(), nullptr);
  EXPECT_FALSE(form.deleteButton()->icon().isNull());
  auto* tile = form.findChild<QPushButton*>(QStringLiteral("recordFormIconTile"));
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->size(), QSize(24, 24));
  EXPECT_NE(form.findChild<QLabel*>(QStringLiteral("recordFormInheritedLock")), nullptr);
  auto* mode = form.findChild<OvSegmentedControl*>();
  ASSERT_NE(mode, nullptr);
  for (const auto& o : mode->options()) EXPECT_FALSE(o.icon.isNone()) << o.label.toStdString();
  QPlainTextEdit* desc = form.descriptionField();
  desc->setPlainText(QString());
  drainEvents(30);
  const int oneLine = desc->height();
  EXPECT_LT(oneLine, 60);
  desc->setPlainText(QStringLiteral("第一行\n第二行"));
  drainEvents(30);
  EXPECT_GT(desc->height(), oneLine);
  desc->setPlainText(QStringLiteral("行\n").repeated(20));
  drainEvents(30);
  EXPECT_EQ(desc->height(), 120);
  saveScreenshot(&form, QStringLiteral("record_form_icons"), w.background());
}

// The tag button cuts a long tag with "…" within its 120 pixels (it clipped
// it), and the "模板" button that cannot be used keeps its look at 35 %
// opacity (it took the grey disabled ink).
TEST(RecordFormTest, ALongTagIsCutAndAnUnavailableTemplateIsFaded) {
  RecordScreens w;
  w.addSamples();
  const RecordItem stored = w.records().getRecordListByName("体重").first();
  CreateRecordWidget form(w.engine(), stored, {}, true);
  form.state().chooseTag(QStringLiteral("一个相当长而且还在继续变长的标签"));
  form.resize(360, 700);
  form.show();
  Q_EMIT form.nameField()->textEdited(form.nameField()->text());  // the buttons follow the state
  drainEvents(30);
  auto* tag = form.findChild<OvButton*>(QStringLiteral("recordFormTag"));
  ASSERT_NE(tag, nullptr);
  EXPECT_LE(tag->width(), 120);
  EXPECT_EQ(tag->text(), QStringLiteral("一个相当长而且还在继续变长的标签"));
  EXPECT_TRUE(tag->shownText().endsWith(QStringLiteral("…"))) << tag->shownText().toStdString();

  auto* templ = form.findChild<OvButton*>(QStringLiteral("recordFormTemplate"));
  ASSERT_NE(templ, nullptr);
  EXPECT_FALSE(templ->isEnabled());  // an edited record keeps its tracker
  const QImage shot = form.grab().toImage();
  const qreal dpr = shot.devicePixelRatio();
  const QRect r = templ->geometry();
  const QColor ground = shot.pixelColor(QPoint(r.left() + 1, r.top() + 1) * dpr);
  // The strongest ink of the button is the primary colour at 35 % over its ground.
  const QColor primary = w.engine().get<ThemeProvider>().scheme().primary;
  QColor strongest = ground;
  int most = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = shot.pixelColor(QPoint(x, y) * dpr);
      const int d = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue());
      if (d > most) most = d, strongest = c;
    }
  const QColor expected = colorops::over(colorops::at(primary, 0.35), ground);
  const int off = std::abs(strongest.red() - expected.red()) + std::abs(strongest.green() - expected.green()) +
                  std::abs(strongest.blue() - expected.blue());
  EXPECT_LT(off, 36) << strongest.name().toStdString() << " vs " << expected.name().toStdString();
  saveScreenshot(&form, QStringLiteral("record_form_long_tag"), w.background());
}

TEST(RecordFormTest, NewInheritedEditAndDelete) {
  RecordScreens w;
  w.addSamples();
  // A new tracker: the record, then every setting, "no icon" stored as 0.
  {
    CreateRecordWidget form(w.engine(), std::nullopt, {}, true);
    form.nameField()->setText("喝水");
    Q_EMIT form.nameField()->textEdited("喝水");
    form.valueField()->setText("250");
    form.unitField()->setText("ml");
    std::optional<bool> saved;
    form.onSave(false, [&](bool ok) { saved = ok; });
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    EXPECT_TRUE(*saved);
    const RecordCategory c = w.records().getCategoryMeta("喝水");
    EXPECT_EQ(c.iconCodePoint, 0);
    EXPECT_FALSE(c.isCheckIn);
    EXPECT_EQ(w.store.sync->recordTasks.last().name, QStringLiteral("喝水"));
  }
  // A typed name of a tracker inherits it.
  {
    CreateRecordWidget form(w.engine(), std::nullopt, {}, true);
    Q_EMIT form.nameField()->textEdited("早起打卡");
    EXPECT_TRUE(form.inheritedBanner()->isVisibleTo(&form));
    EXPECT_EQ(form.inheritedBanner()->text(), QStringLiteral("已继承：打卡模式"));
    EXPECT_TRUE(form.nameField()->isReadOnly());
  }
  // A blank name: the message and no write.
  {
    CreateRecordWidget form(w.engine(), std::nullopt, {}, true);
    std::optional<bool> saved;
    form.onSave(false, [&](bool ok) { saved = ok; });
    EXPECT_EQ(saved, false);
    EXPECT_TRUE(form.nameError()->isVisibleTo(&form));
  }
  // An edit keeps settings changed meanwhile.
  const RecordItem stored = w.records().getRecordListByName("早起打卡").first();
  CreateRecordWidget edit(w.engine(), stored, {}, true);
  w.store.settle([&](auto done) { w.records().setCategoryAppearance("早起打卡", 0xE25C, 0xFFF44336, done); });
  edit.valueField()->setText("1");
  std::optional<bool> saved;
  edit.onSave(false, [&](bool ok) { saved = ok; });
  ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
  EXPECT_EQ(w.records().getCategoryMeta("早起打卡").iconCodePoint, 0xE25C);
  EXPECT_EQ(w.records().getRecord(stored.id)->value, QStringLiteral("1"));
  edit._deleteRecord();
  ASSERT_TRUE(waitUntil([] { return topDialog() != nullptr; }));
  inDialog<DeleteConfirmDialog>()->deleteButton()->click();
  EXPECT_TRUE(waitUntil([&] { return w.records().getRecord(stored.id)->isDeleted; }));
}

// The creation sheet's "追踪" tab stores through onSave without closing.
TEST(RecordFormTest, CreationSheetTab) {
  RecordScreens w;
  installSubsystems(w.engine());
  CreateScheduleInputs inputs;
  inputs.initTime = DateTime::local(2025, 3, 12, 14, 30);
  std::optional<bool> canSave;
  auto editor = w.engine().get<CreateScheduleEditors>().make(w.engine(), inputs, CreateScheduleTab::record,
                                                             [&](bool can) { canSave = can; });
  ASSERT_TRUE(editor);
  EXPECT_FALSE(editor->canSave());
  auto* form = editor->widget()->findChild<CreateRecordWidget*>();
  ASSERT_TRUE(form);
  Q_EMIT form->nameField()->textEdited("冥想");
  EXPECT_EQ(canSave, true);
  std::optional<bool> saved;
  editor->onSave(false, [&](bool ok) { saved = ok; });
  ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
  EXPECT_TRUE(*saved);
  const RecordItem r = w.records().getRecordListByName("冥想").first();
  EXPECT_EQ((QList<int>{r.day, r.hour, r.minute}), (QList<int>{12, 14, 30}));
  ASSERT_TRUE(w.engine().get<CalendarVirtualEntries>().editRecord);
}

TEST(RecordExportTest, WritesTheChosenRangeWithItsMark) {
  RecordScreens w;
  w.addSamples();
  QTemporaryDir out;
  QString suggested;
  w.engine().get<RecordCsvFiles>().pickSavePath = [&](QWidget*, const QString& name, auto done) {
    suggested = name;
    done(out.path() + "/weight");
  };
  std::optional<bool> result;
  exportRecordCsv(w.engine(), w.window.get(), "体重", [&](bool ok) { result = ok; });
  auto* dialog = inDialog<RecordCsvExportDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->preview()->text(), QStringLiteral("将导出 12 条记录"));
  dialog->choosePreset(1);
  EXPECT_EQ(dialog->preview()->text(), QStringLiteral("将导出 4 条记录"));
  dialog->exportButton()->click();
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_TRUE(*result);
  EXPECT_EQ(suggested, QStringLiteral("tavuri_体重_20250303-20250309_20250309.csv"));
  QFile file(out.path() + "/weight.csv");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_EQ(RecordCsv::parseBytes(bytes).records.size(), 4);
}

TEST(RecordPickerTest, GroupsAndHints) {
  RecordScreens w;
  w.addSamples();
  std::optional<RecordPickerItem> chosen;
  RecordPicker picker(w.engine(), [&](std::optional<RecordPickerItem> item) { chosen = item; });
  ASSERT_EQ(picker.groups().size(), 4);
  EXPECT_EQ(picker.hint(), QStringLiteral("选择一个内置模板快速开始"));
  picker.select(QStringLiteral("体重"));
  ASSERT_TRUE(picker._selectedGroup());
  EXPECT_EQ(picker._selectedGroup()->items.size(), 2);
  picker.setSearch("KG");
  EXPECT_EQ(picker.filteredGroups().size(), 1);
  picker.setSearch("zz");
  EXPECT_EQ(picker._selectedGroup(), nullptr);
  EXPECT_EQ(picker.hint(), QStringLiteral("左侧选择你的记录，或用推荐模板"));
  picker.setSearch("");
  picker.confirm();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_TRUE(chosen->type.isEmpty());
  EXPECT_EQ(chosen->unit, QStringLiteral("kg"));
}

// The search field's clear button carries the app's close mark, in either theme.
TEST(RecordPickerTest, TheSearchFieldsClearButtonCarriesTheAppsCloseMark) {
  RecordScreens w;
  w.addSamples();
  RecordPicker picker(w.engine(), [](std::optional<RecordPickerItem>) {});
  picker.show();
  drainEvents(20);
  auto* field = picker.findChild<QLineEdit*>();
  expectAppClearMark(w.engine(), field);
  w.engine().get<ThemeProvider>().setChoice(2, QStringLiteral("default"));
  drainEvents(20);
  expectAppClearMark(w.engine(), field);
}

// The picker's close button is the close icon, named for a screen reader, where it
// was the text glyph "✕"; a press closes the picker with nothing.
TEST(RecordPickerTest, TheCloseButtonIsTheCloseIconWithItsName) {
  RecordScreens w;
  w.addSamples();
  std::optional<std::optional<RecordPickerItem>> closed;
  RecordPicker picker(w.engine(), [&](std::optional<RecordPickerItem> item) { closed = item; });
  picker.show();
  drainEvents(20);
  auto* close = picker.findChild<QToolButton*>(QStringLiteral("recordPickerClose"));
  ASSERT_TRUE(close);
  EXPECT_TRUE(close->text().isEmpty());
  EXPECT_FALSE(close->icon().isNull());
  EXPECT_EQ(close->accessibleName(), QStringLiteral("关闭"));
  close->click();
  drainEvents(20);
  ASSERT_TRUE(closed.has_value());
  EXPECT_FALSE(closed->has_value());
}

// The picker opens in a panel of its own size, 560 × 520 with corners of 20, over a
// barrier of black at 30 %: no frame of the dialog's around it.
TEST(RecordPickerTest, ThePanelIsThePickersSize) {
  RecordScreens w;
  w.addSamples();
  w.window->resize(900, 620);
  w.window->show();
  showRecordPicker(w.engine(), w.window.get(), [](std::optional<RecordPickerItem>) {});
  RecordPicker* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = w.window->findChild<RecordPicker*>()) && picker->isVisible(); }));
  drainEvents(50);
  OvModalDialog* dialog = OvModalDialog::of(picker);
  ASSERT_TRUE(dialog);
  auto* card = qobject_cast<OvDialogCard*>(dialog->card());
  ASSERT_TRUE(card);
  EXPECT_EQ(card->size(), QSize(560, 520));
  EXPECT_EQ(card->radius(), 20);
  EXPECT_EQ(picker->mapTo(card, QPoint(0, 0)), QPoint(0, 0));
  EXPECT_EQ(dialog->barrierColor().alpha(), 77);
  saveScreenshot(dialog->grab(), QStringLiteral("record_picker_dialog_900x620"));
  dialog->closeWith(std::nullopt);
}

// How many pixels of `rect` (logical, in `widget`) differ from the widget's
// ground at its top-left corner.
int recordPickerInk(QWidget* widget, const QRect& rect) {
  const QImage image = widget->grab().toImage();
  const qreal dpr = image.devicePixelRatio();
  const QColor ground = image.pixelColor(int(1 * dpr), int(1 * dpr));
  int ink = 0;
  for (int y = int(rect.top() * dpr); y < int((rect.bottom() + 1) * dpr); ++y)
    for (int x = int(rect.left() * dpr); x < int((rect.right() + 1) * dpr); ++x) {
      const QColor c = image.pixelColor(x, y);
      ink += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 24;
    }
  return ink;
}

// A search marks what it found in the lists: the name, the type and the unit pill
// show the matched stretch in bold and underlined, so the same rows painted for
// two queries that keep them differ only where the matches are marked.
TEST(RecordPickerTest, SearchMatchesAreMarkedInNamesTypesAndUnits) {
  RecordScreens w;
  w.addSamples();
  RecordPicker picker(w.engine(), [](std::optional<RecordPickerItem>) {});
  picker.show();
  picker.select(QStringLiteral("体重"));
  drainEvents(20);
  const QImage plain = picker.right()->viewport()->grab().toImage();
  picker.setSearch(QStringLiteral("kg"));  // only the unit matches: the rows stay as they were
  ASSERT_EQ(picker.filteredGroups().size(), 1);
  ASSERT_TRUE(picker._selectedGroup());
  drainEvents(20);
  EXPECT_NE(picker.right()->viewport()->grab().toImage(), plain) << "the unit pill marks kg";
  saveScreenshot(picker.grab(), QStringLiteral("record_picker_search_marks"));
  picker.setSearch(QStringLiteral("晨"));
  drainEvents(20);
  EXPECT_NE(picker.right()->viewport()->grab().toImage(), plain) << "the type row marks 晨";
  // The one name both queries keep, marked at another character each time.
  picker.setSearch(QStringLiteral("跑"));
  ASSERT_EQ(picker.filteredGroups().size(), 1);
  drainEvents(20);
  const QImage first = picker.names()->viewport()->grab().toImage();
  picker.setSearch(QStringLiteral("步"));
  ASSERT_EQ(picker.filteredGroups().size(), 1);
  drainEvents(20);
  EXPECT_NE(picker.names()->viewport()->grab().toImage(), first);
}

// The name column is set off by a thin line on its right; "我的记录 N" and each
// template section's title run on into a hairline; the hint sits in a rounded box.
TEST(RecordPickerTest, TheColumnsAreDividedAndTheSectionsRunIntoHairlines) {
  RecordScreens w;
  w.addSamples();
  RecordPicker picker(w.engine(), [](std::optional<RecordPickerItem>) {});
  picker.show();
  drainEvents(30);
  auto* divider = picker.findChild<QWidget*>(QStringLiteral("recordPickerDivider"));
  ASSERT_TRUE(divider);
  EXPECT_TRUE(divider->isVisible());
  EXPECT_EQ(divider->width(), 1);
  EXPECT_EQ(divider->mapTo(&picker, QPoint()).x(), picker.names()->mapTo(&picker, QPoint(picker.names()->width(), 0)).x());
  EXPECT_EQ(picker.right()->mapTo(&picker, QPoint()).x(), divider->mapTo(&picker, QPoint(1, 0)).x());
  // The count line is the second line of the names, after the template entry.
  const QRect count = picker.names()->lineRect(1).toRect();
  const QRect tail(count.right() - 60, count.center().y() - 1, 50, 3);
  EXPECT_GT(recordPickerInk(picker.names()->viewport(), tail), 40) << "the hairline after 我的记录 4";
  const QRect section = picker.right()->lineRect(0).toRect();
  EXPECT_GT(recordPickerInk(picker.right()->viewport(), QRect(section.right() - 80, section.center().y() - 1, 60, 3)), 40)
      << "the hairline after 习惯打卡";
  saveScreenshot(picker.grab(), QStringLiteral("record_picker_hairlines"));
  picker.select(std::nullopt);
  drainEvents(20);
  const QRect hint = picker.right()->lineRect(0).toRect();
  EXPECT_GT(recordPickerInk(picker.right()->viewport(), QRect(hint.left() + 11, hint.center().y() - 10, 3, 20)), 20)
      << "the hint's box";
  saveScreenshot(picker.grab(), QStringLiteral("record_picker_hint"));
}

// The lists are walked by the keys: Down to a name and Return selects it, then in
// the right pane Return on a type row closes with that row's item.
TEST(RecordPickerTest, TheKeysSelectANameAndPickAType) {
  RecordScreens w;
  w.addSamples();
  std::optional<RecordPickerItem> chosen;
  RecordPicker picker(w.engine(), [&](std::optional<RecordPickerItem> item) { chosen = item; });
  picker.show();
  picker.activateWindow();
  drainEvents(30);
  picker.names()->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(picker.names()->currentCell(), std::make_pair(0, 0));  // "推荐模板"
  QTest::keyClick(picker.names(), Qt::Key_Down);
  QTest::keyClick(picker.names(), Qt::Key_Return);
  ASSERT_EQ(picker.selectedName(), std::optional(QStringLiteral("体重")));
  picker.right()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(picker.right(), Qt::Key_Down);  // 睡前 after 晨起
  QTest::keyClick(picker.right(), Qt::Key_Return);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->name, QStringLiteral("体重"));
  EXPECT_EQ(chosen->type, QStringLiteral("睡前"));
  // The templates' tiles are stops of their own: Right steps along a row.
  chosen.reset();
  picker.select(QString());
  picker.right()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(picker.right(), Qt::Key_Home);
  QTest::keyClick(picker.right(), Qt::Key_Right);
  QTest::keyClick(picker.right(), Qt::Key_Return);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->name, RecordTemplates::checkInTemplates().at(1).name);
}

// A change of the right pane cross-fades over 220 ms, and a chosen name row's
// tint and dot, like the template entry's fill, move into place instead of
// snapping there; without motion everything snaps.
TEST(RecordPickerTest, TheRightPaneCrossFadesAndAChosenRowEasesIn) {
  RecordScreens w;
  w.addSamples();
  w.engine().get<ThemeProvider>().setAnimationsEnabled(true);
  RecordPicker picker(w.engine(), [](std::optional<RecordPickerItem>) {});
  picker.show();
  drainEvents(30);
  EXPECT_EQ(picker.rightFade(), nullptr) << "the first view shows at once";
  const QRect row = picker.names()->lineRect(2).toRect();  // 体重, under the entry and the count
  const auto rowImage = [&] { return picker.names()->viewport()->grab(row).toImage(); };
  const QImage unchosen = rowImage();
  picker.select(QStringLiteral("体重"));
  ASSERT_NE(picker.rightFade(), nullptr);
  EXPECT_EQ(picker.rightFade()->parentWidget(), picker.right()->viewport());
  EXPECT_LT(picker.rightFade()->progress(), 1.0);
  const QImage early = rowImage();
  ASSERT_TRUE(waitUntil([&] { return picker.rightFade() == nullptr; }, 1000)) << "gone after its 220 ms";
  drainEvents(250);
  const QImage chosen = rowImage();
  EXPECT_NE(chosen, unchosen);
  EXPECT_NE(early, chosen) << "the row is still on its way when the selection changes";
  // Without motion: no fade, and the row is chosen at once.
  w.engine().get<ThemeProvider>().setAnimationsEnabled(false);
  picker.select(QString());
  EXPECT_EQ(picker.rightFade(), nullptr);
  picker.select(QStringLiteral("体重"));
  EXPECT_EQ(picker.rightFade(), nullptr);
  EXPECT_EQ(rowImage(), chosen);
}

// A screen reader reads the picker's painted lists: the template entry, the
// count line, every tracker with its number of types, the selected tracker's
// head and type rows (type and unit); pressing a type row picks it.
TEST(RecordPickerTest, TheListsAreReadByAScreenReader) {
  RecordScreens w;
  w.addSamples();
  std::optional<RecordPickerItem> chosen;
  RecordPicker picker(w.engine(), [&](std::optional<RecordPickerItem> item) { chosen = item; });
  picker.show();
  picker.select(QStringLiteral("体重"));
  drainEvents(20);
  const auto read = [](QWidget* list) {
    QHash<QString, QAccessibleInterface*> named;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(list);
    if (!root) return named;
    for (int i = 0; i < root->childCount(); ++i) named.insert(root->child(i)->text(QAccessible::Name), root->child(i));
    return named;
  };
  const auto names = read(picker.names());
  for (const char* name : {"推荐模板", "我的记录 4", "体重，2 个类别", "早起打卡", "跑步", "阅读"})
    EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name << " in " << QStringList(names.keys()).join('|').toStdString();
  ASSERT_TRUE(names.value(QStringLiteral("体重，2 个类别")));
  EXPECT_EQ(names.value(QStringLiteral("体重，2 个类别"))->role(), QAccessible::Button);
  const auto right = read(picker.right());
  EXPECT_TRUE(right.contains(QStringLiteral("体重，2 个类别 · 点击即回填")));
  QAccessibleInterface* evening = right.value(QStringLiteral("睡前 · kg"));
  ASSERT_NE(evening, nullptr) << QStringList(right.keys()).join('|').toStdString();
  evening->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->type, QStringLiteral("睡前"));
  // The templates read as their names and descriptions.
  picker.select(QString());
  drainEvents(20);
  const RecordTemplate first = RecordTemplates::checkInTemplates().first();
  EXPECT_TRUE(read(picker.right()).contains(first.name + QStringLiteral("，") + first.description));
}

// The header opens with the 38 × 38 badge before the title: the gradient's ends
// are blue, the history icon white.
TEST(RecordPickerTest, TheHeaderOpensWithItsBadge) {
  RecordScreens w;
  w.addSamples();
  RecordPicker picker(w.engine(), [](std::optional<RecordPickerItem>) {});
  picker.show();
  drainEvents(50);
  auto* badge = picker.findChild<QWidget*>(QStringLiteral("recordPickerBadge"));
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->size(), QSize(38, 38));
  QLabel* title = nullptr;
  for (auto* l : picker.findChildren<QLabel*>())
    if (l->text() == QStringLiteral("选择追踪")) title = l;
  ASSERT_TRUE(title);
  EXPECT_LT(badge->mapTo(&picker, QPoint(badge->width(), 0)).x(), title->mapTo(&picker, QPoint()).x());
  const QImage image = badge->grab().toImage();
  const auto near = [](QColor a, QRgb b) {
    return std::abs(a.red() - qRed(b)) < 24 && std::abs(a.green() - qGreen(b)) < 24 && std::abs(a.blue() - qBlue(b)) < 24;
  };
  const qreal dpr = image.devicePixelRatio();
  EXPECT_TRUE(near(image.pixelColor(int(6 * dpr), int(6 * dpr)), 0xFF3A86FF));
  EXPECT_TRUE(near(image.pixelColor(int(32 * dpr), int(32 * dpr)), 0xFF63B8FF));
  int white = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).lightness() > 240) ++white;
  EXPECT_GT(white, 10);  // the icon
  saveScreenshot(&picker, QStringLiteral("record_picker_header"), w.background());
}

TEST(RecordIconColorEditorTest, CheckMarksAndCancel) {
  int saves = 0;
  for (quint32 c : {0xFF03A9F4u, 0xFF00BCD4u, 0xFF8BC34Au, 0xFFFFC107u, 0xFFFF9800u, 0xFF9E9E9Eu})
    EXPECT_TRUE(RecordIconColorEditor::checkMarkIsBlack(c)) << std::hex << c;
  for (quint32 c : {0xFFF44336u, 0xFF2196F3u, 0xFF607D8Bu}) EXPECT_FALSE(RecordIconColorEditor::checkMarkIsBlack(c));
  RecordScreens w;
  RecordIconColorEditor editor(w.engine(), 0, 0, [&](qint64, qint64, std::function<void()> done) {
    ++saves;
    done();
  });
  editor.chooseIcon(recordIconCodePoint("favorite_border"));
  editor.save();
  editor.save();
  EXPECT_EQ(saves, 1);
}

// The selected dot's shadow is its own colour blurred 6 all round; it was a
// solid halo pushed 2 down, so nothing showed just above the dot.
TEST(RecordIconColorEditorTest, TheSelectedDotCastsItsShadowAllRound) {
  RecordScreens w;
  RecordIconColorEditor editor(w.engine(), qint64(RecordIconColorEditor::palette()[0]), 0,
                               [](qint64, qint64, std::function<void()> done) { done(); });
  editor.resize(380, 520);
  const QImage image = editor.grab().toImage();
  const double dpr = image.devicePixelRatio();
  const auto above = [&](int dot) {
    const QRectF r = editor.dotRect(dot);
    return image.pixelColor(int(r.center().x() * dpr), int((r.top() - 2) * dpr));
  };
  // Above the selected red dot it is reddened; above an unselected one it is the panel.
  EXPECT_GT(above(0).red() - above(0).blue(), 8) << above(0).name().toStdString();
  EXPECT_EQ(above(1).rgb(), above(2).rgb());
  EXPECT_NE(above(0).rgb(), above(1).rgb());
  saveScreenshot(&editor, QStringLiteral("record_icon_color_editor_selected_dot"), w.background());
}

// The editor by the keys: the colour dots are walked by the arrows (Down a row of
// nine) and chosen with Space; Tab reaches the icon area, whose tiles the arrows walk
// along and across their lines (Down into the next group) and Return chooses.
TEST(RecordIconColorEditorTest, ColoursAndIconsAreChosenByTheKeys) {
  RecordScreens w;
  std::optional<std::pair<qint64, qint64>> saved;
  auto* editor = new RecordIconColorEditor(w.engine(), 0, 0, [&](qint64 icon, qint64 color, std::function<void()> done) {
    saved = std::pair(icon, color);
    done();
  });
  w.window->show();
  editor->setParent(w.window.get());
  editor->move(0, 0);
  editor->resize(380, 520);
  editor->show();
  w.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
  EXPECT_EQ(editor->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  editor->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
  QTest::keyClick(editor, Qt::Key_Right);
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(editor->currentDot(), 10);
  QTest::keyClick(editor, Qt::Key_Space);
  EXPECT_EQ(editor->workingColor(), qint64(RecordIconColorEditor::palette()[10]));
  RecordPaintedList* icons = editor->iconArea();
  EXPECT_EQ(icons->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  icons->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return icons->hasFocus(); }));
  const auto first = icons->currentCell();
  ASSERT_GE(first.first, 0);
  EXPECT_EQ(first.second, 0);
  QTest::keyClick(icons, Qt::Key_Right);
  EXPECT_EQ(icons->currentCell(), std::pair(first.first, 1));
  QTest::keyClick(icons, Qt::Key_Down);
  EXPECT_GT(icons->currentCell().first, first.first);
  QTest::keyClick(icons, Qt::Key_End);
  const auto last = icons->currentCell();
  EXPECT_EQ(last.first, int(icons->lines().size()) - 1);
  const QRectF lastLine = icons->lineRect(last.first);
  EXPECT_LE(lastLine.bottom(), icons->viewport()->height() + 0.5) << "kept in sight";
  QTest::keyClick(icons, Qt::Key_Home);
  QTest::keyClick(icons, Qt::Key_Right);
  QTest::keyClick(icons, Qt::Key_Return);
  const qint64 chosen = editor->workingIcon();
  EXPECT_NE(chosen, 0);
  editor->save();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->first, chosen);
  EXPECT_EQ(saved->second, qint64(RecordIconColorEditor::palette()[10]));
}

// The custom range is one dialog with both ends, each picked between 2000 and
// 2100; "确定" makes it the chart's range, "取消" keeps the one before.
TEST(RecordChartPageTest, TheCustomRangeIsPickedInOneRangeDialog) {
  RecordScreens w;
  w.addSamples();
  w.window->show();
  auto* chart = new RecordChartPage(w.engine(), "体重", true, w.window.get());
  chart->resize(880, 640);
  chart->show();
  chart->choose("custom");
  OvModalDialog* dialog = topDialog();
  ASSERT_NE(dialog, nullptr);
  auto* card = dialog->findChild<QWidget*>("record_chart_range_picker");
  ASSERT_NE(card, nullptr);
  QStringList texts;
  for (auto* label : card->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("选择日期范围"));
  // From 30 days before today to today.
  EXPECT_TRUE(texts.contains("2025-02-07 – 2025-03-09")) << texts.join(" | ").toStdString();
  EXPECT_LE(card->width(), 480);
  saveScreenshot(card, "record_chart_range_picker", w.background());
  qobject_cast<QAbstractButton*>(card->findChild<QWidget*>("record_chart_range_start"))->click();
  auto* picker = topDialog()->findChild<CalendarPicker*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->model().isSelectable(2000, 1, 1));
  EXPECT_TRUE(picker->model().isSelectable(2100, 12, 31));
  EXPECT_FALSE(picker->model().isSelectable(1999, 12, 31));
  picker->select(2025, 1, 5);
  picker->confirmButton()->click();
  ASSERT_TRUE(waitUntil([&] { return topDialog() == dialog; }));
  qobject_cast<QAbstractButton*>(card->findChild<QWidget*>("record_chart_range_confirm"))->click();
  ASSERT_TRUE(waitUntil([&] { return chart->body()->scope.customRange.has_value(); }));
  EXPECT_EQ(chart->body()->scope.preset, RecordChartRangePreset::custom);
  EXPECT_EQ(chart->body()->scope.customRange->first, DateTime::local(2025, 1, 5));
  EXPECT_EQ(chart->body()->scope.customRangeLabel(), "1/5–3/9");
  // Cancelled: the range stays.
  chart->choose("custom");
  ASSERT_NE(topDialog(), nullptr);
  qobject_cast<QAbstractButton*>(topDialog()->findChild<QWidget*>("record_chart_range_cancel"))->click();
  drainEvents(50);
  EXPECT_EQ(chart->body()->scope.customRangeLabel(), "1/5–3/9");
  closeDialogs();
}

// A touched slice rises to its larger radius and its legend entry takes its
// look gradually; the slice left sinks back; without animations both cut.
TEST(RecordChartPageTest, ATouchedSliceRisesAndTheOneLeftSinksBack) {
  RecordScreens w;
  w.addSamples();
  w.engine().get<ThemeProvider>().setAnimationsEnabled(true);
  RecordChartPage chart(w.engine(), "体重", true);
  chart.resize(880, 640);
  chart.show();
  chart.body()->relayout();
  chart.body()->resize(860, chart.body()->minimumHeight());
  RecordChartBody* body = chart.body();
  ASSERT_FALSE(body->pieArea().isEmpty());
  // Slices run clockwise from twelve o'clock: 晨起 two thirds, then 睡前.
  body->hoverAt(body->pieArea().center() + QPointF(48, 27));
  ASSERT_TRUE(body->touchedSlice());
  const int first = *body->touchedSlice();
  EXPECT_LT(body->sliceLift(first), 1);
  EXPECT_LT(body->legendLook(first), 1);
  ASSERT_TRUE(waitUntil([&] { return body->sliceLift(first) == 1 && body->legendLook(first) == 1; }));
  body->hoverAt(body->pieArea().center() + QPointF(-48, -27));
  ASSERT_TRUE(body->touchedSlice());
  const int second = *body->touchedSlice();
  ASSERT_NE(second, first);
  EXPECT_GT(body->sliceLift(first), 0);
  ASSERT_TRUE(waitUntil([&] { return body->sliceLift(second) == 1 && body->legendLook(second) == 1; }));
  EXPECT_EQ(body->sliceLift(first), 0);
  EXPECT_EQ(body->legendLook(first), 0);
  w.engine().get<ThemeProvider>().setAnimationsEnabled(false);
  body->hoverAt(std::nullopt);
  EXPECT_EQ(body->sliceLift(second), 0);
}

// The trend's line/bar choice is the app's segmented control: its two options
// share one track, the chosen one raised in a tint of the page colour (they
// stood as two loose pills).
TEST(RecordChartPageTest, TheChartKindIsASegmentedControlInThePageColour) {
  RecordScreens w;
  w.addSamples();
  RecordChartPage chart(w.engine(), "体重", true);
  chart.resize(880, 640);
  chart.show();
  RecordChartBody* body = chart.body();
  body->relayout();
  body->resize(860, body->minimumHeight());
  drainEvents(10);
  const auto target = [&](const QString& id) -> std::optional<QRectF> {
    for (const auto& t : body->targets())
      if (t.id == id) return t.rect;
    return std::nullopt;
  };
  for (int chosen : {0, 1}) {
    body->chartType = RecordChartType(chosen);
    body->relayout();
    const auto line = target(QStringLiteral("chart:0")), bar = target(QStringLiteral("chart:1"));
    ASSERT_TRUE(line && bar);
    EXPECT_DOUBLE_EQ(line->right(), bar->left()) << "one track, no gap between the options";
    EXPECT_DOUBLE_EQ(line->top(), bar->top());
    EXPECT_DOUBLE_EQ(line->height(), bar->height());
    const QImage shot = body->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor page = QColor::fromRgba(0xFF26A69A);
    const ColorScheme& s = w.engine().get<ThemeProvider>().scheme();
    const QColor expected = colorops::opaque(colorops::over(colorops::at(page, 0.16), OvSelectorStyle::selection(s)));
    const QRectF on = chosen == 0 ? *line : *bar;
    const QColor got = shot.pixelColor((QPointF(on.left() + 3, on.center().y()) * shot.devicePixelRatio()).toPoint());
    EXPECT_LE(std::abs(got.red() - expected.red()) + std::abs(got.green() - expected.green()) +
                  std::abs(got.blue() - expected.blue()),
              9)
        << chosen << " " << got.name().toStdString() << " vs " << expected.name().toStdString();
  }
}

// The y axis's values stand in the 42 reserved left of the plot: 4 from the axis
// under the line, 8 from the plot under the bars.
TEST(RecordChartPageTest, TheAxisValuesStandFourFromTheLineAndEightFromTheBars) {
  RecordScreens w;
  w.addSamples();
  RecordChartPage chart(w.engine(), "体重", true);
  chart.resize(880, 640);
  chart.show();
  RecordChartBody* body = chart.body();
  for (const auto& [kind, gap] : {std::pair{RecordChartType::line, 4}, std::pair{RecordChartType::bar, 8}}) {
    body->chartType = kind;
    body->relayout();
    body->resize(860, body->minimumHeight());
    drainEvents(200);  // past the change's 150 ms
    const QRectF area = body->trendPlot();
    const QImage shot = body->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal k = shot.devicePixelRatio();
    // Left of the first dot's reach (it stands on the axis, 4.25 across).
    int rightmost = -1;
    for (int y = int(area.top() * k); y < int((area.bottom() - 32) * k); ++y)
      for (int x = int(area.left() * k); x < int((area.left() + 37) * k); ++x)
        if (qGray(shot.pixel(x, y)) < 190) rightmost = std::max(rightmost, x);
    ASSERT_GE(rightmost, 0) << int(kind);
    const double edge = (rightmost + 1) / k - area.left();
    if (gap == 4) EXPECT_GE(edge, 36) << "the line's values end 4 from the axis";
    else EXPECT_LE(edge, 34.5) << "the bars' values end 8 from the plot";
  }
}

// The card over a hovered slice cast no shadow and cut a long name off in the
// middle of a glyph: it casts a soft shadow, and a name too long for its one line
// ends in an ellipsis.
TEST(RecordChartPageTest, ThePieTooltipCastsAShadowAndElidesALongName) {
  for (bool dark : {false, true}) {
    RecordScreens w(dark);
    w.addSamples();
    const QString longType = QStringLiteral("清晨空腹起床洗漱之后的第一次称量");
    for (int i = 0; i < 10; ++i) {
      RecordItem r = recordOf("体重", "70.0", 2025, 3, 9 - i / 2, 6, i);
      r.unit = "kg";
      r.type = longType;
      w.store.create(r);
    }
    RecordChartPage chart(w.engine(), "体重", true);
    chart.resize(880, 640);
    chart.show();
    chart.body()->relayout();
    RecordChartBody* body = chart.body();
    body->resize(860, body->minimumHeight());
    ASSERT_FALSE(body->pieArea().isEmpty());
    // The largest share, the long name, runs clockwise from twelve o'clock.
    body->hoverAt(body->pieArea().center() + QPointF(48, 27));
    const QImage image = body->grab().toImage();
    const auto tip = body->pieTooltip();
    ASSERT_TRUE(tip) << dark;
    EXPECT_TRUE(tip->label.endsWith(QChar(0x2026))) << tip->label.toStdString();
    EXPECT_TRUE(longType.startsWith(tip->label.chopped(1))) << tip->label.toStdString();
    EXPECT_LE(tip->rect.width(), 200);
    // Just under the card the ground is shaded; further down it is not.
    const double scale = image.devicePixelRatio();
    const auto px = [&](QPointF at) { return image.pixelColor((at * scale).toPoint()); };
    const QPointF shaded(tip->rect.left() + 20, tip->rect.bottom() + 3);
    const QPointF clear(tip->rect.left() + 20, tip->rect.bottom() + 30);
    EXPECT_GE(px(clear).lightness() - px(shaded).lightness(), 6) << dark;
    if (!dark) saveScreenshot(body, "record_chart_pie_long_name_tooltip", w.background());
  }
}

// The legend's touched item drew its tint 4 left of the swatch and 20 right of the text,
// and its lines stood 6 apart: every item keeps 8 inside it on either side, 12 between
// items and 8 between lines.
TEST(RecordChartPageTest, TheLegendItemsKeepTheirSpacing) {
  RecordScreens w;
  w.addSamples();
  for (int i = 0; i < 4; ++i) {
    RecordItem r = recordOf("体重", "70.0", 2025, 3, 9 - i, 6, i);
    r.unit = "kg";
    r.type = QStringLiteral("清晨空腹起床洗漱之后的第一次称量");
    w.store.create(r);
  }
  RecordChartPage chart(w.engine(), "体重", true);
  chart.resize(480, 640);
  chart.show();
  chart.body()->relayout();
  RecordChartBody* body = chart.body();
  body->resize(460, body->minimumHeight());
  QTest::qWait(20);
  body->hoverAt(body->pieArea().center() + QPointF(48, 27));
  const QImage image = body->grab().toImage();
  const QList<QRectF> items = body->legendItems();
  ASSERT_GE(items.size(), 3);
  bool sawRow = false, sawWrap = false;
  for (int i = 1; i < items.size(); ++i) {
    if (items[i].top() == items[i - 1].top()) {
      sawRow = true;
      EXPECT_DOUBLE_EQ(items[i].left() - items[i - 1].right(), 12) << i;
    } else {
      sawWrap = true;
      EXPECT_DOUBLE_EQ(items[i].top() - items[i - 1].bottom(), 8) << i;
    }
  }
  EXPECT_TRUE(sawRow && sawWrap) << "the case lays one row and one wrap";
  // The touched item's swatch stands 8 inside its tint.
  ASSERT_TRUE(body->touchedSlice());
  const int touched = *body->touchedSlice();
  const QRectF item = items[touched];
  const QColor swatch = recordChartPalette(QColor(0xFF26A69A), touched);
  const double dpr = image.devicePixelRatio();
  const int y = int(item.center().y() * dpr);
  int first = -1;
  for (int x = int(item.left() * dpr); x < int(item.right() * dpr) && first < 0; ++x)
    if (image.pixelColor(x, y).rgb() == swatch.rgb()) first = x;
  ASSERT_GE(first, 0);
  EXPECT_NEAR(first / dpr - item.left(), 8, 1);
  saveScreenshot(body, "record_chart_legend_spacing", w.background());
}

// A new trend of as many buckets, or a pie of as many slices, moves its values
// there over 150 ms.
TEST(RecordChartPageTest, ANewTrendOrPieOfAsManyEntriesMovesThere) {
  RecordScreens w;
  w.addSamples();
  w.engine().get<ThemeProvider>().setAnimationsEnabled(true);
  RecordChartPage chart(w.engine(), "体重", true);
  chart.resize(880, 640);
  chart.show();
  RecordChartBody* body = chart.body();
  const QList<RecordChartPoint> sums = body->shownTrend();
  ASSERT_FALSE(sums.isEmpty());
  EXPECT_EQ(body->trendProgress(), 1);  // the first drawing cuts
  const QList<RecordPieEntry> pieBySum = body->shownPie();
  ASSERT_EQ(pieBySum.size(), 2);
  // "次数" and "数值" are the two halves of one segmented control, not two pills apart.
  std::optional<QRectF> countsHalf, sumsHalf;
  for (const auto& t : body->targets()) {
    if (t.id == QStringLiteral("metric:0")) countsHalf = t.rect;
    if (t.id == QStringLiteral("metric:1")) sumsHalf = t.rect;
  }
  ASSERT_TRUE(countsHalf && sumsHalf);
  EXPECT_DOUBLE_EQ(countsHalf->right(), sumsHalf->left());
  EXPECT_DOUBLE_EQ(countsHalf->width(), sumsHalf->width());
  EXPECT_DOUBLE_EQ(countsHalf->top(), sumsHalf->top());
  chart.choose("metric:0");  // counts instead of sums: the same buckets
  const QList<RecordChartPoint> midway = body->shownTrend();
  EXPECT_LT(body->trendProgress(), 1);
  // The slices move from the shares of the sums to those of the counts.
  ASSERT_EQ(body->shownPie().size(), 2);
  EXPECT_LT(body->pieProgress(), 1);
  ASSERT_TRUE(waitUntil([&] { return body->pieProgress() == 1; }));
  EXPECT_NE(body->shownPie(), pieBySum);
  ASSERT_EQ(midway.size(), sums.size());
  ASSERT_TRUE(waitUntil([&] { return body->trendProgress() == 1; }));
  const QList<RecordChartPoint> counts = body->shownTrend();
  ASSERT_EQ(counts.size(), sums.size());
  bool moved = false;
  for (qsizetype i = 0; i < counts.size(); ++i) {
    const double lo = std::min(sums[i].value, counts[i].value), hi = std::max(sums[i].value, counts[i].value);
    EXPECT_GE(midway[i].value, lo - 1e-9);
    EXPECT_LE(midway[i].value, hi + 1e-9);
    moved = moved || sums[i].value != counts[i].value;
  }
  EXPECT_TRUE(moved);
  // Another number of buckets: a cut.
  chart.choose("granularity:4");
  EXPECT_NE(body->shownTrend().size(), counts.size());
  EXPECT_EQ(body->trendProgress(), 1);
}

TEST(RecordScreenshots, LightAndDark) {
  for (bool dark : {false, true}) {
    RecordScreens w(dark);
    const QString theme = dark ? "dark" : "light";
    RecordListPage empty(w.engine(), nullptr);
    empty.resize(1280, 800);
    empty.show();
    QTest::qWait(20);
    saveScreenshot(&empty, "record_quick_start_" + theme, w.background());
    w.addSamples();
    for (int width : {1280, 900}) {
      RecordListPage page(w.engine(), nullptr);
      page.resize(width, 800);
      page.show();
      QTest::qWait(30);
      const QString size = QString::number(width);
      saveScreenshot(&page, "record_overview_" + size + "_" + theme, w.background());
      page._onRecordTap("体重");
      QTest::qWait(30);
      saveScreenshot(&page, "record_detail_" + size + "_" + theme, w.background());
      w.engine().get<SettingsManager>().set(Setting::recordDisplayMode, "grid");
      w.engine().get<SettingsManager>().notifyChanged();
      QTest::qWait(30);
      saveScreenshot(&page, "record_grid_" + size + "_" + theme, w.background());
      w.engine().get<SettingsManager>().set(Setting::recordDisplayMode, "list");
      w.engine().get<SettingsManager>().notifyChanged();
      QTest::qWait(10);
    }
    for (auto kind : {RecordChartType::line, RecordChartType::bar}) {
      RecordChartPage chart(w.engine(), "体重", true);
      chart.body()->chartType = kind;
      chart.resize(880, 640);
      chart.show();
      chart.body()->relayout();
      QTest::qWait(20);
      saveScreenshot(&chart, QString("record_chart_%1_%2").arg(kind == RecordChartType::line ? "line" : "bar", theme),
                     w.background());
      if (kind == RecordChartType::bar) {
        chart.body()->resize(860, chart.body()->minimumHeight());
        chart.body()->hoverAt(chart.body()->pieArea().center() + QPointF(0, -55));
        saveScreenshot(chart.body(), "record_chart_pie_heat_" + theme, w.background());
      }
    }
    {
      CreateRecordWidget form(w.engine(), std::nullopt, {}, true);
      form.setFixedWidth(360);
      Q_EMIT form.nameField()->textEdited("体重");
      form.adjustSize();
      saveScreenshot(&form, "record_form_" + theme, w.engine().get<ThemeProvider>().scheme().surface);
    }
    {
      RecordPicker picker(w.engine(), [](auto) {});
      picker.select(QStringLiteral("体重"));
      saveScreenshot(&picker, "record_picker_" + theme, w.engine().get<ThemeProvider>().scheme().surface);
      picker.select(QString());
      saveScreenshot(&picker, "record_picker_templates_" + theme, w.engine().get<ThemeProvider>().scheme().surface);
    }
    {
      RecordIconColorEditor editor(w.engine(), 0xFF2196F3, 0xF1E2, [](qint64, qint64, auto done) { done(); });
      editor.resize(380, editor.sizeHint().height());
      saveScreenshot(&editor, "record_icon_editor_" + theme, w.engine().get<ThemeProvider>().scheme().surface);
    }
    {
      RecordCsvExportDialog dialog(w.engine(), w.records().getRecordListByName("体重"), "体重", [](auto) {});
      dialog.choosePreset(3);
      dialog.resize(400, dialog.sizeHint().height());
      saveScreenshot(&dialog, "record_export_dialog_" + theme, w.engine().get<ThemeProvider>().scheme().surface);
    }
    closeDialogs();
  }
}

}  // namespace

namespace {

// Run by the "record_xvfb" test in a real X window (skipped offscreen): a
// click on a row opens the tracker's history beside the list.
TEST(RecordScreensXvfb, RealWindowGrabbedFromTheScreen) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  RecordScreens w;
  w.addSamples();
  RecordListPage page(w.engine(), nullptr);
  page.resize(1280, 800);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  RecordTrackerList* list = page.trackerList();
  ASSERT_TRUE(waitUntil([&] { return list->trackers().size() == 4; }));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->itemRect(1).center().toPoint());
  ASSERT_TRUE(waitUntil([&] { return page.selectedRecordName() == QStringLiteral("早起打卡"); }));
  QTest::qWait(300);
  const QPixmap shot = page.screen()->grabWindow(page.winId());
  ASSERT_FALSE(shot.isNull());
  saveScreenshot(shot, QStringLiteral("record_detail_xvfb"));
}

}  // namespace

namespace {

TEST(RecordAiPanelTest, StreamsRendersAtMostEvery50msAndFails) {
  RecordScreens w;
  QList<QList<CalendarEvent>> imported;
  w.engine().get<EventImportPort>().open = [&](QWidget*, const QList<CalendarEvent>& events, std::function<void()>) {
    imported << events;
  };
  bool closed = false;
  RecordAiResultPanel panel(w.engine(), RecordAiActionType::nextPredict, "体重", DateTime::local(2024, 5, 10),
                            [&] { closed = true; });
  panel.resize(520, 560);
  panel.show();
  EXPECT_FALSE(panel.copyButton()->isEnabled());
  EXPECT_FALSE(panel.reminderButton()->isVisibleTo(&panel));
  // Waiting: a centred spinner; streaming: the 18-pixel one in the header; done: neither.
  auto* waiting = panel.findChild<OvSpinner*>(QStringLiteral("recordAiWaitingSpinner"));
  auto* streaming = panel.findChild<OvSpinner*>(QStringLiteral("recordAiStreamingSpinner"));
  ASSERT_TRUE(waiting && streaming);
  EXPECT_TRUE(waiting->isVisibleTo(&panel));
  EXPECT_TRUE(waiting->isTurning());
  EXPECT_FALSE(streaming->isVisibleTo(&panel));
  EXPECT_EQ(streaming->size(), QSize(18, 18));
  EXPECT_FALSE(panel.copyButton()->icon().isNull());
  EXPECT_FALSE(panel.reminderButton()->icon().isNull());
  for (int i = 0; i < 40; ++i) panel.appendChunk(i == 0 ? "## 结论\n\n" : "体重稳步下降，");
  EXPECT_FALSE(waiting->isVisibleTo(&panel));
  EXPECT_TRUE(streaming->isVisibleTo(&panel));
  EXPECT_LE(panel.renderCount(), 1);  // a burst renders once its 50 ms are up
  EXPECT_TRUE(waitUntil([&] { return panel.renderCount() >= 1; }));
  EXPECT_TRUE(panel.copyButton()->isEnabled());
  saveScreenshot(&panel, "record_analysis_streaming_light", w.engine().get<ThemeProvider>().scheme().surface);
  panel.finish();
  EXPECT_FALSE(streaming->isVisibleTo(&panel));
  // The answer's text at 1.65 line height, its "## 结论" heading at 15.
  const QTextBlock first = panel.bodyView()->document()->begin();
  EXPECT_EQ(first.blockFormat().headingLevel(), 2);
  EXPECT_EQ(first.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
  EXPECT_NEAR(first.blockFormat().lineHeight(), 15 * 1.65, 0.01);
  EXPECT_EQ(first.begin().fragment().charFormat().property(QTextFormat::FontPixelSize).toInt(), 15);
  saveScreenshot(&panel, "record_analysis_done_light", w.engine().get<ThemeProvider>().scheme().surface);
  EXPECT_NEAR(first.next().blockFormat().lineHeight(),
              1.65 * QFontInfo(panel.bodyView()->document()->defaultFont()).pixelSize(), 0.01);
  EXPECT_TRUE(panel.shownText().contains(QStringLiteral("体重稳步下降")));
  ASSERT_TRUE(panel.reminderButton()->isVisibleTo(&panel));
  panel.reminderButton()->click();
  ASSERT_EQ(imported.size(), 1);
  const CalendarEvent& e = imported.first().first();
  EXPECT_EQ(e.title, QStringLiteral("体重"));
  EXPECT_TRUE(e.allDay);
  EXPECT_EQ(e.start->day(), 10);
  RecordAiResultPanel failed(w.engine(), RecordAiActionType::summarize, "体重", std::nullopt, {});
  failed.resize(520, 560);
  failed.fail();
  EXPECT_EQ(failed.shownText(), QStringLiteral("AI 生成失败，请稍后重试"));
  EXPECT_FALSE(failed.reminderButton()->isVisibleTo(&failed));
  saveScreenshot(&failed, "record_analysis_failed_light", w.engine().get<ThemeProvider>().scheme().surface);
  RecordAiMenuSheet menu(w.engine(), false, {});
  EXPECT_EQ(menu.actions().size(), 4);
  // Its header: a drag handle, then the sparkle before "小澜助手".
  ASSERT_NE(menu.findChild<QWidget*>(QStringLiteral("recordAiMenuHandle")), nullptr);
  auto* sparkle = menu.findChild<QLabel*>(QStringLiteral("recordAiMenuSparkle"));
  ASSERT_NE(sparkle, nullptr);
  EXPECT_FALSE(sparkle->pixmap().isNull());
}

}  // namespace

namespace {

// The assistant's menu stands on a 340-wide card of radius 16 with no margin of
// its own; the analysis on a card of radius 20 that is the panel's box, 52 % ×
// 72 % of a 900 × 620 window (the panels keep their own margins).
TEST(RecordAiFlowTest, TheMenuAndThePanelCardsAddNoMarginOfTheirOwn) {
  RecordScreens w;
  w.addSamples();
  w.engine().get<RecordAiPort>().analyze = [](QObject*, const RecordAiPort::Request&, RecordAiPort::Handlers) {
    return std::function<void()>([] {});
  };
  w.window->resize(900, 620);
  w.window->show();
  RecordDetailPage page(w.engine(), "体重", true, std::nullopt, w.window.get());
  page.setGeometry(QRect(0, 0, 900, 620));
  page.show();
  QApplication::processEvents();
  page._openRecordAiMenu();
  RecordAiMenuSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = inDialog<RecordAiMenuSheet>()) != nullptr && sheet->isVisible(); }));
  auto* menuCard = qobject_cast<OvDialogCard*>(OvModalDialog::of(sheet)->card());
  ASSERT_TRUE(menuCard);
  EXPECT_EQ(menuCard->width(), 340);
  EXPECT_EQ(menuCard->radius(), 16);
  EXPECT_EQ(sheet->mapTo(menuCard, QPoint(0, 0)), QPoint(0, 0));
  EXPECT_EQ(sheet->width(), 340);
  closeDialogs();
  page._handleRecordAiAction(int(RecordAiActionType::trendAnalyze));
  ASSERT_TRUE(page.aiPanel());
  ASSERT_TRUE(waitUntil([&] { return page.aiPanel()->isVisible(); }));
  auto* panelCard = qobject_cast<OvDialogCard*>(OvModalDialog::of(page.aiPanel())->card());
  ASSERT_TRUE(panelCard);
  EXPECT_EQ(panelCard->radius(), 20);
  EXPECT_EQ(page.aiPanel()->mapTo(panelCard, QPoint(0, 0)), QPoint(0, 0));
  EXPECT_EQ(page.aiPanel()->size(), QSize(468, 446));
  saveScreenshot(w.window->grab(), QStringLiteral("record_ai_panel_900x620"));
  closeDialogs();
}

// Escape closes the panel and ends the request with it.
TEST(RecordAiFlowTest, EscapeCancelsTheRequest) {
  RecordScreens w;
  w.addSamples();
  int cancelled = 0;
  RecordAiPort::Request sent;
  RecordAiPort::Handlers handlers;
  w.engine().get<RecordAiPort>().analyze = [&](QObject*, const RecordAiPort::Request& request, RecordAiPort::Handlers h) {
    sent = request;
    handlers = std::move(h);
    return std::function<void()>([&] { ++cancelled; });
  };
  w.window->show();
  RecordDetailPage page(w.engine(), "体重", true, std::nullopt, w.window.get());
  page.resize(900, 700);
  page.show();
  ASSERT_TRUE(page.aiButton());
  page._handleRecordAiAction(int(RecordAiActionType::trendAnalyze));
  ASSERT_TRUE(page.aiPanel());
  EXPECT_TRUE(page.isAiRunning());
  EXPECT_EQ(sent.action, QStringLiteral("trend_analyze"));
  EXPECT_EQ(json::optInt(sent.statsPayload, "schemaVersion"), 3);
  EXPECT_EQ(sent.recordName, QStringLiteral("体重"));
  handlers.onChunk("体重");
  handlers.onChunk("在下降");
  EXPECT_TRUE(waitUntil([&] { return page.aiPanel()->text() == QStringLiteral("体重在下降"); }));
  QTest::keyClick(page.aiPanel(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !page.isAiRunning(); }));
  EXPECT_EQ(cancelled, 1);
}

}  // namespace

namespace {

// The app's analysis road: the installed port streams the answer of the AI
// service into the panel and sends the request with its local time.
TEST(RecordAiFlowTest, TheInstalledPortStreamsTheServiceAnswer) {
  RecordScreens w;
  w.addSamples();
  AiServiceEmulator service;
  EnvironmentScope origin("ORUVELIA_AI_API_BASE_URL", service.baseUrl());
  w.engine().get<UserManager>().setConfig({service.baseUrl(), {}});
  installRecords(w.engine());
  service.nextReplies.append(AiServiceEmulator::deltas({QStringLiteral("体重"), QStringLiteral("在下降")}, 50));
  w.window->show();
  RecordDetailPage page(w.engine(), "体重", true, std::nullopt, w.window.get());
  page.resize(900, 700);
  page.show();
  page._handleRecordAiAction(int(RecordAiActionType::trendAnalyze));
  ASSERT_TRUE(page.aiPanel());
  EXPECT_TRUE(waitUntil([&] { return page.aiPanel()->isDone(); }));
  EXPECT_EQ(page.aiPanel()->text(), QStringLiteral("体重在下降"));
  EXPECT_FALSE(page.aiPanel()->hasFailed());
  ASSERT_EQ(service.requests.size(), 1);
  const auto& request = service.requests.first();
  EXPECT_EQ(request.action, QStringLiteral("analyze-record"));
  EXPECT_EQ(request.json["action"], "trend_analyze");
  EXPECT_EQ(request.json["recordName"], "体重");
  EXPECT_FALSE(request.json["localTime"].get<std::string>().empty());

  // A failing service ends the run and frees the button.
  service.nextReplies.append(AiServiceEmulator::plain("boom", 500, "text/plain"));
  QTest::keyClick(page.aiPanel(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !page.isAiRunning(); }));
  page._handleRecordAiAction(int(RecordAiActionType::trendAnalyze));
  ASSERT_TRUE(page.aiPanel());
  EXPECT_TRUE(waitUntil([&] { return page.aiPanel()->hasFailed(); }));
  EXPECT_EQ(service.requests.size(), 2);
  EXPECT_EQ(page.aiPanel()->shownText(), QStringLiteral("AI 生成失败，请稍后重试"));
  QTest::keyClick(page.aiPanel(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !page.isAiRunning(); }));

  // Without an address the panel says the assistant is not configured; nothing is sent.
  EnvironmentScope off;
  off.unset("ORUVELIA_AI_API_BASE_URL");
  page._handleRecordAiAction(int(RecordAiActionType::trendAnalyze));
  ASSERT_TRUE(page.aiPanel());
  EXPECT_TRUE(waitUntil([&] { return page.aiPanel()->hasFailed(); }));
  EXPECT_EQ(page.aiPanel()->shownText(), QStringLiteral("未配置 AI 服务地址，助手暂不可用。"));
  EXPECT_EQ(service.requests.size(), 2);
  QTest::keyClick(page.aiPanel(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !page.isAiRunning(); }));
}

}  // namespace

namespace {

// A record CSV as the app's own export writes it: the mark, the header, CR LF rows.
QString writeRecordCsvFile(const QTemporaryDir& dir, const QString& name, const QList<RecordItem>& records) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray("\xEF\xBB\xBF") + RecordCsv::exportText(records).toUtf8());
  return path;
}

struct ImportBench {
  RecordScreens& w;
  std::optional<bool> result;
  explicit ImportBench(RecordScreens& screens, const QString& path) : w(screens) {
    w.engine().get<RecordCsvFiles>().pickOpenPath = [path](QWidget*, auto done) { done(path); };
    importRecordCsv(w.engine(), w.window.get(), [this](bool stored) { result = stored; });
  }
  QString toast() { return w.engine().get<AdaptiveOperationFeedback>().currentMessage(); }
};

TEST(RecordImportTest, ItsOwnExportIsAllDuplicates) {
  RecordScreens w;
  w.addSamples();
  QTemporaryDir dir;
  ImportBench run(w, writeRecordCsvFile(dir, "all.csv", recordCsvSnapshot(w.records())));
  ASSERT_TRUE(waitUntil([&] { return run.result.has_value(); }));
  EXPECT_FALSE(*run.result);
  EXPECT_EQ(run.toast(), QStringLiteral("没有可导入的新记录，已跳过 18 条重复数据。"));
  EXPECT_EQ(w.auth->prompts, 0);  // the locked 阅读 is among the rows, but nothing is new
}

TEST(RecordImportTest, NewRowsOfALockedTrackerAskFirstThenConfirmAndStore) {
  RecordScreens w;
  w.addSamples();
  QTemporaryDir dir;
  QList<RecordItem> rows = recordCsvSnapshot(w.records()).mid(0, 2);  // two duplicates
  rows << recordOf("阅读", "45", 2025, 3, 2, 21) << recordOf("冥想", "10", 2025, 3, 3, 7)
       << recordOf("冥想", "12", 2025, 3, 3, 7);  // same minute, another value
  ImportBench run(w, writeRecordCsvFile(dir, "new.csv", rows));
  ASSERT_TRUE(waitUntil([&] { return w.auth->hasPendingPrompt(); }));
  EXPECT_EQ(w.auth->lastReason, QStringLiteral("导入包含锁定分类的追踪记录"));

  // A second import while the first waits answers false at once, silently.
  std::optional<bool> second;
  importRecordCsv(w.engine(), w.window.get(), [&](bool stored) { second = stored; });
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(*second);

  w.auth->resolve(true);
  ASSERT_TRUE(waitUntil([] { return topDialog() != nullptr; }));
  auto* summary = topDialog()->findChild<QLabel*>(QStringLiteral("record-import-summary"));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->text().split(u'\n'),
            (QStringList{"将保留文件中的 2 个类别：阅读、冥想。", "", "文件有效记录：5 条", "将新增：3 条",
                         "已跳过重复：2 条", "同一分钟但数值不同：1 条", "",
                         "同一分类、时间和数值相同的记录会跳过，不重复新增。", "数值不同的记录会独立保留。"}));
  const QPixmap shot = topDialog()->grab();
  EXPECT_FALSE(shot.isNull());
  saveScreenshot(shot, QStringLiteral("record_import_confirm"));
  // A row that reaches the store while the dialog is open is not stored twice.
  w.store.create(recordOf("冥想", "10", 2025, 3, 3, 7));
  auto* confirm = topDialog()->findChild<QPushButton*>(QStringLiteral("record-import-confirm"));
  ASSERT_TRUE(confirm);
  confirm->click();
  ASSERT_TRUE(waitUntil([&] { return run.result.has_value(); }));
  EXPECT_TRUE(*run.result);
  EXPECT_EQ(run.toast(), QStringLiteral("已导入 2 条记录，跳过 3 条重复数据。"));
  EXPECT_EQ(w.records().getRecordListByName("冥想").size(), 2);
  EXPECT_EQ(w.records().getRecordListByName("阅读").size(), 2);
  for (const RecordItem& r : w.records().getRecordListByName("冥想")) EXPECT_TRUE(r.needsCloudSync);
}

TEST(RecordImportTest, RefusalsAndFailuresStoreNothing) {
  QTemporaryDir dir;
  struct Case {
    const char* what;
    QByteArray bytes;
    std::optional<bool> authAnswer;  // the locked tracker's prompt
    QString toast;                   // empty: silent
  };
  QList<RecordItem> limitRows;
  for (int i = 0; i < 2001; ++i) limitRows << recordOf("喝水", QString::number(i), 2024, 1 + i / 600, 1 + (i / 24) % 25, i % 24);
  const QByteArray header = QByteArray("\xEF\xBB\xBF") + RecordCsv::exportText({}).toUtf8();
  const QList<Case> cases{
      {"refused authentication", RecordCsv::exportText({recordOf("阅读", "5", 2025, 3, 5, 21)}).toUtf8(), false, {}},
      {"only a header", header, {}, QStringLiteral("未从文件中找到有效的追踪记录。")},
      {"empty file", QByteArray(), {}, QStringLiteral("无法读取所选文件，请重新选择。")},
      {"unclosed quote", header + "\"体重,1,kg,2025-03-01,08:00,,\r\n", {},
       QStringLiteral("CSV解析失败：CSV引号格式不正确，请使用原始导出文件。")},
      {"over the row limit", RecordCsv::exportText(limitRows).toUtf8(), {},
       QStringLiteral("单次最多导入 2000 条，本文件有 2001 条有效记录。请拆分后重试。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordScreens w;
    w.addSamples();
    const int before = w.records().allRecords().size();
    const QString path = dir.filePath(QString::fromUtf8(c.what) + ".csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    if (c.authAnswer) w.auth->autoAnswer = c.authAnswer;
    ImportBench run(w, path);
    ASSERT_TRUE(waitUntil([&] { return run.result.has_value(); }));
    EXPECT_FALSE(*run.result);
    EXPECT_EQ(run.toast().toStdString(), c.toast.toStdString());
    EXPECT_EQ(w.records().allRecords().size(), before);
    EXPECT_EQ(topDialog(), nullptr);
  }
}

TEST(RecordImportTest, FileSizeLimitAndSummaryNames) {
  QTemporaryDir dir;
  const QString path = dir.filePath("big.csv");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(RecordCsvImportFile::maxBytes));
  file.close();
  EXPECT_EQ(RecordCsvImportFile::read(path).error, QString());
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("x");
  file.close();
  const RecordCsvImportFile over = RecordCsvImportFile::read(path);
  EXPECT_EQ(over.error, QStringLiteral("文件过大，请选择不超过 10 MB 的 CSV。"));
  EXPECT_TRUE(over.bytes.isEmpty());

  const QStringList six{"a", "b", "c", "d", "e", "f"};
  EXPECT_TRUE(recordCsvImportSummary(six, 6, 6, 0, 0).startsWith("将保留文件中的 6 个类别：a、b、c、d、e等。\n"));
  const QString five = recordCsvImportSummary(six.mid(0, 5), 5, 5, 0, 0);
  EXPECT_TRUE(five.startsWith("将保留文件中的 5 个类别：a、b、c、d、e。\n"));
  EXPECT_TRUE(five.endsWith("同一分类、时间和数值相同的记录会跳过，不重复新增。"));
}

}  // namespace

namespace {

TagPickerWidget* openTagPicker() {
  OvModalDialog* dialog = topDialog();
  return dialog ? dialog->findChild<TagPickerWidget*>() : nullptr;
}

// The detail page's tag chooser stores the tracker's tag; the form's takes a
// newly typed tag into the form without storing anything.
TEST(RecordTagPickerTest, DetailStoresAndFormTakesANewTag) {
  RecordScreens w;
  w.addSamples();
  w.window->show();
  RecordDetailPage page(w.engine(), "跑步", true, std::nullopt, w.window.get());
  page._showTagEditor();
  TagPickerWidget* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = openTagPicker()) != nullptr; }));
  EXPECT_TRUE(picker->model().isSelected(TagItem(QStringLiteral("健康"), {})));
  ASSERT_FALSE(picker->model().allData().empty());
  picker->model().tap(picker->model().allData().front());  // the current tag again: none
  EXPECT_TRUE(waitUntil([&] { return w.records().getCategoryMeta("跑步").tag.isEmpty(); }));
  closeDialogs();

  CreateRecordWidget form(w.engine(), std::nullopt, {}, false, w.window.get());
  form._showTagPicker();
  ASSERT_TRUE(waitUntil([&] { return (picker = openTagPicker()) != nullptr; }));
  picker->model().setSearchText(QStringLiteral("晨练"));
  picker->model().createNewTag();
  EXPECT_TRUE(waitUntil([&] { return form.state().tag == QStringLiteral("晨练"); }));
  EXPECT_FALSE(w.records().getAllCategoryTags().contains(QStringLiteral("晨练")));
  closeDialogs();
}

}  // namespace

