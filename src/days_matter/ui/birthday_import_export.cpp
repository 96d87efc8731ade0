#include "days_matter/ui/birthday_import_export.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "common/ui/file_dialogs.h"

#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_loading_overlay.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/background.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/picked_file.h"

#include <QBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString kTooLarge = QStringLiteral("文件过大，请选择不超过 10 MB 的 CSV 文件。");

QList<CalendarEvent> allEvents(const EventManager& store) {
  QList<CalendarEvent> out;
  for (const auto& event : store.getAllEvents())
    if (event) out << *event;
  return out;
}

void reportUsage(Engine& engine, const QString& name, const Json& values) {
  if (auto usage = engine.get<EventStorePorts>().usage) usage->reportEvent(name, values);
}

// The app's file dialogs; the save dialog adds ".csv" itself.
void standardSavePath(QWidget* context, const QString& suggestedName, BirthdayCsvDialogs::PathDone done) {
  FileDialogs::chooseFor(context,
                         {.kind = FileKind::table, .title = QStringLiteral("导出生日"), .save = true,
                          .suggestedName = suggestedName, .nameFilters = {QStringLiteral("CSV (*.csv)")},
                          .defaultSuffix = QStringLiteral("csv")},
                         std::move(done));
}

void standardOpenPath(QWidget* context, BirthdayCsvDialogs::PathDone done) {
  FileDialogs::chooseFor(
      context, {.kind = FileKind::table, .title = QStringLiteral("导入生日"), .nameFilters = {QStringLiteral("CSV (*.csv)")}},
      std::move(done));
}

// "部分生日无法导出": yes only for "继续导出".
void askToSkip(Engine& engine, QWidget* context, const QStringList& skipped, std::function<void(bool)> done) {
  QString names = skipped.mid(0, 3).join(QStringLiteral("、"));
  if (skipped.size() > 3) names += QStringLiteral("等");
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 0, 20, 16);
  auto* text = new QLabel(QStringLiteral("“") + names +
                          QStringLiteral("”含有英文逗号、换行或无效日期，Windows 当前格式无法安全读取。是否跳过这些记录并继续导出？"));
  text->setWordWrap(true);
  text->setObjectName(QStringLiteral("birthday-export-skip-text"));
  column->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  auto* go = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("继续导出"));
  buttons->addWidget(cancel);
  buttons->addWidget(go);
  column->addLayout(buttons);
  auto shared = std::make_shared<std::function<void(bool)>>(std::move(done));
  CommonDialog::ShowOptions options;
  options.titleText = QStringLiteral("部分生日无法导出");
  options.width = 400;
  auto* dialog = CommonDialog::show(engine, context, content, options, [shared](std::optional<QVariant> result) {
    if (auto f = std::exchange(*shared, {})) f(result && result->toBool());
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(false); });
  QObject::connect(go, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(true); });
}

void writeExport(Engine& engine, QPointer<QWidget> context, const BirthdayCsvExportResult& result) {
  const QString suggested = BirthdayImportExport::suggestedFileName(DateTime::now(engine.clock()));
  auto& dialogs = engine.get<BirthdayCsvDialogs>();
  auto pick = dialogs.pickSavePath ? dialogs.pickSavePath : standardSavePath;
  Engine* e = &engine;
  pick(context, suggested, [e, context, result](std::optional<QString> path) {
    if (!path || !context) return;
    const QByteArray bytes = result.csv.toUtf8();
    runInBackground(
        context,
        [path = *path, bytes]() -> QString {
          QSaveFile file(path);
          if (!file.open(QIODevice::WriteOnly)) return file.errorString();
          if (file.write(bytes) != bytes.size()) return file.errorString();
          return file.commit() ? QString() : file.errorString();
        },
        [e, context, result](const QString& error) {
          auto& feedback = e->get<AdaptiveOperationFeedback>();
          if (!error.isEmpty()) {
            logLine(QStringLiteral("导出生日失败: ") + error + u'\n');
            feedback.error(context, QStringLiteral("保存失败，请检查存储权限后重试。"));
            return;
          }
          const int skipped = int(result.skippedTitles.size());
          reportUsage(*e, QStringLiteral("export_birthday"),
                      Json{{"count", QString::number(result.exportedCount).toStdString()},
                           {"skipped_count", QString::number(skipped).toStdString()},
                           {"encoding", "utf8_no_bom"}});
          const QString message = skipped > 0 ? QStringLiteral("已导出 %1 条；%2 条不兼容记录未导出").arg(result.exportedCount).arg(skipped)
                                              : QStringLiteral("已成功导出 %1 条生日").arg(result.exportedCount);
          feedback.show(context, message, AdaptiveOperationFeedbackType::success, 4000);
        });
  });
}

