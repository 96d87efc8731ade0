#include "accounts/ui/calendar_transfer_actions.h"

#include "analytics/stat_manager.h"
#include "calendar/event/calendar_csv.h"
#include "calendar/event/event_manager.h"
#include "ics/ics_parser.h"
#include "common/export/ui/document_output.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_loading_overlay.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "picker/ui/calendar/calendar_picker.h"
#include "calendar/ui/event_import_dialog.h"
#include "settings/notification_settings_opener.h"

#include <QBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>

namespace ce = CalendarExport;

namespace calendar_transfer_detail {

QString dateText(const DateTime& d) {
  return QStringLiteral("%1-%2-%3").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QLabel* sectionLabel(Engine& engine, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(engine.get<ThemeProvider>().font(13, 600));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, engine.get<ThemeProvider>().scheme().onSurfaceVariant);
  label->setPalette(p);
  return label;
}

}  // namespace calendar_transfer_detail

CalendarExportConfigForm::CalendarExportConfigForm(Engine& engine, const QString& categoryName, ce::Range bounds,
                                                   QWidget* parent)
    : OvWidget(engine, parent), _bounds(bounds) {
  using namespace calendar_transfer_detail;
  setObjectName(QStringLiteral("calendar_export_config"));
  const ce::Range first = ce::presetRange(_preset, _bounds, DateTime::now(engine.clock()));
  _start = first.start;
  _end = first.end;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* title = new QLabel(this);
  title->setObjectName(QStringLiteral("export_title"));
  title->setFont(uiFont(16, 700));
  title->setText(QFontMetrics(title->font())
                     .elidedText(QStringLiteral("导出「") + categoryName + QStringLiteral("」"), Qt::ElideRight, 300));
  auto* titleRow = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(materialQIcon(QStringLiteral("upload_file"), 20, scheme().primary).pixmap(20, 20));
  titleRow->addWidget(icon);
  titleRow->addWidget(title, 1);
  column->addLayout(titleRow);
  column->addWidget(sectionLabel(engine, QStringLiteral("导出格式"), this));
  _formats = new OvChoiceChipGroup(engine,
                                   {{QStringLiteral("ics"), QStringLiteral("ICS（日历标准）")},
                                    {QStringLiteral("csv"), QStringLiteral("CSV（表格）")}},
                                   _format, [this](const QVariant& v) { setFormat(v.toString()); }, this);
  _formats->setObjectName(QStringLiteral("export_format"));
  column->addWidget(_formats);
  column->addWidget(sectionLabel(engine, QStringLiteral("日期范围"), this));
  QList<OvChoiceChipOption> presets;
  for (ce::RangePreset p : ce::kRangePresets) presets << OvChoiceChipOption{int(p), ce::presetLabel(p)};
  _presets = new OvChoiceChipGroup(engine, presets, int(_preset),
                                   [this](const QVariant& v) { _applyPreset(ce::RangePreset(v.toInt())); }, this);
  _presets->setObjectName(QStringLiteral("export_presets"));
  column->addWidget(_presets);
  auto* dates = new QHBoxLayout;
  _startBox = new OvButton(engine, OvButton::Kind::outlined, QString(), this);
  _startBox->setObjectName(QStringLiteral("export_start"));
  _endBox = new OvButton(engine, OvButton::Kind::outlined, QString(), this);
  _endBox->setObjectName(QStringLiteral("export_end"));
  for (OvButton* box : {_startBox, _endBox})
    box->setIcon(materialQIcon(QStringLiteral("calendar_today"), 16, scheme().onSurfaceVariant));
  connect(_startBox, &QPushButton::clicked, this, [this] { _pickDate(true); });
  connect(_endBox, &QPushButton::clicked, this, [this] { _pickDate(false); });
  dates->addWidget(_startBox, 1);
  dates->addWidget(new QLabel(QStringLiteral("至"), this));
  dates->addWidget(_endBox, 1);
  column->addLayout(dates);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"), this);
  _export = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("导出"), this);
  _export->setObjectName(QStringLiteral("export_confirm"));
  buttons->addWidget(cancel);
  buttons->addWidget(_export);
  column->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (auto* d = OvModalDialog::of(this)) d->closeWith(std::nullopt);
  });
  connect(_export, &QPushButton::clicked, this, [this] {
    if (auto* d = OvModalDialog::of(this)) d->closeWith(QVariant(true));
  });
  sync();
}

