#include "course/ui/course_export_page.h"

#include "app/theme/theme_provider.h"
#include "calendar/event/event_store_ports.h"
#include "course/course_manager.h"
#include "common/export/ui/export_choice_cards.h"
#include "common/ov_selector_style.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_segmented_control.h"
#include "course/import/course_table_file_codec.h"
#include "course/ui/course_page_parts.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* exportWrapLabel(Engine& engine, const QString& text, double size, int weight, const QColor& color) {
  auto* label = courseLabel(engine, text, size, weight, color);
  label->setWordWrap(true);
  return label;
}

QScrollArea* exportScroll(Engine& engine, QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  styleOvScrollArea(engine, scroll);
  return scroll;
}

// A flat panel with a rounded tonal border, painted behind its children.
class CourseExportPanel final : public OvWidget {
 public:
  CourseExportPanel(Engine& engine, double radius, QColor fill, QColor border)
      : OvWidget(engine), _radius(radius), _fill(std::move(fill)), _border(std::move(border)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_border, 1));
    p.setBrush(_fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
  }

 private:
  double _radius;
  QColor _fill, _border;
};

// A label on a rounded chip: the counts of the spreadsheet preview.
QLabel* exportCountChip(Engine& engine, const QString& text) {
  const auto& s = engine.get<ThemeProvider>().scheme();
  auto* chip = courseLabel(engine, text, 12, 500, s.onSurface);
  chip->setContentsMargins(11, 7, 11, 7);
  // A tone above the summary card's own fill, so the chip stands out of it.
  chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; color: %2; }")
                          .arg(colorops::at(s.onSurface, 0.06).name(QColor::HexArgb), s.onSurface.name(QColor::HexArgb)));
  return chip;
}

QIcon exportIcon(const QString& name, const QColor& color) {
  QPixmap pixmap(40, 40);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  paintMaterialIcon(p, name, QRectF(0, 0, 40, 40), color);
  p.end();
  return QIcon(pixmap);
}

