#include "accounts/caldav/caldav_client.h"

#include "accounts/caldav/caldav_request.h"
#include "accounts/caldav/caldav_xml.h"
#include "calendar/event/calendar_event.h"
#include "engine/engine.h"
#include "utils/log.h"

#include <QCoro/QCoroFuture>

#include <QFuture>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kComponentMarker = QStringLiteral("#tavuri-component=");

bool caldavHasScheme(const QString& href) {
  return href.startsWith(QLatin1String("http://")) || href.startsWith(QLatin1String("https://"));
}

// The href with ".ics" added or taken off, for DingTalk's two spellings of one
// resource; none when the key carries a query or fragment.
std::optional<QString> caldavOtherIcsForm(const QString& key) {
  if (key.contains(QLatin1Char('?')) || key.contains(QLatin1Char('#'))) return std::nullopt;
  return key.endsWith(QLatin1String(".ics")) ? key.left(key.size() - 4) : key + QStringLiteral(".ics");
}

struct EventData {
  QString href, etag, data;
};

std::optional<EventData> caldavEventDataFromResponse(const DavNode& response) {
  EventData out;
  if (const DavNode* href = response.child(u"href")) out.href = href->trimmedText();
  std::vector<const DavNode*> parts = response.childrenNamed(u"propstat");
  if (parts.empty()) parts.push_back(&response);
  for (const DavNode* part : parts) {
    const DavNode* status = part->child(u"status");
    if (!status || !CalDavClient::_hasDavStatus(status->text(), 200)) continue;
    if (const DavNode* etag = part->find(u"getetag")) {
      const QString tag = etag->trimmedText();
      if (!tag.isEmpty()) out.etag = tag;
    }
    if (const DavNode* data = part->find(u"calendar-data")) {
      const QString text = data->trimmedText();
      if (!text.isEmpty()) out.data = text;
    }
  }
  if (out.href.isEmpty() || out.etag.isEmpty() || out.data.isEmpty()) return std::nullopt;
  return out;
}

// The item a response's href stands for: exact, or (DingTalk) its other ".ics"
// form. The items' keys are worked out once per answer, not once per response.
struct Match {
  qsizetype index = -1;
  bool exact = false;
};
class RequestedEvents {
 public:
  RequestedEvents(bool dingTalk, const QUrl& collection, const QList<CalDavEventItem>& items)
      : _dingTalk(dingTalk), _collection(collection) {
    for (qsizetype i = 0; i < items.size(); ++i)
      if (const auto key = CalDavClient::_resourceKey(collection, items[i].href); key && !_byKey.contains(*key))
        _byKey.insert(*key, i);
  }
  [[nodiscard]] Match match(const QString& href) const {
    const std::optional<QString> key = CalDavClient::_resourceKey(_collection, href);
    if (!key) return {};
    if (const auto it = _byKey.constFind(*key); it != _byKey.constEnd()) return {*it, true};
    if (!_dingTalk) return {};
    const std::optional<QString> other = caldavOtherIcsForm(*key);
    if (!other) return {};
    if (const auto it = _byKey.constFind(*other); it != _byKey.constEnd()) return {*it, false};
    return {};
  }

 private:
  bool _dingTalk;
  QUrl _collection;
  QHash<QString, qsizetype> _byKey;
};

bool caldavHasBody(const net::HttpResponse& r) {
  return r.failure == net::Failure::none || r.failure == net::Failure::httpStatus ||
         r.failure == net::Failure::redirect;
}

