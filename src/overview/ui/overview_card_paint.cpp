// The painted contents of the dashboard's cards, one function per kind. Each
// records the rectangles it made tappable (rows, tiles, days, buttons) in
// `_targets`, so the card's own mouse handling and its tests find them.

#include "overview/ui/overview_card.h"

#include "arrange/arrange_widget_day.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/ov_panel_colors.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "overview/overview_board_geometry.h"
#include "overview/overview_style.h"
#include "settings/settings_manager.h"
#include "time/time_zone_catalog.h"
#include "utils/color_ops.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTimeZone>

#include <array>

#include <algorithm>
#include <cmath>

using colorops::at;

namespace {

const QString kOvCardWeekdays = QStringLiteral("一二三四五六日");

QColor ovCardInputFill(const ColorScheme& s) { return OvPanelColors::inputSurface(s, std::nullopt, 1.04); }

QString ovCardTwo(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// One flip tile at progress v: the new upper half, the old lower half until the
// leaf lands, and the leaf itself turning about the middle line in perspective.
void ovCardPaintFlipTile(QPainter& p, const QRectF& tile, const QString& text, const QString& previous, double v,
                         double radius, bool shaded, const QColor& plate, const QColor& ink, const QFont& font) {
  const double mid = tile.top() + tile.height() / 2;
  QPainterPath outline;
  outline.addRoundedRect(tile, radius, radius);
  auto half = [&](const QString& t, bool upper, double shade) {
    p.save();
    p.setClipRect(upper ? QRectF(tile.left(), tile.top(), tile.width(), mid - tile.top())
                        : QRectF(tile.left(), mid, tile.width(), tile.bottom() - mid),
                  Qt::IntersectClip);
    p.fillPath(outline, shade > 0 ? colorops::mix(plate, Qt::black, shade) : plate);
    p.setFont(font);
    p.setPen(ink);
    // In figures of equal width, so a digit holds its place as its neighbour turns.
    const double width = ovpaint::tabularTextWidth(font, t);
    ovpaint::drawTabularText(p, QRectF(tile.center().x() - width / 2, tile.top(), width, tile.height()), t, false);
    p.restore();
  };
  p.save();
  p.setClipPath(outline, Qt::IntersectClip);
  const OverviewFlipFrame frame = overviewFlipFrame(v);
  half(text, true, 0);
  half(frame.turning ? previous : text, false, 0);
  if (frame.turning) {
    p.save();
    p.setTransform(overviewFlipTransform(frame.degrees, QPointF(tile.center().x(), mid)), true);
    half(frame.upperLeaf ? previous : text, frame.upperLeaf, shaded ? frame.shade : 0);
    p.restore();
  }
  p.restore();
}

// Lines a text takes at a width, at most `maxLines`.
int ovCardLineCount(const QFont& font, const QString& text, double width, int maxLines) {
  if (text.isEmpty()) return 0;
  QTextLayout layout(text, font);
  layout.beginLayout();
  int lines = 0;
  while (lines < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(1.0, width));
    ++lines;
  }
  layout.endLayout();
  return std::max(lines, 1);
}

// Draws a text cut to `maxLines` lines with an ellipsis; returns its height.
double ovCardDrawLines(QPainter& p, const QRectF& r, const QString& text, int maxLines, double lineHeight,
                 Qt::Alignment align = Qt::AlignLeft) {
  if (text.isEmpty() || r.width() <= 0) return 0;
  QTextLayout layout(text, p.font());
  layout.beginLayout();
  QList<QPair<int, int>> ranges;
  while (ranges.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(r.width());
    ranges.append({line.textStart(), line.textLength()});
  }
  layout.endLayout();
  const QFontMetricsF fm(p.font());
  double y = r.top();
  for (int i = 0; i < ranges.size(); ++i) {
    QString piece = text.mid(ranges[i].first, ranges[i].second);
    if (i == ranges.size() - 1 && ranges[i].first + ranges[i].second < text.size())
      piece = fm.elidedText(text.mid(ranges[i].first), Qt::ElideRight, r.width());
    piece.remove(QLatin1Char('\n'));
    p.drawText(QRectF(r.left(), y, r.width(), lineHeight), align | Qt::AlignVCenter, piece);
    y += lineHeight;
  }
  return y - r.top();
}

void ovCardDrawElided(QPainter& p, const QRectF& r, const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  p.drawText(r, align, QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, std::max(0.0, r.width())));
}

QString ovCardKindIcon(OverviewKind kind) {
  switch (kind) {
    case OverviewKind::calendar: return QStringLiteral("calendar_month_outlined");
    case OverviewKind::weather: return QStringLiteral("wb_sunny_outlined");
    case OverviewKind::agenda: return QStringLiteral("view_agenda_outlined");
    case OverviewKind::todo: return QStringLiteral("check_circle_outlined");
    case OverviewKind::progress: return QStringLiteral("timelapse_outlined");
    case OverviewKind::motto: return QStringLiteral("format_quote");
    case OverviewKind::dates: return QStringLiteral("celebration");
    case OverviewKind::notes: return QStringLiteral("sticky_note_2_outlined");
    case OverviewKind::course: return QStringLiteral("school_outlined");
    case OverviewKind::records: return QStringLiteral("insights");
    case OverviewKind::tools: return QStringLiteral("apps_outlined");
    case OverviewKind::almanac: return QStringLiteral("menu_book_outlined");
    case OverviewKind::arrange: return QStringLiteral("work_history_outlined");
    case OverviewKind::festivals: return QStringLiteral("auto_awesome_outlined");
    case OverviewKind::flipClock: return QStringLiteral("flip");
    case OverviewKind::analogClock: return QStringLiteral("schedule");
    case OverviewKind::worldClock: return QStringLiteral("public");
  }
  return {};
}

QString ovCardTemperatureDegrees(QString t) {
  t.remove(QChar(0x00B0)).remove(QChar(0x2103)).remove(QLatin1Char('C'));
  t.remove(QRegularExpression(QStringLiteral("\\s")));
  return t.isEmpty() ? QStringLiteral("—") : t + QChar(0x00B0);
}

std::optional<DateTime> ovCardDayOf(const QString& text) {
  const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return DateTime::local(d.year(), d.month(), d.day());
}

}  // namespace

QString overviewKindIcon(OverviewKind kind) { return ovCardKindIcon(kind); }
QString overviewTemperatureDegrees(const QString& text) { return ovCardTemperatureDegrees(text); }

OverviewFittedText overviewWeatherTemperatureFit(QFont base, const QString& text, double width) {
  base.setLetterSpacing(QFont::AbsoluteSpacing, -1);
  const double natural = QFontMetricsF(base).horizontalAdvance(text);
  return {base, natural > width && natural > 0 && width > 0 ? width / natural : 1.0};
}

void OverviewWidgetCard::paintContent(QPainter& p, const QRectF& r) {
  const OverviewSnapshot::Data& d = _in.snapshot.data();
  p.save();
  switch (_in.item.kind) {
    case OverviewKind::calendar: paintCalendar(p, r); break;
    case OverviewKind::weather: paintWeather(p, r); break;
    case OverviewKind::agenda:
      paintEntries(p, r, agendaRows(), _agendaToday ? QStringLiteral("今天没有安排") : QStringLiteral("近七天没有安排"),
                   QStringLiteral("留一点空白，安排喜欢的事"), ovCardKindIcon(OverviewKind::agenda), true);
      break;
    case OverviewKind::todo:
      paintEntries(p, r, d.todos, QStringLiteral("待办都处理好了"), QStringLiteral("新的计划，从这里开始"),
                   ovCardKindIcon(OverviewKind::todo), true);
      break;
    case OverviewKind::progress: paintProgress(p, r); break;
    case OverviewKind::motto: paintMotto(p, r); break;
    case OverviewKind::dates:
      paintEntries(p, r, d.dates, QStringLiteral("留住值得期待的日子"), QStringLiteral("添加生日、纪念日或倒数日"),
                   ovCardKindIcon(OverviewKind::dates), false);
      break;
    case OverviewKind::notes: paintNotes(p, r); break;
    case OverviewKind::course:
      if (d.timetableName.isEmpty())
        paintEntries(p, r, d.courses, QStringLiteral("还没有课程表"), QStringLiteral("打开课程表，添加你的学期"),
                     ovCardKindIcon(OverviewKind::course), false);
      else
        paintEntries(p, r, d.courses, QStringLiteral("今天没有课程"), d.timetableName, ovCardKindIcon(OverviewKind::course), false);
      break;
    case OverviewKind::records:
      paintEntries(p, r, d.records, QStringLiteral("让每一点变化可见"), QStringLiteral("开始记录运动、阅读或生活"),
                   ovCardKindIcon(OverviewKind::records), false);
      break;
    case OverviewKind::tools: paintTools(p, r); break;
    case OverviewKind::almanac: break;  // the almanac paper, a child of the card
    case OverviewKind::arrange: paintArrange(p, r); break;
    case OverviewKind::festivals: {
      QList<OverviewEntry> rows;
      const bool terms = _in.options.flag(QStringLiteral("terms"));
      const bool festivals = _in.options.flag(QStringLiteral("festivals"));
      for (const OverviewEntry& e : d.festivals)
        if (e.subtitle.startsWith(QStringLiteral("节气")) ? terms : festivals) rows.append(e);
      paintEntries(p, r, rows, QStringLiteral("没有近期节日节气"), QStringLiteral("可在组件设置中选择显示来源"),
                   ovCardKindIcon(OverviewKind::festivals), false);
      break;
    }
    case OverviewKind::flipClock:
    case OverviewKind::analogClock: paintClock(p, r); break;
    case OverviewKind::worldClock: paintWorldClock(p, r); break;
  }
  p.restore();
}

