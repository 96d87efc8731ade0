#include "accounts/outlook/outlook_event_transfer.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/outlook/outlook_client.h"
#include "accounts/outlook/outlook_event_mapping.h"
#include "accounts/transfer/cloud_transfer.h"
#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_error.h"
#include "engine/engine.h"
#include "time/time_zone_helper.h"
#include "time/utils_wall_clock.h"
#include "time/utils_zones.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// The single-value extended property that marks a Graph copy as a move's own.
const QString kGraphTransferProperty =
    QStringLiteral("String {c1e11611-bd32-43f0-89cd-95dd9352a100} Name TavurionTransfer");

// The date a text ends in ("…2024-03-05"), or empty.
QString cloudTrailingDate(const QString& text) {
  static const QRegularExpression date(QStringLiteral("(\\d{4}-\\d{2}-\\d{2})$"));
  const auto m = date.match(text);
  return m.hasMatch() ? m.captured(1) : QString();
}

// ISO-8601 in UTC with milliseconds: 2024-03-05T01:30:00.000Z.
QString cloudIsoMillis(const DateTime& time) {
  const DateTime u = time.toUtc();
  return QStringLiteral("%1-%2-%3T%4:%5:%6.000Z")
      .arg(u.year(), 4, 10, QLatin1Char('0'))
      .arg(u.month(), 2, 10, QLatin1Char('0'))
      .arg(u.day(), 2, 10, QLatin1Char('0'))
      .arg(u.hour(), 2, 10, QLatin1Char('0'))
      .arg(u.minute(), 2, 10, QLatin1Char('0'))
      .arg(u.second(), 2, 10, QLatin1Char('0'));
}

QString cloudZone(const Json& value, const QString& fallback) {
  const QString text = value.is_string() ? json::toQ(value.get<std::string>()) : QString();
  if (text.isEmpty()) return fallback;
  return Utils::canonicalizeTimezoneId(text).value_or(fallback);
}

std::optional<Weekday> cloudWeekday(const QString& name) {
  static const QStringList names{QStringLiteral("monday"),   QStringLiteral("tuesday"), QStringLiteral("wednesday"),
                                 QStringLiteral("thursday"), QStringLiteral("friday"),  QStringLiteral("saturday"),
                                 QStringLiteral("sunday")};
  const qsizetype i = names.indexOf(name.toLower());
  if (i < 0) return std::nullopt;
  return static_cast<Weekday>(i);
}

[[noreturn]] void cloudRuleUnfit() { transferStateError(QStringLiteral("此 Outlook 重复规则暂不能完整转换")); }