QCoro::Task<QList<CalDavEventItem>> caldavDingTalkFallback(Engine& engine, const QList<CalDavEventItem>& itemsIn,
                                                           const QString& serverBaseIn, const QString& pathIn,
                                                           const QString& userIn, const QString& passwordIn) {
  QList<CalDavEventItem> items = itemsIn;
  const QString serverBase = serverBaseIn, path = pathIn, user = userIn, password = passwordIn;
  QStringList uids;
  for (const CalDavEventItem& item : std::as_const(items)) {
    if (!item.data.isEmpty()) continue;
    const QString uid = CalDavClient::_uidFromResourceHref(item.href);
    if (!uid.isEmpty() && !uids.contains(uid)) uids << uid;
  }
  const QUrl collection(serverBase + path);
  for (const QString& uid : std::as_const(uids)) {
    std::optional<net::HttpRequest> request =
        caldav_request::build("REPORT", serverBase + path, caldav_request::requestDeadline(engine));
    if (!request) co_return items;
    request->setHeader("Content-Type", caldav_request::kXmlType);
    request->setHeader("Depth", "1");
    request->body =
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><c:calendar-query xmlns:d=\"DAV:\" "
                        "xmlns:c=\"urn:ietf:params:xml:ns:caldav\">  <d:prop>    <d:getetag />    <c:calendar-data "
                        "content-type=\"text/calendar\" version=\"2.0\" />  </d:prop>  <c:filter>    <c:comp-filter "
                        "name=\"VCALENDAR\">      <c:comp-filter name=\"VEVENT\">        <c:prop-filter name=\"UID\">"
                        "          <c:text-match collation=\"i;octet\">") +
         CalDavClient::_xmlText(uid) +
         QStringLiteral("</c:text-match>        </c:prop-filter>      </c:comp-filter>    </c:comp-filter>  "
                        "</c:filter></c:calendar-query>"))
            .toUtf8();
    QCoro::Task<net::HttpResponse> sent = caldav_request::send(engine, *request, user, password);
    const net::HttpResponse answer = co_await sent;
    logLine(QStringLiteral("_requestDingTalkEventDataFallback statusCode:") + QString::number(answer.status) +
            QStringLiteral(" uid:") + uid);
    if (answer.status != 207 || answer.body.isEmpty()) continue;
    const std::optional<DavNode> doc = DavNode::parse(answer.body);
    if (!doc) continue;
    for (const DavNode* response : doc->findAll(u"response")) {
      const std::optional<EventData> found = caldavEventDataFromResponse(*response);
      if (!found || !found->data.contains(QStringLiteral("UID:") + uid)) continue;
      const Match m = RequestedEvents(true, collection, items).match(found->href);
      if (m.index < 0 || !items[m.index].data.isEmpty()) continue;
      items[m.index].etag = found->etag;
      items[m.index].data = found->data;
    }
  }
  co_return items;
}

}  // namespace

namespace CalDavClient {

bool _hasDavStatus(const QString& status, int code) {
  // The code as a word after white space, as in "HTTP/1.1 200 OK"; asked once
  // for every response of a listing, so no pattern is compiled for it.
  const auto white = [](QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
  };
  const QString number = QString::number(code);
  for (qsizetype at = status.indexOf(number, 1); at > 0; at = status.indexOf(number, at + 1)) {
    const qsizetype end = at + number.size();
    if (white(status.at(at - 1)) && (end == status.size() || white(status.at(end)))) return true;
  }
  return false;
}

QString _xmlText(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QLatin1String("&amp;"))
      .replace(QLatin1Char('<'), QLatin1String("&lt;"))
      .replace(QLatin1Char('>'), QLatin1String("&gt;"))
      .replace(QLatin1Char('"'), QLatin1String("&quot;"))
      .replace(QLatin1Char('\''), QLatin1String("&apos;"));
  return out;
}

QString _hrefPath(const QString& href) {
  if (!caldavHasScheme(href)) return href;
  const QUrl url(href);
  return url.isValid() ? url.path(QUrl::FullyEncoded) : href;
}

bool _sameCollectionPath(const QString& href, const QString& path) {
  static const QRegularExpression trailing(QStringLiteral("/+$"));
  QString a = _hrefPath(href), b = _hrefPath(path);
  a.remove(trailing);
  b.remove(trailing);
  return a == b;
}

std::optional<QString> _resourceKey(const QUrl& collection, const QString& href) {
  if (href.isEmpty()) return std::nullopt;
  const QUrl reference(href);
  if (!reference.isValid()) return std::nullopt;
  const QUrl resolved = collection.resolved(reference);
  const auto webScheme = [](const QUrl& u) {
    return u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https");
  };
  if (!webScheme(collection) || !webScheme(resolved) || !net::sameOrigin(collection, resolved)) return std::nullopt;
  return resolved.toString(QUrl::FullyEncoded);
}

