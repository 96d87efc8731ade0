#include "engine/import_journal.h"

#include "engine/background.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "utils/atomic_file.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <utility>

ImportJournal::ImportJournal(Engine& engine)
    : _folder(QDir(engine.dataDir()).filePath(QStringLiteral("imports"))),
      _runPrefix(QUuid::createUuid().toString(QUuid::WithoutBraces) + u'-'),
      _engine(engine) {
  _files.setMaxThreadCount(1);
}

ImportJournal::~ImportJournal() { _files.waitForDone(); }

void ImportJournal::begin(const QString& what, qsizetype count, std::function<void(QString mark)> marked) {
  const QString name = _runPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json");
  const QByteArray mark = QByteArray::fromStdString(Json{{"what", what.toStdString()}, {"count", count}}.dump());
  // A few bytes, written before the import's one transaction begins.
  runInBackground(
      &_context,
      [path = QDir(_folder).filePath(name), mark] {
        QString error;
        return writeFileAtomically(path, mark, &error) ? QString() : error;
      },
      [name, marked = std::move(marked)](const QString& error) {
        if (!error.isEmpty()) logLine(QStringLiteral("[ImportJournal] 导入标记写入失败: ") + error);
        marked(error.isEmpty() ? name : QString());
      },
      &_files);
}

void ImportJournal::end(const QString& mark) {
  if (mark.isEmpty()) return;
  runInBackground(&_context, [path = QDir(_folder).filePath(mark)] { QFile::remove(path); }, [] {}, &_files);
}

QString ImportJournal::cutShortText(const QString& what, qsizetype count) {
  // Killed before its commit, none was stored; in the instant after it, all
  // were: never a part.
  return QStringLiteral("上次导入 %1 条%2时程序意外退出：这次导入要么全部保存，要么一条也没有保存，请查看后再决定是否重新导入。")
      .arg(count)
      .arg(what);
}

void ImportJournal::reportCutShort(std::function<void()> done) {
  runInBackground(
      &_context,
      [folder = _folder, ours = _runPrefix] {
        const QDir dir(folder);
        QStringList told;
        for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
          if (name.startsWith(ours)) continue;  // an import of this run, on its way
          QFile file(dir.filePath(name));
          const std::optional<Json> mark =
              file.open(QIODevice::ReadOnly) ? json::parse(QString::fromUtf8(file.readAll())) : std::nullopt;
          file.close();
          if (mark && mark->is_object())
            told << cutShortText(json::getString(*mark, "what"), mark->value("count", qint64(0)));
          QFile::remove(dir.filePath(name));
        }
        return told;
      },
      [this, done = std::move(done)](const QStringList& told) {
        for (const QString& text : told) _engine.get<DataAlerts>().raise(text);
        if (done) done();
      },
      &_files);
}
