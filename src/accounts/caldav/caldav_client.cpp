#include "accounts/caldav/caldav_client.h"

#include "accounts/caldav/caldav_request.h"
#include "accounts/caldav/caldav_xml.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "net/secret_mask.h"
#include "utils/log.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace {

using caldav_request::isRedirect;

const QString kServerExtensions = QStringLiteral("http://calendarserver.org/ns/");
const QString kAppleIcal = QStringLiteral("http://apple.com/ns/ical/");

// The client's toast texts and their log forms.
const QString kNoAnswerMessage =
    QStringLiteral("暂时无法读取日历分类，网络连接中断、超时或安全连接未建立，请稍后重试。");

// A server that now answers at another origin, which requests do not follow
// (credentials go to the address the user gave, nowhere else): where it moved,
// for the user to change the account to.
QString movedMessage(const QUrl& target) {
  return QStringLiteral("日历服务器已迁移到 %1，请在编辑中把服务器地址改为新地址。")
      .arg(target.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
}

// What a failed calendar listing tells the user, by its status (0: no answer).
QString listingFailureMessage(const CalDavDisplayNameResult& listed) {
  if (listed.movedTo) return movedMessage(*listed.movedTo);
  const int status = listed.statusCode;
  const bool untrustedCertificate = listed.untrustedCertificate;
  if (status == 401 || status == 403)
    return QStringLiteral("日历服务器拒绝访问分类（HTTP %1），请检查账号授权或日历权限。").arg(status);
  if (status == 0) return untrustedCertificate ? CalDavClient::untrustedCertificateMessage : kNoAnswerMessage;
  if (status >= 500) return QStringLiteral("日历服务器暂时无法返回分类（HTTP %1），请稍后重试。").arg(status);
  return QStringLiteral("日历服务器返回的分类数据无效（HTTP %1），请稍后重试。").arg(status);
}

QByteArray caldavPropfindBody(const QString& namespaces, const QString& property) {
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><d:propfind xmlns:d=\"DAV:\"") + namespaces +
          QStringLiteral("><d:prop><") + property + QStringLiteral(" /></d:prop></d:propfind>"))
      .toUtf8();
}

struct SingleProperty {
  const char* label;       // "requestPrincipal", "Homeset", "requestCtag"
  const char* resultName;  // the element whose text is the result
  const char* logLabel;    // " currentUserPrincipal:", …
  QString namespaces;
  QString property;
};

