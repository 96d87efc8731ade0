#include "note/note_image_loader.h"

#include "engine/engine.h"
#include "net/http_client.h"
#include "note/utils/note_html_helpers.h"
#include "utils/log.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>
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

NoteImageLoader::NoteImageLoader(Engine& engine) : _engine(engine) {
  _cache.setMaxCost(96 * 1024);  // in KiB of decoded pixels
}

// The fetches still running end with the loader (it is their context).
NoteImageLoader::~NoteImageLoader() = default;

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
  net::HttpRequest request;
  request.url = QUrl(source);
  request.followRedirects = true;
  request.allowPlainHttp = true;  // a picture's address, with nothing secret sent along
  request.maxBodyBytes = maxBytes;  // a larger picture is not read to its end
  request.deadlineMs = _timeoutMs;  // the whole picture within the limit, however slowly it drips
  auto call = std::make_shared<QPointer<net::HttpCall>>();
  *call = _engine.get<net::HttpClient>().send(std::move(request), this, [this, call, source](net::HttpResponse response) {
    finish(*call, source, std::move(response));
  });
  _loading.insert(source, *call);
}

void NoteImageLoader::finish(net::HttpCall* call, const QString& source, net::HttpResponse response) {
  if (_loading.value(source) != call) return;  // evicted meanwhile
  _loading.remove(source);
  if (!response.ok()) {
    logLine(QStringLiteral("便签图片加载失败：") + source + QStringLiteral(" ") + response.errorText);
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
  watcher->setFuture(QtConcurrent::run(decodeNoteImage, std::move(response.body)));
}

void NoteImageLoader::evict(const QString& source) {
  _cache.remove(source);
  _failed.remove(source);
  _decoding.remove(source);
  if (net::HttpCall* call = _loading.take(source)) call->abort();
}

void NoteImageLoader::retry(const QString& source) {
  evict(source);
  load(source);
}
