#include "platform/memory_credential_store.h"

#include <QPointer>
#include <QTimer>

QString MemoryCredentialStore::describe() const { return QStringLiteral("内存中，应用退出后不再保留"); }

// A call takes effect at once and answers on a later turn, as the interface says.
template <class Answer>
void MemoryCredentialStore::answer(QObject* context, std::function<void(Answer)> done, Answer value) {
  if (!done) return;
  QTimer::singleShot(0, this, [guard = QPointer(context), had = context != nullptr, done = std::move(done),
                               value = std::move(value)] {
    if (!had || guard) done(value);
  });
}

void MemoryCredentialStore::read(const QString& key, QObject* context, std::function<void(CredentialRead)> done) {
  const auto it = _secrets.constFind(key);
  answer(context, std::move(done),
         it == _secrets.cend() ? CredentialRead{} : CredentialRead{CredentialRead::Status::found, *it, {}});
}

void MemoryCredentialStore::write(const QString& key, const QString& secret, QObject* context,
                                  std::function<void(CredentialWrite)> done) {
  _secrets.insert(key, secret);
  answer(context, std::move(done), CredentialWrite{true, {}});
}

void MemoryCredentialStore::remove(const QString& key, QObject* context, std::function<void(CredentialWrite)> done) {
  _secrets.remove(key);
  answer(context, std::move(done), CredentialWrite{true, {}});
}

QList<QPair<QString, QString>> MemoryCredentialStore::all() const {
  QList<QPair<QString, QString>> out;
  for (auto it = _secrets.cbegin(); it != _secrets.cend(); ++it) out.append({it.key(), it.value()});
  return out;
}
