#include "app/external_open_requests.h"

#include "app/home_page_hooks.h"
#include "app/root_app_state.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "engine/host_call.h"
#include "engine/method_channel.h"
#include "home_widgets/arrange_widget_snapshot.h"
#include "home_widgets/widget_hash.h"
#include "home_widgets/widget_link.h"
#include "ics/ics_file_import_service.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <QPointer>
#include <QTimer>

namespace {
constexpr qint64 kDuplicateWindowMs = 1000;
const QString kWidgetChannel = QStringLiteral("tavuri/widget_open");
}  // namespace

ExternalOpenRequests::ExternalOpenRequests(Engine& engine) : _engine(engine) {}

qint64 ExternalOpenRequests::nowMs() const { return _engine.clock().nowMillis(); }

void ExternalOpenRequests::after(int ms, std::function<void()> run) {
  QPointer<ExternalOpenRequests> self(this);
  QTimer::singleShot(ms, this, [self, run = std::move(run)] {
    if (self) run();
  });
}

bool ExternalOpenRequests::ready() const {
  const auto& state = _engine.get<RootAppState>();
  return state.postInitStarted() && state.policiesAccepted() && _engine.get<HomePageHooks>().homePageReady();
}

void ExternalOpenRequests::install() {
  QPointer<ExternalOpenRequests> self(this);
  _engine.channel(kWidgetChannel).setMethodCallHandler([self](const QString& method, const Json& args, Reply reply) {
    if (method != QLatin1String("openWidgetUrl")) {
      reply(CallResult::success(nullptr));
      return;
    }
    if (!args.is_string()) {
      reply(CallResult::failure(QStringLiteral("openWidgetUrl expects a link text")));
      return;
    }
    const QString link = QString::fromStdString(args.get<std::string>());
    if (self && !link.isEmpty()) self->enqueueWidgetOpenUrl(link);
    reply(CallResult::success(true));
  });
}

void ExternalOpenRequests::afterFirstFrame() {
  invokeHost(_engine, kWidgetChannel, QStringLiteral("widgetOpenChannelReady"), nullptr, [](const CallResult&) {});
  takeInitialIcsFileImport();
}

void ExternalOpenRequests::takeInitialIcsFileImport() {
  QPointer<ExternalOpenRequests> self(this);
  _engine.get<IcsFileImportService>().takePendingImport(
      [self](std::optional<IcsFileImportRequest> request, std::optional<QString> error) {
        if (!self || error || !request) return;
        self->enqueueIcsFileImport(*request);
        self->takeInitialIcsFileImport();
      });
}

void ExternalOpenRequests::enqueueIcsFileImport(const IcsFileImportRequest& request) {
  const QString key = request.dedupeKey();
  const qint64 now = nowMs();
  if (key == _lastIcsKey && _lastIcsAt >= 0 && now - _lastIcsAt < kDuplicateWindowMs) return;
  _lastIcsKey = key;
  _lastIcsAt = now;
  if (!ready()) {
    _pendingIcs << request;
    return;
  }
  handleIcsFileImport(request);
}

void ExternalOpenRequests::handleIcsFileImport(const IcsFileImportRequest& request) {
  if (_importRunning) {
    _pendingIcs << request;
    return;
  }
  _importRunning = true;
  if (showMainWindow) showMainWindow();
  after(250, [this, request] {
    if (returnToHomePage) returnToHomePage();
    if (auto& hooks = _engine.get<HomePageHooks>(); hooks.switchTabCallback) hooks.switchTabCallback(QStringLiteral("calendar"));
    after(80, [this, request] {
      auto finished = [this] {
        _importRunning = false;
        if (!_pendingIcs.isEmpty()) after(0, [this] { flush(); });
      };
      if (!showImport || !showImport(request, finished)) {
        _pendingIcs << request;  // tried again once there is a screen to show it on
        _importRunning = false;
      }
    });
  });
}

void ExternalOpenRequests::enqueueWidgetOpenUrl(const QString& link) {
  const qint64 now = nowMs();
  if (link == _lastLink && _lastLinkAt >= 0 && now - _lastLinkAt < kDuplicateWindowMs) return;
  _lastLink = link;
  _lastLinkAt = now;
  if (onLinkHandedOver) onLinkHandedOver(link);
  if (!ready()) {
    _pendingLinks << link;
    return;
  }
  handleWidgetOpenUrl(link);
}

void ExternalOpenRequests::flush() {
  if (!ready()) return;
  const QStringList links = std::exchange(_pendingLinks, {});
  for (const QString& link : links) handleWidgetOpenUrl(link);
  if (!_pendingIcs.isEmpty() && !_importRunning) {
    const auto files = std::exchange(_pendingIcs, {});
    for (const auto& file : files) handleIcsFileImport(file);
  }
}

