#include "platform/json_file_preferences_store.h"

#include "utils/atomic_file.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

JsonFilePreferencesStore::JsonFilePreferencesStore(QString path, QObject* parent)
    : PreferencesStore(parent), _path(std::move(path)) {
  _writer.setMaxThreadCount(1);  // one writer keeps the writes in order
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
  QtConcurrent::run(&_writer, [path, bytes] {
    QString error;
    const bool ok = writeFileAtomically(path, bytes, &error);
    if (!ok) logLine(QStringLiteral("[Preferences] 写入 %1 失败: %2").arg(path, error));
    return ok;
  }).then(this, [dones = std::move(dones)](bool ok) {
    for (const auto& d : dones) d(ok);
  });
}

void JsonFilePreferencesStore::flush() {
  writeNow();
  _writer.waitForDone();
}
