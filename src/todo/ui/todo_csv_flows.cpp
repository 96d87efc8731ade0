#include "todo/ui/todo_csv_flows.h"

#include "common/ui/file_dialogs.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_loading_overlay.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_csv_transfer.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <QPointer>
#include <QStandardPaths>

namespace {

void standardSavePath(QWidget* context, const QString& suggestedName, TodoCsvDialogs::PathDone done) {
  FileDialogs::chooseFor(context,
                         {.kind = FileKind::table, .title = QStringLiteral("导出待办"), .save = true,
                          .suggestedName = suggestedName, .nameFilters = {QStringLiteral("CSV (*.csv)")}},
                         std::move(done));
}

void standardOpenPath(QWidget* context, TodoCsvDialogs::PathDone done) {
  FileDialogs::chooseFor(
      context, {.kind = FileKind::table, .title = QStringLiteral("导入待办"), .nameFilters = {QStringLiteral("CSV (*.csv)")}},
      std::move(done));
}

}  // namespace

void exportTodosToCsv(Engine& engine, QWidget* context, const QList<TodoItem>& todos, std::function<void(bool)> done) {
  const QByteArray bytes =
      TodoCsvTransfer::exportBytes(todos, engine.get<TodoTagManager>(), engine.get<TodoAccountManager>());
  const QString suggested = TodoCsvTransfer::suggestedFileName(DateTime::now(engine.clock()));
  auto& dialogs = engine.get<TodoCsvDialogs>();
  auto pick = dialogs.pickSavePath ? dialogs.pickSavePath : standardSavePath;
  Engine* e = &engine;
  QPointer<QWidget> guard(context);
  pick(context, suggested, [e, guard, bytes, done](std::optional<QString> path) {
    if (!path || !guard) return;
    const QString target = TodoCsvTransfer::withCsvExtension(*path);
    runInBackground(
        guard.data(), [target, bytes] { return TodoCsvTransfer::writeFile(target, bytes); },
        [e, guard, done](const QString& error) {
          auto& feedback = e->get<AdaptiveOperationFeedback>();
          if (!error.isEmpty()) {
            feedback.show(guard, QStringLiteral("导出失败：") + error, AdaptiveOperationFeedbackType::error);
            return;
          }
          feedback.show(guard, QStringLiteral("已保存"), AdaptiveOperationFeedbackType::success, 2000);
          if (done) done(true);
        });
  });
}

void importTodosFromCsv(Engine& engine, QWidget* context, std::function<void()> done) {
  auto& dialogs = engine.get<TodoCsvDialogs>();
  auto pick = dialogs.pickOpenPath ? dialogs.pickOpenPath : standardOpenPath;
  Engine* e = &engine;
  QPointer<QWidget> guard(context);
  pick(context, [e, guard, done](std::optional<QString> path) {
    if (!path || path->isEmpty() || !guard) return;
    auto& feedback = e->get<AdaptiveOperationFeedback>();
    if (!QFileInfo(*path).isFile()) {
      feedback.show(guard, QStringLiteral("所选文件不存在，请重新选择。"), AdaptiveOperationFeedbackType::error);
      return;
    }
    QPointer<OvLoadingOverlay> busy = new OvLoadingOverlay(*e, guard, QStringLiteral("正在导入..."));
    // Read and parsed on a worker, against copies of the tags and lists.
    runInBackground(
        guard.data(),
        [path = *path, tags = e->get<TodoTagManager>().getAllTags(), lists = e->get<TodoAccountManager>().getAllLists()] {
          return TodoCsvTransfer::readFile(path, tags, lists);
        },
        [e, guard, busy, done](TodoCsvTransfer::ReadResult read) {
          auto& feedback = e->get<AdaptiveOperationFeedback>();
          const auto fail = [&](const QString& message) {
            if (busy) busy->deleteLater();
            feedback.show(guard, message, AdaptiveOperationFeedbackType::error);
          };
          switch (read.outcome) {
            case TodoCsvTransfer::ReadOutcome::missingFile: return fail(QStringLiteral("所选文件不存在，请重新选择。"));
            case TodoCsvTransfer::ReadOutcome::missingTitleColumn:
              return fail(QStringLiteral("缺少必要的列：待办/title，无法导入。"));
            case TodoCsvTransfer::ReadOutcome::tooLarge: return fail(read.error);
            case TodoCsvTransfer::ReadOutcome::failed: return fail(QStringLiteral("导入失败：") + read.error);
            case TodoCsvTransfer::ReadOutcome::ok: break;
          }
          const int count = int(read.todos.size());
          TodoCsvTransfer::addAll(*e, read.todos,
                                           [e, guard, busy, done, count](int, const QString& error) {
                                             if (busy) busy->deleteLater();
                                             auto& fb = e->get<AdaptiveOperationFeedback>();
                                             if (!error.isEmpty()) {
                                               fb.show(guard, QStringLiteral("导入失败：") + error, AdaptiveOperationFeedbackType::error);
                                               return;
                                             }
                                             if (!guard) return;
                                             fb.show(guard, QStringLiteral("已导入 ") + QString::number(count) + QStringLiteral(" 条待办"),
                                                     AdaptiveOperationFeedbackType::success, 2000);
                                             if (done) done();
                                           });
        });
  });
}
