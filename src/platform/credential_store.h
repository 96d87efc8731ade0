#pragma once

#include <QObject>
#include <QString>

#include <functional>

// What reading a secret found. `error` is for logs: it never holds the secret.
struct CredentialRead {
  enum class Status { found, missing, failed };
  Status status = Status::missing;
  QString secret;  // with `found`
  QString error;   // with `failed`
  bool operator==(const CredentialRead&) const = default;
};

// How writing or removing a secret went.
struct CredentialWrite {
  bool ok = false;
  QString error;
  bool operator==(const CredentialWrite&) const = default;
};

// Where session tokens, refresh tokens and server passwords are kept, by key
// ("session_token", "caldav/<account>"). Every call answers exactly once, on a
// later turn of the event loop, unless `context` is gone by then (then never);
// calls of one store take effect in the order they were made.
class CredentialStore : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // For the log: where the secrets go.
  [[nodiscard]] virtual QString describe() const = 0;

  virtual void read(const QString& key, QObject* context, std::function<void(CredentialRead)> done) = 0;
  // Replaces the key's secret, or adds it.
  virtual void write(const QString& key, const QString& secret, QObject* context,
                     std::function<void(CredentialWrite)> done) = 0;
  // Removing a key that holds nothing succeeds.
  virtual void remove(const QString& key, QObject* context, std::function<void(CredentialWrite)> done) = 0;
};
