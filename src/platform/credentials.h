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
class FileCredentialStore;

// The engine's keeper of secrets (engine.get<Credentials>()): the desktop's
// Secret Service when the session bus has one (running or started on demand)
// and it takes a trial secret. Without one, the file in the data folder when
// it is there (the user chose it, or an earlier version kept it), else memory:
// the secrets then last while the app runs, the user is told once, and may
// choose the file instead. The choice is made once, at the first call the
// keyring may be asked for, without waiting on the bus or the disk, and logged
// once; calls made before it wait and then go in order. Secrets the file holds
// move into a keyring that is there at a later start.
//
// The keyring is not asked (nor the bus) until `mayAskKeyring` says so: the
// user has accepted the policies. Until then reads answer from the credential
// file (missing when there is none) and writes and removes wait, so that a
// first start shows no unlock prompt of the keyring before the consent.
class Credentials final : public QObject {
  Q_OBJECT

 public:
  enum class Backend { undecided, secretService, file, memory };

  explicit Credentials(Engine& engine);
  // On a bus of the caller's (tests); a disconnected one means no Secret Service.
  Credentials(Engine& engine, const QDBusConnection& bus, QString keyringService);
  ~Credentials() override;

  // Puts `keyring` where the desktop's keyring would be (a stand-in, in tests),
  // to be tried as that one is when the choice is made. Call before any call.
  void useKeyring(std::unique_ptr<CredentialStore> keyring);

  // Whether the keyring may be asked now (the policies are accepted).
  std::function<bool()> mayAskKeyring = [] { return true; };
  // The keyring may be asked from now on: calls that wait for it go on.
  void keyringAllowed();
  // A screen about to store a secret has the choice made now (when the keyring
  // may be asked), so that it can say where the secret will go.
  void chooseNow();

  [[nodiscard]] Backend backend() const { return _backend; }
  // Whether what is stored now is there at the next start (not while undecided).
  [[nodiscard]] bool lastsAcrossRuns() const {
    return _backend == Backend::secretService || _backend == Backend::file;
  }
  // The store in use; null while undecided.
  [[nodiscard]] CredentialStore* store() const { return _store.get(); }

  // The user's choice while secrets live in memory: they go into the file, and
  // stay there from now on and at later starts without a keyring. Calls made
  // meanwhile wait. Answers on a later turn, unless `context` is gone.
  void keepInFile(QObject* context, std::function<void(CredentialWrite)> done);
  // True the first time it is asked while secrets live only in memory, else
  // false: the screen that gets it tells the user, so the user is told once.
  [[nodiscard]] bool takeMemoryNotice();

  // As CredentialStore's calls.
  void read(const QString& key, QObject* context, std::function<void(CredentialRead)> done);
  void write(const QString& key, const QString& secret, QObject* context, std::function<void(CredentialWrite)> done);
  void remove(const QString& key, QObject* context, std::function<void(CredentialWrite)> done);

 Q_SIGNALS:
  void backendChosen(Credentials::Backend backend);

 private:
  // A keyring counts once it stores a trial secret and lets it go again; one
  // that refuses counts as none (the file).
  void tryKeyring(std::unique_ptr<CredentialStore> keyring);
  // Starts the choice once the keyring may be asked: the stand-in, or the
  // bus's Secret Service.
  void chooseWhenAllowed();
  void dropCandidate();
  // No usable keyring: the file when it is there, else memory.
  void chooseWithoutKeyring();
  // Takes the secrets of the file into the keyring tried (queued there before
  // any other call), and then chooses it; each leaves the file once stored.
  void moveFileIntoCandidate();
  // The store in use from now on: `store`, or one of `backend`'s kind.
  void choose(Backend backend, std::unique_ptr<CredentialStore> store = nullptr);
  void whenChosen(std::function<void(CredentialStore&)> call);
  template <class Answer>
  static std::pair<QObject*, std::function<void(Answer)>> stillWanted(const QPointer<QObject>& context, bool hadContext,
                                                                      std::function<void(Answer)> done);

  Engine& _engine;
  QDBusConnection _bus;
  QString _keyringService;
  std::unique_ptr<CredentialStore> _standIn;
  bool _choosing = false;  // the choice has started (it is made once)
  // Where reads are answered until the keyring may be asked.
  std::unique_ptr<FileCredentialStore> _beforeConsent;
  Backend _backend = Backend::undecided;
  quint64 _decision = 0;  // a later decision drops the answers of an earlier one
  std::unique_ptr<CredentialStore> _store;
  std::unique_ptr<CredentialStore> _candidate;  // the keyring being tried
  // The file whose secrets move into the keyring chosen instead.
  std::unique_ptr<FileCredentialStore> _leavingFile;
  // The file looked at for lack of a keyring, and the one memory's secrets go
  // into at the user's choice (with the memory they leave, until they are in).
  std::unique_ptr<FileCredentialStore> _file;
  std::unique_ptr<CredentialStore> _leavingMemory;
  bool _memoryNoticeTaken = false;
  std::vector<std::function<void(CredentialStore&)>> _waiting;
};