QList<OverviewEntry> OverviewWidgetCard::agendaRows() const {
  const QList<OverviewEntry>& all = _in.snapshot.data().agenda;
  if (!_agendaToday) return all;
  const DateTime today = _in.snapshot.time().startOfDay();
  QList<OverviewEntry> rows;
  for (const OverviewEntry& e : all) {
    if (const CalendarItem* item = e.calendarItem()) {
      const auto s = OverviewSnapshot::displayStart(engine(), *item);
      const auto en = OverviewSnapshot::displayEnd(engine(), *item);
      if (s && en && !s->startOfDay().isAfter(today) && !en->startOfDay().isBefore(today)) rows.append(e);
    } else if (e.trailing == QStringLiteral("今天")) {
      rows.append(e);
    }
  }
  return rows;
}

void OverviewWidgetCard::paintEmpty(QPainter& p, const QRectF& r, const QString& icon, const QString& title,
                                    const QString& hint) {
  const ColorScheme& s = scheme();
  const double h = r.height();
  const QFont titleFont = uiFont(13, 500);
  const QFont hintFont = uiFont(11);
  const double titleH = ovCardLineCount(titleFont, title, r.width(), 2) * 13 * 1.3;
  const double hintH = h > 64 && !hint.isEmpty() ? ovCardLineCount(hintFont, hint, r.width(), 2) * 11 * 1.3 : 0;
  const double total = (h > 120 ? 28 + 12 : 0) + titleH + (hintH > 0 ? 8 + hintH : 0);
  double y = r.top() + std::max(0.0, (h - total) / 2);
  // A screen reader hears the texts that show; the icon is decoration.
  _targets.append({r, QStringLiteral("empty"), {}, {}, {}, hintH > 0 ? title + QStringLiteral("\n") + hint : title});
  if (h > 120) {
    paintMaterialIcon(p, icon, QRectF(r.center().x() - 14, y, 28, 28), at(OverviewStyle::accent(s), 0.55));
    y += 40;
  }
  p.setFont(titleFont);
  p.setPen(s.onSurface);
  y += ovCardDrawLines(p, QRectF(r.left(), y, r.width(), titleH), title, 2, 13 * 1.3, Qt::AlignHCenter);
  if (hintH > 0) {
    p.setFont(hintFont);
    p.setPen(s.onSurfaceVariant);
    ovCardDrawLines(p, QRectF(r.left(), y + 8, r.width(), hintH), hint, 2, 11 * 1.3, Qt::AlignHCenter);
  }
}

// ---- list cards ----------------------------------------------------------------------------

void OverviewWidgetCard::paintEntries(QPainter& p, const QRectF& r, const QList<OverviewEntry>& rows,
                                      const QString& emptyTitle, const QString& emptyHint, const QString& icon,
                                      bool leading) {
  if (rows.isEmpty()) {
    paintEmpty(p, r, icon, emptyTitle, emptyHint);
    return;
  }
  const ColorScheme& s = scheme();
  const bool small = _in.item.size == OverviewSize::small;
  const QFont titleFont = uiFont(13, 500);
  const QFont secondFont = uiFont(11);
  const QFont trailingFont = uiFont(12, 600);
  const QColor accent = OverviewStyle::accent(s);
  const QColor rowFill = ovCardInputFill(s);
  const bool withLeading = leading && bool(_in.onToggleTodo);
  double used = 0;
  const double W = r.width();
  const double H = r.height();
  for (int i = 0; i < rows.size(); ++i) {
    const OverviewEntry& e = rows[i];
    QString second = e.subtitle;
    if (small && !e.trailing.isEmpty())
      second = e.subtitle.isEmpty() ? e.trailing : e.trailing + QStringLiteral(" · ") + e.subtitle;
    const bool hasLeading = withLeading && (_in.item.kind == OverviewKind::todo || e.todo());
    const double T = !small && !e.trailing.isEmpty()
                         ? std::clamp(QFontMetricsF(trailingFont).horizontalAdvance(e.trailing), 0.0, 104.0)
                         : 0.0;
    const double L = hasLeading ? 36 : 13;
    const double S = std::max(1.0, W - 20 - L - (T > 0 ? T + 8 : 0));
    const double titleW = std::max(1.0, e.starred ? S - 18 : S);
    const double titleH = ovCardLineCount(titleFont, e.title, titleW, 2) * 13 * 1.3;
    const double secondH = second.isEmpty() ? 0 : 11 * 1.3 + 4;
    const double R = std::max(hasLeading ? 52.0 : 56.0, titleH + 16 + secondH);
    if (i > 0 && used + 8 + R > H) break;
    const double top = r.top() + used + (i > 0 ? 8 : 0);
    const QRectF row(r.left(), top, W, std::min(R, H));
    used += (i > 0 ? 8 : 0) + R;

    QPainterPath box;
    box.addRoundedRect(row, 12, 12);
    p.fillPath(box, rowFill);
    p.save();
    p.setClipPath(box);
    double x = row.left() + 10;
    if (hasLeading) {
      const TodoItem* todo = e.todo();
      const QRectF mark(x + 8, row.center().y() - 10, 20, 20);
      TodoCompleteIcon::paint(p, mark, QColor::fromRgba(TodoPriorityExt::color(todo ? todo->priority : TodoPriority::none)),
                              todo && todo->isCompleted);
      if (todo) {
        auto source = std::get<std::shared_ptr<CalendarItem>>(e.source);
        _targets.append({QRectF(x, row.center().y() - 18, 36, 36), QStringLiteral("complete:") + e.title,
                         [this, source] {
                           if (auto* t = dynamic_cast<const TodoItem*>(source.get()); t && _in.onToggleTodo)
                             _in.onToggleTodo(*t);
                         },
                         {}, QStringLiteral("完成") + e.title});
      }
      x += 36;
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(e.color.value_or(at(s.primary, 0.55)));
      p.drawRoundedRect(QRectF(x, row.center().y() - 14, 3, 28), 2, 2);
      x += 13;
    }
    const double textH = titleH + secondH;
    double y = row.center().y() - textH / 2;
    double tx = x;
    if (e.starred) {
      paintMaterialIcon(p, QStringLiteral("star"), QRectF(tx, y + 2, 12, 12),
                        OverviewStyle::readableColor(s, QColor(0xFFFFC107u), rowFill));
      tx += 18;
    }
    p.setFont(titleFont);
    p.setPen(s.onSurface);
    ovCardDrawLines(p, QRectF(tx, y, titleW, titleH), e.title, 2, 13 * 1.3);
    if (!second.isEmpty()) {
      p.setFont(secondFont);
      p.setPen(s.onSurfaceVariant);
      ovCardDrawElided(p, QRectF(x, y + titleH + 4, S, 11 * 1.3), second);
    }
    if (T > 0) {
      p.setFont(trailingFont);
      p.setPen(accent);
      ovCardDrawElided(p, QRectF(row.right() - 10 - T, row.top(), T, row.height()), e.trailing, Qt::AlignRight | Qt::AlignVCenter);
    }
    p.restore();
    Target t{row, QStringLiteral("row:") + e.title, {}, {}, second, {}, false,
             (e.starred ? QStringLiteral("星标 · ") : QString()) + e.title};
    // A row without a second line explains itself by its title alone.
    if (second.isEmpty()) std::swap(t.tooltip, t.tooltipTitle);
    if (_in.onEntry) t.tap = [this, e] { _in.onEntry(e); };
    _targets.insert(_targets.size() - (hasLeading && e.todo() ? 1 : 0), t);
  }
}

// ---- notes, progress, tools ----------------------------------------------------------------

void OverviewWidgetCard::paintNotes(QPainter& p, const QRectF& r) {
  const ColorScheme& s = scheme();
  const QList<OverviewEntry>& notes = _in.snapshot.data().notes;
  if (notes.isEmpty()) {
    QPainterPath box;
    box.addRoundedRect(r, 12, 12);
    p.fillPath(box, at(s.onSurface, 0.035));
    paintEmpty(p, r, QStringLiteral("add"), QStringLiteral("新建便签"), QStringLiteral("记下一点灵感"));
    if (_in.onNewNote) _targets.append({r, QStringLiteral("note:new"), [this] { _in.onNewNote(); }, {}, {}});
    return;
  }
  const int columns = _in.item.size == OverviewSize::small || notes.size() == 1 ? 1 : 2;
  const double w = (r.width() - (columns - 1) * 8) / columns;
  for (int c = 0; c < columns && c < notes.size(); ++c) {
    const OverviewEntry& e = notes[c];
    const QRectF tile(r.left() + c * (w + 8), r.top(), w, r.height());
    QPainterPath box;
    box.addRoundedRect(tile, 12, 12);
    p.fillPath(box, e.color ? colorops::over(at(*e.color, 0.08), s.surface) : ovCardInputFill(s));
    const QRectF inner = tile.adjusted(12, 12, -12, -12);
    p.setFont(uiFont(13, 600));
    p.setPen(s.onSurface);
    ovCardDrawElided(p, QRectF(inner.left(), inner.top(), inner.width(), 13 * 1.3), e.title);
    p.setFont(uiFont(12));
    p.setPen(s.onSurfaceVariant);
    const int lines = std::max(1, int((inner.height() - 34) / 18));
    ovCardDrawLines(p, QRectF(inner.left(), inner.top() + 13 * 1.3 + 8, inner.width(), lines * 18), e.subtitle, lines, 18);
    Target t{tile, QStringLiteral("note:") + e.title, {}, {}, {}};
    if (_in.onEntry) t.tap = [this, e] { _in.onEntry(e); };
    _targets.append(t);
  }
}

