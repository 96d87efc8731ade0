#include "accounts/transfer/event_transfer_provider.h"

#include "accounts/caldav/caldav_client.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_provider.h"
#include "calendar/event/ics_parser.h"
#include "accounts/google/google_calendar_client.h"
#include "accounts/google/google_event_mapper.h"
#include "accounts/outlook/outlook_client.h"
#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_error.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "utils/log.h"
#include "time/utils_wall_clock.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

namespace {

// Removes every line break that a blank or a tab continues.
QString transferUnfold(const QString& text) {
  static const QRegularExpression fold(QStringLiteral("\\r?\\n[ \\t]"));
  return QString(text).remove(fold);
}

// The blocks from "BEGIN:<name>" to the matching "END:<name>" of unfolded text.
QStringList transferComponents(const QString& unfolded, const QString& name) {
  QStringList out;
  const QStringList lines = unfolded.split(QRegularExpression(QStringLiteral("\\r?\\n")));
  const QString begin = QStringLiteral("BEGIN:") + name, end = QStringLiteral("END:") + name;
  QStringList current;
  int depth = 0;
  for (const QString& raw : lines) {
    const QString line = raw.endsWith(u'\r') ? raw.chopped(1) : raw;
    if (line.compare(begin, Qt::CaseInsensitive) == 0) ++depth;
    if (depth > 0) current << line;
    if (depth > 0 && line.compare(end, Qt::CaseInsensitive) == 0 && --depth == 0) {
      out << current.join(QStringLiteral("\r\n"));
      current.clear();
    }
  }
  return out;
}

bool transferLineStarts(const QString& line, const QString& name) {
  if (!line.startsWith(name, Qt::CaseInsensitive)) return false;
  const QChar next = line.size() > name.size() ? line.at(name.size()) : QChar();
  return next == u';' || next == u':';
}

// The value after the first ":" outside quotes of the line.
std::optional<QString> transferLineValue(const QString& line) {
  bool quoted = false;
  for (int i = 0; i < line.size(); ++i) {
    if (line.at(i) == u'"') quoted = !quoted;
    if (!quoted && line.at(i) == u':') return line.mid(i + 1);
  }
  return std::nullopt;
}

// The TZID parameter of a property line, or empty.
QString transferTzidParameter(const QString& line) {
  static const QRegularExpression tzid(QStringLiteral(";TZID=(\"[^\"]*\"|[^;:]*)"), QRegularExpression::CaseInsensitiveOption);
  const auto m = tzid.match(line);
  if (!m.hasMatch()) return {};
  QString v = m.captured(1);
  if (v.startsWith(u'"')) v = v.mid(1).chopped(1);
  return v;
}

std::optional<QString> transferBlockProperty(const QString& block, const QString& name) {
  for (const QString& line : block.split(QStringLiteral("\r\n")))
    if (transferLineStarts(line, name)) return transferLineValue(line);
  return std::nullopt;
}

QString transferDefinitionOf(const QList<std::pair<QString, QString>>& definitions, const QString& zone) {
  for (const auto& [id, text] : definitions)
    if (id == zone) return text;
  return {};
}

// A display alarm must carry a DESCRIPTION, so the writer gives one without
// text of its own the event's title: read back, that is no text of its own.
void transferPlainDisplayAlarms(CalendarEvent& e) {
  if (!e.reminders) return;
  const QString fill = e.title.isEmpty() ? QStringLiteral("Reminder") : e.title;
  for (EventReminder& r : *e.reminders)
    if (r.action == ReminderAction::notification && r.description == fill) r.description.reset();
}

}  // namespace

EventTransferProvider::EventTransferProvider(Engine& engine, const CalendarAccount& accountIn,
                                             const CalendarCategory& categoryIn, StopTest shouldAbort,
                                             CalDavTransferSession* davSession)
    : account(accountIn), category(categoryIn), _engine(engine), _shouldAbort(std::move(shouldAbort)), _davSession(davSession) {}

// --- requests ---