bool ExternalOpenRequests::idMatches(const QString& linkId, const QString& itemId) {
  if (linkId == itemId) return true;
  bool linkIsInt = false;
  const qint64 linkInt = linkId.toLongLong(&linkIsInt);
  if (!linkIsInt) return false;
  bool itemIsInt = false;
  const qint64 itemInt = itemId.toLongLong(&itemIsInt);
  if (itemIsInt && itemInt == linkInt) return true;
  return widgetHash(itemId) == linkInt;
}

void ExternalOpenRequests::handleWidgetOpenUrl(const QString& text) {
  // Our own form codec: QUrlQuery would keep a "+" of an encoded space.
  const WidgetLink query = WidgetLink::parse(text);
  const QString type = query.value(QStringLiteral("type")).toLower();
  if (type.isEmpty()) return;
  if (showMainWindow) showMainWindow();
  after(250, [this, text, query, type] {
    if (returnToHomePage) returnToHomePage();
    after(50, [this, text, query, type] {
      auto& hooks = _engine.get<HomePageHooks>();
      auto switchTab = [&hooks](const QString& id) {
        if (hooks.switchTabCallback) hooks.switchTabCallback(id);
      };
      auto openTool = [&hooks](const QString& id) {
        if (hooks.openToolPageCallback) hooks.openToolPageCallback(id);
      };
      const QString action = query.value(QStringLiteral("action")).toLower();
      if (action == QLatin1String("create")) {
        if (hooks.openCreateFromLinkCallback) hooks.openCreateFromLinkCallback(type);
        return;
      }
      const auto date = widgetDateFromUri(text);
      const DateTime today = DateTime::now(_engine.clock()).startOfDay();
      const QString id = query.value(QStringLiteral("id"));
      if (type == QLatin1String("arrange")) {
        std::optional<int> plan;
        bool ok = false;
        const int planId = query.value(QStringLiteral("plan")).toInt(&ok);
        // A plan id means something only on the account whose widget wrote it.
        if (ok && query.value(QStringLiteral("account")) == ArrangeWidgetSelection::account(_engine)) plan = planId;
        if (hooks.openArrangeToolCallback) hooks.openArrangeToolCallback(plan, date.value_or(today));
      } else if (type == QLatin1String("huangli")) {
        if (hooks.openAlmanacToolCallback) hooks.openAlmanacToolCallback(date.value_or(today), action == QLatin1String("auspicious"));
      } else if (type == QLatin1String("course")) {
        switchTab(QStringLiteral("course"));
      } else if (type == QLatin1String("todo")) {
        const auto todo = resolveTodoFromWidgetUri(_engine.get<TodoManager>(), text);
        if (todo && hooks.showTodoDetailCallback)
          hooks.showTodoDetailCallback(todo->id);
        else
          switchTab(QStringLiteral("todo"));
      } else if (type == QLatin1String("birthday") || type == QLatin1String("remember") || type == QLatin1String("countdown")) {
        const SpecialEventType kind = type == QLatin1String("birthday")   ? SpecialEventType::birthday
                                      : type == QLatin1String("remember") ? SpecialEventType::anniversary
                                                                          : SpecialEventType::countdown;
        // The special day itself, at its own start date; its list when it is gone.
        EventPtr found;
        if (!id.isEmpty())
          for (const auto& e : _engine.get<EventManager>().getAllEvents())
            if (e->specialData && e->specialData->type == kind && e->start && idMatches(id, e->id)) {
              found = e;
              break;
            }
        if (found && hooks.showEventDetailCallback)
          hooks.showEventDetailCallback(found->id, found->start->year(), found->start->month(), found->start->day());
        else
          openTool(kind == SpecialEventType::birthday      ? QStringLiteral("birthday")
                   : kind == SpecialEventType::anniversary ? QStringLiteral("anniversary")
                                                           : QStringLiteral("countdown"));
      } else if (type == QLatin1String("upcoming")) {
        openTool(QStringLiteral("upcoming_events"));
      } else if (type == QLatin1String("calendar") || type == QLatin1String("event")) {
        if (!date) {
          switchTab(QStringLiteral("almanac"));
          return;
        }
        QString found;
        if (!id.isEmpty()) {
          auto& events = _engine.get<EventManager>();
          for (const auto& item : events.getEventsInRange(*date, *date))
            if (events.storedEvent(item->id) || events.storedEvent(item->id.section(QStringLiteral("__"), 0, 0)))
              if (idMatches(id, item->id)) {
                found = item->id;
                break;
              }
        }
        if (!found.isEmpty() && hooks.showEventDetailCallback)
          hooks.showEventDetailCallback(found, date->year(), date->month(), date->day());
        else if (hooks.openCalendarDateCallback)
          hooks.openCalendarDateCallback(*date);
      } else if (type == QLatin1String("holiday")) {
        if (date) {
          if (hooks.openCalendarDateCallback) hooks.openCalendarDateCallback(*date);
        } else {
          openTool(QStringLiteral("festival"));
        }
      } else if (type == QLatin1String("weather")) {
        openTool(QStringLiteral("weather"));
      } else {
        switchTab(QStringLiteral("almanac"));
      }
    });
  });
}
