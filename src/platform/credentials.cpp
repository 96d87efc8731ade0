#include "platform/credentials.h"

#include "engine/engine.h"
#include "platform/file_credential_store.h"
#include "platform/secret_service_credential_store.h"
#include "utils/log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>

namespace {

const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");

// Asks the bus one question about the Secret Service's name and answers on a later turn.
void askBus(const QDBusConnection& bus, const QString& method, QObject* context,
            std::function<void(const QDBusMessage&)> answer) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"), method);
  if (method == QStringLiteral("NameHasOwner")) call << kSecretsName;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, answer = std::move(answer)] {
    watcher->deleteLater();
    answer(watcher->reply());
  });
}

}  // namespace

Credentials::Credentials(Engine& engine)
    : Credentials(engine, QDBusConnection::sessionBus(), SecretServiceCredentialStore::defaultService()) {}

Credentials::Credentials(Engine& engine, const QDBusConnection& bus, QString keyringService)
    : _engine(engine), _keyringService(std::move(keyringService)) {
  if (!bus.isConnected()) {
    // No session bus at all (a bare machine): decided now, answered later as ever.
    choose(Backend::file);
    return;
  }
  // A running keyring owns the name; one started on demand is listed as activatable.
  askBus(bus, QStringLiteral("NameHasOwner"), this, [this, bus](const QDBusMessage& owned) {
    if (owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool())
      return choose(Backend::secretService);
    askBus(bus, QStringLiteral("ListActivatableNames"), this, [this](const QDBusMessage& names) {
      const bool activatable = names.type() == QDBusMessage::ReplyMessage &&
                               names.arguments().value(0).toStringList().contains(kSecretsName);
      choose(activatable ? Backend::secretService : Backend::file);
    });
  });
}

Credentials::~Credentials() = default;

void Credentials::choose(Backend backend) {
  _backend = backend;
  if (backend == Backend::secretService)
    _store = std::make_unique<SecretServiceCredentialStore>(_keyringService);
  else
    _store = std::make_unique<FileCredentialStore>(FileCredentialStore::pathIn(_engine.dataDir()));
  logLine(QStringLiteral("[Credentials] 凭据保存在") + _store->describe());
  auto waiting = std::move(_waiting);
  _waiting.clear();
  for (auto& call : waiting) call(*_store);
  Q_EMIT backendChosen(backend);
}

void Credentials::whenChosen(std::function<void(CredentialStore&)> call) {
  if (_store) return call(*_store);
  _waiting.push_back(std::move(call));
}

// A call whose caller has gone still takes effect: only its answer is dropped.
template <class Answer>
std::pair<QObject*, std::function<void(Answer)>> Credentials::stillWanted(const QPointer<QObject>& context,
                                                                          bool hadContext,
                                                                          std::function<void(Answer)> done) {
  if (hadContext && !context) return {nullptr, {}};
  return {context.data(), std::move(done)};
}

void Credentials::read(const QString& key, QObject* context, std::function<void(CredentialRead)> done) {
  whenChosen([key, guard = QPointer(context), had = context != nullptr,
              done = std::move(done)](CredentialStore& store) mutable {
    auto [still, answer] = stillWanted(guard, had, std::move(done));
    store.read(key, still, std::move(answer));
  });
}

void Credentials::write(const QString& key, const QString& secret, QObject* context,
                        std::function<void(CredentialWrite)> done) {
  whenChosen([key, secret, guard = QPointer(context), had = context != nullptr,
              done = std::move(done)](CredentialStore& store) mutable {
    auto [still, answer] = stillWanted(guard, had, std::move(done));
    store.write(key, secret, still, std::move(answer));
  });
}

void Credentials::remove(const QString& key, QObject* context, std::function<void(CredentialWrite)> done) {
  whenChosen([key, guard = QPointer(context), had = context != nullptr,
              done = std::move(done)](CredentialStore& store) mutable {
    auto [still, answer] = stillWanted(guard, had, std::move(done));
    store.remove(key, still, std::move(answer));
  });
}
