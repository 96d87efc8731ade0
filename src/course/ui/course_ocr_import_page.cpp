#include "course/ui/course_ocr_import_page.h"

#include "ai/service/ai_service.h"
#include "app/theme/theme_provider.h"
#include "capture/ocr_manager.h"
#include "common/ui/accessible_role.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ov_panel_colors.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_icons.h"
#include "common/ui/item_view_keys.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "course/course_manager.h"
#include "course/import/course_recognition_pipeline.h"
#include "course/ui/course_page_parts.h"
#include "course/ui/timetable_settings_page.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "time/time_zone_helper.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/utils_app.h"
#include "utils/text_line_height.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const char* const kOcrDayNames[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
const char* const kOcrDayChars[] = {"一", "二", "三", "四", "五", "六", "日"};

QLabel* ocrLabel(Engine& engine, const QString& text, double size, int weight, const QColor& color) {
  auto* label = courseLabel(engine, text, size, weight, color);
  label->setWordWrap(true);
  return label;
}

// At most `maxLines` lines, the last cut with "…" when text is left over.
QLabel* ocrClippedLabel(Engine& engine, const QString& text, double size, int weight, const QColor& color, int maxLines) {
  auto* label = new OvElidedLabel(text, maxLines);
  label->setFont(engine.get<ThemeProvider>().font(size, weight));
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
  return label;
}

// Lines of a draft card in a given line height (1.45 for the meetings).
QLabel* ocrSpacedLabel(Engine& engine, const QString& text, double size, const QColor& color, int lineHeightPercent) {
  auto* label = courseLabel(engine, {}, size, 400, color);
  label->setWordWrap(true);
  label->setTextFormat(Qt::RichText);
  label->setText(QStringLiteral("<div style=\"%1\">").arg(ovLineHeightCss(lineHeightPercent, label->font())) +
                 text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) + QStringLiteral("</div>"));
  return label;
}

QColor ocrFaint(const ColorScheme& s) { return s.onSurfaceVariant; }

QColor ocrAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

QColor ocrOver(const QColor& top, double alpha, const QColor& base) {
  auto mix = [alpha](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
  return QColor(mix(top.red(), base.red()), mix(top.green(), base.green()), mix(top.blue(), base.blue()));
}

QColor ocrDraftColor(const CourseOcrDraft& d) {
  bool ok = false;
  const quint32 argb = d.colorArgb.toUInt(&ok, 16);
  return ok ? QColor::fromRgba(argb) : QColor(0x4C, 0x8E, 0xE8);
}

// A rounded card painted behind its children; a tap on it runs `tap`.
class OcrCard final : public OvWidget {
 public:
  OcrCard(Engine& engine, double radius, QColor fill, QColor border, double borderWidth = 1)
      : OvWidget(engine), _radius(radius), _fill(std::move(fill)), _border(std::move(border)), _width(borderWidth) {}
  std::function<void()> tap;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (tap && rect().contains(event->position().toPoint())) tap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(_border.alpha() ? QPen(_border, _width) : QPen(Qt::NoPen));
    p.setBrush(_fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
  }

 private:
  double _radius;
  QColor _fill, _border;
  double _width;
};

// A check box in the theme's colours.
class OcrCheck final : public QAbstractButton {
 public:
  OcrCheck(bool checked, QColor on, QColor border) : _on(std::move(on)), _border(std::move(border)) {
    setCheckable(true);
    setChecked(checked);
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(3, 3, 18, 18);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(_on);
      p.drawRoundedRect(box, 4, 4);
      paintOvIcon(p, OvIcon::check, box.adjusted(2, 2, -2, -2), Qt::white);
    } else {
      p.setPen(QPen(_border, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
  }

 private:
  QColor _on, _border;
};

// An icon of the app's set in a fixed box.
class OcrIcon final : public QWidget {
 public:
  OcrIcon(QString name, double size, QColor color, QSize box = {}, QColor fill = Qt::transparent, double radius = 0)
      : _name(std::move(name)), _size(size), _color(std::move(color)), _fill(std::move(fill)), _radius(radius) {
    setFixedSize(box.isEmpty() ? QSize(int(size), int(size)) : box);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_fill.alpha()) {
      p.setPen(Qt::NoPen);
      p.setBrush(_fill);
      p.drawRoundedRect(QRectF(rect()), _radius, _radius);
    }
    paintMaterialIcon(p, _name, QRectF(rect()), _size, _color);
  }

 private:
  QString _name;
  double _size;
  QColor _color, _fill;
  double _radius;
};

// The waiting spinner: an arc turning once a second.
class OcrSpinner final : public QWidget {
 public:
  explicit OcrSpinner(QColor color) : _color(std::move(color)) {
    setFixedSize(36, 36);
    _turn.setStartValue(0.0);
    _turn.setEndValue(360.0);
    _turn.setDuration(1000);
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _turn.start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_color, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), int(-_turn.currentValue().toDouble() * 16), 270 * 16);
  }

 private:
  QColor _color;
  QVariantAnimation _turn;
};

// The photo, 78 × 78, cropped to fill with rounded corners; an image icon when unreadable.
class OcrThumbnail final : public QWidget {
 public:
  OcrThumbnail(QImage image, QColor iconColor, QColor fill)
      : _image(std::move(image)), _iconColor(std::move(iconColor)), _fill(std::move(fill)) {
    setFixedSize(78, 78);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.setClipPath(clip);
    p.fillRect(rect(), _fill);
    if (_image.isNull()) {
      paintMaterialIcon(p, QStringLiteral("image_outlined"), QRectF(rect()), 32, _iconColor);
      return;
    }
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), _image);
  }

 private:
  QImage _image;
  QColor _iconColor, _fill;
};

QString ocrMeetingLine(const CourseOcrMeetingDraft& m) {
  QString line = QStringLiteral("周") + QString::fromUtf8(kOcrDayChars[std::clamp(m.weekday, 1, 7) - 1]) +
                 QStringLiteral(" 第") + QString::number(m.startPeriod);
  if (m.endPeriod != m.startPeriod) line += QStringLiteral("—") + QString::number(m.endPeriod);
  return line + QStringLiteral("节 · ") + describeCourseWeekMask(m.weekMask);
}

QString ocrJoinDetails(const QStringList& parts) {
  QStringList kept;
  for (const QString& part : parts)
    if (!part.trimmed().isEmpty()) kept << part.trimmed();
  return kept.join(QStringLiteral(" · "));
}

}  // namespace

