#include "common/ui/material_icon.h"
#include "utils/color_ops.h"
#include "app/theme/theme_provider.h"
#include "app/external_open_requests.h"
#include "app/home_page_hooks.h"
#include "app/root_app_state.h"
#include "app/shell_screens.h"
#include "app/ui/desktop_rail_button.h"
#include "app/ui/home_page.h"
#include "common/ui/ov_navigator.h"
#include "app/ui/shell_pages.h"
#include "app/ui/tools_popover.h"
#include "analytics/usage_sink.h"
#include "arrange/arrange_manager.h"
#include "arrange/ui/arrange_widget_page.h"
#include "calendar/event/event_manager.h"
#include "entry_editor/ui/create_schedule.h"
#include "calendar/ui/upcoming_page.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ui_test_support.h"
#include "common/ui/ov_anchored_popover.h"
#include "common/ui/sidebar_menu_icon.h"
#include "desktop/ui/desktop_page_stack.h"
#include "note/ui/note_list_page.h"
#include "record/ui/record_list_page.h"
#include "user/network_image_cache.h"
#include "shell_test_support.h"
#include "support/event_loop.h"
#include "support/maker_services/scripted_server.h"
#include "support/screenshots.h"
#include "support/stdout_capture.h"
#include "support/text.h"
#include "user/user_manager.h"
#include "wiring/install_subsystems.h"

#include <QAccessible>
#include <QBuffer>
#include <QPainter>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QScrollArea>
#include <QTest>
#include <QVariantAnimation>
#include "common/material_icon_table.h"

#include <gtest/gtest.h>

namespace {

// A page that keeps what it was asked to search for, like the to-do page.
class SearchablePage final : public QWidget, public SearchKeywordTarget {
 public:
  QStringList keywords;
  void updateSearchKeyword(const QString& keyword) override { keywords << keyword; }
};

struct HomeFixture : ShellFixture {
  explicit HomeFixture(Json stored = Json::object()) : ShellFixture(std::move(stored)) {
    engine.get<SettingsManager>().loadFromPrefs();
    installSubsystems(engine);
  }
  std::unique_ptr<QWidget> window;
  HomePage* home = nullptr;
  HomePage& make(QSize size = {1280, 800}) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    home = new HomePage(engine, window.get());
    home->setGeometry(window->rect());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *home;
  }
};

// The user record's avatar address shows as a picture in the rail's user
// entry once it has arrived; without one, the person icon.
TEST(HomePage, TheUserEntryShowsTheAvatarPictureOfTheUserRecord) {
  QByteArray png;
  {
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(0xFFD81B60u));
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
  }
  ScriptedServer server([&](const EmuRequest&) {
    return ScriptedServer::Response{.status = 200, .body = png, .contentType = "image/png"};
  });
  HomeFixture f;
  f.make();
  auto* entry = f.home->findChild<QWidget*>(QStringLiteral("user_entry"));
  ASSERT_NE(entry, nullptr);
  auto centre = [&] {
    const QImage shot = entry->grab().toImage();
    return shot.pixelColor(shot.width() / 2 - 4, shot.height() / 2 - 4);
  };
  const QColor pictureColour(0xFFD81B60u);
  EXPECT_NE(centre(), pictureColour);  // signed out: the person icon

  auto& user = f.engine.get<UserManager>();
  user.currentUser = UserInfo{.id = 42, .nickName = q("小林"), .headUrl = server.baseUrl() + "/head/42.png"};
  user.token = q("t0k3n");
  QSignalSpy loaded(&f.engine.get<NetworkImageCache>(), &NetworkImageCache::imageLoaded);
  user.notifyAuthStateChanged();
  entry->grab();  // the first paint asks for the picture
  ASSERT_TRUE(loaded.wait(10000));
  EXPECT_EQ(centre(), pictureColour);
  // The online dot, 10 across with its ring inside, reaches 1 past the avatar's
  // lower right corner and no further.
  {
    const QImage shot = entry->grab().toImage();
    const int dpr = int(shot.devicePixelRatio());
    QRect avatar;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixelColor(x, y) == pictureColour) avatar |= QRect(x, y, 1, 1);
    ASSERT_FALSE(avatar.isEmpty());
    const QPoint corner = avatar.bottomRight() + QPoint(1, 1);  // the circle's box, lower right
    const QColor ground = shot.pixelColor(corner + QPoint(6, -4) * dpr);
    EXPECT_EQ(shot.pixelColor(corner + QPoint(2, -4) * dpr), ground) << "nothing past the dot's 1";
    EXPECT_EQ(shot.pixelColor(corner + QPoint(-4, 2) * dpr), shot.pixelColor(corner + QPoint(-4, 6) * dpr));
    EXPECT_EQ(shot.pixelColor(corner - QPoint(4, 4) * dpr).rgb(), QColor(0xFF4CAF50u).rgb());
  }

  // Signed in without an address: the icon again, with the online dot.
  user.currentUser->headUrl.clear();
  user.notifyAuthStateChanged();
  EXPECT_NE(centre(), pictureColour);
}

TEST(HomePage, OpensOnTheStoredTab) {
  const struct {
    Json stored;
    int tab;
  } cases[] = {
      {Json{{"homeTabMode", "__last__"}, {"lastDesktopTabId", "note"}}, HomeTabs::note},
      {Json{{"homeTabMode", "__last__"}, {"lastDesktopTabId", "almanac"}}, HomeTabs::calendar},
      {Json{{"homeTabMode", "todo"}}, HomeTabs::todo},
      {Json::object(), HomeTabs::calendar},
  };
  for (const auto& c : cases) {
    HomeFixture f(c.stored);
    EXPECT_EQ(f.make().selectedTab(), c.tab) << c.stored.dump();
    EXPECT_EQ(f.home->pageStack()->index(), c.tab);
  }
}

