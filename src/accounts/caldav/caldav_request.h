#pragma once

#include "net/http_client.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

class Engine;

// What the CalDAV client's files share: one way to send a request with the
// account's credentials, and the redirect rule.
namespace caldav_request {

// "text/xml", as every WebDAV request body of the client is.
inline constexpr const char* kXmlType = "text/xml; charset=utf-8";

// A request to `url` (strictly parsed; none when it is no URL).
[[nodiscard]] std::optional<net::HttpRequest> build(const QByteArray& method, const QString& url, int deadlineMs);

// Sends with the credentials, Basic or (for the WPS host) Digest. Plain http is
// allowed (a user's own server on the local network); the body is not logged.
[[nodiscard]] QCoro::Task<net::HttpResponse> send(Engine& engine, const net::HttpRequest& request, const QString& user,
                                                  const QString& password);

// Where a redirect answer sends the next request: (server base, path). A Location
// with a scheme becomes the base with an empty path, a path replaces the path.
// None when the answer names no Location, or one on another origin than `from`
// (credentials never follow a redirect off the server; that is logged).
struct RedirectTarget {
  QString serverBase;
  QString path;
};
[[nodiscard]] std::optional<RedirectTarget> redirectTarget(const net::HttpResponse& answer, const QString& serverBase,
                                                           const QUrl& from, const QString& who);

[[nodiscard]] inline bool isRedirect(int status) { return status == 301 || status == 302 || status == 307; }

// The time a request may take: the settings' limit, or less when a flow's own
// deadline (`remainingMs` > 0) is nearer.
[[nodiscard]] int requestDeadline(Engine& engine, int remainingMs = 0);

}  // namespace caldav_request