// ---------------------------------------------------------------------------
// Week preview

CourseOcrTimetablePreview::CourseOcrTimetablePreview(Engine& engine, TimetableEntity timetable,
                                                     QList<CourseOcrDraft> drafts, std::function<void(int)> edit,
                                                     QWidget* parent)
    : QAbstractScrollArea(parent),
      _engine(engine),
      _timetable(std::move(timetable)),
      _drafts(std::move(drafts)),
      _edit(std::move(edit)) {
  setObjectName(QStringLiteral("course_ocr_preview"));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFixedHeight(heightFor(int(_timetable.periods.size())) + 12);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
  styleOvScrollBars(engine, this);
  for (int row = 0; row < _timetable.periods.size(); ++row)
    for (int day = 1; day <= 7; ++day)
      if (const QList<int> here = coursesAt(_drafts, day, _timetable.periods[row].index); !here.isEmpty())
        _places << Place{day, row, here.first()};
  setFocusPolicy(Qt::StrongFocus);
  ItemViewKeys::Rows keys;
  keys.count = [this] { return int(_places.size()); };
  keys.rect = [this](int i) { return cellRect(_places[i].weekday, _places[i].row).adjusted(4, 4, -5, -5).toAlignedRect(); };
  keys.name = [this](int i) -> QString {
    const Place& at = _places[i];
    return QString::fromUtf8(kOcrDayNames[at.weekday - 1]) + u' ' + _timetable.periods[at.row].name + u' ' +
           _drafts[at.draft].name;
  };
  keys.activate = [this](int i) { editAt(i); };
  keys.rowRole = QAccessible::Button;
  auto* walker = new ItemViewKeys(this, std::move(keys));
  // The days scroll sideways under the fixed period column: the current course comes into sight.
  connect(walker, &ItemViewKeys::currentChanged, this, [this](int i) {
    if (i < 0 || i >= _places.size()) return;
    const QRectF cell = cellRect(_places[i].weekday, _places[i].row);
    const double left = periodColumnWidth(viewport()->width() - 2.0) + 1, right = viewport()->width();
    QScrollBar* bar = horizontalScrollBar();
    if (cell.left() < left) bar->setValue(bar->value() - int(std::ceil(left - cell.left())));
    else if (cell.right() > right) bar->setValue(bar->value() + int(std::ceil(cell.right() - right)));
  });
}

void CourseOcrTimetablePreview::editAt(int place) {
  if (place < 0 || place >= _places.size() || !_edit) return;
  Utils::playVibration();
  _edit(_places[place].draft);
}

QList<int> CourseOcrTimetablePreview::coursesAt(const QList<CourseOcrDraft>& drafts, int weekday, int period) {
  QList<int> out;
  for (int i = 0; i < drafts.size(); ++i) {
    if (!drafts[i].selected) continue;
    for (const auto& m : drafts[i].meetings)
      if (m.weekday == weekday && m.startPeriod <= period && period <= m.endPeriod) {
        out << i;
        break;
      }
  }
  return out;
}

double CourseOcrTimetablePreview::dayColumnWidth(double width) {
  const bool narrow = width < 760;
  const double w = (width - periodColumnWidth(width)) / (narrow ? 3 : 7);
  return std::clamp(w, narrow ? 96.0 : 72.0, 220.0);
}

QRectF CourseOcrTimetablePreview::cellRect(int weekday, int row) const {
  const double W = viewport()->width() - 2.0;
  const double P = periodColumnWidth(W), D = dayColumnWidth(W);
  return {1 + P + (weekday - 1) * D - horizontalScrollBar()->value(), 1 + 58 + row * 76.0, D, 76};
}

void CourseOcrTimetablePreview::updateScrollRange() {
  const double W = viewport()->width() - 2.0;
  const double content = periodColumnWidth(W) + 7 * dayColumnWidth(W) + 2;
  horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(content - W))));
  horizontalScrollBar()->setPageStep(int(W));
}

void CourseOcrTimetablePreview::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
}

