#include "accounts/caldav/caldav_event_transfer.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_error.h"
#include "accounts/transfer/transfer_ics.h"
#include "ics/ics_parser.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "utils/log.h"
#include "time/utils_wall_clock.h"

#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

namespace {

// A display alarm must carry a DESCRIPTION, so the writer gives one without
// text of its own the event's title: read back, that is no text of its own.
void transferPlainDisplayAlarms(CalendarEvent& e) {
  if (!e.reminders) return;
  const QString fill = e.title.isEmpty() ? QStringLiteral("Reminder") : e.title;
  for (EventReminder& r : *e.reminders)
    if (r.action == ReminderAction::notification && r.description == fill) r.description.reset();
}

}  // namespace

CalDavEventTransfer::CalDavEventTransfer(Engine& engine, const CalendarAccount& accountIn,
                                         const CalendarCategory& categoryIn, StopTest shouldAbort)
    : EventTransferProvider(engine, accountIn, categoryIn, std::move(shouldAbort)), _davSession(engine, account) {}

QUrl CalDavEventTransfer::_dav(const QString& reference) const {
  const QUrl base(account.url.value_or(account.serverUrl.value_or(QString())));
  const QUrl out = base.resolved(QUrl(CalDavClient::resourceHrefForRemoteId(reference)));
  if (out.scheme() != base.scheme() || out.host() != base.host() || out.port() != base.port())
    transferStateError(QStringLiteral("日历资源不属于当前账号的服务器"));
  return out;
}

// --- rights ---

QCoro::Task<> CalDavEventTransfer::requireAccess(bool create, bool remove) {
  const QByteArray body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:current-user-privilege-set/>"
      "</d:prop></d:propfind>";
  QCoro::Task<net::HttpResponse> sent =
      _request("PROPFIND", _dav(CalendarAccountManager::remoteCalendarId(category)), body, {},
               {{"Depth", "0"}, {"Content-Type", "application/xml; charset=utf-8"}});
  const net::HttpResponse response = co_await sent;
  if (response.status != 207) transferStateError(QStringLiteral("无法确认日历创建和删除权限，原日程已保留"));
  QSet<QString> granted;
  QXmlStreamReader xml(response.body);
  QStringList path;
  QSet<QString> inPropstat;
  bool statusOk = false;
  QString statusText;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QString name = xml.name().toString();
      if (name == QLatin1String("propstat")) {
        inPropstat.clear();
        statusOk = false;
      }
      if (!path.isEmpty() && path.last() == QLatin1String("privilege") && path.contains(QLatin1String("propstat")))
        inPropstat.insert(name);
      if (name == QLatin1String("status") && path.contains(QLatin1String("propstat")))
        statusOk = statusOk || xml.readElementText(QXmlStreamReader::IncludeChildElements).contains(QLatin1String(" 200"));
      else
        path << name;
    } else if (xml.isEndElement()) {
      const QString name = xml.name().toString();
      if (name == QLatin1String("propstat") && statusOk) granted.unite(inPropstat);
      if (!path.isEmpty()) path.removeLast();
    }
  }
  if (xml.hasError()) transferFormatError(QStringLiteral("无法确认日历创建和删除权限，原日程已保留"));
  if (granted.contains(QStringLiteral("all")) || granted.contains(QStringLiteral("write"))) {
    if (create) _createAccessChecked = true;
    co_return;
  }
  if (create && !granted.contains(QStringLiteral("bind")))
    transferStateError(QStringLiteral("目标日历没有创建权限，无法移动"));
  if (remove && !granted.contains(QStringLiteral("unbind")))
    transferStateError(QStringLiteral("原日历没有删除权限，无法移动"));
  if (create) _createAccessChecked = true;
}

// --- reading ---

QCoro::Task<std::optional<TransferSeries>> CalDavEventTransfer::read(const CalendarEvent& eventIn, bool allowMissing) {
  const CalendarEvent event = eventIn;
  if (event.remoteId.isEmpty()) transferStateError(QStringLiteral("请等待源日程完成同步后再移动"));
  const QString reference = CalDavClient::resourceHrefForRemoteId(event.remoteId);
  QCoro::Task<net::HttpResponse> sent = _request("GET", _dav(reference), std::nullopt, {}, {{"Cache-Control", "no-cache"}});
  const net::HttpResponse response = co_await sent;
  if (allowMissing && (response.status == 404 || response.status == 410)) co_return std::nullopt;
  if (response.status != 200)
    transferStateError(QStringLiteral("读取 CalDAV 日程失败（") + QString::number(response.status) + QStringLiteral("）"));
  const QString etag = QString::fromUtf8(response.header("ETag"));
  QCoro::Task<TransferSeries> reading = _seriesOfResource(QString::fromUtf8(response.body), etag, reference);
  co_return co_await reading;
}

