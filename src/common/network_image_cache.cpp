#include "common/network_image_cache.h"

#include "engine/background.h"
#include "utils/log.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

// Decodes at most `maxSide` on the longer side; a null image when the bytes
// are no picture.
QImage decodeNetworkImage(const QByteArray& bytes, int maxSide) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
    reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
  QImage image = reader.read();
  if (!image.isNull() && (image.width() > maxSide || image.height() > maxSide))
    image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

}  // namespace

NetworkImageCache::NetworkImageCache(Engine&) {}

NetworkImageCache::~NetworkImageCache() = default;

QImage NetworkImageCache::image(const QString& url) {
  if (url.isEmpty()) return {};
  if (auto it = _images.constFind(url); it != _images.constEnd()) return *it;
  if (!_pending.contains(url) && !_failed.contains(url)) fetch(url);
  return {};
}

void NetworkImageCache::fetch(const QString& url) {
  const QUrl address(url, QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
    _failed.insert(url);
    return;
  }
  if (!_network) _network = new QNetworkAccessManager(this);
  _pending.insert(url);
  QNetworkRequest request(address);
  request.setTransferTimeout(timeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = _network->get(request);
  // Stop reading an answer that is larger than any picture we show.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
    if (received > maxBytes || total > maxBytes) reply->abort();
  });
  QTimer::singleShot(timeLimitMs, reply, [reply] {
    if (reply->isRunning()) reply->abort();
  });
  QPointer<NetworkImageCache> self(this);
  connect(reply, &QNetworkReply::finished, this, [self, this, reply, url] {
    reply->deleteLater();
    if (!self) return;
    if (reply->error() != QNetworkReply::NoError) {
      // The error text names the whole address: the code says enough.
      logLine(QStringLiteral("[NetworkImage] 图片加载失败: ") + QString::number(int(reply->error())));
      finish(url, {});
      return;
    }
    runInBackground(
        this, [bytes = reply->readAll()] { return decodeNetworkImage(bytes, maxSide); },
        [self, url](QImage image) {
          if (self) self->finish(url, image);
        });
  });
}

void NetworkImageCache::finish(const QString& url, const QImage& image) {
  _pending.remove(url);
  if (image.isNull())
    _failed.insert(url);
  else
    _images.insert(url, image);
  Q_EMIT imageLoaded(url);
}