EventRecurrence cloudGraphRecurrence(const Json& recurrence) {
  const Json& pattern = recurrence["pattern"];
  const Json& range = recurrence["range"];
  const QString type = cloudText(pattern, "type");
  const QString lower = type.toLower();
  FrequencyType frequency;
  if (type == QLatin1String("daily")) frequency = FrequencyType::daily;
  else if (type == QLatin1String("weekly")) frequency = FrequencyType::weekly;
  else if (lower.contains(QLatin1String("monthly"))) frequency = FrequencyType::monthly;
  else if (lower.contains(QLatin1String("yearly"))) frequency = FrequencyType::yearly;
  else cloudRuleUnfit();
  QList<Weekday> days;
  const Json& names = cloudMember(pattern, "daysOfWeek");
  if (!names.is_null() && !names.is_array()) cloudRuleUnfit();
  if (names.is_array())
    for (const Json& n : names) {
      const auto day = cloudWeekday(n.is_string() ? json::toQ(n.get<std::string>()) : QString());
      if (!day) cloudRuleUnfit();
      days << *day;
    }
  EventRecurrence::Options o;
  if (!days.isEmpty()) o.byWeekdays = days;
  if (frequency == FrequencyType::monthly && lower.startsWith(QLatin1String("relative"))) {
    if (days.size() != 1) transferStateError(QStringLiteral("此 Outlook 组合周序规则暂不能完整转换"));
    static const QStringList indexes{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third"),
                                     QStringLiteral("fourth")};
    const QString index = cloudText(pattern, "index");
    int number = index == QLatin1String("last") ? -1 : int(indexes.indexOf(index)) + 1;
    if (number == 0) transferFormatError(QStringLiteral("无效的 Outlook 周序"));
    o.monthlyType = MonthlyType(MonthlyWeekday{number, days.first()});
  } else if (cloudMember(pattern, "dayOfMonth").is_number_integer() &&
             (frequency == FrequencyType::monthly || frequency == FrequencyType::yearly)) {
    o.monthlyType = MonthlyType(MonthlyDay(pattern["dayOfMonth"].get<int>()));
  }
  o.interval = cloudMember(pattern, "interval").is_number_integer() ? pattern["interval"].get<int>() : 1;
  const QString weekStart = cloudText(pattern, "firstDayOfWeek");
  if (!weekStart.isEmpty()) {
    const auto day = cloudWeekday(weekStart);
    if (!day) cloudRuleUnfit();
    o.weekStart = *day;
  }
  if (frequency == FrequencyType::yearly && cloudMember(pattern, "month").is_number_integer()) {
    const int month = pattern["month"].get<int>();
    if (month < 1 || month > 12) cloudRuleUnfit();
    o.byMonths = QList<Month>{static_cast<Month>(month - 1)};
  }
  const QString rangeType = cloudText(range, "type");
  if (rangeType == QLatin1String("endDate")) {
    const auto end = DateTime::parseIso8601(cloudText(range, "endDate"));
    if (!end) transferFormatError(QStringLiteral("Outlook 重复规则不完整"));
    // The end date is the last day with occurrences.
    o.until = DateTime::local(end->year(), end->month(), end->day(), 23, 59, 59, 999);
  } else if (rangeType == QLatin1String("numbered")) {
    if (!cloudMember(range, "numberOfOccurrences").is_number_integer())
      transferFormatError(QStringLiteral("Outlook 重复规则不完整"));
    o.count = range["numberOfOccurrences"].get<int>();
  }
  return EventRecurrence(frequency, o);
}

}  // namespace

// --- addresses ---

QUrl OutlookEventTransfer::_events(const QList<std::pair<QString, QString>>& query) const {
  return OutlookClient::_calendarEventsUri(CalendarAccountManager::remoteCalendarId(category), {}, query);
}

QUrl OutlookEventTransfer::_event(const QString& id, const QStringList& more,
                                  const QList<std::pair<QString, QString>>& query) const {
  return OutlookClient::_graphUri(QStringList{QStringLiteral("v1.0"), QStringLiteral("me"), QStringLiteral("calendars"),
                                              CalendarAccountManager::remoteCalendarId(category),
                                              QStringLiteral("events"), id} +
                                      more,
                                  query);
}

QUrl OutlookEventTransfer::_calendarEntry() const {
  return OutlookClient::_graphUri({QStringLiteral("v1.0"), QStringLiteral("me"), QStringLiteral("calendars"),
                                   CalendarAccountManager::remoteCalendarId(category)},
                                  {{QStringLiteral("$select"), QStringLiteral("canEdit")}});
}

// --- checks ---

void OutlookEventTransfer::_personal(const Json& object) {
  cloudRefuseShared(object, cloudFalse(object, "isOrganizer"));
  if ((cloudPresent(object, "sensitivity") && cloudText(object, "sensitivity") != QLatin1String("normal")) ||
      (cloudPresent(object, "showAs") && cloudText(object, "showAs") != QLatin1String("busy")))
    transferStateError(QStringLiteral("此日程包含当前无法完整保留的隐私或忙闲设置，原日程已保留"));
}

// --- rights ---

