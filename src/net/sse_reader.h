#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace net {

// One event of a server-sent-event stream.
struct SseEvent {
  QString type = QStringLiteral("message");  // the "event:" field
  QString data;                                // "data:" lines joined by "\n"
  QString id;                                  // the last "id:" seen (it carries over)
  bool operator==(const SseEvent&) const = default;
};

// Reads a text/event-stream body as it arrives: UTF-8 decoded across pieces (a
// character may be split between two), lines ended by CRLF, LF or CR, events ended
// by a blank line, comment lines (":…") counted as a sign of life, "retry:" kept.
class SseReader final {
 public:
  struct Step {
    QList<SseEvent> events;
    int comments = 0;
    bool operator==(const Step&) const = default;
  };

  [[nodiscard]] Step feed(QByteArrayView bytes);
  // The end of the stream: an event without its blank line is dropped, as the format says.
  void finish();

  // The reconnection delay the server asked for ("retry:"), if any.
  [[nodiscard]] std::optional<int> retryMs() const { return _retryMs; }
  [[nodiscard]] const QString& lastEventId() const { return _lastId; }
  // True once a byte sequence was not UTF-8 (the bad bytes read as U+FFFD).
  [[nodiscard]] bool hadInvalidUtf8() const { return _utf8.hasError(); }

 private:
  void line(QStringView text, Step& step);

  QStringDecoder _utf8{QStringDecoder::Utf8};
  QString _line;        // the text of the line not yet ended
  bool _afterCr = false;  // the last piece ended in CR: an LF right after it belongs to it
  QString _type;
  QString _data;
  bool _dataSeen = false;
  QString _lastId;
  std::optional<int> _retryMs;
  bool _bomChecked = false;
};

}  // namespace net
