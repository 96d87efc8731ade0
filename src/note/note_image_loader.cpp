#include "note/note_image_loader.h"

#include "note/utils/note_html_helpers.h"
#include "utils/log.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QImage decodeNoteImage(QByteArray bytes) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize scaled = NoteImageLoader::decodeSize(reader.size());
  if (scaled.isValid()) reader.setScaledSize(scaled);
  return reader.read();
}

}  // namespace

NoteImageLoader::NoteImageLoader(Engine&) : _network(new QNetworkAccessManager(this)) {
  _cache.setMaxCost(96 * 1024);  // in KiB of decoded pixels
}

NoteImageLoader::~NoteImageLoader() {
  for (QNetworkReply* reply : std::as_const(_loading)) {
    reply->disconnect(this);
    reply->abort();
  }
}

QSize NoteImageLoader::decodeSize(const QSize& size) {
  if (!size.isValid() || (size.width() <= decodeLimit && size.height() <= decodeLimit)) return size;
  return size.scaled(QSize(decodeLimit, decodeLimit), Qt::KeepAspectRatio);
}

NoteImageLoader::State NoteImageLoader::state(const QString& source) const {
  if (_cache.contains(source)) return State::loaded;
  if (_loading.contains(source) || _decoding.contains(source)) return State::loading;
  if (_failed.contains(source)) return State::failed;
  return State::none;
}

QImage NoteImageLoader::image(const QString& source) const {
  const QImage* found = _cache.object(source);
  return found ? *found : QImage();
}

void NoteImageLoader::load(const QString& source) {
  if (state(source) != State::none) return;
  const std::optional<QString> accepted = NoteImages::networkSource(source);
  if (!accepted || *accepted != source) {
    _failed.insert(source);
    Q_EMIT finished(source, false);
    return;
  }
  QNetworkRequest request{QUrl(source)};
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = _network->get(request);
  _loading.insert(source, reply);
  // A picture larger than the limit is not read to its end.
  connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
    if (received > maxBytes || total > maxBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, source] { finish(reply, source); });
  // The whole picture within the time limit, however slowly it drips.
  QTimer::singleShot(_timeoutMs, reply, [reply] { reply->abort(); });
}

void NoteImageLoader::finish(QNetworkReply* reply, const QString& source) {
  reply->deleteLater();
  if (_loading.value(source) != reply) return;  // evicted meanwhile
  _loading.remove(source);
  if (reply->error() != QNetworkReply::NoError) {
    logLine(QStringLiteral("便签图片加载失败：") + source + QStringLiteral(" ") + reply->errorString());
    _failed.insert(source);
    Q_EMIT finished(source, false);
    return;
  }
  // A picture of up to 20 MB takes long enough to decode to stall the editor: a worker decodes it.
  const quint64 ticket = ++_decodeTicket;
  _decoding.insert(source, ticket);
  auto* watcher = new QFutureWatcher<QImage>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, source, ticket] {
    watcher->deleteLater();
    if (_decoding.value(source) != ticket) return;  // evicted meanwhile
    _decoding.remove(source);
    const QImage decoded = watcher->result();
    if (decoded.isNull()) {
      _failed.insert(source);
      Q_EMIT finished(source, false);
      return;
    }
    _cache.insert(source, new QImage(decoded), int(std::max<qint64>(1, decoded.sizeInBytes() / 1024)));
    Q_EMIT finished(source, true);
  });
  watcher->setFuture(QtConcurrent::run(decodeNoteImage, reply->readAll()));
}

void NoteImageLoader::evict(const QString& source) {
  _cache.remove(source);
  _failed.remove(source);
  _decoding.remove(source);
  if (QNetworkReply* reply = _loading.take(source)) {
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
}

void NoteImageLoader::retry(const QString& source) {
  evict(source);
  load(source);
}