// Each page's sidebar toggle keeps its 6 of space before what follows it in its
// row (the calendar's title stood 4 from it, the to-do title 12), at the
// window's smallest size and at its usual one.
TEST(HomePage, WhatFollowsEachSidebarToggleStandsItsGapAway) {
  for (const QSize size : {QSize(900, 620), QSize(1024, 768)}) {
    HomeFixture f;
    HomePage& home = f.make(size);
    for (const int tab : {HomeTabs::calendar, HomeTabs::todo}) {
      home.selectTab(tab);
      QTest::qWait(50);
      QWidget* page = home.page(tab);
      int seen = 0;
      for (SidebarMenuIcon* toggle : page->findChildren<SidebarMenuIcon*>()) {
        if (!toggle->isVisibleTo(page)) continue;
        ++seen;
        const QRect own = toggle->geometry();
        std::optional<int> gap;
        for (QObject* o : toggle->parentWidget()->children()) {
          auto* next = qobject_cast<QWidget*>(o);
          if (!next || next == toggle || !next->isVisibleTo(page)) continue;
          const QRect r = next->geometry();
          if (r.left() <= own.right() || r.bottom() < own.top() || r.top() > own.bottom()) continue;
          const int g = r.left() - own.right() - 1;
          if (!gap || g < *gap) gap = g;
        }
        ASSERT_TRUE(gap) << "tab " << tab << " at " << size.width();
        EXPECT_EQ(*gap, 6) << "tab " << tab << " at " << size.width();
      }
      EXPECT_GE(seen, 1) << "tab " << tab;
    }
  }
}

TEST(HomePage, SelectingATabShowsItsPageAndStoresItAsTheLastTab) {
  HomeFixture f;
  HomePage& home = f.make();
  home.railButton(QStringLiteral("tab_record"))->click();
  EXPECT_EQ(home.selectedTab(), HomeTabs::record);
  EXPECT_TRUE(home.page(HomeTabs::record)->isVisible());
  EXPECT_FALSE(home.page(HomeTabs::calendar)->isVisible());
  EXPECT_TRUE(home.railButton(QStringLiteral("tab_record"))->isSelected());
  EXPECT_FALSE(home.railButton(QStringLiteral("tab_calendar"))->isSelected());
  // A screen reader hears the rail's buttons with their labels, the shown tab's selected.
  for (const auto& [key, selected] : {std::pair{"tab_record", true}, {"tab_calendar", false}}) {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(home.railButton(QString::fromLatin1(key)));
    ASSERT_TRUE(button) << key;
    EXPECT_EQ(button->role(), QAccessible::Button) << key;
    EXPECT_TRUE(button->state().selectable) << key;
    EXPECT_EQ(bool(button->state().selected), selected) << key;
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(home.railButton(QStringLiteral("tab_record")))->text(QAccessible::Name),
            QStringLiteral("追踪"));
  EXPECT_EQ(f.store->getInt(QStringLiteral("home_tab_cache")), 5);
  EXPECT_EQ(f.store->getString(QStringLiteral("lastDesktopTabId")), QStringLiteral("record"));
  EXPECT_EQ(f.engine.get<SettingsManager>().get(Setting::lastDesktopTabId), QStringLiteral("record"));
  // The records subsystem installs its page in place of the titled placeholder.
  EXPECT_EQ(qobject_cast<EmptyTitledPage*>(home.page(HomeTabs::record)), nullptr);
}

// The shown tab's feature is reported as seen once a day, "visible" from the
// "foreground": on the first frame and after each tab change, while the app is in
// front and no page covers the tab; the dashboard has no feature of its own.
TEST(HomePage, TheShownTabsFeatureIsReportedSeenOnceADay) {
  HomeFixture f;
  QStringList seen;
  f.engine.get<UsageSink>().report = [&seen](const QString& name, const UsageParams& p) {
    if (name == u"feature_view")
      seen << p.value(QStringLiteral("feature")) + u':' + p.value(QStringLiteral("action")) + u':' +
                  p.value(QStringLiteral("trigger"));
  };
  HomePage& home = f.make();
  f.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
  drainEvents(30);
  ASSERT_EQ(home.selectedTab(), HomeTabs::calendar);
  EXPECT_EQ(seen, QStringList{QStringLiteral("schedule:visible:foreground")});
  const auto choose = [&](const char* tab) {
    home.railButton(QString::fromLatin1(tab))->click();
    drainEvents(30);
  };
  choose("tab_todo");
  choose("tab_calendar");
  choose("tab_overview");
  choose("tab_todo");
  EXPECT_EQ(seen, (QStringList{QStringLiteral("schedule:visible:foreground"), QStringLiteral("todo:visible:foreground")}));
  // The next day each is reported once more, also when a hook shows the tab.
  f.clock->advanceMillis(qint64(24) * 3600 * 1000);
  home.switchTab(QStringLiteral("calendar"));
  drainEvents(30);
  choose("tab_todo");
  choose("tab_calendar");
  EXPECT_EQ(seen, (QStringList{QStringLiteral("schedule:visible:foreground"), QStringLiteral("todo:visible:foreground"),
                               QStringLiteral("schedule:visible:foreground"), QStringLiteral("todo:visible:foreground")}));
}

TEST(HomePage, SwitchTabHookTakesIdsAndIgnoresEmptyOnes) {
  HomeFixture f;
  f.make();
  auto& hooks = f.engine.get<HomePageHooks>();
  ASSERT_TRUE(hooks.switchTabCallback);
  const struct {
    const char* id;
    int tab;
  } cases[] = {{"todo", 3}, {"", 3}, {"almanac", 1}, {"course", 2}, {"unknown", 0}, {"Note", 0}, {"record", 5}};
  for (const auto& c : cases) {
    hooks.switchTabCallback(QString::fromLatin1(c.id));
    EXPECT_EQ(f.home->selectedTab(), c.tab) << c.id;
  }
}

