#pragma once

#include "platform/credential_store.h"

#include <QList>
#include <QPair>
#include <QThreadPool>

// The secrets on a machine without a Secret Service: one JSON object of key and
// secret in a file only its owner may read (0600, in a 0700 folder), replaced
// whole on every change. The file is read and written on a worker, one call
// after another. A damaged file is started afresh on the next change, with no
// copy of it kept: what it held would be secrets in the clear.
class FileCredentialStore final : public CredentialStore {
  Q_OBJECT

 public:
  explicit FileCredentialStore(QString path, QObject* parent = nullptr);
  // Waits for the calls on their way; their answers are dropped.
  ~FileCredentialStore() override;

  // The file in an app's data folder; empty without a folder (every call then fails).
  [[nodiscard]] static QString pathIn(const QString& dataDir);
  [[nodiscard]] const QString& path() const { return _path; }

  [[nodiscard]] QString describe() const override;
  void read(const QString& key, QObject* context, std::function<void(CredentialRead)> done) override;
  void write(const QString& key, const QString& secret, QObject* context,
             std::function<void(CredentialWrite)> done) override;
  void remove(const QString& key, QObject* context, std::function<void(CredentialWrite)> done) override;

  // Every key and secret the file holds, in its order (to move them elsewhere).
  struct All {
    QList<QPair<QString, QString>> secrets;
    QString error;        // the file is there but could not be read, or is damaged
    bool exists = false;  // something stands at the file's path
  };
  void readAll(QObject* context, std::function<void(All)> done);
  // Adds or replaces every key given in one write; the file is there after it,
  // even with none given.
  void writeAll(QList<QPair<QString, QString>> secrets, QObject* context, std::function<void(CredentialWrite)> done);

 private:
  // Runs `work` on the worker and hands its result to `done` on a later turn of
  // this store's thread, unless `context` is gone.
  template <class Result>
  void run(QObject* context, std::function<Result()> work, std::function<void(Result)> done);

  QString _path;
  QThreadPool _worker;
};