QCoro::Task<net::HttpResponse> EventTransferProvider::_request(const QByteArray& methodIn, const QUrl& urlIn,
                                                               const std::optional<QByteArray>& bodyIn,
                                                               const QString& etagIn,
                                                               const QList<net::HttpHeader>& extraIn,
                                                               const std::optional<Json>& jsonIn) {
  const QByteArray method = methodIn;
  const QUrl url = urlIn;
  const std::optional<QByteArray> body = bodyIn;
  const QString etag = etagIn;
  const QList<net::HttpHeader> extra = extraIn;
  const std::optional<Json> json = jsonIn;
  QElapsedTimer timer;
  timer.start();
  const QString prefix = QStringLiteral("[EventTransfer] provider=") + calendarAccountTypeName(account.type) +
                         QStringLiteral(" method=") + QString::fromLatin1(method);
  logLine(prefix + QStringLiteral(" started"));
  net::HttpResponse response;
  try {
    QCoro::Task<net::HttpResponse> sending = _send(method, url, body, etag, extra, json);
    response = co_await sending;
  } catch (const TransferError& error) {
    logLine(prefix + QStringLiteral(" failed=") + error.kindName() + QStringLiteral(" elapsedMs=") +
            QString::number(timer.elapsed()));
    throw;
  }
  logLine(prefix + QStringLiteral(" status=") + QString::number(response.status) + QStringLiteral(" elapsedMs=") +
          QString::number(timer.elapsed()));
  co_return response;
}

QCoro::Task<net::HttpResponse> EventTransferProvider::_requestJson(const QByteArray& method, const QUrl& url,
                                                                   const std::optional<Json>& bodyIn, const QString& etagIn) {
  const std::optional<Json> body = bodyIn;
  const QString etag = etagIn;
  QCoro::Task<net::HttpResponse> sending = _request(method, url, std::nullopt, etag, {}, body);
  co_return co_await sending;
}

// Only `_request` calls it, and keeps the arguments alive until it is done.
QCoro::Task<net::HttpResponse> EventTransferProvider::_send(const QByteArray& method, const QUrl& url,
                                                            const std::optional<QByteArray>& body, const QString& etag,
                                                            const QList<net::HttpHeader>& extra,
                                                            const std::optional<Json>& json) {
  if (_shouldAbort && _shouldAbort()) transferStateError(QStringLiteral("账号或权限已变化，移动已停止"));
  CalendarProvider* provider = _engine.get<CalendarProviders>().find(account.type);
  if (!provider || !provider->movesEvents()) transferStateError(QStringLiteral("此账号当前不支持安全迁移日程"));
  QCoro::Task<CalendarProvider::TransferReply> sent =
      provider->sendTransferRequest({method, url, body, etag, extra, json, account, _davSession, _shouldAbort});
  const CalendarProvider::TransferReply reply = co_await sent;
  using Refusal = CalendarProvider::TransferReply::Refusal;
  switch (reply.refusal) {
    case Refusal::none: break;
    case Refusal::format: transferFormatError(reply.text);
    case Refusal::timeout: throw TransferError(TransferError::Kind::timeout, reply.text);
    case Refusal::socket: throw TransferError(TransferError::Kind::socket, reply.text);
    case Refusal::state: transferStateError(reply.text);
  }
  const net::HttpResponse& response = reply.response;
  // No whole answer: none at all, or a head whose body was cut off.
  const bool unanswered = response.status == 0 || response.failure == net::Failure::cut ||
                          response.failure == net::Failure::timeout || response.failure == net::Failure::network ||
                          response.failure == net::Failure::tls;
  if (unanswered) {
    switch (response.failure) {
      case net::Failure::timeout: throw TransferError(TransferError::Kind::timeout, response.errorText);
      case net::Failure::tls: throw TransferError(TransferError::Kind::tls, response.errorText);
      case net::Failure::network:
      case net::Failure::cut: throw TransferError(TransferError::Kind::socket, response.errorText);
      default:
        // The clients' own refusals (another origin, a stopped move) carry the user's text.
        transferStateError(response.errorText.isEmpty() ? QStringLiteral("账号已变化，移动已停止") : response.errorText);
    }
  }
  if (_shouldAbort && _shouldAbort()) transferStateError(QStringLiteral("账号已变化，移动进度已保留"));
  co_return response;
}

QUrl EventTransferProvider::_dav(const QString& reference) const {
  const QUrl base(account.url.value_or(account.serverUrl.value_or(QString())));
  const QUrl out = base.resolved(QUrl(CalDavClient::resourceHrefForRemoteId(reference)));
  if (out.scheme() != base.scheme() || out.host() != base.host() || out.port() != base.port())
    transferStateError(QStringLiteral("日历资源不属于当前账号的服务器"));
  return out;
}

// --- access ---

