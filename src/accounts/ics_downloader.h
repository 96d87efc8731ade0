#pragma once

#include "ics/format/ics_text.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace net {
class HttpClient;
}

// What a subscription download gives: the calendar text, or the
// user-facing message of the failure.
struct IcsDownloadResult {
  std::optional<QString> text;
  std::optional<QString> error;
  [[nodiscard]] bool ok() const { return text.has_value(); }
};

// Fetches the iCalendar text of a subscription address.
class IcsDownloader final {
 public:
  struct Options {
    int timeLimitMs = 12000;  // the whole request, retries included
    int maxRetries = 3;       // of 503 answers
    int firstRetryPauseMs = 500;
    // A larger answer is refused as it arrives (tooLargeMessage), never read whole.
    qint64 maxBodyBytes = ics::maxCalendarBytes;
  };

  // `done` runs on `context`'s thread, once, unless `context` goes first (which ends the download).
  static void download(net::HttpClient& http, QObject* context, const QString& address,
                       std::function<void(IcsDownloadResult)> done);
  static void download(net::HttpClient& http, QObject* context, const QString& address,
                       std::function<void(IcsDownloadResult)> done, Options options);

  // Redirects followed, to any host (never from https to http).
  static constexpr int maxRedirects = 5;

  // The address to fetch: "webcal://" is the feed's http address (a server
  // that wants TLS redirects to https), "webcals://" its https one.
  [[nodiscard]] static QUrl resolveAddress(const QString& address);
  // The log's view of a feed's text: its first 120 characters, then "...".
  [[nodiscard]] static QString logPreview(const QString& text);

  // Charset of a Content-Type header, lower case, or nullopt.
  [[nodiscard]] static std::optional<QString> extractCharset(const QByteArray& contentType);
  // Body bytes to text, repairing UTF-8 that was once misread as Latin-1.
  [[nodiscard]] static QString decodeBest(const QByteArray& bytes, const std::optional<QString>& charset);
  [[nodiscard]] static QString fixDoubleEncodedIfNeeded(const QString& text);
  [[nodiscard]] static double zhRatio(const QString& text);
};
