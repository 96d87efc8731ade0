#pragma once

#include "platform/credential_store.h"
#include "platform/file_credential_store.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

// A keyring in the test's memory, in the place of the desktop's: it answers
// on a later turn, in the order called, as the interface says. One that
// refuses writes stands for a keyring without a collection to keep secrets in
// (every write fails, reads find nothing). The secrets are shared with the
// test, which can look at them and outlives the store; so is the list of the
// calls made ("read <key>", "write <key>", "remove <key>"). `answerAfterMs`
// stands for a prompt the person answers before the keyring does.
class KeyringStandIn final : public CredentialStore {
 public:
  using Secrets = QMap<QString, QString>;
  explicit KeyringStandIn(std::shared_ptr<Secrets> secrets, bool refusesWrites = false)
      : _secrets(std::move(secrets)), _refusesWrites(refusesWrites) {}

  [[nodiscard]] QString describe() const override {
    return _refusesWrites ? QStringLiteral("拒绝写入的钥匙环") : QStringLiteral("测试钥匙环");
  }
  void read(const QString& key, QObject* context, std::function<void(CredentialRead)> done) override {
    calls->append(QStringLiteral("read ") + key);
    const auto it = _secrets->constFind(key);
    answer(context, std::move(done),
           it == _secrets->cend() ? CredentialRead{} : CredentialRead{CredentialRead::Status::found, *it, {}});
  }
  void write(const QString& key, const QString& secret, QObject* context,
             std::function<void(CredentialWrite)> done) override {
    calls->append(QStringLiteral("write ") + key);
    if (_refusesWrites) return answer(context, std::move(done), CredentialWrite{false, QStringLiteral("no collection")});
    _secrets->insert(key, secret);
    answer(context, std::move(done), CredentialWrite{true, {}});
  }
  void remove(const QString& key, QObject* context, std::function<void(CredentialWrite)> done) override {
    calls->append(QStringLiteral("remove ") + key);
    _secrets->remove(key);
    answer(context, std::move(done), CredentialWrite{true, {}});
  }

  std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
  int answerAfterMs = 0;

 private:
  template <class Answer>
  void answer(QObject* context, std::function<void(Answer)> done, Answer value) {
    QTimer::singleShot(answerAfterMs, this, [guard = QPointer(context), had = context != nullptr, done = std::move(done), value] {
      if (done && (!had || guard)) done(value);
    });
  }

  std::shared_ptr<Secrets> _secrets;
  bool _refusesWrites;
};

// Stands for the user's choice, at an earlier start without a keyring, to keep
// the secrets in the credential file: an empty one, private, in the data folder
// (a file that is there already stays as it is).
inline bool chooseCredentialFile(const QString& dataDir) {
  if (!QDir().mkpath(dataDir)) return false;
  QFile file(FileCredentialStore::pathIn(dataDir));
  if (file.exists()) return true;
  return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && file.write("{}") == 2;
}
