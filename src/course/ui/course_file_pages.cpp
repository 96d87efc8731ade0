#include "course/ui/course_file_pages.h"

#include "app/theme/theme_provider.h"
#include "calendar/event/event_store_ports.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_segmented_control.h"
#include "course/course_manager.h"
#include "course/ui/course_chips.h"
#include "course/ui/course_page_parts.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "utils/log.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

QLabel* courseFileLabel(Engine& engine, const QString& text, double size, int weight, const QColor& color) {
  auto* label = courseLabel(engine, text, size, weight, color);
  label->setWordWrap(true);
  return label;
}

// One row of a details card: the label muted at the left, the value at the right.
QWidget* courseFileSummaryRow(Engine& engine, const QString& label, const QString& value) {
  const auto& s = engine.get<ThemeProvider>().scheme();
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 4, 0, 4);
  h->addWidget(courseLabel(engine, label, 13, 400, s.onSurfaceVariant));
  h->addStretch(1);
  h->addWidget(courseLabel(engine, value, 13, 600, s.onSurface));
  return row;
}

QScrollArea* courseFileScroll(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  content->setAutoFillBackground(false);
  return scroll;
}

}  // namespace

// ---------------------------------------------------------------------------
// Import page

CourseFileImportPage::CourseFileImportPage(Engine& engine, CourseTableFileData data, QString fileName,
                                           std::optional<TimetableEntity> current, QWidget* parent)
    : OvWidget(engine, parent), _data(std::move(data)), _fileName(std::move(fileName)), _current(std::move(current)) {
  setObjectName(QStringLiteral("course_file_import_page"));
  build();
}

void CourseFileImportPage::setMode(CourseFileImportMode mode) {
  if (mode == _mode) return;
  _mode = mode;
  build();
}

