// The calendar-view delta reading of OutlookClient: the window, the pages,
// the series refresh that makes every series whole, and the all-day reminders.

#include "accounts/outlook/outlook_client.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "net/service_origins.h"
#include "utils/log.h"
#include "time/utils_wall_clock.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

QString deltaText(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || object[key].is_null()) return {};
  const Json& v = object[key];
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

bool deltaHas(const Json& object, const char* key) {
  return object.is_object() && object.contains(key) && !object[key].is_null();
}

QString deltaIso(const DateTime& d) { return d.toUtc().toIso8601(); }

void deltaReplaceOrAppend(QList<Json>& list, const Json& object) {
  const QString id = deltaText(object, "id");
  for (Json& e : list)
    if (deltaText(e, "id") == id) {
      e = object;
      return;
    }
  list << object;
}

}  // namespace

std::pair<DateTime, DateTime> OutlookClient::windowOf(const DateTime& now) {
  const DateTime u = now.toUtc();
  return {DateTime::utc(u.year(), u.month() - 12, 1), DateTime::utc(u.year(), u.month() + 13, 1)};
}

QString OutlookClient::windowKeyOf(const DateTime& now) {
  const auto [start, end] = windowOf(now);
  return QStringLiteral("%1-%2-%3-%4").arg(start.year()).arg(start.month()).arg(end.year()).arg(end.month());
}

std::pair<DateTime, DateTime> OutlookClient::_calendarViewWindow() const {
  return windowOf(DateTime::now(_engine.clock(), DateTimeKind::utc));
}

QString OutlookClient::calendarViewWindowKey() const { return windowKeyOf(DateTime::now(_engine.clock(), DateTimeKind::utc)); }

QUrl OutlookClient::_calendarViewDeltaUri(const QString& calendarId, const DateTime& start, const DateTime& end) {
  return _graphUri({QStringLiteral("v1.0"), QStringLiteral("me"), QStringLiteral("calendars"), calendarId,
                    QStringLiteral("calendarView"), QStringLiteral("delta")},
                   {{QStringLiteral("startDateTime"), deltaIso(start)}, {QStringLiteral("endDateTime"), deltaIso(end)}});
}

bool OutlookClient::_isCalendarViewDeltaLink(const std::optional<QString>& link, const QString& calendarId) {
  if (!link || link->isEmpty()) return false;
  const QUrl url(*link, QUrl::StrictMode);
  const QUrl graph(net::serviceOrigin(net::Service::graph).origin);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || !graph.isValid() || !net::sameOrigin(url, graph))
    return false;
  QStringList segments;
  for (const QString& s : url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
    segments << QUrl::fromPercentEncoding(s.toUtf8());
  if (segments.size() == 6)
    return segments[0] == QLatin1String("v1.0") && segments[1] == QLatin1String("me") &&
           segments[2] == QLatin1String("calendars") && segments[3] == calendarId &&
           segments[4] == QLatin1String("calendarView") && segments[5] == QLatin1String("delta");
  if (segments.size() == 5) {
    QString quoted = calendarId;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return segments[0] == QLatin1String("v1.0") && segments[1] == QLatin1String("me") &&
           segments[2] == QStringLiteral("calendars('") + quoted + QStringLiteral("')") &&
           segments[3] == QLatin1String("calendarView") && segments[4] == QLatin1String("delta");
  }
  return false;
}

// --- the series refresh ---

struct OutlookClient::SeriesContext {
  std::shared_ptr<const CalendarAccount> account;
  QString calendarId;
  QList<net::HttpHeader> headers;
  QDeadlineTimer deadline;
  QList<Json>* events;
  QStringList* deleted;
  QStringList occurrenceMasters;
  QStringList seriesIdsToRefresh;
  QHash<QString, QStringList> knownExceptions;
  uint hash = 0;
  QElapsedTimer clock;
};