QString exportFormatIcon(CourseExportFormat format) {
  switch (format) {
    case CourseExportFormat::image: return QStringLiteral("image_outlined");
    case CourseExportFormat::pdf: return QStringLiteral("picture_as_pdf_outlined");
    case CourseExportFormat::xlsx: return QStringLiteral("table_chart_outlined");
    case CourseExportFormat::csv: return QStringLiteral("description_outlined");
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

QSet<int> courseExportDefaultWeekdays(const CourseOccurrenceEngine& lessonsOf, const QList<CourseEntity>& courses,
                                      const QList<CourseExceptionEntity>& exceptions,
                                      const QList<CourseOccurrence>& lessons, const TimetableEntity& timetable) {
  QSet<int> days{1, 2, 3, 4, 5};
  auto consider = [&](const CourseOccurrence& o) {
    if (o.date >= timetable.termStart && o.date <= timetable.termEnd) days.insert(o.date.dayOfWeek());
  };
  if (!courses.isEmpty())
    for (const auto& o : lessonsOf.calculate(courses, exceptions, timetable.termStart, timetable.termEnd, timetable))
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

// ---------------------------------------------------------------------------
// Preview

CourseExportPreview::CourseExportPreview(std::shared_ptr<const CourseExportCanvas> canvas, QWidget* parent)
    : QWidget(parent), _canvas(std::move(canvas)), _qrCode(new QWidget(this)) {
  setObjectName(QStringLiteral("course_export_preview"));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setMinimumWidth(240);
  _qrCode->setObjectName(QStringLiteral("course_export_official_qr"));
  _qrCode->setAccessibleName(QStringLiteral("Oruvelia官网二维码"));
  _qrCode->setAttribute(Qt::WA_TransparentForMouseEvents);
}

int CourseExportPreview::heightForWidth(int width) const {
  const QSizeF size = _canvas->size();
  return int(std::ceil((width - 2) * size.height() / size.width())) + 2;
}

QSize CourseExportPreview::sizeHint() const { return {600, heightForWidth(600)}; }

double CourseExportPreview::pictureScale() const {
  const QSizeF size = _canvas->size();
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  return std::min(box.width() / size.width(), box.height() / size.height());
}

QRectF CourseExportPreview::pictureFrame() const {
  const QSizeF size = _canvas->size();
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double k = pictureScale();
  return {box.center().x() - size.width() * k / 2, box.top(), size.width() * k, size.height() * k};
}

void CourseExportPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QRectF qr = *_canvas->elementRect(QStringLiteral("course_export_official_qr"));
  const double k = pictureScale();
  _qrCode->setGeometry(QRectF(pictureFrame().topLeft() + qr.topLeft() * k, qr.size() * k).toRect());
}

void CourseExportPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = pictureFrame();
  const double k = pictureScale();
  QPainterPath clip;
  clip.addRoundedRect(frame, 10, 10);
  p.save();
  p.setClipPath(clip);
  p.fillRect(frame, Qt::white);
  p.translate(frame.topLeft());
  p.scale(k, k);
  _canvas->paint(p);
  p.restore();
  p.setPen(QPen(QColor(0, 0, 0, 30), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(clip);
}

// ---------------------------------------------------------------------------
// Weekday chips

CourseExportWeekdaySelector::CourseExportWeekdaySelector(Engine& engine, QSet<int> weekdays,
                                                         std::function<void(QSet<int>)> onChanged, QWidget* parent)
    : OvWidget(engine, parent), _weekdays(std::move(weekdays)), _onChanged(std::move(onChanged)) {
  setObjectName(QStringLiteral("course_export_weekday_selector"));
  setFixedHeight(34);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  installPaintedElementsAccessible<CourseExportWeekdaySelector>();
}

QList<PaintedElement> CourseExportWeekdaySelector::accessibleElements() const {
  QList<PaintedElement> out;
  const QPointer<CourseExportWeekdaySelector> self(const_cast<CourseExportWeekdaySelector*>(this));
  for (int d = 1; d <= 7; ++d) {
    PaintedElement e;
    e.role = QAccessible::Button;
    e.name = courseWeekdayLabel(d);
    e.rect = chipRect(d).toAlignedRect();
    e.checked = _weekdays.contains(d);
    e.focused = hasFocus() && d == _current;
    e.press = [self, d] {
      if (self) self->toggle(d);
    };
    out << e;
  }
  return out;
}

void CourseExportWeekdaySelector::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: _current = std::max(1, _current - 1); break;
    case Qt::Key_Right:
    case Qt::Key_Down: _current = std::min(7, _current + 1); break;
    case Qt::Key_Home: _current = 1; break;
    case Qt::Key_End: _current = 7; break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: toggle(_current); return;
    default: return OvWidget::keyPressEvent(event);
  }
  update();
}

QRectF CourseExportWeekdaySelector::chipRect(int weekday) const {
  const double w = (width() - 6 * 4) / 7.0;
  return {(weekday - 1) * (w + 4), 0, w, 34};
}

void CourseExportWeekdaySelector::toggle(int weekday) {
  QSet<int> next = _weekdays;
  if (next.contains(weekday)) next.remove(weekday);
  else next.insert(weekday);
  if (next.isEmpty()) return;  // the last chosen day stays
  Utils::playVibration();
  _weekdays = next;
  update();
  if (_onChanged) _onChanged(next);
}

void CourseExportWeekdaySelector::paintEvent(QPaintEvent*) {
  static const char* chars[] = {"一", "二", "三", "四", "五", "六", "日"};
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& s = scheme();
  for (int d = 1; d <= 7; ++d) {
    const bool on = _weekdays.contains(d);
    const QRectF r = chipRect(d).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(on ? s.primary : s.outlineVariant, 1));
    p.setBrush(on ? s.primary : s.surfaceContainerLowest);
    p.drawRoundedRect(r, 9, 9);
    p.setFont(uiFont(13, on ? 700 : 500));
    p.setPen(on ? QColor(Qt::white) : s.onSurfaceVariant);
    p.drawText(r, Qt::AlignCenter, QString::fromUtf8(chars[d - 1]));
  }
  if (showFocusRing()) {
    p.setPen(QPen(s.primary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(chipRect(_current).adjusted(-1, -1, 1, 1), 10, 10);
  }
}

void CourseExportWeekdaySelector::mouseReleaseEvent(QMouseEvent* event) {
  for (int d = 1; d <= 7; ++d)
    if (chipRect(d).contains(event->position())) {
      _current = d;
      return toggle(d);
    }
}

// ---------------------------------------------------------------------------
// The page

CourseExportPage::CourseExportPage(Engine& engine, CourseExportInputs inputs, CourseFileServices services,
                                   QWidget* parent)
    : OvWidget(engine, parent),
      _in(std::move(inputs)),
      _services(std::move(services)),
      _assets(CourseExportAssets::standard(engine.get<ThemeProvider>().font(12).family())) {
  setObjectName(QStringLiteral("course_export_page"));
  _weekdays = courseExportDefaultWeekdays(engine.get<CourseManager>().occurrenceEngine(), _in.courses, _in.exceptions,
                                          _in.shownWeekLessons + _in.templateWeekLessons, _in.timetable);
  build();
}

void CourseExportPage::setFormat(CourseExportFormat v) { _format = v, build(); }
void CourseExportPage::setOrientation(CourseExportOrientation v) { _orientation = v, build(); }
void CourseExportPage::setLayout(CourseExportLayout v) { _layout = v, build(); }
void CourseExportPage::setColor(CourseExportColor v) { _color = v, build(); }
void CourseExportPage::setFontSize(CourseExportFontSize v) { _fontSize = v, build(); }
void CourseExportPage::setWeekdays(QSet<int> v) { _weekdays = std::move(v), build(); }
void CourseExportPage::setShowTeacher(bool v) { _showTeacher = v, build(); }
void CourseExportPage::setShowLocation(bool v) { _showLocation = v, build(); }
void CourseExportPage::setShowNotes(bool v) { _showNotes = v, build(); }
void CourseExportPage::setShowDates(bool v) { _showDates = v, build(); }
void CourseExportPage::setShowCourseColors(bool v) { _showCourseColors = v, build(); }

QDate CourseExportPage::effectiveWeekStart() const { return _showDates ? _in.shownWeekStart : _in.templateWeekStart; }

QList<CourseOccurrence> CourseExportPage::visibleLessons() const {
  const bool shown = _showDates || courseDateKey(_in.templateWeekStart) == courseDateKey(_in.shownWeekStart);
  QList<CourseOccurrence> out;
  for (const auto& o : shown ? _in.shownWeekLessons : _in.templateWeekLessons)
    if (_weekdays.contains(o.date.dayOfWeek())) out << o;
  return out;
}

QString CourseExportPage::fileBaseName() const {
  const int week = _in.timetable.weekForDate(_in.shownWeekStart);
  const QString weekPart = week >= 1 && week <= _in.timetable.totalWeeks
                               ? QStringLiteral("第%1周").arg(week)
                               : _in.shownWeekStart.toString(QStringLiteral("yyyyMMdd"));
  return courseExportTermFilePart(_in.timetable) + u'_' + weekPart;
}

QString CourseExportPage::structuredFileBaseName() const {
  return courseExportTermFilePart(_in.timetable) + QStringLiteral("_完整课程表");
}

CourseExportCanvas CourseExportPage::canvas() const {
  CourseExportCanvasInputs in;
  in.width = CourseExportCanvas::widthFor(_orientation);
  in.height = CourseExportCanvas::heightFor(_in.timetable, _orientation, _fontSize);
  in.timetable = _in.timetable;
  in.weekStart = effectiveWeekStart();
  in.occurrences = visibleLessons();
  in.orientation = _orientation;
  in.layout = _layout;
  in.color = _color;
  in.fontSize = _fontSize;
  in.weekdays = _weekdays;
  in.showTeacher = _showTeacher;
  in.showLocation = _showLocation;
  in.showNotes = _showNotes;
  in.showDates = _showDates;
  in.showCourseColors = _showCourseColors;
  return CourseExportCanvas(std::move(in), _assets);
}

void CourseExportPage::resizeEvent(QResizeEvent* event) {
  OvWidget::resizeEvent(event);
  // The layout switches on the next turn, not inside the resize that the parent's layout is running.
  if ((width() >= 820) != _wide)
    QTimer::singleShot(0, this, [this] {
      if ((width() >= 820) != _wide) build();
    });
}

void CourseExportPage::build() {
  // A changed option builds the page again: the keys and the scrolled panel stay where they were.
  const CourseRebuildKeeper keep(this);
  clearCourseWidget(this);
  _wide = width() >= 820;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(10);

  auto* actions = new QWidget;
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(8);
  _print = nullptr;
  if (drawn()) {
    _print = new OvButton(engine(), OvButton::Kind::outlined, QStringLiteral("打印"), actions);
    _print->setObjectName(QStringLiteral("course_export_print_action"));
    _print->setIcon(exportIcon(QStringLiteral("print_outlined"), scheme().primary));
    _print->setEnabled(!_exporting && !_printing);
    connect(_print, &QPushButton::clicked, this, &CourseExportPage::print);
    actionRow->addWidget(_print);
  }
  _export = new OvButton(engine(), OvButton::Kind::filled, _exporting ? QStringLiteral("生成中") : QStringLiteral("导出"),
                         actions);
  _export->setObjectName(QStringLiteral("course_export_action"));
  if (_exporting) {  // a small progress circle before "生成中"
    addCourseButtonSpinner(_export, 14, colorops::at(scheme().onSurface, 0.5));
  } else {
    _export->setIcon(exportIcon(_format == CourseExportFormat::image ? QStringLiteral("download") : exportFormatIcon(_format),
                                scheme().onPrimary));
  }
  _export->setEnabled(!_exporting);
  connect(_export, &QPushButton::clicked, this, &CourseExportPage::exportFile);
  actionRow->addWidget(_export);
  column->addLayout(coursePageHeader(engine(), this, QStringLiteral("导出课程表"), actions,
                                     [this] { closeCourseDialog(this); }, true));

  QWidget* preview = nullptr;
  if (drawn()) preview = new CourseExportPreview(std::make_shared<const CourseExportCanvas>(canvas()));
  else preview = buildStructuredPreview();

  if (_wide) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(16);
    auto* left = new QWidget;
    left->setObjectName(QStringLiteral("course_export_desktop_preview"));
    auto* l = new QVBoxLayout(left);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(preview, 0, drawn() ? Qt::Alignment() : Qt::AlignHCenter);
    l->addStretch(1);
    auto* previewScroll = exportScroll(engine(), left);
    previewScroll->setObjectName(QStringLiteral("course_export_preview_scroll"));
    row->addWidget(previewScroll, 1);
    auto* controls = exportScroll(engine(), buildControls(true));
    controls->setObjectName(QStringLiteral("course_export_desktop_controls"));
    controls->setFixedWidth(std::clamp(int(width() * 0.32), 360, 440));
    row->addWidget(controls);
    column->addLayout(row, 1);
  } else {
    auto* content = new QWidget;
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(20, 0, 20, 0);
    c->setSpacing(16);
    c->addWidget(preview, 0, drawn() ? Qt::Alignment() : Qt::AlignHCenter);
    c->addWidget(buildControls(false));
    c->addStretch(1);
    auto* scroll = exportScroll(engine(), content);
    scroll->setObjectName(QStringLiteral("course_export_scroll"));
    column->addWidget(scroll, 1);
  }
}

QWidget* CourseExportPage::buildStructuredPreview() {
  const auto& s = scheme();
  const bool csv = _format == CourseExportFormat::csv;
  auto* card = new CourseSectionCard(engine(), QStringLiteral("course_export_preview"));
  card->setMaximumWidth(620);
  auto* p = card->body();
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
  auto* divider = new QWidget;
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: %1;").arg(s.outlineVariant.name()));
  p->addWidget(divider);
  p->addSpacing(6);
  QStringList chips{QString::number(_in.timetable.periods.size()) + QStringLiteral(" 个节次"),
                    QString::number(_in.courses.size()) + QStringLiteral(" 门课程"),
                    QString::number(_in.exceptions.size()) + QStringLiteral(" 条调停课"),
                    _showDates ? QStringLiteral("显示具体日期") : QStringLiteral("仅显示周几")};
  if (!csv) chips << (_showCourseColors ? QStringLiteral("保留课程颜色") : QStringLiteral("不显示课程颜色"));
  auto* chipBox = new QWidget;
  chipBox->setObjectName(QStringLiteral("course_export_counts"));
  auto* grid = new QGridLayout(chipBox);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(8);
  for (int i = 0; i < chips.size(); ++i) grid->addWidget(exportCountChip(engine(), chips[i]), i / 3, i % 3, Qt::AlignLeft);
  p->addWidget(chipBox);
  p->addSpacing(6);
  p->addWidget(exportWrapLabel(
      engine(),
      QStringLiteral("导出后可用 Excel、WPS 或 Numbers 查看，并通过课程表页面重新导入。回导时只读取文件内置数据；"
                     "在表格软件中修改可见课表不会改变回导内容。如需调整后回导，请先在Oruvelia内修改再重新导出。"),
      12, 400, s.onSurfaceVariant));
  return card;
}

QWidget* CourseExportPage::buildControls(bool wide) {
  const auto& s = scheme();
  QColor border = s.outlineVariant;
  border.setAlphaF(0.5f);
  auto* panel = new CourseExportPanel(engine(), wide ? 16 : 20, s.surface, border);
  panel->setObjectName(QStringLiteral("course_export_controls"));
  auto* c = new QVBoxLayout(panel);
  const int pad = wide ? 14 : 16;
  c->setContentsMargins(pad, pad, pad, pad);
  c->setSpacing(0);
  auto title = [&](const QString& text, bool first = false) {
    if (!first) c->addSpacing(16);
    c->addWidget(courseLabel(engine(), text, 14, 700, s.onSurface));
    c->addSpacing(10);
  };
  auto gap = [&](int h) { c->addSpacing(h); };
  auto tile = [&](const QString& key, const QString& label, const QString& subtitle, bool value,
                  std::function<void(bool)> changed) {
    auto* t = new OvBoolTile(engine(), label, value, std::move(changed));
    t->setObjectName(key);
    t->setSubtitle(subtitle);
    c->addWidget(t);
  };
  OvSegmentedControl::Config seg;
  seg.expand = true;
  seg.height = OvSelectorStyle::formHeight;

  // 1. The format bar.
  title(QStringLiteral("导出格式"), true);
  auto* bar = new CourseExportPanel(engine(), 9, OvSelectorStyle::track(s), OvSelectorStyle::trackBorder(s));
  bar->setObjectName(QStringLiteral("course_export_format_selector"));
  bar->setFixedHeight(40);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(2, 2, 2, 2);
  barRow->setSpacing(2);
  for (auto f : {CourseExportFormat::image, CourseExportFormat::pdf, CourseExportFormat::xlsx, CourseExportFormat::csv}) {
    auto* choice = new ExportFormatChoice(engine(), exportIcon(exportFormatIcon(f), s.onSurfaceVariant),
                                          courseExportLabel(f), f == _format, [this, f] {
                                            Utils::playVibration();
                                            setFormat(f);
                                          });
    choice->setObjectName(QStringLiteral("course_export_format_") + courseExportName(f));
    barRow->addWidget(choice, 1);
  }
  c->addWidget(bar);

  // 2. Weekdays and dates.
  title(QStringLiteral("导出星期"));
  c->addWidget(new CourseExportWeekdaySelector(engine(), _weekdays, [this](QSet<int> days) {
    // The chips already show the change; the rest of the page follows on the next turn.
    QTimer::singleShot(0, this, [this, days] { setWeekdays(days); });
  }));
  gap(12);
  tile(QStringLiteral("course_export_show_dates"), QStringLiteral("显示具体日期"),
       QStringLiteral("在标题与星期栏显示本周日期范围"), _showDates, [this](bool on) { setShowDates(on); });
  if (_format != CourseExportFormat::csv) {
    gap(8);
    tile(QStringLiteral("course_export_show_course_colors"), QStringLiteral("显示课程颜色"),
         _format == CourseExportFormat::xlsx ? QStringLiteral("在 Excel 课程表中保留课程色块")
                                             : QStringLiteral("使用课程颜色区分不同课程"),
         _showCourseColors, [this](bool on) { setShowCourseColors(on); });
  }
  if (drawn()) {
    gap(8);
    tile(QStringLiteral("course_export_show_teacher"), QStringLiteral("显示任课教师"),
         QStringLiteral("在课程格中显示任课教师信息"), _showTeacher, [this](bool on) { setShowTeacher(on); });
    gap(8);
    tile(QStringLiteral("course_export_show_location"), QStringLiteral("显示教室 / 地点"),
         QStringLiteral("在课程格中显示上课教室或地点"), _showLocation, [this](bool on) { setShowLocation(on); });
    gap(8);
    tile(QStringLiteral("course_export_show_notes"), QStringLiteral("显示课程备注"),
         QStringLiteral("在课程格中显示课程备注信息"), _showNotes, [this](bool on) { setShowNotes(on); });
  }

  // 3. Font size, and the look of the picture.
  if (_format != CourseExportFormat::csv) {
    title(QStringLiteral("课程字号"));
    QList<OvSegmentedOption> sizes;
    for (auto v : {CourseExportFontSize::small, CourseExportFontSize::standard, CourseExportFontSize::large,
                   CourseExportFontSize::extraLarge})
      sizes << OvSegmentedOption{.value = int(v), .label = courseExportLabel(v)};
    auto* control = new OvSegmentedControl(engine(), sizes, int(_fontSize), [this](const QVariant& v) {
      setFontSize(CourseExportFontSize(v.toInt()));
    }, seg);
    control->setObjectName(QStringLiteral("course_export_font_size"));
    c->addWidget(control);
  }
  if (drawn()) {
    title(QStringLiteral("纸张方向"));
    auto* orientation = new OvSegmentedControl(
        engine(),
        {OvSegmentedOption{.value = 0,
                           .label = courseExportLabel(CourseExportOrientation::landscape),
                           .icon = QStringLiteral("crop_landscape")},
         OvSegmentedOption{.value = 1,
                           .label = courseExportLabel(CourseExportOrientation::portrait),
                           .icon = QStringLiteral("crop_portrait")}},
        int(_orientation), [this](const QVariant& v) { setOrientation(CourseExportOrientation(v.toInt())); }, seg);
    orientation->setObjectName(QStringLiteral("course_export_orientation"));
    c->addWidget(orientation);
    title(QStringLiteral("排版布局"));
    QList<OvSegmentedOption> layouts;
    for (auto v : {CourseExportLayout::standard, CourseExportLayout::academic, CourseExportLayout::compact,
                   CourseExportLayout::cards})
      layouts << OvSegmentedOption{.value = int(v), .label = courseExportLabel(v)};
    auto* layout = new OvSegmentedControl(engine(), layouts, int(_layout), [this](const QVariant& v) {
      setLayout(CourseExportLayout(v.toInt()));
    }, seg);
    layout->setObjectName(QStringLiteral("course_export_layout"));
    c->addWidget(layout);
    title(QStringLiteral("主题配色"));
    auto* colors = new QWidget;
    auto* grid = new QGridLayout(colors);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(7);
    for (int i = 0; i < 8; ++i) {
      const auto v = CourseExportColor(i);
      auto* choice = new ExportColorChoice(engine(), CourseExportPalette::of(v).accent, courseExportLabel(v), v == _color,
                                           [this, v] {
                                             Utils::playVibration();
                                             setColor(v);
                                           });
      choice->setObjectName(QStringLiteral("course_export_color_") + courseExportLabel(v));
      choice->setFixedHeight(wide ? 48 : 64);
      grid->addWidget(choice, i / 4, i % 4);
    }
    c->addWidget(colors);
  }
  // Fewer controls (a workbook, a CSV file) stay packed at the top of the panel.
  c->addStretch(1);
  return panel;
}

// ---------------------------------------------------------------------------
// Export and print

void CourseExportPage::exportFile() {
  if (_exporting) return;
  _exporting = true;
  build();
  static const char* progress[] = {"正在生成图片…", "正在生成 PDF…", "正在生成 Excel…", "正在生成 CSV…"};
  engine().get<AdaptiveOperationFeedback>().progress(this, QString::fromUtf8(progress[int(_format)]));
  static const double points[] = {12, 14, 16, 18};
  // Painting and encoding are pure: they run on a worker with copies of the inputs.
  auto work = [in = _in, lessons = visibleLessons(), weekdays = _weekdays, format = _format, colors = _showCourseColors,
               dates = _showDates, size = points[int(_fontSize)], week = effectiveWeekStart(),
               picture = drawn() ? std::optional<CourseExportCanvas>(canvas()) : std::nullopt]() -> ExportBytesResult {
    switch (format) {
      case CourseExportFormat::image: return courseExportPng(*picture);
      case CourseExportFormat::pdf: return courseExportPdf(*picture);
      case CourseExportFormat::csv:
        return {QByteArray("\xEF\xBB\xBF") +
                    CourseTableFileCodec::encodeCsv(in.timetable, in.courses, in.exceptions, lessons, week, weekdays, dates)
                        .toUtf8(),
                {}};
      case CourseExportFormat::xlsx: {
        QByteArray bytes = CourseTableFileCodec::encodeXlsx(in.courses, in.exceptions, lessons, weekdays, colors, dates,
                                                            size, in.timetable, week);
        if (bytes.isEmpty()) return {{}, QStringLiteral("无法生成文件")};
        return {bytes, {}};
      }
    }
    return {{}, QStringLiteral("无法生成文件")};
  };
  QPointer<CourseExportPage> self(this);
  const CourseExportFormat format = _format;
  runInBackground(this, work, [self, format](ExportBytesResult result) {
    if (!self) return;
    if (!result.ok()) return self->finishExport(result.error);
    static const char* titles[] = {"保存课程表图片", "保存课程表 PDF", "保存可编辑课程表 Excel", "保存课程表 CSV"};
    static const char* extensions[] = {"png", "pdf", "xlsx", "csv"};
    const QString extension = QString::fromLatin1(extensions[int(format)]);
    const bool structured = format == CourseExportFormat::xlsx || format == CourseExportFormat::csv;
    const QString base = structured ? self->structuredFileBaseName() : self->fileBaseName();
    self->_services.save(self,
                         {.bytes = result.bytes,
                          .dialogTitle = QString::fromUtf8(titles[int(format)]),
                          .extension = extension,
                          .fileName = base + u'.' + extension},
                         [self](const SystemExportDocumentSaver::Outcome& outcome) {
                           if (self) self->saved(outcome, false);
                         });
  });
}

void CourseExportPage::saved(const SystemExportDocumentSaver::Outcome& outcome, bool print) {
  if (!outcome.error.isEmpty()) return finishExport(outcome.error);
  finishExport({});
  if (!outcome.written) return;  // cancelled: no message, no usage event
  engine().get<AdaptiveOperationFeedback>().success(this, QStringLiteral("已保存"));
  reportUsage(print);
}

void CourseExportPage::finishExport(const QString& error) {
  auto& feedback = engine().get<AdaptiveOperationFeedback>();
  feedback.dismiss();
  if (!error.isEmpty()) {
    logLine(QStringLiteral("CourseExport: ") + error + u'\n');
    feedback.error(this, QStringLiteral("导出失败：") + error);
  }
  _exporting = false;
  build();
}

void CourseExportPage::print() {
  if (_exporting || _printing || !drawn()) return;
  _exporting = true;
  build();
  QPointer<CourseExportPage> self(this);
  auto fail = [self](const QString& log, const QString& message) {
    if (!self) return;
    logLine(log + u'\n');
    auto& feedback = self->engine().get<AdaptiveOperationFeedback>();
    feedback.dismiss();
    self->_exporting = false;
    self->build();
    feedback.error(self, message);
  };
  _services.printAdapter.hasAvailablePrinter(this, [self, fail](const SystemDocumentPrintAdapter::PrinterAnswer& answer) {
    if (!self) return;
    if (!answer.error.isEmpty())
      return fail(QStringLiteral("CoursePrint preflight: ") + answer.error,
                  QStringLiteral("读取打印机状态超时，请稍后重试或导出 PDF"));
    if (!answer.available) {
      self->_exporting = false;
      self->build();
      return self->_services.askExportPdf(self, [self](bool exportPdf) {
        if (!self || !exportPdf) return;
        self->setFormat(CourseExportFormat::pdf);
        QTimer::singleShot(0, self, [self] {
          if (self) self->exportFile();
        });
      });
    }
    self->engine().get<AdaptiveOperationFeedback>().progress(self, QStringLiteral("正在生成打印文件…"));
    const CourseExportCanvas picture = self->canvas();
    runInBackground(self, [picture] { return courseExportPdf(picture); },
                    [self, fail, landscape = self->_orientation == CourseExportOrientation::landscape](
                        ExportBytesResult pdf) {
                      if (!self) return;
                      if (!pdf.ok())
                        return fail(QStringLiteral("CoursePrint prepare: ") + pdf.error,
                                    QStringLiteral("准备打印失败：") + pdf.error);
                      self->engine().get<AdaptiveOperationFeedback>().dismiss();
                      self->_exporting = false;
                      self->_printing = true;
                      self->build();
                      SystemDocumentPrintAdapter::PageFormat format;
                      format.marginsPoints = QMarginsF();
                      format.orientation = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
                      auto done = [self](const QString& error) {
                        if (!self) return;
                        self->_printing = false;
                        self->build();
                        if (!error.isEmpty()) {
                          logLine(QStringLiteral("CoursePrint: ") + error + u'\n');
                          self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("打印失败：") + error);
                          return;
                        }
                        self->reportUsage(true);
                      };
                      const QString job = self->fileBaseName() + QStringLiteral(".pdf");
                      if (self->_services.print) self->_services.print(self, pdf.bytes, job, format, done);
                      else self->_services.printAdapter.layoutPdf(self, pdf.bytes, job, format, done);
                    });
  });
}