std::optional<QList<CalDavEventItem>> _parseEventListItems(const QByteArray& xml) {
  // Read as a stream: a listing of a large calendar is megabytes, and the loop
  // must not wait while a tree of it is built.
  QXmlStreamReader reader(xml);
  QList<CalDavEventItem> items;
  int depth = 0, responseDepth = -1;
  std::optional<QString> status, etag, href;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      const QStringView name = reader.name();
      if (responseDepth >= 0) {
        std::optional<QString>* field = name == u"status" ? &status : name == u"getetag" ? &etag
                                        : name == u"href"                ? &href
                                                                         : nullptr;
        if (field && !*field) {
          *field = reader.readElementText(QXmlStreamReader::IncludeChildElements);
          continue;  // the reader stands on the element's end
        }
      }
      ++depth;
      if (name == u"response" && responseDepth < 0) {
        responseDepth = depth;
        status.reset();
        etag.reset();
        href.reset();
      }
    } else if (reader.isEndElement()) {
      if (depth == responseDepth) {
        responseDepth = -1;
        if (_hasDavStatus(status.value_or(QString()), 200))
          items << CalDavEventItem{href.value_or(QString()).trimmed(), etag.value_or(QString()).trimmed(), QString()};
      }
      --depth;
    }
  }
  if (reader.hasError()) return std::nullopt;
  return items;
}

QCoro::Task<CalDavEventListResult> _requestEventListViaSyncCollectionResult(Engine& engine, const QString& serverBaseIn,
                                                                            const QString& pathIn, const QString& userIn,
                                                                            const QString& passwordIn,
                                                                            const QString& syncTokenIn,
                                                                            bool requireToken) {
  const QString serverBase = serverBaseIn, path = pathIn, user = userIn, password = passwordIn, token = syncTokenIn;
  CalDavEventListResult result;
  std::optional<net::HttpRequest> request =
      caldav_request::build("REPORT", serverBase + path, caldav_request::requestDeadline(engine));
  if (!request) {
    result.error = QStringLiteral("sync-collection failed");
    co_return result;
  }
  request->setHeader("Content-Type", caldav_request::kXmlType);
  request->setHeader("Depth", "1");
  request->body = (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><d:sync-collection xmlns:d=\"DAV:\">"
                                  "  <d:sync-token>") +
                   _xmlText(token) +
                   QStringLiteral("</d:sync-token>  <d:sync-level>1</d:sync-level>  <d:prop><d:getetag/></d:prop>"
                                  "</d:sync-collection>"))
                      .toUtf8();
  QCoro::Task<net::HttpResponse> sent = caldav_request::send(engine, *request, user, password);
  const net::HttpResponse answer = co_await sent;
  logLine(QStringLiteral("_requestEventListViaSyncCollection statusCode:") + QString::number(answer.status));
  result.statusCode = answer.status;
  if (answer.status != 207 || answer.body.isEmpty() || !answer.ok()) {
    result.error = QStringLiteral("sync-collection failed");
    result.untrustedCertificate = answer.untrustedCertificate;
    co_return result;
  }
  const std::optional<DavNode> doc = DavNode::parse(answer.body);
  if (!doc) {
    result.error = QStringLiteral("sync-collection parse failed");
    co_return result;
  }
  if (const DavNode* t = doc->find(u"sync-token")) result.syncToken = t->trimmedText();
  if (requireToken && result.syncToken.value_or(QString()).isEmpty()) {
    result.syncToken.reset();
    result.error = QStringLiteral("sync-collection missing sync-token");
    co_return result;
  }
  for (const DavNode* response : doc->findAll(u"response")) {
    const DavNode* status = response->child(u"status");
    const QString text = status ? status->text() : QString();
    if (!_hasDavStatus(text, 404) && !_hasDavStatus(text, 410)) continue;
    const DavNode* href = response->child(u"href");
    const QString h = href ? href->trimmedText() : QString();
    if (!h.isEmpty()) result.removedHrefs << _hrefPath(h);
  }
  const std::optional<QList<CalDavEventItem>> parsed = _parseEventListItems(answer.body);
  for (CalDavEventItem item : parsed.value_or(QList<CalDavEventItem>{})) {
    if (item.href.isEmpty() || _sameCollectionPath(item.href, path)) continue;
    item.href = _hrefPath(item.href);
    result.items << item;
  }
  logLine(QStringLiteral("_requestEventListViaSyncCollection: %1 个事件").arg(result.items.size()));
  co_return result;
}