QCoro::Task<bool> OutlookClient::refreshSeries(SeriesContext& c) {
  const QString H = QString::number(c.hash);
  QStringList masters;
  const auto consider = [&masters](const QString& id) {
    if (!masters.contains(id)) masters << id;
  };
  for (const QString& id : std::as_const(c.seriesIdsToRefresh)) consider(id);
  for (auto it = c.knownExceptions.cbegin(); it != c.knownExceptions.cend(); ++it) consider(it.key());
  for (const QString& id : std::as_const(c.occurrenceMasters)) consider(id);
  QStringList deltaExceptions;
  for (const Json& e : std::as_const(*c.events)) {
    if (deltaText(e, "type") == QLatin1String("seriesMaster")) consider(deltaText(e, "id"));
    if (deltaHas(e, "seriesMasterId")) consider(deltaText(e, "seriesMasterId"));
    if (deltaText(e, "type") == QLatin1String("exception")) deltaExceptions << deltaText(e, "id");
  }
  logLine(QStringLiteral("[fetchEvents] calendar=%1 masters=%2 refresh start elapsedMs=%3").arg(H).arg(masters.size()).arg(c.clock.elapsed()));
  QStringList toFetch;
  for (const QString& id : std::as_const(masters))
    if (!id.isEmpty() && !c.deleted->contains(id)) toFetch << id;
  QHash<QString, Json> masterObjects;
  QSet<QString> missing;
  const QList<std::pair<QString, QString>> seriesQuery = {{QStringLiteral("$select"), seriesFieldList()},
                                                          {QStringLiteral("$expand"), QStringLiteral("exceptionOccurrences")}};
  if (toFetch.size() <= 4) {
    for (const QString& id : std::as_const(toFetch)) {
      bool late = false;
      QCoro::Task<net::HttpResponse> getting =
          _getGraphWithBackoff(_calendarEventsUri(c.calendarId, id, seriesQuery), c.headers, c.deadline, &late);
      const net::HttpResponse r = co_await getting;
      if (r.status == 404) {
        missing.insert(id);
        continue;
      }
      if (r.status != 200) {
        if (r.status != 0) logLine(QStringLiteral("[fetchEvents] calendar=%1 master detail status=%2").arg(H).arg(r.status));
        else logLine(QStringLiteral("[fetchEvents] calendar=%1 master/exception refresh failed elapsedMs=%2: %3").arg(H).arg(c.clock.elapsed()).arg(r.errorText));
        co_return false;
      }
      const std::optional<Json> body = json::parse(r.body);
      if (!body || !body->is_object()) co_return false;
      masterObjects.insert(id, *body);
    }
  } else {
    QCoro::Task<std::optional<DetailBatch>> batching = _fetchGraphDetailBatches(c.calendarId, toFetch, c.headers, c.deadline, true);
    const std::optional<DetailBatch> batch = co_await batching;
    if (!batch) co_return false;
    masterObjects = batch->details;
    missing = batch->missing;
  }
  // id → (master id, occurrence id), in the order recorded.
  QStringList exceptionOrder;
  QHash<QString, std::pair<QString, QString>> exceptionRecord;
  for (const QString& id : std::as_const(masters)) {
    if (c.deadline.hasExpired()) co_return false;
    if (id.isEmpty() || c.deleted->contains(id)) continue;
    if (missing.contains(id)) {
      if (!c.seriesIdsToRefresh.contains(id) && !c.knownExceptions.contains(id)) co_return false;
      for (const Json& e : std::as_const(*c.events))
        if (deltaText(e, "seriesMasterId") == id) co_return false;
      *c.deleted << id;
      for (const QString& x : c.knownExceptions.value(id)) *c.deleted << x;
      continue;
    }
    if (!masterObjects.contains(id)) co_return false;
    Json master = masterObjects.value(id);
    _normalizeEventPayload(master);
    if (!deltaHas(master, "cancelledOccurrences")) master["cancelledOccurrences"] = Json::array();
    const bool expanded = master.contains("exceptionOccurrences") && master["exceptionOccurrences"].is_array();
    if (deltaText(master, "type") != QLatin1String("seriesMaster") || !expanded) {
      logLine(QStringLiteral("[fetchEvents] calendar=%1 invalid master detail type=%2 expanded=%3")
                  .arg(H, deltaText(master, "type"), expanded ? QStringLiteral("true") : QStringLiteral("false")));
      co_return false;
    }
    Json all = Json::array();
    for (const Json& e : master["exceptionOccurrences"])
      if (e.is_object()) all.push_back(e);
    // The master's own next link of its exceptions.
    QString link = deltaText(master, "exceptionOccurrences@odata.nextLink");
    QSet<QString> followed;
    while (!link.isEmpty()) {
      if (followed.contains(link) || followed.size() >= maxPages || c.deadline.hasExpired()) co_return false;
      followed.insert(link);
      QCoro::Task<net::HttpResponse> getting = _getGraphWithBackoff(QUrl(link, QUrl::TolerantMode), c.headers, c.deadline, nullptr);
      const net::HttpResponse r = co_await getting;
      if (r.status != 200) co_return false;
      const std::optional<Json> page = json::parse(r.body);
      if (!page || !page->is_object() || !page->contains("value") || !(*page)["value"].is_array()) co_return false;
      for (const Json& e : (*page)["value"])
        if (e.is_object()) all.push_back(e);
      link = deltaText(*page, "@odata.nextLink");
    }
    master["exceptionOccurrences"] = all;
    master.erase("exceptionOccurrences@odata.nextLink");
    QSet<QString> listed;
    for (const Json& e : all) {
      const QString eid = deltaText(e, "id");
      if (eid.isEmpty()) co_return false;
      if (!exceptionRecord.contains(eid)) exceptionOrder << eid;
      exceptionRecord.insert(eid, {id, deltaText(e, "occurrenceId")});
      listed.insert(eid);
    }
    for (const QString& known : c.knownExceptions.value(id))
      if (!listed.contains(known)) *c.deleted << known;
    deltaReplaceOrAppend(*c.events, master);
  }
  for (const QString& id : std::as_const(deltaExceptions))
    if (!exceptionRecord.contains(id)) co_return false;

  logLine(QStringLiteral("[fetchEvents] calendar=%1 exceptions=%2 refresh start elapsedMs=%3").arg(H).arg(exceptionOrder.size()).arg(c.clock.elapsed()));
  QHash<QString, Json> details;
  if (exceptionOrder.size() <= 4) {
    for (const QString& id : std::as_const(exceptionOrder)) {
      QCoro::Task<std::optional<Json>> reading = fetchEventDetail(c.account, c.calendarId, id, c.deadline);
      const std::optional<Json> d = co_await reading;
      if (!d) co_return false;
      details.insert(id, *d);
    }
  } else {
    QCoro::Task<std::optional<DetailBatch>> batching = _fetchGraphDetailBatches(c.calendarId, exceptionOrder, c.headers, c.deadline, false);
    const std::optional<DetailBatch> batch = co_await batching;
    if (!batch || !batch->missing.isEmpty()) co_return false;
    details = batch->details;
  }
  for (const QString& id : std::as_const(exceptionOrder)) {
    if (!details.contains(id)) co_return false;
    Json e = details.value(id);
    const auto& [masterId, occurrenceId] = exceptionRecord.value(id);
    if (deltaText(e, "type") != QLatin1String("exception") || deltaText(e, "seriesMasterId") != masterId) co_return false;
    _normalizeEventPayload(e);
    if (!deltaHas(e, "occurrenceId")) e["occurrenceId"] = occurrenceId.toStdString();
    c.deleted->removeOne(id);
    deltaReplaceOrAppend(*c.events, e);
  }
  co_return true;
}

