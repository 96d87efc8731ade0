#include "platform/json_file_preferences_store.h"

#include "engine/background.h"
#include "utils/atomic_file.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Moves `<file>.corrupt` to `.corrupt.1` and so on, dropping the oldest, so a
// second damaged file does not replace the first one's copy.
void rotateCorruptCopies(const QString& copy) {
  const auto generation = [&copy](int n) { return n == 0 ? copy : copy + u'.' + QString::number(n); };
  QFile::remove(generation(JsonFilePreferencesStore::corruptGenerations - 1));
  for (int n = JsonFilePreferencesStore::corruptGenerations - 2; n >= 0; --n)
    if (QFile::exists(generation(n))) QFile::rename(generation(n), generation(n + 1));
}

// The temporary files of writes a kill cut short ("preferences.json.Ab12Cd").
void removeStaleTemporaries(const QString& path) {
  const QFileInfo info(path);
  const QRegularExpression temporary(QStringLiteral("^") + QRegularExpression::escape(info.fileName()) +
                                     QStringLiteral("\\.[A-Za-z0-9]{6}$"));
  QDir dir = info.dir();
  for (const QString& name : dir.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
    if (!temporary.match(name).hasMatch()) continue;
    if (dir.remove(name)) logLine(QStringLiteral("[Preferences] 已清理未完成的临时文件 ") + dir.filePath(name));
  }
}

}  // namespace

JsonFilePreferencesStore::JsonFilePreferencesStore(QString path, QObject* parent)
    : PreferencesStore(parent), _path(std::move(path)) {
  _writer.setMaxThreadCount(1);  // one writer keeps the writes in order
  // Settings and account state are the user's alone.
  QString folderError;
  if (!makePrivateDirectory(QFileInfo(_path).absolutePath(), &folderError))
    logLine(QStringLiteral("[Preferences] ") + folderError);
  removeStaleTemporaries(_path);
  QFile file(_path);
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    logLine(QStringLiteral("[Preferences] 无法读取 %1: %2").arg(_path, file.errorString()));
    return;
  }
  const QByteArray bytes = file.readAll();
  QString why;
  const auto parsed = json::parse(bytes, &why);
  if (parsed && parsed->is_object()) {
    _values = *parsed;
    return;
  }
  const QString copy = _path + QStringLiteral(".corrupt");
  rotateCorruptCopies(copy);
  QString error;
  const bool saved = writeFileAtomically(copy, bytes, &error);
  if (parsed) why = QStringLiteral("not a JSON object");
  logLine(QStringLiteral("[Preferences] %1 无法解析 (%2)，以空设置启动%3")
              .arg(_path, why, saved ? QStringLiteral("，原文件已备份为 ") + copy : QStringLiteral("，备份失败: ") + error));
}

JsonFilePreferencesStore::~JsonFilePreferencesStore() { flush(); }

QString JsonFilePreferencesStore::defaultPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/cn.morvane.tavurion/preferences.json");
}

void JsonFilePreferencesStore::persist(Done done) {
  if (done) _pending.push_back(std::move(done));
  if (_scheduled) return;
  _scheduled = true;
  QTimer::singleShot(0, this, [this] { writeNow(); });
}

void JsonFilePreferencesStore::writeNow() {
  if (!_scheduled) return;
  _scheduled = false;
  QByteArray bytes = QByteArray::fromStdString(_values.dump(2, ' ', false, Json::error_handler_t::replace));
  auto dones = std::move(_pending);
  _pending.clear();
  QString path = _path;
  runInBackground(
      this,
      [path, bytes] {
        QString error;
        const bool ok = writeFileAtomically(path, bytes, &error);
        if (!ok) logLine(QStringLiteral("[Preferences] 写入 %1 失败: %2").arg(path, error));
        return ok;
      },
      [this, dones = std::move(dones)](bool ok) {
        _lastWriteFailed = !ok;
        for (const auto& d : dones) d(ok);
      },
      &_writer);
}

void JsonFilePreferencesStore::confirmStored(Done done) {
  if (_scheduled || _lastWriteFailed) {
    persist(std::move(done));
    return;
  }
  if (!done) return;
  // After the writes already on their way, which the single writer runs in order; the
  // answer comes on a later turn.
  runInBackground(this, [] {}, [this, done = std::move(done)] { done(!_lastWriteFailed); }, &_writer);
}

void JsonFilePreferencesStore::flush() {
  writeNow();
  _writer.waitForDone();
}