void CalendarExportConfigForm::setFormat(const QString& format) {
  _format = format;
  sync();
}

void CalendarExportConfigForm::_applyPreset(ce::RangePreset preset) {
  _preset = preset;
  if (preset != ce::RangePreset::custom) {
    const ce::Range range = ce::presetRange(preset, _bounds, DateTime::now(engine().clock()));
    _start = range.start;
    _end = range.end;
  }
  sync();
}

void CalendarExportConfigForm::pickedDate(bool start, const DateTime& date) {
  if (start) {
    _start = date;
    if (date > _end) _end = date;
  } else {
    _end = date;
    if (date < _start) _start = date;
  }
  _preset = ce::RangePreset::custom;
  sync();
}

void CalendarExportConfigForm::_pickDate(bool start) {
  QPointer<CalendarExportConfigForm> self(this);
  CalendarPicker::show(
      engine(), window(), start ? _start : _end, false,
      [self, start](int y, int m, int d) {
        if (self) self->pickedDate(start, DateTime::local(y, m, d));
      },
      {});
}

void CalendarExportConfigForm::sync() {
  _formats->setValue(_format);
  _presets->setValue(int(_preset));
  _startBox->setText(calendar_transfer_detail::dateText(_start));
  _endBox->setText(calendar_transfer_detail::dateText(_end));
}