// --- the reading ---

QCoro::Task<DeltaResult> OutlookClient::fetchEvents(std::shared_ptr<const CalendarAccount> account, QString calendarId,
                                                    std::optional<QString> deltaLink, QHash<QString, DateTime> knownStarts,
                                                    QHash<QString, QStringList> knownExceptions, FetchOptions options) {
  const auto failed = [&deltaLink] {
    DeltaResult r;
    r.deltaLink = deltaLink;
    return r;
  };
  if (accessToken(*account).isEmpty()) co_return DeltaResult{};
  const auto [windowStart, windowEnd] = _calendarViewWindow();
  const QString key = calendarViewWindowKey();
  QSet<QString> inWindow;
  for (auto it = knownStarts.cbegin(); it != knownStarts.cend(); ++it)
    if (it.value().toUtc() >= windowStart && it.value().toUtc() < windowEnd) inWindow.insert(it.key());
  const bool delta = _isCalendarViewDeltaLink(deltaLink, calendarId);
  QString url = delta ? *deltaLink : _calendarViewDeltaUri(calendarId, windowStart, windowEnd).toString(QUrl::FullyEncoded);
  QString token = accessToken(*account);
  QList<net::HttpHeader> headers = readingHeaders(token);
  const QDeadlineTimer deadline(readingDeadlineMs);
  QElapsedTimer clock;
  clock.start();
  const uint H = qHash(calendarId);
  const QString h = QString::number(H);
  logLine(QStringLiteral("[fetchEvents] ") + (delta ? QStringLiteral("delta") : QStringLiteral("snapshot")) +
          QStringLiteral(" start calendar=") + h);

  QSet<QString> read;
  QList<Json> kept;
  QStringList deleted;
  QStringList occurrenceMasters;
  QString deltaMet;
  bool refreshed = false;
  int pages = 0;
  const auto failPages = [&](int page) {
    logLine(QStringLiteral("[fetchEvents] calendar=%1 delta failed page=%2 elapsedMs=%3").arg(h).arg(page).arg(clock.elapsed()));
    return failed();
  };
  while (!url.isEmpty()) {
    if (read.contains(url) || pages >= maxPages || deadline.hasExpired()) co_return failPages(pages);
    QElapsedTimer network;
    network.start();
    QCoro::Task<net::HttpResponse> getting = _getGraphWithBackoff(QUrl(url, QUrl::TolerantMode), headers, deadline, nullptr);
    const net::HttpResponse r = co_await getting;
    if (r.status == 0) {
      logLine(QStringLiteral("[fetchEvents] 同步异常: ") + (r.errorText.isEmpty() ? net::failureName(r.failure) : r.errorText) +
              QLatin1Char('\n'));
      co_return failPages(pages);
    }
    if (r.status == 401) {
      const QString now = accessToken(*account);
      if (!now.isEmpty() && now != token) {
        token = now;
        headers = readingHeaders(token);
        continue;
      }
      if (refreshed) {
        logLine(QStringLiteral("[fetchEvents] 401 after token refresh, giving up"));
        co_return failPages(pages);
      }
      QCoro::Task<bool> refreshing = _refreshAccountAfterUnauthorized(account, token);
      if (!co_await refreshing || accessToken(*account).isEmpty()) co_return failPages(pages);
      token = accessToken(*account);
      headers = readingHeaders(token);
      refreshed = true;
      continue;
    }
    logLine(QStringLiteral("[fetchEvents] calendar=%1 page=%2 status=%3 bytes=%4 networkMs=%5")
                .arg(h)
                .arg(pages + 1)
                .arg(r.status)
                .arg(r.body.size())
                .arg(network.elapsed()));
    if (r.status == 410) {
      if (options.isRetry) {
        logLine(QStringLiteral("[fetchEvents] 递归全量同步后仍失败，终止"));
        co_return failPages(pages);
      }
      logLine(QStringLiteral("[fetchEvents] delta token失效，递归全量同步"));
      QCoro::Task<DeltaResult> again = fetchEvents(account, calendarId, std::nullopt, knownStarts, knownExceptions, {{}, true});
      DeltaResult result = co_await again;
      if (result.success) co_return result;
      co_return failed();
    }
    if (r.status != 200 && r.status != 201) {
      logLine(QStringLiteral("[fetchEvents] 非200响应，终止: ") + QString::number(r.status));
      co_return failPages(pages);
    }
    read.insert(url);
    const std::optional<Json> page = json::parse(r.body);
    if (!page || !page->is_object()) {
      logLine(QStringLiteral("[fetchEvents] 同步异常: 无效的 JSON\n"));
      co_return failPages(pages);
    }
    QList<int> detailIndexes;
    if (deltaHas(*page, "value")) {
      if (!(*page)["value"].is_array()) co_return failPages(pages);
      for (const Json& element : (*page)["value"]) {
        if (!element.is_object()) co_return failPages(pages);
        Json item = element;
        const QString id = deltaText(item, "id");
        if (deltaHas(item, "@removed")) {
          if (id.isEmpty()) continue;
          if (inWindow.contains(id)) deleted << id;
          kept.removeIf([&id](const Json& k) { return deltaText(k, "id") == id; });
          continue;
        }
        const QString type = deltaText(item, "type");
        if (type == QLatin1String("occurrence")) {
          const QString master = deltaText(item, "seriesMasterId");
          if (!master.isEmpty() && !occurrenceMasters.contains(master)) occurrenceMasters << master;
          continue;
        }
        const bool incomplete = !deltaHas(item, "subject") || !deltaHas(item, "start");
        _normalizeEventPayload(item);
        deleted.removeOne(id);
        kept << item;
        if (incomplete && type != QLatin1String("seriesMaster") && type != QLatin1String("exception"))
          detailIndexes << int(kept.size() - 1);
      }
      for (qsizetype from = 0; from < detailIndexes.size(); from += 4) {
        if (deadline.hasExpired()) co_return failPages(pages + 1);
        // Up to four details at once; the page goes on when all of them answered.
        struct Details {
          QList<std::optional<Json>> values;
          int left = 0;
          std::function<void(bool)> done;
        };
        auto results = std::make_shared<Details>();
        const qsizetype to = std::min<qsizetype>(from + 4, detailIndexes.size());
        results->values.resize(to - from);
        results->left = int(to - from);
        for (qsizetype i = from; i < to; ++i) {
          [](OutlookClient* self, std::shared_ptr<const CalendarAccount> a, QString cal, QString eid, QDeadlineTimer d,
             std::shared_ptr<Details> out, qsizetype at) -> QCoro::Task<> {
            QCoro::Task<std::optional<Json>> t = self->fetchEventDetail(a, cal, eid, d);
            out->values[at] = co_await t;
            if (--out->left == 0 && out->done) out->done(true);
          }(this, account, calendarId, deltaText(kept[detailIndexes[i]], "id"), deadline, results, i - from);
        }
        net::Await<bool> all([results](std::function<void(bool)> answer) {
          if (results->left == 0) return answer(true);
          results->done = std::move(answer);
        });
        co_await all;
        for (qsizetype i = from; i < to; ++i) {
          const std::optional<Json>& detail = results->values[i - from];
          if (!detail) co_return failPages(pages + 1);
          Json& target = kept[detailIndexes[i]];
          for (const auto& [k, v] : detail->items()) target[k] = v;
          _normalizeEventPayload(target);
        }
      }
      logLine(QStringLiteral("[fetchEvents] calendar=%1 page=%2 items=%3 detail=%4 kept=%5 next=%6 elapsedMs=%7")
                  .arg(h)
                  .arg(pages + 1)
                  .arg((*page)["value"].size())
                  .arg(detailIndexes.size())
                  .arg(kept.size())
                  .arg(deltaHas(*page, "@odata.nextLink") ? QStringLiteral("true") : QStringLiteral("false"))
                  .arg(clock.elapsed()));
    }
    ++pages;
    if (deltaHas(*page, "@odata.deltaLink")) deltaMet = deltaText(*page, "@odata.deltaLink");
    url = deltaText(*page, "@odata.nextLink");
  }
  if (deltaMet.isEmpty()) co_return failPages(pages);
  logLine(QStringLiteral("[fetchEvents] calendar=%1 pages=%2 events=%3 deleted=%4 elapsedMs=%5")
              .arg(h)
              .arg(pages)
              .arg(kept.size())
              .arg(deleted.size())
              .arg(clock.elapsed()));
  QList<Json> events;
  QHash<QString, qsizetype> position;
  for (const Json& e : std::as_const(kept)) {
    const QString id = deltaText(e, "id");
    if (id.isEmpty()) continue;
    if (const auto it = position.constFind(id); it != position.constEnd()) events[*it] = e;
    else position.insert(id, events.size()), events << e;
  }
  SeriesContext series{account, calendarId, headers, deadline, &events, &deleted, occurrenceMasters,
                       options.seriesIdsToRefresh, knownExceptions, H, clock};
  QCoro::Task<bool> refreshing = refreshSeries(series);
  if (!co_await refreshing) co_return failed();
  logLine(QStringLiteral("[fetchEvents] calendar=%1 reminder hydration start elapsedMs=%2").arg(h).arg(clock.elapsed()));
  QCoro::Task<bool> hydrating = _hydrateAllDayReminderSemantics(account, &events);
  if (!co_await hydrating) co_return failed();
  logLine(QStringLiteral("[fetchEvents] calendar=%1 complete elapsedMs=%2").arg(h).arg(clock.elapsed()));
  DeltaResult result;
  result.success = true;
  result.events = events;
  result.deletedIds = deleted;
  result.deltaLink = deltaMet;
  if (!delta) {
    result.windowStart = windowStart;
    result.windowEnd = windowEnd;
  }
  result.windowKey = key;
  co_return result;
}