struct ReadOutcome {
  QString error;  // a notice text
  BirthdayCsvParseResult result;
};

void storePlan(Engine& engine, QPointer<QWidget> context, const BirthdayCsvParseResult& parsed,
               const BirthdayCsvImportPlan& plan);

// The plan is made on a worker from copies of the stored events.
void planImport(Engine& engine, QPointer<QWidget> context, const BirthdayCsvParseResult& parsed,
                const QList<BirthdayCsvRecord>& chosen) {
  Engine* e = &engine;
  runInBackground(
      context,
      [chosen, stored = allEvents(engine.get<EventManager>()), year = engine.get<CalendarManager>().currentYear()] {
        return BirthdayCsv::buildImportPlan(chosen, stored, year);
      },
      [e, context, parsed](BirthdayCsvImportPlan plan) { storePlan(*e, context, parsed, plan); });
}

void storePlan(Engine& engine, QPointer<QWidget> context, const BirthdayCsvParseResult& parsed,
               const BirthdayCsvImportPlan& plan) {
  auto& store = engine.get<EventManager>();
  auto& feedback = engine.get<AdaptiveOperationFeedback>();
  const int duplicates = plan.duplicateCount;
  const int invalid = plan.invalidCount + parsed.invalidCount;
  if (plan.events.isEmpty()) {
    feedback.show(context, duplicates >= 1 && plan.invalidCount == 0 && parsed.invalidCount == 0
                               ? QStringLiteral("所选生日均已存在，无需重复导入。")
                               : QStringLiteral("所选生日没有可导入的数据。"));
    return;
  }
  const int count = int(plan.events.size());
  QPointer<OvLoadingOverlay> busy =
      context ? new OvLoadingOverlay(engine, context, QStringLiteral("正在导入 %1 条生日...").arg(count)) : nullptr;
  QList<EventPtr> events;
  for (const CalendarEvent& event : plan.events) events << std::make_shared<CalendarEvent>(event);
  Engine* e = &engine;
  store.addEventListAsync(events, BirthdayCsv::birthdayCategory(), [e, context, busy, plan, duplicates, invalid, count,
                                                                    gbk = parsed.gbkLineCount](const QString& error) {
    if (busy) busy->deleteLater();
    auto& feedback = e->get<AdaptiveOperationFeedback>();
    if (!error.isEmpty()) {
      logLine(QStringLiteral("导入生日失败: ") + error + u'\n');
      feedback.error(context, QStringLiteral("导入失败，请检查文件后重试。"));
      return;
    }
    reportUsage(*e, QStringLiteral("import_birthday"),
                Json{{"count", QString::number(count).toStdString()},
                     {"duplicate_count", QString::number(duplicates).toStdString()},
                     {"invalid_count", QString::number(invalid).toStdString()},
                     {"gbk_count", QString::number(gbk).toStdString()}});
    QStringList tail;
    if (duplicates > 0) tail << QStringLiteral("跳过 %1 条已存在生日").arg(duplicates);
    if (invalid > 0) tail << QStringLiteral("%1 条无效").arg(invalid);
    feedback.show(context,
                  tail.isEmpty() ? QStringLiteral("已成功导入 %1 条生日").arg(count)
                                 : QStringLiteral("已导入 %1 条，").arg(count) + tail.join(QStringLiteral("，")),
                  AdaptiveOperationFeedbackType::success, 3000);
  });
}

// A row of the preview: a tick box of the theme at the leading side, the name, and
// under it the calendar and date in the muted colour. A click anywhere on the row, or
// Space, ticks or unticks it. One painted row per record: a file may hold 10,000.
class BirthdayPreviewRowDelegate final : public QStyledItemDelegate {
 public:
  explicit BirthdayPreviewRowDelegate(Engine& engine, QObject* parent) : QStyledItemDelegate(parent), _engine(engine) {}