QCoro::Task<> EventTransferProvider::requireAccess(bool create, bool remove) {
  if (account.type == CalendarAccountType::google || account.type == CalendarAccountType::outlook) {
    QCoro::Task<> checking = _requireCloudAccess();
    co_await checking;
    co_return;
  }
  if (account.type != CalendarAccountType::caldav) co_return;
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

QCoro::Task<std::optional<TransferSeries>> EventTransferProvider::read(const CalendarEvent& eventIn, bool allowMissing) {
  const CalendarEvent event = eventIn;
  if (account.type == CalendarAccountType::caldav) {
    QCoro::Task<std::optional<TransferSeries>> reading = _readDav(event, allowMissing);
    co_return co_await reading;
  }
  QCoro::Task<std::optional<TransferSeries>> reading = _readCloud(event, allowMissing);
  co_return co_await reading;
}

QString EventTransferProvider::icsExceptionDay(const QString& line, const QString& property, const QString& valueIn,
                                               const CalendarEvent& master,
                                               const QList<std::pair<QString, QString>>& definitions) {
  Q_UNUSED(property);
  const QString value = valueIn.trimmed();
  static const QRegularExpression dateOnly(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
  static const QRegularExpression clock(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})T(\\d{2})(\\d{2})(\\d{2})(Z?)$"));
  if (const auto m = dateOnly.match(value); m.hasMatch())
    return m.captured(1) + u'-' + m.captured(2) + u'-' + m.captured(3);
  const auto m = clock.match(value);
  if (!m.hasMatch()) transferFormatError(QStringLiteral("重复例外日期不完整"));
  const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
  const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
  const QString masterZone = master.startTimezone.value_or(QString());
  DateTime instant;
  if (m.captured(7) == QLatin1String("Z")) {
    instant = DateTime::utc(y, mo, d, h, mi, s);
  } else {
    QString zone = transferTzidParameter(line);
    if (zone.isEmpty()) zone = masterZone;
    QString definition = transferDefinitionOf(definitions, zone);
    if (definition.isEmpty()) definition = master.timezoneDefinitionFor(zone).value_or(QString());
    instant = Utils::toUtcWithTimezone(DateTime::local(y, mo, d, h, mi, s), zone, definition);
  }
  return transferDay(Utils::toTimezoneWallClock(instant, masterZone, master.startTimezoneDefinition.value_or(QString())));
}

QList<std::pair<QString, QString>> EventTransferProvider::timezoneDefinitions(const QString& ics) {
  QList<std::pair<QString, QString>> out;
  for (const QString& block : transferComponents(transferUnfold(ics), QStringLiteral("VTIMEZONE"))) {
    const auto tzid = transferBlockProperty(block, QStringLiteral("TZID"));
    if (!tzid || tzid->trimmed().isEmpty())
      transferStateError(QStringLiteral("日程包含缺失或冲突的时区定义，原日程已保留"));
    const QString known = transferDefinitionOf(out, tzid->trimmed());
    if (known.isEmpty()) out.append({tzid->trimmed(), block});
    else if (known != block) transferStateError(QStringLiteral("日程包含缺失或冲突的时区定义，原日程已保留"));
  }
  return out;
}

QCoro::Task<std::optional<TransferSeries>> EventTransferProvider::_readDav(const CalendarEvent& eventIn, bool allowMissing) {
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

QCoro::Task<TransferSeries> EventTransferProvider::_seriesOfResource(const QString& rawIn, const QString& etagIn,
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

QString EventTransferProvider::davCopyReference(const QString& calendarReference, const QString& key) {
  return calendarReference + (calendarReference.endsWith(u'/') ? QString() : QStringLiteral("/")) + key + QStringLiteral(".ics");
}

DateTime EventTransferProvider::originalWall(const CalendarEvent& master, const QString& day) {
  const int y = day.left(4).toInt(), m = day.mid(5, 2).toInt(), d = day.mid(8, 2).toInt();
  if (master.allDay || !master.start) return DateTime::local(y, m, d);
  return DateTime::local(y, m, d, master.start->hour(), master.start->minute(), master.start->second());
}

DateTime EventTransferProvider::originalStart(const CalendarEvent& master, const QString& day) {
  const DateTime wall = originalWall(master, day);
  if (master.allDay) return wall;
  return Utils::toUtcWithTimezone(wall, master.startTimezone.value_or(QString()),
                                  master.startTimezoneDefinition.value_or(QString()));
}

QString EventTransferProvider::compactUtc(const DateTime& time) { return GoogleEventMapper::_compactUtc(time); }

QString EventTransferProvider::seriesIcs(const TransferSeries& series) {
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

QCoro::Task<TransferSeries> EventTransferProvider::create(const TransferSeries& seriesIn, Json& state, const Save& saveIn) {
  const TransferSeries series = seriesIn;
  const Save save = saveIn;
  if (account.type != CalendarAccountType::caldav || !_createAccessChecked) {
    QCoro::Task<> checking = requireAccess(true, false);
    co_await checking;
  }
  _createAccessChecked = false;
  if (account.type == CalendarAccountType::caldav) {
    QCoro::Task<TransferSeries> creating = _createDav(series, state, save);
    co_return co_await creating;
  }
  if (account.type == CalendarAccountType::google) {
    QCoro::Task<TransferSeries> creating = _createGoogle(series, state, save);
    co_return co_await creating;
  }
  if (account.type == CalendarAccountType::outlook) {
    QCoro::Task<TransferSeries> creating = _createGraph(series, state, save);
    co_return co_await creating;
  }
  transferStateError(QStringLiteral("此账号当前不支持安全迁移日程"));
}

QCoro::Task<TransferSeries> EventTransferProvider::_createDav(const TransferSeries& seriesIn, Json& state, const Save& saveIn) {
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

void EventTransferProvider::refuseUnverifiable(const TransferSeries& series, const TransferSeries& readBack) {
  try {
    verifyTransferCopy(series, readBack);
  } catch (const TransferError&) {
    const auto remindersOf = [](const CalendarEvent* e) {
      return e ? transferCanonicalJson(transferContent(*e).value("reminders", Json::array())) : QString();
    };
    bool reminders = remindersOf(&series.master) != remindersOf(&readBack.master);
    for (const auto& [day, e] : series.exceptions) reminders = reminders || remindersOf(&e) != remindersOf(readBack.exception(day));
    if (reminders) transferStateError(QStringLiteral("目标日历不支持当前自定义提醒，请调整后重试"));
    throw;
  }
}

// The CalDAV value of a property line: the text after its first ":" outside quotes.
std::optional<QString> EventTransferProvider::propertyValue(const QString& line) { return transferLineValue(line); }

// --- taking a copy back ---

QCoro::Task<> EventTransferProvider::discardCopy(const QString& keyIn, const Json& stateIn) {
  const QString key = keyIn;
  const Json state = stateIn;
  if (account.type == CalendarAccountType::google || account.type == CalendarAccountType::outlook) {
    QCoro::Task<> discarding = _discardCloudCopy(key, state);
    co_await discarding;
    co_return;
  }
  if (account.type != CalendarAccountType::caldav) transferStateError(QStringLiteral("此账号当前不支持安全迁移日程"));
  const QString path = json::getString(state, "path");
  const QString reference = path.isEmpty() ? davCopyReference(CalendarAccountManager::remoteCalendarId(category), key) : path;
  const CalendarEvent address = _copyAddress(reference);
  QCoro::Task<std::optional<TransferSeries>> reading = read(address, true);
  const std::optional<TransferSeries> copy = co_await reading;
  if (!copy || copy->master.icsUid() != key) co_return;
  QCoro::Task<net::HttpResponse> deleting = _request("DELETE", _dav(reference), std::nullopt, copy->master.etag(), {});
  const net::HttpResponse answer = co_await deleting;
  if (answer.status == 200 || answer.status == 204 || answer.status == 404 || answer.status == 410) co_return;
  if (answer.status == 412) transferStateError(QStringLiteral("目标副本已被修改，未放弃移动"));
  transferStateError(QStringLiteral("日历服务请求失败（") + QString::number(answer.status) + QStringLiteral("），原日程已保留"));
}

// --- deleting the source ---

QCoro::Task<> EventTransferProvider::remove(const TransferSeries& snapshotIn) {
  const TransferSeries snapshot = snapshotIn;
  QCoro::Task<std::optional<TransferSeries>> reading = read(snapshot.master, true);
  const std::optional<TransferSeries> fresh = co_await reading;
  if (!fresh) co_return;
  QCoro::Task<> checking = requireAccess(false, true);
  co_await checking;
  if (transferCanonicalJson(fresh->versions) != transferCanonicalJson(snapshot.versions))
    transferStateError(QStringLiteral("源系列或例外已被修改，目标副本保留，请检查两处日程"));
  QCoro::Task<QString> versioning = _sourceVersion(*fresh);
  const QString version = co_await versioning;
  if (version.isEmpty()) transferStateError(QStringLiteral("无法确认源日程版本，原日程未删除"));
  QCoro::Task<net::HttpResponse> deleting = _request("DELETE", _sourceAddress(snapshot.master), std::nullopt, version, {});
  const net::HttpResponse answer = co_await deleting;
  if (answer.status == 200 || answer.status == 204 || answer.status == 404 || answer.status == 410) co_return;
  transferStateError(QStringLiteral("日程已保存到目标日历，原日历中也暂时保留。请检查权限或网络后，选择同一目标日历重试。"));
}
