#include "desktop/almanac_popup_state.h"

#include "arrange/arrange_manager.h"
#include "almanac/almanac_card_manager.h"
#include "calendar/calendar_manager.h"
#include "reminders/notifications/built_in_event_reminder_manager.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "common/data/mobile_nav_tabs.h"
#include "days_matter/tray_clock_countdowns.h"
#include "desktop/popup_window_geometry.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/window_launch_args.h"
#include "engine/window_messenger.h"
#include "engine/preferences_store.h"
#include "settings/settings_manager.h"
#include "settings/tray_clock_manager.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "utils/log.h"
#include "weather/weather_manager.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

const QString kControlChannel = QStringLiteral("tavuri/popup_window_control");

Json orNull(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(nullptr); }

void logFailure(const QString& prefix, const CallResult& result) {
  if (!result.ok()) logLine(prefix + result.error);
}

}  // namespace

AlmanacPopupState::AlmanacPopupState(Engine& engine) : _engine(engine) {
  // Made first, so they outlive this state.
  (void)_engine.get<TrayManager>();
  (void)_engine.get<TrayClockManager>();
}

AlmanacPopupState::~AlmanacPopupState() {
  _engine.get<TrayManager>().removeListener(this);
  _engine.get<TrayClockManager>().stopTimer();
  if (_initialized) _engine.channel(kControlChannel).setMethodCallHandler(nullptr);
}

void AlmanacPopupState::after(int ms, std::function<void()> run) {
  QTimer::singleShot(ms, this, std::move(run));
}

// --- start-up ---------------------------------------------------------------

void AlmanacPopupState::initialize(PopupWindowSurface* surface) {
  if (_initialized) return;
  _initialized = true;
  _surface = surface;
  const WindowLaunchArgs args = WindowLaunchArgs::parse(json::dump(_engine.launchArgs()));
  QPointer<AlmanacPopupState> self(this);
  _engine.setWindowMessageHandler([self](const QString&, const QString& method, const Json& a, Reply reply) {
    if (!self) return reply(CallResult::success(nullptr));
    self->handleWindowMethodCall(method, a, std::move(reply));
  });
  _engine.get<TrayManager>().addListener(this);
  _engine.channel(kControlChannel).setMethodCallHandler([self](const QString& method, const Json&, Reply reply) {
    // After every hide of the host's, whoever asked for it.
    if (self && method == QLatin1String("popupHidden")) {
      self->setPopupVisible(false);
      self->setHovering(false);
    }
    reply(CallResult::success(nullptr));
  });
  // The clock's countdowns follow this engine's copy of the events.
  _engine.get<TrayClockManager>().setCountdownSource(&_engine.get<CalendarCountdowns>());
  if (_engine.preferences().getBool(QStringLiteral("popupPinned")).value_or(false)) setPinned(true);
  if (args.showOnReady) {
    std::optional<QPointF> anchor;
    if (args.x && args.y) anchor = QPointF(*args.x, *args.y);
    showPopupWindow(anchor);
  }
}

// --- the window ---------------------------------------------------------------

void AlmanacPopupState::hostCall(const QString& method, Json args, std::function<void(const CallResult&)> done) {
  QPointer<AlmanacPopupState> self(this);
  _engine.channel(kControlChannel).invokeMethod(method, std::move(args), [self, done](const CallResult& r) {
    if (self && done) done(r);
  });
}

void AlmanacPopupState::setPopupVisible(bool visible) {
  if (_popupVisible == visible) return;
  _popupVisible = visible;
  if (_surface) _surface->rebuild();
  Q_EMIT stateChanged();
}

void AlmanacPopupState::setHovering(bool hovering) {
  if (_hovering == hovering) return;
  _hovering = hovering;
  Q_EMIT stateChanged();
}