  // As wide as the list shows it: a row never needs a horizontal scroll bar.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, kRowHeight}; }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& themes = _engine.get<ThemeProvider>();
    const ColorScheme& s = themes.scheme();
    const QRectF r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) p->fillRect(r, colorops::at(s.onSurface, 0.04));
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const QRectF box(r.left() + 4, r.center().y() - 9, 18, 18);
    if (checked) {
      p->setPen(Qt::NoPen);
      p->setBrush(s.primary);
      p->drawRoundedRect(box, 4, 4);
      paintOvIcon(*p, OvIcon::check, box.adjusted(1, 1, -1, -1), s.onPrimary);
    } else {
      p->setPen(QPen(s.outline, 1.5));
      p->setBrush(Qt::NoBrush);
      p->drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
    const QStringList lines = index.data(Qt::DisplayRole).toString().split(u'\n');
    const QRectF text(box.right() + 14, r.top() + 8, r.width() - box.right() - 18, r.height() - 16);
    p->setFont(themes.font(14, 500));
    p->setPen(s.onSurface);
    const QFontMetricsF title(p->font());
    p->drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                title.elidedText(lines.value(0), Qt::ElideRight, text.width()));
    p->setFont(themes.font(12));
    p->setPen(s.onSurfaceVariant);
    const QFontMetricsF subtitle(p->font());
    p->drawText(text.adjusted(0, text.height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                subtitle.elidedText(lines.value(1), Qt::ElideRight, text.width()));
    if (option.state & QStyle::State_HasFocus) {
      p->setPen(QPen(colorops::at(s.primary, 0.7), 1.5));
      p->setBrush(Qt::NoBrush);
      p->drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
    }
    p->restore();
  }

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&,
                   const QModelIndex& index) override {
    const bool click = event->type() == QEvent::MouseButtonRelease &&
                       static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool space = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    if (!click && !space) return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  }

 private:
  static constexpr int kRowHeight = 56;
  Engine& _engine;
};

}  // namespace

QString BirthdayImportExport::suggestedFileName(const DateTime& now) {
  const auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
  return QStringLiteral("Oruvelia生日导出_") + QString::number(now.year()).rightJustified(4, u'0') + two(now.month()) +
         two(now.day()) + u'_' + two(now.hour()) + two(now.minute()) + two(now.second()) + QStringLiteral(".csv");
}

void BirthdayImportExport::exportCsv(Engine& engine, QWidget* context) {
  const auto result = BirthdayCsv::exportEvents(allEvents(engine.get<EventManager>()),
                                                engine.get<CalendarManager>().currentYear());
  auto& feedback = engine.get<AdaptiveOperationFeedback>();
  if (result.birthdayCount == 0) return feedback.show(context, QStringLiteral("暂无生日数据，无需导出。"));
  if (result.exportedCount == 0)
    return feedback.error(context, QStringLiteral("生日数据含有 Windows CSV 无法兼容的内容，请检查后重试。"));
  QPointer<QWidget> ctx(context);
  if (result.skippedTitles.isEmpty()) return writeExport(engine, ctx, result);
  Engine* e = &engine;
  askToSkip(engine, context, result.skippedTitles, [e, ctx, result](bool yes) {
    if (yes && ctx) writeExport(*e, ctx, result);
  });
}

