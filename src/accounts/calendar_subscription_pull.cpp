#include "accounts/calendar_subscription_pull.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_form_defaults.h"
#include "calendar/event/event_manager.h"
#include "accounts/external_calendar_pull.h"
#include "accounts/ics_downloader.h"
#include "ics/ics_parser.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "net/http_client.h"
#include "settings/settings_manager.h"
#include "utils/log.h"

#include <QHash>
#include <QPointer>
#include <QUrl>

namespace subscription_pull_detail {

QString utcText(const std::optional<DateTime>& t) { return t ? t->toUtc().toIso8601() : QString(); }
QString trimmedOr(const std::optional<QString>& s) { return s ? s->trimmed() : QString(); }

std::optional<QList<EventReminder>> copyReminders(const std::optional<QList<EventReminder>>& list) {
  if (!list || list->isEmpty()) return std::nullopt;
  return *list;
}

struct Pull : std::enable_shared_from_this<Pull> {
  Engine* engine = nullptr;
  QPointer<EventManager> events;
  CalendarCategory category;
  CalendarSubscriptionPull::Options options;
  QPointer<QObject> context;
  bool hadContext = false;
  std::function<void(CalendarSubscriptionPull::Result)> done;

  // The caller stopped; with a known account also: it is being deleted, or
  // it no longer lists the calendar (the check prints why).
  bool aborted() const {
    if (!events || (hadContext && !context)) return true;
    if (options.account)
      return ExternalCalendarPull::_shouldAbortExternalEventApply(*engine, category, *options.account, false,
                                                                  options.shouldAbort);
    return options.shouldAbort && options.shouldAbort();
  }
  void finish(bool ok, const QString& error = {}, int c = 0, int u = 0, int d = 0) {
    if (auto f = std::exchange(done, {})) f({ok, error, c, u, d});
  }
  QCoro::Task<> apply(QList<CalendarEvent> feed);
};

QCoro::Task<> Pull::apply(QList<CalendarEvent> feed) {
  auto self = shared_from_this();  // the pull lives while its flow runs
  if (aborted()) co_return finish(false);
  // Local events by trimmed remote id, in the store's order.
  QHash<QString, QList<std::shared_ptr<CalendarEvent>>> byRemote;
  const QList<std::shared_ptr<CalendarEvent>> local = events->getEventsByCategoryId(category.id);
  for (const auto& e : local) byRemote[e->remoteId.trimmed()] << e;

  QStringList order;
  QHash<QString, std::shared_ptr<CalendarEvent>> next;
  QHash<QString, std::shared_ptr<CalendarEvent>> existingOf;
  QSet<QString> toDelete;
  int walked = 0;
  for (const CalendarEvent& f : std::as_const(feed)) {
    if (++walked % 50 == 0) {
      // A large feed gives way to the loop (paint, input) as it goes.
      auto turn = net::yieldTurn(nullptr);
      co_await turn;
      if (aborted()) co_return finish(false);
    }
    const QString rid = CalendarSubscriptionPull::_subscriptionRemoteIdForEvent(category, f);
    const auto group = byRemote.value(rid);
    const std::shared_ptr<CalendarEvent> existing = group.isEmpty() ? nullptr : group.first();
    for (qsizetype i = 1; i < group.size(); ++i) toDelete.insert(group[i]->id);
    auto n = std::make_shared<CalendarEvent>(f);
    n->id = existing ? existing->id : f.id;
    n->categoryId = category.id;
    n->remoteId = rid;
    n->setHasLocalReminderOverride(existing && existing->hasLocalReminderOverride());
    n->color = category.color;
    n->createdAt = existing ? existing->createdAt : f.createdAt;
    if (existing && existing->hasLocalReminderOverride()) {
      n->reminders = copyReminders(existing->reminders);
    } else if (category.subscriptionReminderMode == SubscriptionReminderMode::ovDefault) {
      n->reminders = copyReminders(resolveSubscriptionDefaultReminders(engine->get<SettingsManager>(), f.allDay));
    } else {
      n->reminders = copyReminders(f.reminders);
    }
    if (!next.contains(rid)) order << rid;
    next.insert(rid, n);  // a later feed event with the same id wins
    existingOf.insert(rid, existing);
  }
  if (!events) co_return finish(false);
  QList<std::shared_ptr<CalendarEvent>> creations, updates;
  walked = 0;
  for (const QString& rid : std::as_const(order)) {
    if (++walked % 50 == 0) {
      auto turn = net::yieldTurn(nullptr);
      co_await turn;
      if (aborted()) co_return finish(false);
    }
    const auto& n = next.value(rid);
    const auto& existing = existingOf.value(rid);
    if (!existing) creations << n;
    else if (CalendarSubscriptionPull::_subscriptionComparablePayload(*existing) !=
             CalendarSubscriptionPull::_subscriptionComparablePayload(*n))
      updates << n;
  }
  for (const auto& e : local) {
    const QString rid = e->remoteId.trimmed();
    if (rid.isEmpty() || !next.contains(rid)) toDelete.insert(e->id);
  }
  QStringList deleted;
  for (const auto& e : local)
    if (toDelete.contains(e->id)) deleted << e->id;  // the store's order
  if (creations.isEmpty() && updates.isEmpty() && deleted.isEmpty()) co_return finish(true);
  // Checked again right before the write: the answer is only as fresh as its last checkpoint.
  if (aborted()) co_return finish(false);
  QCoro::Task<QString> applying = ExternalCalendarPull::applyPulledChanges(events, deleted, creations, updates);
  const QString error = co_await applying;
  if (!error.isEmpty()) co_return finish(false, error);
  finish(true, {}, int(creations.size()), int(updates.size()), int(deleted.size()));
}

// A reply that is no calendar at all (a sign-in page of a hotel network, an
// error page served with 200) must not empty the subscription.
bool looksLikeCalendar(const QString& text) {
  return text.contains(QLatin1String("BEGIN:VCALENDAR"), Qt::CaseInsensitive);
}

}  // namespace subscription_pull_detail