TEST(HomePage, PagesAreKeptAliveAndHiddenOnesKeepTheirSizeUntilShown) {
  HomeFixture f(Json{{"lastDesktopTabId", "note"}});
  HomePage& home = f.make();
  QWidget* todo = home.page(HomeTabs::todo);
  QWidget* note = home.page(HomeTabs::note);
  const QSize before = todo->size();
  f.window->resize(1500, 900);
  home.setGeometry(f.window->rect());
  drainEvents();
  EXPECT_NE(note->size(), before);     // the visible page follows the window
  EXPECT_EQ(todo->size(), before);     // the hidden one is not laid out again
  home.selectTab(HomeTabs::todo);
  EXPECT_EQ(home.page(HomeTabs::todo), todo);  // the same page object
  EXPECT_EQ(todo->size(), note->size());        // laid out at the new size now
}

// Only the tab shown at start is made with the home page; the others wait
// until their tab is opened, or their page asked for.
TEST(HomePage, ATabsPageIsMadeWhenItIsFirstOpened) {
  HomeFixture f(Json{{"lastDesktopTabId", "note"}});
  HomePage& home = f.make();
  const auto& pages = home.pageStack()->pages();
  for (int i = 0; i < HomeTabs::count; ++i) EXPECT_EQ(pages[i].isNull(), i != HomeTabs::note) << i;
  home.selectTab(HomeTabs::todo);
  ASSERT_FALSE(pages[HomeTabs::todo].isNull());
  EXPECT_TRUE(pages[HomeTabs::todo]->isVisible());
  EXPECT_FALSE(pages[HomeTabs::note]->isVisible());
  EXPECT_TRUE(pages[HomeTabs::record].isNull());
  QWidget* record = home.page(HomeTabs::record);
  ASSERT_NE(record, nullptr);
  EXPECT_FALSE(record->isVisible());
  EXPECT_EQ(record->objectName(), QStringLiteral("page_record"));
}

TEST(HomePage, TheNewEventButtonShowsOnlyOnTheCalendarOutsideShareSelection) {
  HomeFixture f;
  HomePage& home = f.make();
  EXPECT_TRUE(home.createFab()->isVisible());
  home.handleCalendarShareSelectionModeChanged(true);
  EXPECT_FALSE(home.createFab()->isVisible());
  home.handleCalendarShareSelectionModeChanged(false);
  home.selectTab(HomeTabs::todo);
  EXPECT_FALSE(home.createFab()->isVisible());
}

// The new-event button and the create hooks open the real creation sheet: the
// button on its event tab, the to-do hook on the to-do tab, replacing a sheet
// that is still open.
TEST(HomePage, CreateCommandsOpenTheCreationSheet) {
  HomeFixture f;
  HomePage& home = f.make();
  auto openSheets = [&] {
    QList<CreateScheduleTabContainer*> out;
    for (auto* sheet : f.window->findChildren<CreateScheduleTabContainer*>())
      if (sheet->isVisible()) out << sheet;
    return out;
  };
  QTest::mouseClick(home.createFab(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return openSheets().size() == 1; }));
  EXPECT_EQ(openSheets().first()->currentIndex(), 0);
  OvModalDialog::of(openSheets().first())->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return openSheets().isEmpty(); }));

  home.openCreateScheduleDesktop(0);
  ASSERT_TRUE(waitUntil([&] { return openSheets().size() == 1; }));
  EXPECT_TRUE(home.createScheduleOpen());
  home.openCreateScheduleDesktop(1);
  ASSERT_TRUE(waitUntil([&] { return openSheets().size() == 1 && openSheets().first()->currentIndex() == 1; }));
  OvModalDialog::of(openSheets().first())->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !home.createScheduleOpen(); }));
}

TEST(HomePage, RailHasTheAssistantOnlyWhileTheRemoteConfigurationEnablesIt) {
  HomeFixture f;
  HomePage& home = f.make();
  EXPECT_TRUE(home.railButton(QStringLiteral("ai"))->isVisible());
  home.setAiEnabled(false);
  EXPECT_FALSE(home.railButton(QStringLiteral("ai"))->isVisible());
  EXPECT_EQ(home.railButton(QStringLiteral("tools"))->accessibleName(), QStringLiteral("工具箱"));
}

// The rail's sync status button draws its cloud at 20 (its top-left corner,
// clear of the status badge, is the cloud glyph at 20), where it drew it at 22.
TEST(HomePage, TheRailsSyncButtonDrawsItsCloudAt20) {
  HomeFixture f;
  HomePage& home = f.make();
  DesktopRailButton* sync = home.railButton(QStringLiteral("sync_status"));
  ASSERT_NE(sync, nullptr);
  drainEvents(20);
  // The button's own painting alone, on transparency (no window background).
  QImage shown(sync->size(), QImage::Format_ARGB32_Premultiplied);
  shown.fill(Qt::transparent);
  sync->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
  const ColorScheme& s = f.engine.get<ThemeProvider>().scheme();
  const QColor ink = colorops::at(s.onPrimaryContainer.isValid() ? s.onPrimaryContainer : s.onPrimary, 0.70);
  QImage expected(shown.size(), QImage::Format_ARGB32_Premultiplied);
  expected.setDevicePixelRatio(shown.devicePixelRatio());
  expected.fill(Qt::transparent);
  {
    QPainter p(&expected);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(QRectF(sync->rect()).center() - QPointF(10, 10), QSizeF(20, 20));
    paintMaterialIcon(p, QStringLiteral("cloud_outlined"), square, 20, ink);
  }
  // Left of and above the badge (which starts 12 in from the square's right and 14 up from its bottom).
  const qreal dpr = shown.devicePixelRatio();
  const QPointF centre = QRectF(sync->rect()).center();
  const int right = int((centre.x() - 2) * dpr), bottom = int((centre.y() - 4) * dpr);
  int differing = 0, inked = 0;
  for (int y = 0; y < bottom; ++y)
    for (int x = 0; x < right; ++x) {
      if (shown.pixel(x, y) != expected.pixel(x, y)) ++differing;
      if (qAlpha(expected.pixel(x, y)) > 0) ++inked;
    }
  EXPECT_GT(inked, 0);  // the compared corner holds part of the cloud
  EXPECT_EQ(differing, 0);
}