void BirthdayImportExport::importCsv(Engine& engine, QWidget* context) {
  auto& dialogs = engine.get<BirthdayCsvDialogs>();
  auto pick = dialogs.pickOpenPath ? dialogs.pickOpenPath : standardOpenPath;
  Engine* e = &engine;
  QPointer<QWidget> ctx(context);
  pick(context, [e, ctx](std::optional<QString> path) {
    if (!path || !ctx) return;
    auto& feedback = e->get<AdaptiveOperationFeedback>();
    const QFileInfo info(*path);
    if (!info.isFile()) return feedback.error(ctx, QStringLiteral("所选文件不存在，请重新选择。"));
    if (info.size() > BirthdayCsv::maxFileBytes) return feedback.error(ctx, kTooLarge);
    QPointer<OvLoadingOverlay> busy = new OvLoadingOverlay(*e, ctx, QStringLiteral("正在解析生日数据..."));
    // Read and parse on a worker: up to 10 MB.
    runInBackground(
        ctx,
        [path = *path]() -> ReadOutcome {
          const PickedFileBytes file = picked_file::read(path, {BirthdayCsv::maxFileBytes, kTooLarge});
          if (file.failure == PickedFileBytes::Failure::tooLarge) return {file.error, {}};
          if (!file.ok()) return {QStringLiteral("无法读取所选文件。"), {}};
          return {QString(), BirthdayCsv::parseBytes(file.bytes)};
        },
        [e, ctx, busy](ReadOutcome outcome) {
          if (busy) busy->deleteLater();
          auto& feedback = e->get<AdaptiveOperationFeedback>();
          if (!outcome.error.isEmpty()) return feedback.error(ctx, outcome.error);
          if (outcome.result.records.isEmpty())
            return feedback.show(ctx,
                                 QStringLiteral("未找到有效生日。格式示例：\n张三,1987-12-25,公历\n李四,08-26,农历"),
                                 AdaptiveOperationFeedbackType::info, 4000);
          if (outcome.result.records.size() > BirthdayCsv::maxRecords)
            return feedback.error(ctx, QStringLiteral("一次最多导入 10000 条生日，请拆分文件后重试。"));
          auto& dialogs = e->get<BirthdayCsvDialogs>();
          const auto parsed = outcome.result;
          auto chosen = [e, ctx, parsed](std::optional<QList<BirthdayCsvRecord>> records) {
            if (!records || records->isEmpty() || !ctx) return;
            planImport(*e, ctx, parsed, *records);
          };
          if (dialogs.preview)
            dialogs.preview(ctx, parsed, chosen);
          else
            showBirthdayImportPreview(*e, ctx, parsed, chosen);
        });
  });
}

// ---- Preview ------------------------------------------------------------------------------

BirthdayImportPreview::BirthdayImportPreview(Engine& engine, BirthdayCsvParseResult result, QWidget* parent)
    : QWidget(parent), _engine(engine), _result(std::move(result)) {
  for (int i = 0; i < _result.records.size(); ++i) _selected.insert(i);
  const auto& theme = engine.get<ThemeProvider>();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 0, 20, 16);
  // The header: the title at 20, bold, and the close button, which imports nothing.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 8);
  auto* title = new QLabel(QStringLiteral("生日导入预览"));
  title->setObjectName(QStringLiteral("birthday-preview-title"));
  title->setFont(theme.font(20, 700));
  title->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(theme.scheme().onSurface)));
  header->addWidget(title, 1);
  _close = OvAppBarActionButton::icon(engine, OvIcon::close, [this] { Q_EMIT finished(std::nullopt); },
                                      QStringLiteral("关闭"));
  _close->setObjectName(QStringLiteral("birthday-preview-close"));
  header->addWidget(_close);
  column->addLayout(header);
  auto* summaryRow = new QHBoxLayout;
  auto* summary = new QLabel(summaryText());
  summary->setObjectName(QStringLiteral("birthday-preview-summary"));
  QPalette muted = summary->palette();
  muted.setColor(QPalette::WindowText, theme.scheme().onSurfaceVariant);
  summary->setPalette(muted);
  summaryRow->addWidget(summary, 1);
  _toggleAll = new OvButton(engine, OvButton::Kind::text, QString());
  summaryRow->addWidget(_toggleAll);
  column->addLayout(summaryRow);
  // Hairlines over and under the list, in the outline-variant colour.
  const auto divider = [&](const char* name) {
    auto* line = new QWidget;
    line->setObjectName(QString::fromLatin1(name));
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(colorops::css(theme.scheme().outlineVariant)));
    column->addWidget(line);
  };
  divider("birthday-preview-divider-top");
  _list = new QListWidget;
  _list->setObjectName(QStringLiteral("birthday-preview-list"));
  styleOvScrollBars(engine, _list);
  _list->setFrameShape(QFrame::NoFrame);
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->setMouseTracking(true);
  _list->setUniformItemSizes(true);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _list->setItemDelegate(new BirthdayPreviewRowDelegate(engine, _list));
  _list->viewport()->setAutoFillBackground(false);
  _list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
  styleOvScrollBars(engine, _list);
  for (int i = 0; i < _result.records.size(); ++i) {
    const auto& r = _result.records[i];
    auto* item = new QListWidgetItem(r.name + u'\n' + (r.isLunar ? QStringLiteral("农历") : QStringLiteral("公历")) + u' ' +
                                     BirthdayCsv::formatDate(r.year, r.month, r.day) +
                                     (r.hasKnownYear() ? QString() : QStringLiteral(" · 无年份")));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    item->setData(Qt::UserRole, i);
    _list->addItem(item);
  }
  column->addWidget(_list, 1);
  divider("birthday-preview-divider-bottom");
  column->addSpacing(12);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  auto* cancel = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("取消"));
  _import = new OvButton(engine, OvButton::Kind::filled, QString());
  _import->setObjectName(QStringLiteral("birthday-import-selected"));
  buttons->addWidget(cancel, 1);
  buttons->addWidget(_import, 1);
  column->addLayout(buttons);
  connect(_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int index = item->data(Qt::UserRole).toInt();
    if (item->checkState() == Qt::Checked)
      _selected.insert(index);
    else
      _selected.remove(index);
    refresh();
  });
  connect(_toggleAll, &QPushButton::clicked, this, [this] { setAllSelected(!allSelected()); });
  connect(cancel, &QPushButton::clicked, this, [this] { Q_EMIT finished(std::nullopt); });
  connect(_import, &QPushButton::clicked, this, [this] { Q_EMIT finished(selectedRecords()); });
  refresh();
}