QCoro::Task<> OutlookEventTransfer::requireAccess(bool, bool) {
  QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _calendarEntry());
  const Json entry = _object(co_await getting);
  if (!cloudTrue(entry, "canEdit")) transferStateError(QStringLiteral("日历当前为只读，无法移动日程"));
}

// --- reading ---

QCoro::Task<std::optional<TransferSeries>> OutlookEventTransfer::read(const CalendarEvent& eventIn, bool allowMissing) {
  const CalendarEvent event = eventIn;
  if (event.remoteId.isEmpty()) transferStateError(QStringLiteral("请等待源日程完成同步后再移动"));
  const QList<std::pair<QString, QString>> query{
      {QStringLiteral("$select"),
       QStringLiteral("id,subject,body,location,start,end,originalStartTimeZone,originalEndTimeZone,isAllDay,"
                      "isReminderOn,reminderMinutesBeforeStart,recurrence,changeKey,type,cancelledOccurrences,"
                      "exceptionOccurrences,attendees,organizer,isOrganizer,hasAttachments,isOnlineMeeting,"
                      "sensitivity,showAs")},
      {QStringLiteral("$expand"), QStringLiteral("exceptionOccurrences")}};
  QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(event.remoteId, {}, query));
  const net::HttpResponse response = co_await getting;
  if (allowMissing && (response.status == 404 || response.status == 410)) co_return std::nullopt;
  const Json object = _object(response);
  _personal(object);
  const QString type = cloudText(object, "type");
  if (cloudPresent(object, "recurringEventId") || type == QLatin1String("occurrence") || type == QLatin1String("exception"))
    transferStateError(QStringLiteral("请选择整个重复系列后移动"));
  if (type != QLatin1String("singleInstance") && type != QLatin1String("seriesMaster"))
    transferFormatError(QStringLiteral("Outlook 未返回完整的主日程类型"));
  QCoro::Task<TransferSeries> reading = _readSeries(object);
  co_return co_await reading;
}

CalendarEvent OutlookEventTransfer::graphEvent(const Json& o, const QString& categoryId) {
  if (!cloudPresent(o, "id") || !cloudPresent(o, "changeKey") || !cloudMember(o, "start").is_object() ||
      !cloudMember(o, "end").is_object())
    transferFormatError(QStringLiteral("Outlook 日程内容不完整"));
  const bool allDay = cloudTrue(o, "isAllDay");
  const QString zs = cloudZone(cloudMember(o["start"], "timeZone"), QStringLiteral("UTC"));
  const QString ze = cloudZone(cloudMember(o["end"], "timeZone"), zs);
  const QString os = cloudZone(cloudMember(o, "originalStartTimeZone"), zs);
  const QString oe = cloudZone(cloudMember(o, "originalEndTimeZone"), ze);
  const Json& recurrence = cloudMember(o, "recurrence");
  if (recurrence.is_object() && cloudMember(recurrence, "range").is_object() &&
      cloudPresent(recurrence["range"], "recurrenceTimeZone") &&
      cloudZone(recurrence["range"]["recurrenceTimeZone"], QString()) != os)
    transferStateError(QStringLiteral("此系列的重复范围与日程时区不同，当前无法完整转换，原系列已保留"));
  const auto read = [](const Json& side, const QString& readingZone, const QString& originalZone) -> DateTime {
    bool unreadable = false;
    const auto wall = OutlookEventMapping::_parseOutlookDateTime(cloudText(side, "dateTime"), readingZone, &unreadable);
    if (!wall) transferFormatError(QStringLiteral("Outlook 日程时间不完整"));
    return Utils::toTimezoneWallClock(Utils::toUtcWithTimezone(*wall, readingZone), originalZone);
  };
  const DateTime start = read(o["start"], zs, os);
  const DateTime end = read(o["end"], ze, oe);
  CalendarEvent e;
  e.categoryId = categoryId;
  e.remoteId = cloudText(o, "id");
  e.setIcsUid(e.remoteId);
  e.setEtag(cloudText(o, "changeKey"));
  e.title = cloudText(o, "subject");
  if (cloudMember(o, "body").is_object() && cloudPresent(o["body"], "content")) e.description = cloudText(o["body"], "content");
  if (cloudMember(o, "location").is_object() && cloudPresent(o["location"], "displayName"))
    e.location = cloudText(o["location"], "displayName");
  e.allDay = allDay;
  if (allDay) {
    if (os != oe || !Utils::resolveTimezoneLocation(os, {}, start.year()))
      transferStateError(QStringLiteral("无法确认全天日程的原始时区，原日程已保留"));
    const auto midnight = [](const DateTime& t) { return t.hour() == 0 && t.minute() == 0 && t.second() == 0; };
    if (!midnight(start) || !midnight(end))
      transferStateError(QStringLiteral("全天日程未返回可确认的原始午夜时间，原日程已保留"));
    e.start = DateTime::local(start.year(), start.month(), start.day());
    e.end = DateTime::local(end.year(), end.month(), end.day()).addDays(-1);
  } else {
    e.start = start;
    e.end = end;
    e.startTimezone = os;
    e.endTimezone = oe;
  }
  e.reminders = QList<EventReminder>();
  if (cloudTrue(o, "isReminderOn")) {
    const qint64 minutes = json::optInt(o, "reminderMinutesBeforeStart").value_or(0);
    e.reminders->append(EventReminder(ReminderTrigger::relative(std::chrono::minutes(minutes), ReminderTriggerType::beforeStart),
                                      ReminderAction::notification));
  }
  if (recurrence.is_null()) return e;
  if (!recurrence.is_object() || !cloudMember(recurrence, "pattern").is_object() ||
      !cloudMember(recurrence, "range").is_object())
    transferFormatError(QStringLiteral("Outlook 重复规则不完整"));
  e.recurrence = cloudGraphRecurrence(recurrence);
  return e;
}

