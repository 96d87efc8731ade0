// The calendar page's share selection, its toolbar actions and the filter banner.

#include "accounts/calendar_account_manager.h"
#include "app/theme/theme_provider.h"
#include "calendar/built_in_calendar_sources.h"
#include "calendar/calendar_filter_text.h"
#include "calendar/calendar_toolbar_layout.h"
#include "calendar/calendar_view_names.h"
#include "calendar/calendar_world.h"
#include "calendar/event/calendar_event.h"
#include "sharing/calendar_share_basket.h"
#include "sharing/calendar_share_entry.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_fakes.h"
#include "calendar/event/todo_item.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/ui/list_view/event_list_view.h"
#include "calendar/ui/calendar_page.h"
#include "calendar/ui/calendar_toolbar_button.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_filter_active_banner.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "sharing/calendar_share_service.h"
#include "wiring/share_install.h"
#include "support/event_loop.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace {

std::shared_ptr<CalendarEvent> shareEvent(const QString& id) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->title = "评审会 " + id;
  e->start = DateTime::local(2026, 3, 18, 10);
  return e;
}

struct ShareWorld : calendar_test::CalendarPageWorld {
  QList<bool> modeCalls;

  explicit ShareWorld(bool dark = false) : CalendarPageWorld(dark) {
    useAccounts({{"default_account",
                  "我的日历",
                  {{"default_category_work", "default_account", "工作", true, true},
                   {"default_category_personal", "default_account", "个人", true, true}}}});
  }
  // The page reports the mode's end to `modeCalls` as it goes.
  ~ShareWorld() override { window.reset(); }
  CalendarShareBasket& basket() { return engine->get<CalendarShareBasket>(); }
  CalendarPage& make(QSize size = {1180, 760}) {
    CalendarPageOptions o;
    o.onShareSelectionModeChanged = [this](bool on) { modeCalls << on; };
    return CalendarPageWorld::make(std::move(o), size);
  }
  int reported(const QString& action) const { return int(fakes.usage->namedActions("calendar_share").count(action)); }
  // The share feature's dialog, as it installs one.
  void installShareDialog() {
    engine->get<CalendarShareService>().setConfig({QStringLiteral("https://127.0.0.1:9"), {}});
    installSharing(*engine);
    engine->get<CalendarShareEntry>().showShareDialog = [](QWidget*, const auto&, const auto&, auto, auto closed) {
      if (closed) closed();
    };
  }
  QStringList toolbarActions() const {
    QStringList out;
    for (auto* b : page->toolbar()->findChildren<CalendarToolbarButton*>())
      out << b->iconName() + (b->text().isEmpty() ? QString() : ":" + b->text());
    return out;
  }
};

TEST(CalendarShareBasket, ClearCountsOnlyWhenItEmptiesSomething) {
  ShareWorld w;
  int notified = 0;
  QObject::connect(&w.basket(), &CalendarShareBasket::changed, [&] { ++notified; });
  w.basket().clear();
  EXPECT_EQ(w.basket().clearGeneration(), 0);
  EXPECT_EQ(notified, 0);
  auto a = shareEvent("a");
  w.basket().add(a);
  w.basket().add(shareEvent("a"));  // same identity: replaced
  TodoItemFields f;
  f.id = "a";
  f.title = "同 id 的待办";
  w.basket().add(std::make_shared<TodoItem>(f));  // another kind: its own entry
  EXPECT_EQ(w.basket().count(), 2);
  EXPECT_TRUE(w.basket().contains(*a));
  w.basket().remove(*a);
  EXPECT_EQ(w.basket().count(), 1);
  w.basket().clear();
  EXPECT_EQ(w.basket().clearGeneration(), 1);
  EXPECT_EQ(notified, 5);
}

