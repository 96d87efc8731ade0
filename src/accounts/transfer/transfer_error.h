#pragma once

#include <QString>

#include <stdexcept>

// Why a move of an event between accounts stopped. Raised inside the move's
// own steps only; the manager turns it into the caller's result, so none
// leaves the feature.
class TransferError final : public std::runtime_error {
 public:
  enum class Kind {
    state,    // a condition of the event or calendar; the message is the user's text
    format,   // an answer or a record that does not add up; the message says which
    tls,      // the secure connection broke
    socket,   // no connection, or the connection broke
    timeout,  // the server did not answer in time
    other,    // anything else (a malformed stored value)
  };
  TransferError(Kind kind, const QString& message)
      : std::runtime_error(message.toStdString()), _kind(kind), _message(message) {}

  [[nodiscard]] Kind kind() const { return _kind; }
  [[nodiscard]] const QString& message() const { return _message; }
  [[nodiscard]] QString kindName() const {
    switch (_kind) {
      case Kind::state: return QStringLiteral("StateError");
      case Kind::format: return QStringLiteral("FormatException");
      case Kind::tls: return QStringLiteral("HandshakeException");
      case Kind::socket: return QStringLiteral("SocketException");
      case Kind::timeout: return QStringLiteral("TimeoutException");
      case Kind::other: break;
    }
    return QStringLiteral("Error");
  }

 private:
  Kind _kind;
  QString _message;
};

[[noreturn]] inline void transferStateError(const QString& message) {
  throw TransferError(TransferError::Kind::state, message);
}
[[noreturn]] inline void transferFormatError(const QString& message) {
  throw TransferError(TransferError::Kind::format, message);
}