void CourseOcrTimetablePreview::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const auto& themes = _engine.get<ThemeProvider>();
  const auto& s = themes.scheme();
  const double W = viewport()->width() - 2.0;
  const double P = periodColumnWidth(W), D = dayColumnWidth(W);
  const int rows = int(_timetable.periods.size());
  const double H = heightFor(rows);
  const double contentW = std::min(W + 2, P + 7 * D + 2);
  const QColor line = ocrAlpha(s.outlineVariant, 0.7);
  const QRectF frame(0.5, 0.5, contentW - 1, H - 1);
  QPainterPath clip;
  clip.addRoundedRect(frame, 18, 18);
  p.save();
  p.setClipPath(clip);
  p.fillRect(frame, s.surface);
  const double offset = horizontalScrollBar()->value();

  // The day columns first, under the fixed period column.
  for (int day = 1; day <= 7; ++day) {
    const double x = 1 + P + (day - 1) * D - offset;
    if (x + D < P || x > W) continue;
    const QRectF header(x, 1, D, 58);
    p.fillRect(header, s.surfaceContainerLow);
    p.setFont(themes.font(13, 700));
    p.setPen(ocrFaint(s));
    p.drawText(header, Qt::AlignCenter, QString::fromUtf8(kOcrDayNames[day - 1]));
    p.fillRect(QRectF(header.right() - 1, header.top(), 1, H), line);
    p.fillRect(QRectF(header.left(), header.bottom() - 1, D, 1), line);
    for (int row = 0; row < rows; ++row) {
      const QRectF cell = cellRect(day, row);
      p.fillRect(QRectF(cell.left(), cell.bottom() - 1, D, 1), line);
      const QList<int> here = coursesAt(_drafts, day, _timetable.periods[row].index);
      if (here.isEmpty()) continue;
      const CourseOcrDraft& c = _drafts[here.first()];
      const QColor color = ocrDraftColor(c);
      QString location;
      for (const auto& m : c.meetings)
        if (m.weekday == day && m.startPeriod <= _timetable.periods[row].index &&
            _timetable.periods[row].index <= m.endPeriod) {
          location = m.location.trimmed();
          break;
        }
      if (location.isEmpty()) location = c.location.trimmed();
      const QString detail = ocrJoinDetails({c.teacher, location, c.notes});
      const QRectF tile = cell.adjusted(4, 4, -5, -5);
      QPainterPath shape;
      shape.addRoundedRect(tile, 11, 11);
      p.save();
      p.setClipPath(shape, Qt::IntersectClip);
      p.fillRect(tile, ocrOver(color, 0.16, s.surface));
      p.fillRect(QRectF(tile.left(), tile.top(), 4, tile.height()), color);
      const QRectF text = tile.adjusted(8, 7, -5, -5);
      QFont nameFont = themes.font(12, 700);
      const QFontMetricsF nm(nameFont);
      const int nameLines = detail.isEmpty() ? 4 : 2;
      const QString more = here.size() > 1 ? QStringLiteral("另有 %1 门").arg(here.size() - 1) : QString();
      const QFont small = themes.font(10, 400);
      const QFontMetricsF sm(small);
      double y = text.top();
      // The name, wrapped into at most `nameLines` lines.
      p.setFont(nameFont);
      p.setPen(color);
      QString rest = c.name;
      for (int i = 0; i < nameLines && !rest.isEmpty() && y + nm.height() <= text.bottom() + 1; ++i) {
        int n = rest.size();
        while (n > 1 && nm.horizontalAdvance(rest.left(n)) > text.width()) --n;
        QString piece = rest.left(n);
        rest = rest.mid(n);
        if (i == nameLines - 1 && !rest.isEmpty()) piece = nm.elidedText(piece + rest, Qt::ElideRight, text.width());
        p.drawText(QRectF(text.left(), y, text.width(), nm.height()), Qt::AlignLeft | Qt::AlignVCenter, piece);
        y += nm.height();
      }
      if (!detail.isEmpty()) {
        y += 2;
        p.setFont(small);
        p.setPen(ocrFaint(s));
        const double bottom = text.bottom() - (more.isEmpty() ? 0 : sm.height());
        QString r = detail;
        for (int i = 0; i < 2 && !r.isEmpty() && y + sm.height() <= bottom + 1; ++i) {
          int n = r.size();
          while (n > 1 && sm.horizontalAdvance(r.left(n)) > text.width()) --n;
          QString piece = r.left(n);
          r = r.mid(n);
          if (i == 1 && !r.isEmpty()) piece = sm.elidedText(piece + r, Qt::ElideRight, text.width());
          p.drawText(QRectF(text.left(), y, text.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter, piece);
          y += sm.height() * 1.1;
        }
      }
      if (!more.isEmpty()) {
        p.setFont(small);
        p.setPen(color.darker(110));
        p.drawText(QRectF(text.left(), text.bottom() - sm.height(), text.width(), sm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, more);
      }
      p.restore();
    }
  }

  // The fixed period column.
  const QRectF corner(1, 1, P, 58);
  p.fillRect(QRectF(1, 1, P, H - 2), s.surface);
  p.fillRect(corner, s.surfaceContainerLow);
  p.setFont(themes.font(13, 700));
  p.setPen(ocrFaint(s));
  p.drawText(corner, Qt::AlignCenter, QStringLiteral("节次"));
  p.fillRect(QRectF(corner.left(), corner.bottom() - 1, P, 1), line);
  p.fillRect(QRectF(corner.right() - 1, 1, 1, H), line);
  for (int row = 0; row < rows; ++row) {
    const CoursePeriod& period = _timetable.periods[row];
    const QRectF cell(1, 1 + 58 + row * 76.0, P, 76);
    p.fillRect(QRectF(cell.left(), cell.bottom() - 1, P, 1), line);
    const QFont nameFont = themes.font(13, 700);
    const QFont timeFont = themes.font(11, 400);
    const QFontMetricsF nm(nameFont), tm(timeFont);
    const QString times = period.hasTime() ? period.start + QStringLiteral("–") + period.end : QString();
    const QRectF inner = cell.adjusted(6, 0, -6, 0);
    // The name on at most two lines (the last cut with "…"), the times under it.
    const QStringList names = ovpaint::wrappedLines(period.name, nameFont, int(inner.width()), 2);
    const double total = names.size() * nm.height() + (times.isEmpty() ? 0 : 3 + tm.height());
    double y = cell.center().y() - total / 2;
    p.setFont(nameFont);
    p.setPen(s.onSurface);
    for (const QString& name : names) {
      p.drawText(QRectF(inner.left(), y, inner.width(), nm.height()), Qt::AlignCenter, name);
      y += nm.height();
    }
    if (!times.isEmpty()) {
      y += 3;
      // In figures of equal width, on one line: shrunk when it would not fit.
      QFont shrunk = timeFont;
      const double w = ovpaint::tabularTextWidth(timeFont, times);
      if (w > inner.width()) shrunk.setPixelSize(std::max(1, int(std::floor(timeFont.pixelSize() * inner.width() / w))));
      p.setFont(shrunk);
      p.setPen(ocrFaint(s));
      const double fitted = ovpaint::tabularTextWidth(shrunk, times);
      ovpaint::drawTabularText(p, QRectF(inner.center().x() - fitted / 2, y, fitted, tm.height()), times, false);
    }
  }
  p.restore();
  p.setPen(QPen(line, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frame, 18, 18);
}

void CourseOcrTimetablePreview::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (at.x() < periodColumnWidth(viewport()->width() - 2.0)) return;
  for (int i = 0; i < _places.size(); ++i)
    if (cellRect(_places[i].weekday, _places[i].row).contains(at)) return editAt(i);
}

// ---------------------------------------------------------------------------
// The page: pure parts

TimetableEntity CourseOcrImportPage::newTimetable(const CourseOcrImportResult& result,
                                                  const std::optional<TimetableEntity>& base, const QDate& today,
                                                  const QString& localZone) {
  TimetableEntity t;
  t.name.clear();
  t.uuid = newCourseUuid();
  t.termStart = base ? base->termStart : QDate(today.year(), today.month() >= 7 ? 9 : 3, 1);
  t.totalWeeks = base ? base->totalWeeks : 20;
  t.termEnd = t.termStart.addDays(qint64(t.totalWeeks) * 7 - 1);
  t.weekStart = base ? base->weekStart : 1;
  t.timezone = base ? base->timezone : localZone;
  if (!result.periods.isEmpty()) t.periods = result.periods;
  else if (base && !base->periods.isEmpty()) t.periods = base->periods;
  else t.periods = standardCoursePeriods();
  return t;
}

void CourseOcrImportPage::remapDraftMeetings(QList<CourseOcrDraft>& drafts, const QList<CoursePeriod>& before,
                                             const QList<CoursePeriod>& after) {
  if (before.isEmpty() || after.isEmpty()) return;
  QHash<int, int> map;
  QSet<int> taken;
  for (const CoursePeriod& old : before) {
    std::optional<int> found;
    for (const CoursePeriod& p : after)
      if (!taken.contains(p.index) && p.name == old.name) {
        found = p.index;
        break;
      }
    if (!found)
      for (const CoursePeriod& p : after)
        if (!taken.contains(p.index) && p.start == old.start && p.end == old.end) {
          found = p.index;
          break;
        }
    if (!found && before.size() == after.size())
      for (const CoursePeriod& p : after)
        if (p.index == old.index) {
          found = p.index;
          break;
        }
    if (found) {
      map.insert(old.index, *found);
      taken.insert(*found);
    }
  }
  for (auto& d : drafts) {
    QList<CourseOcrMeetingDraft> kept;
    for (auto m : d.meetings) {
      if (!map.contains(m.startPeriod) || !map.contains(m.endPeriod)) continue;
      m.startPeriod = map.value(m.startPeriod);
      m.endPeriod = map.value(m.endPeriod);
      kept << m;
    }
    d.meetings = kept;
  }
}

CourseOcrImportPlan CourseOcrImportPage::planImport(const QList<CourseOcrDraft>& drafts, const TimetableEntity& timetable) {
  CourseOcrImportPlan plan;
  const int periods = int(timetable.periods.size());
  auto identity = [](const QString& name, const QString& teacher) -> QString {
    return name.trimmed().toLower() + QChar(0x1F) + teacher.trimmed().toLower();
  };
  for (const CourseOcrDraft& d : drafts) {
    if (!d.selected || d.name.trimmed().isEmpty()) continue;
    QList<CourseMeetingRule> rules;
    for (const auto& m : d.meetings) {
      if (m.startPeriod < 1 || m.startPeriod > periods) continue;
      rules << CourseMeetingRule{newCourseUuid(), m.weekday, m.startPeriod, std::clamp(m.endPeriod, 1, periods),
                                 m.weekMask, m.location};
    }
    if (rules.isEmpty()) {
      ++plan.skipped;
      continue;
    }
    auto match = std::find_if(plan.courses.begin(), plan.courses.end(), [&](const CourseEntity& c) {
      return identity(c.name, c.teacher) == identity(d.name, d.teacher);
    });
    if (match == plan.courses.end()) {
      CourseEntity c;
      c.uuid = newCourseUuid();
      c.timetableUuid = timetable.uuid;
      c.name = d.name.trimmed();
      c.teacher = d.teacher.trimmed();
      c.defaultLocation = d.location.trimmed();
      c.notes = d.notes.trimmed();
      c.colorArgb = d.colorArgb;
      c.meetings = rules;
      plan.courses << c;
      ++plan.created;
      continue;
    }
    int added = 0;
    for (const auto& r : rules) {
      const bool known = std::any_of(match->meetings.begin(), match->meetings.end(), [&](const CourseMeetingRule& m) {
        return m.weekday == r.weekday && m.startPeriod == r.startPeriod && m.endPeriod == r.endPeriod &&
               m.weekMask == r.weekMask;
      });
      if (!known) {
        match->meetings << r;
        ++added;
      }
    }
    if (added == 0) {
      ++plan.skipped;
      continue;
    }
    if (match->defaultLocation.isEmpty()) match->defaultLocation = d.location.trimmed();
    if (match->notes.isEmpty()) match->notes = d.notes.trimmed();
    ++plan.updated;
  }
  return plan;
}

// ---------------------------------------------------------------------------
// The page

CourseOcrImportPage::CourseOcrImportPage(Engine& engine, Inputs inputs, QWidget* parent)
    : OvWidget(engine, parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("course_ocr_import_page"));
  setMinimumHeight(520);
  build();
  QTimer::singleShot(0, this, [this] { recognize(); });
  // The photo's thumbnail is decoded once, on a worker (a photo may be large).
  runInBackground(this, [path = _in.imagePath] {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) reader.setScaledSize(size.scaled(156, 156, Qt::KeepAspectRatioByExpanding));
    return reader.read();
  }, [this](QImage image) {
    _thumbnail = std::move(image);
    if (_result && !_recognizing) build();
  });
}