// The three Depth-0 PROPFINDs of discovery share their steps; `principal` adds
// its fallback of a principal href in a non-200 multistatus.
QCoro::Task<QString> caldavSingleProperty(Engine& engine, const QString& serverBaseIn, const QString& pathIn,
                                          const QString& userIn, const QString& passwordIn, int retryCount,
                                          const SingleProperty& whatIn, int remainingMs) {
  const QString serverBase = serverBaseIn, path = pathIn, user = userIn, password = passwordIn;
  const SingleProperty what = whatIn;
  const bool principal = QLatin1String(what.resultName) == QLatin1String("current-user-principal");
  const QString url = serverBase + path;
  std::optional<net::HttpRequest> request =
      caldav_request::build("PROPFIND", url, caldav_request::requestDeadline(engine, remainingMs));
  if (!request) {
    logLine(QLatin1String(what.label) + QStringLiteral(": invalid url ") + url);
    co_return QString();
  }
  request->setHeader("Content-Type", caldav_request::kXmlType);
  request->setHeader("Depth", "0");
  request->setHeader("Prefer", "return-minimal");
  request->body = caldavPropfindBody(what.namespaces, what.property);
  if (principal) logLine(QStringLiteral("requestPrincipal:") + url);
  QCoro::Task<net::HttpResponse> sent = caldav_request::send(engine, *request, user, password);
  const net::HttpResponse answer = co_await sent;
  logLine(QLatin1String(what.label) + QStringLiteral(" statusCode:") + QString::number(answer.status));
  if (isRedirect(answer.status)) {
    const auto next = caldav_request::redirectTarget(answer, serverBase, request->url, QLatin1String(what.label));
    if (next && retryCount + 1 <= 3) {
      QCoro::Task<QString> again = caldavSingleProperty(engine, next->serverBase, next->path, user, password,
                                                        retryCount + 1, what, remainingMs);
      co_return co_await again;
    }
  }
  const bool hasBody = answer.failure == net::Failure::none || answer.failure == net::Failure::httpStatus ||
                       answer.failure == net::Failure::redirect;
  if (!hasBody && principal) logLine(QStringLiteral("requestPrincipal error: ") + answer.errorText);
  // Sizes only: a principal's body can carry the user's name and more.
  if (principal) logLine(QStringLiteral("Principal responseBody: %1 bytes").arg(hasBody ? answer.body.size() : 0));
  QString result, status;
  if (hasBody && !answer.body.isEmpty()) {
    QString parseError;
    const std::optional<DavNode> doc = DavNode::parse(answer.body, &parseError);
    if (!doc) {
      if (principal) logLine(QStringLiteral("requestPrincipal XML parse error: ") + parseError);
    } else {
      if (const DavNode* s = doc->name == u"status" ? &*doc : doc->find(u"status")) status = s->text();
      if (status.contains(QLatin1String("200 OK"))) {
        if (const DavNode* r = doc->find(QString::fromLatin1(what.resultName))) result = r->trimmedText();
        if (QLatin1String(what.resultName) == QLatin1String("calendar-home-set") && !result.isEmpty()) {
          const QUrl asUrl(result);
          if (asUrl.isValid() && !asUrl.scheme().isEmpty()) result = asUrl.path();
        }
      } else if (principal) {
        for (const DavNode* response : doc->findAll(u"response")) {
          const DavNode* href = response->child(u"href");
          const QString text = href ? href->trimmedText() : QString();
          if (!text.contains(QLatin1String("/caldav/principals/"))) continue;
          result = text;
          const QUrl asUrl(result);
          if (asUrl.isValid() && !asUrl.scheme().isEmpty()) result = asUrl.path();
          if (!result.endsWith(QLatin1Char('/'))) result += QLatin1Char('/');
          break;
        }
      }
    }
  }
  logLine(QStringLiteral("status:") + status + QLatin1String(what.logLabel) + result);
  co_return result;
}

bool caldavAnswered(const net::HttpResponse& r) { return r.status != 0; }

}  // namespace

QString calDavValidationErrorCodeText(CalDavValidationErrorCode code) {
  static const char* const names[] = {"none",          "authError",    "principalNotFound", "homeSetNotFound",
                                      "noCalendarsFound", "networkError", "unknownError"};
  return QStringLiteral("CalDavValidationErrorCode.") + QLatin1String(names[int(code)]);
}

