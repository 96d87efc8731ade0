#pragma once

#include "calendar/event/calendar_event.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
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

// Turns true once `context` is gone (a closed screen, an app that quits): a
// parse on a worker asks it between events and gives up, so nobody waits for
// a calendar no one wants any more. Made and released on `context`'s thread.
class IcsParseStop final {
 public:
  explicit IcsParseStop(QObject* context);
  // For the worker: whether to give up.
  [[nodiscard]] std::function<bool()> flag() const {
    return [stopped = _stopped] { return stopped->load(std::memory_order_relaxed); };
  }
  // The parse ended: nothing is left to stop.
  void release();

 private:
  std::shared_ptr<std::atomic_bool> _stopped = std::make_shared<std::atomic_bool>(false);
  QPointer<QObject> _watch;
};

// Turns iCalendar text into events: repairs common breakage, links
// overridden and cancelled instances to their series, and falls back to
// reading each VEVENT alone when the whole text does not tokenize.
class IcsParser final {
 public:
  static inline const QString failureMessage = QStringLiteral("日历内容解析失败，可能是格式错误或文件已损坏。");

  static inline const QString stoppedMessage = QStringLiteral("日历解析已停止");

  // On the calling thread. Throws IcsParseException. `problems`, when
  // given, receives one line per skipped component. `stopped`, when it
  // answers true between events, ends the parse with `stoppedMessage`.
  static QList<CalendarEvent> parse(const QString& text, const std::optional<QString>& categoryId = std::nullopt,
                                    const std::optional<QString>& remoteId = std::nullopt,
                                    QStringList* problems = nullptr, const std::function<bool()>& stopped = {});

  // On a worker thread; `done` runs on `context`'s thread (not at all when
  // the context is gone, and the parse then stops at its next event).
  static void parseAsync(QObject* context, const QString& text, const std::optional<QString>& categoryId,
                         const std::optional<QString>& remoteId, std::function<void(IcsParseResult)> done);
  // Bytes are copied, decoded on the worker (BOM, UTF-8, else GB18030).
  static void parseBytesAsync(QObject* context, const QByteArray& bytes, const std::optional<QString>& categoryId,
                              std::function<void(IcsParseResult)> done);

  // Repairs applied before tokenizing (exposed for tests).
  [[nodiscard]] static QString sanitize(const QString& text);
};