QCoro::Task<CalDavEventListResult> requestEventListResult(Engine& engine, const QString& serverBaseIn,
                                                          const QString& pathIn, const QString& userIn,
                                                          const QString& passwordIn, int retryCount,
                                                          const std::optional<QString>& syncTokenIn) {
  const QString serverBase = serverBaseIn, path = pathIn, user = userIn, password = passwordIn;
  const std::optional<QString> syncToken = syncTokenIn;
  if (syncToken) {
    QCoro::Task<CalDavEventListResult> bySync =
        _requestEventListViaSyncCollectionResult(engine, serverBase, path, user, password, *syncToken, true);
    co_return co_await bySync;
  }
  logLine(QStringLiteral("requestEventList url:") + serverBase + QStringLiteral(" path:") + path +
          QStringLiteral(" username:") + user);
  CalDavEventListResult result;
  QString fallbackBase = serverBase, fallbackPath = path;
  std::optional<net::HttpRequest> request =
      caldav_request::build("REPORT", serverBase + path, caldav_request::requestDeadline(engine));
  if (!request) {
    result.error = QStringLiteral("invalid url");
    co_return result;
  }
  request->setHeader("Content-Type", caldav_request::kXmlType);
  request->setHeader("Depth", "1");
  request->setHeader("Prefer", "return-minimal");
  // The whole collection, with no time range: a pull deletes what the server no
  // longer lists, so it must list everything the server holds.
  request->body = QByteArrayLiteral(
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><c:calendar-query xmlns=\"DAV:\" "
      "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><prop><getetag /></prop><c:filter><c:comp-filter "
      "name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\" /></c:comp-filter></c:filter></c:calendar-query>");
  QCoro::Task<net::HttpResponse> sent = caldav_request::send(engine, *request, user, password);
  const net::HttpResponse answer = co_await sent;
  logLine(QStringLiteral("requestEventList statusCode:") + QString::number(answer.status));
  if (caldav_request::isRedirect(answer.status)) {
    if (const auto next = caldav_request::redirectTarget(answer, serverBase, request->url,
                                                         QStringLiteral("requestEventList"))) {
      if (retryCount + 1 <= 3) {
        QCoro::Task<CalDavEventListResult> again =
            requestEventListResult(engine, next->serverBase, next->path, user, password, retryCount + 1);
        co_return co_await again;
      }
      fallbackBase = next->serverBase;
      fallbackPath = next->path;
    }
  }
  if (answer.status == 401) {
    logLine(QStringLiteral("requestEventList: 认证失败(401)，跳过 sync-collection 回退"));
    result.statusCode = 401;
    result.error = QStringLiteral("auth failed");
    co_return result;
  }
  if (answer.status == 207 && answer.ok() && !answer.body.isEmpty()) {
    result.statusCode = 207;
    // A large calendar's listing is megabytes: read on a worker, so the loop turns meanwhile.
    std::optional<QList<CalDavEventItem>> items;
    if (answer.body.size() <= net::kInlineJsonBytes) {
      items = _parseEventListItems(answer.body);
    } else {
      QFuture<std::optional<QList<CalDavEventItem>>> parsing =
          QtConcurrent::run([body = answer.body] { return _parseEventListItems(body); });
      QCoro::Task<std::optional<QList<CalDavEventItem>>> reading = qCoro(parsing).waitForFinished();
      items = co_await reading;
    }
    if (!items) {
      result.error = QStringLiteral("event list parse failed");
      co_return result;
    }
    result.items = *items;
    co_return result;
  }
  logLine(QStringLiteral("requestEventList: calendar-query 失败(status=") + QString::number(answer.status) +
          QStringLiteral(")，尝试 sync-collection"));
  QCoro::Task<CalDavEventListResult> fallingBack =
      _requestEventListViaSyncCollectionResult(engine, fallbackBase, fallbackPath, user, password, QString(), false);
  CalDavEventListResult fallback = co_await fallingBack;
  if (fallback.isSuccess()) {
    fallback.syncToken.reset();
    fallback.removedHrefs.clear();
    co_return fallback;
  }
  result.error = fallback.error;
  result.statusCode = fallback.statusCode != 0 ? fallback.statusCode : answer.status;
  result.untrustedCertificate = result.statusCode == 0 && (answer.untrustedCertificate || fallback.untrustedCertificate);
  co_return result;
}