// --- all-day reminders ---

QString OutlookClient::_normalizeGraphDateTimeString(const QString& text) {
  static const QRegularExpression longFraction(QStringLiteral("\\.(\\d{6})\\d+"));
  QString out = text;
  if (const QRegularExpressionMatch m = longFraction.match(out); m.hasMatch())
    out.replace(m.capturedStart(), m.capturedLength(), QLatin1Char('.') + m.captured(1));
  return out;
}

std::optional<DateTime> OutlookClient::_parseGraphDateTime(const QString& textIn, const QString& zone, bool toLocal) {
  if (textIn.isEmpty()) return std::nullopt;
  const QString text = _normalizeGraphDateTimeString(textIn);
  static const QRegularExpression offset(QStringLiteral("[+-]\\d{2}:\\d{2}$"));
  const std::optional<DateTime> parsed = DateTime::parseIso8601(text);
  if (!parsed) return std::nullopt;
  const bool instant = text.endsWith(QLatin1Char('Z')) || offset.match(text).hasMatch();
  if (instant) return toLocal ? parsed->toUtc().toLocal() : Utils::toTimezoneWallClock(parsed->toUtc(), zone);
  if (toLocal) return zone.isEmpty() ? *parsed : Utils::toUtcWithTimezone(*parsed, zone).toLocal();
  return *parsed;
}