// Each rail button wears the icon its row names, outlined where the row says so
// (the calendar tab wore the filled calendar). A button not selected is drawn
// as its icon alone, 21 across in the rail's ink, so its picture is compared.
TEST(HomePage, EveryRailButtonWearsItsIcon) {
  const struct {
    const char* key;
    const char* icon;
    const char* shownTab;  // selected meanwhile, so that this one is not
  } rows[] = {{"tab_overview", "dashboard_outlined", "tab_record"},
              {"tab_calendar", "calendar_today_outline", "tab_record"},
              {"tab_todo", "check_circle_outlined", "tab_record"},
              {"tab_note", "sticky_note_2_outlined", "tab_record"},
              {"tab_record", "history", "tab_overview"},
              {"search", "search", "tab_record"},
              {"tools", "apps_outlined", "tab_record"},
              {"settings", "settings_outlined", "tab_record"}};
  HomeFixture f;
  HomePage& home = f.make();
  const ColorScheme& s = f.engine.get<ThemeProvider>().scheme();
  const QColor ink = colorops::at(s.onPrimaryContainer.isValid() ? s.onPrimaryContainer : s.onPrimary, 0.70);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    home.railButton(QString::fromLatin1(row.shownTab))->click();
    drainEvents(20);
    DesktopRailButton* button = home.railButton(QString::fromLatin1(row.key));
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->isSelected());
    QImage shown(button->size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    button->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage expected(shown.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
      QPainter p(&expected);
      p.setRenderHint(QPainter::Antialiasing);
      paintMaterialIcon(p, QString::fromLatin1(row.icon), QRectF(button->rect()), 21, ink);
    }
    int differing = 0, inked = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        if (shown.pixel(x, y) != expected.pixel(x, y)) ++differing;
        if (qAlpha(expected.pixel(x, y)) > 0) ++inked;
      }
    EXPECT_GT(inked, 0);
    EXPECT_EQ(differing, 0);
  }
}

TEST(HomePage, TitleStripDoubleClickTogglesMaximise) {
  HomeFixture f;
  HomePage& home = f.make();
  // Two presses 250 ms apart at y 10 maximise; 400 ms apart, or at y 40, or with
  // the secondary button, nothing.
  home.onTitleBarPress(Qt::LeftButton, 10, 1000);
  home.onTitleBarPress(Qt::LeftButton, 10, 1400);
  EXPECT_FALSE(f.window->isMaximized());
  home.onTitleBarPress(Qt::LeftButton, 40, 1500);
  home.onTitleBarPress(Qt::LeftButton, 40, 1550);
  home.onTitleBarPress(Qt::RightButton, 10, 1600);
  EXPECT_FALSE(f.window->isMaximized());
  home.onTitleBarPress(Qt::LeftButton, 10, 1650);
  EXPECT_TRUE(f.window->isMaximized());
}

