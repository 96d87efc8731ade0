#include "note/note_draft_store.h"

#include "engine/background.h"
#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace {

NoteDraftError noteDraftError(NoteDraftError::Kind kind, QString message) { return NoteDraftError{kind, std::move(message)}; }

bool noteDraftFail(NoteDraftError* out, NoteDraftError error) {
  if (out) *out = std::move(error);
  return false;
}

// Writes and flushes `bytes` to a new file at `path` (0600).
bool noteWriteSynced(const QString& path, const QByteArray& bytes, QString* error) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = QString::fromLocal8Bit(std::strerror(errno));
      ::close(fd);
      return false;
    }
    written += n;
  }
  if (::fsync(fd) != 0) {
    *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return false;
  }
  return ::close(fd) == 0;
}

// "<account>_" prefix and ".json" or ".json.tmp" suffix.
bool noteIsAccountDraft(const QString& name, const QString& prefix) {
  return name.startsWith(prefix) && (name.endsWith(QLatin1String(".json")) || name.endsWith(QLatin1String(".json.tmp")));
}

QStringList noteDraftNames(const QString& dataDir, qint64 accountId) {
  const QDir folder(QDir(dataDir).filePath(QString::fromLatin1(NoteDraftStore::folderName)));
  if (!folder.exists()) return {};
  const QString prefix = QString::number(accountId) + u'_';
  QStringList out;
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
    if (noteIsAccountDraft(name, prefix)) out << name;
  return out;
}

}  // namespace

QString NoteDraftStore::fileName(qint64 accountId, qint64 noteId, const DateTime& createdAt) {
  return QString::number(accountId) + u'_' + QString::number(noteId) + u'_' +
         QString::number(createdAt.millisecondsSinceEpoch()) + QStringLiteral(".json");
}

NoteDraftStore NoteDraftStore::forNote(const QString& dataDir, qint64 accountId, qint64 noteId,
                                       const DateTime& createdAt) {
  return NoteDraftStore(QDir(dataDir).filePath(QString::fromLatin1(folderName) + u'/' +
                                               fileName(accountId, noteId, createdAt)));
}

std::optional<Json> NoteDraftStore::read(NoteDraftError* error) const {
  QFile file(_path);
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) {
    noteDraftFail(error, noteDraftError(NoteDraftError::Kind::io, file.errorString()));
    return std::nullopt;
  }
  QString why;
  const auto parsed = json::parse(file.readAll(), &why);
  if (!parsed) {
    noteDraftFail(error, noteDraftError(NoteDraftError::Kind::format, why));
    return std::nullopt;
  }
  if (!parsed->is_object()) {
    noteDraftFail(error, noteDraftError(NoteDraftError::Kind::type, QStringLiteral("draft is not a JSON object")));
    return std::nullopt;
  }
  const auto version = parsed->find("version");
  const auto delta = parsed->find("delta");
  if (version == parsed->end() || !version->is_number_integer() || version->get<qint64>() != 1 ||
      delta == parsed->end() || !delta->is_array()) {
    noteDraftFail(error, noteDraftError(NoteDraftError::Kind::format, QString::fromUtf8(formatMessage)));
    return std::nullopt;
  }
  return *delta;
}

bool NoteDraftStore::write(const Json& delta, const DateTime& now, NoteDraftError* error) const {
  QString why;
  if (!makePrivatePath(QFileInfo(_path).absolutePath(), &why))
    return noteDraftFail(error, noteDraftError(NoteDraftError::Kind::io, why));
  if (QFile::exists(_path)) {
    NoteDraftError readError;
    const auto existing = read(&readError);
    if (!existing && QFile::exists(_path)) {
      // A draft is never replaced unseen: a foreign or broken one is kept aside.
      if (readError.kind == NoteDraftError::Kind::io) return noteDraftFail(error, readError);
      if (!preserveUnreadable(now, &why)) return noteDraftFail(error, noteDraftError(NoteDraftError::Kind::io, why));
    }
  }
  Json document(Json::value_t::object);
  document["version"] = 1;
  document["delta"] = delta;
  const QString temporary = _path + QStringLiteral(".tmp");
  if (!noteWriteSynced(temporary, json::dumpBytes(document), &why))
    return noteDraftFail(error, noteDraftError(NoteDraftError::Kind::io, why));
  std::error_code ec;
  std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(_path).toStdString(), ec);
  if (ec) return noteDraftFail(error, noteDraftError(NoteDraftError::Kind::io, QString::fromStdString(ec.message())));
  return true;
}

bool NoteDraftStore::removeIfMatches(const Json& delta, NoteDraftError* error) const {
  NoteDraftError readError;
  const auto stored = read(&readError);
  if (!stored) {
    if (QFile::exists(_path)) return noteDraftFail(error, readError);
    return false;
  }
  if (json::dump(*stored) != json::dump(delta)) return false;
  if (!QFile::exists(_path)) return false;
  QFile file(_path);
  if (!file.remove()) return noteDraftFail(error, noteDraftError(NoteDraftError::Kind::io, file.errorString()));
  return true;
}

bool NoteDraftStore::preserveUnreadable(const DateTime& now, QString* error) const {
  if (!QFile::exists(_path)) return true;
  const QString copy = _path + QStringLiteral(".unreadable.") + QString::number(now.microsecondsSinceEpoch());
  QFile file(_path);
  if (file.copy(copy)) return true;
  if (error) *error = file.errorString();
  return false;
}

QSet<QString> NoteDraftStore::noteIdsForAccountNow(const QString& dataDir, qint64 accountId) {
  QSet<QString> ids;
  for (const QString& name : noteDraftNames(dataDir, accountId)) {
    const QStringList parts = name.split(u'_');
    bool ok = false;
    if (parts.size() >= 3) (void)parts[1].toLongLong(&ok);
    if (ok) ids.insert(parts[1]);
  }
  return ids;
}

bool NoteDraftStore::hasDraftsForAccountNow(const QString& dataDir, qint64 accountId) {
  return !noteDraftNames(dataDir, accountId).isEmpty();
}

void NoteDraftStore::noteIdsForAccount(QObject* context, const QString& dataDir, qint64 accountId,
                                       std::function<void(QSet<QString>)> done) {
  runInBackground(context, [dataDir, accountId] { return noteIdsForAccountNow(dataDir, accountId); }, std::move(done));
}

void NoteDraftStore::hasDraftsForAccount(QObject* context, const QString& dataDir, qint64 accountId,
                                         std::function<void(bool)> done) {
  runInBackground(context, [dataDir, accountId] { return hasDraftsForAccountNow(dataDir, accountId); }, std::move(done));
}