std::optional<DateTime> OutlookClient::_parseGraphDateTimeMap(const Json& value, bool toLocal,
                                                              const std::optional<QString>& fallbackTimeZone) {
  if (!value.is_object()) return std::nullopt;
  const QString zone = deltaHas(value, "timeZone") ? deltaText(value, "timeZone") : fallbackTimeZone.value_or(QString());
  return _parseGraphDateTime(deltaText(value, "dateTime"), zone, toLocal);
}

bool OutlookClient::_needsAllDayReminderDerivation(const Json& event) {
  return deltaHas(event, "id") && json::optBool(event, "isAllDay") == true && json::optBool(event, "isReminderOn") == true &&
         event.contains("start") && event["start"].is_object();
}

std::optional<std::pair<DateTime, DateTime>> OutlookClient::_allDayReminderWindow(const QList<Json>& candidates) {
  std::optional<DateTime> first, last;
  for (const Json& c : candidates) {
    const std::optional<DateTime> s = _parseGraphDateTimeMap(c["start"], true);
    if (!s) continue;
    if (!first || *s < *first) first = s;
    if (!last || *s > *last) last = s;
  }
  if (!first) return std::nullopt;
  return std::pair<DateTime, DateTime>(*first - std::chrono::seconds(86'400), *last + std::chrono::seconds(172'800));
}