void AlmanacPopupState::showPopupWindow(std::optional<QPointF> trayPosition, std::function<void()> shown) {
  const quint64 serial = ++_showSerial;
  const bool wasMounted = _contentMounted;
  QPointer<AlmanacPopupState> self(this);
  // A hide meanwhile (a new serial) ends this show wherever it waits.
  auto current = [self, serial] { return self && self->_showSerial == serial; };
  refreshData([self, current, wasMounted, trayPosition, shown] {
    if (!current()) return;
    auto place = [self, current, wasMounted, trayPosition, shown] {
      if (!current() || !self->_surface) return;
      if (wasMounted) self->_surface->returnToToday();
      // The height first: the placement keeps the window as tall as it is inside the screen.
      if (self->_cardHeight > 0) self->applyWindowHeight();
      auto reveal = [self, current, shown] {
        if (!current()) return;
        self->setPopupVisible(true);
        self->hostCall(QStringLiteral("showWithoutActivation"), nullptr, [self, shown](const CallResult& r) {
          logFailure(QStringLiteral("showWithoutActivation error: "), r);
          self->hostCall(QStringLiteral("setPinned"), Json{{"pinned", self->_pinned}});
          if (shown) shown();
        });
      };
      if (trayPosition)
        self->placeAt(*trayPosition, reveal);
      else
        self->moveToTrayPosition(reveal);
    };
    if (!self->_contentMounted && self->_surface) {
      self->_contentMounted = true;
      self->_surface->mountContent(place);
    } else {
      place();
    }
  });
}

void AlmanacPopupState::placeAt(const QPointF& anchor, std::function<void()> done) {
  const QPointF first = popup_window_geometry::firstPosition(anchor);
  _surface->moveWindow(first);
  keepInsideScreen(first, std::move(done));
}

void AlmanacPopupState::keepInsideScreen(const QPointF& from, std::function<void()> done) {
  namespace g = popup_window_geometry;
  hostCall(QStringLiteral("getScreenVisibleFrame"), nullptr, [this, from, done](const CallResult& r) {
    if (!r.ok()) {
      logLine(QStringLiteral("getScreenVisibleFrame error: ") + r.error);
    } else if (const auto frame = g::ScreenFrame::fromJson(r.value)) {
      if (const auto max = g::maxHeightFor(frame->height); max && *max != _maxWindowHeight) {
        _maxWindowHeight = *max;
        // The height went on before this screen was known: it takes the screen's share now.
        if (_cardHeight > 0) applyWindowHeight();
      }
      const QPointF kept = g::keptInside(from, *frame, _surface->windowHeight());
      if (std::abs(kept.x() - from.x()) > 0.5 || std::abs(kept.y() - from.y()) > 0.5) _surface->moveWindow(kept);
    }
    if (done) done();
  });
}

void AlmanacPopupState::moveToTrayPosition(std::function<void()> done) {
  if (const auto bounds = _engine.get<TrayManager>().getBounds())
    return placeAt(popup_window_geometry::anchorOf(*bounds), std::move(done));
  // No status item to hang from (a desktop without one, or not up yet): the
  // window stays where it stands (centred when it was made), inside the screen
  // at its current height, which the screen's share bounds as at an anchor.
  keepInsideScreen(_surface->windowPosition(), std::move(done));
}

void AlmanacPopupState::hidePopupWindow() {
  ++_showSerial;
  hostCall(QStringLiteral("hidePopup"), nullptr, [this](const CallResult& r) {
    if (r.ok()) return;
    logLine(QStringLiteral("hidePopup error: ") + r.error);
    if (_surface) _surface->hideWindow();
  });
  setPopupVisible(false);
  setHovering(false);
}

void AlmanacPopupState::applyWindowHeight() {
  if (_surface) _surface->setWindowHeight(popup_window_geometry::windowHeight(_cardHeight, _weekMode, _maxWindowHeight));
}

void AlmanacPopupState::onPopupCardHeightChanged(double height) {
  _cardHeight = height;
  if (height == 0) _weekMode = false;
  applyWindowHeight();
  Q_EMIT stateChanged();
}

void AlmanacPopupState::onPopupWeekViewChanged(bool weekMode) {
  if ((weekMode && _cardHeight == 0) || weekMode == _weekMode) return;
  _weekMode = weekMode;
  applyWindowHeight();
}

void AlmanacPopupState::setPinned(bool pinned) {
  if (_pinned == pinned) return;
  _pinned = pinned;
  if (_surface) _surface->setAlwaysOnTop(pinned);
  hostCall(QStringLiteral("setPinned"), Json{{"pinned", pinned}});
  // Only the main window writes the preferences: it stores "popupPinned".
  sendToMain(QStringLiteral("setPopupPinned"), Json{{"pinned", pinned}}, requestLimitMs,
             [](const CallResult& r) { logFailure(QStringLiteral("setPopupPinned error: "), r); });
  Q_EMIT stateChanged();
}

