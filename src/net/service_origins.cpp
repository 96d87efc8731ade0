#include "net/service_origins.h"

#include "build_settings.h"
#include "net/http_client.h"

#include <QList>

namespace net {

namespace {

struct Entry {
  Service service;
  const char* name;
  const char* variable;
  const char* built;
  bool onMainApi;  // falls back to the account origin
};

constexpr Entry kServices[] = {
    {Service::account, "ACCOUNT", "ORUVELIA_ACCOUNT_API_BASE_URL", ORUVELIA_ACCOUNT_API_BASE_URL, false},
    {Service::sync, "SYNC", "ORUVELIA_SYNC_API_BASE_URL", ORUVELIA_SYNC_API_BASE_URL, true},
    {Service::reminder, "REMINDER", "ORUVELIA_REMINDER_API_BASE_URL", ORUVELIA_REMINDER_API_BASE_URL, true},
    {Service::share, "SHARE", "ORUVELIA_SHARE_API_BASE_URL", ORUVELIA_SHARE_API_BASE_URL, true},
    {Service::config, "CONFIG", "ORUVELIA_CONFIG_API_BASE_URL", ORUVELIA_CONFIG_API_BASE_URL, true},
    {Service::update, "UPDATE", "ORUVELIA_UPDATE_API_BASE_URL", ORUVELIA_UPDATE_API_BASE_URL, true},
    {Service::ai, "AI", "ORUVELIA_AI_API_BASE_URL", ORUVELIA_AI_API_BASE_URL, false},
    {Service::weather, "WEATHER", "ORUVELIA_WEATHER_API_BASE_URL", ORUVELIA_WEATHER_API_BASE_URL, false},
    {Service::ocr, "OCR", "ORUVELIA_OCR_API_BASE_URL", ORUVELIA_OCR_API_BASE_URL, false},
    {Service::speech, "SPEECH", "ORUVELIA_SPEECH_API_BASE_URL", ORUVELIA_SPEECH_API_BASE_URL, false},
    {Service::telemetry, "TELEMETRY", "ORUVELIA_TELEMETRY_API_BASE_URL", ORUVELIA_TELEMETRY_API_BASE_URL, false},
    {Service::weixinQr, "WX_QR", "ORUVELIA_WX_QR_API_BASE_URL", ORUVELIA_WX_QR_API_BASE_URL, false},
    {Service::google, "GOOGLE", "ORUVELIA_GOOGLE_API_BASE_URL", ORUVELIA_GOOGLE_API_BASE_URL, false},
    {Service::googleOAuth, "GOOGLE_OAUTH", "ORUVELIA_GOOGLE_OAUTH_BASE_URL", ORUVELIA_GOOGLE_OAUTH_BASE_URL, false},
    {Service::microsoftLogin, "MICROSOFT_LOGIN", "ORUVELIA_MICROSOFT_LOGIN_BASE_URL", ORUVELIA_MICROSOFT_LOGIN_BASE_URL,
     false},
    {Service::graph, "GRAPH", "ORUVELIA_GRAPH_API_BASE_URL", ORUVELIA_GRAPH_API_BASE_URL, false},
};

const Entry& entryOf(Service service) {
  for (const Entry& e : kServices)
    if (e.service == service) return e;
  return kServices[0];
}

QString configuredText(const Entry& e) {
  QString text = qEnvironmentVariableIsSet(e.variable) ? qEnvironmentVariable(e.variable) : QString::fromUtf8(e.built);
  text = text.trimmed();
  while (text.endsWith(QLatin1Char('/'))) text.chop(1);
  return text;
}

}  // namespace

QUrl ServiceOrigin::url(const QString& path) const {
  if (!configured()) return {};
  return QUrl(origin + path);
}

std::optional<QString> originProblem(const QString& origin) {
  const QUrl url(origin);
  if (!url.isValid() || url.host().isEmpty()) return QStringLiteral("not an address");
  if (!isSecureOrLoopback(url)) return QStringLiteral("only https, or http to this machine");
  return std::nullopt;
}

ServiceOrigin serviceOrigin(Service service) {
  const Entry& e = entryOf(service);
  ServiceOrigin out{service, e.name, e.variable, configuredText(e), {}};
  if (out.origin.isEmpty() && e.onMainApi) out.origin = configuredText(entryOf(Service::account));
  if (!out.origin.isEmpty()) {
    if (auto problem = originProblem(out.origin)) {
      out.problem = *problem;
      out.origin.clear();
    }
  }
  return out;
}

QList<ServiceOrigin> allServiceOrigins() {
  QList<ServiceOrigin> all;
  for (const Entry& e : kServices) all.append(serviceOrigin(e.service));
  return all;
}

}  // namespace net
