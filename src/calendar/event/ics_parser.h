#pragma once

#include "calendar/event/calendar_event.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

// The one error of the calendar parser: nothing in the text could be read.
class IcsParseException : public std::runtime_error {
 public:
  explicit IcsParseException(const QString& message)
      : std::runtime_error(message.toStdString()), message(message) {}
  QString message;
  [[nodiscard]] QString toString() const { return QStringLiteral("IcsParseException: ") + message; }
};

// What one parse produced: the events, the problems met on the way (events
// skipped, the fallback to per-event parsing), or the error when nothing
// could be read.
struct IcsParseResult {
  QList<CalendarEvent> events;
  QStringList problems;
  std::optional<QString> error;
};

// Turns iCalendar text into events: repairs common breakage, links
// overridden and cancelled instances to their series, and falls back to
// reading each VEVENT alone when the whole text does not tokenize.
class IcsParser final {
 public:
  static inline const QString failureMessage = QStringLiteral("日历内容解析失败，可能是格式错误或文件已损坏。");

  // On the calling thread. Throws IcsParseException. `problems`, when
  // given, receives one line per skipped component.
  static QList<CalendarEvent> parse(const QString& text, const std::optional<QString>& categoryId = std::nullopt,
                                    const std::optional<QString>& remoteId = std::nullopt,
                                    QStringList* problems = nullptr);

  // On a worker thread; `done` runs on `context`'s thread (not at all when
  // the context is gone).
  static void parseAsync(QObject* context, const QString& text, const std::optional<QString>& categoryId,
                         const std::optional<QString>& remoteId, std::function<void(IcsParseResult)> done);
  // Bytes are copied, decoded on the worker (BOM, UTF-8, else GB18030).
  static void parseBytesAsync(QObject* context, const QByteArray& bytes, const std::optional<QString>& categoryId,
                              std::function<void(IcsParseResult)> done);

  // Repairs applied before tokenizing (exposed for tests).
  [[nodiscard]] static QString sanitize(const QString& text);
};