CourseOcrImportPage::~CourseOcrImportPage() {
  if (_cancelToken) _cancelToken->cancel();
}

std::optional<TimetableEntity> CourseOcrImportPage::targetTimetable() const {
  return _savedTimetable ? _savedTimetable : _draftTimetable;
}

int CourseOcrImportPage::selectedCount() const {
  if (!_result) return 0;
  return int(std::count_if(_result->drafts.begin(), _result->drafts.end(), [](const auto& d) { return d.selected; }));
}

std::optional<QString> CourseOcrImportPage::periodProblem() const {
  const auto target = targetTimetable();
  if (!target) return std::nullopt;
  return validateCoursePeriodTimeline(target->periods);
}

void CourseOcrImportPage::recognize() {
  const int g = ++_generation;
  if (_cancelToken) _cancelToken->cancel();
  _cancelToken = CancelToken();
  const CancelToken token = *_cancelToken;
  const std::shared_ptr<CourseOcrImportResult> previous = _result;
  _recognizing = true;
  _enhancing = false;
  _error.clear();
  build();
  QPointer<CourseOcrImportPage> self(this);
  auto active = [self, g, token] { return self && self->_generation == g && !token.isCancelled(); };
  auto ai = std::make_shared<const AIService>(engine());
  CourseRecognitionPipeline pipeline(engine().get<OcrManager>(), ai);
  pipeline.cleanupTimeoutMs = cleanupTimeoutMs;
  CourseRecognitionPipeline::Request request;
  request.imagePath = _in.imagePath;
  request.totalWeeks = _in.currentTimetable ? _in.currentTimetable->totalWeeks : 20;
  request.token = token;
  request.canApply = [self](int position) { return self && !self->_editedDrafts.contains(position); };
  request.onParsed = [self, active](std::shared_ptr<CourseOcrImportResult> parsed) {
    if (!active()) return;
    self->_editedDrafts.clear();
    self->_result = parsed;
    self->_savedTimetable.reset();
    self->_draftTimetable = newTimetable(*parsed, self->_in.currentTimetable, courseLocalToday(self->engine()),
                                         self->engine().get<TimeZoneHelper>().getLocalTimezone());
    self->_recognizing = false;
    self->_enhancing = std::any_of(parsed->drafts.begin(), parsed->drafts.end(),
                                   [](const CourseOcrDraft& d) { return CourseAIRecognition::needsCleanup(d); });
    self->build();
  };
  pipeline.recognizeCourseWithOcr(request, this, [self, active, previous](CourseRecognitionPipeline::Outcome out) {
    if (!active() || out.canceled) return;
    if (out.result) {
      self->_result = out.result;
    } else if (previous && !previous->drafts.isEmpty()) {
      auto kept = std::make_shared<CourseOcrImportResult>(*previous);
      kept->warnings << QStringLiteral("本次识别未完成，已保留当前预览，可继续校对和导入。");
      self->_result = kept;
    } else {
      self->_error = out.error;
    }
    self->_recognizing = false;
    self->_enhancing = false;
    if (self->_refreshManageDialog) self->_refreshManageDialog();
    self->build();
  });
}