QString OutlookEventTransfer::dateOfGraph(const Json& instance, const CalendarEvent& master) {
  const QString byId = cloudTrailingDate(cloudText(instance, "occurrenceId"));
  if (!byId.isEmpty()) return byId;
  Json original = cloudMember(instance, "originalStart");
  if (original.is_string()) {
    QString text = json::toQ(original.get<std::string>());
    if (const auto instant = DateTime::parseIso8601(text))
      return transferDay(Utils::toTimezoneWallClock(*instant, master.startTimezone.value_or(QString()),
                                                    master.startTimezoneDefinition.value_or(QString())));
  }
  transferFormatError(QStringLiteral("重复实例缺少原始日期"));
}

QCoro::Task<TransferSeries> OutlookEventTransfer::_readSeries(const Json& objectIn) {
  const Json object = objectIn;
  if (cloudPresent(object, "recurrence") && cloudText(object, "originalStartTimeZone").startsWith(QLatin1String("tzone://")))
    transferStateError(QStringLiteral("此重复系列使用无法完整转换的自定义时区，原系列已保留"));
  CalendarEvent master = graphEvent(object, category.id);
  QStringList cancelled;
  const Json& cancelledList = cloudMember(object, "cancelledOccurrences");
  if (cancelledList.is_array())
    for (const Json& c : cancelledList) cancelled << (c.is_string() ? json::toQ(c.get<std::string>()) : json::dump(c));
  std::sort(cancelled.begin(), cancelled.end());
  TransferSeries series{master, {}, Json{{"master", cloudMember(object, "changeKey")}, {"cancelled", json::fromStringList(cancelled)}}};
  if (cloudText(object, "type") != QLatin1String("seriesMaster")) co_return series;
  const Json& first = cloudMember(object, "exceptionOccurrences");
  if (!first.is_array()) transferFormatError(QStringLiteral("Outlook 例外列表不完整"));
  QList<Json> items(first.begin(), first.end());
  QSet<QString> links;
  QString link = cloudText(object, "exceptionOccurrences@odata.nextLink");
  while (!link.isEmpty()) {
    if (links.contains(link) || links.size() >= 1000) transferFormatError(QStringLiteral("Outlook 例外分页异常"));
    links.insert(link);
    QCoro::Task<net::HttpResponse> paging = _requestJson("GET", QUrl::fromEncoded(link.toUtf8()));
    const Json page = _object(co_await paging);
    const Json& value = cloudMember(page, "value");
    if (!value.is_array()) transferFormatError(QStringLiteral("Outlook 例外分页不完整"));
    for (const Json& item : value) items << item;
    link = cloudText(page, "@odata.nextLink");
  }
  for (const QString& c : std::as_const(cancelled)) {
    const QString day = cloudTrailingDate(c);
    if (day.isEmpty()) transferFormatError(QStringLiteral("无法解析取消实例的日期"));
    cloudExclude(series.master, day);
  }
  for (const Json& item : std::as_const(items)) {
    if (!item.is_object()) throw TransferError(TransferError::Kind::other, QStringLiteral("TypeError"));
    const QString id = cloudText(item, "id");
    if (id.isEmpty()) transferFormatError(QStringLiteral("Outlook 例外缺少标识"));
    QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(id));
    const Json full = _object(co_await getting);
    _personal(full);
    if (cloudText(full, "seriesMasterId") != cloudText(object, "id") || cloudText(full, "type") != QLatin1String("exception"))
      transferFormatError(QStringLiteral("Outlook 例外归属不一致"));
    const QString day = dateOfGraph(full, series.master);
    CalendarEvent exception = graphEvent(full, category.id);
    exception.setIcsUid(series.master.remoteId);
    const QString occurrence = cloudText(full, "occurrenceId");
    exception.setRecurrenceId(occurrence.isEmpty() ? day : occurrence);
    exception.setRecurrenceIdDate(cloudDayDate(day));
    if (series.hasException(day)) transferFormatError(QStringLiteral("Outlook 例外原始日期重复"));
    series.setException(day, exception);
    series.versions[json::toStd(id)] = cloudMember(full, "changeKey");
    cloudExclude(series.master, day);
  }
  co_return series;
}

