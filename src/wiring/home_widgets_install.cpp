#include "wiring/home_widgets_install.h"

#include "app/home_page_hooks.h"
#include "app/root_app_state.h"
#include "app/ui/first_paint_watch.h"
#include "app/ui/shell_window.h"
#include "arrange/arrange_manager.h"
#include "calendar/event/event_manager.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "home_widgets/widget_kinds.h"
#include "home_widgets/widget_manager.h"
#include "home_widgets/widget_sections.h"
#include "home_widgets/widget_sources.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// The longest the widgets wait for the home page's first frame.
constexpr int kHomePageFrameLimitMs = 2000;

// The app's lifecycle as the widgets see it: the application losing the focus
// is "inactive" (flush), the main window hidden (to the tray) or the
// application hidden is "background", the application active again "resumed".
class WidgetLifecycle final : public QObject {
 public:
  explicit WidgetLifecycle(Engine& engine) : _widgets(engine.get<WidgetManager>()) {
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (!_widgets.initialized()) return;
      switch (state) {
        case Qt::ApplicationActive: _widgets.updateWidgetOnResume(); break;
        case Qt::ApplicationInactive: _widgets.flushPendingWidgetUpdate(); break;
        case Qt::ApplicationHidden:
        case Qt::ApplicationSuspended: _widgets.updateWidgetOnBackground(); break;
      }
    });
  }
  void watchWindow(QWidget* window) {
    if (!window || window == _window) return;
    if (_window) _window->removeEventFilter(this);
    _window = window;
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _window && event->type() == QEvent::Hide && _widgets.initialized()) _widgets.updateWidgetOnBackground();
    return false;
  }

 private:
  WidgetManager& _widgets;
  QPointer<QWidget> _window;
};

// The home page's part: the data sources, then `init`, after its first frame.
// Until then the stores' changes ask for nothing: the data sources are not set
// yet, and `init` ends in a full update of every kind. A full update is long
// work on this thread, so it waits for the frame that first shows the home page
// (any frame of the main window's root after the home page was asked for), or a
// turn of the event loop when the window is hidden (a launch as login item).
// Under the splash's fade it waits for the fade's end as well: it would take
// the fade's frames, and its passing megabytes would add to the fade's pictures.
void startWhenHomePageShows(Engine& engine) {
  auto& widgets = engine.get<WidgetManager>();
  auto& events = engine.get<EventManager>();
  auto& todos = engine.get<TodoManager>();
  auto* lifecycle = new WidgetLifecycle(engine);
  lifecycle->setParent(&widgets);
  auto begin = [&engine, &widgets, &events, &todos, lifecycle] {
    if (widgets.initialized()) return;
    // Every enabled calendar, whatever the calendar page searches for.
    widgets.eventsInRangeProvider = widgetEventsInRange(engine);
    widgets.allEventsProvider = [&events] { return events.getAllEvents(); };
    // The open to-dos in the store's order: the widgets order them themselves,
    // and the list's own order (tens of thousands sorted) would hold the loop.
    widgets.mainTodosProvider = [&todos] {
      QList<TodoPtr> open;
      for (TodoPtr& t : todos.getAllTodos())
        if (!t->isCompleted) open << std::move(t);
      return open;
    };
    if (QObject* home = engine.get<HomePageHooks>().homePage)
      if (auto* page = qobject_cast<QWidget*>(home)) lifecycle->watchWindow(page->window());
    widgets.init();
  };
  auto start = [&engine, &widgets, begin] {
    auto& root = engine.get<RootAppState>();
    if (!root.splashFading()) return begin();
    QObject::connect(&root, &RootAppState::splashGone, &widgets, begin, Qt::SingleShotConnection);
  };
  QObject::connect(&engine.get<RootAppState>(), &RootAppState::homePageRequested, &widgets, [&engine, &widgets, start] {
    QWidget* root = engine.get<ShellWindow>().root;
    if (!root || !root->isVisible()) {
      QTimer::singleShot(0, &widgets, start);
      return;
    }
    auto* firstFrame = new FirstPaintWatch(root, &widgets);
    QObject::connect(firstFrame, &FirstPaintWatch::painted, &widgets, [firstFrame, start] {
      firstFrame->deleteLater();
      start();
    });
    // A window hidden before it painted still gets its widgets.
    QTimer::singleShot(kHomePageFrameLimitMs, &widgets, start);
  });
}

// The widgets follow the stores' changes (and the signed-in user, which
// touches every kind); the widget manager drops them until it has started.
void followStores(Engine& engine) {
  auto& widgets = engine.get<WidgetManager>();
  QObject::connect(&engine.get<StoreChanges>(), &StoreChanges::changed, &widgets, [&widgets](const StoreChange& change) {
    if (!change.shown) return;
    switch (change.store) {
      case StoreKind::events:
        return widgets.updateForChange(widgetKindSet(EventManager::eventWidgetKinds()));
      case StoreKind::todos:
        return widgets.updateForChange(widgetKindSet(todoWidgetKinds()), true);
      case StoreKind::courses: {
        QSet<QString> kinds = widgetKindSet(courseWidgetKinds());
        kinds.unite(widgetKindSet(EventManager::eventWidgetKinds()));
        return widgets.updateForChange(kinds);
      }
      // Dated notes and every record show on the calendar's days.
      case StoreKind::notes:
        if (change.ranges.isEmpty() && !change.whole) return;
        return widgets.updateForChange(widgetKindSet(EventManager::eventWidgetKinds()));
      case StoreKind::records:
      case StoreKind::recordCategories:
        return widgets.updateForChange(widgetKindSet(EventManager::eventWidgetKinds()));
      case StoreKind::shiftPlans:
        return widgets.updateForChange(widgetKindSet(arrangeWidgetKinds()));
      // The work-state table touches every kind.
      case StoreKind::holidays:
        return widgets.updateForChange(std::nullopt);
      default:
        return;
    }
  });
  QObject::connect(&engine.get<UserManager>().authStateVersion, &ChangeCounter::changed, &widgets,
                   [&widgets] { widgets.updateForChange(std::nullopt); });
  auto& courses = engine.get<CourseManager>();
  widgets.courseReady = [&courses](std::function<void()> done) {
    if (courses.isInitialized()) return done();
    courses.init([done](const QString&) { done(); });
  };
  widgets.initSteps.push_back([&engine](std::function<void()> done) {
    auto& plans = engine.get<ArrangeManager>();
    if (plans.isInitialized()) return done();
    plans.init([done](const QString&) { done(); });
  });
  widgets.initSteps.push_back(widgets.courseReady);
}

}  // namespace

void installHomeWidgets(Engine& engine) {
  if (!engine.isMain()) return;  // only the main window writes the widgets' data
  auto& widgets = engine.get<WidgetManager>();
  addHomeWidgetSections(engine, widgets);
  followStores(engine);
  startWhenHomePageShows(engine);
}
