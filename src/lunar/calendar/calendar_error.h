#pragma once

#include <QString>

#include <stdexcept>

// The error the calendar engine raises for bad input (an impossible date, a month a
// lunar year does not have); its text is the engine's own message.
class CalendarError final : public std::runtime_error {
 public:
  explicit CalendarError(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
  [[nodiscard]] const QString& message() const { return _message; }

 private:
  QString _message;
};