QString CalendarSubscriptionPull::_subscriptionRemoteIdForEvent(const CalendarCategory& category, const CalendarEvent& e) {
  using namespace subscription_pull_detail;
  QString key;
  const QString uid = e.icsUid().trimmed();
  if (!uid.isEmpty()) {
    key = QStringLiteral("UID:") + uid;
    if (!e.recurrenceId().trimmed().isEmpty()) key += QStringLiteral(";RECURRENCE-ID:") + e.recurrenceId().trimmed();
  } else {
    QStringList exDates;
    if (e.exDates)
      for (const DateTime& d : *e.exDates) exDates << d.toUtc().toIso8601();
    key = QStringList{e.title.trimmed(),
                      trimmedOr(e.description),
                      trimmedOr(e.location),
                      utcText(e.start),
                      trimmedOr(e.startTimezone),
                      utcText(e.end),
                      trimmedOr(e.endTimezone),
                      e.allDay ? QStringLiteral("1") : QStringLiteral("0"),
                      e.recurrenceId().trimmed(),
                      e.recurrence ? json::dump(e.recurrence->toJson()) : QString(),
                      exDates.join(QLatin1Char(','))}
              .join(QLatin1Char('|'));
  }
  // URI component encoding: letters, digits and - _ . ! ~ * ' ( ) stay.
  return QStringLiteral("subscription:") + category.id + QLatin1Char(':') +
         QString::fromLatin1(QUrl::toPercentEncoding(key, "!~*'()"));
}

QString CalendarSubscriptionPull::_subscriptionComparablePayload(const CalendarEvent& e) {
  using namespace subscription_pull_detail;
  auto utcOrNull = [](const std::optional<DateTime>& t) { return t ? Json(t->toUtc().toIso8601()) : Json(nullptr); };
  Json reminders = Json::array();
  if (e.reminders)
    for (const EventReminder& r : *e.reminders) reminders.push_back(r.toJson());
  Json exDates = nullptr;
  if (e.exDates) {
    exDates = Json::array();
    for (const DateTime& d : *e.exDates) exDates.push_back(d.toUtc().toIso8601());
  }
  Json j = Json::object();
  j["icsUid"] = e.icsUid();
  j["recurrenceId"] = e.recurrenceId();
  j["title"] = e.title;
  j["description"] = e.description.value_or(QString());
  j["location"] = e.location.value_or(QString());
  j["start"] = utcOrNull(e.start);
  j["startTimezone"] = e.startTimezone.value_or(QString());
  j["end"] = utcOrNull(e.end);
  j["endTimezone"] = e.endTimezone.value_or(QString());
  j["allDay"] = e.allDay;
  j["recurrence"] = e.recurrence ? e.recurrence->toJson() : Json(nullptr);
  j["reminders"] = reminders;
  j["hasLocalReminderOverride"] = e.hasLocalReminderOverride();
  j["exDates"] = exDates;
  j["color"] = e.color ? Json(qint64(*e.color)) : Json(nullptr);
  return json::dump(j);
}

void CalendarSubscriptionPull::handleSubscriptionListEvent(Engine& engine, EventManager& events,
                                                           const CalendarCategory& category, Options options,
                                                           QObject* context, std::function<void(Result)> done) {
  using subscription_pull_detail::Pull;
  auto pull = std::make_shared<Pull>();
  pull->engine = &engine;
  pull->events = &events;
  pull->category = category;
  pull->options = std::move(options);
  pull->context = context;
  pull->hadContext = context != nullptr;
  pull->done = std::move(done);
  if (!pull->options.account)
    if (const auto registered = engine.get<CalendarAccountManager>().getAccount(category.accountId))
      pull->options.account = *registered;
  if (pull->aborted()) return pull->finish(false);
  const QString address = category.calendarUrl.value_or(QString()).trimmed();
  if (address.isEmpty()) {
    logLine(QStringLiteral("订阅日历缺少 URL，跳过同步: ") + category.name);
    return pull->finish(false, QStringLiteral("订阅日历缺少 URL"));
  }
  if (pull->options.parsedEvents) {
    (void)pull->apply(*pull->options.parsedEvents);
    return;
  }
  QObject* owner = context ? context : &events;
  IcsDownloader::download(engine.get<net::HttpClient>(), owner, address, [pull, owner](IcsDownloadResult downloaded) {
    if (!downloaded.ok()) {
      const QString error = downloaded.error.value_or(QString());
      logLine(QStringLiteral("订阅日历下载失败: ") + pull->category.name + QLatin1Char(' ') + error);
      return pull->finish(false, error);
    }
    if (pull->aborted()) return pull->finish(false);
    if (!subscription_pull_detail::looksLikeCalendar(*downloaded.text)) {
      const QString error = QStringLiteral("日历内容解析失败，可能是格式错误或文件已损坏。");
      logLine(QStringLiteral("订阅日历解析失败: ") + pull->category.name + QLatin1Char(' ') + error);
      return pull->finish(false, error);
    }
    IcsParser::parseAsync(owner, *downloaded.text, pull->category.id, std::nullopt, [pull](IcsParseResult parsed) {
      if (parsed.error) {
        logLine(QStringLiteral("订阅日历解析失败: ") + pull->category.name + QLatin1Char(' ') + *parsed.error);
        return pull->finish(false, *parsed.error);
      }
      (void)pull->apply(std::move(parsed.events));
    });
  });
}