void CourseOcrImportPage::retryRecognition() {
  Utils::playVibration();
  if (!_result || _result->drafts.isEmpty()) return recognize();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(ocrLabel(engine(), QStringLiteral("识别成功后会替换当前预览及其中的手动修改，已保存的课程不受影响。"), 14,
                             400, scheme().onSurface));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("取消"), content);
  auto* again = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("重新识别"), content);
  again->setObjectName(QStringLiteral("course_ocr_retry_confirm"));
  buttons->addWidget(cancel);
  buttons->addWidget(again);
  column->addLayout(buttons);
  QPointer<CourseOcrImportPage> self(this);
  auto* dialog = CommonDialog::show(engine(), this, content, {.titleText = QStringLiteral("重新识别课表"), .width = 420},
                                    [self](std::optional<QVariant> answer) {
                                      if (self && answer && answer->toBool()) self->recognize();
                                    });
  dialog->setObjectName(QStringLiteral("course_ocr_retry_dialog"));
  connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QVariant(false)); });
  connect(again, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QVariant(true)); });
}

void CourseOcrImportPage::setDraftSelected(int draft, bool selected) {
  if (!_result || draft < 0 || draft >= _result->drafts.size()) return;
  _result->drafts[draft].selected = selected;
  if (_refreshManageDialog) _refreshManageDialog();
  build();
}

void CourseOcrImportPage::editCourse(int draft) {
  Utils::playVibration();
  if (!_result || draft < 0 || draft >= _result->drafts.size()) return;
  _editedDrafts.insert(draft);
  const CourseOcrDraft& d = _result->drafts[draft];
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto field = [&](const QString& label, const QString& value) {
    column->addWidget(courseLabel(engine(), label, 13, 600, scheme().onSurfaceVariant));
    auto* edit = new QLineEdit(value, content);
    styleOvLineEdit(engine(), edit);
    edit->setMinimumHeight(36);
    column->addWidget(edit);
    return edit;
  };
  auto* name = field(QStringLiteral("课程名称"), d.name);
  name->setObjectName(QStringLiteral("course_ocr_edit_name"));
  auto* teacher = field(QStringLiteral("任课教师（可选）"), d.teacher);
  teacher->setObjectName(QStringLiteral("course_ocr_edit_teacher"));
  auto* location = field(QStringLiteral("教室 / 地点（可选）"), d.location);
  location->setObjectName(QStringLiteral("course_ocr_edit_location"));
  column->addWidget(courseLabel(engine(), QStringLiteral("备注（可选）"), 13, 600, scheme().onSurfaceVariant));
  auto* notes = new QPlainTextEdit(d.notes, content);
  notes->setObjectName(QStringLiteral("course_ocr_edit_notes"));
  styleOvScrollBars(engine(), notes);
  styleOvTextArea(engine(), notes);
  makeFormTextArea(notes);
  fitOvTextAreaToLines(notes, 2, 4);
  column->addWidget(notes);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("取消"), content);
  auto* save = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("保存"), content);
  save->setObjectName(QStringLiteral("course_ocr_edit_save"));
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  column->addLayout(buttons);
  QPointer<CourseOcrImportPage> self(this);
  const std::shared_ptr<CourseOcrImportResult> result = _result;
  auto* dialog = CommonDialog::show(engine(), this, content, {.titleText = QStringLiteral("修正识别结果"), .width = 420},
                                    [self, result, draft](std::optional<QVariant> answer) {
                                      if (!self || !answer || answer->toList().size() != 4) return;
                                      if (self->_result != result) return;  // a new recognition replaced it
                                      const QVariantList v = answer->toList();
                                      CourseOcrDraft& d = result->drafts[draft];
                                      d.name = v[0].toString().trimmed();
                                      d.teacher = v[1].toString().trimmed();
                                      d.location = v[2].toString().trimmed();
                                      d.notes = v[3].toString().trimmed();
                                      if (self->_refreshManageDialog) self->_refreshManageDialog();
                                      self->build();
                                    });
  dialog->setObjectName(QStringLiteral("course_ocr_edit_dialog"));
  name->setFocus();
  connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(std::nullopt); });
  connect(save, &QPushButton::clicked, dialog, [dialog, name, teacher, location, notes] {
    if (name->text().trimmed().isEmpty()) return;
    dialog->closeWith(QVariantList{name->text(), teacher->text(), location->text(), notes->toPlainText()});
  });
}

