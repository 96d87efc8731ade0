#include "todo/todo_csv_transfer.h"

#include "engine/engine.h"
#include "engine/import_journal.h"

#include "todo/list/todo_list_item.h"
#include "todo/tag/todo_tag.h"
#include "todo/todo_csv.h"
#include "todo/todo_manager.h"
#include "utils/picked_file.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStringDecoder>


namespace TodoCsvTransfer {

QString suggestedFileName(const DateTime& now) {
  const auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
  return QStringLiteral("待办_") + QString::number(now.year()).rightJustified(4, u'0') + two(now.month()) + two(now.day()) +
         QStringLiteral(".csv");
}

QString withCsvExtension(const QString& path) {
  return path.endsWith(QLatin1String(".csv"), Qt::CaseSensitive) ? path : path + QStringLiteral(".csv");
}

QByteArray exportBytes(const QList<TodoItem>& todos, const TodoTagManager& tags, const TodoAccountManager& accounts) {
  return (QString(QChar(0xFEFF)) + TodoCsv::exportTodos(todos, tags, accounts)).toUtf8();
}

QString writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(bytes) != bytes.size()) return file.errorString();
  return file.commit() ? QString() : file.errorString();
}

ReadResult readFile(const QString& path, const QList<TodoTag>& tags, const QList<TodoListItem>& lists) {
  ReadResult r;
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    r.outcome = ReadOutcome::missingFile;
    return r;
  }
  const PickedFileBytes file =
      picked_file::read(path, {maxFileBytes, picked_file::tooLargeText(maxFileBytes, QStringLiteral("CSV"))});
  if (!file.ok()) {
    r.outcome = file.failure == PickedFileBytes::Failure::tooLarge ? ReadOutcome::tooLarge : ReadOutcome::failed;
    r.error = file.error;
    return r;
  }
  const QByteArray& bytes = file.bytes;
  auto decode = QStringDecoder(QStringDecoder::Utf8);
  const QString text = decode(bytes);
  if (decode.hasError()) {
    r.outcome = ReadOutcome::failed;
    r.error = QStringLiteral("文件不是 UTF-8 编码");
    return r;
  }
  try {
    r.todos = TodoCsv::parse(text, tags, lists, nullptr, maxTodos);
  } catch (const TodoCsvParseException&) {
    r.outcome = ReadOutcome::missingTitleColumn;
  } catch (const TodoCsvTooManyRows& e) {
    r.outcome = ReadOutcome::tooLarge;
    r.error = QStringLiteral("一次最多导入 %1 条待办，请拆分文件后重试。").arg(e.limit);
  } catch (const std::exception& e) {
    r.outcome = ReadOutcome::failed;
    r.error = QString::fromUtf8(e.what());
  }
  return r;
}

void addAll(Engine& engine, const QList<TodoItem>& todos, std::function<void(int added, QString error)> done) {
  const int count = int(todos.size());
  auto& journal = engine.get<ImportJournal>();
  QPointer<TodoManager> store(&engine.get<TodoManager>());
  journal.begin(QStringLiteral("待办"), count, [&journal, store, todos, count, done = std::move(done)](const QString& mark) {
    if (!store) return;
    store->saveTodosTogether(todos, {}, {}, [&journal, mark, count, done](const QString& error) {
      journal.end(mark);
      done(error.isEmpty() ? count : 0, error);
    });
  });
}

}  // namespace TodoCsvTransfer
