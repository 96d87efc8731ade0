#include "record/ui/record_csv_import.h"
#include "common/ui/file_dialogs.h"

#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "record/record_manager.h"
#include "record/record_store_ports.h"
#include "record/ui/record_dialogs.h"
#include "record/ui/record_ui_common.h"
#include "record/utils/record_csv.h"
#include "utils/color_ops.h"
#include "utils/picked_file.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// One import at a time in the process: its dialogs wait on the user, and a
// second one would plan against a store the first is about to change.
// The import under way, if any. Its mark goes when it finishes, or when the
// last step lets go of it because its window or store went first.
struct RecordImportRun;
const RecordImportRun* gRecordImportRunning = nullptr;
struct RecordImportRun {
  ~RecordImportRun() { release(); }
  void release() const {
    if (gRecordImportRunning == this) gRecordImportRunning = nullptr;
  }
};

// The progress message stays until the import ends.
constexpr int kImportProgressMs = 10 * 60 * 1000;

struct RecordCsvImportRead {
  RecordCsvImportFile file;
  RecordCsv::Parsed parsed;
};

QString recordImportLimitText(const RecordCsvImportLimit& limit) {
  return QStringLiteral("单次最多导入 ") + QString::number(limit.limit) + QStringLiteral(" 条，本文件有 ") +
         QString::number(limit.rowCount) + QStringLiteral(" 条有效记录。请拆分后重试。");
}

// The confirmation: the summary in a scrolling text, "取消" and "导入".
void confirmRecordImport(Engine& engine, QWidget* context, const QString& summary, std::function<void(bool)> done) {
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 0, 20, 16);
  column->setSpacing(12);
  auto* text = new QLabel(summary);
  text->setObjectName(QStringLiteral("record-import-summary"));
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setFont(engine.get<ThemeProvider>().font(14, 400));
  text->setStyleSheet(QStringLiteral("color:%1").arg(colorops::css(s.onSurface)));
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(text);
  styleOvScrollArea(engine, scroll);
  // As tall as the text, up to a limit past which it scrolls.
  constexpr int kTextWidth = 330;  // the card's inner width, less the scroll bar
  text->ensurePolished();
  scroll->setFixedHeight(std::min(320, text->heightForWidth(kTextWidth) + 8));
  column->addWidget(scroll);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  QObject::connect(cancel, &QPushButton::clicked, content, [content] {
    if (auto* dialog = OvModalDialog::of(content)) dialog->closeWith(QVariant(false));
  });
  buttons->addWidget(cancel);
  auto* confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("导入"));
  confirm->setObjectName(QStringLiteral("record-import-confirm"));
  QObject::connect(confirm, &QPushButton::clicked, content, [content] {
    if (auto* dialog = OvModalDialog::of(content)) dialog->closeWith(QVariant(true));
  });
  buttons->addWidget(confirm);
  column->addLayout(buttons);
  CommonDialog::ShowOptions options;
  options.titleText = QStringLiteral("确认导入追踪记录");
  options.width = 420;
  CommonDialog::show(engine, context, content, options, [done](std::optional<QVariant> result) {
    done(result && result->toBool());
  });
}

}  // namespace

RecordCsvImportFile RecordCsvImportFile::read(const QString& path) {
  RecordCsvImportFile out;
  PickedFileBytes file = picked_file::read(path, {maxBytes, QStringLiteral("文件过大，请选择不超过 10 MB 的 CSV。")});
  if (file.failure == PickedFileBytes::Failure::tooLarge) out.error = file.error;
  else if (!file.ok() || file.bytes.isEmpty()) out.error = QStringLiteral("无法读取所选文件，请重新选择。");
  else out.bytes = std::move(file.bytes);
  return out;
}

QString recordCsvImportSummary(const QStringList& trackerNames, int totalCount, int newCount, int duplicateCount,
                               int sameMinuteCount) {
  QString categories = QStringLiteral("将保留文件中的 ") + QString::number(trackerNames.size()) +
                       QStringLiteral(" 个类别：") + trackerNames.mid(0, 5).join(QStringLiteral("、"));
  if (trackerNames.size() > 5) categories += QStringLiteral("等");
  categories += QStringLiteral("。");
  QStringList lines{categories,
                    QString(),
                    QStringLiteral("文件有效记录：") + QString::number(totalCount) + QStringLiteral(" 条"),
                    QStringLiteral("将新增：") + QString::number(newCount) + QStringLiteral(" 条"),
                    QStringLiteral("已跳过重复：") + QString::number(duplicateCount) + QStringLiteral(" 条"),
                    QStringLiteral("同一分钟但数值不同：") + QString::number(sameMinuteCount) + QStringLiteral(" 条"),
                    QString(),
                    QStringLiteral("同一分类、时间和数值相同的记录会跳过，不重复新增。")};
  if (sameMinuteCount >= 1) lines << QStringLiteral("数值不同的记录会独立保留。");
  return lines.join(u'\n');
}