void AlmanacPopupState::onWindowBlur() {
  if (!_pinned && _popupVisible) hidePopupWindow();
}

void AlmanacPopupState::setTrayIconEnabledLocally(bool enabled) {
  auto& tray = _engine.get<TrayManager>();
  auto& clock = _engine.get<TrayClockManager>();
  if (enabled) {
    if (!tray.setIcon()) {
      logLine(QStringLiteral("[AlmanacPopup] tray icon kept by the main window"));
      return;
    }
    tray.setToolTip();
    clock.startTimer();
    _trayMenu = {};
    auto add = [this](const char* key, const char* label) {
      _trayMenu.items << TrayMenuItem{_menuIds.next(), QString::fromLatin1(key), QStringLiteral("normal"),
                                      QString::fromUtf8(label), false};
    };
    auto separator = [this] { _trayMenu.items << TrayMenuItem{_menuIds.next(), {}, QStringLiteral("separator"), {}, true}; };
    add("show", "显示主界面");
    separator();
    add("create_event", "新建日程");
    add("create_todo", "新建待办");
    separator();
    add("settings", "软件设置");
    add("tray_clock_settings", "菜单栏时钟");
    separator();
    add("exit", "退出");
    tray.setContextMenu(_trayMenu);
    logLine(QStringLiteral("[AlmanacPopup] tray icon enabled locally"));
  } else {
    if (_surface && _surface->windowVisible()) hidePopupWindow();
    clock.stopTimer();
    tray.destroy();
    logLine(QStringLiteral("[AlmanacPopup] tray icon disabled locally"));
  }
}

void AlmanacPopupState::onTrayIconMouseDown() {
  if (_surface && _surface->windowVisible())
    hidePopupWindow();
  else
    showPopupWindow(std::nullopt);
}

void AlmanacPopupState::onTrayIconRightMouseDown() { (void)_engine.get<TrayManager>().popUpContextMenu(); }

void AlmanacPopupState::onTrayMenuItemClick(const TrayMenuItem& item) {
  const QString& key = item.key;
  if (key == QLatin1String("show")) openMainCalendar();
  else if (key == QLatin1String("create_event")) openMainCalendarThenCreate();
  else if (key == QLatin1String("create_todo")) openMainCalendarThenCreateTodo();
  else if (key == QLatin1String("settings")) openMainCalendarThenSettings();
  else if (key == QLatin1String("tray_clock_settings")) openMainCalendarThenTrayClockSettings();
  else if (key == QLatin1String("exit")) exitViaMainProcess();
}

void AlmanacPopupState::exitViaMainProcess() {
  const QString id = mainWindowId();
  if (id.isEmpty()) {
    QCoreApplication::exit(0);
    return;
  }
  sendTo(id, QStringLiteral("exitApp"), nullptr, requestLimitMs, [](const CallResult& r) {
    // The main window answers nothing while it ends the process.
    if (r.ok() || r.error == QLatin1String("timeout")) return;
    logLine(QStringLiteral("exitViaMainProcess error: ") + r.error);
    QCoreApplication::exit(0);
  });
}

// --- the data ----------------------------------------------------------------

void AlmanacPopupState::refreshData(std::function<void()> done) {
  if (done) _refreshWaiters.push_back(std::move(done));
  _refreshRequested = true;
  if (_refreshRunning) return;
  _refreshRunning = true;
  runRefreshLoop();
}

void AlmanacPopupState::runRefreshLoop() {
  _refreshRequested = false;
  QPointer<AlmanacPopupState> self(this);
  readPopupSnapshot([self] {
    if (!self) return;
    if (self->_refreshRequested) {
      self->runRefreshLoop();
      return;
    }
    self->_refreshRunning = false;
    const auto waiters = std::move(self->_refreshWaiters);
    self->_refreshWaiters.clear();
    for (const auto& w : waiters) w();
  });
}

void AlmanacPopupState::readPopupSnapshot(std::function<void()> done) {
  if (mainWindowId().isEmpty()) {
    done();
    return;
  }
  ++_snapshotReads;
  const Json args{{"dataRevision", orNull(_dataRevision)}, {"weatherRevision", orNull(_weatherRevision)}};
  sendToMain(QStringLiteral("getPopupData"), args, snapshotLimitMs, [this, done](const CallResult& r) {
    if (!r.ok()) {
      logLine(QStringLiteral("refreshData error: ") + r.error);
      done();
      return;
    }
    if (!r.value.is_object()) {
      if (_surface) _surface->rebuild();
      done();
      return;
    }
    if (json::optBool(r.value, "unchanged") == true) {
      done();
      return;
    }
    // The answer was delivered to this call alone: take it rather than copy it.
    auto answer = std::make_shared<Json>(std::move(const_cast<CallResult&>(r).value));
    takeSnapshot(answer, std::move(done));
  });
}