TEST(CalendarShareBasket, BadgesAndToolbarForms) {
  const struct {
    int count;
    const char* badge;
  } badges[] = {{0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {250, "99+"}};
  for (const auto& b : badges) EXPECT_EQ(CalendarShareBasket::badgeText(b.count), QString::fromUtf8(b.badge)) << b.count;
  EXPECT_EQ(calendarShareTooltip(100), "分享日程（已选100条）");
  EXPECT_EQ(calendarMoreActionsTooltip(0), "更多日程操作");
  EXPECT_EQ(calendarShareMenuLabel(100), "分享日程（100）");
  const struct {
    double width;
    CalendarToolbarActionsForm form;
  } forms[] = {{1080, CalendarToolbarActionsForm::expanded},
               {1079.9, CalendarToolbarActionsForm::direct},
               {800, CalendarToolbarActionsForm::direct},
               {799, CalendarToolbarActionsForm::menu}};
  for (const auto& f : forms) EXPECT_EQ(calendarToolbarActionsForm(f.width), f.form) << f.width;
}

TEST(CalendarShareSelection, EnteringTwiceReportsOnceAndRemembersTheListBothTimes) {
  ShareWorld w;
  CalendarPage& page = w.make();
  page.enterShareSelectionMode();
  EXPECT_TRUE(page.shareSelectionMode());
  EXPECT_EQ(page.currentView(), CalendarView::list);
  w.engine->preferences().remove(QString::fromLatin1(CalendarViewMemory::key));
  page.enterShareSelectionMode();
  EXPECT_EQ(w.reported("action_share_enter_selection"), 1);
  EXPECT_EQ(w.engine->preferences().getString(CalendarViewMemory::key), QStringLiteral("list"));
  EXPECT_EQ(w.modeCalls, QList<bool>{true});
  // The toolbar drops its actions while the mode is on.
  EXPECT_TRUE(w.toolbarActions().isEmpty());
}

TEST(CalendarShareSelection, UntickingTheLastItemKeepsTheModeAClearEndsIt) {
  ShareWorld w;
  CalendarPage& page = w.make();
  auto item = shareEvent("a");
  w.basket().add(item);
  page.enterShareSelectionMode();
  auto* finish = page.shareButton()->findChild<QPushButton*>("calendar_share_finish");
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->text(), "分享 1 个");
  EXPECT_TRUE(finish->isEnabled());
  // The wide form carries the share icon before its label.
  EXPECT_FALSE(finish->icon().isNull());
  EXPECT_EQ(finish->iconSize(), QSize(20, 20));
  w.basket().remove(*item);
  EXPECT_TRUE(page.shareSelectionMode());
  finish = page.shareButton()->findChild<QPushButton*>("calendar_share_finish");
  EXPECT_EQ(finish->text(), "选择后分享");
  EXPECT_FALSE(finish->isEnabled());
  w.basket().add(item);
  w.basket().clear();  // a share elsewhere emptied the basket
  EXPECT_FALSE(page.shareSelectionMode());
  EXPECT_EQ(page.currentView(), CalendarView::list);
  EXPECT_EQ(page.shareButton(), nullptr);
  EXPECT_EQ(w.modeCalls, (QList<bool>{true, false}));
}

// Ticking agenda rows in the mode fills the basket the toolbar's share button counts.
TEST(CalendarShareSelection, AgendaCheckboxesFillTheBasketTheShareButtonCounts) {
  ShareWorld w;
  std::optional<QString> added;
  auto event = shareEvent("a");
  event->categoryId = "default_category_work";
  w.engine->get<EventManager>().addEvent(event, [&](const QString& e) { added = e; });
  ASSERT_TRUE(waitUntil([&] { return added.has_value(); }));
  CalendarPage& page = w.make();
  page.enterShareSelectionMode();
  auto* list = page.findChild<EventListView*>();
  ASSERT_NE(list, nullptr);
  std::optional<QRectF> box;
  ASSERT_TRUE(waitUntil([&] { return (box = list->shareCheckboxRect("a")).has_value(); }));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box->center().toPoint());
  EXPECT_EQ(w.basket().count(), 1);
  EXPECT_EQ(w.reported("action_share_add_to_basket"), 1);
  auto* finish = page.shareButton()->findChild<QPushButton*>("calendar_share_finish");
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->text(), "分享 1 个");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->shareCheckboxRect("a")->center().toPoint());
  EXPECT_EQ(w.basket().count(), 0);
  EXPECT_TRUE(page.shareSelectionMode());  // unticking the last item keeps the mode
  finish = page.shareButton()->findChild<QPushButton*>("calendar_share_finish");
  EXPECT_EQ(finish->text(), "选择后分享");
}

TEST(CalendarShareSelection, CancelWithAnEmptyBasketEndsTheModeWithoutAClear) {
  ShareWorld w;
  CalendarPage& page = w.make();
  page.enterShareSelectionMode();
  page.exitShareSelectionMode();
  EXPECT_EQ(w.reported("action_share_cancel_selection"), 1);
  EXPECT_EQ(w.basket().clearGeneration(), 0);
  EXPECT_FALSE(page.shareSelectionMode());
  EXPECT_EQ(w.modeCalls, (QList<bool>{true, false}));
}

TEST(CalendarShareSelection, ShareActionWithAnEmptyBasketEntersTheModeElseOpensTheDialog) {
  ShareWorld w;
  CalendarPage& page = w.make();
  int dialogs = 0;
  w.engine->get<CalendarShareEntry>().showShareDialog = [&](QWidget*, const auto&, const auto&, auto, auto closed) {
    ++dialogs;
    closed();
  };
  page.openCalendarShare();
  EXPECT_TRUE(page.shareSelectionMode());
  EXPECT_EQ(dialogs, 0);
  w.basket().add(shareEvent("a"));
  page.finishShareSelection();
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(page.shareSelectionMode());  // the basket still holds the item
}