namespace CalDavClient {

QString eventListingFailureMessage(const CalDavEventListResult& listed) {
  const int status = listed.statusCode;
  if (status == 401 || status == 403)
    return QStringLiteral("日历服务器拒绝访问日程（HTTP %1），请检查账号授权或日历权限。").arg(status);
  if (status == 0)
    return listed.untrustedCertificate
               ? untrustedCertificateMessage
               : QStringLiteral("暂时无法读取日程，网络连接中断、超时或安全连接未建立，请稍后重试。");
  if (status >= 500) return QStringLiteral("日历服务器暂时无法返回日程（HTTP %1），请稍后重试。").arg(status);
  return QStringLiteral("日历服务器返回的日程数据无效（HTTP %1），请稍后重试。").arg(status);
}

QUrl normalizeServerUrl(const QString& address) {
  static const QRegularExpression hasScheme(QStringLiteral("^https?://"));
  const QString text = hasScheme.match(address).hasMatch() ? address : QStringLiteral("https://") + address;
  return QUrl(text);
}

QString serverBaseOf(const QUrl& url) {
  return url.scheme() + QStringLiteral("://") + url.authority(QUrl::FullyEncoded);
}

bool _isPrivateNetworkUrl(const QUrl& url) {
  const QString host = url.host();
  if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")) return true;
  const QStringList parts = host.split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  bool firstOk = false, secondOk = false;
  const int first = parts[0].toInt(&firstOk), second = parts[1].toInt(&secondOk);
  if (!firstOk || !secondOk) return false;
  return first == 10 || (first == 192 && second == 168) || (first == 172 && second >= 16 && second <= 31);
}

bool _isDingTalkUrl(Engine& engine, const QString& url) {
  const QString host = engine.get<CalDavSettings>().dingTalkHost.toLower();
  const QUrl parsed(url);
  return !host.isEmpty() && parsed.isValid() && parsed.host().toLower() == host;
}

bool _isWpsUrl(Engine& engine, const QString& url) {
  const QString host = engine.get<CalDavSettings>().wpsHost;
  return !host.isEmpty() && url.contains(host);
}

QCoro::Task<DiscoveredPath> discoverCalDavPath(Engine& engine, const QString& serverBaseIn, const QString& userIn,
                                               const QString& passwordIn, int deadlineMs) {
  const QString serverBase = serverBaseIn, user = userIn, password = passwordIn;
  QElapsedTimer clock;
  clock.start();
  const QStringList candidates = {QStringLiteral("/.well-known/caldav"),
                                  QStringLiteral("/caldav/"),
                                  QStringLiteral("/remote.php/dav/"),
                                  QStringLiteral("/principals/users/") + user + QLatin1Char('/'),
                                  QStringLiteral("/calendars/") + user + QLatin1Char('/'),
                                  QStringLiteral("/dav/"),
                                  QStringLiteral("/")};
  std::optional<QUrl> movedTo;
  for (const QString& candidate : candidates) {
    const int remaining = deadlineMs - int(clock.elapsed());
    if (remaining <= 0) co_return DiscoveredPath{std::nullopt, true, false, QStringLiteral("discovery took too long")};
    const QString url = serverBase + candidate;
    std::optional<net::HttpRequest> request =
        caldav_request::build("PROPFIND", url, caldav_request::requestDeadline(engine, remaining));
    if (!request) continue;
    request->setHeader("Content-Type", "text/xml");
    request->setHeader("Depth", "0");
    QCoro::Task<net::HttpResponse> sent = caldav_request::send(engine, *request, user, password);
    const net::HttpResponse answer = co_await sent;
    const QString dav = QString::fromUtf8(answer.header("dav"));
    logLine(QStringLiteral("discoverCalDavPath url:") + url + QStringLiteral(" http_code:") +
            QString::number(answer.status) + QStringLiteral(" dav:") + dav);
    // No answer at all (refused, TLS, time-out): the other candidates would not
    // fare better on the same server.
    if (!caldavAnswered(answer))
      co_return DiscoveredPath{std::nullopt, true, answer.untrustedCertificate, answer.errorText};
    const int s = answer.status;
    if (s == 207 || s == 401) co_return DiscoveredPath{candidate};
    if (s >= 200 && s < 300) {
      if (!dav.isEmpty()) co_return DiscoveredPath{candidate};
      continue;
    }
    if (isRedirect(s)) {
      const QString location = QString::fromUtf8(answer.header("location")).trimmed();
      if (location.isEmpty()) continue;
      const QUrl target = request->url.resolved(QUrl(location));
      if (!net::sameOrigin(request->url, target)) {
        logLine(QStringLiteral("discoverCalDavPath redirect to another origin not followed: ") +
                net::maskedUrl(target));
        movedTo = target;
        continue;
      }
      co_return DiscoveredPath{QUrl(location).path()};
    }
  }
  DiscoveredPath none;
  none.movedTo = movedTo;
  co_return none;
}

QCoro::Task<QString> requestPrincipal(Engine& engine, const QString& serverBase, const QString& path,
                                      const QString& user, const QString& password, int retryCount, int remainingMs) {
  const SingleProperty what{"requestPrincipal", "current-user-principal", " currentUserPrincipal:", QString(),
                            QStringLiteral("d:current-user-principal")};
  QCoro::Task<QString> found = caldavSingleProperty(engine, serverBase, path, user, password, retryCount, what, remainingMs);
  co_return co_await found;
}

QCoro::Task<QString> requestHomeSet(Engine& engine, const QString& serverBase, const QString& path,
                                    const QString& user, const QString& password, int retryCount, int remainingMs) {
  const SingleProperty what{"Homeset", "calendar-home-set", " homeSet:",
                            QStringLiteral(" xmlns:c=\"urn:ietf:params:xml:ns:caldav\""),
                            QStringLiteral("c:calendar-home-set")};
  QCoro::Task<QString> found = caldavSingleProperty(engine, serverBase, path, user, password, retryCount, what, remainingMs);
  co_return co_await found;
}

QCoro::Task<QString> requestCtag(Engine& engine, const QString& serverBase, const QString& path, const QString& user,
                                 const QString& password, int retryCount, int remainingMs) {
  const SingleProperty what{"requestCtag", "getctag", " CTAG:",
                            QStringLiteral(" xmlns:cs=\"") + kServerExtensions + QLatin1Char('"'),
                            QStringLiteral("cs:getctag")};
  QCoro::Task<QString> found = caldavSingleProperty(engine, serverBase, path, user, password, retryCount, what, remainingMs);
  co_return co_await found;
}

QCoro::Task<QString> requestSyncToken(Engine& engine, const QString& serverBase, const QString& path,
                                      const QString& user, const QString& password) {
  const SingleProperty what{"requestSyncToken", "sync-token", " SYNC-TOKEN:", QString(), QStringLiteral("d:sync-token")};
  QCoro::Task<QString> found = caldavSingleProperty(engine, serverBase, path, user, password, 0, what, 0);
  co_return co_await found;
}

std::optional<quint32> _parseCalendarColor(const QString& textIn) {
  QString text = textIn.trimmed();
  if (text.startsWith(QLatin1Char('#'))) text.remove(0, 1);
  QString argb;
  switch (text.size()) {
    case 3:
      argb = QStringLiteral("FF");
      for (const QChar c : text) argb += QString(2, c);
      break;
    case 6: argb = QStringLiteral("FF") + text; break;
    case 8: argb = text.right(2) + text.left(6); break;
    default: return std::nullopt;
  }
  const bool hex = std::all_of(argb.cbegin(), argb.cend(), [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  });
  if (!hex) throw std::invalid_argument("invalid calendar colour " + textIn.trimmed().toStdString());
  return argb.toUInt(nullptr, 16);
}

bool _privilegesAllowWrite(const QStringList& privileges) {
  return privileges.contains(QLatin1String("write")) || privileges.contains(QLatin1String("all"));
}

// The calendars of a listing's responses, in document order: one item per
// "200 OK" propstat of a calendar collection that holds events.
static void readCalendarItems(const std::vector<const DavNode*>& responses, QList<DisplayNameItem>& calendars) {
  for (const DavNode* response : responses) {
    for (const DavNode* propstat : response->findAll(u"propstat")) {
      const DavNode* status = propstat->child(u"status");
      if (!status || !status->text().contains(QLatin1String("200 OK"))) continue;
      const DavNode* prop = propstat->child(u"prop");
      const DavNode* type = prop ? prop->child(u"resourcetype") : nullptr;
      if (!type || !type->child(u"calendar") || type->child(u"principal")) continue;
      if (const DavNode* set = prop->child(u"supported-calendar-component-set")) {
        QStringList components;
        for (const DavNode* comp : set->findAll(u"comp"))
          if (comp->attributes.contains(QStringLiteral("name")))
            components << comp->attributes.value(QStringLiteral("name")).toUpper();
        if (!components.isEmpty() && !components.contains(QLatin1String("VEVENT"))) continue;
      }
      DisplayNameItem item;
      if (const DavNode* href = response->child(u"href")) item.href = href->trimmedText();
      if (const DavNode* n = prop->child(u"displayname")) item.displayName = n->trimmedText();
      if (const DavNode* c = prop->child(u"getctag")) item.ctag = c->trimmedText();
      for (const DavNode* colour : prop->childrenNamed(u"calendar-color")) {
        const QString hex = colour->trimmedText();
        if (hex.isEmpty()) continue;  // the namespace the server does not keep answers empty
        item.colorHex = hex;
        item.color = _parseCalendarColor(hex);
        break;
      }
      if (const DavNode* set = prop->child(u"current-user-privilege-set")) {
        QStringList granted;
        for (const DavNode* privilege : set->findAll(u"privilege"))
          for (const DavNode& p : privilege->children) granted << p.name;
        item.isWritable = _privilegesAllowWrite(granted);
      }
      calendars << item;
    }
  }
}

QCoro::Task<CalDavDisplayNameResult> requestDisplayNameResult(Engine& engine, const QString& serverBaseIn,
                                                              const QString& homeSetIn, const QString& userIn,
                                                              const QString& passwordIn, int retryCount,
                                                              int remainingMs) {
  const QString serverBase = serverBaseIn, homeSet = homeSetIn, user = userIn, password = passwordIn;
  const QString url = serverBase + homeSet;
  CalDavDisplayNameResult result;
  std::optional<net::HttpRequest> request =
      caldav_request::build("PROPFIND", url, caldav_request::requestDeadline(engine, remainingMs));
  if (!request) {
    result.error = QStringLiteral("request failed: invalid url");
    co_return result;
  }
  request->setHeader("Content-Type", caldav_request::kXmlType);
  request->setHeader("Depth", "1");
  request->setHeader("Prefer", "return-minimal");
  // The colour is kept in Apple's namespace by most servers; the CalDAV one is asked too.
  request->body = (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><d:propfind xmlns:d=\"DAV:\" xmlns:cs=\"") +
                   kServerExtensions +
                   QStringLiteral("\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\" xmlns:ic=\"") + kAppleIcal +
                   QStringLiteral("\"><d:prop><cs:getctag /><d:resourcetype /><d:displayname />"
                                  "<c:supported-calendar-component-set /><c:calendar-color /><ic:calendar-color />"
                                  "<d:current-user-privilege-set /></d:prop></d:propfind>"))
                      .toUtf8();
  QCoro::Task<net::HttpResponse> sent = caldav_request::send(engine, *request, user, password);
  const net::HttpResponse answer = co_await sent;
  logLine(QStringLiteral("DisplayName url:") + url + QStringLiteral(" statusCode:") + QString::number(answer.status));
  result.statusCode = answer.status;
  const int s = answer.status;
  if (s == 301 || s == 302 || s == 307 || s == 308) {
    const QString location = QString::fromUtf8(answer.header("location")).trimmed();
    if (location.isEmpty()) {
      result.error = QStringLiteral("redirect response missing location");
      co_return result;
    }
    if (retryCount >= 3) {
      result.error = QStringLiteral("too many redirects");
      co_return result;
    }
    const QUrl target = request->url.resolved(QUrl(location));
    if (!net::sameOrigin(request->url, target)) {
      logLine(QStringLiteral("DisplayName redirect to another origin not followed: ") + net::maskedUrl(target));
      result.error = QStringLiteral("redirect to another origin");
      result.movedTo = target;
      co_return result;
    }
    QCoro::Task<CalDavDisplayNameResult> again =
        requestDisplayNameResult(engine, target.toString(), QString(), user, password, retryCount + 1, remainingMs);
    co_return co_await again;
  }
  if (!caldavAnswered(answer) || answer.failure == net::Failure::cut || answer.failure == net::Failure::timeout ||
      answer.failure == net::Failure::tooLarge) {
    result.error = QStringLiteral("request failed: ") + answer.errorText;
    result.untrustedCertificate = answer.untrustedCertificate;
    co_return result;
  }
  if (s < 200 || s > 299) {
    result.error = QStringLiteral("unexpected HTTP status ") + QString::number(s);
    co_return result;
  }
  const QString body = answer.bodyText();
  if (body.trimmed().isEmpty()) {
    result.error = QStringLiteral("empty response body");
    co_return result;
  }
  QString parseError;
  const std::optional<DavNode> doc = DavNode::parse(answer.body, &parseError);
  if (!doc) {
    result.error = QStringLiteral("invalid XML response: ") + parseError;
    co_return result;
  }
  const auto responses = doc->name == u"response" ? std::vector<const DavNode*>{&*doc} : doc->findAll(u"response");
  try {
    readCalendarItems(responses, result.calendars);
  } catch (const std::exception& error) {
    result.calendars.clear();
    result.error = QStringLiteral("invalid XML response: ") + QString::fromStdString(error.what());
  }
  co_return result;
}

