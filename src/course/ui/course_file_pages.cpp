#include "course/ui/course_file_pages.h"
#include "common/ui/file_dialogs.h"

#include "app/theme/theme_provider.h"
#include "calendar/event/event_store_ports.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_segmented_control.h"
#include "course/course_manager.h"
#include "course/ui/course_chips.h"
#include "course/ui/course_page_parts.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QFile>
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

QScrollArea* courseFileScroll(Engine& engine, QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  styleOvScrollArea(engine, scroll);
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
  if (_importing) {  // a small spinner before "导入中"
    addCourseButtonSpinner(_confirm, 15, s.onSurfaceVariant);
  } else {
    _confirm->setIcon(QIcon(ovIconPixmap(QStringLiteral("download_done"), 18, s.onPrimary)));
  }
  connect(_confirm, &QPushButton::clicked, this, &CourseFileImportPage::import);
  column->addLayout(coursePageHeader(engine(), this, QStringLiteral("导入课程表"), _confirm,
                                     [this] { closeCourseDialog(this); }, true));

  auto* content = new QWidget;
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(20, 0, 20, 0);
  body->setSpacing(12);
  auto* card = new CourseSectionCard(engine(), QStringLiteral("course_file_import_details"));
  auto* details = card->body();
  details->setSpacing(2);
  auto* title = new QHBoxLayout;
  title->setSpacing(10);
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("course_file_import_table_icon"));
  icon->setPixmap(ovIconPixmap(QStringLiteral("table_chart_outlined"), 22, s.primary));
  title->addWidget(icon, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->addWidget(courseFileLabel(engine(), _data.timetable.name, 16, 700, s.onSurface));
  // One line, cut at its end with "…" to the width the card gives it.
  auto* file = new OvElidedLabel(_fileName, 1);
  file->setObjectName(QStringLiteral("course_file_import_file_name"));
  file->setFont(engine().get<ThemeProvider>().font(12, 400));
  file->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(s.onSurfaceVariant.name(QColor::HexArgb)));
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
      {OvSegmentedOption{.value = int(CourseFileImportMode::newTimetable),
                         .label = QStringLiteral("新建学期"),
                         .icon = QStringLiteral("add_box_outlined")},
       OvSegmentedOption{.value = int(CourseFileImportMode::mergeCurrent),
                         .label = QStringLiteral("合并当前"),
                         .icon = QStringLiteral("merge"),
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
  // The reader's warnings: a tinted box at the end of the details.
  if (!_data.warnings.isEmpty()) {
    auto* notice = new CourseSectionCard(engine(), QStringLiteral("course_file_import_warnings"));
    notice->setTint(colorops::at(s.tertiaryContainer, 0.7));
    notice->body()->setContentsMargins(12, 10, 12, 10);
    notice->body()->setSpacing(4);
    notice->body()->addWidget(courseLabel(engine(), QStringLiteral("需要留意"), 13, 700, s.onSurface));
    for (const QString& w : _data.warnings)
      notice->body()->addWidget(courseFileLabel(engine(), QStringLiteral("• ") + w, 12, 400, s.onSurface));
    details->addSpacing(8);
    details->addWidget(notice);
  }
  if (!_wide) {  // the preview under the details
    body->addWidget(card);
    body->addWidget(buildPreview());
    body->addStretch(1);
    column->addWidget(courseFileScroll(engine(), content), 1);
    return;
  }
  // Wide: the preview centred in the room left, the details in a 300-wide column
  // at the right that scrolls by itself.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(20, 0, 20, 0);
  row->setSpacing(16);
  body->setContentsMargins(0, 0, 0, 0);
  body->addStretch(1);
  body->addWidget(buildPreview(), 0, Qt::AlignHCenter);
  body->addStretch(1);
  row->addWidget(courseFileScroll(engine(), content), 1);
  auto* side = new QWidget;
  auto* sideColumn = new QVBoxLayout(side);
  sideColumn->setContentsMargins(0, 0, 0, 0);
  sideColumn->setSpacing(12);
  sideColumn->addWidget(card);
  sideColumn->addStretch(1);
  auto* sideScroll = courseFileScroll(engine(), side);
  sideScroll->setObjectName(QStringLiteral("course_file_import_details_column"));
  sideScroll->setFixedWidth(300);
  row->addWidget(sideScroll);
  column->addLayout(row, 1);
}

void CourseFileImportPage::resizeEvent(QResizeEvent* event) {
  OvWidget::resizeEvent(event);
  if ((width() >= 760) != _wide) {
    _wide = width() >= 760;
    build();
  }
}

// The file's first teaching week as the export picture draws it, with fixed choices.
QWidget* CourseFileImportPage::buildPreview() {
  const TimetableEntity& term = _data.timetable;
  CourseExportCanvasInputs in;
  in.timetable = term;
  in.width = CourseExportCanvas::widthFor(CourseExportOrientation::landscape);
  in.height = CourseExportCanvas::heightFor(term, CourseExportOrientation::landscape);
  in.weekStart = term.firstWeekStart();
  if (in.weekStart.isValid() && !_data.courses.isEmpty())
    in.occurrences =
        engine().get<CourseManager>().occurrenceEngine().calculate(_data.courses, _data.exceptions, in.weekStart,
                                                                   in.weekStart.addDays(6), term);
  auto* preview = new CourseExportPreview(std::make_shared<const CourseExportCanvas>(
      std::move(in), CourseExportAssets::standard(engine().get<ThemeProvider>().font(12).family())));
  preview->setObjectName(QStringLiteral("course_file_import_preview"));
  return preview;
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
  feedback.progress(this, QStringLiteral("正在导入课程表…"));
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
// The port

void CourseFilesService::importFile(QWidget* context, const std::optional<TimetableEntity>& shown, Imported imported) {
  QPointer<QWidget> ctx(context);
  FileDialogs::chooseFor(context,
                         {.kind = FileKind::table, .title = QStringLiteral("导入课程表"),
                          .nameFilters = {QStringLiteral("课程表文件 (*.xlsx *.csv)")}},
                         [this, ctx, shown, imported](std::optional<QString> path) {
                           if (ctx && path) openFile(ctx, *path, shown, imported);
                         });
}

void CourseFilesService::openFile(QWidget* context, const QString& path, const std::optional<TimetableEntity>& shown,
                                  Imported imported) {
  const QString extension = QFileInfo(path).suffix().toLower();
  auto& feedback = _engine.get<AdaptiveOperationFeedback>();
  if (extension != u"xlsx" && extension != u"csv")
    return feedback.error(context, QStringLiteral("无法导入：仅支持 .xlsx 和 .csv 文件"));
  struct Read {
    QString readError;
    CourseTableDecoded decoded;
  };
  // Reading and decoding run on a worker; the file may be large.
  auto work = [path]() -> Read {
    Read read;
    read.decoded = CourseTableFileCodec::readFile(path, &read.readError);
    return read;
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
      }
      courseUsage(engine, QStringLiteral("import"), {}, extension);
      if (imported)
        imported({.timetable = o.timetable,
                  .format = extension,
                  .mode = courseFileImportModeName(o.mode),
                  .created = o.created,
                  .updated = o.updated,
                  .exceptionsImported = o.exceptionsImported,
                  .skipped = o.exceptionsSkipped});
    };
    openCourseDialog(engine, context, page, QSize(1040, 820));
  });
}

