#include "app/main_window_messages.h"

#include "app/app_startup.h"
#include "app/home_page_hooks.h"
#include "app/home_tabs.h"
#include "app/main_process_tray.h"
#include "app/root_app_state.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "desktop/popup_snapshot.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/log.h"

#include <QHash>
#include <QDate>
#include <QPointer>
#include <QSet>
#include <QTimer>

MainWindowMessages::MainWindowMessages(Engine& engine) : _engine(engine) { setShellHandlers(); }

void MainWindowMessages::install() {
  QPointer<MainWindowMessages> self(this);
  _engine.setWindowMessageHandler([self](const QString&, const QString& method, const Json& args, Reply reply) {
    if (!self) {
      reply(CallResult::failure(QStringLiteral("main window is gone")));
      return;
    }
    self->handle(method, args, std::move(reply));
  });
}

void MainWindowMessages::later(int ms, std::function<void()> run) {
  QPointer<MainWindowMessages> self(this);
  QTimer::singleShot(ms, this, [self, run = std::move(run)] {
    if (self) run();
  });
}

QString MainWindowMessages::dataRevision() const {
  const DateTime today = DateTime::now(_engine.clock());
  auto& self = const_cast<Engine&>(_engine);
  return QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
      .arg(self.get<RootAppState>().popupDataRevision())
      .arg(self.get<EventManager>().changeCounter())
      .arg(sources.todoRevision ? sources.todoRevision() : 0)
      .arg(self.get<HolidayManager>().version())
      .arg(today.year())
      .arg(today.month())
      .arg(today.day());
}

QString MainWindowMessages::weatherRevision() const {
  return QString::number(sources.weatherRevision ? sources.weatherRevision() : 0);
}

Json MainWindowMessages::getPopupData() const {
  Json events = Json::array();
  for (const auto& e : const_cast<Engine&>(_engine).get<EventManager>().getAllEvents()) events.push_back(e->toJsonFull());
  return popupDataWithEvents(std::move(events));
}

void MainWindowMessages::appendComputedEntries(Json& events) const {
  // The popup has no records or timetable of its own: it gets the entries the
  // range query makes of them, from two months before this month to two after.
  static const QSet<QString> computed{QStringLiteral("default_category_record"),
                                      QStringLiteral("default_category_course")};
  const DateTime today = DateTime::now(_engine.clock());
  const DateTime first = DateTime::local(today.year(), today.month()).addMonths(-2);
  const DateTime last = DateTime::local(today.year(), today.month()).addMonths(3).addSeconds(-1);
  for (const auto& item : const_cast<Engine&>(_engine).get<EventManager>().getAllItemsInRange(first, last))
    if (computed.contains(item->categoryId))
      if (const auto* event = dynamic_cast<const CalendarEvent*>(item.get())) events.push_back(event->toJsonFull());
}

Json MainWindowMessages::popupDataWithEvents(Json events) const {
  auto& engine = const_cast<Engine&>(_engine);
  auto list = [](const std::function<Json()>& f) { return f ? f() : Json::array(); };
  auto map = [](const std::function<Json()>& f) { return f ? f() : Json::object(); };
  // Room for every member and the two revisions added later: the members
  // are a vector, and a growing one copies what it holds, events and all.
  Json snapshot = Json::object();
  snapshot.get_ref<Json::object_t&>().reserve(12);
  appendComputedEntries(events);
  snapshot["events"] = std::move(events);
  snapshot["todos"] = list(sources.todos);
  snapshot["arranges"] = list(sources.arranges);
  snapshot["categories"] = list(sources.categories);
  snapshot["settings"] = engine.get<SettingsManager>().exportPopupSnapshot();
  snapshot["user"] = map(sources.user);
  snapshot["weather"] = map(sources.weather);
  snapshot["holidays"] = engine.get<HolidayManager>().exportPopupSnapshot();
  snapshot["workstate"] = engine.get<CalendarManager>().exportWorkStateSnapshot();
  snapshot["cardConfigs"] = list(sources.cardConfigs);
  return snapshot;
}

void MainWindowMessages::buildPopupData(std::function<void(Json)> done) {
  struct Build {
    QList<EventPtr> events;
    Json rows = Json::array();
    qsizetype next = 0;
    std::function<void(Json)> done;
  };
  auto build = std::make_shared<Build>();
  // The events as they stand now; a change meanwhile gives a new revision,
  // so the popup reads again.
  build->events = _engine.get<EventManager>().getAllEvents();
  build->rows.get_ref<Json::array_t&>().reserve(size_t(build->events.size()));
  build->done = std::move(done);
  QPointer<MainWindowMessages> self(this);
  auto step = std::make_shared<std::function<void()>>();
  *step = [self, build, weakStep = std::weak_ptr<std::function<void()>>(step)] {
    if (!self) return;
    const qsizetype end = std::min(build->next + snapshotSliceEvents, build->events.size());
    for (; build->next < end; ++build->next) build->rows.push_back(build->events[build->next]->toJsonFull());
    if (build->next < build->events.size()) {
      // A timer, not a posted call: posted calls run back to back and keep
      // the other windows' timers waiting.
      if (auto again = weakStep.lock()) QTimer::singleShot(1, self, [again] { (*again)(); });
      return;
    }
    build->done(self->popupDataWithEvents(std::move(build->rows)));
  };
  (*step)();
}

