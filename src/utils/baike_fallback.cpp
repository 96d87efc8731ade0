#include "utils/baike_fallback.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace {

QString withoutWhitespace(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (!c.isSpace()) out.append(c);
  }
  return out;
}

QString stringMember(const Json& snapshot, const char* key) { return json::getString(snapshot, key); }

}  // namespace

QUrl WebLookupHosts::itemUrl(const QString& name) const {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(encyclopediaHost);
  url.setPath(QStringLiteral("/item/") + name);
  return url;
}

QUrl WebLookupHosts::searchUrl(const QString& query) const {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(searchHost);
  url.setPath(QStringLiteral("/s"));
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("wd"), query);
  url.setQuery(q);
  return url;
}

bool BaikeFallback::isBaikeUrl(const std::optional<QUrl>& url, const WebLookupHosts& hosts) {
  if (!url || !url->isValid()) return false;
  const QString scheme = url->scheme().toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return false;
  const QString host = url->host().toLower();
  return host == hosts.encyclopediaHost.toLower() || host == hosts.encyclopediaMobileHost.toLower();
}

bool BaikeFallback::isMissingHttpResponse(const std::optional<QUrl>& url, int status, const WebLookupHosts& hosts) {
  return isBaikeUrl(url, hosts) && (status == 404 || status == 410);
}

std::optional<Json> BaikeFallback::decodeSnapshot(const Json& value) {
  if (value.is_string()) {
    const auto parsed = json::parse(QString::fromStdString(value.get<std::string>()));
    if (!parsed) return std::nullopt;
    return parsed->is_object() ? std::optional<Json>(*parsed) : std::nullopt;
  }
  return value.is_object() ? std::optional<Json>(value) : std::nullopt;
}

bool BaikeFallback::isMissingPage(const std::optional<QUrl>& url, const std::optional<Json>& snapshot,
                                  const WebLookupHosts& hosts) {
  if (!isBaikeUrl(url, hosts) || !snapshot || !snapshot->is_object()) return false;
  if (json::optBool(*snapshot, "hasArticle").value_or(false)) return false;
  const QString title = withoutWhitespace(stringMember(*snapshot, "title"));
  const QString body = withoutWhitespace(stringMember(*snapshot, "text"));
  // The service's security check or captcha is not a missing page.
  const QString check = QStringLiteral("百度安全验证");
  if (title.contains(check) || body.contains(check) || body.contains(QStringLiteral("请输入验证码"))) return false;
  const QString path = url->path();
  if (path == QLatin1String("/search/none") || path == QLatin1String("/search/none/")) return true;
  if (body.contains(QStringLiteral("百度百科尚未收录词条")) || body.contains(QStringLiteral("百度百科尚未收录该词条"))) return true;
  if (title.contains(QStringLiteral("页面不存在"))) return true;
  static const QRegularExpression k404(QStringLiteral("^404(?:错误)?(?:[-_—|]|$)"));
  if (k404.match(title).hasMatch()) return true;
  const QString phrases[] = {QStringLiteral("您所访问的页面不存在"), QStringLiteral("您要访问的页面不存在"),
                             QStringLiteral("您访问的页面不存在"), QStringLiteral("词条不存在")};
  for (const QString& phrase : phrases) {
    if (title.contains(phrase) || (body.size() < 600 && body.contains(phrase))) return true;
  }
  return false;
}

QString BaikeFallback::snapshotScript() {
  return QStringLiteral(
      "(function(){var b=document.body;var t=b?(b.innerText||'').slice(0,1500):'';"
      "var a=!!document.querySelector('.lemma-summary,.basic-info,[class*=\"lemmaSummary\"],[class*=\"basicInfo\"]');"
      "return JSON.stringify({url:location.href,title:document.title||'',text:t,hasArticle:a});})()");
}