void CourseFileImportPage::build() {
  clearCourseWidget(this);
  const auto& s = scheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(10);
  _confirm = new OvButton(engine(), OvButton::Kind::filled,
                          _importing ? QStringLiteral("导入中") : QStringLiteral("确认导入"), this);
  _confirm->setObjectName(QStringLiteral("course_file_import_confirm"));
  _confirm->setEnabled(!_importing);
  connect(_confirm, &QPushButton::clicked, this, &CourseFileImportPage::import);
  column->addLayout(coursePageHeader(engine(), this, QStringLiteral("导入课程表"), _confirm,
                                     [this] { closeCourseDialog(this); }));

  auto* content = new QWidget;
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(20, 0, 20, 0);
  body->setSpacing(12);
  auto* card = new CourseSectionCard(engine(), QStringLiteral("course_file_import_details"));
  auto* details = card->body();
  details->setSpacing(2);
  auto* title = new QHBoxLayout;
  title->setSpacing(10);
  auto* icon = courseLabel(engine(), QStringLiteral("▦"), 20, 600, s.primary);
  title->addWidget(icon, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->addWidget(courseFileLabel(engine(), _data.timetable.name, 16, 700, s.onSurface));
  auto* file = courseLabel(engine(), _fileName, 12, 400, s.onSurfaceVariant);
  file->setText(file->fontMetrics().elidedText(_fileName, Qt::ElideMiddle, 420));
  names->addWidget(file);
  title->addLayout(names, 1);
  details->addLayout(title);
  details->addSpacing(8);
  details->addWidget(courseFileSummaryRow(engine(), QStringLiteral("开学日期"), courseDateKey(_data.timetable.termStart)));
  details->addWidget(courseFileSummaryRow(engine(), QStringLiteral("学期周数"),
                                          QString::number(_data.timetable.totalWeeks) + QStringLiteral(" 周")));
  details->addWidget(courseFileSummaryRow(engine(), QStringLiteral("节次时间"),
                                          QString::number(_data.timetable.periods.size()) + QStringLiteral(" 个")));
  details->addWidget(courseFileSummaryRow(engine(), QStringLiteral("课程"),
                                          QString::number(_data.courses.size()) + QStringLiteral(" 门")));
  details->addWidget(courseFileSummaryRow(engine(), QStringLiteral("上课规则"),
                                          QString::number(_data.meetingCount()) + QStringLiteral(" 条")));
  details->addWidget(courseFileSummaryRow(engine(), QStringLiteral("调课 / 停课"),
                                          QString::number(_data.exceptions.size()) + QStringLiteral(" 条")));
  details->addSpacing(10);
  details->addWidget(courseLabel(engine(), QStringLiteral("导入方式"), 13, 600, s.onSurface));
  const bool canMerge = CourseFileImport::canMerge(_data, _current);
  OvSegmentedControl::Config config;
  config.expand = true;
  auto* modes = new OvSegmentedControl(
      engine(),
      {OvSegmentedOption{.value = int(CourseFileImportMode::newTimetable), .label = QStringLiteral("新建学期")},
       OvSegmentedOption{.value = int(CourseFileImportMode::mergeCurrent),
                         .label = QStringLiteral("合并当前"),
                         .enabled = canMerge}},
      int(_mode), [this](const QVariant& v) { setMode(CourseFileImportMode(v.toInt())); }, config);
  modes->setObjectName(QStringLiteral("course_file_import_mode"));
  details->addWidget(modes);
  details->addWidget(courseFileLabel(
      engine(),
      _mode == CourseFileImportMode::newTimetable
          ? QStringLiteral("完整创建一个新学期；如果名称已存在，会自动添加“导入”后缀。")
          : QStringLiteral("按“课程名称 + 任课教师”合并，已有上课规则不会重复创建。"),
      12, 400, s.onSurfaceVariant));
  if (const auto reason = CourseFileImport::mergeUnavailableReason(_data, _current); !canMerge && reason) {
    auto* why = courseFileLabel(engine(), *reason, 12, 400, s.error);
    why->setObjectName(QStringLiteral("course_file_import_merge_reason"));
    details->addWidget(why);
  }
  body->addWidget(card);
  if (!_data.warnings.isEmpty()) {
    auto* notice = new CourseSectionCard(engine(), QStringLiteral("course_file_import_warnings"));
    notice->body()->addWidget(courseLabel(engine(), QStringLiteral("需要留意"), 13, 700, s.onSurface));
    for (const QString& w : _data.warnings)
      notice->body()->addWidget(courseFileLabel(engine(), QStringLiteral("• ") + w, 12, 400, s.onSurface));
    body->addWidget(notice);
  }
  body->addStretch(1);
  column->addWidget(courseFileScroll(content), 1);
}

void CourseFileImportPage::import() {
  if (_importing) return;
  auto& feedback = engine().get<AdaptiveOperationFeedback>();
  if (_mode == CourseFileImportMode::mergeCurrent && !CourseFileImport::canMerge(_data, _current)) {
    feedback.warning(this, CourseFileImport::mergeUnavailableReason(_data, _current)
                               .value_or(QStringLiteral("无法合并到当前学期")));
    return;
  }
  _importing = true;
  build();
  feedback.show(this, QStringLiteral("正在导入课程表…"), AdaptiveOperationFeedbackType::info, 60000);
  QPointer<CourseFileImportPage> self(this);
  CourseFileImport::run(engine().get<CourseManager>(), _data, _mode, _current,
                        [self](std::optional<CourseFileImportOutcome> outcome, const QString& error) {
                          if (!self) return;
                          auto& feedback = self->engine().get<AdaptiveOperationFeedback>();
                          feedback.dismiss();
                          self->_importing = false;
                          if (!outcome) {
                            logLine(QStringLiteral("CourseFileImport: ") + error);
                            self->build();
                            feedback.error(self, QStringLiteral("导入失败：") + error);
                            return;
                          }
                          if (self->onImported) self->onImported(*outcome);
                          closeCourseDialog(self);
                        });
}

// ---------------------------------------------------------------------------
// Export

QSet<int> courseExportDefaultWeekdays(const QList<CourseEntity>& courses, const QList<CourseExceptionEntity>& exceptions,
                                      const QList<CourseOccurrence>& lessons, const TimetableEntity& timetable) {
  QSet<int> days{1, 2, 3, 4, 5};
  auto consider = [&](const CourseOccurrence& o) {
    if (o.date >= timetable.termStart && o.date <= timetable.termEnd) days.insert(o.date.dayOfWeek());
  };
  if (!courses.isEmpty())
    for (const auto& o : CourseOccurrenceEngine().calculate(courses, exceptions, timetable.termStart,
                                                            timetable.termEnd, timetable))
      consider(o);
  for (const auto& o : lessons) consider(o);
  return days;
}

QDate courseExportTemplateWeekStart(const QDate& weekStart, const TimetableEntity& timetable) {
  QDate d = weekStart;
  while (d < timetable.termStart) d = d.addDays(7);
  while (d.addDays(6) > timetable.termEnd) d = d.addDays(-7);
  return d >= timetable.termStart && d.addDays(6) <= timetable.termEnd ? d : weekStart;
}

QString courseExportTermFilePart(const TimetableEntity& timetable) {
  QString name = timetable.name.trimmed();
  for (QChar c : QStringLiteral("\\/:*?\"<>|")) name.replace(c, u'_');
  return name.isEmpty() ? QStringLiteral("课程表") : name;
}

CourseExportPage::CourseExportPage(Engine& engine, CourseExportInputs inputs, CourseFileServices services,
                                   QWidget* parent)
    : OvWidget(engine, parent), _in(std::move(inputs)), _services(std::move(services)) {
  setObjectName(QStringLiteral("course_export_page"));
  _weekdays = courseExportDefaultWeekdays(_in.courses, _in.exceptions,
                                          _in.shownWeekLessons + _in.templateWeekLessons, _in.timetable);
  build();
}

void CourseExportPage::setFormat(CourseExportFormat format) {
  _format = format;
  build();
}
void CourseExportPage::setShowDates(bool on) {
  _showDates = on;
  build();
}
void CourseExportPage::setShowCourseColors(bool on) {
  _showCourseColors = on;
  build();
}
void CourseExportPage::setFontSize(CourseExportFontSize size) {
  _fontSize = size;
  build();
}
void CourseExportPage::setWeekdays(QSet<int> weekdays) {
  _weekdays = std::move(weekdays);
  build();
}

QDate CourseExportPage::effectiveWeekStart() const { return _showDates ? _in.shownWeekStart : _in.templateWeekStart; }

QList<CourseOccurrence> CourseExportPage::visibleLessons() const {
  const bool shown = _showDates || courseDateKey(_in.templateWeekStart) == courseDateKey(_in.shownWeekStart);
  QList<CourseOccurrence> out;
  for (const auto& o : shown ? _in.shownWeekLessons : _in.templateWeekLessons)
    if (_weekdays.contains(o.date.dayOfWeek())) out << o;
  return out;
}

QString CourseExportPage::fileBaseName() const { return courseExportTermFilePart(_in.timetable) + QStringLiteral("_完整课程表"); }

void CourseExportPage::build() {
  clearCourseWidget(this);
  const auto& s = scheme();
  const bool csv = _format == CourseExportFormat::csv;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(10);
  _export = new OvButton(engine(), OvButton::Kind::filled, _exporting ? QStringLiteral("生成中") : QStringLiteral("导出"),
                         this);
  _export->setObjectName(QStringLiteral("course_export_action"));
  _export->setEnabled(!_exporting);
  connect(_export, &QPushButton::clicked, this, &CourseExportPage::exportFile);
  column->addLayout(coursePageHeader(engine(), this, QStringLiteral("导出课程表"), _export,
                                     [this] { closeCourseDialog(this); }));

  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(20, 0, 20, 0);
  row->setSpacing(16);

  // The file's summary.
  auto* preview = new CourseSectionCard(engine(), QStringLiteral("course_export_preview"));
  preview->setMaximumWidth(620);
  auto* p = preview->body();
  p->setSpacing(6);
  p->addWidget(courseLabel(engine(), csv ? QStringLiteral("CSV 课程表（可回导）") : QStringLiteral("Excel 课程表（可回导）"),
                           17, 700, s.onSurface));
  p->addWidget(courseLabel(engine(), _in.timetable.name, 13, 400, s.onSurfaceVariant));
  p->addSpacing(6);
  const QStringList parts = csv ? QStringList{QStringLiteral("可读课程表"), QStringLiteral("课程与调停课详情"),
                                              QStringLiteral("内置回导数据")}
                                : QStringList{QStringLiteral("课程表"), QStringLiteral("学期信息"),
                                              QStringLiteral("节次时间"), QStringLiteral("课程详情"),
                                              QStringLiteral("调课停课")};
  for (const QString& part : parts) p->addWidget(courseLabel(engine(), QStringLiteral("✓  ") + part, 13, 500, s.onSurface));
  p->addSpacing(6);
  QStringList chips{QString::number(_in.timetable.periods.size()) + QStringLiteral(" 个节次"),
                    QString::number(_in.courses.size()) + QStringLiteral(" 门课程"),
                    QString::number(_in.exceptions.size()) + QStringLiteral(" 条调停课"),
                    _showDates ? QStringLiteral("显示具体日期") : QStringLiteral("仅显示周几")};
  if (!csv) chips << (_showCourseColors ? QStringLiteral("保留课程颜色") : QStringLiteral("不显示课程颜色"));
  auto* chipRow = courseFileLabel(engine(), chips.join(QStringLiteral("  ·  ")), 12, 500, s.primary);
  chipRow->setObjectName(QStringLiteral("course_export_counts"));
  p->addWidget(chipRow);
  p->addSpacing(6);
  p->addWidget(courseFileLabel(
      engine(),
      QStringLiteral("导出后可用 Excel、WPS 或 Numbers 查看，并通过课程表页面重新导入。回导时只读取文件内置数据；"
                     "在表格软件中修改可见课表不会改变回导内容。如需调整后回导，请先在Oruvelia内修改再重新导出。"),
      12, 400, s.onSurfaceVariant));
  p->addStretch(1);
  row->addWidget(preview, 1, Qt::AlignTop);

  // The options.
  auto* controls = new QWidget;
  controls->setObjectName(QStringLiteral("course_export_controls"));
  controls->setFixedWidth(360);
  auto* c = new QVBoxLayout(controls);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(8);
  c->addWidget(courseLabel(engine(), QStringLiteral("导出格式"), 13, 600, s.onSurface));
  OvSegmentedControl::Config expand;
  expand.expand = true;
  c->addWidget(new OvSegmentedControl(
      engine(),
      {OvSegmentedOption{.value = int(CourseExportFormat::xlsx), .label = QStringLiteral("Excel")},
       OvSegmentedOption{.value = int(CourseExportFormat::csv), .label = QStringLiteral("CSV")}},
      int(_format), [this](const QVariant& v) { setFormat(CourseExportFormat(v.toInt())); }, expand));
  c->addWidget(courseLabel(engine(), QStringLiteral("导出星期"), 13, 600, s.onSurface));
  QSet<int> chosen;
  for (int d : _weekdays) chosen.insert(d - 1);
  auto* days = new CourseChips(engine(),
                               {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                                QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")},
                               chosen, CourseChips::Style::bar, [this](int index) {
                                 QSet<int> next = _weekdays;
                                 if (next.contains(index + 1)) next.remove(index + 1);
                                 else next.insert(index + 1);
                                 setWeekdays(next);
                               });
  days->setObjectName(QStringLiteral("course_export_weekdays"));
  c->addWidget(days);
  c->addWidget(new OvBoolTile(engine(), QStringLiteral("显示具体日期"), _showDates, [this](bool on) { setShowDates(on); }));
  if (!csv) {
    c->addWidget(new OvBoolTile(engine(), QStringLiteral("显示课程颜色"), _showCourseColors,
                                [this](bool on) { setShowCourseColors(on); }));
    c->addWidget(courseLabel(engine(), QStringLiteral("课程字号"), 13, 600, s.onSurface));
    c->addWidget(new OvSegmentedControl(
        engine(),
        {OvSegmentedOption{.value = 0, .label = QStringLiteral("小")}, OvSegmentedOption{.value = 1, .label = QStringLiteral("标准")},
         OvSegmentedOption{.value = 2, .label = QStringLiteral("大")}, OvSegmentedOption{.value = 3, .label = QStringLiteral("特大")}},
        int(_fontSize), [this](const QVariant& v) { setFontSize(CourseExportFontSize(v.toInt())); }, expand));
  }
  c->addStretch(1);
  row->addWidget(controls, 0, Qt::AlignTop);
  column->addWidget(courseFileScroll(content), 1);
}

void CourseExportPage::reportUsage() {
  const auto& usage = engine().get<EventStorePorts>().usage;
  if (!usage) return;
  const bool csv = _format == CourseExportFormat::csv;
  const QString format = csv ? QStringLiteral("csv") : QStringLiteral("xlsx");
  usage->reportFeatureUsage(QStringLiteral("course"), {{"action", "export"}, {"format", format.toStdString()}});
  QList<int> days = _weekdays.values();
  std::sort(days.begin(), days.end());
  QStringList dayTexts;
  for (int d : days) dayTexts << QString::number(d);
  static const char* fontNames[] = {"small", "standard", "large", "extraLarge"};
  Json params = {{"format", format.toStdString()},
                 {"orientation", "landscape"},
                 {"layout", "standard"},
                 {"color", "blue"},
                 {"count", std::to_string(visibleLessons().size())},
                 {"weekdays", dayTexts.join(u',').toStdString()}};
  if (!csv) params["font_size"] = fontNames[int(_fontSize)];
  params["show_dates"] = _showDates ? "true" : "false";
  if (!csv) params["show_course_colors"] = _showCourseColors ? "true" : "false";
  usage->reportEvent(QStringLiteral("export_course"), params);
}

void CourseExportPage::exportFile() {
  if (_exporting) return;
  _exporting = true;
  build();
  const bool csv = _format == CourseExportFormat::csv;
  engine().get<AdaptiveOperationFeedback>().show(
      this, csv ? QStringLiteral("正在生成 CSV…") : QStringLiteral("正在生成 Excel…"), AdaptiveOperationFeedbackType::info,
      60000);
  static const double points[] = {12, 14, 16, 18};
  // Encoding is pure: it runs on a worker with copies of the inputs.
  auto work = [in = _in, lessons = visibleLessons(), weekdays = _weekdays, csv, colors = _showCourseColors,
               dates = _showDates, size = points[int(_fontSize)], week = effectiveWeekStart()]() -> QByteArray {
    if (csv)
      return QByteArray("\xEF\xBB\xBF") +
             CourseTableFileCodec::encodeCsv(in.timetable, in.courses, in.exceptions, lessons, week, weekdays, dates)
                 .toUtf8();
    return CourseTableFileCodec::encodeXlsx(in.courses, in.exceptions, lessons, weekdays, colors, dates, size,
                                            in.timetable, week);
  };
  QPointer<CourseExportPage> self(this);
  runInBackground(this, work, [self, csv](QByteArray bytes) {
    if (!self) return;
    auto finish = [self](const QString& error) {
      if (!self) return;
      auto& feedback = self->engine().get<AdaptiveOperationFeedback>();
      feedback.dismiss();
      if (!error.isEmpty()) {
        logLine(QStringLiteral("CourseExport: ") + error);
        feedback.error(self, QStringLiteral("导出失败：") + error);
      }
      self->_exporting = false;
      self->build();
    };
    if (bytes.isEmpty()) return finish(QStringLiteral("无法生成文件"));
    const QString extension = csv ? QStringLiteral("csv") : QStringLiteral("xlsx");
    self->_services.save(self,
                         {.bytes = bytes,
                          .dialogTitle = csv ? QStringLiteral("保存课程表 CSV") : QStringLiteral("保存可编辑课程表 Excel"),
                          .extension = extension,
                          .fileName = self->fileBaseName() + u'.' + extension},
                         [self, finish](const SystemExportDocumentSaver::Outcome& outcome) {
                           if (!self) return;
                           if (!outcome.error.isEmpty()) return finish(outcome.error);
                           finish({});
                           if (!outcome.written) return;  // cancelled: no message, no usage event
                           self->engine().get<AdaptiveOperationFeedback>().success(self, QStringLiteral("已保存"));
                           self->reportUsage();
                         });
  });
}

// ---------------------------------------------------------------------------
// The port

void CourseFilesService::importFile(QWidget* context, const std::optional<TimetableEntity>& shown, Imported imported) {
  auto* dialog = new QFileDialog(context, QStringLiteral("导入课程表"),
                                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                 QStringLiteral("课程表文件 (*.xlsx *.csv)"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::ExistingFile);
  QPointer<QWidget> ctx(context);
  QObject::connect(dialog, &QFileDialog::fileSelected, context, [this, ctx, shown, imported](const QString& path) {
    if (ctx) openFile(ctx, path, shown, imported);
  });
  dialog->open();
}

void CourseFilesService::openFile(QWidget* context, const QString& path, const std::optional<TimetableEntity>& shown,
                                  Imported imported) {
  const QString extension = QFileInfo(path).suffix().toLower();
  auto& feedback = _engine.get<AdaptiveOperationFeedback>();
  if (extension != u"xlsx" && extension != u"csv") return feedback.warning(context, QStringLiteral("仅支持 .xlsx 和 .csv 文件"));
  struct Read {
    QString readError;
    CourseTableDecoded decoded;
  };
  // Reading and decoding run on a worker; the file may be large.
  auto work = [path, extension]() -> Read {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {file.errorString(), {}};
    // A workbook past the reader's bound is refused without reading it in.
    if (file.size() > CourseTableFileCodec::maxXlsxFileBytes && extension == u"xlsx")
      return {{}, {std::nullopt, QStringLiteral("Excel 文件损坏或格式不受支持：文件超过 32 MB")}};
    const QByteArray bytes = file.readAll();
    return {{}, extension == u"xlsx" ? CourseTableFileCodec::decodeXlsx(bytes) : CourseTableFileCodec::decodeCsvBytes(bytes)};
  };
  Engine& engine = _engine;
  runInBackground(context, work, [&engine, context, path, extension, shown, imported](Read read) {
    auto& feedback = engine.get<AdaptiveOperationFeedback>();
    if (!read.readError.isEmpty()) return feedback.error(context, QStringLiteral("无法读取文件：") + read.readError);
    if (!read.decoded.ok()) return feedback.error(context, QStringLiteral("无法导入：") + read.decoded.error);
    auto* page = new CourseFileImportPage(engine, *read.decoded.data, QFileInfo(path).fileName(), shown);
    page->onImported = [&engine, extension, imported](const CourseFileImportOutcome& o) {
      if (const auto& usage = engine.get<EventStorePorts>().usage) {
        usage->reportEvent(QStringLiteral("import_course_file"),
                           {{"format", extension.toStdString()},
                            {"mode", courseFileImportModeName(o.mode).toStdString()},
                            {"created", std::to_string(o.created)},
                            {"updated", std::to_string(o.updated)}});
        usage->reportFeatureUsage(QStringLiteral("course"), {{"action", "import"}, {"format", extension.toStdString()}});
      }
      if (imported)
        imported({.timetable = o.timetable,
                  .format = extension,
                  .mode = courseFileImportModeName(o.mode),
                  .created = o.created,
                  .updated = o.updated,
                  .exceptionsImported = o.exceptionsImported,
                  .skipped = o.exceptionsSkipped});
    };
    openCourseDialog(engine, context, page, QSize(820, 1040));
  });
}

void CourseFilesService::importPhoto(QWidget*, const std::optional<TimetableEntity>&, Imported) {}

void CourseFilesService::exportWeek(QWidget* context, const CourseExportRequest& request) {
  auto& manager = _engine.get<CourseManager>();
  CourseExportInputs in;
  in.timetable = request.timetable;
  in.shownWeekStart = request.weekStart;
  in.shownWeekLessons = request.weekLessons;
  in.templateWeekStart = courseExportTemplateWeekStart(request.weekStart, request.timetable);
  in.templateWeekLessons =
      manager.occurrences(in.templateWeekStart, in.templateWeekStart.addDays(6), request.timetable.uuid);
  in.courses = manager.coursesFor(request.timetable.uuid);
  in.exceptions = manager.exceptionsFor(request.timetable.uuid);
  openCourseDialog(_engine, context, new CourseExportPage(_engine, std::move(in), _services), QSize(1100, 760));
}