void MainWindowMessages::setHandler(const QString& method, Handler handler) {
  _handlers.insert(method, std::move(handler));
}

namespace {

enum class ArgType { text, integer, map, list, boolean };

// The arguments each message reads and the type each must have when it is given:
// a value of another type fails the message (the sender treats the change as not
// done); an absent or null one is read as missing by the handler.
const QHash<QString, QList<std::pair<const char*, ArgType>>>& argumentTypes() {
  using T = ArgType;
  static const QHash<QString, QList<std::pair<const char*, ArgType>>> table = {
      {QStringLiteral("getPopupData"), {{"dataRevision", T::text}, {"weatherRevision", T::text}}},
      {QStringLiteral("setArrangeCustomDate"),
       {{"arrangeId", T::integer}, {"year", T::integer}, {"month", T::integer}, {"day", T::integer}, {"workId", T::integer}}},
      {QStringLiteral("createEventFromPopup"), {{"event", T::map}}},
      {QStringLiteral("updateEventFromPopup"), {{"event", T::map}}},
      {QStringLiteral("deleteEventFromPopup"), {{"id", T::text}}},
      {QStringLiteral("createTodoFromPopup"), {{"todo", T::map}}},
      {QStringLiteral("updateTodoFromPopup"), {{"todo", T::map}}},
      {QStringLiteral("deleteTodoFromPopup"), {{"id", T::text}}},
      {QStringLiteral("refreshCardConfigs"), {{"configs", T::list}}},
      {QStringLiteral("showEventDetail"),
       {{"eventId", T::text}, {"year", T::integer}, {"month", T::integer}, {"day", T::integer}}},
      {QStringLiteral("showTodoDetail"), {{"todoId", T::text}}},
      {QStringLiteral("openToolPage"), {{"toolPage", T::text}}},
      {QStringLiteral("openDeepLink"), {{"url", T::text}}},
  };
  return table;
}

bool hasType(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::text: return value.is_string();
    case ArgType::integer: return value.is_number_integer();
    case ArgType::map: return value.is_object();
    case ArgType::list: return value.is_array();
    case ArgType::boolean: return value.is_boolean();
  }
  return false;
}

}  // namespace

void MainWindowMessages::handle(const QString& method, const Json& argsIn, Reply reply) {
  if (!argsIn.is_null() && !argsIn.is_object() && method != QLatin1String("noteEditor")) {
    reply(CallResult::failure(QStringLiteral("arguments must be a map")));
    return;
  }
  if (argsIn.is_object())
    if (const auto types = argumentTypes().constFind(method); types != argumentTypes().constEnd())
      for (const auto& [key, type] : *types)
        if (const auto it = argsIn.find(key); it != argsIn.end() && !it->is_null() && !hasType(*it, type)) {
          reply(CallResult::failure(QStringLiteral("argument \"%1\" has the wrong type").arg(QLatin1String(key))));
          return;
        }
  if (isSigningOut && _heldWhileSigningOut.contains(method) && isSigningOut()) {
    reply(CallResult::failure(QString::fromUtf8(signingOutError)));
    return;
  }
  const auto handler = _handlers.constFind(method);
  if (handler == _handlers.constEnd()) {
    reply(CallResult::success(nullptr));
    return;
  }
  (*handler)(argsIn.is_object() ? argsIn : Json::object(), std::move(reply));
}