// Real presses: two quick ones in the top 32 px of any tab's page maximise,
// wherever they land (the page's ground, its title, a control of its header).
TEST(HomePage, APressPairInTheTopStripOfEveryTabTogglesMaximise) {
  HomeFixture f;
  HomePage& home = f.make();
  auto* workspace = home.findChild<QWidget*>(QStringLiteral("workspace"));
  ASSERT_NE(workspace, nullptr);
  for (int tab = 0; tab < HomeTabs::count; ++tab) {
    home.selectTab(tab);
    drainEvents(50);
    // Within the offscreen screen's 800 px, which a maximised window takes.
    for (const int x : {40, 300, 600}) {
      // Through the window, as the pointer's presses come.
      const QPoint at = workspace->mapTo(f.window.get(), QPoint(x, 10));
      QWidget* target = f.window->childAt(at);
      ASSERT_NE(target, nullptr) << "tab " << tab << " x " << x << " at " << at.x() << "," << at.y() << " window "
                                 << f.window->width() << "x" << f.window->height();
      const bool before = f.window->isMaximized();
      for (int i = 0; i < 2; ++i) {
        QTest::mousePress(f.window->windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(f.window->windowHandle(), Qt::LeftButton, {}, at);
      }
      drainEvents(10);
      EXPECT_NE(f.window->isMaximized(), before)
          << "tab " << tab << " x " << x << " on " << target->metaObject()->className() << " "
          << target->objectName().toStdString();
      // Whatever the presses opened goes, so the next ones land on the page again.
      for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
        popup->close();
      drainEvents(300);  // past the pair window
    }
  }
}

TEST(HomePage, SearchFollowsTheTabTrimmingForPagesButNotForTheCalendar) {
  HomeFixture f(Json{{"lastDesktopTabId", "todo"}});
  auto* todoPage = new SearchablePage;
  f.engine.get<ShellScreens>().tabPages.insert(HomeTabs::todo, [todoPage] { return todoPage; });
  HomePage& home = f.make();
  home.openDesktopSearchBox();
  ASSERT_NE(home.searchField(), nullptr);
  EXPECT_EQ(home.searchHint(), QStringLiteral("搜索待办"));
  EXPECT_EQ(home.searchField()->placeholderText(), QStringLiteral("搜索待办"));
  home.searchField()->setText(QStringLiteral("  买菜 "));
  EXPECT_EQ(todoPage->keywords.last(), QStringLiteral("买菜"));
  EXPECT_TRUE(home.railButton(QStringLiteral("search"))->isSelected());
  home.submitDesktopSearch();
  drainEvents();
  EXPECT_EQ(OvAnchoredPopover::openOn(&home), nullptr);
  // Reopening shows the previous text; clearing unmarks the rail button at once.
  home.openDesktopSearchBox();
  EXPECT_EQ(home.searchField()->text(), QStringLiteral("  买菜 "));
  home.clearDesktopSearch();
  EXPECT_FALSE(home.railButton(QStringLiteral("search"))->isSelected());
  EXPECT_EQ(todoPage->keywords.last(), QString());

  home.selectTab(HomeTabs::calendar);
  home.setDesktopSearchText(QStringLiteral(" 会议 "));
  EXPECT_EQ(f.engine.get<EventManager>().searchKeyword(), QStringLiteral(" 会议 "));
  home.selectTab(HomeTabs::course);
  EXPECT_EQ(home.searchHint(), QStringLiteral("搜索追踪"));
}

// The records tab takes the box's text as its keyword; a clear of its filters
// ("清除", the banner) empties the box as well.
TEST(HomePage, ClearingTheRecordFiltersEmptiesTheSearchBox) {
  HomeFixture f(Json{{"lastDesktopTabId", "record"}});
  HomePage& home = f.make();
  auto* records = qobject_cast<RecordListPage*>(home.page(HomeTabs::record));
  ASSERT_NE(records, nullptr);
  home.openDesktopSearchBox();
  ASSERT_NE(home.searchField(), nullptr);
  home.searchField()->setText(QStringLiteral(" 体重 "));
  EXPECT_EQ(records->filters().keyword, QStringLiteral("体重"));
  EXPECT_TRUE(home.railButton(QStringLiteral("search"))->isSelected());
  records->clearFilters();
  EXPECT_TRUE(records->filters().keyword.isEmpty());
  EXPECT_TRUE(home.searchField()->text().isEmpty());
  EXPECT_FALSE(home.railButton(QStringLiteral("search"))->isSelected());
}

// The box's clear mark fades in with the first character and out with the
// last over 180 ms; every change of the text is logged with the search state.
TEST(HomePage, TheSearchBoxsClearMarkCrossFadesAndEveryChangeIsLogged) {
  HomeFixture f(Json{{"lastDesktopTabId", "todo"}});
  auto* todoPage = new SearchablePage;
  f.engine.get<ShellScreens>().tabPages.insert(HomeTabs::todo, [todoPage] { return todoPage; });
  HomePage& home = f.make();
  f.engine.get<ThemeProvider>().setAnimationsEnabled(true);
  home.openDesktopSearchBox();
  ASSERT_NE(home.searchField(), nullptr);
  auto* clear = home.searchField()->parentWidget()->findChild<QWidget*>(QStringLiteral("desktop_search_clear"));
  ASSERT_NE(clear, nullptr);
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(clear->graphicsEffect());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->opacity(), 0);
  EXPECT_FALSE(clear->isEnabled());
  auto log = std::make_unique<StdoutCapture>();
  home.searchField()->setText(QStringLiteral("会"));
  home.searchField()->setText(QStringLiteral("会议"));
  EXPECT_TRUE(clear->isEnabled());
  // Halfway through the fade, whenever the loop gets to run its frames.
  QPropertyAnimation* fading = nullptr;
  for (auto* a : clear->findChildren<QPropertyAnimation*>())
    if (a->targetObject() == fade) fading = a;
  ASSERT_NE(fading, nullptr);
  EXPECT_EQ(fading->state(), QAbstractAnimation::Running);
  EXPECT_EQ(fading->duration(), 180);
  fading->setCurrentTime(90);
  EXPECT_GT(fade->opacity(), 0);
  EXPECT_LT(fade->opacity(), 1);
  EXPECT_TRUE(waitUntil([&] { return fade->opacity() == 1; }));
  home.searchField()->setText(QString());
  const QString written = log->text();
  log.reset();
  EXPECT_FALSE(clear->isEnabled());
  EXPECT_TRUE(waitUntil([&] { return fade->opacity() == 0; }));
  EXPECT_EQ(written.count(QStringLiteral("Search active: true\n")), 2) << written.toStdString();
  EXPECT_EQ(written.count(QStringLiteral("Search active: false\n")), 1) << written.toStdString();
}

// The rail's popovers fade in with their barrier, the search box over 220 ms and
// the tools over 200 ms; without animations they are there at once.
TEST(HomePage, TheRailsPopoversFadeInOverTheirTransition) {
  for (const bool animated : {true, false}) {
    SCOPED_TRACE(animated ? "animated" : "at once");
    HomeFixture f;
    f.engine.get<ThemeProvider>().setAnimationsEnabled(animated);
    HomePage& home = f.make();
    home.selectTab(HomeTabs::todo);
    const struct {
      std::function<void()> open;
      int ms;
    } cases[] = {{[&] { home.openDesktopSearchBox(); }, 220}, {[&] { home.openToolsPopover(); }, 200}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.ms);
      c.open();
      auto* popover = OvAnchoredPopover::openOn(&home);
      ASSERT_NE(popover, nullptr);
      EXPECT_EQ(popover->options().transitionMs, c.ms);
      auto* fade = popover->findChild<QVariantAnimation*>(QStringLiteral("popover_fade"));
      if (animated) {
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->duration(), c.ms);
        EXPECT_LT(popover->windowOpacity(), 0.5);
        EXPECT_TRUE(waitUntil([&] { return popover->windowOpacity() == 1.0; }, 3000));
      } else {
        EXPECT_EQ(fade, nullptr);
        EXPECT_EQ(popover->windowOpacity(), 1.0);
      }
      const QPointer<OvAnchoredPopover> gone(popover);
      popover->close();
      ASSERT_TRUE(waitUntil([&] { return !gone; }));
    }
  }
}

