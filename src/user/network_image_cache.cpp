#include "user/network_image_cache.h"

#include "user/user_manager.h"

#include "engine/background.h"
#include "engine/engine.h"
#include "net/http_client.h"
#include "utils/log.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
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

NetworkImageCache::NetworkImageCache(Engine& engine) : _engine(engine) {}

NetworkImageCache::~NetworkImageCache() = default;

QImage NetworkImageCache::image(const QString& url) {
  if (url.isEmpty()) return {};
  if (auto it = _images.constFind(url); it != _images.constEnd()) {
    if (_recent.constLast() != url) {
      _recent.removeOne(url);
      _recent.append(url);
    }
    return *it;
  }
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
  _pending.insert(url);
  net::HttpRequest request;
  request.url = address;
  request.deadlineMs = timeLimitMs;
  request.maxBodyBytes = maxBytes;  // stop reading an answer larger than any picture we show
  request.followRedirects = true;
  request.allowPlainHttp = true;  // a picture's address, with nothing secret sent along
  QPointer<NetworkImageCache> self(this);
  _engine.get<net::HttpClient>().send(std::move(request), this, [self, this, url](net::HttpResponse response) {
    if (!response.ok()) {
      // The error text names the whole address: the kind says enough.
      logLine(QStringLiteral("[NetworkImage] 图片加载失败: ") + net::failureName(response.failure) +
              (response.status ? QStringLiteral(" %1").arg(response.status) : QString()));
      finish(url, {});
      return;
    }
    runInBackground(
        this, [bytes = std::move(response.body)] { return decodeNetworkImage(bytes, maxSide); },
        [self, url](QImage image) {
          if (self) self->finish(url, image);
        });
  });
}

void NetworkImageCache::finish(const QString& url, const QImage& image) {
  _pending.remove(url);
  if (image.isNull()) {
    _failed.insert(url);
  } else {
    _images.insert(url, image);
    _recent.append(url);
    _bytes += image.sizeInBytes();
    // The newest picture stays, whatever its size.
    while (_recent.size() > 1 && (_recent.size() > maxCachedImages || _bytes > maxCachedBytes)) {
      const QString oldest = _recent.takeFirst();
      _bytes -= _images.take(oldest).sizeInBytes();
    }
  }
  Q_EMIT imageLoaded(url);
}

QImage currentUserAvatar(Engine& engine) {
  const auto& user = engine.get<UserManager>().currentUser;
  if (!user || user->headUrl.isEmpty()) return {};
  return engine.get<NetworkImageCache>().image(user->headUrl);
}