QCoro::Task<CalDavValidationResult> validateConnection(Engine& engine, const CalendarAccount& accountIn) {
  const CalendarAccount account = accountIn;
  CalDavValidationResult result;
  const QString typed = account.url.value_or(QString());
  logLine(QStringLiteral("validateConnection serverUrl:") + typed);
  if (!account.username || !account.password) {
    result.errorCode = CalDavValidationErrorCode::unknownError;
    result.errorMessage = QStringLiteral("验证异常：") + QStringLiteral("缺少用户名或密码");
    co_return result;
  }
  const QString user = *account.username, password = *account.password;
  const QUrl normalized = normalizeServerUrl(typed);
  if (!normalized.isValid() || normalized.host().isEmpty()) {
    result.errorCode = CalDavValidationErrorCode::unknownError;
    result.errorMessage = QStringLiteral("验证异常：") + QStringLiteral("无效的服务器地址 ") + typed;
    co_return result;
  }
  const QString base = serverBaseOf(normalized);
  logLine(QStringLiteral("normalizeServerUrl url:") + base + QStringLiteral(" path:") + normalized.path());
  // One deadline for the whole validation: an unreachable server costs it once.
  const int budget = engine.get<CalDavSettings>().validationTimeoutMs;
  QElapsedTimer clock;
  clock.start();
  const auto remaining = [&clock, budget] { return std::max(1, budget - int(clock.elapsed())); };
  const auto unreachable = [&](CalDavValidationResult r, bool untrustedCertificate = false) {
    r.errorCode = CalDavValidationErrorCode::networkError;
    r.errorMessage = untrustedCertificate ? untrustedCertificateMessage : kNoAnswerMessage;
    return r;
  };
  result.url = base;

  QCoro::Task<DiscoveredPath> discovering = discoverCalDavPath(engine, base, user, password, budget);
  const DiscoveredPath discovered = co_await discovering;
  if (discovered.unreachable) {
    logLine(QStringLiteral("validateConnection: no answer: ") + discovered.problem);
    co_return unreachable(result, discovered.untrustedCertificate);
  }
  QString path = discovered.path.value_or(normalized.path());
  logLine(QStringLiteral("discoverCalDavPath path:") + path);
  result.path = path;

  QCoro::Task<QString> asking = requestPrincipal(engine, base, path, user, password, 0, remaining());
  QString principal = co_await asking;
  if (principal.isEmpty() && !path.isEmpty()) {
    logLine(QStringLiteral("principal为空，尝试根路径"));
    QCoro::Task<QString> atRoot = requestPrincipal(engine, base, QString(), user, password, 0, remaining());
    principal = co_await atRoot;
    path.clear();
    result.path.clear();
  }
  if (principal.isEmpty()) {
    if (clock.elapsed() >= budget) co_return unreachable(result);
    result.errorCode = CalDavValidationErrorCode::principalNotFound;
    if (discovered.movedTo) {
      // Not a wrong address, name or password: the server answers elsewhere now.
      result.errorMessage = movedMessage(*discovered.movedTo);
      co_return result;
    }
    result.errorMessage =
        QStringLiteral("无法获取用户身份信息（Principal）。请确认服务器地址、用户名和密码填写无误。");
    co_return result;
  }
  result.principal = principal;
  QCoro::Task<QString> home = requestHomeSet(engine, base, principal, user, password, 0, remaining());
  const QString homeSet = co_await home;
  if (homeSet.isEmpty()) {
    if (clock.elapsed() >= budget) co_return unreachable(result);
    result.errorCode = CalDavValidationErrorCode::homeSetNotFound;
    result.errorMessage = QStringLiteral("无法获取日历首页地址（HomeSet）。服务器响应异常，可能不支持 CalDAV 协议。");
    co_return result;
  }
  result.homeSet = homeSet;
  QCoro::Task<CalDavDisplayNameResult> listing =
      requestDisplayNameResult(engine, base, homeSet, user, password, 0, remaining());
  const CalDavDisplayNameResult listed = co_await listing;
  if (listed.error) {
    const int s = listed.statusCode;
    logLine(QStringLiteral("validateConnection: calendar list failed(status=") + QString::number(s) +
            QStringLiteral("): ") + *listed.error);
    if (s == 0) co_return unreachable(result, listed.untrustedCertificate);
    result.errorCode = s == 401 || s == 403 ? CalDavValidationErrorCode::authError
                       : s >= 500           ? CalDavValidationErrorCode::networkError
                                            : CalDavValidationErrorCode::unknownError;
    result.errorMessage = listingFailureMessage(listed);
    co_return result;
  }
  if (listed.calendars.isEmpty()) {
    result.errorCode = CalDavValidationErrorCode::noCalendarsFound;
    result.errorMessage = QStringLiteral("连接成功，但未找到任何日历分类。请确认该账号下是否存在可用的日历。");
    co_return result;
  }
  result.calendars = listed.calendars;
  co_return result;
}