void AlmanacPopupState::takeSnapshot(std::shared_ptr<Json> answer, std::function<void()> done) {
  struct Parse {
    QList<EventPtr> events;
    size_t next = 0;
    QString error;  // the first row that could not be read
  };
  auto parse = std::make_shared<Parse>();
  const bool full = answer->contains("events") && answer->contains("todos");
  QPointer<AlmanacPopupState> self(this);
  auto finish = [self, answer, parse, full, done] {
    if (!self) return;
    // A snapshot is taken whole or not at all: a row that cannot be read keeps
    // the copies and revisions held before, so the next refresh asks again.
    QString error = self->applyPopupSnapshot(*answer);
    auto& todoManager = self->_engine.get<TodoManager>();
    QList<TodoItem> todos;
    if (error.isEmpty() && full) {
      error = parse->error;
      const Json& rows = (*answer)["todos"];
      for (const Json& t : rows.is_array() ? rows : Json::array()) {
        if (!error.isEmpty()) break;
        try {
          if (t.is_object()) todos << TodoItem::fromJson(t, todoManager.seriesContext());
        } catch (const std::exception& e) {
          error = QString::fromUtf8(e.what());
        }
      }
    }
    if (!error.isEmpty()) {
      logLine(QStringLiteral("refreshData error: ") + error);
    } else {
      if (full) {
        self->_engine.get<EventManager>().loadFromList(parse->events);
        todoManager.loadFromList(todos);
        todoManager.filterNotifier.notifyListeners();
        self->_engine.get<TrayClockManager>().invalidateCountdowns();
      }
      self->_dataRevision = json::optString(*answer, "dataRevision");
      self->_weatherRevision = json::optString(*answer, "weatherRevision");
    }
    if (self->_surface) self->_surface->rebuild();
    done();
  };
  if (!full) return finish();
  // The events a slice per turn: the loop is shared with every window.
  auto step = std::make_shared<std::function<void()>>();
  *step = [self, answer, parse, finish, weakStep = std::weak_ptr<std::function<void()>>(step)] {
    if (!self) return;
    Json& rows = (*answer)["events"];
    const size_t count = rows.is_array() ? rows.size() : 0;
    const size_t end = std::min(parse->next + size_t(snapshotSliceEvents), count);
    for (; parse->next < end; ++parse->next) {
      Json& row = rows[parse->next];
      try {
        if (row.is_object() && parse->error.isEmpty())
          parse->events << std::make_shared<CalendarEvent>(CalendarEvent::fromJson(row));
      } catch (const std::exception& e) {
        parse->error = QString::fromUtf8(e.what());
      }
      // Freed as it is read, so no single turn frees them all.
      row = nullptr;
    }
    if (parse->next < count) {
      // A timer, not a posted call: posted calls run back to back and keep
      // the other windows' timers waiting.
      if (auto again = weakStep.lock()) QTimer::singleShot(1, self, [again] { (*again)(); });
      return;
    }
    finish();
  };
  (*step)();
}

QString AlmanacPopupState::applyPopupSnapshot(const Json& snapshot) {
  if (!snapshot.is_object()) return QStringLiteral("snapshot is not a map");
  auto section = [&](const char* key) -> const Json* {
    const auto it = snapshot.find(key);
    return it != snapshot.end() ? &*it : nullptr;
  };
  if (const Json* s = section("settings"); s && s->is_object()) _engine.get<SettingsManager>().applyPopupSnapshot(*s);
  if (const Json* s = section("user"); s && s->is_object()) _engine.get<UserManager>().applyPopupSnapshot(*s);
  if (const Json* s = section("weather"); s && s->is_object()) _engine.get<WeatherManager>().applyPopupSnapshot(*s);
  if (!section("events")) return {};  // weather only
  const Json* workstate = section("workstate");
  (void)_engine.get<CalendarManager>().applyWorkStateSnapshot(workstate ? *workstate : Json(nullptr));
  // Every list is checked before any is taken, so a bad one changes none.
  const Json empty = Json::array();
  auto list = [&](const char* key) -> const Json* {
    const Json* s = section(key);
    if (!s) return &empty;
    return s->is_array() ? s : nullptr;
  };
  for (const char* key : {"arranges", "holidays", "cardConfigs", "categories"})
    if (!list(key)) return QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key));
  _engine.get<ArrangeManager>().applyPopupSnapshot(*list("arranges"));
  _engine.get<HolidayManager>().applyPopupSnapshot(*list("holidays"));
  if (const auto error = _engine.get<AlmanacCardManager>().applySnapshot(*list("cardConfigs"))) return *error;
  return calendarRegistry(_engine).applyPopupSnapshot(*list("categories"));
}