void CourseOcrImportPage::manageCourses() {
  Utils::playVibration();
  if (!_result) return;
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("course_ocr_manage"));
  auto* outer = new QVBoxLayout(content);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->addWidget(courseLabel(engine(), QStringLiteral("管理识别课程"), 17, 700, scheme().onSurface));
  head->addStretch(1);
  auto* all = new OvButton(engine(), OvButton::Kind::text, {}, content);
  all->setObjectName(QStringLiteral("course_ocr_select_all"));
  head->addWidget(all);
  outer->addLayout(head);
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 4, 0);
  rows->setSpacing(10);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(list);
  styleOvScrollArea(engine(), scroll);
  outer->addWidget(scroll, 1);
  QPointer<CourseOcrImportPage> self(this);
  QPointer<QWidget> alive(content);
  const std::shared_ptr<CourseOcrImportResult> result = _result;
  _refreshManageDialog = [self, alive, rows, all, result] {
    if (!self || !alive || self->_result != result) return;
    const auto& s = self->scheme();
    const bool every = std::all_of(result->drafts.begin(), result->drafts.end(), [](const auto& d) { return d.selected; });
    all->setText(every ? QStringLiteral("取消全选") : QStringLiteral("全选"));
    clearCourseLayout(rows);
    for (int i = 0; i < result->drafts.size(); ++i) {
      const CourseOcrDraft& d = result->drafts[i];
      QColor border = d.selected ? ocrAlpha(s.primary, 0.35) : OvPanelColors::tonalCardBorder(s);
      auto* card = new OcrCard(self->engine(), 18, OvPanelColors::tonalCard(s), border);
      card->setObjectName(QStringLiteral("course_ocr_draft_%1").arg(i));
      auto* row = new QHBoxLayout(card);
      row->setContentsMargins(8, 10, 8, 10);
      row->setSpacing(8);
      auto* check = new OcrCheck(d.selected, s.primary, s.outline);
      check->setObjectName(QStringLiteral("course_ocr_draft_check_%1").arg(i));
      QObject::connect(check, &QAbstractButton::toggled, card, [self, i](bool on) {
        Utils::playVibration();
        QTimer::singleShot(0, self, [self, i, on] {
          if (self) self->setDraftSelected(i, on);
        });
      });
      card->tap = [self, i, on = !d.selected] {
        Utils::playVibration();
        QTimer::singleShot(0, self, [self, i, on] {
          if (self) self->setDraftSelected(i, on);
        });
      };
      row->addWidget(check, 0, Qt::AlignTop);
      auto* bar = new OcrCard(self->engine(), 3, ocrDraftColor(d), Qt::transparent);
      bar->setFixedSize(5, 48);
      auto* barBox = new QVBoxLayout;
      barBox->setContentsMargins(0, 4, 10, 0);
      barBox->addWidget(bar);
      barBox->addStretch(1);
      row->addLayout(barBox);
      auto* text = new QVBoxLayout;
      text->setSpacing(0);
      text->addWidget(courseLabel(self->engine(), d.name, 14, 700, s.onSurface));
      if (const QString details = ocrJoinDetails({d.teacher, d.location, d.notes}); !details.isEmpty()) {
        text->addSpacing(3);
        text->addWidget(ocrLabel(self->engine(), details, 12, 400, s.onSurface));
      }
      QStringList lines;
      for (const auto& m : d.meetings) lines << ocrMeetingLine(m);
      text->addSpacing(6);
      auto* meetings = ocrSpacedLabel(self->engine(), lines.join(u'\n'), 12, ocrFaint(s), 145);
      meetings->setObjectName(QStringLiteral("course_ocr_draft_meetings_%1").arg(i));
      text->addWidget(meetings);
      row->addLayout(text, 1);
      auto* fix = new OvButton(self->engine(), OvButton::Kind::text, {}, card);
      fix->setObjectName(QStringLiteral("course_ocr_draft_edit_%1").arg(i));
      fix->setIcon(QIcon(ovIconPixmap(QStringLiteral("edit_outlined"), 20, s.onSurfaceVariant)));
      fix->setToolTip(QStringLiteral("修正"));
      fix->setFixedSize(36, 36);
      QObject::connect(fix, &QPushButton::clicked, card, [self, i] {
        if (self) self->editCourse(i);
      });
      row->addWidget(fix, 0, Qt::AlignTop);
      rows->addWidget(card);
    }
    rows->addStretch(1);
  };
  connect(all, &QPushButton::clicked, content, [self, result] {
    if (!self || self->_result != result) return;
    Utils::playVibration();
    const bool every = std::all_of(result->drafts.begin(), result->drafts.end(), [](const auto& d) { return d.selected; });
    for (auto& d : result->drafts) d.selected = !every;
    if (self->_refreshManageDialog) self->_refreshManageDialog();
    self->build();
  });
  _refreshManageDialog();
  auto* dialog = CommonDialog::show(engine(), this, content, {.width = 620, .height = 760},
                                    [self](std::optional<QVariant>) {
                                      if (self) self->_refreshManageDialog = nullptr;
                                    });
  dialog->setObjectName(QStringLiteral("course_ocr_manage_dialog"));
  _manageDialog = content;
}

void CourseOcrImportPage::adjustPeriods(std::function<void()> then) {
  Utils::playVibration();
  const auto target = targetTimetable();
  if (!target || _savedTimetable) return;  // a stored term keeps its periods here
  const QList<CoursePeriod> before = target->periods;
  auto* page = new TimetableSettingsPage(
      engine(), {.timetable = *target, .createNew = false, .allowPeriodInsert = true, .saveOnConfirm = false});
  QPointer<CourseOcrImportPage> self(this);
  page->onSaved = [self, before, then](const TimetableEntity& edited) {
    if (!self) return;
    if (self->_result) remapDraftMeetings(self->_result->drafts, before, edited.periods);
    self->_draftTimetable = edited;
    self->build();
    if (then) QTimer::singleShot(0, self, then);
  };
  const QSize window = this->window()->size();
  openCourseDialog(engine(), this, page, QSize(std::min(820, window.width() - 48), std::min(860, window.height() - 48)));
}

void CourseOcrImportPage::import() {
  Utils::playVibration();
  if (_importing || !_result) return;
  // Only selected drafts with a name go in; a blank name counts on the button but is never stored.
  if (std::none_of(_result->drafts.begin(), _result->drafts.end(),
                   [](const CourseOcrDraft& d) { return d.selected && !d.name.trimmed().isEmpty(); }))
    return;
  const auto target = targetTimetable();
  if (!target) return;
  QPointer<CourseOcrImportPage> self(this);
  if (target->name.trimmed().isEmpty()) {
    return adjustPeriods([self] {
      if (!self) return;
      const auto again = self->targetTimetable();
      if (again && !again->name.trimmed().isEmpty()) self->import();
    });
  }
  if (periodProblem()) return adjustPeriods();
  const CourseOcrImportPlan plan = planImport(_result->drafts, *target);
  if (_cancelToken) _cancelToken->cancel();  // the tidy-up stops; the drafts go in as they are
  _importing = true;
  _enhancing = false;
  build();
  auto& manager = engine().get<CourseManager>();
  manager.init([self, plan, target](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) {
      self->_importing = false;
      self->build();
      return self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("导入课程失败：") + error);
    }
    // The term and its courses are stored in one transaction: a failure leaves nothing behind.
    CourseManager::ImportBatch batch;
    batch.newTimetable = *target;
    batch.courses = plan.courses;
    self->engine().get<CourseManager>().saveImport(
        batch, [self, plan](std::optional<CourseManager::ImportBatch> saved, const QString& error) {
          if (!self) return;
          if (!saved || !saved->newTimetable) {
            self->_importing = false;
            self->build();
            logLine(QStringLiteral("CourseOcrImport: ") + error);
            return self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("导入课程失败：") + error);
          }
          self->_savedTimetable = saved->newTimetable;
          courseUsage(self->engine(), QStringLiteral("import"), {}, QStringLiteral("photo"));
          const CoursePhotoImportOutcome outcome{*saved->newTimetable, plan.created, plan.updated, plan.skipped};
          if (self->onImported) self->onImported(outcome);
          closeCourseDialog(self);
        });
  });
}

