#pragma once

#include "platform/credential_store.h"

// The secrets in the desktop's keyring (the Secret Service, through QtKeychain),
// filed under the app's name and each key.
class SecretServiceCredentialStore final : public CredentialStore {
  Q_OBJECT

 public:
  // `service`: the name the keyring files the app's secrets under.
  explicit SecretServiceCredentialStore(QString service = defaultService(), QObject* parent = nullptr);

  [[nodiscard]] static QString defaultService();

  [[nodiscard]] QString describe() const override;
  void read(const QString& key, QObject* context, std::function<void(CredentialRead)> done) override;
  void write(const QString& key, const QString& secret, QObject* context,
             std::function<void(CredentialWrite)> done) override;
  void remove(const QString& key, QObject* context, std::function<void(CredentialWrite)> done) override;

 private:
  QString _service;
};