// --- the copy ---

Json OutlookEventTransfer::graphBody(const CalendarEvent& event) const {
  const auto zone = _engine.get<TimeZoneHelper>().localZone();
  const QString localZone = zone ? zone->name() : QStringLiteral("UTC");
  Json body = CalendarEvent::calendarEvent2Outlook(event, localZone, DateTime::now(_engine.clock()));
  if (event.allDay && event.start) {
    const DateTime last = event.end.value_or(*event.start);
    const QString startZone = body.contains("start") ? cloudText(body["start"], "timeZone") : localZone;
    body["start"]["dateTime"] = json::toStd(transferDay(*event.start) + QStringLiteral("T00:00:00"));
    // An all-day event without an end covers its start day.
    if (!body.contains("end")) body["end"] = Json{{"timeZone", json::toStd(startZone)}};
    body["end"]["dateTime"] = json::toStd(transferDay(DateTime::local(last.year(), last.month(), last.day()).addDays(1)) +
                                          QStringLiteral("T00:00:00"));
  }
  body["sensitivity"] = "normal";
  body["showAs"] = "busy";
  return body;
}

TransferSeries OutlookEventTransfer::_roundTrip(const TransferSeries& series) const {
  TransferSeries out;
  const auto asStored = [this](const CalendarEvent& event) {
    Json body = graphBody(event);
    body["id"] = "preflight";
    body["changeKey"] = "preflight";
    if (body.contains("start")) body["originalStartTimeZone"] = body["start"].value("timeZone", Json(nullptr));
    if (body.contains("end")) body["originalEndTimeZone"] = body["end"].value("timeZone", Json(nullptr));
    return graphEvent(body, category.id);
  };
  CalendarEvent master = transferDetached(series.master);
  master.exDates.reset();
  out.master = asStored(master);
  if (series.master.exDates)
    for (const DateTime& d : *series.master.exDates) cloudExclude(out.master, transferDay(d));
  for (const auto& [day, exception] : series.exceptions) {
    out.setException(day, asStored(cloudWithoutRule(exception)));
    cloudExclude(out.master, day);
  }
  return out;
}

