#include "wiring/overview_install.h"

#include "app/home_page_hooks.h"
#include "app/home_tabs.h"
#include "app/shell_screens.h"
#include "almanac/ui/almanac_detail_page.h"
#include "almanac/ui/auspicious_day_detail_page.h"
#include "almanac/ui/cards/date_detail_card_popup.h"
#include "calendar/event/event_manager.h"
#include "arrange/ui/arrange_widget_page.h"
#include "calendar/ui/calendar_page.h"
#include "engine/engine.h"
#include "overview/ui/overview_page.h"
#include "todo/todo_manager.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// The dashboard as the home page's first tab, taking the search command's focus.
class OverviewTabPage final : public OverviewPage, public QuickInputTarget {
 public:
  using OverviewPage::OverviewPage;
  void focusQuickInput() override { OverviewPage::focusQuickInput(); }
};

}  // namespace

void installOverview(Engine& engine) {
  engine.get<ShellScreens>().tabPages.insert(HomeTabs::overview, [&engine]() -> QWidget* {
    auto& hooks = engine.get<HomePageHooks>();
    OverviewPagePorts ports;
    ports.openTab = [&hooks](const QString& id) {
      if (hooks.switchTabCallback) hooks.switchTabCallback(id);
    };
    ports.openTool = [&hooks](const QString& id) {
      if (hooks.openToolPageCallback) hooks.openToolPageCallback(id);
    };
    ports.openCalendarDate = [&engine, &hooks](const DateTime& date) {
      if (hooks.switchTabCallback) hooks.switchTabCallback(QStringLiteral("calendar"));
      // The calendar page is built with its tab; it takes the date a turn later.
      QTimer::singleShot(0, &engine, [&engine, date] {
        if (CalendarPage* page = engine.get<CalendarPageKey>().page) page->navigateTo(date);
      });
    };
    // The full almanac, the shown shift plan's calendar and an activity's good
    // days open over the dashboard in its own dialog.
    auto shown = std::make_shared<QPointer<QWidget>>();
    ports.openArrange = [&engine, shown](std::optional<qint64> plan) {
      if (*shown) showOverviewFeature(engine, *shown, new ArrangeWidgetPage(engine, plan, std::nullopt, true));
    };
    ports.openAlmanac = [&engine, shown](const DateTime& date) {
      if (*shown)
        showOverviewFeature(engine, *shown, new AlmanacDetailPage(engine, DateTriple{date.year(), date.month(), date.day()}));
    };
    ports.openActivity = [&engine, shown](const QString& activity) {
      if (*shown) showOverviewFeature(engine, *shown, new AuspiciousDayDetailPage(engine, std::nullopt, activity, QString()));
    };
    // The progress card's date card opens over the dashboard's own window.
    ports.showDateCard = [&engine, shown](const DateTime& date, std::function<void()> closed) {
      if (!*shown) return;
      std::function<void()> signIn;
      if (engine.get<ShellScreens>().signIn)
        signIn = [&engine, shown] {
          if (*shown) engine.get<ShellScreens>().signIn(*shown, {});
        };
      DateDetailCardPopup::show(engine, *shown, DateTriple{date.year(), date.month(), date.day()},
                                engine.get<EventManager>(), true, std::move(closed), std::move(signIn));
    };
    auto* page = new OverviewTabPage(engine, engine.get<EventManager>(), engine.get<TodoManager>(), std::move(ports));
    *shown = page;
    return page;
  });
}