void CourseFilesService::importPhoto(QWidget* context, const std::optional<TimetableEntity>& shown, Imported imported) {
  QPointer<QWidget> ctx(context);
  auto open = [this, ctx, shown, imported](const QString& path) {
    if (ctx && !path.isEmpty()) openPhoto(ctx, path, shown, imported);
  };
  if (_services.pickImage) return _services.pickImage(context, open);
  FileDialogs::chooseFor(context,
                         {.kind = FileKind::image, .title = QStringLiteral("选择课程表图片"),
                          .nameFilters = {QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.webp *.heic)")}},
                         [open](std::optional<QString> path) {
                           if (path) open(*path);
                         });
}

CourseOcrImportPage* CourseFilesService::openPhoto(QWidget* context, const QString& path,
                                                   const std::optional<TimetableEntity>& shown, Imported imported) {
  auto* page = new CourseOcrImportPage(_engine, {.imagePath = path, .currentTimetable = shown, .showCloseButton = true});
  page->onImported = [imported](const CoursePhotoImportOutcome& o) {
    if (imported)
      imported({.timetable = o.timetable, .created = o.created, .updated = o.updated, .skipped = o.skipped});
  };
  openCourseDialog(_engine, context, page, QSize(760, 860));
  return page;
}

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
  openCourseDialog(_engine, context, new CourseExportPage(_engine, std::move(in), _services), QSize(1180, 860));
}