void matchEventListHrefs(Engine& engine, QList<CalDavEventItem>& items, const QStringList& knownHrefs,
                         const QString& serverBase, const QString& path) {
  const QUrl collection(serverBase + path, QUrl::StrictMode);
  if (!collection.isValid()) return;
  QHash<QString, QString> known;
  for (const QString& href : knownHrefs)
    if (const auto key = _resourceKey(collection, href); key && !known.contains(*key)) known.insert(*key, href);
  // Each listed href's key, worked out once: a listing holds thousands.
  QList<std::optional<QString>> keys;
  keys.reserve(items.size());
  QSet<QString> listed;
  for (const CalDavEventItem& item : std::as_const(items)) {
    keys << _resourceKey(collection, item.href);
    if (keys.last()) listed.insert(*keys.last());
  }
  const bool dingTalk = _isDingTalkUrl(engine, serverBase);
  for (qsizetype i = 0; i < items.size(); ++i) {
    CalDavEventItem& item = items[i];
    const std::optional<QString>& key = keys[i];
    if (!key) continue;
    auto found = known.constFind(*key);
    if (found == known.constEnd() && dingTalk && !key->endsWith(QLatin1String(".ics")) &&
        !key->contains(QLatin1Char('?')) && !key->contains(QLatin1Char('#')) &&
        !listed.contains(*key + QStringLiteral(".ics")))
      found = known.constFind(*key + QStringLiteral(".ics"));
    if (found != known.constEnd()) item.href = *found;
  }
}

QCoro::Task<QList<CalDavEventItem>> requestEventData(Engine& engine, const QList<CalDavEventItem>& itemsIn,
                                                     const QString& serverBaseIn, const QString& pathIn,
                                                     const QString& userIn, const QString& passwordIn, int retryCount) {
  QList<CalDavEventItem> items = itemsIn;
  const QString serverBase = serverBaseIn, path = pathIn, user = userIn, password = passwordIn;
  const QString url = serverBase + path;
  const bool dingTalk = _isDingTalkUrl(engine, url);
  std::optional<net::HttpRequest> request = caldav_request::build("REPORT", url, caldav_request::requestDeadline(engine));
  for (CalDavEventItem& item : items) item.data.clear();
  if (!request) co_return items;
  QSet<QString> hrefs;
  for (const CalDavEventItem& item : std::as_const(items)) hrefs.insert(item.href);
  QString body = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><c:calendar-multiget xmlns:d=\"DAV:\" "
      "xmlns:c=\"urn:ietf:params:xml:ns:caldav\">  <d:prop>    <d:getetag />    <d:getcontenttype />    "
      "<c:calendar-data content-type=\"text/calendar\" version=\"2.0\" />  </d:prop>");
  for (const CalDavEventItem& item : std::as_const(items)) {
    body += QStringLiteral("<d:href>") + _xmlText(item.href) + QStringLiteral("</d:href>");
    if (dingTalk && !item.href.endsWith(QLatin1String(".ics")) && !item.href.contains(QLatin1Char('?')) &&
        !item.href.contains(QLatin1Char('#')) && !hrefs.contains(item.href + QStringLiteral(".ics")))
      body += QStringLiteral("<d:href>") + _xmlText(item.href + QStringLiteral(".ics")) + QStringLiteral("</d:href>");
  }
  body += QStringLiteral("</c:calendar-multiget>");
  request->setHeader("Content-Type", caldav_request::kXmlType);
  request->body = body.toUtf8();
  QCoro::Task<net::HttpResponse> sent = caldav_request::send(engine, *request, user, password);
  const net::HttpResponse answer = co_await sent;
  logLine(QStringLiteral("requestEventData statusCode:") + QString::number(answer.status));
  QString nextBase = serverBase, nextPath = path;
  if (caldav_request::isRedirect(answer.status)) {
    if (const auto next = caldav_request::redirectTarget(answer, serverBase, request->url,
                                                         QStringLiteral("requestEventData"))) {
      if (retryCount + 1 <= 3) {
        QCoro::Task<QList<CalDavEventItem>> again =
            requestEventData(engine, items, next->serverBase, next->path, user, password, retryCount + 1);
        co_return co_await again;
      }
      nextBase = next->serverBase;
      nextPath = next->path;
    }
  }
  if (caldavHasBody(answer) && !answer.body.isEmpty()) {
    if (const std::optional<DavNode> doc = DavNode::parse(answer.body)) {
      const RequestedEvents requested(dingTalk, QUrl(url), items);
      for (const DavNode* response : doc->findAll(u"response")) {
        const std::optional<EventData> found = caldavEventDataFromResponse(*response);
        if (!found) continue;
        const Match m = requested.match(found->href);
        if (m.index < 0) continue;
        if (!m.exact && !items[m.index].data.isEmpty()) continue;
        items[m.index].etag = found->etag;
        items[m.index].data = found->data;
      }
    }
  }
  if (dingTalk) {
    QCoro::Task<QList<CalDavEventItem>> byUid = caldavDingTalkFallback(engine, items, nextBase, nextPath, user, password);
    items = co_await byUid;
  }
  co_return items;
}