void OverviewWidgetCard::paintProgress(QPainter& p, const QRectF& r) {
  const ColorScheme& s = scheme();
  auto& settings = engine().get<SettingsManager>();
  QList<OverviewProgressValue> values =
      overviewProgressValues(_in.snapshot.time(), settings.get(Setting::weekStart), _in.birthday, _in.lifeYears);
  const bool small = _in.item.size == OverviewSize::small;
  if (small) {
    QString key = settings.get(Setting::dateCardPriorityProgress);
    if (key != QLatin1String("month") && key != QLatin1String("week") && key != QLatin1String("day") &&
        key != QLatin1String("life"))
      key = QStringLiteral("year");
    QList<OverviewProgressValue> one;
    for (const auto& v : values)
      if (v.key == key) one << v;
    values = one;
  }
  const QColor colors[] = {QColor(0xFF8164B5u), QColor(0xFFC78939u), QColor(0xFF329B78u), s.primary, QColor(0xFFA16883u)};
  const double ring = small ? 72 : 52;
  const double cellW = r.width() / values.size();
  const bool details = r.height() >= 112;
  const double blockH = ring + 10 + 12 * 1.3 + (details ? 4 + 10 * 1.3 : 0);
  const double scale = std::min({1.0, cellW / std::max(ring, 60.0), r.height() / blockH});
  for (int i = 0; i < values.size(); ++i) {
    const OverviewProgressValue& v = values[i];
    const int colorIndex = v.key == QLatin1String("year")    ? 0
                           : v.key == QLatin1String("month") ? 1
                           : v.key == QLatin1String("week")  ? 2
                           : v.key == QLatin1String("day")   ? 3
                                                             : 4;
    const QColor color = colors[colorIndex];
    const QRectF cell(r.left() + i * cellW, r.top(), cellW, r.height());
    p.save();
    p.translate(cell.center().x(), cell.center().y());
    p.scale(scale, scale);
    const QRectF sq(-ring / 2, -blockH / 2, ring, ring);
    p.setPen(QPen(at(color, 0.1), 5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(sq.adjusted(2.5, 2.5, -2.5, -2.5));
    if (v.value && *v.value > 0) {
      p.setPen(QPen(color, 5, Qt::SolidLine, Qt::RoundCap));
      p.drawArc(sq.adjusted(2.5, 2.5, -2.5, -2.5), 90 * 16, -int(std::lround(*v.value * 360 * 16)));
    }
    p.setPen(s.onSurface);
    p.setFont(uiFont(small ? 16 : 12, 600));
    p.drawText(sq, Qt::AlignCenter, v.value ? QStringLiteral("%1%").arg(int(std::floor(*v.value * 100))) : QStringLiteral("设置"));
    p.setPen(s.onSurfaceVariant);
    p.setFont(uiFont(12));
    p.drawText(QRectF(-cellW, sq.bottom() + 10, 2 * cellW, 12 * 1.3), Qt::AlignHCenter | Qt::AlignVCenter, v.label);
    if (details) {
      p.setFont(uiFont(10));
      p.drawText(QRectF(-cellW, sq.bottom() + 10 + 12 * 1.3 + 4, 2 * cellW, 10 * 1.3), Qt::AlignHCenter | Qt::AlignVCenter,
                 v.detail);
    }
    p.restore();
    if (v.key == QLatin1String("life")) {
      Target t{cell, QStringLiteral("life"), {}, {}, QStringLiteral("设置生日与目标年龄")};
      if (_in.onOpen) t.tap = [this] { _in.onOpen(); };
      _targets.append(t);
    }
  }
}

void OverviewWidgetCard::paintTools(QPainter& p, const QRectF& r) {
  static const std::array<std::array<const char*, 3>, 12> tools{{
      {"calendar", "日程", "calendar_month_outlined"},
      {"todo", "待办", "check_circle_outlined"},
      {"note", "便签", "sticky_note_2_outlined"},
      {"record", "追踪", "insights"},
      {"course", "课程表", "school_outlined"},
      {"birthday", "生日", "cake_outlined"},
      {"countdown", "倒数日", "hourglass_empty"},
      {"date_calc", "日期计算", "calculate"},
      {"almanac", "老黄历", "menu_book_outlined"},
      {"arrange", "排班", "work_history_outlined"},
      {"weather", "天气", "wb_sunny_outlined"},
      {"upcoming_events", "近期事件", "event_note_outlined"},
  }};
  const ColorScheme& s = scheme();
  const int columns = r.width() >= 200 ? 4 : 2;
  const int rows = std::min(int(std::ceil(12.0 / columns)), std::max(1, int(std::floor(r.height() / 56))));
  const double cw = (r.width() - (columns - 1) * 8) / columns;
  const double ch = (r.height() - (rows - 1) * 8) / rows;
  const QColor fill = ovCardInputFill(s);
  const QColor accent = OverviewStyle::accent(s);
  for (int i = 0; i < columns * rows && i < 12; ++i) {
    const QRectF tile(r.left() + (i % columns) * (cw + 8), r.top() + (i / columns) * (ch + 8), cw, ch);
    QPainterPath box;
    box.addRoundedRect(tile, 12, 12);
    p.fillPath(box, fill);
    const double blockH = 22 + 8 + 11 * 1.3;
    const double y = tile.center().y() - blockH / 2;
    paintMaterialIcon(p, QString::fromLatin1(tools[i][2]), QRectF(tile.center().x() - 11, y, 22, 22), accent);
    p.setFont(uiFont(11));
    p.setPen(s.onSurface);
    ovCardDrawElided(p, QRectF(tile.left() + 4, y + 30, tile.width() - 8, 11 * 1.3), QString::fromUtf8(tools[i][1]),
               Qt::AlignHCenter | Qt::AlignVCenter);
    const QString id = QString::fromLatin1(tools[i][0]);
    Target t{tile, QStringLiteral("tool:") + id, {}, {}, QString::fromUtf8(tools[i][1])};
    if (_in.onTool) t.tap = [this, id] { _in.onTool(id); };
    _targets.append(t);
  }
}

void OverviewWidgetCard::paintMotto(QPainter& p, const QRectF& r) {
  const ColorScheme& s = scheme();
  const DailyQuote q = quote();
  const double W = r.width();
  const double H = r.height();
  const double quoteSize = W >= 200 ? 15 : 14;
  const QFont quoteFont = uiFont(quoteSize, 500);
  const QFont sourceFont = uiFont(12);
  const double line = quoteSize * 1.6;
  const double sourceLine = 12 * 1.4;
  const QString source = QStringLiteral("—— ") + q.source;
  const double iconRow = H >= 112 ? OverviewStyle::actionSize : 0;
  const int sourceLines2 = ovCardLineCount(sourceFont, source, W, 2);
  const int sourceLimit = H - iconRow - 12 >= sourceLines2 * sourceLine + line ? 2 : 1;
  const double reserved = std::min(sourceLines2, sourceLimit) * sourceLine + 12 + iconRow;
  int n = std::max(1, int(std::floor((H - reserved) / line)));
  while (n > 1 && ovCardLineCount(quoteFont, q.text, W, n) * line + reserved > H) --n;
  const double quoteH = ovCardLineCount(quoteFont, q.text, W, n) * line;
  const double total = iconRow + quoteH + 12 + std::min(sourceLines2, sourceLimit) * sourceLine;
  double y = r.top() + std::max(0.0, (H - total) / 2);
  if (iconRow > 0) {
    paintMaterialIcon(p, QStringLiteral("format_quote"), QRectF(r.left(), y + (iconRow - 20) / 2, 20, 20), at(s.primary, 0.65));
    y += iconRow;
  }
  p.setFont(quoteFont);
  p.setPen(s.onSurface);
  y += ovCardDrawLines(p, QRectF(r.left(), y, W, quoteH), q.text, n, line);
  const QColor paper = colorops::over(at(s.primary, s.isDark() ? 0.09 : 0.055),
                                      s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface);
  p.setFont(sourceFont);
  p.setPen(OverviewStyle::readableColor(s, s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface, paper));
  ovCardDrawLines(p, QRectF(r.left(), y + 12, W, sourceLimit * sourceLine), source, sourceLimit, sourceLine, Qt::AlignRight);
  _targets.append({r, QStringLiteral("motto"), {}, {}, q.fullText()});
}

// ---- calendar ------------------------------------------------------------------------------

namespace {

struct OvCardBadgeColours {
  QColor background;
  QColor text;
};

OvCardBadgeColours ovCardBadgeColours(const ColorScheme& s, const QString& mark) {
  const bool work = mark == QStringLiteral("班");
  const QColor bg = work ? QColor(s.isDark() ? 0xFF3B2D3Au : 0xFFFBE4E4u) : QColor(s.isDark() ? 0xFF1F3654u : 0xFFDFEDFEu);
  const QColor fg = work ? QColor(0xFFE54B4Bu) : QColor(0xFF2586F7u);
  return {bg, OverviewStyle::readableColor(s, fg, bg)};
}

void ovCardPaintBadge(QPainter& p, const QPointF& topRight, const QString& mark, const ColorScheme& s, bool compact, const QFont& font) {
  const OvCardBadgeColours c = ovCardBadgeColours(s, mark);
  const double side = compact ? 12 : 18;
  const QRectF box(topRight.x() - side, topRight.y(), side, side);
  p.setPen(Qt::NoPen);
  p.setBrush(c.background);
  p.drawRoundedRect(box, compact ? 3 : 5, compact ? 3 : 5);
  p.setPen(c.text);
  p.setFont(font);
  p.drawText(box, Qt::AlignCenter, mark);
}

}  // namespace

void OverviewWidgetCard::paintCalendar(QPainter& p, const QRectF& r) {
  const ColorScheme& s = scheme();
  const QColor accent = OverviewStyle::accent(s);
  const DateTime today = _in.snapshot.time().startOfDay();
  const OverviewCalendarDay selected(engine(), _date);
  const int w = std::clamp(engine().get<SettingsManager>().get(Setting::weekStart), 1, 7);
  const QColor weekend = s.isDark() ? QColor(0xFFFF8A80u) : QColor(0xFFE53935u);
  // Items to mark, read again only for another month or a new refresh.
  const QString key = QStringLiteral("%1-%2:%3").arg(_date.year()).arg(_date.month()).arg(_in.refreshCount);
  if (key != _eventsKey) {
    _eventsKey = key;
    _eventsByDay.clear();
    const DateTime first = DateTime::local(_date.year(), _date.month());
    // A week before the 1st to the 7th of the next month: the large grid's last
    // row can reach past it (up to the 14th), and those days show no marks.
    const DateTime rangeStart = first.addDays(-7);
    const DateTime rangeEnd = first.addMonths(1).addDays(6);
    if (_in.eventsForRange) {
      for (const auto& item : _in.eventsForRange(rangeStart, rangeEnd)) {
        static const QStringList skipped{"default_category_note", "default_category_record", "default_category_holiday",
                                         "default_category_solar_term", "default_category_course"};
        if (skipped.contains(item->categoryId)) continue;
        if (auto* ev = dynamic_cast<const CalendarEvent*>(item.get()); ev && ev->isDraft) continue;
        const auto st = OverviewSnapshot::displayStart(engine(), *item);
        const auto en = OverviewSnapshot::displayEnd(engine(), *item);
        if (!st || !en) continue;
        DateTime firstDay = st->startOfDay();
        DateTime lastDay = en->startOfDay();
        if (!item->allDay && firstDay.isBefore(lastDay) && en->hour() == 0 && en->minute() == 0 && en->second() == 0)
          lastDay = lastDay.addDays(-1);
        for (DateTime d = std::max(firstDay, rangeStart); !d.isAfter(std::min(lastDay, rangeEnd)); d = d.addDays(1))
          _eventsByDay[d.wallMicros()].append(item);
      }
    }
  }
  // A day's tool tip message: its details, then its first three items and how many more.
  const auto dayTooltipDetails = [this](const OverviewCalendarDay& day, const DateTime& d) {
    const QList<std::shared_ptr<CalendarItem>> marks = _eventsByDay.value(d.wallMicros());
    QStringList tip{day.tooltipDetails()};
    for (int k = 0; k < marks.size() && k < 3; ++k) tip << QStringLiteral("• ") + marks[k]->title;
    if (marks.size() > 3) tip << QStringLiteral("另有 %1 项安排").arg(marks.size() - 3);
    return tip.join(QLatin1Char('\n'));
  };
  if (_in.item.size == OverviewSize::small) {
    const double blockH = 12 * 1.4 + 52 + 12 * 1.4 + (selected.isFestival ? 12 * 1.4 : 0);
    double y = r.center().y() - blockH / 2;
    p.setFont(uiFont(12));
    p.setPen(_date.weekday() >= 6 ? OverviewStyle::readableColor(s, QColor(0xFFE53935u), s.surface) : s.onSurfaceVariant);
    p.drawText(QRectF(r.left(), y, r.width(), 12 * 1.4), Qt::AlignCenter,
               QStringLiteral("%1月 · 星期").arg(_date.month()) + overviewWeekdayChar(_date.weekday()));
    y += 12 * 1.4;
    p.setFont(uiFont(44, 300));
    p.setPen(accent);
    const QString day = QString::number(_date.day());
    p.drawText(QRectF(r.left(), y, r.width(), 52), Qt::AlignCenter, day);
    if (!selected.workBadge.isEmpty()) {
      const double dw = QFontMetricsF(p.font()).horizontalAdvance(day);
      ovCardPaintBadge(p, QPointF(r.center().x() + dw / 2 + 20, y + 4), selected.workBadge, s, false, uiFont(10, 600));
    }
    y += 52;
    p.setFont(uiFont(12));
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(r.left(), y, r.width(), 12 * 1.4), Qt::AlignCenter, QStringLiteral("农历") + selected.fullLunar());
    y += 12 * 1.4;
    if (selected.isFestival) {
      p.setFont(uiFont(12, 600));
      p.setPen(accent);
      p.drawText(QRectF(r.left(), y, r.width(), 12 * 1.4), Qt::AlignCenter, selected.lunarText);
    }
    _targets.append({r, QStringLiteral("sheet"), {}, {}, dayTooltipDetails(selected, _date), selected.description(), false,
                     selected.tooltipTitle()});
    return;
  }
  const bool large = _in.item.size == OverviewSize::large;
  double y = r.top();
  const double action = OverviewStyle::actionSize;
  if (!_in.editing) {
    p.setFont(uiFont(14, 600));
    p.setPen(s.onSurface);
    const QRectF header(r.left(), y, r.width(), action);
    const bool showToday = !_date.isSameDate(today);
    const double buttons = 2 * action + (showToday ? 44 : 0);
    ovCardDrawElided(p, QRectF(header.left(), y, header.width() - buttons, action),
               QStringLiteral("%1年 %2月").arg(_date.year()).arg(_date.month()));
    double bx = header.right() - buttons;
    auto button = [&](const QString& icon, const QString& name, const QString& tip, std::function<void()> tap) {
      const QRectF b(bx, y, action, action);
      paintMaterialIcon(p, icon, b, 18, s.onSurfaceVariant);
      _targets.append({b, name, tap, {}, tip});
      bx += action;
    };
    QPointer<OverviewWidgetCard> self(this);
    button(QStringLiteral("chevron_left"), QStringLiteral("prev"), large ? QStringLiteral("上个月") : QStringLiteral("上一周"),
           [this, large] { setDate(large ? DateTime::local(_date.year(), _date.month()).addMonths(-1) : _date.addDays(-7)); });
    button(QStringLiteral("chevron_right"), QStringLiteral("next"), large ? QStringLiteral("下个月") : QStringLiteral("下一周"),
           [this, large] { setDate(large ? DateTime::local(_date.year(), _date.month()).addMonths(1) : _date.addDays(7)); });
    if (showToday) {
      const QRectF b(bx, y, 44, action);
      p.setFont(uiFont(12));
      p.setPen(accent);
      p.drawText(b, Qt::AlignCenter, QStringLiteral("今天"));
      _targets.append({b, QStringLiteral("today"), [this, today] { setDate(today); }, {}, QStringLiteral("回到今天")});
    }
    y += action;
  }
  p.setFont(uiFont(11));
  p.setPen(s.onSurfaceVariant);
  const double cw = r.width() / 7;
  for (int i = 0; i < 7; ++i)
    p.drawText(QRectF(r.left() + i * cw, y, cw, 20), Qt::AlignCenter, kOvCardWeekdays.mid((w - 1 + i) % 7, 1));
  y += 20 + 4;
  // The last row keeps clear of the buttons that show at the card's bottom right
  // while the pointer is on it: the footer line shares their height.
  const double barRow = _bar && !_actions.isEmpty() ? _bar->height() + 4.0 : 0.0;
  const double footer = large ? std::max(8 + 11 * 1.4, barRow) : 0;
  const int rows = large ? 6 : 1;
  const double gridH = std::max(0.0, r.bottom() - y - footer);
  const double rh = gridH / rows;
  const DateTime first = large ? DateTime::local(_date.year(), _date.month()) : _date;
  const DateTime gridFirst = first.addDays(-((first.weekday() - w + 7) % 7));
  // One day's cell; `selection` is how far it wears the selected style (0 … 1,
  // it fades in and out on the medium card).
  auto drawCell = [&](const DateTime& d, const OverviewCalendarDay& day, const QRectF& inner, double selection) {
    const bool isToday = d.isSameDate(today);
    const bool otherMonth = d.month() != _date.month();
    const QColor background = isToday ? at(s.primary, 0.1) : at(s.primary, 0.0);
    if (isToday || selection > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::mix(background, s.primary, std::clamp(selection, 0.0, 1.0)));
      p.drawRoundedRect(inner, 8, 8);
    }
    const double sel = std::clamp(selection, 0.0, 1.0);
    const double h = inner.height();
    const QColor plainNumber = otherMonth         ? s.onSurfaceVariant
                               : isToday          ? accent
                               : d.weekday() <= 5 ? s.onSurface
                                                  : weekend;
    const double numberSize = h < 36 ? 12 : (large ? 13 : 18);
    const double subSize = h < 36 ? 9 : 10;
    const QList<std::shared_ptr<CalendarItem>> marks = _eventsByDay.value(d.wallMicros());
    const bool dots = h > 46 && !marks.isEmpty();
    const double blockH = numberSize * 1.25 + 2 + subSize * 1.25 + (dots ? 8 : 0);
    double cy = inner.center().y() - blockH / 2;
    p.setFont(uiFont(numberSize, sel >= 0.5 || isToday ? 600 : 400));
    p.setPen(colorops::mix(plainNumber, s.onPrimary, sel));
    p.drawText(QRectF(inner.left(), cy, inner.width(), numberSize * 1.25), Qt::AlignCenter, QString::number(d.day()));
    cy += numberSize * 1.25 + 2;
    p.setFont(uiFont(subSize));
    p.setPen(colorops::mix(!day.isFestival || otherMonth ? s.onSurfaceVariant : accent, at(s.onPrimary, 0.9), sel));
    ovCardDrawElided(p, QRectF(inner.left() + 1, cy, inner.width() - 2, subSize * 1.25), day.lunarText, Qt::AlignCenter);
    cy += subSize * 1.25;
    if (dots) {
      const int n = std::min<int>(3, int(marks.size()));
      double dx = inner.center().x() - (n * 4 + (n - 1) * 2) / 2.0;
      for (int k = 0; k < n; ++k) {
        p.setPen(Qt::NoPen);
        const QColor mark = marks[k]->color ? QColor::fromRgba(*marks[k]->color) : accent;
        p.setBrush(colorops::mix(mark, s.onPrimary, sel));
        p.drawEllipse(QRectF(dx, cy + 4, 4, 4));
        dx += 6;
      }
    }
    if (!day.workBadge.isEmpty()) ovCardPaintBadge(p, QPointF(inner.right() - 1, inner.top() + 1), day.workBadge, s, true, uiFont(8, 600));
  };
  const bool animating = _selection->state() == QAbstractAnimation::Running;
  for (int i = 0; i < rows * 7; ++i) {
    const DateTime d = gridFirst.addDays(i);
    const OverviewCalendarDay day(engine(), d);
    QRectF cell(r.left() + (i % 7) * cw, y + (i / 7) * rh, cw, rh);
    if (!large && cell.height() > 72) cell = QRectF(cell.left(), cell.center().y() - 36, cell.width(), 72);
    const QRectF inner = cell.adjusted(1, 1, -1, -1);
    // The large grid leaves the selection to the copy that slides above it.
    double selection = 0;
    if (!large) selection = selectionOf(d, _date);
    drawCell(d, day, inner, selection);
    Target t{cell, QStringLiteral("day:%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day()), [this, d] { setDate(d); }, {},
             dayTooltipDetails(day, d), day.description() + (d.isSameDate(today) ? QStringLiteral("，今天") : QString()),
             d.isSameDate(_date), day.tooltipTitle()};
    if (_in.onOpenCalendarDate) t.doubleTap = [this, d] { _in.onOpenCalendarDate(d); };
    _targets.append(t);
  }
  if (large) {
    // The selected day's copy, at its cell or sliding between two cells.
    const qint64 n = gridFirst.calendarDaysTo(_date);
    QPointF pos(double(n % 7), double(n / 7));
    if (animating) pos = _selectionFrom + (pos - _selectionFrom) * _selectionValue;
    _selectionAt = pos;
    const QRectF inner = QRectF(r.left() + pos.x() * cw, y + pos.y() * rh, cw, rh).adjusted(1, 1, -1, -1);
    drawCell(_date, selected, inner, 1.0);
  }
  if (large) {
    QString text = QStringLiteral("%1月%2日 · 农历").arg(_date.month()).arg(_date.day()) + selected.fullLunar();
    if (selected.isFestival) text += QStringLiteral(" · ") + selected.lunarText;
    if (!selected.workDescription().isEmpty()) text += QStringLiteral(" · ") + selected.workDescription();
    p.setFont(uiFont(11));
    p.setPen(s.onSurfaceVariant);
    // Beside the buttons of the bottom row, not under them.
    const double beside = barRow > 0 ? _bar->width() + 8.0 : 0.0;
    ovCardDrawElided(p, QRectF(r.left(), r.bottom() - 11 * 1.4, std::max(0.0, r.width() - beside), 11 * 1.4), text);
  }
}

// ---- shifts --------------------------------------------------------------------------------

void OverviewWidgetCard::paintArrange(QPainter& p, const QRectF& r) {
  const ColorScheme& s = scheme();
  const OverviewSnapshot::Data& d = _in.snapshot.data();
  const std::optional<ArrangeItem> plan = overviewArrangePlan(d.shiftPlans, _in.options, d.shiftAccount);
  if (!plan) {
    const QString title = !d.shiftsReady                                          ? QStringLiteral("排班正在加载")
                          : overviewArrangeChoice(_in.options, d.shiftAccount) < 0 ? QStringLiteral("还没有排班方案")
                                                                                  : QStringLiteral("所选方案已不可用");
    paintEmpty(p, r, ovCardKindIcon(OverviewKind::arrange), title, QStringLiteral("点击设置选择方案，或进入排班创建"));
    return;
  }
  const DateTime today = _in.snapshot.time().startOfDay();
  const QColor accent = OverviewStyle::accent(s);
  auto shiftColor = [&](const ArrangeWidgetDay& day, const QColor& bg) {
    return OverviewStyle::readableColor(s, QColor::fromRgba(quint32(day.color)), bg);
  };
  auto tip = [&](const ArrangeWidgetDay& day) {
    return day.date + QStringLiteral("\n") + day.name + QStringLiteral(" ") + day.time +
           (day.adjusted ? QStringLiteral("\n调整班次") : QString());
  };
  if (_in.item.size == OverviewSize::small) {
    const double rowH = (r.height() - 8) / 2;
    for (int i = 0; i < 2; ++i) {
      const DateTime date = today.addDays(i);
      const ArrangeWidgetDay day = arrangeWidgetDay(*plan, date.year(), date.month(), date.day());
      const QRectF row(r.left(), r.top() + i * (rowH + 8), r.width(), rowH);
      const QColor fill = colorops::over(at(QColor::fromRgba(quint32(day.color)), 0.08), s.surface);
      QPainterPath box;
      box.addRoundedRect(row, 10, 10);
      p.fillPath(box, fill);
      p.setFont(uiFont(11));
      p.setPen(s.onSurfaceVariant);
      const QString label = i == 0 ? QStringLiteral("今天") : QStringLiteral("明天");
      const double lw = QFontMetricsF(p.font()).horizontalAdvance(label);
      p.drawText(QRectF(row.left() + 10, row.top(), lw, row.height()), Qt::AlignVCenter, label);
      p.setFont(uiFont(11, 500));
      p.setPen(shiftColor(day, fill));
      ovCardDrawElided(p, QRectF(row.left() + 18 + lw, row.top(), row.width() - 28 - lw, row.height()), day.name);
      _targets.append({row, QStringLiteral("shift:%1").arg(i), {}, {}, tip(day), {}, false, plan->name});
    }
    return;
  }
  const bool large = _in.item.size == OverviewSize::large;
  int w = engine().get<SettingsManager>().get(Setting::weekStart);
  if (w == 0) w = 7;
  w = std::clamp(w, 1, 7);
  double y = r.top();
  const double headerH = large ? 36 : 24;
  p.setFont(uiFont(12, 500));
  p.setPen(s.onSurface);
  const bool otherMonth = _arrangeDate.year() != today.year() || _arrangeDate.month() != today.month();
  const double buttons = large ? 2 * OverviewStyle::actionSize + (otherMonth ? 40 : 0) : 0;
  // The action bar sits at the bottom; leave the header's right end to the month buttons.
  const QRectF titleBox(r.left(), y, r.width() - buttons, headerH);
  const QString title =
      large ? QStringLiteral("%1年%2月 · ").arg(_arrangeDate.year()).arg(_arrangeDate.month()) + plan->name : plan->name;
  ovCardDrawElided(p, titleBox, title);
  // Hovering the title shows the plan's whole name; a screen reader hears the title.
  _targets.append({titleBox, QStringLiteral("title"), {}, {}, plan->name, title});
  if (large) {
    double bx = r.right() - buttons;
    auto button = [&](const QString& icon, const QString& name, const QString& t, std::function<void()> tap) {
      const QRectF b(bx, y, OverviewStyle::actionSize, headerH);
      paintMaterialIcon(p, icon, b, 18, s.onSurfaceVariant);
      _targets.append({b, name, tap, {}, t});
      bx += OverviewStyle::actionSize;
    };
    button(QStringLiteral("chevron_left"), QStringLiteral("prev"), QStringLiteral("上个月排班"), [this] {
      setArrangeDate(DateTime::local(_arrangeDate.year(), _arrangeDate.month()).addMonths(-1));
    });
    button(QStringLiteral("chevron_right"), QStringLiteral("next"), QStringLiteral("下个月排班"), [this] {
      setArrangeDate(DateTime::local(_arrangeDate.year(), _arrangeDate.month()).addMonths(1));
    });
    if (otherMonth) {
      const QRectF b(bx, y, 40, headerH);
      p.setFont(uiFont(11));
      p.setPen(accent);
      p.drawText(b, Qt::AlignCenter, QStringLiteral("今天"));
      _targets.append({b, QStringLiteral("today"), [this, today] { setArrangeDate(today); },
                       {}, {}});
    }
  }
  y += headerH;
  if (large) {
    p.setFont(uiFont(11));
    p.setPen(s.onSurfaceVariant);
    for (int i = 0; i < 7; ++i)
      p.drawText(QRectF(r.left() + i * r.width() / 7, y, r.width() / 7, 20), Qt::AlignCenter, kOvCardWeekdays.mid((w - 1 + i) % 7, 1));
    y += 20;
  }
  y += 4;
  const int rows = large ? 6 : 1;
  // In the large size the bottom action bar's room stays free.
  const double bottom = r.bottom() - (large && !_in.editing ? 0 : 0);
  const double rh = std::max(0.0, bottom - y) / rows;
  const double cw = r.width() / 7;
  const DateTime first = DateTime::local(_arrangeDate.year(), _arrangeDate.month());
  const DateTime gridFirst = large ? first.addDays(-((first.weekday() - w + 7) % 7)) : today;
  const bool lunar = _in.options.flag(QStringLiteral("lunar"));
  for (int i = 0; i < rows * 7; ++i) {
    const DateTime date = gridFirst.addDays(i);
    const ArrangeWidgetDay day = arrangeWidgetDay(*plan, date.year(), date.month(), date.day());
    const OverviewCalendarDay cal(engine(), date);
    const QRectF cell = QRectF(r.left() + (i % 7) * cw, y + (i / 7) * rh, cw, rh).adjusted(2, 2, -2, -2);
    const bool isToday = date.isSameDate(today);
    const QColor bg = colorops::mix(ovCardInputFill(s), at(s.primary, 0.1), large ? selectionOf(date, _arrangeDate) : 0.0);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(cell, 6, 6);
    const double h = cell.height();
    const bool showLunar = lunar && h > 54;
    const double blockH = 11 * 1.25 + 2 + 10 * 1.25 + (showLunar ? 2 + 9 * 1.25 : 0);
    double cy = cell.center().y() - blockH / 2;
    p.setFont(uiFont(11, isToday ? 600 : 400));
    p.setPen(isToday ? accent : date.weekday() <= 5 ? s.onSurface : s.error);
    p.drawText(QRectF(cell.left(), cy, cell.width(), 11 * 1.25), Qt::AlignCenter, QString::number(date.day()));
    cy += 11 * 1.25 + 2;
    p.setFont(uiFont(10));
    p.setPen(shiftColor(day, bg));
    ovCardDrawElided(p, QRectF(cell.left() + 1, cy, cell.width() - 2, 10 * 1.25), day.name, Qt::AlignCenter);
    cy += 10 * 1.25;
    if (showLunar) {
      p.setFont(uiFont(9));
      p.setPen(s.onSurfaceVariant);
      ovCardDrawElided(p, QRectF(cell.left() + 1, cy + 2, cell.width() - 2, 9 * 1.25), cal.lunarText, Qt::AlignCenter);
    }
    _targets.append({cell, QStringLiteral("day:%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day()),
                     [this, date] { setArrangeDate(date); },
                     {},
                     cal.tooltipDetails() + QStringLiteral("\n") + plan->name + QStringLiteral(" · ") + day.name +
                         QStringLiteral(" ") + day.time + (day.adjusted ? QStringLiteral("\n调整班次") : QString()),
                     {}, large && date.isSameDate(_arrangeDate), cal.tooltipTitle()});
  }
}

// ---- weather -------------------------------------------------------------------------------

void OverviewWidgetCard::paintWeather(QPainter& p, const QRectF& r) {
  const ColorScheme& s = scheme();
  const OverviewSnapshot::Data& d = _in.snapshot.data();
  const QString cloud = QStringLiteral("cloud_outlined");
  if (!d.weather || d.weather->days.isEmpty()) {
    paintEmpty(p, r, cloud, QStringLiteral("今天的天气"), d.weatherHint);
    return;
  }
  const DateTime now = _in.snapshot.time();
  const DateTime today = now.startOfDay();
  QList<std::pair<int, const WeatherDay*>> days;
  for (int offset = 0; offset <= 6; ++offset) {
    const DateTime target = today.addDays(offset);
    for (const WeatherDay& day : d.weather->days) {
      const auto date = ovCardDayOf(day.date);
      if (date && date->isSameDate(target)) {
        days.append({offset, &day});
        break;
      }
    }
  }
  const bool hasToday = !days.isEmpty() && days.first().first == 0;
  if (days.isEmpty() || (_in.item.size == OverviewSize::small && !hasToday)) {
    paintEmpty(p, r, cloud, QStringLiteral("今天的天气"), QStringLiteral("天气暂未更新，点击查看"));
    return;
  }
  const QColor accent = OverviewStyle::accent(s);
  auto image = [&](const QString& key, const QString& condition, const QRectF& box) {
    static const QStringList known{"qing", "yun", "yin", "yu", "xue", "lei", "wu", "shachen", "bingbao"};
    QString use = known.contains(key) ? key : QString();
    if (use.isEmpty()) {
      const std::pair<const char*, const char*> derived[] = {{"雷", "lei"}, {"雪", "xue"}, {"雨", "yu"}, {"阴", "yin"},
                                                             {"云", "yun"}, {"雾", "wu"},  {"霾", "wu"}, {"晴", "qing"}};
      for (const auto& [word, k] : derived)
        if (condition.contains(QString::fromUtf8(word))) {
          use = QString::fromLatin1(k);
          break;
        }
    }
    QPixmap pm;
    if (!use.isEmpty() && pm.load(QStringLiteral(":/assets/images/weather/") + use + QStringLiteral(".png")))
      p.drawPixmap(box.toRect(), pm.scaled(box.size().toSize() * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
      paintMaterialIcon(p, cloud, box, std::min(box.width(), box.height()) * 0.85, use.isEmpty() ? s.onSurfaceVariant : accent);
  };
  auto panel = [&](const QRectF& box, int offset, const WeatherDay& day) {
    const bool isToday = offset == 0;
    const bool wide = box.width() >= 260;
    const bool tall = box.height() >= 104;
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    p.fillPath(path, colorops::over(at(s.primary, s.isDark() ? 0.09 : 0.035), s.surface));
    p.setPen(QPen(at(s.outlineVariant, s.isDark() ? 0.3 : 0.4), 1));
    p.drawPath(path);
    const QRectF in = box.adjusted(wide ? 12 : 10, wide ? 12 : 10, wide ? -12 : -10, wide ? -12 : -10);
    const QString title = offset == 0 ? QStringLiteral("今天") : offset == 1 ? QStringLiteral("明天") : day.week;
    const DateTime date = today.addDays(offset);
    const QString subtitle = offset == 0 ? d.weather->city : QStringLiteral("%1/%2").arg(date.month()).arg(date.day());
    QString condition = isToday ? day.getWeaByTime(now) : day.weaDay;
    if (condition.isEmpty()) condition = day.wea;
    const QString temperature = ovCardTemperatureDegrees(isToday ? day.getTemByTime(now) : day.tem1);
    const QString range = ovCardTemperatureDegrees(day.tem2) + QStringLiteral(" / ") + ovCardTemperatureDegrees(day.tem1);
    QString icon = isToday ? day.getWeaImgByTime(now) : day.weaDayImg;
    if (icon.isEmpty()) icon = day.weaImg;
    p.setFont(uiFont(11, 600));
    p.setPen(isToday ? accent : s.onSurfaceVariant);
    const double tw = QFontMetricsF(p.font()).horizontalAdvance(title);
    p.drawText(QRectF(in.left(), in.top(), tw, 14), Qt::AlignVCenter, title);
    p.setFont(uiFont(11));
    p.setPen(s.onSurfaceVariant);
    ovCardDrawElided(p, QRectF(in.left() + tw + 8, in.top(), in.width() - tw - 8, 14), subtitle, Qt::AlignRight | Qt::AlignVCenter);
    const double chipH = tall ? 20 : 0;
    const QRectF main(in.left(), in.top() + 18, in.width(), in.height() - 18 - (tall ? chipH + 4 : 0));
    const double shares = wide ? 11 : 10;
    const double iconW = main.width() * (wide ? 2 : 3) / shares;
    const double side = std::min({iconW, main.height(), wide ? 56.0 : 36.0});
    image(icon, condition, QRectF(main.left() + (iconW - side) / 2, main.center().y() - side / 2, side, side));
    const double tx = main.left() + iconW + (wide ? 12 : 8);
    // Closed up by 1 px, and scaled down (never up) to the width of its share.
    const double tempW = main.width() * (wide ? 4 : 7) / shares;
    const OverviewFittedText fit = overviewWeatherTemperatureFit(uiFont(wide ? 38 : 28, 600), temperature, tempW);
    p.setFont(fit.font);
    p.setPen(s.onSurface);
    const double th = (wide ? 38 : 28) * 1.1;
    const double secondH = wide ? 0 : 11 * 1.3 * (tall ? 1 : 2);
    double ty = main.center().y() - (th + secondH) / 2;
    p.save();
    p.translate(tx, ty + th / 2);
    p.scale(fit.scale, fit.scale);
    p.drawText(QRectF(0, -th / 2, tempW / fit.scale, th), Qt::AlignLeft | Qt::AlignVCenter, temperature);
    p.restore();
    ty += th;
    p.setFont(uiFont(11));
    p.setPen(s.onSurfaceVariant);
    if (!wide) {
      p.drawText(QRectF(tx, ty + 2, main.right() - tx, 11 * 1.3), Qt::AlignLeft | Qt::AlignVCenter, range);
      if (!tall) p.drawText(QRectF(tx, ty + 2 + 11 * 1.3, main.right() - tx, 11 * 1.3), Qt::AlignLeft | Qt::AlignVCenter, condition);
    } else {
      const QRectF right(main.right() - main.width() * 5 / shares, main.top(), main.width() * 5 / shares, main.height());
      p.setFont(uiFont(13, 500));
      p.setPen(s.onSurface);
      ovCardDrawElided(p, QRectF(right.left(), right.center().y() - 20, right.width(), 18), condition, Qt::AlignRight | Qt::AlignVCenter);
      p.setFont(uiFont(11));
      p.setPen(s.onSurfaceVariant);
      p.drawText(QRectF(right.left(), right.center().y() + 2, right.width(), 16), Qt::AlignRight | Qt::AlignVCenter, range);
    }
    QStringList air;
    if (!day.airLevel.isEmpty()) air << day.airLevel;
    if (!day.air.isEmpty()) air << day.air;
    if (tall) {
      double cx = in.left();
      const double cy = in.bottom() - chipH;
      auto chip = [&](const QString& text, const QColor& color) {
        p.setFont(uiFont(10));
        const double cw = std::min(QFontMetricsF(p.font()).horizontalAdvance(text) + 12, in.right() - cx);
        if (cw <= 12) return;
        p.setPen(Qt::NoPen);
        p.setBrush(at(color, 0.09));
        p.drawRoundedRect(QRectF(cx, cy, cw, chipH), 6, 6);
        p.setPen(color);
        ovCardDrawElided(p, QRectF(cx + 6, cy, cw - 12, chipH), text);
        cx += cw + 4;
      };
      if (!wide && !condition.isEmpty()) chip(condition, accent);
      if (!air.isEmpty()) {
        bool ok = false;
        const int value = day.air.toInt(&ok);
        const QColor airColor = !ok          ? s.onSurfaceVariant
                                : value <= 50  ? QColor(s.isDark() ? 0xFF9BD3B2u : 0xFF376B49u)
                                : value <= 100 ? QColor(s.isDark() ? 0xFFDFCD8Fu : 0xFF796523u)
                                               : s.error;
        chip(QStringLiteral("空气 ") + air.join(QLatin1Char(' ')), airColor);
      }
      // The wide line's plain texts, each 8 after what stands before it.
      auto text = [&](const QString& t) {
        p.setFont(uiFont(11));
        p.setPen(s.onSurfaceVariant);
        const double x = cx == in.left() ? cx : cx + 4;
        const double tw = std::min(QFontMetricsF(p.font()).horizontalAdvance(t), in.right() - x);
        if (tw <= 0) return;
        ovCardDrawElided(p, QRectF(x, cy, tw, chipH), t);
        cx = x + tw + 4;
      };
      if (wide && !day.humidity.isEmpty()) text(QStringLiteral("湿度 ") + day.humidity);
      if (wide && !day.win.isEmpty()) text(day.win.first() + QLatin1Char(' ') + day.winSpeed);
    }
    QStringList lines{condition + (isToday ? QStringLiteral(" · 当前") + temperature : QString()),
                      QStringLiteral("最低") + ovCardTemperatureDegrees(day.tem2) + QStringLiteral("，最高") + ovCardTemperatureDegrees(day.tem1)};
    QStringList third;
    if (!air.isEmpty()) third << QStringLiteral("空气质量 ") + air.join(QLatin1Char(' '));
    if (!day.humidity.isEmpty()) third << QStringLiteral("湿度 ") + day.humidity;
    if (!third.isEmpty()) lines << third.join(QStringLiteral(" · "));
    if (!day.win.isEmpty()) lines << day.win.first() + QLatin1Char(' ') + day.winSpeed;
    lines.removeAll(QString());
    _targets.append({box, QStringLiteral("weather:%1").arg(offset), {}, {}, lines.join(QLatin1Char('\n')), {}, false,
                     title + QStringLiteral(" · ") + subtitle});
  };
  switch (_in.item.size) {
    case OverviewSize::small: panel(r, 0, *days.first().second); break;
    case OverviewSize::medium: {
      const int n = std::min<int>(2, int(days.size()));
      const double w = (r.width() - (n - 1) * 8) / n;
      for (int i = 0; i < n; ++i) panel(QRectF(r.left() + i * (w + 8), r.top(), w, r.height()), days[i].first, *days[i].second);
      break;
    }
    default: {
      // The desktop draws text at scale 1; the column keeps its least height and
      // scrolls inside a lower card.
      const OverviewWeatherColumn column = overviewWeatherColumn(1.0);
      _column.area = r;
      _column.content = std::max(r.height(), column.minimum());
      _column.scroll = std::clamp(_column.scroll, 0.0, _column.maxScroll());
      const qsizetype firstTarget = _targets.size();
      p.save();
      p.setClipRect(r, Qt::IntersectClip);
      double y = r.top() - _column.scroll;
      const QRectF top(r.left(), y, r.width(), column.today);
      if (hasToday)
        panel(top, 0, *days.first().second);
      else
        paintEmpty(p, top, cloud, QStringLiteral("今天的天气"), QStringLiteral("暂无今日天气"));
      y += column.today + 8;
      // 24 hours.
      const QRectF hourly(r.left(), y, r.width(), column.hourly);
      QPainterPath hp;
      hp.addRoundedRect(hourly, 12, 12);
      p.fillPath(hp, at(s.onSurface, 0.035));
      p.setFont(uiFont(11, 500));
      p.setPen(s.onSurfaceVariant);
      paintMaterialIcon(p, QStringLiteral("schedule"), QRectF(hourly.left() + 8, hourly.top() + 8, 12, 12), s.onSurfaceVariant);
      p.drawText(QRectF(hourly.left() + 24, hourly.top() + 6, hourly.width() - 32, 16), Qt::AlignVCenter, QStringLiteral("24小时天气"));
      const QRectF hoursArea = hourly.adjusted(8, 26, -8, -8);
      if (!hasToday || days.first().second->hours.isEmpty()) {
        p.setFont(uiFont(11));
        p.drawText(hoursArea, Qt::AlignCenter, QStringLiteral("暂无逐小时预报"));
      } else {
        const WeatherDay& td = *days.first().second;
        QList<int> order = td.hourlyDisplayOrder(now).mid(0, 24);
        const double colW = column.hourWidth;
        QList<std::optional<double>> temps;
        // The strip scrolls sideways inside its box (wheel, swipe, mouse drag).
        _hourly.area = hoursArea & r;
        _hourly.content = order.size() * colW;
        _hourly.scroll = std::clamp(_hourly.scroll, 0.0, std::max(0.0, _hourly.content - hoursArea.width()));
        p.save();
        p.setClipRect(hoursArea, Qt::IntersectClip);
        p.translate(-_hourly.scroll, 0);
        for (int i = 0; i < order.size(); ++i) {
          const int idx = order[i];
          if (idx < 0 || idx >= td.hours.size()) continue;
          const WeatherHour& hr = td.hours[idx];
          const int h = WeatherDay::parseHourLabel(hr.hours);
          const bool current = h == now.hour();
          const QString label = current ? QStringLiteral("现在") : (h >= 0 && h <= 23 ? ovCardTwo(h) + QStringLiteral(":00") : hr.hours);
          const QString degrees = ovCardTemperatureDegrees(hr.tem);
          const double x = hoursArea.left() + i * colW;
          p.setFont(uiFont(11, current ? 600 : 400));
          p.setPen(current ? accent : s.onSurfaceVariant);
          p.drawText(QRectF(x, hoursArea.top(), colW, 14), Qt::AlignCenter, label);
          image(hr.weaImg, hr.wea, QRectF(x + colW / 2 - 10, hoursArea.top() + 16, 20, 20));
          p.setFont(uiFont(12, 500));
          p.setPen(s.onSurface);
          p.drawText(QRectF(x, hoursArea.top() + 38, colW, 15), Qt::AlignCenter, degrees);
          QString t = hr.tem;
          t.remove(QChar(0x00B0)).remove(QChar(0x2103)).remove(QLatin1Char('C'));
          bool ok = false;
          const double v = t.trimmed().toDouble(&ok);
          temps << (ok ? std::optional<double>(v) : std::nullopt);
          QString message = hr.wea + QStringLiteral(" · ") + degrees;
          if (!hr.win.isEmpty()) message += QLatin1Char('\n') + hr.win + QLatin1Char(' ') + hr.winSpeed;
          const QRectF cell = QRectF(x - _hourly.scroll, hoursArea.top(), colW, 56) & hoursArea;
          if (!cell.isEmpty())
            _targets.append({cell, QStringLiteral("hour:%1").arg(i), {}, {}, message, {}, false, label});
        }
        p.translate(hoursArea.left(), hoursArea.top() + 56);
        paintOverviewTemperatures(p, QSizeF(temps.size() * colW, 14), temps, accent, colW);
        p.restore();
      }
      y += column.hourly + 8;
      // Seven days.
      const QRectF daily(r.left(), y, r.width(), std::max(column.daily, r.top() - _column.scroll + _column.content - y));
      QPainterPath dp;
      dp.addRoundedRect(daily, 12, 12);
      p.fillPath(dp, at(s.onSurface, 0.035));
      p.setFont(uiFont(11, 500));
      p.setPen(s.onSurfaceVariant);
      paintMaterialIcon(p, QStringLiteral("date_range"), QRectF(daily.left() + 8, daily.top() + 8, 12, 12), s.onSurfaceVariant);
      p.drawText(QRectF(daily.left() + 24, daily.top() + 6, daily.width() - 32, 16), Qt::AlignVCenter, QStringLiteral("7天天气"));
      p.setFont(uiFont(11));
      p.drawText(QRectF(daily.left() + 24, daily.top() + 6, daily.width() - 32, 16), Qt::AlignRight | Qt::AlignVCenter,
                 QStringLiteral("最高 / 最低"));
      const QRectF area = daily.adjusted(8, 25, -8, -8);
      const double colW = std::max(column.dayMinWidth, area.width() / days.size());
      _daily.area = area & r;
      _daily.content = days.size() * colW;
      _daily.scroll = std::clamp(_daily.scroll, 0.0, std::max(0.0, _daily.content - area.width()));
      p.save();
      p.setClipRect(area, Qt::IntersectClip);
      p.translate(-_daily.scroll, 0);
      static const QStringList weekNames{"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
      for (int i = 0; i < days.size(); ++i) {
        const auto& [offset, day] = days[i];
        const DateTime date = today.addDays(offset);
        const QString label = offset == 0 ? QStringLiteral("今天") : offset == 1 ? QStringLiteral("明天") : weekNames[date.weekday() - 1];
        const double x = area.left() + i * colW;
        const QString high = ovCardTemperatureDegrees(day->tem1);
        const QString low = ovCardTemperatureDegrees(day->tem2);
        p.setFont(uiFont(11));
        p.setPen(s.onSurfaceVariant);
        p.drawText(QRectF(x, area.top(), colW, 14), Qt::AlignCenter, label);
        QString cond = day->weaDay.isEmpty() ? day->wea : day->weaDay;
        QString icon = day->weaDayImg.isEmpty() ? day->weaImg : day->weaDayImg;
        image(icon, cond, QRectF(x + colW / 2 - 12, area.top() + 17, 24, 24));
        p.setFont(uiFont(12, 500));
        p.setPen(s.onSurface);
        p.drawText(QRectF(x, area.top() + 45, colW, 15), Qt::AlignCenter, high);
        p.setFont(uiFont(11));
        p.setPen(s.onSurfaceVariant);
        p.drawText(QRectF(x, area.top() + 61, colW, 14), Qt::AlignCenter, low);
        const QRectF cell = QRectF(x - _daily.scroll, area.top(), colW, 75) & area;
        if (!cell.isEmpty())
          _targets.append({cell, QStringLiteral("forecast:%1").arg(i), {}, {},
                           cond + QLatin1Char('\n') + QStringLiteral("最高") + high + QStringLiteral("，最低") + low, {}, false,
                           label + QStringLiteral(" · ") + day->date});
      }
      p.restore();
      p.restore();
      // Only what stands in the card answers the pointer.
      for (qsizetype i = firstTarget; i < _targets.size(); ++i) _targets[i].rect &= r;
    }
  }
}

// ---- clocks --------------------------------------------------------------------------------

void paintOverviewFlipClock(QPainter& p, const QRectF& r, const DateTime& now, const OverviewOptions& options,
                            const ThemeProvider& themes,
                            const std::function<OverviewFlipTileState(const QString& id, const QString& text)>& flipState) {
  const ColorScheme& s = themes.scheme();
  const auto uiFont = [&themes](double size, int weight = 400) { return themes.font(size, weight); };
  const bool seconds = options.flag(QStringLiteral("seconds"));
  p.save();
  const QString dateText = QStringLiteral("%1月%2日  周").arg(now.month()).arg(now.day()) + overviewWeekdayChar(now.weekday());
  // Flip clock: plates of ovCardTwo digits; the figures stand in fixed cells so the
  // row never shifts as digits change.
  QStringList groups{ovCardTwo(now.hour()), ovCardTwo(now.minute())};
  if (seconds) groups << ovCardTwo(now.second());
  const QFont digits = uiFont(52, 500);
  const QFontMetricsF fm(digits);
  double digitW = 0;
  for (int i = 0; i <= 9; ++i) digitW = std::max(digitW, fm.horizontalAdvance(QString::number(i)));
  const double w = std::ceil(2 * digitW + 4);
  const double plateW = w + 20;
  const double colonW = 6 + QFontMetricsF(uiFont(32)).horizontalAdvance(QStringLiteral(":")) + 6;
  const double rowW = groups.size() * plateW + (groups.size() - 1) * colonW;
  const double blockH = 76 + 12 + 12 * 1.3;
  const double scale = std::min({1.0, r.width() / rowW, r.height() / blockH});
  const bool cardFlip = options.number(QStringLiteral("flip")) == 1;
  const QColor plate = s.isDark() ? colorops::mix(s.surface, Qt::black, 0.32) : s.onSurface;
  const QColor ink = s.isDark() ? s.onSurface : s.surface;
  p.translate(r.center());
  p.scale(scale, scale);
  double x = -rowW / 2;
  const double top = -blockH / 2;
  auto tile = [&](const QString& id, const QRectF& rect, const QString& text, double radius, bool shaded) {
    const OverviewFlipTileState state = flipState ? flipState(id, text) : OverviewFlipTileState{text, text, 1.0};
    QFont font = digits;
    if (cardFlip) font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    ovCardPaintFlipTile(p, rect, state.text, state.previous, state.value, radius, shaded, plate, ink, font);
  };
  for (int g = 0; g < groups.size(); ++g) {
    const QRectF plateRect(x, top, plateW, 76);
    if (cardFlip) {
      tile(QStringLiteral("flip-unit-%1").arg(g), plateRect, groups[g], 8, true);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(plate);
      p.drawRoundedRect(plateRect, 8, 8);
      for (int k = 0; k < 2; ++k)
        tile(QStringLiteral("flip-digit-%1").arg(2 * g + k), QRectF(plateRect.left() + 10 + k * w / 2, top, w / 2, 76),
             groups[g].mid(k, 1), 0, false);
    }
    // The hinge: across the plate, or the unit tile's own.
    p.setPen(QPen(at(Qt::black, 0.36), 1));
    p.drawLine(QPointF(plateRect.left(), top + 38), QPointF(plateRect.right(), top + 38));
    x += plateW;
    if (g + 1 < groups.size()) {
      p.setFont(uiFont(32));
      p.setPen(s.onSurfaceVariant);
      p.drawText(QRectF(x, top, colonW, 76), Qt::AlignCenter, QStringLiteral(":"));
      x += colonW;
    }
  }
  p.setFont(uiFont(12));
  p.setPen(s.onSurfaceVariant);
  p.drawText(QRectF(-rowW / 2, top + 76 + 12, rowW, 12 * 1.3), Qt::AlignCenter, dateText);
  p.restore();
}

void OverviewWidgetCard::paintClock(QPainter& p, const QRectF& r) {
  const ColorScheme& s = scheme();
  const DateTime& now = _clockNow;
  const bool seconds = _in.options.flag(QStringLiteral("seconds"));
  const QString dateText = QStringLiteral("%1月%2日  周").arg(now.month()).arg(now.day()) + overviewWeekdayChar(now.weekday());
  // The clock is one element for a screen reader: what it is, the time and the date.
  QString timeText = ovCardTwo(now.hour()) + QLatin1Char(':') + ovCardTwo(now.minute());
  if (seconds) timeText += QLatin1Char(':') + ovCardTwo(now.second());
  _targets.append({r, QStringLiteral("clock"), {}, {}, {},
                   OverviewKinds::title(_in.item.kind) + QStringLiteral("，") + timeText + QStringLiteral("，") + dateText});
  if (_in.item.kind == OverviewKind::analogClock) {
    const double side = std::min(r.width(), r.height());
    OverviewClockFace face;
    face.hour = now.hour();
    face.minute = now.minute();
    face.second = now.second();
    face.millisecond = now.millisecond();
    face.seconds = seconds;
    face.smooth = _in.options.flag(QStringLiteral("smooth"), false) && themes().animationsEnabled();
    face.dial = int(std::clamp<qint64>(_in.options.number(QStringLiteral("dial")), 0, 3));
    face.hands = int(std::clamp<qint64>(_in.options.number(QStringLiteral("hands")), 0, 3));
    face.fontFamily = font().family();
    p.translate(r.center().x() - side / 2, r.center().y() - side / 2);
    paintOverviewClock(p, QSizeF(side, side), face, s);
    return;
  }
  paintOverviewFlipClock(p, r, now, _in.options, themes(), [this](const QString& id, const QString& text) {
    const FlipTile tile = _flipTiles.value(id, FlipTile{text, text, 1.0});
    return OverviewFlipTileState{tile.text, tile.previous, tile.value};
  });
}

void OverviewWidgetCard::paintWorldClock(QPainter& p, const QRectF& r) {
  const ColorScheme& s = scheme();
  const bool seconds = _in.options.flag(QStringLiteral("seconds"));
  const QList<OverviewWorldCity> all = _in.options.worldCities();
  const bool small = _in.item.size == OverviewSize::small;
  const bool large = _in.item.size == OverviewSize::large;
  const QList<OverviewWorldCity> taken = all.mid(0, small ? 1 : 3);
  struct Cell {
    QString label;
    std::optional<DateTime> time;
    QString offset;
    bool dst = false;
  };
  QList<Cell> cells;
  const qint64 instant = _clockNow.microsecondsSinceEpoch();
  if (large || taken.isEmpty()) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(instant / 1000);
    cells.append({QStringLiteral("当地时间"), _clockNow, timeZoneUtcOffset(Duration(qint64(local.offsetFromUtc()) * 1'000'000)), false});
  }
  for (const OverviewWorldCity& city : taken) {
    Cell c{city.label(), std::nullopt, timeZoneUtcOffset(Duration(0)), false};
    const QTimeZone zone(city.zone.toUtf8());
    if (zone.isValid()) {
      const QDateTime at = QDateTime::fromMSecsSinceEpoch(instant / 1000, zone);
      c.time = DateTime::local(at.date().year(), at.date().month(), at.date().day(), at.time().hour(), at.time().minute(),
                               at.time().second());
      c.offset = timeZoneUtcOffset(Duration(qint64(at.offsetFromUtc()) * 1'000'000));
      c.dst = zone.isDaylightTime(at);
    }
    cells.append(c);
  }
  auto timeText = [&](const std::optional<DateTime>& t) {
    if (!t) return QStringLiteral("—");
    QString text = ovCardTwo(t->hour()) + QLatin1Char(':') + ovCardTwo(t->minute());
    if (seconds) text += QLatin1Char(':') + ovCardTwo(t->second());
    return text;
  };
  // Rows: one row on small and medium cards; pairs on large ones, an odd first cell alone.
  QList<QList<int>> rows;
  if (!large) {
    QList<int> row;
    for (int i = 0; i < cells.size(); ++i) row << i;
    rows << row;
  } else {
    int i = 0;
    if (cells.size() % 2 == 1) rows << QList<int>{i++};
    for (; i < cells.size(); i += 2) rows << QList<int>{i, i + 1};
  }
  const double rowH = (r.height() - (rows.size() - 1) * 8) / rows.size();
  const QColor fill = ovCardInputFill(s);
  for (int ri = 0; ri < rows.size(); ++ri) {
    const QList<int>& row = rows[ri];
    const double cw = (r.width() - (row.size() - 1) * 8) / row.size();
    for (int ci = 0; ci < row.size(); ++ci) {
      const Cell& c = cells[row[ci]];
      const QRectF box(r.left() + ci * (cw + 8), r.top() + ri * (rowH + 8), cw, rowH);
      QPainterPath path;
      path.addRoundedRect(box, 12, 12);
      p.fillPath(path, fill);
      const QRectF in = box.adjusted(10, 10, -10, -10);
      const double timeSize = small ? 28 : 24;
      const double blockH = 12 * 1.3 + 8 + timeSize * 1.2 + 6 + 11 * 1.3 + 4 + 10 * 1.3;
      const double scale = std::min(1.0, in.height() / blockH);
      p.save();
      p.translate(in.center());
      p.scale(scale, scale);
      const double iw = in.width() / scale;
      double y = -blockH / 2;
      p.setFont(uiFont(12, 500));
      p.setPen(s.onSurface);
      ovCardDrawElided(p, QRectF(-iw / 2, y, iw, 12 * 1.3), c.label, Qt::AlignCenter);
      y += 12 * 1.3 + 8;
      // In figures of equal width, centred: the cells' times line up and hold still as they tick.
      const QFont timeFont = uiFont(timeSize, 500);
      p.setFont(timeFont);
      const QString shownTime = timeText(c.time);
      const double tw = ovpaint::tabularTextWidth(timeFont, shownTime);
      ovpaint::drawTabularText(p, QRectF(-tw / 2, y, tw, timeSize * 1.2), shownTime, false);
      y += timeSize * 1.2 + 6;
      p.setFont(uiFont(11));
      p.setPen(s.onSurfaceVariant);
      const QString dateText =
          c.time ? QStringLiteral("%1月%2日  周").arg(c.time->month()).arg(c.time->day()) + overviewWeekdayChar(c.time->weekday())
                 : QStringLiteral("时区不可用");
      p.drawText(QRectF(-iw / 2, y, iw, 11 * 1.3), Qt::AlignCenter, dateText);
      y += 11 * 1.3 + 4;
      p.setFont(uiFont(10));
      p.drawText(QRectF(-iw / 2, y, iw, 10 * 1.3), Qt::AlignCenter, c.offset + (c.dst ? QStringLiteral(" · 夏令时") : QString()));
      p.restore();
      const QString heard = c.label + QStringLiteral("，") + timeText(c.time) + QStringLiteral("，") +
                            (c.time ? dateText + QStringLiteral("，") + c.offset + (c.dst ? QStringLiteral("，夏令时") : QString())
                                    : dateText);
      _targets.append({box, QStringLiteral("city:") + c.label, {}, {},
                       c.offset + (c.dst ? QStringLiteral(" · 夏令时") : QString()), heard, false, c.label});
    }
  }
}