QString BirthdayImportPreview::summaryText() const {
  const int n = int(_result.records.size());
  QString text = _result.invalidCount == 0 ? QStringLiteral("共 %1 条可导入生日").arg(n)
                                           : QStringLiteral("%1 条可导入，%2 条无效").arg(n).arg(_result.invalidCount);
  if (_result.gbkLineCount > 0) text += QStringLiteral(" · 已兼容读取 GBK 编码");
  return text;
}

QList<BirthdayCsvRecord> BirthdayImportPreview::selectedRecords() const {
  QList<BirthdayCsvRecord> out;
  for (int i = 0; i < _result.records.size(); ++i)
    if (_selected.contains(i)) out << _result.records[i];
  return out;
}

bool BirthdayImportPreview::allSelected() const {
  return !_result.records.isEmpty() && _selected.size() == _result.records.size();
}

void BirthdayImportPreview::setAllSelected(bool selected) {
  const QSignalBlocker blocker(_list);
  _selected.clear();
  for (int i = 0; i < _list->count(); ++i) {
    _list->item(i)->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
    if (selected) _selected.insert(i);
  }
  refresh();
}

void BirthdayImportPreview::refresh() {
  _toggleAll->setText(allSelected() ? QStringLiteral("取消全选") : QStringLiteral("全选"));
  _import->setText(QStringLiteral("导入所选（%1）").arg(_selected.size()));
  _import->setEnabled(!_selected.isEmpty());
}

void showBirthdayImportPreview(Engine& engine, QWidget* context, const BirthdayCsvParseResult& result,
                               BirthdayCsvDialogs::Chosen done) {
  auto* preview = new BirthdayImportPreview(engine, result);
  auto shared = std::make_shared<BirthdayCsvDialogs::Chosen>(std::move(done));
  CommonDialog::ShowOptions options;  // the preview draws its own header with the close button
  options.width = 560;
  options.height = 620;
  auto* dialog = CommonDialog::show(engine, context, preview, options, [shared](std::optional<QVariant>) {
    if (auto f = std::exchange(*shared, {})) f(std::nullopt);
  });
  QObject::connect(preview, &BirthdayImportPreview::finished, dialog,
                   [dialog, shared](std::optional<QList<BirthdayCsvRecord>> records) {
                     if (auto f = std::exchange(*shared, {})) f(std::move(records));
                     dialog->closeWith(std::nullopt);
                   });
}
