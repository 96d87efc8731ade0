#include "accounts/ics_downloader.h"

#include "engine/background.h"
#include "net/http_client.h"
#include "utils/log.h"

#include <QPointer>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <cmath>
#include <memory>

namespace {

QString decodeUtf8Lossy(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes) {
  QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = d.decode(bytes);
  if (d.hasError()) return std::nullopt;
  return text;
}

// One download: the overall deadline (retries included) and the retry state.
class DownloadJob final : public QObject {
 public:
  DownloadJob(net::HttpClient& http, QObject* context, QUrl url, IcsDownloader::Options options,
              std::function<void(IcsDownloadResult)> done)
      : _http(http), _context(context), _url(std::move(url)), _options(options), _done(std::move(done)) {
    _deadline.setSingleShot(true);
    connect(&_deadline, &QTimer::timeout, this, [this] { finish({std::nullopt, timeoutMessage()}); });
    _deadline.start(_options.timeLimitMs);
    _clock.start();
    send();
  }

 private:
  static QString timeoutMessage() { return QStringLiteral("连接超时，请稍后重试。"); }

  void send() {
    net::HttpRequest request;
    request.url = _url;
    // A feed is the user's own address: plain http when it says so.
    request.allowPlainHttp = true;
    // A larger feed is refused as it arrives, never read whole.
    request.maxBodyBytes = _options.maxBodyBytes;
    request.deadlineMs = int(std::max<qint64>(1, _options.timeLimitMs - _clock.elapsed()));
    // Read by the layer's own reader, which tells a body cut between two
    // chunks from its end: half a feed must fail, not replace the calendar.
    _body.clear();
    request.onData = [this](QByteArrayView piece) { _body.append(piece.data(), piece.size()); };
    _call = _http.send(std::move(request), this, [this](net::HttpResponse response) { onAnswer(std::move(response)); });
  }

  // Redirects, at most five, to any server (feeds move to other hosts and
  // to https); nothing but the address is sent, so no credential follows.
  bool followRedirect(const net::HttpResponse& response) {
    if (response.failure != net::Failure::redirect || _redirects >= IcsDownloader::maxRedirects) return false;
    const QUrl next = _url.resolved(QUrl(QString::fromUtf8(response.header("Location"))));
    if (!net::redirectAllowedToAnyHost(_url, next)) return false;
    ++_redirects;
    _url = next;
    send();
    return true;
  }

  void onAnswer(net::HttpResponse response) {
    _call = nullptr;
    if (_finished) return;
    if (followRedirect(response)) return;
    const int status = response.status;
    if (response.failure == net::Failure::none) response.body = std::exchange(_body, {});
    switch (response.failure) {
      case net::Failure::none:
      case net::Failure::httpStatus: break;
      case net::Failure::timeout: return finish({std::nullopt, timeoutMessage()});
      case net::Failure::tooLarge:
        logLine(QStringLiteral("downloadIcs body over the limit: ") + response.errorText);
        return finish({std::nullopt, ics::calendarTooLargeMessage()});
      case net::Failure::network:
      case net::Failure::tls: return finish({std::nullopt, QStringLiteral("网络连接失败。")});
      case net::Failure::badAddress: return finish({std::nullopt, QStringLiteral("链接格式不正确。")});
      default:
        logLine(QStringLiteral("downloadIcs error: ") + response.errorText);
        return finish({std::nullopt, QStringLiteral("下载过程中发生错误。")});
    }
    if (status == 503 && _retries < _options.maxRetries) {
      const int pause = int(_options.firstRetryPauseMs * std::pow(1.5, _retries));
      ++_retries;
      QTimer::singleShot(pause, this, [this] {
        if (!_finished) send();
      });
      return;
    }
    const QByteArray body = std::move(response.body);
    logLine(QStringLiteral("downloadIcs http response ") + QString::number(status) + QStringLiteral(", bodyLength: ") +
            QString::number(body.size()));
    if (status == 404) return finish({std::nullopt, QStringLiteral("无法找到链接所指向的日历文件（404）。")});
    if (status == 403) return finish({std::nullopt, QStringLiteral("无权限访问该日历（403）。")});
    if (status != 200) return finish({std::nullopt, QStringLiteral("下载失败，HTTP ") + QString::number(status)});
    const auto charset = IcsDownloader::extractCharset(response.header("Content-Type"));
    // The body is in: the deadline was the network's. Decoding runs on a worker.
    _deadline.stop();
    runInBackground(
        this, [body, charset] { return IcsDownloader::decodeBest(body, charset); },
        [this, charset](QString text) {
          logLine(QStringLiteral("ICS decoded charset=") + charset.value_or(QStringLiteral("auto")) +
                  QStringLiteral(" preview: ") + logEscaped(IcsDownloader::logPreview(text)));
          finish({std::move(text), std::nullopt});
        });
  }