QCoro::Task<CalDavValidationResult> fetchAccount(Engine& engine, CalendarAccount& account, EventManager& events,
                                                 FetchOptions optionsIn) {
  const FetchOptions options = std::move(optionsIn);
  QPointer<EventManager> store(&events);
  QCoro::Task<CalDavValidationResult> validating = validateConnection(engine, account);
  const CalDavValidationResult result = co_await validating;
  if (options.shouldAbort && options.shouldAbort()) co_return result;
  const QString code = calDavValidationErrorCodeText(result.errorCode);
  logLine(result.isSuccess() ? QStringLiteral("验证成功！") : QStringLiteral("验证失败：") + code);
  logLine(QStringLiteral("Principal: ") + result.principal);
  logLine(QStringLiteral("HomeSet: ") + result.homeSet);
  logLine(QStringLiteral("Url: ") + result.url);
  logLine(QStringLiteral("Path: ") + result.path);
  logLine(QStringLiteral("isSuccess: ") + (result.isSuccess() ? QStringLiteral("true") : QStringLiteral("false")) +
          QLatin1Char(' ') + code + QLatin1Char(' ') + result.errorMessage.value_or(QString()));
  if (!result.isSuccess() || !store) co_return result;
  account.principal = result.principal;
  account.homeSet = result.homeSet;
  account.url = result.url;
  account.path = result.path;
  if (!options.allowUnregisteredAccount) {
    // The registered account keeps what discovery found, so later refreshes list directly.
    auto& registry = engine.get<CalendarAccountManager>();
    if (const auto registered = registry.getAccount(account.id)) {
      CalendarAccount updated = *registered;
      updated.principal = result.principal;
      updated.homeSet = result.homeSet;
      updated.url = result.url;
      updated.path = result.path;
      registry.updateAccount(updated);
    }
  }
  ExternalCalendarListing::Options listing;
  listing.shouldAbort = options.shouldAbort;
  listing.allowUnregisteredAccount = options.allowUnregisteredAccount;
  listing.forceRefresh = options.forceRefresh;
  listing.pullEveryCalendar = _isDingTalkUrl(engine, result.url);
  QCoro::Task<std::optional<QString>> merging =
      ExternalCalendarListing::handleCaldavListCalendars(engine, *store, result.calendars, account, listing);
  const std::optional<QString> failed = co_await merging;
  if (!failed) co_return result;
  logLine(QStringLiteral("fetchAccount: 所有日历的事件列表均失败: ") + *failed);
  CalDavValidationResult listedOnly = result;
  listedOnly.eventListingFailure = failed;
  co_return listedOnly;
}

