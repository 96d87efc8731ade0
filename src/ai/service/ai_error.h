#pragma once

#include <QString>

// How a request to the AI service failed. Callers tell failures apart by kind,
// never by text.
struct AiError {
  enum class Kind {
    canceled,          // the caller's token was cancelled ("canceled")
    connectionClosed,  // the connection closed during a streamed reply: a network failure, no stop
    server,            // a reply status other than 200
    timeout,           // no complete reply in time
    network,           // any other transport failure: refused, unreachable, TLS, a cut plain reply
    format,            // an unreadable reply: malformed text, not the JSON expected
    notConfigured,     // this build has no address for the AI service: nothing was sent
  };

  Kind kind = Kind::network;
  int status = 0;   // the HTTP status of a server error
  QString message;  // the failure's own words; for a server error, the reply body

  [[nodiscard]] static AiError canceled() { return {Kind::canceled, 0, QStringLiteral("canceled")}; }
  [[nodiscard]] static AiError connectionClosed() {
    return {Kind::connectionClosed, 0, QStringLiteral("connection closed")};
  }
  [[nodiscard]] static AiError server(int status, const QString& body) { return {Kind::server, status, body}; }
  [[nodiscard]] static AiError format(const QString& message) { return {Kind::format, 0, message}; }
  [[nodiscard]] static AiError timeout(const QString& message) { return {Kind::timeout, 0, message}; }
  // What the assistant says instead of an answer when the service has no address.
  [[nodiscard]] static QString notConfiguredText() { return QStringLiteral("未配置 AI 服务地址，助手暂不可用。"); }
  [[nodiscard]] static AiError notConfigured() { return {Kind::notConfigured, 0, notConfiguredText()}; }

  // A request that ended because its token was cancelled. A stream the connection cut is
  // not one: nobody asked it to stop, so it takes each screen's failure road.
  [[nodiscard]] bool isCancellation() const { return kind == Kind::canceled; }
  // The transport failed: no connection, a failed handshake, a connection cut mid-stream.
  [[nodiscard]] bool isNetworkFailure() const { return kind == Kind::network || kind == Kind::connectionClosed; }

  // The failure as a person or a log reads it.
  [[nodiscard]] QString text() const {
    switch (kind) {
      case Kind::canceled:
      case Kind::connectionClosed: return QStringLiteral("CanceledException: ") + message;
      case Kind::server: return QStringLiteral("Server error: %1, body: ").arg(status) + message;
      case Kind::timeout: return QStringLiteral("TimeoutException: ") + message;
      case Kind::format: return QStringLiteral("FormatException: ") + message;
      case Kind::network:
      case Kind::notConfigured: return message;
    }
    return message;
  }

  bool operator==(const AiError&) const = default;
};