QUrl OutlookClient::_reminderViewUri(const DateTime& start, const DateTime& end) {
  return QUrl(net::serviceOrigin(net::Service::graph).origin + QStringLiteral("/v1.0/me/reminderView(startDateTime='") +
                  deltaIso(start) + QStringLiteral("',endDateTime='") + deltaIso(end) + QStringLiteral("')"),
              QUrl::TolerantMode);
}

QCoro::Task<std::optional<QList<Json>>> OutlookClient::_fetchReminderFireTimes(
    std::shared_ptr<const CalendarAccount> account, DateTime start, DateTime end) {
  QList<Json> out;
  QString url = _reminderViewUri(start, end).toString(QUrl::FullyEncoded);
  QSet<QString> followed;
  // Bounded as every other paging: pages, repeats and the reading's own time.
  const QDeadlineTimer deadline(readingDeadlineMs);
  while (!url.isEmpty()) {
    if (followed.contains(url) || followed.size() >= maxPages || deadline.hasExpired()) {
      logLine(QStringLiteral("[OutlookClient][reminderView] paging stopped pages=") + QString::number(followed.size()));
      break;
    }
    followed.insert(url);
    net::HttpRequest request;
    request.url = QUrl(url, QUrl::TolerantMode);
    request.headers = {{"Authorization", "Bearer " + accessToken(*account).toUtf8()}, {"Content-Type", "application/json"}};
    request.deadlineMs = int(std::min<qint64>(30'000, std::max<qint64>(1, deadline.remainingTime())));
    request.expectJson = true;
    QCoro::Task<net::HttpResponse> sending = _retrySend(request);
    const net::HttpResponse r = co_await sending;
    // No whole answer (time-out, transport, a cut body) fails the reading.
    if (r.status == 0 || r.failure == net::Failure::cut || r.failure == net::Failure::timeout ||
        r.failure == net::Failure::tooLarge) {
      logLine(QStringLiteral("[OutlookClient] reminderView failed: ") +
              (r.errorText.isEmpty() ? net::failureName(r.failure) : r.errorText));
      co_return std::nullopt;
    }
    if (r.status != 200 && r.status != 201) {
      logLine(QStringLiteral("[OutlookClient] reminderView failed: %1 ").arg(r.status) + r.bodyText());
      break;
    }
    const std::optional<Json> page = json::parse(r.body);
    if (!page || !page->is_object()) {
      logLine(QStringLiteral("[OutlookClient] reminderView failed: the answer is not JSON"));
      co_return std::nullopt;
    }
    if (page->contains("value") && (*page)["value"].is_array())
      for (const Json& v : (*page)["value"])
        if (v.is_object() && v.contains("reminderFireTime") && v["reminderFireTime"].is_object()) out << v;
    url = deltaText(*page, "@odata.nextLink");
  }
  co_return out;
}

bool OutlookClient::_sameReminderStart(const Json& event, const Json& reminder) {
  const std::optional<DateTime> a = _parseGraphDateTimeMap(event.contains("start") ? event["start"] : Json(), true);
  const std::optional<DateTime> b =
      _parseGraphDateTimeMap(reminder.contains("eventStartTime") ? reminder["eventStartTime"] : Json(), true);
  if (!a || !b) return false;
  return std::chrono::duration_cast<std::chrono::minutes>(*a - *b).count() == 0;
}

std::optional<OutlookClient::ReminderMatch> OutlookClient::_matchReminderForEvent(const Json& event, const QList<Json>& reminders) {
  const QString id = deltaText(event, "id");
  if (!id.isEmpty())
    for (const Json& r : reminders)
      if (deltaText(r, "eventId") == id) return ReminderMatch{r, QStringLiteral("eventId")};
  const QString changeKey = deltaText(event, "changeKey");
  if (!changeKey.isEmpty())
    for (const Json& r : reminders)
      if (deltaText(r, "changeKey") == changeKey) return ReminderMatch{r, QStringLiteral("changeKey")};
  const QString subject = deltaText(event, "subject").trimmed();
  if (!subject.isEmpty())
    for (const Json& r : reminders)
      if (deltaText(r, "eventSubject").trimmed() == subject && _sameReminderStart(event, r))
        return ReminderMatch{r, QStringLiteral("subject+start")};
  for (const Json& r : reminders)
    if (_sameReminderStart(event, r)) return ReminderMatch{r, QStringLiteral("start")};
  return std::nullopt;
}

bool OutlookClient::_applyDerivedReminder(Json& event, qint64 offsetMinutes, const QString& source, const QString& type,
                                          const Json* reminder) {
  event["ovReminderTriggerType"] = type.toStdString();
  event["ovReminderOffsetMinutes"] = offsetMinutes;
  QString line = QStringLiteral("[OutlookClient][reminderView] derive applied source=") + source + QStringLiteral(" event=") +
                 _debugEventTag(event) + QStringLiteral(" trigger=") + type + QStringLiteral(" offset=") +
                 QString::number(offsetMinutes);
  if (reminder) line += QStringLiteral(" reminder=") + _debugReminderTag(*reminder);
  logLine(line);
  return true;
}

bool OutlookClient::_applyReminderFireTime(Json& event, const Json& reminder) {
  if (!reminder.contains("reminderFireTime") || !reminder["reminderFireTime"].is_object()) {
    logLine(QStringLiteral("[OutlookClient][reminderView] derive skipped missing reminderFireTime event=") +
            _debugEventTag(event) + QStringLiteral(" reminder=") + _debugReminderTag(reminder));
    return false;
  }
  const QString eventZone = event.contains("start") && event["start"].is_object() ? deltaText(event["start"], "timeZone") : QString();
  const QString fireZone = reminder.contains("eventStartTime") && reminder["eventStartTime"].is_object() &&
                                   deltaHas(reminder["eventStartTime"], "timeZone")
                               ? deltaText(reminder["eventStartTime"], "timeZone")
                               : eventZone;
  std::optional<DateTime> start =
      _parseGraphDateTimeMap(reminder.contains("eventStartTime") ? reminder["eventStartTime"] : Json(), false, eventZone);
  if (!start) start = _parseGraphDateTimeMap(event["start"], false);
  const std::optional<DateTime> fire = _parseGraphDateTimeMap(reminder["reminderFireTime"], false, fireZone);
  if (!start || !fire) {
    logLine(QStringLiteral("[OutlookClient][reminderView] derive failed parse event=") + _debugEventTag(event) +
            QStringLiteral(" reminder=") + _debugReminderTag(reminder) + QStringLiteral(" startWallClock=") +
            (start ? start->toIso8601() : QStringLiteral("null")) + QStringLiteral(" fireWallClock=") +
            (fire ? fire->toIso8601() : QStringLiteral("null")));
    return false;
  }
  // Both are wall clocks of their own zones: their fields are compared as they read.
  const qint64 differenceMinutes = (fire->plain().wallMicros() - start->plain().wallMicros()) / 60'000'000;
  event["ovReminderFireTime"] = reminder["reminderFireTime"];
  const qint64 minutes = deltaHas(event, "reminderMinutesBeforeStart") && event["reminderMinutesBeforeStart"].is_number()
                             ? qint64(event["reminderMinutesBeforeStart"].get<double>())
                             : 0;
  if (json::optBool(event, "isAllDay") == true && minutes == 0 && differenceMinutes == 0)
    return _applyDerivedReminder(event, 540, QStringLiteral("reminderView-zero-fallback"), QStringLiteral("afterStart"), &reminder);
  const bool before = fire->plain().wallMicros() < start->plain().wallMicros();
  return _applyDerivedReminder(event, std::abs(differenceMinutes), QStringLiteral("reminderView"),
                               before ? QStringLiteral("beforeStart") : QStringLiteral("afterStart"), &reminder);
}

QCoro::Task<bool> OutlookClient::_hydrateAllDayReminderSemantics(std::shared_ptr<const CalendarAccount> account,
                                                                 QList<Json>* events) {
  QList<qsizetype> lookup;
  int preserved = 0;
  for (qsizetype i = 0; i < events->size(); ++i) {
    Json& e = (*events)[i];
    if (!_needsAllDayReminderDerivation(e)) continue;
    const qint64 minutes = deltaHas(e, "reminderMinutesBeforeStart") && e["reminderMinutesBeforeStart"].is_number()
                               ? qint64(e["reminderMinutesBeforeStart"].get<double>())
                               : 0;
    if (deltaHas(e, "reminderMinutesBeforeStart") && minutes < 0) {
      _applyDerivedReminder(e, -minutes, QStringLiteral("payload-negative"), QStringLiteral("afterStart"));
      ++preserved;
    } else {
      lookup << i;
    }
  }
  if (preserved > 0) logLine(QStringLiteral("[OutlookClient][reminderView] preserved payload-negative reminders=") + QString::number(preserved));
  if (lookup.isEmpty()) co_return true;
  QList<Json> candidates;
  for (qsizetype i : std::as_const(lookup)) candidates << (*events)[i];
  const std::optional<std::pair<DateTime, DateTime>> window = _allDayReminderWindow(candidates);
  if (!window) {
    logLine(QStringLiteral("[OutlookClient][reminderView] unable to build window candidates=") + QString::number(lookup.size()));
    co_return true;
  }
  QCoro::Task<std::optional<QList<Json>>> fetching = _fetchReminderFireTimes(account, window->first, window->second);
  const std::optional<QList<Json>> fetched = co_await fetching;
  if (!fetched) co_return false;
  const QList<Json>& reminders = *fetched;
  const QString windowText = deltaIso(window->first) + QStringLiteral("..") + deltaIso(window->second);
  if (reminders.isEmpty()) {
    logLine(QStringLiteral("[OutlookClient][reminderView] reminderView returned empty candidates=%1 preservedPayload=%2 window=%3")
                .arg(lookup.size())
                .arg(preserved)
                .arg(windowText));
    co_return true;
  }
  logLine(QStringLiteral("[OutlookClient][reminderView] fetched reminders=%1 candidates=%2 preservedPayload=%3 window=%4")
              .arg(reminders.size())
              .arg(lookup.size())
              .arg(preserved)
              .arg(windowText));
  for (qsizetype i : std::as_const(lookup)) {
    Json& e = (*events)[i];
    if (const std::optional<ReminderMatch> match = _matchReminderForEvent(e, reminders)) {
      logLine(QStringLiteral("[OutlookClient][reminderView] matched strategy=") + match->strategy + QStringLiteral(" event=") +
              _debugEventTag(e) + QStringLiteral(" reminder=") + _debugReminderTag(match->reminder));
      _applyReminderFireTime(e, match->reminder);
      continue;
    }
    int sameChangeKey = 0, sameSubject = 0, sameStart = 0;
    const QString ck = deltaText(e, "changeKey");
    const QString subject = deltaText(e, "subject").trimmed();
    for (const Json& r : reminders) {
      if (!ck.isEmpty() && deltaText(r, "changeKey") == ck) ++sameChangeKey;
      if (!subject.isEmpty() && deltaText(r, "eventSubject").trimmed() == subject) ++sameSubject;
      if (_sameReminderStart(e, r)) ++sameStart;
    }
    logLine(QStringLiteral("[OutlookClient][reminderView] no match event=%1 reminders=%2 sameChangeKey=%3 sameSubject=%4 sameStart=%5")
                .arg(_debugEventTag(e))
                .arg(reminders.size())
                .arg(sameChangeKey)
                .arg(sameSubject)
                .arg(sameStart));
  }
  co_return true;
}

QString OutlookClient::_debugSuffix(const Json& value) {
  const QString text = value.is_null() ? QString() : value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                                        : QString::fromStdString(value.dump());
  if (text.isEmpty()) return QStringLiteral("-");
  return text.size() > 8 ? text.right(8) : text;
}

QString OutlookClient::_debugSubject(const Json& value) {
  QString text = value.is_null() ? QString() : value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                                  : QString::fromStdString(value.dump());
  text = text.simplified();
  if (text.isEmpty()) return QStringLiteral("-");
  return text.size() > 24 ? text.left(24) + QStringLiteral("...") : text;
}

QString OutlookClient::_debugGraphDateTimeValue(const Json& value) {
  if (!value.is_object()) return QStringLiteral("-");
  const QString dt = deltaHas(value, "dateTime") ? deltaText(value, "dateTime") : QStringLiteral("?");
  const QString tz = deltaHas(value, "timeZone") ? deltaText(value, "timeZone") : QStringLiteral("?");
  return dt + QLatin1Char('@') + tz;
}

QString OutlookClient::_debugEventTag(const Json& e) {
  const auto at = [&e](const char* k) { return e.is_object() && e.contains(k) ? e[k] : Json(); };
  const Json before = at("reminderMinutesBeforeStart");
  return QStringLiteral("id=") + _debugSuffix(at("id")) + QStringLiteral(" ck=") + _debugSuffix(at("changeKey")) +
         QStringLiteral(" subject=") + _debugSubject(at("subject")) + QStringLiteral(" start=") +
         _debugGraphDateTimeValue(at("start")) + QStringLiteral(" before=") +
         (before.is_null() ? QStringLiteral("null") : QString::fromStdString(before.dump()));
}

QString OutlookClient::_debugReminderTag(const Json& r) {
  const auto at = [&r](const char* k) { return r.is_object() && r.contains(k) ? r[k] : Json(); };
  return QStringLiteral("eventId=") + _debugSuffix(at("eventId")) + QStringLiteral(" ck=") + _debugSuffix(at("changeKey")) +
         QStringLiteral(" subject=") + _debugSubject(at("eventSubject")) + QStringLiteral(" start=") +
         _debugGraphDateTimeValue(at("eventStartTime")) + QStringLiteral(" fire=") +
         _debugGraphDateTimeValue(at("reminderFireTime"));
}
