#include "platform/credentials.h"

#include "engine/engine.h"
#include "platform/file_credential_store.h"
#include "platform/memory_credential_store.h"
#include "platform/secret_service_credential_store.h"
#include "utils/log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUuid>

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
    : _engine(engine), _bus(bus), _keyringService(std::move(keyringService)) {}

Credentials::~Credentials() = default;

void Credentials::useKeyring(std::unique_ptr<CredentialStore> keyring) {
  ++_decision;
  _backend = Backend::undecided;
  _store.reset();
  _choosing = false;
  if (_file) _file.release()->deleteLater();
  _standIn = std::move(keyring);
  if (!_waiting.empty()) chooseWhenAllowed();
}

void Credentials::keyringAllowed() {
  if (!_waiting.empty()) chooseWhenAllowed();
}

void Credentials::chooseNow() { chooseWhenAllowed(); }

void Credentials::chooseWhenAllowed() {
  if (_choosing || _store || (mayAskKeyring && !mayAskKeyring())) return;
  _choosing = true;
  if (_standIn) return tryKeyring(std::move(_standIn));
  if (!_bus.isConnected()) {
    // No session bus at all (a bare machine): no keyring.
    chooseWithoutKeyring();
    return;
  }
  // A running keyring owns the name; one started on demand is listed as activatable.
  const quint64 decision = _decision;
  const auto found = [this, decision](bool keyring) {
    if (decision != _decision) return;
    if (!keyring) return chooseWithoutKeyring();
    tryKeyring(std::make_unique<SecretServiceCredentialStore>(_keyringService));
  };
  askBus(_bus, QStringLiteral("NameHasOwner"), this, [this, found](const QDBusMessage& owned) {
    if (owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool()) return found(true);
    askBus(_bus, QStringLiteral("ListActivatableNames"), this, [found](const QDBusMessage& names) {
      found(names.type() == QDBusMessage::ReplyMessage &&
            names.arguments().value(0).toStringList().contains(kSecretsName));
    });
  });
}

void Credentials::dropCandidate() {
  // Later: the store may be the sender of the answer being handled.
  if (_candidate) _candidate.release()->deleteLater();
}

void Credentials::tryKeyring(std::unique_ptr<CredentialStore> keyring) {
  // A keyring without a collection to keep secrets in (gnome-keyring started
  // without a "login" one) answers every write with an error.
  dropCandidate();
  _candidate = std::move(keyring);
  CredentialStore* candidate = _candidate.get();
  const QString key = QStringLiteral("oruvelia_probe");
  const quint64 decision = _decision;
  candidate->write(key, QUuid::createUuid().toString(QUuid::WithoutBraces), this,
                   [this, decision, candidate, key](CredentialWrite written) {
                     if (decision != _decision) return;
                     if (!written.ok) {
                       logLine(QStringLiteral("[Credentials] 钥匙环无法保存凭据，不使用它: ") + written.error);
                       dropCandidate();
                       return chooseWithoutKeyring();
                     }
                     candidate->remove(key, this, [this, decision](CredentialWrite removed) {
                       if (decision != _decision) return;
                       if (!removed.ok) {
                         logLine(QStringLiteral("[Credentials] 钥匙环无法删除凭据，不使用它: ") + removed.error);
                         dropCandidate();
                         return chooseWithoutKeyring();
                       }
                       moveFileIntoCandidate();
                     });
                   });
}