QCoro::Task<TransferSeries> CalDavEventTransfer::_seriesOfResource(const QString& rawIn, const QString& etagIn,
                                                                     const QString& referenceIn) {
  const QString raw = rawIn;
  const QString etag = etagIn;
  const QString reference = referenceIn;
  const QString unfolded = transferUnfold(raw);
  const QStringList blocks = transferComponents(unfolded, QStringLiteral("VEVENT"));
  static const QRegularExpression alarms(QStringLiteral("BEGIN:VALARM.*?END:VALARM"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
  const QString eventText = blocks.join(QStringLiteral("\r\n")).remove(alarms);
  const QStringList eventLines = eventText.split(QRegularExpression(QStringLiteral("\\r?\\n")));
  const auto anyLine = [&eventLines](const QString& name) {
    for (const QString& l : eventLines)
      if (transferLineStarts(l, name)) return true;
    return false;
  };
  bool request = false;
  for (const QString& l : unfolded.split(QRegularExpression(QStringLiteral("\\r?\\n"))))
    request = request || l.startsWith(QLatin1String("METHOD:REQUEST"), Qt::CaseInsensitive);
  if (anyLine(QStringLiteral("ATTENDEE")) || anyLine(QStringLiteral("ORGANIZER")) || request)
    transferStateError(QStringLiteral("邀请或带参与人的日程暂不支持移动"));
  for (const QString& name : {QStringLiteral("RDATE"), QStringLiteral("EXRULE"), QStringLiteral("ATTACH"), QStringLiteral("CONFERENCE")})
    if (anyLine(name)) {
      logLine(QStringLiteral("[EventTransfer] unsupported_event_property=") + name);
      transferStateError(QStringLiteral("该日程包含暂不能完整迁移的规则、附件、会议或例外范围"));
    }
  if (eventText.contains(QLatin1String("RANGE=THISANDFUTURE"), Qt::CaseInsensitive)) {
    logLine(QStringLiteral("[EventTransfer] unsupported_event_property=RECURRENCE-ID.RANGE"));
    transferStateError(QStringLiteral("该日程包含暂不能完整迁移的规则、附件、会议或例外范围"));
  }
  for (const QString& l : eventLines) {
    const QString upper = l.toUpper();
    if (upper.startsWith(QLatin1String("CLASS:PRIVATE")) || upper.startsWith(QLatin1String("CLASS:CONFIDENTIAL")) ||
        upper.startsWith(QLatin1String("TRANSP:TRANSPARENT")))
      transferStateError(QStringLiteral("此日程包含当前无法完整保留的隐私或忙闲设置，原日程已保留"));
  }
  QObject* context = &_engine.get<net::HttpClient>();
  net::Answer<IcsParseResult> parsing([context, raw, reference, categoryId = category.id](std::function<void(IcsParseResult)> done) {
    IcsParser::parseAsync(context, raw, categoryId, reference, std::move(done));
  });
  const IcsParseResult parsed = co_await parsing;
  if (parsed.error) transferFormatError(*parsed.error);
  int live = 0;
  for (const QString& b : blocks) {
    bool cancelled = false;
    for (const QString& l : b.split(QStringLiteral("\r\n")))
      cancelled = cancelled || l.startsWith(QLatin1String("STATUS:CANCELLED"), Qt::CaseInsensitive);
    if (!cancelled) ++live;
  }
  if (parsed.events.isEmpty() || parsed.events.size() != live)
    transferStateError(QStringLiteral("CalDAV 系列未能完整读取，原日程已保留"));
  const CalendarEvent* master = nullptr;
  int masters = 0;
  for (const CalendarEvent& e : parsed.events)
    if (e.recurrenceId().isEmpty()) {
      master = &e;
      ++masters;
    }
  bool oneUid = masters == 1;
  for (const CalendarEvent& e : parsed.events) oneUid = oneUid && e.icsUid() == master->icsUid();
  if (!oneUid) transferStateError(QStringLiteral("源资源包含多个独立日程，暂不能安全迁移"));
  if (etag.trimmed().isEmpty()) transferStateError(QStringLiteral("日历服务器未提供版本信息，无法安全迁移"));
  TransferSeries series{*master, {}, Json{{"etag", json::toStd(etag)}, {"ics", json::toStd(raw)}}};
  const auto definitions = timezoneDefinitions(raw);
  QList<DateTime> excluded;
  QStringList excludedDays;
  const auto exclude = [&](const QString& day) {
    if (excludedDays.contains(day)) return;
    excludedDays << day;
    excluded << DateTime::local(day.left(4).toInt(), day.mid(5, 2).toInt(), day.mid(8, 2).toInt());
  };
  for (const QString& b : blocks)
    for (const QString& l : b.split(QStringLiteral("\r\n"))) {
      QString property;
      if (l.startsWith(QLatin1String("EXDATE"), Qt::CaseInsensitive)) property = QStringLiteral("EXDATE");
      else if (l.startsWith(QLatin1String("RECURRENCE-ID"), Qt::CaseInsensitive)) property = QStringLiteral("RECURRENCE-ID");
      else continue;
      const auto value = transferLineValue(l);
      if (!value) transferFormatError(QStringLiteral("重复例外日期不完整"));
      for (const QString& piece : value->split(u','))
        exclude(icsExceptionDay(l, property, piece.trimmed(), series.master, definitions));
    }
  series.master.exDates = excluded;
  for (const CalendarEvent& parsedEvent : parsed.events) {
    CalendarEvent e = parsedEvent;
    e.setEtag(etag);
    transferPlainDisplayAlarms(e);
    e.remoteId = parsed.events.size() == 1 ? reference : CalDavClient::componentRemoteId(reference, e);
    if (e.recurrenceId().isEmpty()) {
      const auto exDates = series.master.exDates;
      series.master = e;
      series.master.exDates = exDates;
      continue;
    }
    if (!e.recurrenceIdDate()) transferFormatError(QStringLiteral("例外缺少原始日期"));
    const QString day = transferDay(*e.recurrenceIdDate());
    if (series.hasException(day)) transferFormatError(QStringLiteral("CalDAV 例外原始日期重复"));
    series.setException(day, e);
  }
  int plainBlocks = 0;
  QStringList rules;
  for (const QString& b : blocks) {
    bool isException = false;
    for (const QString& l : b.split(QStringLiteral("\r\n"))) isException = isException || transferLineStarts(l, QStringLiteral("RECURRENCE-ID"));
    if (isException) continue;
    ++plainBlocks;
    for (const QString& l : b.split(QStringLiteral("\r\n")))
      if (l.startsWith(QLatin1String("RRULE:"), Qt::CaseInsensitive)) rules << l;
  }
  if (plainBlocks != 1) transferStateError(QStringLiteral("CalDAV 资源缺少唯一的主日程，原日程已保留"));
  if (rules.isEmpty()) co_return series;
  const CalendarEvent& m = series.master;
  if (rules.size() == 1 && m.recurrence &&
      canonicalTransferRule(rules.first(), m) ==
          canonicalTransferRule(m.recurrence->toIcsString(m.allDay, std::optional<QString>(m.startTimezoneDefinition),
                                                          std::optional<QString>(m.startTimezone)),
                                m))
    co_return series;
  transferStateError(QStringLiteral("该重复规则不能完整转换，原日程已保留"));
}

// --- the copy ---

QString CalDavEventTransfer::davCopyReference(const QString& calendarReference, const QString& key) {
  return calendarReference + (calendarReference.endsWith(u'/') ? QString() : QStringLiteral("/")) + key + QStringLiteral(".ics");
}

QString CalDavEventTransfer::seriesIcs(const TransferSeries& series) {
  QList<std::pair<QString, QString>> zones;
  QStringList events;
  // One zone block for the whole series: it serves from its earliest start.
  std::optional<DateTime> zonesFrom;
  const auto earliest = [&zonesFrom](const CalendarEvent& event) {
    if (!event.start || event.allDay) return;
    const DateTime at = Utils::toUtcWithTimezone(*event.start, event.startTimezone.value_or(QString()),
                                                 event.startTimezoneDefinition.value_or(QString()));
    if (!zonesFrom || at < *zonesFrom) zonesFrom = at;
  };
  earliest(series.master);
  for (const auto& [day, exception] : series.exceptions) earliest(exception);
  const auto append = [&](const CalendarEvent& event, const QString& day) {
    const QString ics = event.calendarEvent2Ics(std::nullopt, QStringLiteral("-//Tavurion//EN"), std::nullopt, zonesFrom);
    for (const auto& [id, text] : timezoneDefinitions(ics)) {
      const QString known = transferDefinitionOf(zones, id);
      if (known.isEmpty()) zones.append({id, text});
      else if (known != text) transferStateError(QStringLiteral("主日程与例外项的时区定义冲突，原系列已保留"));
    }
    const int begin = ics.indexOf(QLatin1String("BEGIN:VEVENT"));
    const int end = begin < 0 ? -1 : ics.indexOf(QLatin1String("END:VEVENT"), begin);
    if (end < 0) transferFormatError(QStringLiteral("无法生成完整的日程内容"));
    QString block = ics.mid(begin, end - begin + int(qstrlen("END:VEVENT")));
    if (!day.isEmpty()) {
      const QString digits = QString(day).remove(u'-');
      const QString id = series.master.allDay ? QStringLiteral("RECURRENCE-ID;VALUE=DATE:") + digits
                                              : QStringLiteral("RECURRENCE-ID:") + compactUtc(originalStart(series.master, day));
      block.insert(int(qstrlen("BEGIN:VEVENT")), QStringLiteral("\r\n") + id);
    }
    events << block;
  };
  CalendarEvent master = transferDetached(series.master);
  QList<DateTime> cancelled;
  if (master.exDates)
    for (const DateTime& d : *master.exDates)
      if (!series.hasException(transferDay(d))) cancelled << originalWall(master, transferDay(d));
  master.exDates = cancelled;
  if (cancelled.isEmpty()) master.exDates.reset();
  append(master, {});
  for (const auto& [day, exception] : series.exceptions) {
    CalendarEvent e = transferDetached(exception);
    e.setIcsUid(master.icsUid());
    e.recurrence.reset();
    e.exDates.reset();
    append(e, day);
  }
  QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                    QStringLiteral("PRODID:-//Tavurion//Transfer//CN")};
  for (const auto& [id, text] : zones) lines << text;
  lines << events << QStringLiteral("END:VCALENDAR");
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QCoro::Task<TransferSeries> CalDavEventTransfer::_createCopy(const TransferSeries& seriesIn, Json& state, const Save& saveIn) {
  const TransferSeries series = seriesIn;
  const Save save = saveIn;
  const QString key = json::toQ(state.value("key", std::string()));
  const QString reference = davCopyReference(CalendarAccountManager::remoteCalendarId(category), key);
  const CalendarEvent address = _copyAddress(reference);
  QCoro::Task<std::optional<TransferSeries>> first = read(address, true);
  std::optional<TransferSeries> copy = co_await first;
  if (!copy) {
    if (state.value("created", false)) transferStateError(QStringLiteral("目标副本已被删除，原日程保留，请检查目标日历"));
    // A copy the server's reading would never give back equal could never be
    // verified: it is refused before anything is written.
    QCoro::Task<TransferSeries> roundTrip = _seriesOfResource(seriesIcs(series), QStringLiteral("preflight"), reference);
    const TransferSeries readable = co_await roundTrip;
    refuseUnverifiable(series, readable);
    state["path"] = json::toStd(reference);
    QCoro::Task<> saving = save();
    co_await saving;
    if (checkpoint) checkpoint(QStringLiteral("before_put"));
    QCoro::Task<net::HttpResponse> put = _request("PUT", _dav(reference), seriesIcs(series).toUtf8(), {},
                                                  {{"Content-Type", "text/calendar; charset=utf-8"}, {"If-None-Match", "*"}});
    const net::HttpResponse answer = co_await put;
    if (checkpoint) checkpoint(QStringLiteral("after_put"));
    if (answer.status != 200 && answer.status != 201 && answer.status != 204 && answer.status != 412)
      transferStateError(QStringLiteral("目标创建未确认（") + QString::number(answer.status) +
                         QStringLiteral("），原日程保留，重试会核对同一副本"));
    QCoro::Task<std::optional<TransferSeries>> again = read(address, false);
    copy = co_await again;
  }
  if (!copy || copy->master.icsUid() != series.master.icsUid())
    transferStateError(QStringLiteral("目标迁移副本身份不匹配，原日程未删除"));
  verifyTransferCopy(series, *copy);
  state["created"] = true;
  state["stored"] = copy->toJson();
  QCoro::Task<> saving = save();
  co_await saving;
  co_return *copy;
}

// --- taking a copy back ---

QCoro::Task<> CalDavEventTransfer::discardCopy(const QString& keyIn, const Json& stateIn) {
  const QString key = keyIn;
  const Json state = stateIn;
  const QString path = json::getString(state, "path");
  const QString reference = path.isEmpty() ? davCopyReference(CalendarAccountManager::remoteCalendarId(category), key) : path;
  const CalendarEvent address = _copyAddress(reference);
  QCoro::Task<std::optional<TransferSeries>> reading = read(address, true);
  const std::optional<TransferSeries> copy = co_await reading;
  if (!copy || copy->master.icsUid() != key) co_return;
  QCoro::Task<> deleting = _deleteCopy(_dav(reference), copy->master.etag());
  co_await deleting;
}