void importRecordCsv(Engine& engine, QWidget* context, std::function<void(bool)> done) {
  if (gRecordImportRunning) {
    if (done) done(false);
    return;
  }
  auto run = std::make_shared<RecordImportRun>();
  gRecordImportRunning = run.get();
  QPointer<QWidget> ctx(context);
  auto& feedback = engine.get<AdaptiveOperationFeedback>();
  // Every way out clears the running mark and answers once.
  const auto finish = [done, run](bool stored) {
    run->release();
    if (done) done(stored);
  };
  const auto fail = [&feedback, ctx, finish](const QString& message) {
    feedback.dismiss();
    feedback.error(ctx, message);
    finish(false);
  };
  const auto tell = [&feedback, ctx, finish](const QString& message) {
    feedback.show(ctx, message);
    finish(false);
  };

  // After the confirmation: plan again against the store as it is now, store, queue.
  const auto store = [&engine, ctx, fail, tell, finish](const RecordCsvImportPlan& first) {
    auto& records = engine.get<RecordManager>();
    const auto again = planRecordCsvImport(records, first.records);
    if (const auto* limit = std::get_if<RecordCsvImportLimit>(&again)) return fail(recordImportLimitText(*limit));
    const RecordCsvImportPlan second = std::get<RecordCsvImportPlan>(again);
    if (second.records.isEmpty()) return tell(QStringLiteral("所选记录均已存在，未重复导入。"));
    engine.get<AdaptiveOperationFeedback>().show(ctx, QStringLiteral("正在导入..."), AdaptiveOperationFeedbackType::info,
                                                 kImportProgressMs);
    const int skipped = first.duplicateCount + second.duplicateCount;
    records.createAll(second.records, true,
                      [&engine, ctx, fail, finish, skipped](QList<RecordItem> stored, const QString& error) {
                        if (!error.isEmpty()) return fail(QStringLiteral("导入失败：") + error);
                        const auto succeed = [&engine, ctx, finish, skipped, count = stored.size()] {
                          auto& toasts = engine.get<AdaptiveOperationFeedback>();
                          toasts.dismiss();
                          toasts.success(ctx, QStringLiteral("已导入 ") + QString::number(count) +
                                                  QStringLiteral(" 条记录，跳过 ") + QString::number(skipped) +
                                                  QStringLiteral(" 条重复数据。"));
                          finish(true);
                        };
                        auto queue = engine.get<RecordStorePorts>().syncQueue;
                        if (!queue) return succeed();
                        queue->addRecordSyncTasks(stored, [fail, succeed](const QString& queueError) {
                          if (!queueError.isEmpty()) return fail(QStringLiteral("导入失败：") + queueError);
                          succeed();
                        });
                      });
  };

  // The parsed rows: plan, authenticate, confirm.
  const auto plan = [&engine, ctx, fail, tell, finish, store](const RecordCsvImportRead& read) {
    if (!read.file.error.isEmpty()) return fail(read.file.error);
    if (read.parsed.error) return fail(QStringLiteral("CSV解析失败：") + *read.parsed.error);
    if (read.parsed.records.isEmpty()) return tell(QStringLiteral("未从文件中找到有效的追踪记录。"));
    auto& records = engine.get<RecordManager>();
    const auto planned = planRecordCsvImport(records, read.parsed.records);
    if (const auto* limit = std::get_if<RecordCsvImportLimit>(&planned)) return fail(recordImportLimitText(*limit));
    const RecordCsvImportPlan first = std::get<RecordCsvImportPlan>(planned);
    if (first.records.isEmpty())
      return tell(QStringLiteral("没有可导入的新记录，已跳过 ") + QString::number(first.duplicateCount) +
                  QStringLiteral(" 条重复数据。"));
    if (!ctx) return finish(false);
    const auto confirm = [&engine, ctx, first, finish, store] {
      if (!ctx) return finish(false);
      QStringList names;
      for (const RecordItem& r : first.records)
        if (!names.contains(r.name)) names << r.name;
      const QString summary = recordCsvImportSummary(names, first.totalCount, int(first.records.size()),
                                                     first.duplicateCount, first.sameMinuteCount);
      confirmRecordImport(engine, ctx, summary, [ctx, first, finish, store](bool accepted) {
        if (!accepted || !ctx) return finish(false);
        store(first);
      });
    };
    bool locked = false;
    for (const RecordItem& r : first.records) locked = locked || records.getCategoryMeta(r.name).isLock;
    if (!locked) return confirm();
    authenticateRecord(engine, ctx, QStringLiteral("导入包含锁定分类的追踪记录"), QStringLiteral("验证追踪记录"),
                       [confirm, finish](bool ok) {
                         if (ok)
                           confirm();
                         else
                           finish(false);
                       });
  };

  // The chosen file is read and parsed on a worker: it may be 10 MB.
  const auto picked = [&engine, ctx, finish, plan](std::optional<QString> path) {
    if (!path || !ctx) return finish(false);
    runInBackground(
        &engine.get<RecordManager>(),
        [path = *path] {
          RecordCsvImportRead read;
          read.file = RecordCsvImportFile::read(path);
          if (read.file.error.isEmpty()) read.parsed = RecordCsv::parseBytes(read.file.bytes);
          read.file.bytes.clear();
          return read;
        },
        [plan](const RecordCsvImportRead& read) { plan(read); });
  };
  auto& files = engine.get<RecordCsvFiles>();
  if (files.pickOpenPath) return files.pickOpenPath(ctx, picked);
  engine.get<FileDialogs>().choose(
      ctx, {.kind = FileKind::table, .title = QStringLiteral("导入追踪记录"), .nameFilters = {QStringLiteral("CSV (*.csv)")}},
      picked);
}