// ---------------------------------------------------------------------------
// Building

void CourseOcrImportPage::build() {
  clearCourseWidget(this);
  const auto& s = scheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addLayout(coursePageHeader(engine(), this, QStringLiteral("识别课程表"), nullptr,
                                     [this] { closeCourseDialog(this); }));
  _importButton = nullptr;

  auto centred = [&](QWidget* inner, int margin) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(margin, margin, margin, margin);
    v->addStretch(1);
    v->addWidget(inner, 0, Qt::AlignHCenter);
    v->addStretch(2);
    column->addWidget(box, 1);
  };

  if (_recognizing) {
    auto* waiting = new QWidget;
    waiting->setObjectName(QStringLiteral("course_ocr_recognizing"));
    waiting->setMaximumWidth(360);
    auto* v = new QVBoxLayout(waiting);
    v->setSpacing(0);
    v->addWidget(new OcrSpinner(s.primary), 0, Qt::AlignHCenter);
    v->addSpacing(24);
    auto* live = new QWidget;
    live->setObjectName(QStringLiteral("course_ocr_recognizing_status"));
    live->setAccessibleName(QStringLiteral("正在提取课表信息…"));
    live->setAccessibleDescription(QStringLiteral("读取图片中的课程、星期和节次"));
    // A screen reader hears that the photo is being read, as it starts.
    markLiveRegion(live);
    QTimer::singleShot(0, live, [live] { announceLiveRegion(live); });
    auto* lv = new QVBoxLayout(live);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(10);
    auto* title = courseLabel(engine(), QStringLiteral("正在提取课表信息…"), 16, 600, s.onSurface);
    title->setAlignment(Qt::AlignHCenter);
    lv->addWidget(title);
    auto* line = courseLabel(engine(), QStringLiteral("读取图片中的课程、星期和节次"), 13, 400, ocrFaint(s));
    line->setAlignment(Qt::AlignHCenter);
    lv->addWidget(line);
    v->addWidget(live);
    v->addSpacing(24);
    auto* hint = courseLabel(engine(), QStringLiteral("识别完成后，可核对并修改课程信息"), 12, 400, ocrFaint(s));
    hint->setAlignment(Qt::AlignHCenter);
    v->addWidget(hint);
    return centred(waiting, 24);
  }
  if (!_error.isEmpty()) {
    auto* failed = new QWidget;
    failed->setObjectName(QStringLiteral("course_ocr_error"));
    failed->setMaximumWidth(420);
    auto* v = new QVBoxLayout(failed);
    v->setSpacing(0);
    v->addWidget(new OcrIcon(QStringLiteral("document_scanner_outlined"), 54, ocrFaint(s)), 0, Qt::AlignHCenter);
    v->addSpacing(16);
    auto* title = courseLabel(engine(), QStringLiteral("课表识别未完成"), 16, 600, s.onSurface);
    title->setAlignment(Qt::AlignHCenter);
    v->addWidget(title);
    v->addSpacing(8);
    auto* text = ocrLabel(engine(), _error, 12, 400, ocrFaint(s));
    text->setObjectName(QStringLiteral("course_ocr_error_text"));
    text->setAlignment(Qt::AlignHCenter);
    v->addWidget(text);
    v->addSpacing(18);
    auto* retry = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("重新识别"), failed);
    retry->setObjectName(QStringLiteral("course_ocr_error_retry"));
    retry->setIcon(QIcon(ovIconPixmap(QStringLiteral("refresh"), 18, s.onPrimary)));
    connect(retry, &QPushButton::clicked, this, [this] {
      Utils::playVibration();
      recognize();
    });
    v->addWidget(retry, 0, Qt::AlignHCenter);
    return centred(failed, 28);
  }
  if (!_result || _result->drafts.isEmpty()) {
    const QStringList warnings = _result ? _result->warnings : QStringList();
    auto* empty = ocrLabel(engine(), warnings.isEmpty() ? QStringLiteral("没有识别到可导入的课程") : warnings.join(u'\n'),
                           14, 400, ocrFaint(s));
    empty->setObjectName(QStringLiteral("course_ocr_empty"));
    empty->setAlignment(Qt::AlignHCenter);
    return centred(empty, 28);
  }

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(buildReview());
  styleOvScrollArea(engine(), scroll);
  column->addWidget(scroll, 1);

  // The bottom bar.
  auto* hairline = new QWidget;
  hairline->setFixedHeight(1);
  hairline->setStyleSheet(QStringLiteral("background: %1;").arg(s.outlineVariant.name()));
  column->addWidget(hairline);
  const int selected = selectedCount();
  const bool invalid = periodProblem().has_value();
  QString label = _importing ? QStringLiteral("正在导入…")
                  : invalid  ? QStringLiteral("先调整节次时间")
                  : _enhancing ? QStringLiteral("按当前结果导入 %1 门课程").arg(selected)
                               : QStringLiteral("导入 %1 门课程").arg(selected);
  _importButton = new OvButton(engine(), OvButton::Kind::filled, label, this);
  _importButton->setObjectName(QStringLiteral("course_ocr_import_action"));
  _importButton->setFixedHeight(48);
  _importButton->setEnabled(selected > 0 && !_importing && !(invalid && _savedTimetable));
  if (_importing) addCourseButtonSpinner(_importButton, 16, colorops::at(s.onSurface, 0.5));
  connect(_importButton, &QPushButton::clicked, this, [this] {
    if (periodProblem()) adjustPeriods();
    else import();
  });
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(20, 4, 20, 16);
  bottom->addWidget(_importButton);
  column->addLayout(bottom);
}