TEST(HomePage, ToolsPopoverOpensBesideTheRailButtonAndItsToolsOpenTheirPages) {
  HomeFixture f;
  HomePage& home = f.make();
  home.openToolsPopover();
  auto* popover = OvAnchoredPopover::openOn(&home);
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->width(), 304);
  EXPECT_EQ(popover->height(), 430);
  auto* body = popover->findChild<QWidget*>(QStringLiteral("tools_popover_body"));
  ASSERT_NE(body, nullptr);
  // The installed tools in the popover's own order, whatever order their
  // subsystems registered them in.
  const auto cells = body->findChildren<QAbstractButton*>();
  // Without a share panel there is no picking of schedules to share.
  ASSERT_EQ(cells.size(), 16);
  QStringList labels;
  for (auto* cell : cells) labels << cell->text();
  EXPECT_EQ(labels, (QStringList{QStringLiteral("课程表"), QStringLiteral("生日"), QStringLiteral("纪念日"), QStringLiteral("倒数日"),
                                 QStringLiteral("近期事件"), QStringLiteral("节日"), QStringLiteral("节气"), QStringLiteral("节假日"),
                                 QStringLiteral("排班日历"), QStringLiteral("生理周期"), QStringLiteral("抢票日历"),
                                 QStringLiteral("天气预报"), QStringLiteral("老黄历"), QStringLiteral("择吉日"),
                                 QStringLiteral("日期计算"), QStringLiteral("关联账号")}));
  for (auto* cell : body->findChildren<ToolCell*>())
    EXPECT_TRUE(findMaterialIcon(cell->entry().icon).has_value()) << cell->entry().icon.toStdString();
  cells[5]->click();  // "节日": its page in a dialog
  drainEvents();
  auto* festival = f.window->findChild<QWidget*>(QStringLiteral("tool_dialog"));
  ASSERT_NE(festival, nullptr);
  EXPECT_NE(festival->findChild<UpcomingPage*>(), nullptr);
  delete festival;

  // A tool by id: the overview tab first, then its page in a 520 × 560 dialog.
  f.engine.get<HomePageHooks>().openToolPageCallback(QStringLiteral("solar_terms"));
  EXPECT_EQ(home.selectedTab(), HomeTabs::overview);
  drainEvents(50);
  auto* dialog = f.window->findChild<QWidget*>(QStringLiteral("tool_dialog"));
  ASSERT_NE(dialog, nullptr);
  auto* page = dialog->findChild<UpcomingPage*>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->parentWidget()->size(), QSize(520, 560));
  // The tool's further pages stay inside its dialog.
  OvNavigator* inDialog = OvNavigator::of(page);
  ASSERT_NE(inDialog, nullptr);
  EXPECT_TRUE(dialog->isAncestorOf(inDialog));
  EXPECT_NE(inDialog, home.navigator());
}

TEST(HomePage, AFullPageCoversTheWorkspaceUntilATabIsChosen) {
  ShellFixture f;
  HomePage home(f.engine);
  home.resize(1280, 800);
  home.show();
  ASSERT_NE(OvNavigator::of(home.pageStack()), nullptr);
  auto* full = new QLabel(QStringLiteral("full page"));
  OvNavigator::of(home.pageStack())->push(full);
  EXPECT_TRUE(full->isVisible());
  EXPECT_FALSE(home.pageStack()->isVisible());
  home.selectTab(HomeTabs::calendar);
  EXPECT_EQ(home.navigator()->depth(), 1);
  EXPECT_TRUE(home.pageStack()->isVisible());
}

TEST(HomePage, ToolsAndSettingsNobodyInstalledAreNotOffered) {
  ShellFixture f;
  QWidget window;
  window.resize(1280, 800);
  auto* home = new HomePage(f.engine, &window);
  home->setGeometry(window.rect());
  window.show();
  EXPECT_FALSE(home->railButton(QStringLiteral("tools"))->isVisible());
  EXPECT_FALSE(home->railButton(QStringLiteral("settings"))->isVisible());
  home->openSettingsDialog();
  EXPECT_FALSE(home->settingsDialogOpen());
  home->openToolPage(QStringLiteral("festival"));
  drainEvents(50);
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("tool_dialog")), nullptr);
}

TEST(HomePage, ToolsPopoverHeightFollowsTheWindow) {
  EXPECT_EQ(toolsPopoverHeight(400), 368);
  EXPECT_EQ(toolsPopoverHeight(900), 430);
  EXPECT_EQ(toolsPopoverHeight(280), 260);
}

// The settings dialog over the main window at its usual size and at its
// smallest width, light and dark: the whole card, centred over the dimmed window.
TEST(HomePage, SettingsDialogOverAWideAndTheNarrowestWindow) {
  for (bool dark : {false, true}) {
    for (const QSize size : {QSize(1280, 800), QSize(900, 620)}) {
      HomeFixture f;
      f.engine.get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
      HomePage& home = f.make(size);
      home.openSettingsDialog();
      auto* dialog = f.window->findChild<OvModalDialog*>(QStringLiteral("settings_dialog"));
      ASSERT_NE(dialog, nullptr);
      drainEvents(150);
      EXPECT_EQ(dialog->size(), size) << "the barrier covers the window";
      const QRect card = dialog->card()->geometry();
      EXPECT_EQ(card.size(), QSize(640, 560));
      EXPECT_LE(std::abs(card.center().x() - dialog->rect().center().x()), 1);
      EXPECT_LE(std::abs(card.center().y() - dialog->rect().center().y()), 1);
      saveScreenshot(dialog,
                     QStringLiteral("settings_dialog_%1x%2_%3")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")),
                     f.engine.get<ThemeProvider>().scheme().surface);
    }
  }
}

