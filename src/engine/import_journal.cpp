#include "engine/import_journal.h"

#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "utils/atomic_file.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QUuid>

ImportJournal::ImportJournal(Engine& engine)
    : _folder(QDir(engine.dataDir()).filePath(QStringLiteral("imports"))), _engine(engine) {}

QString ImportJournal::begin(const QString& what, qsizetype count) {
  const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json");
  const Json mark{{"what", what.toStdString()}, {"count", count}};
  QString error;
  // A few bytes, written before the import's one transaction begins.
  if (!writeFileAtomically(QDir(_folder).filePath(name), QByteArray::fromStdString(mark.dump()), &error)) {
    logLine(QStringLiteral("[ImportJournal] 导入标记写入失败: ") + error);
    return {};
  }
  return name;
}

void ImportJournal::end(const QString& mark) {
  if (!mark.isEmpty()) QFile::remove(QDir(_folder).filePath(mark));
}

QString ImportJournal::cutShortText(const QString& what, qsizetype count) {
  // Killed before its commit, none was stored; in the instant after it, all
  // were: never a part.
  return QStringLiteral("上次导入 %1 条%2时程序意外退出：这次导入要么全部保存，要么一条也没有保存，请查看后再决定是否重新导入。")
      .arg(count)
      .arg(what);
}

void ImportJournal::reportCutShort() {
  const QDir folder(_folder);
  for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
    QFile file(folder.filePath(name));
    const std::optional<Json> mark = file.open(QIODevice::ReadOnly) ? json::parse(QString::fromUtf8(file.readAll())) : std::nullopt;
    file.close();
    if (mark && mark->is_object())
      _engine.get<DataAlerts>().raise(cutShortText(json::getString(*mark, "what"), mark->value("count", qint64(0))));
    QFile::remove(folder.filePath(name));
  }
}
