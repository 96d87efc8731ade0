#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace net {

// The services this app talks to: the maker's, and the calendar services of
// outside providers a user connects. Each has one origin, set at build time
// (ORUVELIA_<NAME>_API_BASE_URL, or the variable named below) and overridden by
// the environment variable of the same name; an empty origin turns that client off.
enum class Service {
  account,    // the main API: account, check-in; also sync, reminders, sharing,
              // configuration and update unless their own origin is set
  sync,
  reminder,
  share,
  config,
  update,
  ai,
  weather,
  ocr,
  speech,
  telemetry,  // the usage-report service
  weixinQr,   // the messenger's QR sign-in page (not the maker's: a web page it shows)
  // Outside providers (never the account origin):
  google,          // the Google Calendar API
  googleOAuth,     // Google's OAuth endpoints (ORUVELIA_GOOGLE_OAUTH_BASE_URL)
  microsoftLogin,  // the Microsoft identity platform (ORUVELIA_MICROSOFT_LOGIN_BASE_URL)
  graph,           // Microsoft Graph
};

struct ServiceOrigin {
  Service service;
  const char* name;  // the NAME of ORUVELIA_<NAME>_API_BASE_URL
  const char* variable;  // the whole variable name
  QString origin;    // without a trailing slash; empty: not configured
  QString problem;   // why a set origin was refused (not https and not this machine)

  [[nodiscard]] bool configured() const { return !origin.isEmpty(); }
  // origin + path ("/1.0/…"); an empty URL when not configured.
  [[nodiscard]] QUrl url(const QString& path) const;
};

// The origin of a service: the environment, else the build setting; a service of
// the main API without its own falls back to the account origin. An origin that is
// neither https nor a loopback address is refused (left empty, `problem` says why).
[[nodiscard]] ServiceOrigin serviceOrigin(Service service);

// Every service in declaration order (for the README's table and the tests).
[[nodiscard]] QList<ServiceOrigin> allServiceOrigins();

// Checks an origin text: nullopt when usable, else the reason.
[[nodiscard]] std::optional<QString> originProblem(const QString& origin);

}  // namespace net
