#pragma once

// Every screen a user reaches from the main window, in one list, and a walk that
// opens each in turn and hands every window then shown to a visitor. The page
// walk (page_walk_test.cpp) looks at each with screen_checks.h; other tests can
// drive the same list (a sweep, the keyboard's roads):
//
//   RunningApp app;  ASSERT_TRUE(app.startHome());  app.window.show();
//   PageWalker walker(app);
//   walker.walk([&](const QString& stop, QWidget* window) { ... });
//   walker.visited();  // the stops it opened, in order

#include "app/home_tabs.h"
#include "app/shell_screens.h"
#include "app/ui/home_page.h"
#include "calendar/event/event_manager.h"
#include "calendar/ui/calendar_page.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_anchored_popover.h"
#include "remote_config/remote_config_manager.h"
#include "running_app.h"
#include "settings/ui/settings_page.h"
#include "support/event_loop.h"

#include <QApplication>
#include <QTest>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class PageWalker final {
 public:
  // One place to open: a name ("tab:todo", "calendar:week", "settings:外观",
  // "tool:festival", "sheet:1", "popover:tools") and how to open it on the home page.
  struct Stop {
    QString name;
    std::function<void(HomePage&)> open;
  };

  explicit PageWalker(RunningApp& app) : _app(app) {}

  // Every stop, in the walk's order: the six tabs, the calendar's six views, every
  // section of the settings, every listed tool that opens a page of its own, the
  // creation sheet on each of its tabs, and the tools and search pop-overs.
  [[nodiscard]] std::vector<Stop> stops() const {
    std::vector<Stop> list;
    for (int tab = 0; tab < HomeTabs::count; ++tab)
      list.push_back({QStringLiteral("tab:") + HomeTabs::tabIdForIndex(tab).value_or(QString()),
                      [tab](HomePage& home) { home.selectTab(tab); }});
    const std::pair<CalendarView, const char*> views[] = {
        {CalendarView::day, "day"},   {CalendarView::days3, "days3"}, {CalendarView::week, "week"},
        {CalendarView::month, "month"}, {CalendarView::year, "year"},  {CalendarView::list, "list"}};
    Engine* engine = &_app.engine;
    for (const auto& [view, name] : views)
      list.push_back({QStringLiteral("calendar:") + QLatin1String(name), [engine, view](HomePage& home) {
                        home.selectTab(HomeTabs::calendar);
                        drainEvents();
                        if (CalendarPage* page = engine->get<CalendarPageKey>().page) page->selectView(view);
                      }});
    const QStringList sections = SettingsPage::sectionNames(_app.engine.get<RemoteConfigManager>().aiEnabled());
    for (int i = 0; i < sections.size(); ++i)
      list.push_back({QStringLiteral("settings:") + sections[i], [i](HomePage& home) { home.openSettingsDialog(i); }});
    for (const ShellScreens::Tool& tool : _app.engine.get<ShellScreens>().tools)
      if (tool.listed && tool.page && !tool.open)
        list.push_back({QStringLiteral("tool:") + tool.id, [id = tool.id](HomePage& home) { home.openToolPage(id); }});
    // The holiday page as a page of its own, as the upcoming festivals open it.
    list.push_back({QStringLiteral("page:holidays"), [](HomePage& home) {
                      home.openToolPage(QStringLiteral("festival"));
                      drainEvents(300);
                      for (QWidget* top : QApplication::topLevelWidgets())
                        for (QWidget* w : top->findChildren<QWidget*>())
                          if (w->isVisible() && w->accessibleName() == QStringLiteral("管理节日")) {
                            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
                            return;
                          }
                    }});
    for (int tab = 0; tab < 4; ++tab)
      list.push_back({QStringLiteral("sheet:%1").arg(tab), [tab](HomePage& home) { home.openCreateScheduleDesktop(tab); }});
    list.push_back({QStringLiteral("popover:tools"), [](HomePage& home) { home.openToolsPopover(); }});
    list.push_back({QStringLiteral("popover:search"), [](HomePage& home) {
                      home.selectTab(HomeTabs::todo);
                      drainEvents();
                      home.openDesktopSearchBox();
                    }});
    return list;
  }

  // Opens each stop whose name `only` accepts (all by default; the environment's
  // ORUVELIA_WALK_ONLY keeps the stops whose names hold its text), lets it settle, hands
  // each shown window (the main window first, then the dialogs and pop-overs over
  // it) to `visit`, and closes what it opened.
  void walk(const std::function<void(const QString& stop, QWidget* window)>& visit,
            const std::function<bool(const QString& stop)>& only = {}) {
    for (const Stop& stop : stops()) {
      if (const QString o = qEnvironmentVariable("ORUVELIA_WALK_ONLY"); !o.isEmpty() && !stop.name.contains(o)) continue;
      if (only && !only(stop.name)) continue;
      HomePage* home = _app.app->homePage();
      if (!home) return;
      stop.open(*home);
      drainEvents(250);
      _visited << stop.name;
      visit(stop.name, &_app.window);
      for (QWidget* w : shownWindows()) visit(stop.name, w);
      closeAll();
    }
  }

  // The stops the walks opened, in order.
  [[nodiscard]] const QStringList& visited() const { return _visited; }

  // The windows shown over the main window, in the order they were made.
  [[nodiscard]] std::vector<QWidget*> shownWindows() const {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &_app.window && w->isVisible() && w->windowType() != Qt::ToolTip && !w->inherits("QDesktopScreenWidget"))
        out.push_back(w);
    // Pop-overs are drawn inside the window they open over.
    for (QWidget* w : _app.window.findChildren<QWidget*>())
      if (w->inherits("OvAnchoredPopover") && w->isVisible()) out.push_back(w);
    return out;
  }

  // Closes every dialog and pop-over over the main window.
  void closeAll() {
    for (int round = 0; round < 4; ++round) {
      const auto open = shownWindows();
      if (open.empty()) break;
      for (QWidget* w : open) {
        if (auto* dialog = qobject_cast<OvModalDialog*>(w))
          dialog->closeWith(std::nullopt);
        else if (auto* popover = qobject_cast<OvAnchoredPopover*>(w))
          popover->close();
        else
          w->close();
      }
      drainEvents(60);
    }
  }

 private:
  RunningApp& _app;
  QStringList _visited;
};
