#pragma once

#include "platform/credential_store.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Engine;

// The engine's keeper of secrets (engine.get<Credentials>()): the desktop's
// Secret Service when the session bus has one (running or started on demand),
// else the file in the data folder. The choice is made once, without waiting on
// the bus, and logged once; calls made before it wait and then go in order.
class Credentials final : public QObject {
  Q_OBJECT

 public:
  enum class Backend { undecided, secretService, file };

  explicit Credentials(Engine& engine);
  // On a bus of the caller's (tests); a disconnected one means no Secret Service.
  Credentials(Engine& engine, const QDBusConnection& bus, QString keyringService);
  ~Credentials() override;

  [[nodiscard]] Backend backend() const { return _backend; }
  // The store in use; null while undecided.
  [[nodiscard]] CredentialStore* store() const { return _store.get(); }

  // As CredentialStore's calls.
  void read(const QString& key, QObject* context, std::function<void(CredentialRead)> done);
  void write(const QString& key, const QString& secret, QObject* context, std::function<void(CredentialWrite)> done);
  void remove(const QString& key, QObject* context, std::function<void(CredentialWrite)> done);

 Q_SIGNALS:
  void backendChosen(Credentials::Backend backend);

 private:
  void choose(Backend backend);
  void whenChosen(std::function<void(CredentialStore&)> call);
  template <class Answer>
  static std::pair<QObject*, std::function<void(Answer)>> stillWanted(const QPointer<QObject>& context, bool hadContext,
                                                                      std::function<void(Answer)> done);

  Engine& _engine;
  QString _keyringService;
  Backend _backend = Backend::undecided;
  std::unique_ptr<CredentialStore> _store;
  std::vector<std::function<void(CredentialStore&)>> _waiting;
};
