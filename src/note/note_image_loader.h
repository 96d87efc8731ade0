#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

class Engine;
namespace net {
class HttpCall;
struct HttpResponse;
}

// The network images of this window's notes: fetched once per address,
// decoded to fit 1600 × 1600 (never enlarged), kept in an evictable cache
// shared by the editor and the card export. A fetch that takes longer than
// 15 s, answers with an error or is larger than 20 MB fails; a retry evicts
// and fetches again. Only addresses that `NoteImages::networkSource` accepts
// are fetched.
class NoteImageLoader final : public QObject {
  Q_OBJECT

 public:
  static constexpr int timeoutMs = 15000;
  static constexpr qint64 maxBytes = 20 * 1024 * 1024;
  static constexpr int decodeLimit = 1600;

  enum class State { none, loading, loaded, failed };

  explicit NoteImageLoader(Engine& engine);
  ~NoteImageLoader() override;

  // Starts a fetch unless the image is cached, loading or failed.
  void load(const QString& source);
  // Forgets the image and its failure, then fetches it again.
  void retry(const QString& source);
  void evict(const QString& source);
  [[nodiscard]] State state(const QString& source) const;
  // The decoded picture; null unless loaded.
  [[nodiscard]] QImage image(const QString& source) const;
  // The size a picture of `size` is decoded at: within 1600 × 1600, aspect kept, never enlarged.
  [[nodiscard]] static QSize decodeSize(const QSize& size);
  // Tests shorten the time limit.
  void setTimeoutMs(int ms) { _timeoutMs = ms; }

 Q_SIGNALS:
  void finished(const QString& source, bool ok);

 private:
  void finish(net::HttpCall* call, const QString& source, net::HttpResponse response);

  Engine& _engine;
  QCache<QString, QImage> _cache;
  QHash<QString, net::HttpCall*> _loading;
  // Pictures being decoded on a worker, by the ticket of their decode: an evicted
  // source's late result is dropped.
  QHash<QString, quint64> _decoding;
  quint64 _decodeTicket = 0;
  QSet<QString> _failed;
  int _timeoutMs = timeoutMs;
};