QWidget* CourseOcrImportPage::buildReview() {
  const auto& s = scheme();
  auto* content = new QWidget;
  auto* v = new QVBoxLayout(content);
  v->setContentsMargins(20, 0, 20, 16);
  v->setSpacing(12);

  // Source summary.
  auto* summary = new OcrCard(engine(), 20, s.surfaceContainerLow, s.outlineVariant);
  summary->setObjectName(QStringLiteral("course_ocr_summary"));
  auto* row = new QHBoxLayout(summary);
  row->setContentsMargins(14, 14, 14, 14);
  row->setSpacing(14);
  row->addWidget(new OcrThumbnail(_thumbnail, ocrFaint(s), s.surfaceContainerHigh), 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(0);
  lines->addWidget(courseLabel(engine(), QStringLiteral("识别到 %1 门课程").arg(_result->drafts.size()), 16, 700, s.onSurface));
  lines->addSpacing(4);
  lines->addWidget(courseLabel(engine(), QStringLiteral("%1 个上课时段").arg(_result->meetingCount()), 13, 400, s.onSurface));
  lines->addSpacing(7);
  auto* target = ocrClippedLabel(engine(),
                                 _savedTimetable ? QStringLiteral("将导入到“") + _savedTimetable->name + QStringLiteral("”")
                                                 : QStringLiteral("填写学期名称后导入新学期"),
                                 12, 400, ocrFaint(s), 2);
  target->setObjectName(QStringLiteral("course_ocr_summary_target"));
  lines->addWidget(target);
  lines->addStretch(1);
  row->addLayout(lines, 1);
  v->addWidget(summary);

  if (_enhancing) {
    auto* note = ocrLabel(engine(), QStringLiteral("正在整理老师和教室… 完成后会更新字段。现在导入将使用当前结果。"), 12, 400,
                          s.primary);
    note->setObjectName(QStringLiteral("course_ocr_enhancing"));
    v->addWidget(note);
  }
  auto* retryRow = new QHBoxLayout;
  retryRow->addStretch(1);
  auto* retry = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("重新识别课表"), content);
  retry->setObjectName(QStringLiteral("course_ocr_retry"));
  retry->setIcon(QIcon(ovIconPixmap(QStringLiteral("auto_awesome_outlined"), 18, s.primary)));
  retry->setEnabled(!_importing);
  connect(retry, &QPushButton::clicked, this, &CourseOcrImportPage::retryRecognition);
  retryRow->addWidget(retry);
  v->addLayout(retryRow);

  QStringList warnings;
  for (const QString& w : _result->warnings)
    if (!w.contains(QStringLiteral("未识别到时间"))) warnings << w;
  if (!warnings.isEmpty()) {
    auto* card = new OcrCard(engine(), 14, s.surfaceContainerLow, s.outlineVariant);
    card->setObjectName(QStringLiteral("course_ocr_warnings"));
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(9);
    h->addWidget(new OcrIcon(QStringLiteral("info_outlined"), 20, ocrFaint(s)), 0, Qt::AlignTop);
    h->addWidget(ocrLabel(engine(), warnings.join(u'\n'), 12, 400, s.onSurface), 1);
    v->addWidget(card);
  }
  if (const auto problem = periodProblem()) {
    auto* card = new OcrCard(engine(), 14, s.surface, ocrAlpha(s.error, 0.35));
    card->setObjectName(QStringLiteral("course_ocr_invalid_periods"));
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(12, 12, 12, 12);
    h->setSpacing(10);
    h->addWidget(new OcrIcon(QStringLiteral("priority_high"), 20, s.onErrorContainer, QSize(36, 36), s.errorContainer, 10),
                 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(courseLabel(engine(), QStringLiteral("需要完善节次时间"), 14, 700, s.onSurface));
    auto* message = ocrClippedLabel(engine(), *problem, 12, 400, ocrFaint(s), 2);
    message->setObjectName(QStringLiteral("course_ocr_invalid_periods_message"));
    texts->addWidget(message);
    h->addLayout(texts, 1);
    auto* fix = new OvButton(engine(), OvButton::Kind::outlined, QStringLiteral("去设置"), card);
    fix->setObjectName(QStringLiteral("course_ocr_adjust_periods"));
    fix->setColors(std::nullopt, s.error);
    fix->setBorderColor(ocrAlpha(s.error, 0.45));
    fix->setEnabled(!_savedTimetable);
    connect(fix, &QPushButton::clicked, this, [this] { adjustPeriods(); });
    h->addSpacing(8);
    h->addWidget(fix, 0, Qt::AlignVCenter);
    v->addWidget(card);
  }

  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(courseLabel(engine(), QStringLiteral("课表预览"), 16, 700, s.onSurface));
  head->addStretch(1);
  auto* adjust = new OvButton(engine(), OvButton::Kind::outlined, QStringLiteral("调整节次"), content);
  adjust->setObjectName(QStringLiteral("course_ocr_adjust_periods_action"));
  adjust->setIcon(QIcon(ovIconPixmap(QStringLiteral("edit_calendar_outlined"), 18, s.primary)));
  adjust->setEnabled(!_savedTimetable && !_importing);
  connect(adjust, &QPushButton::clicked, this, [this] { adjustPeriods(); });
  head->addWidget(adjust);
  auto* manage = new OvButton(engine(), OvButton::Kind::outlined,
                              QStringLiteral("管理课程 %1/%2").arg(selectedCount()).arg(_result->drafts.size()), content);
  manage->setObjectName(QStringLiteral("course_ocr_manage_courses_action"));
  manage->setIcon(QIcon(ovIconPixmap(QStringLiteral("tune"), 18, s.primary)));
  connect(manage, &QPushButton::clicked, this, &CourseOcrImportPage::manageCourses);
  head->addWidget(manage);
  v->addLayout(head);
  const bool wide = window()->width() >= 760;
  v->addWidget(ocrLabel(engine(),
                        wide ? QStringLiteral("完整周视图；点击课程可修正识别内容")
                             : QStringLiteral("固定节次列，左右滑动查看一周；点击课程可修正识别内容"),
                        12, 400, ocrFaint(s)));
  if (const auto target = targetTimetable(); _draftTimetable && target)
    v->addWidget(new CourseOcrTimetablePreview(engine(), *target, _result->drafts, [this](int d) { editCourse(d); }));
  v->addStretch(1);
  return content;
}
