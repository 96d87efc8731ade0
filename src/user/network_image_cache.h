#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class Engine;

// Pictures from the network that the screens show, such as the user's avatar:
// each address is fetched once, decoded on a worker, and kept while the cache
// holds at most 80 pictures and 50 MiB of them (the least recently shown go
// first, and are fetched again when shown again). Only http and https
// addresses are fetched.
class NetworkImageCache final : public QObject {
  Q_OBJECT

 public:
  explicit NetworkImageCache(Engine& engine);
  ~NetworkImageCache() override;

  // The picture at `url` once it has arrived; a null image before (the first
  // call starts the fetch), and for ever after a failed one.
  [[nodiscard]] QImage image(const QString& url);
  [[nodiscard]] bool failed(const QString& url) const { return _failed.contains(url); }

  // A larger answer is refused; a larger picture is scaled down to this side.
  static constexpr qint64 maxBytes = 8 * 1024 * 1024;
  static constexpr int maxSide = 256;
  static constexpr int timeoutMs = 15000;
  // What the cache keeps of the decoded pictures.
  static constexpr qint64 maxCachedBytes = 52'428'800;
  static constexpr int maxCachedImages = 80;
  // The whole fetch, however slowly the bytes come. Tests shorten it.
  int timeLimitMs = timeoutMs;

 Q_SIGNALS:
  // The picture at `url` arrived (or failed: then `image(url)` stays null).
  void imageLoaded(const QString& url);

 private:
  void fetch(const QString& url);
  void finish(const QString& url, const QImage& image);

  Engine& _engine;
  QHash<QString, QImage> _images;
  QList<QString> _recent;  // the kept addresses, least recently shown first
  qint64 _bytes = 0;       // of the kept pictures
  QSet<QString> _pending;
  QSet<QString> _failed;
};

// The picture of the signed-in record's avatar address once it has arrived; null
// without a record, without an address, or before (the first call fetches it;
// `NetworkImageCache::imageLoaded` tells when it arrives). It follows the record
// even after the session expired.
[[nodiscard]] QImage currentUserAvatar(Engine& engine);