// --- messages from the main window ---------------------------------------------

void AlmanacPopupState::handleWindowMethodCall(const QString& method, const Json& args, Reply reply) {
  auto number = [&](const char* key) -> std::optional<double> {
    const auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  const bool refreshing = method == QLatin1String("refreshData") || method == QLatin1String("refreshWeatherData") ||
                          method == QLatin1String("applySettings") || method == QLatin1String("applyTrayClockStyle");
  // A hidden popup reads nothing: its next show reads whatever changed.
  if (refreshing && !_popupVisible) return reply(CallResult::success(true));
  if (method == QLatin1String("toggleVisibility")) {
    const auto x = number("trayX"), y = number("trayY");
    hostCall(QStringLiteral("isPopupVisible"), nullptr, [this, x, y](const CallResult& r) {
      if (r.ok() && r.value == Json(true)) {
        hidePopupWindow();
        return;
      }
      showPopupWindow(x && y ? std::optional(QPointF(*x, *y)) : std::nullopt);
    });
    reply(CallResult::success(true));
  } else if (method == QLatin1String("setPosition")) {
    if (const auto x = number("x"), y = number("y"); x && y && _surface) _surface->moveWindow(QPointF(*x, *y));
    reply(CallResult::success(true));
  } else if (method == QLatin1String("hidePopup")) {
    hidePopupWindow();
    reply(CallResult::success(true));
  } else if (refreshing) {
    if (method == QLatin1String("applySettings"))
      logLine(QStringLiteral("[AlmanacPopup] applySettings IPC received, syncing snapshot"));
    if (method == QLatin1String("applyTrayClockStyle"))
      logLine(QStringLiteral("[AlmanacPopup] applyTrayClockStyle IPC received, syncing snapshot"));
    refreshData([reply] { reply(CallResult::success(true)); });
  } else if (method == QLatin1String("eventTransferNotice")) {
    if (!args.is_object()) return reply(CallResult::success(true));
    QPointer<AlmanacPopupState> self(this);
    refreshData([self, args, reply] {
      if (self && self->onEventTransferNotice) self->onEventTransferNotice(args);
      reply(CallResult::success(true));
    });
  } else if (method == QLatin1String("setTrayIconEnabled")) {
    const auto it = args.is_object() ? args.find("enabled") : args.end();
    if (args.is_object() && it != args.end() && it->is_boolean()) setTrayIconEnabledLocally(it->get<bool>());
    reply(CallResult::success(true));
  } else {
    reply(CallResult::success(nullptr));
  }
}

// --- requests to the main window -------------------------------------------------

QString AlmanacPopupState::windowOfKindMain() const {
  WindowMessenger* messenger = _engine.messenger();
  const QStringList mains = messenger ? messenger->windowIdsOfKind(QStringLiteral("main")) : QStringList();
  return mains.value(0);
}

QString AlmanacPopupState::storedMainWindowId() const {
  return _engine.preferences().getString(QStringLiteral("mainWindowId")).value_or(QString());
}

QString AlmanacPopupState::mainWindowId() const {
  WindowMessenger* messenger = _engine.messenger();
  const QStringList alive = messenger ? messenger->windowIds() : QStringList();
  if (!_repairedMainId.isEmpty() && alive.contains(_repairedMainId)) return _repairedMainId;
  const QString stored = storedMainWindowId();
  if (!stored.isEmpty() && alive.contains(stored)) return stored;
  // Missing or stale: the main window is the window of kind main.
  return windowOfKindMain();
}

void AlmanacPopupState::sendTo(const QString& windowId, const QString& method, Json args, int limitMs,
                               std::function<void(const CallResult&)> done) {
  auto settled = std::make_shared<bool>(false);
  QPointer<AlmanacPopupState> self(this);
  _engine.sendWindowMessage(windowId, method, std::move(args), [self, settled, done](const CallResult& r) {
    if (*settled || !self) return;
    *settled = true;
    if (done) done(r);
  });
  if (limitMs < 0) return;  // no limit: the main window always answers
  // Precise: a coarse timer may fire up to 5 % before the limit the caller was promised.
  QTimer::singleShot(limitMs, Qt::PreciseTimer, this, [settled, done, method] {
    if (*settled) return;
    *settled = true;
    logLine(QStringLiteral("[AlmanacPopup] %1: the main window did not answer in time").arg(method));
    if (done) done(CallResult::failure(QStringLiteral("timeout")));
  });
}

void AlmanacPopupState::sendToMain(const QString& method, Json args, int limitMs,
                                   std::function<void(const CallResult&)> done) {
  const QString id = mainWindowId();
  if (id.isEmpty()) {
    if (done) done(CallResult::failure(QStringLiteral("no main window")));
    return;
  }
  sendTo(id, method, std::move(args), limitMs, std::move(done));
}

void AlmanacPopupState::openMainCalendar(std::function<void()> done) {
  QPointer<AlmanacPopupState> self(this);
  auto viaKind = [self, done] {
    const QString id = self->windowOfKindMain();
    if (id.isEmpty()) {
      if (done) done();
      return;
    }
    // Kept in memory only: the popup writes no preferences.
    self->_repairedMainId = id;
    self->sendTo(id, QStringLiteral("showMainWindow"), nullptr, requestLimitMs, [self, done](const CallResult& r) {
      if (r.ok())
        self->hidePopupWindow();
      else
        logLine(QStringLiteral("openMainCalendar error: ") + r.error);
      if (done) done();
    });
  };
  const QString stored = mainWindowId();
  if (stored.isEmpty()) return viaKind();
  sendTo(stored, QStringLiteral("showMainWindow"), nullptr, requestLimitMs, [self, done, viaKind](const CallResult& r) {
    if (!r.ok()) return viaKind();
    self->hidePopupWindow();
    if (done) done();
  });
}

void AlmanacPopupState::openThen(const QString& method, Json args, int waitMs, const QString& logPrefix) {
  QPointer<AlmanacPopupState> self(this);
  openMainCalendar([self, method, args, waitMs, logPrefix] {
    if (!self || self->mainWindowId().isEmpty()) return;
    self->after(waitMs, [self, method, args, logPrefix] {
      self->sendToMain(method, args, requestLimitMs, [logPrefix](const CallResult& r) { logFailure(logPrefix, r); });
    });
  });
}

void AlmanacPopupState::openMainCalendarThenCreate() {
  openThen(QStringLiteral("openCreateEvent"), nullptr, 300, QStringLiteral("openMainCalendarThenCreate error: "));
}
void AlmanacPopupState::openMainCalendarThenCreateTodo() {
  openThen(QStringLiteral("openCreateTodo"), nullptr, 300, QStringLiteral("openMainCalendarThenCreateTodo error: "));
}
void AlmanacPopupState::openMainCalendarThenSettings() {
  openThen(QStringLiteral("openSettingsDialog"), nullptr, 0, QStringLiteral("openMainCalendarThenSettings error: "));
}
void AlmanacPopupState::openMainCalendarThenTrayClockSettings() {
  openThen(QStringLiteral("openTrayClockSettings"), nullptr, 0,
           QStringLiteral("openMainCalendarThenTrayClockSettings error: "));
}

std::optional<QString> AlmanacPopupState::toolPageOfTab(const QString& tabId) {
  static const std::pair<const char*, const char*> pages[] = {
      {"weather", "weather"},     {"birthday", "birthday"},   {"anniversary", "anniversary"},
      {"countdown", "countdown"}, {"festivals", "festival"},  {"date_calc", "date_calc"},
      {"almanac_detail", "almanac"}, {"auspicious", "auspicious"}, {"upcoming", "upcoming_events"}};
  for (const auto& [tab, page] : pages)
    if (tabId == QLatin1String(tab)) return QString::fromLatin1(page);
  return std::nullopt;
}

void AlmanacPopupState::openMainCalendarWithTabId(const QString& tabId) {
  const auto page = toolPageOfTab(tabId);
  const QString prefix = QStringLiteral("openMainCalendarWithTabId error: ");
  if (page)
    openThen(QStringLiteral("openToolPage"), Json{{"toolPage", page->toStdString()}}, 300, prefix);
  else
    openThen(QStringLiteral("switchTab"), Json{{"tab", tabId.toStdString()}}, 300, prefix);
}

void AlmanacPopupState::openToolPageInMainWindow(const QString& toolPage) {
  openThen(QStringLiteral("openToolPage"), Json{{"toolPage", toolPage.toStdString()}}, 300,
           QStringLiteral("openToolPageInMainWindow error: "));
}

void AlmanacPopupState::openUserPanel() {
  openThen(QStringLiteral("openUserAction"), nullptr, 200, QStringLiteral("openUserPanel error: "));
}

void AlmanacPopupState::showEventInMainWindow(const QString& eventId, int year, int month, int day) {
  openThen(QStringLiteral("showEventDetail"),
           Json{{"eventId", eventId.toStdString()}, {"year", year}, {"month", month}, {"day", day}}, 200,
           QStringLiteral("showEventInMainWindow error: "));
}

void AlmanacPopupState::showTodoInMainWindow(const QString& todoId) {
  openThen(QStringLiteral("showTodoDetail"), Json{{"todoId", todoId.toStdString()}}, 200,
           QStringLiteral("showTodoInMainWindow error: "));
}

void AlmanacPopupState::openDeepLinkInMainWindow(const QString& url, std::function<void(bool)> done) {
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  // Only the app's own links are handed over.
  if (!parsed.isValid() || (scheme != QLatin1String("tavuri") && scheme != QLatin1String("tavurion"))) {
    if (done) done(false);
    return;
  }
  QPointer<AlmanacPopupState> self(this);
  openMainCalendar([self, url, done] {
    if (!self || self->mainWindowId().isEmpty()) {
      if (done) done(false);
      return;
    }
    self->after(300, [self, url, done] {
      self->sendToMain(QStringLiteral("openDeepLink"), Json{{"url", url.toStdString()}}, requestLimitMs,
                       [done](const CallResult& r) {
                         logFailure(QStringLiteral("openDeepLinkInMainWindow error: "), r);
                         if (done) done(r.ok());
                       });
    });
  });
}

void AlmanacPopupState::weatherLoginInMainWindow() {
  openThen(QStringLiteral("weatherLogin"), nullptr, 200, QStringLiteral("weatherLoginInMainWindow error: "));
}

void AlmanacPopupState::weatherRequestLocationInMainWindow() {
  QPointer<AlmanacPopupState> self(this);
  openMainCalendar([self] {
    if (!self || self->mainWindowId().isEmpty()) return;
    self->after(200, [self] {
      self->sendToMain(QStringLiteral("weatherRequestLocation"), nullptr, requestLimitMs, [self](const CallResult& r) {
        logFailure(QStringLiteral("weatherRequestLocationInMainWindow error: "), r);
        if (r.ok()) self->refreshData();
      });
    });
  });
}

void AlmanacPopupState::notifyMainRefresh() {
  QPointer<AlmanacPopupState> self(this);
  sendToMain(QStringLiteral("refreshMainData"), nullptr, requestLimitMs, [self](const CallResult& r) {
    if (!self) return;
    if (!r.ok()) return logFailure(QStringLiteral("notifyMainRefresh error: "), r);
    self->sendToMain(QStringLiteral("refreshCardConfigs"),
                     Json{{"configs", self->_engine.get<AlmanacCardManager>().exportSnapshot()}}, requestLimitMs,
                     [](const CallResult& r2) { logFailure(QStringLiteral("notifyMainRefresh error: "), r2); });
  });
}

void AlmanacPopupState::setArrangeCustomDateInMainWindow(qint64 arrangeId, int year, int month, int day,
                                                         std::optional<qint64> workId, std::function<void(bool)> done) {
  const Json args{{"arrangeId", arrangeId}, {"year", year}, {"month", month}, {"day", day},
                  {"workId", workId ? Json(*workId) : Json(nullptr)}};
  if (mainWindowId().isEmpty()) {
    if (done) done(false);
    return;
  }
  sendToMain(QStringLiteral("setArrangeCustomDate"), args, requestLimitMs, [this, done](const CallResult& r) {
    if (!r.ok()) {
      logLine(QStringLiteral("setArrangeCustomDateInMainWindow error: ") + r.error);
      if (done) done(false);
      return;
    }
    const Json reply = r.value.is_object() ? r.value : Json::object();
    if (json::optBool(reply, "success") != true) {
      if (done) done(false);
      return;
    }
    const auto snapshot = reply.find("snapshot");
    if (snapshot != reply.end() && snapshot->is_object()) {
      // A full snapshot without revisions: the shift plans and the other
      // sections, never the events, to-dos or revisions held.
      if (const QString error = applyPopupSnapshot(*snapshot); !error.isEmpty())
        logLine(QStringLiteral("setArrangeCustomDateInMainWindow error: ") + error);
      if (_surface) _surface->rebuild();
    } else {
      refreshData();
    }
    if (done) done(true);
  });
}

void AlmanacPopupState::sendEventToMain(const CalendarEvent& event, bool isUpdate) {
  QPointer<AlmanacPopupState> self(this);
  sendToMain(isUpdate ? QStringLiteral("updateEventFromPopup") : QStringLiteral("createEventFromPopup"),
             Json{{"event", event.toJsonFull()}}, requestLimitMs, [self](const CallResult& r) {
               logFailure(QStringLiteral("sendEventToMain error: "), r);
               if (self) self->refreshData();
             });
}

void AlmanacPopupState::sendEventDeleteToMain(const QString& id) {
  QPointer<AlmanacPopupState> self(this);
  sendToMain(QStringLiteral("deleteEventFromPopup"), Json{{"id", id.toStdString()}}, requestLimitMs,
             [self](const CallResult& r) {
               logFailure(QStringLiteral("sendEventDeleteToMain error: "), r);
               if (self) self->refreshData();
             });
}

void AlmanacPopupState::sendEventTransferToMain(const Json& request, std::function<void(Json)> done) {
  if (mainWindowId().isEmpty()) {
    done(Json{{"error", "主窗口尚未就绪，请稍后重试"}});
    return;
  }
  const bool inspect = json::optString(request, "action") == QStringLiteral("inspect");
  QPointer<AlmanacPopupState> self(this);
  sendToMain(QStringLiteral("transferEventFromPopup"), request, inspect ? requestLimitMs : -1, [self, inspect, done](const CallResult& r) {
    auto finish = [r, done] {
      if (r.ok() && r.value.is_object())
        done(r.value);
      else
        done(Json{{"error", r.ok() ? "主窗口未确认移动结果，请在原日程中重试" : r.error.toStdString()}});
    };
    if (!self || inspect) return finish();
    self->refreshData(finish);
  });
}

void AlmanacPopupState::sendHolidayChangedToMain(const Json& change) {
  QPointer<AlmanacPopupState> self(this);
  sendToMain(QStringLiteral("refreshHolidayData"), change, requestLimitMs, [self](const CallResult& r) {
    logFailure(QStringLiteral("sendHolidayChangedToMain error: "), r);
    if (self) self->refreshData();
  });
}

void AlmanacPopupState::sendBuiltInReminderChangedToMain() {
  // The change travels with its data: only the main window stores it.
  Json args = Json::object();
  if (const auto stored = _engine.get<BuiltInEventReminderManager>().storedText())
    args["reminders"] = stored->toStdString();
  sendToMain(QStringLiteral("refreshBuiltInReminderData"), std::move(args), requestLimitMs,
             [](const CallResult& r) { logFailure(QStringLiteral("sendBuiltInReminderChangedToMain error: "), r); });
}

QList<PopupNavTab> popupNavigationTabs(const QStringList& saved) {
  QStringList ids;
  for (const QString& id : saved)
    if (id != QLatin1String("almanac") && !ids.contains(id)) ids << id;
  if (!ids.contains(QStringLiteral("note"))) {
    const qsizetype record = ids.indexOf(QStringLiteral("record"));
    ids.insert(record < 0 ? ids.size() : record, QStringLiteral("note"));
  }
  QList<PopupNavTab> tabs{{QStringLiteral("overview"), QStringLiteral("我的主页"), QStringLiteral("dashboard_outlined")}};
  for (const QString& id : ids) {
    if (id == QLatin1String("overview")) continue;
    if (const auto tab = findNavTab(id)) tabs << PopupNavTab{tab->id, tab->label, tab->icon};
  }
  return tabs;
}
