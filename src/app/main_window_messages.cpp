#include "app/main_window_messages.h"

#include "app/app_links.h"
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

#include <QDate>
#include <QPointer>
#include <QTimer>

MainWindowMessages::MainWindowMessages(Engine& engine) : _engine(engine) {}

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
  auto& engine = const_cast<Engine&>(_engine);
  auto list = [](const std::function<Json()>& f) { return f ? f() : Json::array(); };
  auto map = [](const std::function<Json()>& f) { return f ? f() : Json::object(); };
  Json events = Json::array();
  for (const auto& e : engine.get<EventManager>().getAllEvents()) events.push_back(e->toJsonFull());
  return Json{{"events", std::move(events)},
              {"todos", list(sources.todos)},
              {"arranges", list(sources.arranges)},
              {"categories", list(sources.categories)},
              {"settings", engine.get<SettingsManager>().exportPopupSnapshot()},
              {"user", map(sources.user)},
              {"weather", map(sources.weather)},
              {"holidays", engine.get<HolidayManager>().exportPopupSnapshot()},
              {"workstate", engine.get<CalendarManager>().exportWorkStateSnapshot()},
              {"cardConfigs", list(sources.cardConfigs)}};
}

void MainWindowMessages::handle(const QString& method, const Json& argsIn, Reply reply) {
  if (!argsIn.is_null() && !argsIn.is_object() && method != QLatin1String("noteEditor")) {
    reply(CallResult::failure(QStringLiteral("arguments must be a map")));
    return;
  }
  const Json args = argsIn.is_object() ? argsIn : Json::object();
  auto& hooks = _engine.get<HomePageHooks>();
  auto ok = [&reply] { reply(CallResult::success(true)); };
  auto showMain = [this] { _engine.get<MainProcessTray>().showMainWindow(); };

  if (method == QLatin1String("showMainWindow")) {
    showMain();
    ok();
  } else if (method == QLatin1String("refreshMainData")) {
    _engine.get<EventManager>().loadFromDatabase(false, [this](const QString& error) {
      if (!error.isEmpty()) logLine(QStringLiteral("refreshMainData error: ") + error);
      _engine.get<EventManager>().refreshAll();
    });
    ok();
  } else if (method == QLatin1String("refreshWeatherData")) {
    ok();
  } else if (method == QLatin1String("getPopupData")) {
    const auto answer = loadPopupSnapshot(
        dataRevision(), [this] { return sources.weather ? sources.weather() : Json::object(); }, args,
        weatherRevision(), [this] { return getPopupData(); });
    reply(answer.value ? CallResult::success(*answer.value) : CallResult::failure(answer.error));
  } else if (method == QLatin1String("setArrangeCustomDate")) {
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
    if (key.isEmpty() || !sources.setArrangeCustomDate || !sources.setArrangeCustomDate(*id, key, work)) {
      reply(CallResult::success(Json{{"success", false}, {"error", "not_found"}}));
      return;
    }
    // The change is stored; a snapshot that cannot be built is not a success.
    const Json snapshot = getPopupData();
    if (!isUsablePopupSnapshot(snapshot)) {
      reply(CallResult::success(Json{{"success", false}, {"error", "snapshot_unavailable"}}));
      return;
    }
    reply(CallResult::success(Json{{"success", true}, {"snapshot", snapshot}}));
  } else if (method == QLatin1String("transferEventFromPopup")) {
    reply(CallResult::success(Json{{"error", "移动未完成，原日程或目标副本已保留，请稍后重试"}}));
  } else if (method == QLatin1String("createEventFromPopup") || method == QLatin1String("updateEventFromPopup")) {
    const auto it = args.find("event");
    if (it == args.end() || !it->is_object()) {
      reply(CallResult::failure(QStringLiteral("event must be a map")));
      return;
    }
    auto event = std::make_shared<CalendarEvent>(CalendarEvent::fromJson(*it));
    auto& events = _engine.get<EventManager>();
    if (method == QLatin1String("createEventFromPopup"))
      events.addEvent(event);
    else
      events.updateEvent(event);
    events.refreshAllViews();
    ok();
  } else if (method == QLatin1String("deleteEventFromPopup")) {
    const QString id = json::getString(args, "id");
    auto& events = _engine.get<EventManager>();
    if (!id.isEmpty()) events.deleteEvent(id);
    events.refreshAllViews();
    ok();
  } else if (method == QLatin1String("refreshHolidayData")) {
    _engine.get<RootAppState>().bumpPopupDataRevision();
    _engine.get<HolidayManager>().reload();
    ok();
  } else if (method == QLatin1String("refreshBuiltInReminderData")) {
    _engine.get<RootAppState>().bumpPopupDataRevision();
    _engine.get<EventManager>().clearDayCache();
    _engine.get<EventManager>().refreshAllViews();
    ok();
  } else if (method == QLatin1String("exitApp")) {
    _engine.get<AppStartup>().exitApp();  // no answer: the process ends
  } else if (method == QLatin1String("refreshCardConfigs")) {
    ok();
  } else if (method == QLatin1String("openSettingsDialog") || method == QLatin1String("openTrayClockSettings")) {
    const bool clock = method == QLatin1String("openTrayClockSettings");
    later(settingsDelayMs, [&hooks, clock] {
      const auto& hook = clock ? hooks.openTrayClockSettingsCallback : hooks.openSettingsDialogCallback;
      if (hook) hook();
    });
    ok();
  } else if (method == QLatin1String("openCreateTodo") || method == QLatin1String("openCreateEvent")) {
    const bool todo = method == QLatin1String("openCreateTodo");
    later(createDelayMs, [&hooks, todo] {
      const auto& hook = todo ? hooks.openCreateTodoCallback : hooks.openCreateEventCallback;
      if (hook) hook();
    });
    ok();
  } else if (method == QLatin1String("openUserAction")) {
    later(detailDelayMs, [&hooks] {
      if (hooks.openUserActionCallback) hooks.openUserActionCallback();
    });
    ok();
  } else if (method == QLatin1String("showEventDetail")) {
    const auto id = json::optString(args, "eventId");
    const auto y = json::optInt(args, "year"), m = json::optInt(args, "month"), d = json::optInt(args, "day");
    if (id && y && m && d)
      later(detailDelayMs, [&hooks, id = *id, y = *y, m = *m, d = *d] {
        if (hooks.showEventDetailCallback) hooks.showEventDetailCallback(id, int(y), int(m), int(d));
      });
    ok();
  } else if (method == QLatin1String("showTodoDetail")) {
    if (const auto id = json::optString(args, "todoId"))
      later(detailDelayMs, [&hooks, id = *id] {
        if (hooks.showTodoDetailCallback) hooks.showTodoDetailCallback(id);
      });
    ok();
  } else if (method == QLatin1String("switchTab")) {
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
    ok();
  } else if (method == QLatin1String("openToolPage") || method == QLatin1String("openDeepLink")) {
    const bool link = method == QLatin1String("openDeepLink");
    const QString value = json::getString(args, link ? "url" : "toolPage");
    if (!value.isEmpty())
      later(detailDelayMs, [this, &hooks, value, link] {
        if (link)
          AppLinks::handleAdDeepLink(_engine, value);
        else if (hooks.openToolPageCallback)
          hooks.openToolPageCallback(value);
      });
    ok();
  } else {
    reply(CallResult::success(nullptr));
  }
}