  void finish(IcsDownloadResult result) {
    if (_finished) return;
    _finished = true;
    _deadline.stop();
    if (_call) _call->abort();
    if (_context) _done(std::move(result));
    deleteLater();
  }

  net::HttpClient& _http;
  QPointer<QObject> _context;
  QUrl _url;
  IcsDownloader::Options _options;
  std::function<void(IcsDownloadResult)> _done;
  QPointer<net::HttpCall> _call;
  QTimer _deadline{this};
  QElapsedTimer _clock;
  QByteArray _body;
  int _retries = 0;
  int _redirects = 0;
  bool _finished = false;
};

}  // namespace

QUrl IcsDownloader::resolveAddress(const QString& addressIn) {
  QString address = addressIn.trimmed();
  const QString lower = address.toLower();
  // webcal is the http address of a feed (servers that want TLS redirect to
  // https); webcals asks for TLS itself.
  if (lower.startsWith(QLatin1String("webcals://"))) address = QStringLiteral("https://") + address.mid(10);
  else if (lower.startsWith(QLatin1String("webcal://"))) address = QStringLiteral("http://") + address.mid(9);
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
  return url;
}

void IcsDownloader::download(net::HttpClient& http, QObject* context, const QString& address,
                             std::function<void(IcsDownloadResult)> done) {
  download(http, context, address, std::move(done), Options{});
}

void IcsDownloader::download(net::HttpClient& http, QObject* context, const QString& address,
                             std::function<void(IcsDownloadResult)> done, Options options) {
  const QUrl url = resolveAddress(address);
  // Subscription addresses often carry a secret in their path or query:
  // only the scheme and host reach the log.
  logLine(QStringLiteral("downloadIcs url: ") + (url.isValid() ? url.scheme() + QStringLiteral("://") + url.host()
                                                                : QStringLiteral("(invalid)")));
  if (!url.isValid()) {
    // Answer on a later turn, as every other outcome is.
    QTimer::singleShot(0, context, [done = std::move(done)] { done({std::nullopt, QStringLiteral("链接格式不正确。")}); });
    return;
  }
  auto* job = new DownloadJob(http, context, url, options, std::move(done));
  // The caller gone: the download ends with it.
  if (context) QObject::connect(context, &QObject::destroyed, job, &QObject::deleteLater);
}

std::optional<QString> IcsDownloader::extractCharset(const QByteArray& contentType) {
  const QString header = QString::fromLatin1(contentType);
  const qsizetype at = header.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
  if (at < 0) return std::nullopt;
  QString value = header.mid(at + 8);
  const qsizetype semi = value.indexOf(u';');
  if (semi >= 0) value = value.left(semi);
  value = value.trimmed().toLower();
  if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) value = value.mid(1, value.size() - 2);
  if (value.isEmpty()) return std::nullopt;
  return value;
}

QString IcsDownloader::decodeBest(const QByteArray& bytes, const std::optional<QString>& charset) {
  if (charset == QLatin1String("utf-8") || charset == QLatin1String("utf8")) return decodeUtf8Lossy(bytes);
  // A feed that names another charset (gbk, gb2312, big5 …) is read in it.
  if (charset) {
    QStringDecoder named(charset->toLatin1().constData());
    if (named.isValid()) {
      QString text = named.decode(bytes);
      if (!named.hasError()) return text;
    }
  }
  if (auto strict = decodeUtf8Strict(bytes)) return fixDoubleEncodedIfNeeded(*strict);
  const QString replaced = decodeUtf8Lossy(bytes);
  if (replaced.contains(QChar::ReplacementCharacter)) return fixDoubleEncodedIfNeeded(QString::fromLatin1(bytes));
  return fixDoubleEncodedIfNeeded(replaced);
}

QString IcsDownloader::logPreview(const QString& text) {
  constexpr qsizetype shown = 120;
  return text.size() > shown ? text.left(shown) + QStringLiteral("...") : text;
}

double IcsDownloader::zhRatio(const QString& text) {
  if (text.isEmpty()) return 0;
  qsizetype zh = 0;
  for (QChar c : text)
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5) ++zh;
  return double(zh) / double(text.size());
}

QString IcsDownloader::fixDoubleEncodedIfNeeded(const QString& text) {
  const double ratio = zhRatio(text);
  if (ratio > 0.02) return text;
  static const QString markers = QStringLiteral("\u00E5\u00E6\u00E7\u00F8\u00E9\u00F0\u00FE");
  bool hasMarker = false;
  for (QChar c : markers) hasMarker = hasMarker || text.contains(c);
  if (!hasMarker) return text;
  QByteArray bytes;
  bytes.reserve(text.size());
  for (QChar c : text) bytes.append(char(c.unicode() & 0xFF));
  const QString repaired = QString::fromUtf8(bytes);
  return zhRatio(repaired) > ratio ? repaired : text;
}