// The messages of the window itself: bring it forward, quit, the popup's data,
// and the requests that open a screen of the home page.
void MainWindowMessages::setShellHandlers() {
  auto& hooks = _engine.get<HomePageHooks>();
  auto answerTrue = [](Reply& reply) { reply(CallResult::success(true)); };
  // Runs `hook` of the home page after `ms`, answering at once.
  auto opener = [this, &hooks, answerTrue](int ms, HomePageHooks::Action HomePageHooks::*hook) {
    return [this, &hooks, answerTrue, ms, hook](const Json&, Reply reply) {
      later(ms, [&hooks, hook] {
        if (hooks.*hook) (hooks.*hook)();
      });
      answerTrue(reply);
    };
  };
  setHandler(QStringLiteral("showMainWindow"), [this, answerTrue](const Json&, Reply reply) {
    _engine.get<MainProcessTray>().showMainWindow();
    answerTrue(reply);
  });
  setHandler(QStringLiteral("exitApp"), [this](const Json&, Reply) {
    _engine.get<AppStartup>().exitApp();  // no answer: the process ends
  });
  setHandler(QStringLiteral("refreshWeatherData"), [answerTrue](const Json&, Reply reply) { answerTrue(reply); });
  setHandler(QStringLiteral("getPopupData"), [this](const Json& args, Reply reply) {
    const QString data = dataRevision();
    const QString weather = weatherRevision();
    auto answer = [this, data, weather, args, reply](std::optional<Json> built) {
      auto result = loadPopupSnapshot(
          data, [this] { return sources.weather ? sources.weather() : Json::object(); }, args, weather,
          [&built] { return built ? std::move(*built) : Json(); });
      reply(result.value ? CallResult::success(std::move(*result.value)) : CallResult::failure(result.error));
    };
    if (json::optString(args, "dataRevision") == std::optional<QString>(data)) return answer(std::nullopt);
    // A full snapshot: its events a slice per turn.
    buildPopupData([answer](Json snapshot) { answer(std::move(snapshot)); });
  });
  setHandler(QStringLiteral("setArrangeCustomDate"), [this](const Json& args, Reply reply) {
    const auto id = json::optInt(args, "arrangeId");
    const auto y = json::optInt(args, "year");
    const auto m = json::optInt(args, "month");
    const auto d = json::optInt(args, "day");
    if (!id || !y || !m || !d) {
      reply(CallResult::success(Json{{"success", false}, {"error", "invalid_args"}}));
      return;
    }
    const QString key = QDate(int(*y), int(*m), int(*d)).isValid()
                            ? QStringLiteral("%1%2%3").arg(*y, 4, 10, QChar(u'0')).arg(*m, 2, 10, QChar(u'0')).arg(*d, 2, 10, QChar(u'0'))
                            : QString();
    auto work = json::optInt(args, "workId");
    if (work && *work < 1) work.reset();
    if (key.isEmpty() || !sources.setArrangeCustomDate) {
      reply(CallResult::success(Json{{"success", false}, {"error", "not_found"}}));
      return;
    }
    QPointer<MainWindowMessages> self(this);
    sources.setArrangeCustomDate(*id, key, work, [self, reply](bool ok) {
      if (!self) return;
      if (!ok) {
        reply(CallResult::success(Json{{"success", false}, {"error", "not_found"}}));
        return;
      }
      // The change is stored; a snapshot that cannot be built is not a success.
      self->buildPopupData([reply](Json snapshot) {
        if (!isUsablePopupSnapshot(snapshot)) {
          reply(CallResult::success(Json{{"success", false}, {"error", "snapshot_unavailable"}}));
          return;
        }
        Json answer = Json::object();
        answer["success"] = true;
        answer["snapshot"] = std::move(snapshot);
        reply(CallResult::success(std::move(answer)));
      });
    });
  });
  setHandler(QStringLiteral("openSettingsDialog"), opener(settingsDelayMs, &HomePageHooks::openSettingsDialogCallback));
  setHandler(QStringLiteral("openTrayClockSettings"),
             opener(settingsDelayMs, &HomePageHooks::openTrayClockSettingsCallback));
  setHandler(QStringLiteral("openCreateTodo"), opener(createDelayMs, &HomePageHooks::openCreateTodoCallback));
  setHandler(QStringLiteral("openCreateEvent"), opener(createDelayMs, &HomePageHooks::openCreateEventCallback));
  setHandler(QStringLiteral("openUserAction"), opener(detailDelayMs, &HomePageHooks::openUserActionCallback));
  setHandler(QStringLiteral("switchTab"), [this, &hooks, answerTrue](const Json& args, Reply reply) {
    const auto it = args.find("tab");
    std::optional<QString> tab;
    if (it != args.end() && it->is_number_integer())
      tab = HomeTabs::tabIdForMessageIndex(it->get<qint64>());
    else if (it != args.end() && it->is_string())
      tab = QString::fromStdString(it->get<std::string>());
    if (tab)
      later(detailDelayMs, [&hooks, tab = *tab] {
        if (hooks.switchTabCallback) hooks.switchTabCallback(tab);
      });
    answerTrue(reply);
  });
  setHandler(QStringLiteral("openToolPage"), [this, &hooks, answerTrue](const Json& args, Reply reply) {
    const QString id = json::getString(args, "toolPage");
    if (!id.isEmpty())
      later(detailDelayMs, [&hooks, id] {
        if (hooks.openToolPageCallback) hooks.openToolPageCallback(id);
      });
    answerTrue(reply);
  });
  setHandler(QStringLiteral("openDeepLink"), [this, &hooks, answerTrue](const Json& args, Reply reply) {
    const QString url = json::getString(args, "url");
    // Through the home page's hook: nothing is opened while there is no home page.
    if (!url.isEmpty())
      later(detailDelayMs, [&hooks, url] {
        if (hooks.openDeepLinkCallback) (void)hooks.openDeepLinkCallback(url);
      });
    answerTrue(reply);
  });
}