QCoro::Task<CalendarRefreshOutcome> refreshCalendars(Engine& engine, const CalendarAccount& accountIn,
                                                     EventManager& events, bool forceRefresh,
                                                     std::function<bool()> shouldAbort) {
  CalendarAccount account = accountIn;
  QPointer<EventManager> store(&events);
  if (!account.url || !account.homeSet || !account.username || !account.password) {
    const QString why = QStringLiteral("账户缺少服务器地址、HomeSet 或凭据");
    logLine(QStringLiteral("refreshCalendars 异常: ") + why);
    co_return CalendarRefreshFailure{why, {}};
  }
  QCoro::Task<CalDavDisplayNameResult> listing =
      requestDisplayNameResult(engine, *account.url, *account.homeSet, *account.username, *account.password);
  const CalDavDisplayNameResult listed = co_await listing;
  if (shouldAbort && shouldAbort()) co_return std::nullopt;
  if (listed.error) {
    const QString why = QStringLiteral("获取日历列表失败(status=") + QString::number(listed.statusCode) +
                        QStringLiteral("): ") + *listed.error;
    logLine(QStringLiteral("refreshCalendars: ") + why);
    co_return CalendarRefreshFailure{why, listingFailureMessage(listed)};
  }
  if (listed.calendars.isEmpty()) {
    logLine(QStringLiteral("refreshCalendars: 日历列表为空，跳过"));
    co_return std::nullopt;
  }
  if (!store) co_return std::nullopt;
  ExternalCalendarListing::Options options;
  options.shouldAbort = std::move(shouldAbort);
  options.forceRefresh = forceRefresh;
  // DingTalk's ctags do not move with its events.
  options.pullEveryCalendar = _isDingTalkUrl(engine, *account.url);
  QCoro::Task<std::optional<QString>> merging =
      ExternalCalendarListing::handleCaldavListCalendars(engine, *store, listed.calendars, account, options);
  // The calendars were listed, but not one of their events: the refresh failed.
  if (const std::optional<QString> failed = co_await merging) {
    logLine(QStringLiteral("refreshCalendars: 所有日历的事件列表均失败: ") + *failed);
    co_return CalendarRefreshFailure{QStringLiteral("事件列表失败: ") + *failed, *failed};
  }
  co_return std::nullopt;
}