QString _uidFromResourceHref(const QString& href) {
  QString path = _hrefPath(href);
  path = path.left(path.indexOf(QLatin1Char('?')) < 0 ? path.size() : path.indexOf(QLatin1Char('?')));
  const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // A collection's href (ending in "/") names no resource, so no UID.
  if (segments.isEmpty() || path.endsWith(QLatin1Char('/'))) return {};
  QString last = segments.last();
  if (last.toLower().endsWith(QLatin1String(".ics"))) last.chop(4);
  // A segment that is no valid percent-encoding names no UID.
  const QByteArray decoded = QByteArray::fromPercentEncoding(last.toUtf8());
  const QString text = QString::fromUtf8(decoded);
  if (text.contains(QChar::ReplacementCharacter)) return {};
  return text.trimmed();
}

QString componentRemoteId(const QString& href, const CalendarEvent& event, int fallbackIndex) {
  QString uid = event.icsUid().trimmed();
  if (uid.isEmpty()) uid = QStringLiteral("NO-UID-") + QString::number(fallbackIndex);
  return componentRemoteId(href, uid, event.recurrenceId().trimmed());
}

QString componentRemoteId(const QString& href, const QString& uid, const QString& recurrenceId) {
  QString key = QStringLiteral("UID:") + uid;
  if (!recurrenceId.isEmpty()) key += QStringLiteral(";RECURRENCE-ID:") + recurrenceId;
  return href + kComponentMarker + QString::fromLatin1(QUrl::toPercentEncoding(key, "!~*'()"));
}

std::optional<ComponentKey> componentKey(const QString& remoteId) {
  const qsizetype at = remoteId.indexOf(kComponentMarker);
  if (at < 0) return std::nullopt;
  const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(remoteId.mid(at + kComponentMarker.size()).toUtf8()));
  if (!key.startsWith(QLatin1String("UID:"))) return std::nullopt;
  const QLatin1String marker(";RECURRENCE-ID:");
  const qsizetype rid = key.lastIndexOf(marker);
  if (rid < 0) return ComponentKey{key.mid(4), {}};
  return ComponentKey{key.mid(4, rid - 4), key.mid(rid + marker.size())};
}

bool isComponentRemoteId(const QString& remoteId) { return remoteId.contains(kComponentMarker); }

QString resourceHrefForRemoteId(const QString& remoteId) {
  const qsizetype at = remoteId.indexOf(kComponentMarker);
  return at < 0 ? remoteId : remoteId.left(at);
}

}  // namespace CalDavClient
