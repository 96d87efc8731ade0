#include "course/ui/course_export_canvas.h"

#include "common/ui/material_icon.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

const char* const kExportWeekdayChars[] = {"一", "二", "三", "四", "五", "六", "日"};

QColor exportArgb(quint32 argb) { return QColor::fromRgba(argb); }

// `over` at opacity `alpha` composited onto the opaque `base`.
QColor exportBlend(const QColor& over, double alpha, const QColor& base) {
  auto mix = [alpha](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
  return QColor(mix(over.red(), base.red()), mix(over.green(), base.green()), mix(over.blue(), base.blue()));
}

QColor exportWithAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

// Fonts in logical pixels on whatever device the painter draws to.
struct ExportInk {
  QPainter& p;
  const QString& family;

  [[nodiscard]] QFont font(double px, int weight, double letterSpacing = 0) const {
    QFont f(family.isEmpty() ? QStringLiteral("Noto Sans CJK SC") : family);
    const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
    f.setPointSizeF(std::max(0.5, px * 72.0 / std::max(1, dpi)));
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing > 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
  }
  [[nodiscard]] QFontMetricsF metrics(const QFont& f) const { return QFontMetricsF(f, p.device()); }
  [[nodiscard]] double width(const QFont& f, const QString& s) const { return metrics(f).horizontalAdvance(s); }

  // Text broken into at most `maxLines` lines of `box.width()`, the last one cut
  // with an ellipsis; lines `lineHeight` × size apart from the box's top. Returns the height used.
  double lines(const QRectF& box, const QString& text, const QFont& f, const QColor& color, int maxLines,
               double lineHeight, Qt::Alignment align = Qt::AlignLeft) const {
    if (text.isEmpty() || maxLines <= 0 || box.width() <= 0) return 0;
    const QFontMetricsF m = metrics(f);
    const double step = std::max(m.height() * 0.9, f.pointSizeF() / 72.0 * p.device()->logicalDpiY() * lineHeight);
    QTextLayout layout(text, f, p.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> spans;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(box.width());
      spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    p.setFont(f);
    p.setPen(color);
    const int count = std::min<int>(maxLines, int(spans.size()));
    for (int i = 0; i < count; ++i) {
      QString s = text.mid(spans[i].first, spans[i].second);
      if (i == count - 1 && count < spans.size()) s = text.mid(spans[i].first);
      s = m.elidedText(s.trimmed().replace(u'\n', u' '), Qt::ElideRight, box.width());
      const QRectF row(box.left(), box.top() + i * step, box.width(), step);
      p.drawText(row, int(align | Qt::AlignVCenter) | Qt::TextSingleLine, s);
    }
    return count * step;
  }
  [[nodiscard]] double lineStep(const QFont& f, double lineHeight) const {
    return std::max(metrics(f).height() * 0.9, f.pointSizeF() / 72.0 * p.device()->logicalDpiY() * lineHeight);
  }
  void line(const QRectF& box, const QString& text, const QFont& f, const QColor& color,
            Qt::Alignment align = Qt::AlignLeft) const {
    p.setFont(f);
    p.setPen(color);
    p.drawText(box, int(align | Qt::AlignVCenter) | Qt::TextSingleLine,
               metrics(f).elidedText(text, Qt::ElideRight, box.width()));
  }
};

// A meta item: its text and style.
struct ExportMetaItem {
  QString text;
  QColor color;
  int weight;
};

}  // namespace

// ---------------------------------------------------------------------------
// Names and labels

QString courseExportName(CourseExportFormat v) {
  static const char* n[] = {"image", "pdf", "xlsx", "csv"};
  return QString::fromLatin1(n[int(v)]);
}
QString courseExportName(CourseExportOrientation v) {
  return v == CourseExportOrientation::landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
}
QString courseExportName(CourseExportLayout v) {
  static const char* n[] = {"standard", "academic", "compact", "cards"};
  return QString::fromLatin1(n[int(v)]);
}
QString courseExportName(CourseExportColor v) {
  static const char* n[] = {"blue", "green", "warm", "violet", "coral", "indigo", "cyan", "rose"};
  return QString::fromLatin1(n[int(v)]);
}
QString courseExportName(CourseExportFontSize v) {
  static const char* n[] = {"small", "standard", "large", "extraLarge"};
  return QString::fromLatin1(n[int(v)]);
}
QString courseExportLabel(CourseExportFormat v) {
  static const char* n[] = {"图片", "PDF", "Excel", "CSV"};
  return QString::fromUtf8(n[int(v)]);
}
QString courseExportLabel(CourseExportOrientation v) {
  return v == CourseExportOrientation::landscape ? QStringLiteral("横版") : QStringLiteral("竖版");
}
QString courseExportLabel(CourseExportLayout v) {
  static const char* n[] = {"标准", "学院", "紧凑", "卡片"};
  return QString::fromUtf8(n[int(v)]);
}
QString courseExportLabel(CourseExportColor v) {
  static const char* n[] = {"蓝调", "青绿", "暖阳", "紫罗兰", "珊瑚", "靛蓝", "湖蓝", "樱粉"};
  return QString::fromUtf8(n[int(v)]);
}
QString courseExportLabel(CourseExportFontSize v) {
  static const char* n[] = {"小", "标准", "大", "特大"};
  return QString::fromUtf8(n[int(v)]);
}

CourseExportPalette CourseExportPalette::of(CourseExportColor color) {
  static const quint32 table[8][9] = {
      {0xFFFFFFFF, 0xFFFBFCFE, 0xFFF7F8FA, 0xFFFBFCFE, 0xFFF2F3F5, 0xFFD9DEE6, 0xFF182234, 0xFF697588, 0xFF377FEA},
      {0xFFF3F8F5, 0xFFF5FAF7, 0xFFE7F3EC, 0xFFF5FAF7, 0xFFEBF0ED, 0xFFC9DDD1, 0xFF193A2C, 0xFF5C7569, 0xFF289768},
      {0xFFFFF8F1, 0xFFFFF9F3, 0xFFFFEFDE, 0xFFFFF9F3, 0xFFF2EEEA, 0xFFE6D5C4, 0xFF442B1D, 0xFF826D5E, 0xFFE4782E},
      {0xFFF8F5FC, 0xFFFAF8FD, 0xFFF0E9F9, 0xFFFAF8FD, 0xFFF0EDF3, 0xFFDCCFE9, 0xFF342247, 0xFF766586, 0xFF8352BC},
      {0xFFFFF5F4, 0xFFFFF9F8, 0xFFFFE9E5, 0xFFFFF9F8, 0xFFF2EDEC, 0xFFE8CFCA, 0xFF492522, 0xFF866965, 0xFFE06456},
      {0xFFF4F6FC, 0xFFF7F8FC, 0xFFE8ECF8, 0xFFF7F8FC, 0xFFEEEFF4, 0xFFCCD3E6, 0xFF202C52, 0xFF657090, 0xFF4A5FC1},
      {0xFFF1FAFB, 0xFFF5FBFC, 0xFFDFF4F6, 0xFFF5FBFC, 0xFFEAF1F2, 0xFFC5E0E4, 0xFF173B43, 0xFF5C7980, 0xFF13A7B8},
      {0xFFFFF4F8, 0xFFFFF8FA, 0xFFFDE5EE, 0xFFFFF8FA, 0xFFF3ECEF, 0xFFE9CCD7, 0xFF4A2332, 0xFF876777, 0xFFD64F7B},
  };
  const auto& t = table[int(color)];
  return {exportArgb(t[0]), exportArgb(t[1]), exportArgb(t[2]), exportArgb(t[3]), exportArgb(t[4]),
          exportArgb(t[5]), exportArgb(t[6]), exportArgb(t[7]), exportArgb(t[8])};
}

CourseExportAssets CourseExportAssets::forSite(const QString& address, const QString& fontFamily) {
  return {productSiteHost(address), QrCodeModules::encode(address.toUtf8()), fontFamily};
}

CourseExportAssets CourseExportAssets::standard(const QString& fontFamily) {
  return forSite(productSiteAddress(), fontFamily);
}

// ---------------------------------------------------------------------------
// Sizes

double CourseExportCanvas::widthFor(CourseExportOrientation orientation) {
  return orientation == CourseExportOrientation::landscape ? 1180 : 840;
}

double CourseExportCanvas::minimumRowHeightOf(CourseExportFontSize fontSize) {
  static const double rows[] = {58, 62, 68, 74};
  return rows[int(fontSize)];
}

double CourseExportCanvas::textScaleOf(CourseExportFontSize fontSize) {
  static const double scales[] = {1.0, 1.22, 1.4, 1.58};
  return scales[int(fontSize)];
}

double CourseExportCanvas::heightFor(const TimetableEntity& timetable, CourseExportOrientation orientation,
                                     CourseExportFontSize fontSize) {
  const double content = timetable.periods.size() * minimumRowHeightOf(fontSize) + 262;
  const double width = widthFor(orientation);
  const double a4 = orientation == CourseExportOrientation::landscape ? width / (841.89 / 595.28)
                                                                      : width / (595.28 / 841.89);
  return std::max(content, a4);
}

CourseExportCanvas::CourseExportCanvas(CourseExportCanvasInputs inputs, CourseExportAssets assets)
    : _in(std::move(inputs)), _assets(std::move(assets)) {
  for (int i = 0; i < 7; ++i) {
    const QDate d = _in.weekStart.addDays(i);
    if (_in.weekdays.contains(d.dayOfWeek())) _days << d;
  }
  if (_days.isEmpty())
    for (int i = 0; i < 7; ++i) _days << _in.weekStart.addDays(i);
}

QList<CourseOccurrence> CourseExportCanvas::_visibleOccurrences() const {
  QList<CourseOccurrence> out;
  for (const auto& o : _in.occurrences)
    if (_in.weekdays.contains(o.date.dayOfWeek())) out << o;
  return out;
}

double CourseExportCanvas::_rowHeight() const {
  const bool compact = _in.layout == CourseExportLayout::compact;
  const auto periods = _in.timetable.periods.size();
  if (periods == 0) return _minimumRowHeight() * (compact ? 0.8 : 1.0);
  const double fill = (_in.height - 262) / double(periods);
  return compact ? std::min(fill, 0.82 * _minimumRowHeight()) : fill;
}

double CourseExportCanvas::axisWidth() const {
  return _in.orientation == CourseExportOrientation::portrait ? 72 : 104;
}

double CourseExportCanvas::dayWidth() const { return (gridWidth() - axisWidth()) / double(_days.size()); }

int CourseExportCanvas::_dayIndex(const QDate& date) const {
  const QString key = courseDateKey(date);
  for (int i = 0; i < _days.size(); ++i)
    if (courseDateKey(_days[i]) == key) return i;
  return -1;
}

QList<CourseOccurrence> CourseExportCanvas::sameDay(const CourseOccurrence& lesson) const {
  QList<CourseOccurrence> out;
  const QString key = courseDateKey(lesson.date);
  for (const auto& o : _in.occurrences)
    if (courseDateKey(o.date) == key) out << o;
  return out;
}

std::pair<int, int> CourseExportCanvas::_laneFor(const CourseOccurrence& lesson) const {
  const QList<CourseOccurrence> day = sameDay(lesson);
  auto overlaps = [](const CourseOccurrence& a, const CourseOccurrence& b) {
    return !(a.meeting.endPeriod < b.meeting.startPeriod || b.meeting.endPeriod < a.meeting.startPeriod);
  };
  // The lesson's overlap group, grown until a pass adds nothing.
  const QString self = lesson.occurrenceKey();
  QList<CourseOccurrence> group{lesson};
  QList<bool> taken(day.size(), false);
  for (int i = 0; i < day.size(); ++i)
    if (day[i].occurrenceKey() == self && day[i].meeting == lesson.meeting) {
      taken[i] = true;
      break;
    }
  for (bool added = true; added;) {
    added = false;
    for (int i = 0; i < day.size(); ++i) {
      if (taken[i]) continue;
      if (std::any_of(group.begin(), group.end(), [&](const CourseOccurrence& m) { return overlaps(m, day[i]); })) {
        group << day[i];
        taken[i] = true;
        added = true;
      }
    }
  }
  QList<int> order(group.size());
  std::iota(order.begin(), order.end(), 0);
  QStringList keys;
  for (const auto& g : group) keys << g.occurrenceKey();
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const auto& x = group[a].meeting;
    const auto& y = group[b].meeting;
    if (x.startPeriod != y.startPeriod) return x.startPeriod < y.startPeriod;
    if (x.endPeriod != y.endPeriod) return x.endPeriod < y.endPeriod;
    return keys[a] < keys[b];
  });
  QList<int> laneEnds;
  int mine = 0;
  for (int index : order) {
    const auto& m = group[index].meeting;
    int lane = 0;
    while (lane < laneEnds.size() && !(laneEnds[lane] < m.startPeriod)) ++lane;
    if (lane == laneEnds.size()) laneEnds << m.endPeriod;
    else laneEnds[lane] = m.endPeriod;
    if (index == 0) mine = lane;  // the lesson itself is the group's first member
  }
  return {std::clamp(int(laneEnds.size()), 1, 99), mine};
}