QCoro::Task<CalendarRefreshOutcome> listAccountCalendars(Engine& engine, EventManager& events,
                                                         const CalendarAccount& accountIn, bool forceRefresh,
                                                         std::function<bool()> shouldAbort) {
  CalendarAccount account = accountIn;
  QPointer<EventManager> store(&events);
  auto& registry = engine.get<CalendarAccountManager>();
  QCoro::Task<AccountCredentials> reading = registry.credentials(account.id);
  const AccountCredentials credentials = co_await reading;
  if (!store || (shouldAbort && shouldAbort())) co_return std::nullopt;
  if (credentials.password) account.password = credentials.password;
  if (!account.url.value_or(QString()).isEmpty() && !account.homeSet.value_or(QString()).isEmpty()) {
    QCoro::Task<CalendarRefreshOutcome> refreshing = refreshCalendars(engine, account, *store, forceRefresh, shouldAbort);
    co_return co_await refreshing;
  }
  // Never validated yet (or its home set was never found): the typed address.
  if (account.url.value_or(QString()).isEmpty()) account.url = account.serverUrl;
  FetchOptions options;
  options.forceRefresh = forceRefresh;
  options.shouldAbort = std::move(shouldAbort);
  const std::function<bool()> aborted = options.shouldAbort;
  QCoro::Task<CalDavValidationResult> fetching = fetchAccount(engine, account, *store, options);
  const CalDavValidationResult validated = co_await fetching;
  if (aborted && aborted()) co_return std::nullopt;
  if (validated.isSuccess()) {
    if (validated.eventListingFailure)
      co_return CalendarRefreshFailure{QStringLiteral("事件列表失败: ") + *validated.eventListingFailure,
                                       *validated.eventListingFailure};
    co_return std::nullopt;
  }
  const QString why = validated.errorMessage.value_or(calDavValidationErrorCodeText(validated.errorCode));
  co_return CalendarRefreshFailure{why, why};
}

}  // namespace CalDavClient
