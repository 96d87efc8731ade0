#include "utils/ui/light_web_view.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

namespace {

constexpr int kMaxRedirects = 10;

bool isWebUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

LightWebView::LightWebView(QWidget* parent)
    : WebViewBackend(parent), _browser(new QTextBrowser(parent)), _network(new QNetworkAccessManager(this)) {
  _browser->setObjectName(QStringLiteral("lightWebView"));
  _browser->setOpenLinks(false);
  _browser->setOpenExternalLinks(false);
  connect(_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
    load(_current ? _current->resolved(link) : link);
  });
}

LightWebView::~LightWebView() {
  // Aborting finishes the reply at once: nothing of it may reach a view being taken down.
  if (_reply) {
    _reply->disconnect(this);
    _reply->abort();
  }
}

QWidget* LightWebView::widget() const { return _browser; }

void LightWebView::load(const QUrl& url) {
  if (!allowNavigation(url)) return;
  if (_reply) {
    QNetworkReply* old = std::exchange(_reply, nullptr);
    old->disconnect(this);
    old->abort();
    old->deleteLater();
  }
  Q_EMIT loadStarted(url);
  if (!isWebUrl(url)) {
    // Only web addresses: a page must never reach local files through this view.
    QTimer::singleShot(0, this, [this, url] { Q_EMIT loadError(url, -1, QStringLiteral("不支持的地址")); });
    return;
  }
  fetch(url, url, kMaxRedirects);
}

void LightWebView::fetch(const QUrl& url, const QUrl& navigation, int redirectsLeft) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(30000);
  _reply = _network->get(request);
  QNetworkReply* reply = _reply;
  connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
    if (total > 0) Q_EMIT progressChanged(int(std::min<qint64>(89, received * 100 / total)));
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, navigation, redirectsLeft] {
    reply->deleteLater();
    if (_reply != reply) return;
    _reply = nullptr;
    const QUrl url = reply->url();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
      const QUrl target = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
      if (redirectsLeft <= 0 || !isWebUrl(target)) {
        Q_EMIT loadError(url, -1, QStringLiteral("重定向过多或地址无效"));
        return;
      }
      if (!allowNavigation(target)) return;  // the interceptor took it
      fetch(target, navigation, redirectsLeft - 1);
      return;
    }
    if (status == 0) {
      Q_EMIT loadError(url, int(reply->error()), reply->errorString());
      return;
    }
    _current = url;
    _html = reply->readAll();
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (contentType.isEmpty() || contentType.contains(QLatin1String("html"))) {
      _browser->setHtml(QString::fromUtf8(_html));
    } else {
      _browser->setPlainText(QString::fromUtf8(_html));
    }
    if (status >= 400) Q_EMIT httpError(url, true, status);
    Q_EMIT progressChanged(100);
    Q_EMIT loadStopped(url);
  });
}

bool LightWebView::reload() {
  if (!_current) return false;
  load(*_current);
  return true;
}

Json LightWebView::snapshotOf(const QUrl& url, const QByteArray& html) {
  QTextDocument document;
  document.setHtml(QString::fromUtf8(html));
  static const QRegularExpression articleClass(
      QStringLiteral(R"(class\s*=\s*["']([^"']*\b(?:lemma-summary|basic-info)\b[^"']*|[^"']*(?:lemmaSummary|basicInfo)[^"']*)["'])"),
      QRegularExpression::CaseInsensitiveOption);
  Json snapshot = Json::object();
  snapshot["url"] = url.toString();
  snapshot["title"] = document.metaInformation(QTextDocument::DocumentTitle);
  snapshot["text"] = document.toPlainText().left(1500);
  snapshot["hasArticle"] = articleClass.match(QString::fromUtf8(html)).hasMatch();
  return snapshot;
}

void LightWebView::snapshot(std::function<void(std::optional<Json>)> done) {
  if (!_current) return done(std::nullopt);
  const Json value = snapshotOf(*_current, _html);
  QTimer::singleShot(0, this, [done, value] { done(value); });
}