QRectF CourseExportCanvas::gridRect() const {
  const int periods = int(_in.timetable.periods.size());
  return {sideMargin, 22 + 104, gridWidth(), periods * _rowHeight() + headerBandHeight};
}

QRectF CourseExportCanvas::periodAxisRect(int row) const {
  const QRectF g = gridRect();
  return {g.left(), g.top() + headerBandHeight + row * _rowHeight(), axisWidth(), _rowHeight()};
}

QRectF CourseExportCanvas::cellRect(int row, int column) const {
  const QRectF g = gridRect();
  return {g.left() + axisWidth() + column * dayWidth(), g.top() + headerBandHeight + row * _rowHeight(), dayWidth(),
          _rowHeight()};
}

std::optional<QRectF> CourseExportCanvas::blockRect(const CourseOccurrence& lesson) const {
  const auto& periods = _in.timetable.periods;
  auto rowOf = [&](int index) {
    for (int i = 0; i < periods.size(); ++i)
      if (periods[i].index == index) return i;
    return -1;
  };
  const int s = rowOf(lesson.meeting.startPeriod);
  const int e = rowOf(lesson.meeting.endPeriod);
  const int c = _dayIndex(lesson.date);
  if (s < 0 || e < s || c < 0) return std::nullopt;
  const auto [count, lane] = _laneFor(lesson);
  const double inset = _in.layout == CourseExportLayout::compact ? 2 : 4;
  const double w = dayWidth(), r = _rowHeight();
  const double l = (w - 2 * inset) / count;
  const QRectF g = gridRect();
  return QRectF(g.left() + axisWidth() + c * w + inset + lane * l, g.top() + headerBandHeight + s * r + inset,
                count > 1 ? l - 2 : l, (e - s + 1) * r - 2 * inset);
}

