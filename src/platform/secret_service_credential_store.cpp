#include "platform/secret_service_credential_store.h"

#include <QPointer>
#include <qt6keychain/keychain.h>

namespace {

// Runs a keychain job and answers from its end. The job starts on a later turn
// of the event loop and answers on one after that; it deletes itself.
void start(QKeychain::Job* job, CredentialStore* store, QObject* context, std::function<void(QKeychain::Job&)> done) {
  QPointer<QObject> guard(context);
  const bool hasContext = context != nullptr;
  QObject::connect(job, &QKeychain::Job::finished, store,
                   [done = std::move(done), guard, hasContext](QKeychain::Job* j) {
                     if (done && (!hasContext || guard)) done(*j);
                   });
  job->start();
}

QString errorText(const QKeychain::Job& job) {
  return QStringLiteral("钥匙环错误 %1: %2").arg(int(job.error())).arg(job.errorString());
}

}  // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(QString service, QObject* parent)
    : CredentialStore(parent), _service(std::move(service)) {}

QString SecretServiceCredentialStore::defaultService() { return QStringLiteral("cn.morvane.tavurion"); }

QString SecretServiceCredentialStore::describe() const { return QStringLiteral("桌面的 Secret Service 钥匙环"); }

void SecretServiceCredentialStore::read(const QString& key, QObject* context,
                                        std::function<void(CredentialRead)> done) {
  auto* job = new QKeychain::ReadPasswordJob(_service, this);
  job->setKey(key);
  start(job, this, context, [done = std::move(done)](QKeychain::Job& j) {
    if (!done) return;
    if (j.error() == QKeychain::EntryNotFound) return done(CredentialRead{});
    if (j.error() != QKeychain::NoError) return done(CredentialRead{CredentialRead::Status::failed, {}, errorText(j)});
    done(CredentialRead{CredentialRead::Status::found, static_cast<QKeychain::ReadPasswordJob&>(j).textData(), {}});
  });
}

void SecretServiceCredentialStore::write(const QString& key, const QString& secret, QObject* context,
                                         std::function<void(CredentialWrite)> done) {
  auto* job = new QKeychain::WritePasswordJob(_service, this);
  job->setKey(key);
  job->setTextData(secret);
  start(job, this, context, [done = std::move(done)](QKeychain::Job& j) {
    if (!done) return;
    if (j.error() != QKeychain::NoError) return done(CredentialWrite{false, errorText(j)});
    done(CredentialWrite{true, {}});
  });
}

void SecretServiceCredentialStore::remove(const QString& key, QObject* context,
                                          std::function<void(CredentialWrite)> done) {
  auto* job = new QKeychain::DeletePasswordJob(_service, this);
  job->setKey(key);
  start(job, this, context, [done = std::move(done)](QKeychain::Job& j) {
    if (!done) return;
    // Nothing stored under the key: removed already.
    if (j.error() != QKeychain::NoError && j.error() != QKeychain::EntryNotFound)
      return done(CredentialWrite{false, errorText(j)});
    done(CredentialWrite{true, {}});
  });
}