void CourseExportPage::reportUsage(bool print) {
  if (print) courseUsage(engine(), QStringLiteral("print"), {}, QStringLiteral("printer"));
  else courseUsage(engine(), QStringLiteral("export"), {}, courseExportName(_format));
  const auto& usage = engine().get<EventStorePorts>().usage;
  if (!usage) return;
  const bool csv = !print && _format == CourseExportFormat::csv;
  const std::string format = print ? "print" : courseExportName(_format).toStdString();
  QList<int> days = _weekdays.values();
  std::sort(days.begin(), days.end());
  QStringList dayTexts;
  for (int d : days) dayTexts << QString::number(d);
  Json params = {{"format", format},
                 {"orientation", courseExportName(_orientation).toStdString()},
                 {"layout", courseExportName(_layout).toStdString()},
                 {"color", courseExportName(_color).toStdString()},
                 {"count", std::to_string(visibleLessons().size())},
                 {"weekdays", dayTexts.join(u',').toStdString()}};
  if (!csv) params["font_size"] = courseExportName(_fontSize).toStdString();
  params["show_dates"] = _showDates ? "true" : "false";
  if (!csv) params["show_course_colors"] = _showCourseColors ? "true" : "false";
  usage->reportEvent(QStringLiteral("export_course"), params);
}