TEST(HomePage, SettingsOpenOnceAndReopenAtAnotherSection) {
  HomeFixture f;
  HomePage& home = f.make();
  home.openSettingsDialog();
  home.openSettingsDialog();
  EXPECT_EQ(f.window->findChildren<QWidget*>(QStringLiteral("settings_dialog")).size(), 1);
  EXPECT_TRUE(home.settingsDialogOpen());
  f.engine.get<HomePageHooks>().openTrayClockSettingsCallback();
  drainEvents(50);
  EXPECT_TRUE(home.settingsDialogOpen());
  EXPECT_EQ(home.settingsDialogIndex(), 9);  // the assistant is on: one more section first
}

// The shift tool hook shows the enabled plan's calendar, whatever plan it was
// given; without an enabled plan, the shift tool's entry page.
TEST(HomePage, TheShiftToolHookOpensTheEnabledPlan) {
  HomeFixture f;
  HomePage& home = f.make();
  auto& hooks = f.engine.get<HomePageHooks>();
  const DateTime day = DateTime::local(2026, 4, 8);
  const auto shownPage = [&]() -> ArrangeWidgetPage* {
    drainEvents(400);  // an earlier tool dialog has closed by then
    ArrangeWidgetPage* shown = nullptr;
    for (QWidget* dialog : f.window->findChildren<QWidget*>(QStringLiteral("tool_dialog")))
      if (dialog->isVisible()) shown = dialog->findChild<ArrangeWidgetPage*>();
    return shown;
  };
  hooks.openArrangeToolCallback(7, day);
  ArrangeWidgetPage* page = shownPage();
  ASSERT_NE(page, nullptr);
  EXPECT_NE(qobject_cast<ArrangePage*>(page), nullptr) << "no enabled plan: the entry page";

  auto& plans = f.engine.get<ArrangeManager>();
  bool initialised = false;
  plans.init([&](const QString&) { initialised = true; });
  ASSERT_TRUE(waitUntil([&] { return initialised; }));
  ArrangeItem plan;
  plan.name = QStringLiteral("早晚班");
  plan.enable = true;
  plan.startYear = 2026, plan.startMonth = 3, plan.startDay = 1;
  plan.endYear = 2026, plan.endMonth = 12, plan.endDay = 31;
  plan.workList = {WorkItem(1, QStringLiteral("早班"), 0xFF3B82F6, -1, -1, -1, -1, 1)};
  qint64 created = 0;
  plans.create(plan, [&](ArrangeItem made, QString) { created = made.id; }, false);
  ASSERT_TRUE(waitUntil([&] { return created > 0 && plans.getEnableItem(); }));
  for (const std::optional<int> given : {std::optional<int>(), std::optional<int>(int(created) + 100)}) {
    hooks.openArrangeToolCallback(given, day);
    page = shownPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(qobject_cast<ArrangePage*>(page), nullptr) << "the shift calendar, not the entry page";
    ASSERT_TRUE(page->shownPlan());
    EXPECT_EQ(page->shownPlan()->id, created);
    EXPECT_EQ(page->selected(), QDate(2026, 4, 8));
  }
  EXPECT_EQ(home.selectedTab(), HomeTabs::overview);
}

TEST(HomePage, HooksReachTheHomePageOnlyWhileItLives) {
  HomeFixture f;
  auto& hooks = f.engine.get<HomePageHooks>();
  EXPECT_FALSE(hooks.homePageReady());
  hooks.openSettingsDialogCallback();  // no home page yet: nothing happens
  HomePage& home = f.make();
  EXPECT_TRUE(hooks.homePageReady());
  hooks.openSettingsDialogCallback();
  EXPECT_TRUE(home.settingsDialogOpen());
  f.window.reset();
  EXPECT_FALSE(hooks.homePageReady());
  hooks.switchTabCallback(QStringLiteral("todo"));
  hooks.openToolPageCallback(QStringLiteral("festival"));
  EXPECT_TRUE(hooks.trayPositionProvider);
}

}  // namespace