QCoro::Task<QString> OutlookEventTransfer::_findCopy(const QString& keyIn) {
  const QString key = keyIn;
  const QString filter = QStringLiteral("singleValueExtendedProperties/Any(p:p/id eq '") + kGraphTransferProperty +
                         QStringLiteral("' and p/value eq '") + key + QStringLiteral("')");
  QCoro::Task<net::HttpResponse> searching = _requestJson("GET", _events({{QStringLiteral("$filter"), filter}}));
  const Json found = _object(co_await searching);
  const Json& value = cloudMember(found, "value");
  if (!value.is_array() || value.size() > 1) transferStateError(QStringLiteral("无法唯一确认 Outlook 迁移副本"));
  co_return value.empty() ? QString() : cloudText(value[0], "id");
}

QCoro::Task<TransferSeries> OutlookEventTransfer::_createCopy(const TransferSeries& seriesIn, Json& state, const Save& saveIn) {
  const TransferSeries series = seriesIn;
  const Save save = saveIn;
  const QString key = json::toQ(state.value("key", std::string()));
  QString copyId = json::getString(state, "id");
  if (copyId.isEmpty()) {
    QCoro::Task<QString> searching = _findCopy(key);
    copyId = co_await searching;
    if (copyId.isEmpty()) {
      refuseUnverifiable(series, _roundTrip(series));
      CalendarEvent master = transferDetached(series.master);
      master.exDates.reset();
      Json body = graphBody(master);
      body["transactionId"] = json::toStd(key);
      body["singleValueExtendedProperties"] =
          Json::array({Json{{"id", json::toStd(kGraphTransferProperty)}, {"value", json::toStd(key)}}});
      state["attempted"] = true;
      QCoro::Task<> saving = save();
      co_await saving;
      if (checkpoint) checkpoint(QStringLiteral("before_create"));
      QCoro::Task<net::HttpResponse> posting = _requestJson("POST", _events(), body);
      const net::HttpResponse posted = co_await posting;
      if (checkpoint) checkpoint(QStringLiteral("after_create"));
      copyId = cloudText(_object(posted, kCloudCreated), "id");
    }
    if (copyId.isEmpty()) transferFormatError(QStringLiteral("Outlook 未返回目标日程标识"));
    state["id"] = json::toStd(copyId);
    QCoro::Task<> saving = save();
    co_await saving;
  }

  const CalendarEvent addressOfCopy = _copyAddress(copyId);
  Json done = state.value("done", Json::object());
  if (!done.is_object()) done = Json::object();
  QStringList days;
  if (series.master.exDates)
    for (const DateTime& d : *series.master.exDates) days << transferDay(d);
  for (const auto& [day, exception] : series.exceptions) days << day;
  days.removeDuplicates();
  for (const QString& day : std::as_const(days)) {
    if (done.value(json::toStd(day), false) == true) continue;
    // The copy as it stands now, read afresh for each day: a change made on the
    // target meanwhile (a day cancelled there) is seen before the day is settled.
    QCoro::Task<std::optional<TransferSeries>> reading = read(addressOfCopy);
    const std::optional<TransferSeries> view = co_await reading;
    const CalendarEvent* desired = series.exception(day);
    const CalendarEvent* existing = view->exception(day);
    const auto markDone = [&done, &state, &day] {
      done[json::toStd(day)] = true;
      state["done"] = done;
    };
    if (!existing && cloudExcludes(view->master, day)) {
      if (desired) transferStateError(QStringLiteral("目标实例已被取消，原日程未删除"));
      markDone();
      QCoro::Task<> saving = save();
      co_await saving;
      continue;
    }
    std::optional<Json> instance;
    if (existing) {
      QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(existing->remoteId));
      instance = _object(co_await getting);
    } else {
      const DateTime t = originalStart(series.master, day);
      QUrl page = _event(copyId, {QStringLiteral("instances")},
                         {{QStringLiteral("startDateTime"), cloudIsoMillis(t.addDays(-2))},
                          {QStringLiteral("endDateTime"), cloudIsoMillis(t.addDays(3))}});
      QSet<QString> pages;
      std::optional<QString> found;
      while (!found) {
        const QString text = QString::fromUtf8(page.toEncoded());
        if (pages.contains(text) || pages.size() >= 100) transferFormatError(QStringLiteral("Outlook 实例分页异常"));
        pages.insert(text);
        QCoro::Task<net::HttpResponse> listing = _requestJson("GET", page);
        const Json list = _object(co_await listing);
        const Json& value = cloudMember(list, "value");
        if (!value.is_array()) transferFormatError(QStringLiteral("Outlook 实例列表不完整"));
        for (const Json& item : value)
          if (dateOfGraph(item, series.master) == day) {
            found = cloudText(item, "id");
            break;
          }
        const QString next = cloudText(list, "@odata.nextLink");
        if (found || next.isEmpty()) break;
        page = QUrl::fromEncoded(next.toUtf8());
      }
      if (!found) transferStateError(QStringLiteral("无法确认目标重复实例，原系列已保留"));
      QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(*found));
      instance = _object(co_await getting);
    }
    _personal(*instance);
    const QUrl address = _event(cloudText(*instance, "id"));
    const QString version = cloudText(*instance, "@odata.etag");
    QCoro::Task<bool> guarding = _guardOccurrence(state, day, version, desired, graphEvent(*instance, category.id), save);
    if (!co_await guarding) {
      if (!desired) {
        QCoro::Task<net::HttpResponse> deleting = _requestJson("DELETE", address, std::nullopt, version);
        const int status = (co_await deleting).status;
        if (status != 200 && status != 204 && status != 404 && status != 410)
          transferStateError(QStringLiteral("目标取消实例未保存，原系列已保留"));
      } else {
        Json patch = graphBody(cloudWithoutRule(*desired));
        patch.erase("recurrence");
        QCoro::Task<net::HttpResponse> patching = _requestJson("PATCH", address, patch, version);
        (void)graphEvent(_object(co_await patching), category.id);
      }
    }
    markDone();
    QCoro::Task<> saving = save();
    co_await saving;
  }

  QCoro::Task<TransferSeries> storing = _storeVerified(series, copyId, state, save);
  co_return co_await storing;
}

// --- taking a copy back ---

QCoro::Task<> OutlookEventTransfer::discardCopy(const QString& keyIn, const Json& stateIn) {
  const QString key = keyIn;
  const Json state = stateIn;
  QString id = json::getString(state, "id");
  if (id.isEmpty()) {
    QCoro::Task<QString> searching = _findCopy(key);
    id = co_await searching;
  }
  if (id.isEmpty()) co_return;
  QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(id));
  const net::HttpResponse response = co_await getting;
  if (response.status == 404 || response.status == 410) co_return;
  const Json copy = _object(response);
  QCoro::Task<> deleting = _deleteCopy(_event(id), cloudText(copy, "@odata.etag"));
  co_await deleting;
}

// --- deleting the source ---

QCoro::Task<QString> OutlookEventTransfer::_sourceVersion(const TransferSeries& freshIn) {
  const TransferSeries fresh = freshIn;
  QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(fresh.master.remoteId));
  const Json object = _object(co_await getting);
  if (cloudText(object, "changeKey") != fresh.master.etag() || !cloudPresent(object, "@odata.etag"))
    transferStateError(QStringLiteral("源日程版本已变化，原日程未删除"));
  co_return cloudText(object, "@odata.etag");
}