QRectF CourseExportCanvas::qrRect() const {
  const QRectF footer(sideMargin, _in.height - 22 - 64, gridWidth(), 64);
  return {footer.right() - 54, footer.center().y() - 27, 54, 54};
}

QStringList CourseExportCanvas::elementKeys() const {
  QStringList keys{QStringLiteral("course_export_grid"), QStringLiteral("course_export_official_qr")};
  const int rows = int(_in.timetable.periods.size());
  for (int row = 0; row < rows; ++row) keys << QStringLiteral("course_export_period_axis_%1").arg(row);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < _days.size(); ++column) keys << QStringLiteral("course_export_cell_%1_%2").arg(row).arg(column);
  for (const CourseOccurrence& lesson : _visibleOccurrences())
    if (blockRect(lesson)) keys << QStringLiteral("course_export_block_") + lesson.occurrenceKey();
  return keys;
}

std::optional<QRectF> CourseExportCanvas::elementRect(const QString& key) const {
  if (key == QLatin1String("course_export_grid")) return gridRect();
  if (key == QLatin1String("course_export_official_qr")) return qrRect();
  const int rows = int(_in.timetable.periods.size());
  const auto index = [](QStringView text) -> std::optional<int> {
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= 0 ? std::optional<int>(n) : std::nullopt;
  };
  if (const QLatin1String axis("course_export_period_axis_"); key.startsWith(axis)) {
    const auto row = index(QStringView(key).sliced(axis.size()));
    if (row && *row < rows) return periodAxisRect(*row);
    return std::nullopt;
  }
  if (const QLatin1String cell("course_export_cell_"); key.startsWith(cell)) {
    const QStringList parts = key.sliced(cell.size()).split(u'_');
    if (parts.size() != 2) return std::nullopt;
    const auto row = index(parts[0]), column = index(parts[1]);
    if (row && column && *row < rows && *column < _days.size()) return cellRect(*row, *column);
    return std::nullopt;
  }
  if (const QLatin1String block("course_export_block_"); key.startsWith(block)) {
    const QString occurrence = key.sliced(block.size());
    for (const CourseOccurrence& lesson : _visibleOccurrences())
      if (lesson.occurrenceKey() == occurrence) return blockRect(lesson);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Texts

QString CourseExportCanvas::title() const {
  QString t = _in.timetable.name.trimmed();
  if (t.isEmpty()) return QStringLiteral("课程表");
  if (!t.endsWith(QStringLiteral("课程表"))) t += QStringLiteral("课程表");
  return t;
}

std::optional<int> CourseExportCanvas::weekNumber() const {
  const int n = _in.timetable.weekForDate(_in.weekStart);
  if (n >= 1 && n <= _in.timetable.totalWeeks) return n;
  return std::nullopt;
}

QString CourseExportCanvas::dateRangeText() const {
  const QDate s = _in.weekStart, e = _in.weekStart.addDays(6);
  QString out = QStringLiteral("%1年%2月%3日—").arg(s.year()).arg(s.month()).arg(s.day());
  if (e.year() != s.year()) out += QString::number(e.year()) + QStringLiteral("年");
  return out + QStringLiteral("%1月%2日").arg(e.month()).arg(e.day());
}

QStringList CourseExportCanvas::metaItems() const {
  if (!_in.showDates) return {};
  QStringList out;
  if (const auto n = weekNumber()) out << QStringLiteral("第 %1 周").arg(*n);
  out << dateRangeText() << QStringLiteral("本周 %1 节课").arg(_visibleOccurrences().size());
  return out;
}

QStringList CourseExportCanvas::details(const CourseOccurrence& lesson) const {
  QStringList out;
  auto add = [&out](bool on, const QString& text) {
    if (on && !text.trimmed().isEmpty()) out << text.trimmed();
  };
  add(_in.showTeacher, lesson.course.teacher);
  add(_in.showLocation, lesson.location);
  add(_in.showNotes, lesson.course.notes);
  return out;
}

int CourseExportCanvas::detailLineCount(const CourseOccurrence& lesson, double height) const {
  const QStringList d = details(lesson);
  if (d.isEmpty()) return 0;
  const bool compact = _in.layout == CourseExportLayout::compact;
  const double scale = textScaleOf(_in.fontSize);
  const double title = (compact ? 11 : 12) * scale;
  const double detail = (compact ? 10 : 11) * (0.6 + 0.4 * scale);
  const double gap = compact ? 2 : 3;
  const double top = _in.layout == CourseExportLayout::academic ? 6 : compact ? 4 : 7;
  double h = height - top - 4;
  if (_in.layout == CourseExportLayout::academic && _in.showCourseColors) h -= 4;
  const int fit = int(std::floor((h - 1.05 * title - gap) / (1.18 * detail)));
  const int most = _in.orientation == CourseExportOrientation::portrait ? int(d.size()) : 2;
  return std::clamp(fit, 0, most);
}

// ---------------------------------------------------------------------------
// Painting

void CourseExportCanvas::paint(QPainter& p) const {
  const CourseExportPalette pal = CourseExportPalette::of(_in.color);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.fillRect(QRectF(0, 0, _in.width, _in.height), pal.page);
  paintHeader(p, QRectF(sideMargin, 22, gridWidth(), 104), pal);
  paintGrid(p, pal);
  paintFooter(p, QRectF(sideMargin, _in.height - 22 - 64, gridWidth(), 64), pal);
  p.restore();
}

void CourseExportCanvas::paintHeader(QPainter& p, const QRectF& box, const CourseExportPalette& pal) const {
  const ExportInk ink{p, _assets.fontFamily};
  const auto layout = _in.layout;
  const QFont titleFont = ink.font(layout == CourseExportLayout::compact ? 26 : 30, 800, 0.8);
  const double titleHeight = ink.lineStep(titleFont, 1.12);
  const QString titleText = title();

  // The meta line: items with dots between them.
  QList<ExportMetaItem> items;
  if (_in.showDates) {
    if (const auto n = weekNumber()) items << ExportMetaItem{QStringLiteral("第 %1 周").arg(*n), pal.accent, 700};
    items << ExportMetaItem{dateRangeText(), pal.mutedText, 500};
    items << ExportMetaItem{QStringLiteral("本周 %1 节课").arg(_visibleOccurrences().size()), pal.mutedText, 600};
  }
  const QFont dotFont = ink.font(12, 700);
  const QString dot = QStringLiteral("·");
  double metaWidth = 0;
  for (int i = 0; i < items.size(); ++i) {
    metaWidth += ink.width(ink.font(13, items[i].weight), items[i].text);
    if (i > 0) metaWidth += 20 + ink.width(dotFont, dot);
  }
  const double metaHeight = items.isEmpty() ? 0 : ink.lineStep(ink.font(13, 700), 1.2);
  auto paintMeta = [&](double x, double y) {
    for (int i = 0; i < items.size(); ++i) {
      if (i > 0) {
        x += 10;
        const double w = ink.width(dotFont, dot);
        ink.line(QRectF(x, y, w + 1, metaHeight), dot, dotFont, exportArgb(0xFF9AA4B2));
        x += w + 10;
      }
      const QFont f = ink.font(13, items[i].weight);
      const double w = ink.width(f, items[i].text);
      ink.line(QRectF(x, y, w + 1, metaHeight), items[i].text, f, items[i].color);
      x += w;
    }
  };

  switch (layout) {
    case CourseExportLayout::standard: {
      const double total = titleHeight + (items.isEmpty() ? 10 : 10 + metaHeight + 13) + 3;
      double y = box.center().y() - total / 2;
      ink.line(QRectF(box.left(), y, box.width(), titleHeight), titleText, titleFont, pal.text, Qt::AlignHCenter);
      y += titleHeight;
      if (!items.isEmpty()) {
        y += 10;
        paintMeta(box.center().x() - metaWidth / 2, y);
        y += metaHeight + 13;
      } else {
        y += 10;
      }
      p.setPen(Qt::NoPen);
      p.setBrush(pal.accent);
      p.drawRoundedRect(QRectF(box.center().x() - 21, y, 42, 3), 1.5, 1.5);
      break;
    }
    case CourseExportLayout::academic: {
      const QRectF band = box.adjusted(0, 10, 0, -10);
      p.setPen(Qt::NoPen);
      p.setBrush(exportBlend(pal.accent, 0.1, pal.surface));
      p.drawRoundedRect(band, 12, 12);
      const QRectF square(band.left() + 24, band.center().y() - 21, 42, 42);
      p.setBrush(pal.accent);
      p.drawRoundedRect(square, 10, 10);
      paintMaterialIcon(p, QStringLiteral("school_outlined"), square, 25, Qt::white);
      const double x = square.right() + 16;
      const double w = band.right() - 24 - x;
      const double total = titleHeight + (items.isEmpty() ? 0 : 7 + metaHeight);
      const double y = band.center().y() - total / 2;
      ink.line(QRectF(x, y, w, titleHeight), titleText, titleFont, pal.text);
      if (!items.isEmpty()) paintMeta(x, y + titleHeight + 7);
      break;
    }
    case CourseExportLayout::compact: {
      p.setPen(Qt::NoPen);
      p.setBrush(pal.accent);
      p.drawRoundedRect(QRectF(box.left(), box.center().y() - 25, 5, 50), 2.5, 2.5);
      const double x = box.left() + 19;
      const double w = box.right() - x - (items.isEmpty() ? 0 : metaWidth + 12);
      ink.line(QRectF(x, box.center().y() - titleHeight / 2, w, titleHeight), titleText, titleFont, pal.text);
      if (!items.isEmpty()) paintMeta(box.right() - metaWidth, box.center().y() - metaHeight / 2);
      break;
    }
    case CourseExportLayout::cards: {
      QString badge;
      double badgeW = 0, badgeH = 0;
      const QFont badgeFont = ink.font(9, 800, 1.2);
      if (_in.showDates) {
        const auto n = weekNumber();
        badge = n ? QStringLiteral("WEEK ") + QStringLiteral("%1").arg(*n, 2, 10, QLatin1Char('0')) : QStringLiteral("WEEK");
        badgeW = ink.width(badgeFont, badge) + 22;
        badgeH = ink.lineStep(badgeFont, 1.2) + 10;
      }
      const double titleW = std::min(ink.width(titleFont, titleText) + 2, box.width() - (badge.isEmpty() ? 0 : badgeW + 12));
      const double rowW = titleW + (badge.isEmpty() ? 0 : badgeW + 12);
      const double total = std::max(titleHeight, badgeH) + (items.isEmpty() ? 0 : 10 + metaHeight);
      double y = box.center().y() - total / 2;
      double x = box.center().x() - rowW / 2;
      const double rowH = std::max(titleHeight, badgeH);
      if (!badge.isEmpty()) {
        const QRectF pill(x, y + (rowH - badgeH) / 2, badgeW, badgeH);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.accent);
        p.drawRoundedRect(pill, badgeH / 2, badgeH / 2);
        ink.line(pill, badge, badgeFont, Qt::white, Qt::AlignHCenter);
        x += badgeW + 12;
      }
      ink.line(QRectF(x, y + (rowH - titleHeight) / 2, titleW, titleHeight), titleText, titleFont, pal.text);
      y += rowH;
      if (!items.isEmpty()) paintMeta(box.center().x() - metaWidth / 2, y + 10);
      break;
    }
  }
}

void CourseExportCanvas::paintGrid(QPainter& p, const CourseExportPalette& pal) const {
  const ExportInk ink{p, _assets.fontFamily};
  const auto layout = _in.layout;
  const bool cards = layout == CourseExportLayout::cards;
  const bool academic = layout == CourseExportLayout::academic;
  const bool compact = layout == CourseExportLayout::compact;
  const bool portrait = _in.orientation == CourseExportOrientation::portrait;
  const QRectF g = gridRect();
  const double radius = cards ? 16 : compact ? 4 : 8;
  QPainterPath outline;
  outline.addRoundedRect(g, radius, radius);
  p.save();
  p.setClipPath(outline);
  p.fillRect(g, pal.surface);

  const QColor line = cards ? exportWithAlpha(pal.line, 0.62) : pal.line;
  const QColor band = academic ? pal.accent : cards ? exportBlend(pal.accent, 0.12, pal.surface) : pal.headerFill;
  const QColor bandLabel = academic ? QColor(Qt::white) : pal.mutedText;
  const QColor bandDate = academic ? QColor(Qt::white) : pal.text;
  const double A = axisWidth(), W = dayWidth(), R = _rowHeight(), H = headerBandHeight;
  auto outside = [&](const QDate& d) { return d < _in.timetable.termStart || d > _in.timetable.termEnd; };
  auto hline = [&](double x, double y, double w) { p.fillRect(QRectF(x, y - 0.5, w, 1), line); };
  auto vline = [&](double x, double y, double h) { p.fillRect(QRectF(x - 0.5, y, 1, h), line); };

  // Corner and day headers.
  const QRectF corner(g.left(), g.top(), A, H);
  p.fillRect(corner, band);
  vline(corner.right(), corner.top(), H);
  ink.line(corner, QStringLiteral("节次"), ink.font(12.5, 600), bandLabel, Qt::AlignHCenter);
  for (int j = 0; j < _days.size(); ++j) {
    const QDate d = _days[j];
    const bool out = outside(d);
    const QRectF cell(g.left() + A + j * W, g.top(), W, H);
    p.fillRect(cell, out ? pal.outsideFill : band);
    vline(cell.left(), cell.top(), H);
    hline(cell.left(), cell.bottom(), W);
    const QString weekday = QStringLiteral("周") + QString::fromUtf8(kExportWeekdayChars[d.dayOfWeek() - 1]);
    const QFont labelFont = ink.font(_in.showDates ? 11.5 : 14, 600);
    const QColor labelColor = out ? exportArgb(0xFFADB5C1) : bandLabel;
    if (_in.showDates) {
      const QFont dateFont = ink.font(14.5, 800);
      const double lh = ink.lineStep(labelFont, 1.2), dh = ink.lineStep(dateFont, 1.2);
      const double top = cell.center().y() - (lh + 2 + dh) / 2;
      ink.line(QRectF(cell.left(), top, W, lh), weekday, labelFont, labelColor, Qt::AlignHCenter);
      ink.line(QRectF(cell.left(), top + lh + 2, W, dh), QStringLiteral("%1/%2").arg(d.month()).arg(d.day()), dateFont,
               out ? exportArgb(0xFFAAB2BE) : bandDate, Qt::AlignHCenter);
    } else {
      ink.line(cell, weekday, labelFont, labelColor, Qt::AlignHCenter);
    }
  }

  // Period axis and body cells.
  const auto& periods = _in.timetable.periods;
  for (int i = 0; i < periods.size(); ++i) {
    const CoursePeriod& period = periods[i];
    const QRectF axis = periodAxisRect(i);
    p.fillRect(axis, cards ? pal.headerFill : pal.axisFill);
    vline(axis.right(), axis.top(), R);
    hline(axis.left(), axis.bottom(), A);
    const QFont nameFont = ink.font(compact ? 11.5 : 12.5, 700);
    const double nameH = ink.lineStep(nameFont, 1.0);
    const double gap = compact ? 2 : 3;
    if (portrait) {
      const QFont timeFont = ink.font(compact ? 10 : 11, 500);
      const double th = ink.lineStep(timeFont, 1.0);
      const double top = axis.center().y() - (nameH + gap + th + 2 + th) / 2;
      ink.line(QRectF(axis.left() + 4, top, A - 8, nameH), period.name, nameFont, pal.text, Qt::AlignHCenter);
      ink.line(QRectF(axis.left(), top + nameH + gap, A, th), period.start, timeFont, pal.mutedText, Qt::AlignHCenter);
      ink.line(QRectF(axis.left(), top + nameH + gap + th + 2, A, th), period.end, timeFont, pal.mutedText,
               Qt::AlignHCenter);
    } else {
      QFont timeFont = ink.font(compact ? 10.5 : 11.5, 500);
      const QString times = period.start + QStringLiteral("–") + period.end;
      const double th = ink.lineStep(timeFont, 1.0);
      const double top = axis.center().y() - (nameH + gap + th) / 2;
      ink.line(QRectF(axis.left() + 4, top, A - 8, nameH), period.name, nameFont, pal.text, Qt::AlignHCenter);
      const double w = ink.width(timeFont, times);
      if (w > A - 12) {  // scaled down as a whole to fit
        p.save();
        const double k = (A - 12) / w;
        p.translate(axis.center().x(), top + nameH + gap + th / 2);
        p.scale(k, k);
        ink.line(QRectF(-w / 2, -th / 2, w + 1, th), times, timeFont, pal.mutedText, Qt::AlignHCenter);
        p.restore();
      } else {
        ink.line(QRectF(axis.left(), top + nameH + gap, A, th), times, timeFont, pal.mutedText, Qt::AlignHCenter);
      }
    }
    for (int j = 0; j < _days.size(); ++j) {
      const QRectF cell = cellRect(i, j);
      QColor fill = pal.surface;
      if (outside(_days[j])) fill = pal.outsideFill;
      else if (cards && j % 2 == 0) fill = exportBlend(pal.accent, 0.025, pal.surface);
      p.fillRect(cell, fill);
      vline(cell.left(), cell.top(), R);
      hline(cell.left(), cell.bottom(), W);
    }
  }

  // The lessons, later ones over earlier ones.
  for (const auto& lesson : _in.occurrences) {
    if (!_in.weekdays.contains(lesson.date.dayOfWeek())) continue;
    if (const auto box = blockRect(lesson)) paintBlock(p, lesson, *box, pal);
  }
  p.restore();
  p.setPen(QPen(pal.line, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(g.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void CourseExportCanvas::paintBlock(QPainter& p, const CourseOccurrence& lesson, const QRectF& box,
                                    const CourseExportPalette& pal) const {
  const ExportInk ink{p, _assets.fontFamily};
  const auto layout = _in.layout;
  const bool compact = layout == CourseExportLayout::compact;
  const bool colors = _in.showCourseColors;
  const QColor K = exportArgb(lesson.course.colorValue());
  QColor T = pal.text;
  if (colors) {
    float h, s, l, a;
    K.getHslF(&h, &s, &l, &a);
    T = QColor::fromHslF(std::max(0.0f, h), std::clamp(s, 0.42f, 0.82f), std::clamp(l, 0.22f, 0.43f));
  }
  QRectF content = box;
  p.save();
  if (colors) {
    const double alpha = layout == CourseExportLayout::cards ? 0.22 : compact ? 0.075 : 0.17;
    const double radius = layout == CourseExportLayout::standard   ? 6
                          : layout == CourseExportLayout::academic ? 9
                          : layout == CourseExportLayout::cards    ? 10
                                                                   : 3;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, exportBlend(K, alpha, pal.surface));
    p.setClipPath(shape, Qt::IntersectClip);
    if (layout == CourseExportLayout::standard) {
      p.fillRect(QRectF(box.left(), box.top(), 4, box.height()), K);
      content.setLeft(box.left() + 4);
    } else if (compact) {
      p.fillRect(QRectF(box.left(), box.top(), 3, box.height()), K);
      content.setLeft(box.left() + 3);
    } else if (layout == CourseExportLayout::academic) {
      p.fillRect(QRectF(box.left(), box.top(), box.width(), 4), K);
      content.setTop(box.top() + 4);
    }
    const double borderAlpha = (layout == CourseExportLayout::academic || layout == CourseExportLayout::cards) ? 0.28
                               : compact                                                                      ? 0.14
                                                                                                              : 0;
    if (borderAlpha > 0) {
      p.setPen(QPen(exportWithAlpha(K, borderAlpha), 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
  } else {
    p.setClipRect(box, Qt::IntersectClip);
  }
  const double padLeft = compact ? 7 : 8, padTop = layout == CourseExportLayout::academic ? 6 : compact ? 4 : 7;
  const double padRight = compact ? 5 : 6, padBottom = 4;
  const QRectF inner = content.adjusted(padLeft, padTop, -padRight, -padBottom);
  const double scale = textScaleOf(_in.fontSize);
  const double S = (compact ? 11 : 12) * scale;
  const double Z = (compact ? 10 : 11) * (0.6 + 0.4 * scale);
  const double gap = compact ? 2 : 3;
  const QStringList info = details(lesson);
  const int d = detailLineCount(lesson, box.height());
  const QFont titleFont = ink.font(S, 800);
  const QFont detailFont = ink.font(Z, 500);
  const double titleStep = ink.lineStep(titleFont, 1.05);
  const double detailStep = ink.lineStep(detailFont, 1.18);

  // The adjusted-lesson mark after the name.
  const bool adjusted = lesson.exception.has_value();
  const QFont markFont = ink.font(7, 800);
  const double markW = adjusted ? ink.width(markFont, QStringLiteral("调")) + 8 : 0;
  const double markH = ink.lineStep(markFont, 1.2) + 2;
  const double nameW = std::max(1.0, inner.width() - (adjusted ? markW + 3 : 0));
  const int nameLines = d > 0 ? 1 : 2;
  // Height of the name: one line, or two when it wraps and no detail shows.
  const QFontMetricsF tm = ink.metrics(titleFont);
  const int wanted = (nameLines == 2 && tm.horizontalAdvance(lesson.course.name) > nameW) ? 2 : 1;
  double detailH = 0;
  QStringList detailLines;
  if (d > 0) {
    if (_in.orientation == CourseExportOrientation::portrait) detailLines = info.mid(0, d);
    else detailLines = {info.join(QStringLiteral(" · "))};
    detailH = gap + d * detailStep;
  }
  const double contentH = wanted * titleStep + detailH;
  double y = compact ? inner.center().y() - contentH / 2 : inner.top();
  const double used = ink.lines(QRectF(inner.left(), y, nameW, titleStep * nameLines), lesson.course.name, titleFont, T,
                                nameLines, 1.05);
  if (adjusted) {
    const double nameEnd = inner.left() + std::min(nameW, tm.horizontalAdvance(lesson.course.name));
    const QRectF mark(nameEnd + 3, y + (titleStep - markH) / 2, markW, markH);
    if (colors) {
      p.setPen(Qt::NoPen);
      p.setBrush(exportWithAlpha(K, 0.14));
      p.drawRoundedRect(mark, markH / 2, markH / 2);
    }
    ink.line(mark, QStringLiteral("调"), markFont, T, Qt::AlignHCenter);
  }
  y += std::max(used, titleStep);
  if (d > 0) {
    y += gap;
    const QColor detailColor = exportWithAlpha(T, 0.9);
    if (_in.orientation == CourseExportOrientation::portrait) {
      for (const QString& text : detailLines) {
        ink.lines(QRectF(inner.left(), y, inner.width(), detailStep), text, detailFont, detailColor, 1, 1.18);
        y += detailStep;
      }
    } else {
      ink.lines(QRectF(inner.left(), y, inner.width(), d * detailStep), detailLines.value(0), detailFont, detailColor,
                d, 1.18);
    }
  }
  p.restore();
}

void CourseExportCanvas::paintFooter(QPainter& p, const QRectF& box, const CourseExportPalette& pal) const {
  const ExportInk ink{p, _assets.fontFamily};
  const double cy = box.center().y();
  paintMaterialIcon(p, QStringLiteral("school_outlined"), QRectF(box.left(), cy - 8, 16, 16), pal.mutedText);
  const QFont made = ink.font(11.5, 700), host = ink.font(9.5, 500);
  const double mh = ink.lineStep(made, 1.2), hh = ink.lineStep(host, 1.2);
  const double left = box.left() + 16 + 7;
  const double top = cy - (mh + 2 + hh) / 2;
  ink.line(QRectF(left, top, box.width() / 2, mh), QStringLiteral("由Oruvelia生成"), made, pal.mutedText);
  ink.line(QRectF(left, top + mh + 2, box.width() / 2, hh), _assets.siteHost, host, exportWithAlpha(pal.mutedText, 0.82));

  // Without a site there is no code, and nothing invites a scan.
  if (_assets.qr.width == 0) return;
  const QRectF qr = qrRect();
  const QFont scan = ink.font(10.5, 600), learn = ink.font(9, 400);
  const double sh = ink.lineStep(scan, 1.2), lh = ink.lineStep(learn, 1.2);
  const double right = qr.left() - 8;
  const double rtop = cy - (sh + 2 + lh) / 2;
  ink.line(QRectF(box.center().x(), rtop, right - box.center().x(), sh), QStringLiteral("扫码访问官网"), scan,
           pal.mutedText, Qt::AlignRight);
  ink.line(QRectF(box.center().x(), rtop + sh + 2, right - box.center().x(), lh), QStringLiteral("了解并下载Oruvelia"),
           learn, exportWithAlpha(pal.mutedText, 0.78), Qt::AlignRight);
  p.setPen(QPen(pal.line, 0.8));
  p.setBrush(Qt::white);
  p.drawRoundedRect(qr.adjusted(0.4, 0.4, -0.4, -0.4), 7, 7);
  const QRectF inner = qr.adjusted(3, 3, -3, -3);
  const double module = inner.width() / _assets.qr.width;
  p.setPen(Qt::NoPen);
  p.setBrush(exportArgb(0xFF182234));
  for (int r = 0; r < _assets.qr.width; ++r)
    for (int c = 0; c < _assets.qr.width; ++c)
      if (_assets.qr.isDark(r, c))
        p.drawRect(QRectF(inner.left() + c * module, inner.top() + r * module, module + 0.02, module + 0.02));
}

QImage CourseExportCanvas::render(double pixelRatio, QImage::Format format) const {
  const QSize pixels(int(std::ceil(_in.width * pixelRatio)), int(std::ceil(_in.height * pixelRatio)));
  QImage image(pixels, format);
  if (image.isNull()) return image;
  image.setDevicePixelRatio(pixelRatio);
  image.fill(Qt::white);
  QPainter p(&image);
  paint(p);
  return image;
}

ExportBytesResult courseExportPng(const CourseExportCanvas& canvas) {
  // The picture is opaque (a white page under everything): painted and encoded
  // without an alpha channel it is the same picture, in a good deal less time.
  const QImage image = canvas.render(2, QImage::Format_RGB32);
  if (image.isNull()) return {{}, QStringLiteral("预览尚未完成")};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG") || png.isEmpty()) return {{}, QStringLiteral("图片编码失败")};
  return {png, {}};
}

ExportBytesResult courseExportPdf(const CourseExportCanvas& canvas) {
  QImage image = canvas.render(2);
  if (image.isNull()) return {{}, QStringLiteral("预览尚未完成")};
  const int w = image.width(), h = image.height();
  const QByteArray rgba(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes()));
  image = QImage();  // released before the encoder's own buffers grow
  if (rgba.size() != qsizetype(w) * h * 4) return {{}, QStringLiteral("PDF 图片编码失败")};
  return ImagePdfEncoder::encodeRgba(rgba, w, h);
}