TEST(CalendarToolbarActions, FormFollowsTheMainAreaWidth) {
  ShareWorld w;
  w.installShareDialog();
  CalendarPage& page = w.make({1400, 760});
  page.setSidebarCollapsed(true);
  QTest::qWait(20);
  w.basket().add(shareEvent("a"));
  EXPECT_EQ(w.toolbarActions(), (QStringList{"audit:日程检查", "share:分享日程"}));
  for (auto* b : page.toolbar()->findChildren<CalendarToolbarButton*>())
    if (b->iconName() == "share") { EXPECT_EQ(b->toolTip(), "分享日程（已选1条）"); }
  w.window->resize(900, 760);
  page.setGeometry(0, 0, 900, 760);
  QTest::qWait(20);
  EXPECT_EQ(w.toolbarActions(), (QStringList{"audit", "share"}));
  w.window->resize(700, 760);
  page.setGeometry(0, 0, 700, 760);
  QTest::qWait(20);
  EXPECT_EQ(w.toolbarActions(), QStringList{"more"});
  // Its menu: the check, then sharing with the count, each 48 high with its button's icon.
  page.showCalendarActionsMenu();
  OvStyledMenu* menu = page.actionsMenu();
  ASSERT_TRUE(menu);
  const int audit = menu->entryIndexOf(QStringLiteral("audit"));
  const int share = menu->entryIndexOf(QStringLiteral("share"));
  ASSERT_TRUE(audit >= 0 && share > audit);
  EXPECT_EQ(menu->itemAt(share)->label, "分享日程（1）");
  EXPECT_EQ(menu->itemAt(share)->icon.materialName(), "share_outlined");
  EXPECT_EQ(menu->entryRect(audit).height(), 48);
  EXPECT_EQ(menu->entryRect(share).height(), 48);
  menu->dismiss();
}

// Without the share dialog installed, "分享日程" entered a selection whose
// "分享 N 个" could only log that nothing was installed: it is not offered.
TEST(CalendarToolbarActions, SharingIsNotOfferedWithoutItsDialog) {
  ShareWorld w;
  CalendarPage& page = w.make({1400, 760});
  page.setSidebarCollapsed(true);
  const struct {
    int width;
    QStringList actions;
  } cases[] = {{1400, {"audit:日程检查"}}, {900, {"audit"}}, {700, {"more"}}};
  for (const auto& c : cases) {
    w.window->resize(c.width, 760);
    page.setGeometry(0, 0, c.width, 760);
    QTest::qWait(20);
    EXPECT_EQ(w.toolbarActions(), c.actions) << c.width;
  }
  // Once the dialog is installed, the next toolbar offers it.
  w.installShareDialog();
  w.window->resize(1400, 760);
  page.setGeometry(0, 0, 1400, 760);
  QTest::qWait(20);
  EXPECT_EQ(w.toolbarActions(), (QStringList{"audit:日程检查", "share:分享日程"}));
}

TEST(CalendarFilterBanner, NamesTheCalendarsTheViewsAreNarrowedTo) {
  ShareWorld w;
  EXPECT_EQ(calendarFilterBannerText(*w.engine, {}), QString());
  EXPECT_EQ(calendarFilterBannerText(*w.engine, {"gone_calendar"}), "仅显示: gone_calendar");
  EXPECT_EQ(calendarFilterBannerText(*w.engine, {"default_category_personal", "default_category_work"}),
            "筛选中: 工作 · 个人");
  CalendarPage& page = w.make();
  EXPECT_EQ(page.filterBanner(), nullptr);
  w.engine->get<EventManager>().showOnlyCategory("default_category_work");
  QTest::qWait(20);
  ASSERT_NE(page.filterBanner(), nullptr);
  auto* banner = page.filterBanner()->findChild<OvFilterActiveBanner*>();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->text(), "仅显示: 工作");
  EXPECT_EQ(banner->label()->maxLines(), 1);  // one line, cut with "…"
  // Margins 12, 8, 12, 0 around it; 12 by 8 of room inside, the icon 12 in.
  EXPECT_EQ(page.filterBanner()->layout()->contentsMargins(), QMargins(12, 8, 12, 0));
  EXPECT_EQ(banner->layout()->contentsMargins(), QMargins(12 + 16 + 6, 8, 12, 8));
  banner->clearButton()->click();
  QTest::qWait(20);
  EXPECT_EQ(page.filterBanner(), nullptr);
  EXPECT_TRUE(w.engine->get<EventManager>().spotlightCategoryIds().isEmpty());
}

TEST(CalendarShareSelection, Screenshots) {
  for (bool dark : {false, true}) {
    ShareWorld w(dark);
    w.installShareDialog();
    CalendarPage& page = w.make({1240, 760});
    w.engine->get<EventManager>().showOnlyCategory("default_category_work");
    w.basket().add(shareEvent("a"));
    w.basket().add(shareEvent("b"));
    QTest::qWait(30);
    saveScreenshot(w.window.get(), dark ? "calendar_page_toolbar_actions_dark" : "calendar_page_toolbar_actions_light",
                   w.engine->get<ThemeProvider>().scheme().surface);
    page.enterShareSelectionMode();
    QTest::qWait(30);
    saveScreenshot(w.window.get(), dark ? "calendar_page_share_selection_dark" : "calendar_page_share_selection_light",
                   w.engine->get<ThemeProvider>().scheme().surface);
  }
}

}  // namespace