namespace {

// A tool page asked for from elsewhere (another window, a link) closes every dialog
// over the window first, the settings and an untouched editor included, so it never
// opens above an older one; an editor holding typed text stays, and the tool opens
// above it. Only tool dialogs closed before, under the settings they opened above.
TEST(HomePage, AToolPageRequestClosesTheDialogsOverTheWindowButKeepsATypedDraft) {
  HomeFixture f;
  HomePage& home = f.make();
  auto& hooks = f.engine.get<HomePageHooks>();
  const auto visibleDialogs = [&] {
    QStringList names;
    for (auto* d : f.window->findChildren<OvModalDialog*>(Qt::FindDirectChildrenOnly))
      if (d->isVisible()) names << d->objectName();
    return names;
  };
  home.openSettingsDialog();
  drainEvents(50);
  ASSERT_TRUE(home.settingsDialogOpen());
  hooks.openToolPageCallback(QStringLiteral("festival"));
  drainEvents(100);
  EXPECT_FALSE(home.settingsDialogOpen());
  EXPECT_EQ(visibleDialogs(), QStringList{QStringLiteral("tool_dialog")});

  home.dismissWidgetDialogs();
  drainEvents(50);
  EXPECT_TRUE(visibleDialogs().isEmpty());
  home.openCreateScheduleDesktop(0);
  drainEvents(50);
  ASSERT_TRUE(home.createScheduleOpen());
  hooks.openToolPageCallback(QStringLiteral("festival"));
  drainEvents(100);
  EXPECT_FALSE(home.createScheduleOpen()) << "nothing typed: the editor closes";

  home.dismissWidgetDialogs();
  drainEvents(50);
  home.openCreateScheduleDesktop(0);
  drainEvents(50);
  OvModalDialog* sheet = nullptr;
  for (auto* d : f.window->findChildren<OvModalDialog*>(Qt::FindDirectChildrenOnly))
    if (d->isVisible()) sheet = d;
  ASSERT_NE(sheet, nullptr);
  QLineEdit* title = nullptr;
  for (auto* e : sheet->findChildren<QLineEdit*>())
    if (e->isVisible() && !title) title = e;
  ASSERT_NE(title, nullptr);
  title->setText(QStringLiteral("买菜"));
  hooks.openToolPageCallback(QStringLiteral("festival"));
  drainEvents(100);
  EXPECT_TRUE(home.createScheduleOpen()) << "what was typed is never lost";
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(visibleDialogs().last(), QStringLiteral("tool_dialog"));
}

// A link from a desktop widget or a file opened with the app lands on the home
// page itself: whatever stands over the window closes first, on every road — the
// links that only switch a tab as well as those that open a detail or a tool, and
// the import of a file —, except an editor holding typed text.
TEST(HomePage, ALinkOrAFileFromOutsideClosesTheDialogsOverTheWindowFirst) {
  HomeFixture f(Json{{"policiesAccepted", true}});
  HomePage& home = f.make();
  auto& state = f.engine.get<RootAppState>();
  state.start();
  ASSERT_TRUE(waitUntil([&] { return f.engine.get<AppStartup>().finished(); }, 10000));
  state.onSplashReady();
  auto& requests = f.engine.get<ExternalOpenRequests>();
  ASSERT_TRUE(requests.ready());
  std::optional<bool> settingsOpenAtImport;
  requests.showImport = [&](const IcsFileImportRequest&, std::function<void()> done) {
    settingsOpenAtImport = home.settingsDialogOpen();
    done();
    return true;
  };
  const struct {
    const char* link;  // empty: a file opened with the app
    int tab;
  } cases[] = {
      {"tavurion://message?type=course&homeWidget", HomeTabs::course},
      {"tavurion://message?type=todo&homeWidget", HomeTabs::todo},
      {"tavurion://message?type=event&id=x&homeWidget", HomeTabs::calendar},
      {"tavurion://message?type=holiday&year=2026&month=3&day=12", HomeTabs::calendar},
      {"tavurion://message?type=whatever", HomeTabs::calendar},
      {"", HomeTabs::calendar},
  };
  int n = 0;
  for (const auto& c : cases) {
    const QString link = QString::fromLatin1(c.link);
    home.selectTab(HomeTabs::note);
    home.openSettingsDialog();
    drainEvents(50);
    ASSERT_TRUE(home.settingsDialogOpen()) << c.link;
    settingsOpenAtImport.reset();
    f.clock->advanceMillis(2000);  // no two requests within a second
    if (link.isEmpty())
      requests.enqueueIcsFileImport({QStringLiteral("/tmp/f%1.ics").arg(++n), std::nullopt, std::nullopt});
    else
      requests.enqueueWidgetOpenUrl(link);
    EXPECT_TRUE(waitUntil([&] { return home.selectedTab() == c.tab && (!link.isEmpty() || settingsOpenAtImport); }, 2000))
        << c.link;
    EXPECT_FALSE(home.settingsDialogOpen()) << c.link;
    if (link.isEmpty()) EXPECT_EQ(settingsOpenAtImport, std::optional<bool>(false));
  }

  // What was typed is never lost: the editor stays, and the tab still changes under it.
  home.openCreateScheduleDesktop(0);
  drainEvents(50);
  OvModalDialog* sheet = nullptr;
  for (auto* d : f.window->findChildren<OvModalDialog*>(Qt::FindDirectChildrenOnly))
    if (d->isVisible()) sheet = d;
  ASSERT_NE(sheet, nullptr);
  QLineEdit* title = nullptr;
  for (auto* e : sheet->findChildren<QLineEdit*>())
    if (e->isVisible() && !title) title = e;
  ASSERT_NE(title, nullptr);
  title->setText(QStringLiteral("买菜"));
  f.clock->advanceMillis(2000);
  requests.enqueueWidgetOpenUrl(QStringLiteral("tavurion://message?type=todo"));
  EXPECT_TRUE(waitUntil([&] { return home.selectedTab() == HomeTabs::todo; }, 2000));
  EXPECT_TRUE(home.createScheduleOpen());
  EXPECT_TRUE(sheet->isVisible());
}

TEST(HomePage, TheNotesTabShowsTheNoteListFedByTheSearchBox) {
  HomeFixture f(Json{{"lastDesktopTabId", "note"}});
  HomePage& home = f.make();
  auto* page = home.page(HomeTabs::note)->findChild<NoteListPage*>();
  ASSERT_NE(page, nullptr);
  home.setDesktopSearchText(QStringLiteral(" 周报 "));
  EXPECT_EQ(page->state().searchKeyword, QStringLiteral("周报"));
  // Choosing a group drops the keyword, and the home page's box follows.
  page->selectGroup(QString());
  EXPECT_EQ(page->state().searchKeyword, QString());
  EXPECT_EQ(home.desktopSearchText(), QString());
}

}  // namespace
