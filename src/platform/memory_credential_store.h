#pragma once

#include "platform/credential_store.h"

#include <QList>
#include <QMap>
#include <QPair>

// The secrets while the app runs, where no keyring can keep them and the user
// has not chosen the file: nothing reaches a disk, and they are gone at exit.
class MemoryCredentialStore final : public CredentialStore {
  Q_OBJECT

 public:
  using CredentialStore::CredentialStore;

  [[nodiscard]] QString describe() const override;
  void read(const QString& key, QObject* context, std::function<void(CredentialRead)> done) override;
  void write(const QString& key, const QString& secret, QObject* context,
             std::function<void(CredentialWrite)> done) override;
  void remove(const QString& key, QObject* context, std::function<void(CredentialWrite)> done) override;

  // Every key and secret held, in key order (to move them elsewhere).
  [[nodiscard]] QList<QPair<QString, QString>> all() const;

 private:
  template <class Answer>
  void answer(QObject* context, std::function<void(Answer)> done, Answer value);

  QMap<QString, QString> _secrets;
};