void Credentials::moveFileIntoCandidate() {
  const quint64 decision = _decision;
  _leavingFile = std::make_unique<FileCredentialStore>(FileCredentialStore::pathIn(_engine.dataDir()));
  FileCredentialStore* file = _leavingFile.get();
  file->readAll(this, [this, decision, file](FileCredentialStore::All all) {
    if (decision != _decision || !_candidate) return;
    CredentialStore& keyring = *_candidate;
    if (!all.error.isEmpty() && QFileInfo::exists(file->path()))
      logLine(QStringLiteral("[Credentials] 凭据文件未能读取，其中的凭据未移入钥匙环: ") + all.error);
    if (!all.secrets.isEmpty())
      logLine(QStringLiteral("[Credentials] 凭据文件中的 %1 项凭据移入钥匙环").arg(all.secrets.size()));
    // Each secret leaves the file once the keyring holds it; the file goes
    // once it holds nothing more.
    auto left = std::make_shared<qsizetype>(all.secrets.size() + 1);
    const auto settled = [file, left] {
      if (--*left != 0) return;
      file->readAll(file, [file](FileCredentialStore::All rest) {
        if (rest.error.isEmpty() && rest.secrets.isEmpty()) QFile::remove(file->path());
      });
    };
    for (const auto& [key, secret] : std::as_const(all.secrets))
      keyring.write(key, secret, this, [file, key, settled](CredentialWrite w) {
        if (!w.ok) {
          logLine(QStringLiteral("[Credentials] 凭据未能移入钥匙环，仍留在文件中: ") + w.error);
          return settled();
        }
        file->remove(key, file, [settled](CredentialWrite) { settled(); });
      });
    if (all.exists && all.error.isEmpty()) settled();
    choose(Backend::secretService, std::move(_candidate));
  });
}

void Credentials::chooseWithoutKeyring() {
  const quint64 decision = _decision;
  _file = std::make_unique<FileCredentialStore>(FileCredentialStore::pathIn(_engine.dataDir()));
  FileCredentialStore* file = _file.get();
  file->readAll(this, [this, decision, file](FileCredentialStore::All all) {
    if (decision != _decision || _file.get() != file) return;
    if (all.exists) return choose(Backend::file, std::move(_file));
    // Later: the file is the sender of this answer.
    _file.release()->deleteLater();
    choose(Backend::memory);
  });
}

void Credentials::keepInFile(QObject* context, std::function<void(CredentialWrite)> done) {
  const auto answerLater = [guard = QPointer(context), had = context != nullptr, done](CredentialWrite w) {
    QTimer::singleShot(0, [guard, had, done, w] {
      if (done && (!had || guard)) done(w);
    });
  };
  if (_backend != Backend::memory)
    return answerLater(_backend == Backend::file ? CredentialWrite{true, {}}
                                                 : CredentialWrite{false, QStringLiteral("凭据不在内存中")});
  const auto secrets = static_cast<MemoryCredentialStore&>(*_store).all();
  // Calls wait until the secrets are in the file, or back in memory.
  _backend = Backend::undecided;
  _leavingMemory = std::move(_store);
  _file = std::make_unique<FileCredentialStore>(FileCredentialStore::pathIn(_engine.dataDir()));
  FileCredentialStore* file = _file.get();
  const quint64 decision = _decision;
  file->writeAll(secrets, this, [this, decision, file, answerLater](CredentialWrite written) {
    if (decision != _decision || _file.get() != file) return;
    if (written.ok) {
      _leavingMemory.reset();
      choose(Backend::file, std::move(_file));
    } else {
      logLine(QStringLiteral("[Credentials] 凭据未能保存到文件，仍只在内存中: ") + written.error);
      _file.release()->deleteLater();
      choose(Backend::memory, std::move(_leavingMemory));
    }
    answerLater(written);
  });
}

bool Credentials::takeMemoryNotice() {
  if (_backend != Backend::memory || _memoryNoticeTaken) return false;
  _memoryNoticeTaken = true;
  return true;
}

void Credentials::choose(Backend backend, std::unique_ptr<CredentialStore> store) {
  _backend = backend;
  if (store)
    _store = std::move(store);
  else if (backend == Backend::memory)
    _store = std::make_unique<MemoryCredentialStore>();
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
  chooseWhenAllowed();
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
  // Before the consent, with nothing waiting to go first: what the file holds.
  if (!_store && !_choosing && _waiting.empty() && mayAskKeyring && !mayAskKeyring()) {
    if (!_beforeConsent)
      _beforeConsent = std::make_unique<FileCredentialStore>(FileCredentialStore::pathIn(_engine.dataDir()));
    return _beforeConsent->read(key, context, std::move(done));
  }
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
