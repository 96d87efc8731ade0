#include "platform/file_credential_store.h"

#include "utils/atomic_file.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

// The file as read: its secrets, or why it could not be used.
struct Contents {
  Json secrets = Json::object();
  QByteArray bytes;   // what the file held
  QString readError;  // the file is there but could not be read
  QString damage;     // the file was read but holds no object of texts
};

Contents load(const QString& path) {
  Contents contents;
  if (path.isEmpty()) {
    contents.readError = QStringLiteral("没有数据文件夹");
    return contents;
  }
  QFile file(path);
  if (!file.exists()) return contents;
  if (!file.open(QIODevice::ReadOnly)) {
    contents.readError = file.errorString();
    return contents;
  }
  contents.bytes = file.readAll();
  QString why;
  const auto parsed = json::parse(contents.bytes, &why);
  if (!parsed) {
    contents.damage = why;
  } else if (!parsed->is_object()) {
    contents.damage = QStringLiteral("not a JSON object");
  } else {
    for (const auto& [key, value] : parsed->items())
      if (!value.is_string()) contents.damage = QStringLiteral("the value of a key is not text");
    if (contents.damage.isEmpty()) contents.secrets = *parsed;
  }
  return contents;
}

// Copies of a damaged file made by older versions: they may hold secrets in
// the clear, so they go with the next change.
void removeOldCopies(const QString& path) {
  for (const char* suffix : {".corrupt", ".corrupt.1", ".corrupt.2"})
    if (const QString copy = path + QLatin1String(suffix); QFileInfo(copy).isFile()) QFile::remove(copy);
}

// A change to the file: the secrets with `change` applied, written whole. A
// damaged file starts afresh: what still reads of it would be secrets, and no
// copy of a secret is kept beside the file.
CredentialWrite change(const QString& path, const std::function<void(Json&)>& apply) {
  Contents contents = load(path);
  if (!contents.readError.isEmpty()) return {false, contents.readError};
  QString error;
  if (!makePrivateDirectory(QFileInfo(path).absolutePath(), &error)) return {false, error};
  if (!contents.damage.isEmpty())
    logLine(QStringLiteral("[Credentials] %1 已损坏 (%2)，已重新保存，其中的凭据需重新登录").arg(path, contents.damage));
  removeOldCopies(path);
  apply(contents.secrets);
  if (!writeFileAtomically(path, json::dumpBytes(contents.secrets), &error)) return {false, error};
  return {true, {}};
}

}  // namespace

FileCredentialStore::FileCredentialStore(QString path, QObject* parent)
    : CredentialStore(parent), _path(std::move(path)) {
  _worker.setMaxThreadCount(1);  // one call after another, in the order made
}

FileCredentialStore::~FileCredentialStore() { _worker.waitForDone(); }

QString FileCredentialStore::pathIn(const QString& dataDir) {
  return dataDir.isEmpty() ? QString() : dataDir + QStringLiteral("/credentials.json");
}

QString FileCredentialStore::describe() const { return QStringLiteral("仅本人可读的文件 ") + _path; }

template <class Result>
void FileCredentialStore::run(QObject* context, std::function<Result()> work, std::function<void(Result)> done) {
  QPointer<QObject> guard(context);
  const bool hasContext = context != nullptr;
  _worker.start([this, work = std::move(work), done = std::move(done), guard, hasContext]() mutable {
    Result result = work();
    // Queued to this store: never inside the call that asked, and dropped with the store.
    QMetaObject::invokeMethod(
        this,
        [done = std::move(done), result = std::move(result), guard, hasContext] {
          if (done && (!hasContext || guard)) done(result);
        },
        Qt::QueuedConnection);
  });
}

void FileCredentialStore::read(const QString& key, QObject* context, std::function<void(CredentialRead)> done) {
  run<CredentialRead>(
      context,
      [path = _path, key] {
        const Contents contents = load(path);
        if (!contents.readError.isEmpty())
          return CredentialRead{CredentialRead::Status::failed, {}, contents.readError};
        if (!contents.damage.isEmpty())
          return CredentialRead{
              CredentialRead::Status::failed, {}, QStringLiteral("凭据文件已损坏 (%1)").arg(contents.damage)};
        const auto it = contents.secrets.find(json::toStd(key));
        if (it == contents.secrets.end()) return CredentialRead{};
        return CredentialRead{CredentialRead::Status::found, json::toQ(it->get<std::string>()), {}};
      },
      std::move(done));
}

void FileCredentialStore::readAll(QObject* context, std::function<void(All)> done) {
  run<All>(
      context,
      [path = _path] {
        const Contents contents = load(path);
        All all;
        all.exists = QFileInfo::exists(path);
        if (!contents.readError.isEmpty()) all.error = contents.readError;
        else if (!contents.damage.isEmpty()) all.error = QStringLiteral("凭据文件已损坏 (%1)").arg(contents.damage);
        else
          for (const auto& [key, value] : contents.secrets.items())
            all.secrets.append({json::toQ(key), json::toQ(value.get<std::string>())});
        return all;
      },
      std::move(done));
}

void FileCredentialStore::write(const QString& key, const QString& secret, QObject* context,
                                std::function<void(CredentialWrite)> done) {
  run<CredentialWrite>(
      context,
      [path = _path, key, secret] {
        return change(path, [&](Json& secrets) { secrets[json::toStd(key)] = json::toStd(secret); });
      },
      std::move(done));
}

void FileCredentialStore::writeAll(QList<QPair<QString, QString>> secrets, QObject* context,
                                   std::function<void(CredentialWrite)> done) {
  run<CredentialWrite>(
      context,
      [path = _path, secrets = std::move(secrets)] {
        return change(path, [&](Json& all) {
          for (const auto& [key, secret] : secrets) all[json::toStd(key)] = json::toStd(secret);
        });
      },
      std::move(done));
}

void FileCredentialStore::remove(const QString& key, QObject* context, std::function<void(CredentialWrite)> done) {
  run<CredentialWrite>(
      context,
      [path = _path, key] {
        // Nothing to write when the key is not there (or there is no file).
        const Contents contents = load(path);
        if (contents.readError.isEmpty() && contents.damage.isEmpty() && !contents.secrets.contains(json::toStd(key)))
          return CredentialWrite{true, {}};
        return change(path, [&](Json& secrets) { secrets.erase(json::toStd(key)); });
      },
      std::move(done));
}