namespace CalendarTransferActions {

void exportCategory(Engine& engine, QWidget* context, EventManager& events, const CalendarCategory& category) {
  const auto stored = events.getEventsByCategoryId(category.id);
  const ce::Range bounds = ce::buildCategoryRange(engine, stored, DateTime::now(engine.clock()));
  auto* form = new CalendarExportConfigForm(engine, category.name, bounds);
  QPointer<CalendarExportConfigForm> held(form);
  QPointer<QWidget> ctx(context);
  QPointer<EventManager> ev(&events);
  Engine* e = &engine;
  CommonDialog::ShowOptions options;
  options.width = 420;
  // The config is read as the dialog closes, while the form still lives.
  auto config = std::make_shared<std::optional<CalendarExportConfigForm::Config>>();
  QObject::connect(form->exportButton(), &QPushButton::pressed, form, [held, config] {
    if (held) *config = held->config();
  });
  CommonDialog::show(engine, context, form, options, [e, ctx, ev, category, config](std::optional<QVariant> result) {
    if (!result || !*config || !ctx || !ev) return;
    const CalendarExportConfigForm::Config chosen = **config;
    QList<CalendarEvent> items;
    try {
      items = ce::collectEvents(*e, ev->getEventsByCategoryId(category.id), chosen.start, chosen.end);
    } catch (const RecurrenceLimitError&) {
      return;  // a series that cannot be expanded ends the export, as it would end any view of it
    }
    auto& feedback = e->get<AdaptiveOperationFeedback>();
    if (items.isEmpty()) {
      feedback.show(ctx, QStringLiteral("该日历在所选时间范围内暂无日程。"));
      return;
    }
    const bool ics = chosen.format == QLatin1String("ics");
    const QString base = ce::baseFileName(category.name, DateTime::now(e->clock()));
    SystemExportDocumentSaver::Request request;
    request.bytes = ics ? ce::icsText(items) : ce::csvText(items).toUtf8();
    request.extension = chosen.format;
    request.fileName = base + QLatin1Char('.') + chosen.format;
    request.dialogTitle = ics ? QStringLiteral("导出日历 ICS") : QStringLiteral("导出日历 CSV");
    // A calendar file is named with its extension as written: "日历.ICS" becomes "日历.ICS.ics".
    request.extensionAnyCase = false;
    const qsizetype count = items.size();
    SystemExportDocumentSaver::save(ctx, request, [e, ctx, format = chosen.format, count](const auto& outcome) {
      auto& feedback = e->get<AdaptiveOperationFeedback>();
      if (outcome.written) feedback.show(ctx, QStringLiteral("已保存"), AdaptiveOperationFeedbackType::success, 2000);
      else if (!outcome.error.isEmpty()) feedback.error(ctx, QStringLiteral("保存失败：") + outcome.error);
      e->get<StatManager>().reportEvent(QStringLiteral("export_event"),
                                        {{QStringLiteral("format"), format}, {QStringLiteral("count"), QString::number(count)}});
    });
  });
}

void importToCategory(Engine& engine, QWidget* context, EventManager&, const CalendarCategory& category) {
  QPointer<QWidget> ctx(context);
  Engine* e = &engine;
  auto picked = [e, ctx, category](std::optional<QString> path) {
    if (!path || path->isEmpty() || !ctx) return;
    importFile(*e, ctx, *path, category);
  };
  engine.get<FileDialogs>().choose(
      context, {.kind = FileKind::calendar, .nameFilters = {QStringLiteral("日历文件 (*.ics *.csv)")}}, picked);
}

void importFile(Engine& engine, QWidget* context, const QString& path, const CalendarCategory& category) {
  auto& feedback = engine.get<AdaptiveOperationFeedback>();
  if (!QFileInfo(path).isFile()) {
    feedback.error(context, QStringLiteral("所选文件不存在，请重新选择。"));
    return;
  }
  QPointer<QWidget> ctx(context);
  QPointer<OvLoadingOverlay> overlay = new OvLoadingOverlay(engine, context, QStringLiteral("正在解析..."));
  overlay->show();
  Engine* e = &engine;
  const QString categoryId = category.id;
  auto found = [e, ctx, overlay, categoryId](const QList<CalendarEvent>& events) {
    if (!ctx) return;
    if (events.isEmpty()) {
      if (overlay) overlay->deleteLater();
      e->get<AdaptiveOperationFeedback>().show(ctx, QStringLiteral("未从文件中找到有效的日程。"));
      return;
    }
    // The overlay stays while the preview is made.
    EventImportDialog::FileOptions options;
    options.categoryId = categoryId;
    options.onOpenReminderSettings = [e] {
      if (const auto& open = e->get<NotificationSettingsOpener>().open) open({});
    };
    options.opened = [overlay](OvModalDialog*) {
      if (overlay) overlay->deleteLater();
    };
    EventImportDialog::showForFileEvents(*e, ctx, events, std::move(options));
  };
  auto failed = [e, ctx, overlay](const QString& text) {
    if (overlay) overlay->deleteLater();
    if (ctx) e->get<AdaptiveOperationFeedback>().error(ctx, text);
  };
  // Read and parsed off the loop: a file of tens of thousands of events.
  if (path.toLower().endsWith(QLatin1String(".csv"))) {
    runInBackground(
        context, [path, categoryId] { return CalendarCsv::readFile(path, categoryId); },
        [found, failed](const CalendarCsv::FileRead& read) {
          if (!read.error.isEmpty()) return failed(read.error);
          found(read.events);
        });
    return;
  }
  runInBackground(
      context,
      [path]() -> std::pair<QByteArray, QString> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {{}, QStringLiteral("文件读取失败：") + file.errorString()};
        return {file.readAll(), {}};
      },
      [ctx, categoryId, found, failed](const std::pair<QByteArray, QString>& read) {
        if (!read.second.isEmpty()) return failed(read.second);
        IcsParser::parseBytesAsync(ctx, read.first, categoryId, [found, failed](IcsParseResult parsed) {
          if (parsed.error) return failed(QStringLiteral("日程解析失败：") + *parsed.error);
          found(parsed.events);
        });
      });
}

}  // namespace CalendarTransferActions
