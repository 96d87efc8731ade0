#include "accounts/transfer/event_transfer_provider.h"

#include "accounts/calendar_provider.h"
#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_error.h"
#include "accounts/transfer/transfer_ics.h"
#include "engine/engine.h"
#include "utils/log.h"
#include "time/utils_wall_clock.h"

#include <QElapsedTimer>
#include <QRegularExpression>

EventTransferProvider::EventTransferProvider(Engine& engine, const CalendarAccount& accountIn,
                                             const CalendarCategory& categoryIn, StopTest shouldAbort)
    : account(accountIn), category(categoryIn), _engine(engine), _shouldAbort(std::move(shouldAbort)) {}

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
      provider->sendTransferRequest({method, url, body, etag, extra, json, account, _session(), _shouldAbort});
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

// --- reading ---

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

// The value of an iCalendar property line: the text after its first ":" outside quotes.
std::optional<QString> EventTransferProvider::propertyValue(const QString& line) { return transferLineValue(line); }

// --- the copy ---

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

QString EventTransferProvider::compactUtc(const DateTime& time) {
  const DateTime u = time.toUtc();
  const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
  return QStringLiteral("%1").arg(u.year(), 4, 10, QLatin1Char('0')) + two(u.month()) + two(u.day()) + u'T' +
         two(u.hour()) + two(u.minute()) + two(u.second()) + u'Z';
}

QCoro::Task<TransferSeries> EventTransferProvider::create(const TransferSeries& seriesIn, Json& state, const Save& saveIn) {
  const TransferSeries series = seriesIn;
  const Save save = saveIn;
  if (!_createAccessChecked) {
    QCoro::Task<> checking = requireAccess(true, false);
    co_await checking;
  }
  _createAccessChecked = false;
  QCoro::Task<TransferSeries> creating = _createCopy(series, state, save);
  co_return co_await creating;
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

CalendarEvent EventTransferProvider::_copyAddress(const QString& copyId) const {
  CalendarEvent address;
  address.categoryId = category.id;
  address.remoteId = copyId;
  return address;
}

QCoro::Task<TransferSeries> EventTransferProvider::_storeVerified(const TransferSeries& seriesIn, const QString& copyIdIn,
                                                                  Json& state, const Save& saveIn) {
  const TransferSeries series = seriesIn;
  const Save save = saveIn;
  QCoro::Task<std::optional<TransferSeries>> reading = read(_copyAddress(copyIdIn));
  const TransferSeries stored = *(co_await reading);
  verifyTransferCopy(series, stored);
  state["stored"] = stored.toJson();
  QCoro::Task<> saving = save();
  co_await saving;
  co_return stored;
}

// --- taking a copy back ---

QCoro::Task<> EventTransferProvider::_deleteCopy(const QUrl& address, const QString& version) {
  QCoro::Task<net::HttpResponse> deleting = _request("DELETE", address, std::nullopt, version, {});
  const int status = (co_await deleting).status;
  if (status == 200 || status == 204 || status == 404 || status == 410) co_return;
  if (status == 412) transferStateError(QStringLiteral("目标副本已被修改，未放弃移动"));
  transferStateError(QStringLiteral("日历服务请求失败（") + QString::number(status) + QStringLiteral("），原日程已保留"));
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

QCoro::Task<QString> EventTransferProvider::_sourceVersion(const TransferSeries& fresh) { co_return fresh.master.etag(); }

// --- replies and checks ---

Json EventTransferProvider::_object(const net::HttpResponse& response) {
  static const QList<int> ok{200};
  return _object(response, ok);
}

Json EventTransferProvider::_object(const net::HttpResponse& response, const QList<int>& ok) {
  if (!ok.contains(response.status))
    transferStateError(QStringLiteral("日历服务请求失败（") + QString::number(response.status) +
                       QStringLiteral("），原日程已保留"));
  const std::optional<Json> body = json::parse(response.body);
  if (!body || !body->is_object()) transferFormatError(QStringLiteral("日历服务返回了不完整的数据"));
  return *body;
}

QCoro::Task<bool> EventTransferProvider::_guardOccurrence(Json& state, const QString& dayIn, const QString& versionIn,
                                                          const CalendarEvent* desiredIn, const CalendarEvent& currentIn,
                                                          const Save& saveIn) {
  const QString day = dayIn;
  const QString version = versionIn;
  const std::optional<CalendarEvent> desired = desiredIn ? std::optional<CalendarEvent>(*desiredIn) : std::nullopt;
  const CalendarEvent current = currentIn;
  const Save save = saveIn;
  if (version.isEmpty()) transferStateError(QStringLiteral("无法确认目标实例版本，原系列已保留"));
  Json versions = state.value("instanceVersions", Json::object());
  if (!versions.is_object()) versions = Json::object();
  const std::string key = json::toStd(day);
  if (!versions.contains(key)) {
    versions[key] = json::toStd(version);
    state["instanceVersions"] = versions;
    QCoro::Task<> saving = save();
    co_await saving;
    co_return false;
  }
  const QString seen = versions[key].is_string() ? json::toQ(versions[key].get<std::string>()) : QString();
  if (transferEtagValue(seen) == transferEtagValue(version)) co_return false;
  if (desired) {
    try {
      verifyTransferCopy(TransferSeries{*desired, {}, Json::object()}, TransferSeries{current, {}, Json::object()});
      co_return true;
    } catch (const TransferError& e) {
      if (e.kind() != TransferError::Kind::state) throw;
    }
  }
  transferStateError(QStringLiteral("目标实例在重试前已变化，原系列未删除，请检查目标副本"));
}
