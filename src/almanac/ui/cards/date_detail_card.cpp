#include "almanac/ui/cards/date_detail_card.h"

#include "app/theme/theme_provider.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_icons.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr double kDetailCardRadius = 22;
constexpr double kDetailHeaderBase = 128;
constexpr double kDetailChipHeight = 24;
constexpr double kDetailQuoteHeight = 64;
constexpr double kDetailRingsHeight = 104;
constexpr double kDetailYiJiHeight = 112;

struct DetailPalette {
  QColor start, end, accent;
};

DetailPalette detailPaletteOf(const DateCardData& d, bool dark) {
  auto pick = [dark](quint32 light, quint32 darkValue) { return QColor::fromRgba(dark ? darkValue : light); };
  if (d.isRest) return {pick(0xFFFFECE5, 0xFF5F3B3B), pick(0xFFFFF5F1, 0xFF3D2B2B), QColor(0xFFEF7455u)};
  if (d.isMakeupWorkday) return {pick(0xFFE8F3FF, 0xFF2D4461), pick(0xFFF4F8FF, 0xFF233650), QColor(0xFF5BA8F5u)};
  return {pick(0xFFEAF8F0, 0xFF2A4540), pick(0xFFF5FFFA, 0xFF213730), QColor(0xFF4DB87Du)};
}

qint64 detailDayNumber(const DateTriple& d) { return DateTime::daysFromCivil(d.year, d.month, d.day); }

// The chips of the festivals wrapped into rows of `width`; the row count.
int detailChipRows(const QStringList& names, const QFont& font, double width) {
  if (names.isEmpty()) return 0;
  int rows = 1;
  double x = 0;
  for (const QString& n : names) {
    const double w = QFontMetricsF(font).horizontalAdvance(n) + 26;
    if (x > 0 && x + w > width) {
      ++rows;
      x = 0;
    }
    x += w + 6;
  }
  return rows;
}

}  // namespace

struct DateDetailCard::Layout {
  QRectF header, quote, rings, yiji;
  double height = 0;
};

DateDetailCard::DateDetailCard(Engine& engine, const DateTriple& date, EventManager& events,
                               std::optional<DateTriple> birthday, int lifeExpectancyYears,
                               std::function<void()> onLifeTap, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _date(date),
      _data(engine.get<DateCardDataCache>().compute(date, events)),
      _birthday(birthday),
      _lifeExpectancyYears(lifeExpectancyYears),
      _onLifeTap(std::move(onLifeTap)) {
  setObjectName(QStringLiteral("date_detail_card"));
  setMouseTracking(true);
  // The rings' order follows the priority setting at once.
  connect(&engine.get<SettingsManager>(), &SettingsManager::changed, this, qOverload<>(&QWidget::update));
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

QString DateDetailCard::percentText(double value) {
  return QString::number(qint64(std::round(value * 100))) + QLatin1Char('%');
}

QList<DateDetailCard::Ring> DateDetailCard::ringsFor(const DateTriple& date, const DateTime& now, const QString& priority,
                                                     const std::optional<DateTriple>& birthday, int lifeExpectancyYears,
                                                     int dayOfYear, int daysInYear) {
  const bool today = now.year() == date.year && now.month() == date.month && now.day() == date.day;
  const int h = now.hour(), min = now.minute();
  const int weekday = int(((detailDayNumber(date) + 3) % 7 + 7) % 7) + 1;
  const int D = CalendarManager::getMonthDays(date.year, date.month);
  auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
  QList<Ring> rings;
  if (today) rings << Ring{QStringLiteral("day"), QStringLiteral("今日"), clamp01((h * 60 + min) / 1440.0)};
  rings << Ring{QStringLiteral("week"), QStringLiteral("本周"),
                clamp01(today ? ((weekday - 1) * 24 + h + min / 60.0) / 168 : (weekday - 1) / 7.0)};
  rings << Ring{QStringLiteral("month"), QStringLiteral("本月"),
                clamp01(today ? ((date.day - 1) * 24 + h + min / 60.0) / (D * 24) : double(date.day - 1) / D)};
  rings << Ring{QStringLiteral("year"), QStringLiteral("本年"), clamp01(double(dayOfYear - 1) / daysInYear)};
  Ring life{QStringLiteral("life"), QStringLiteral("人生"), 0, !birthday};
  if (birthday)
    life.value = clamp01(double(detailDayNumber(date) - detailDayNumber(*birthday)) / (std::max(1, lifeExpectancyYears) * 365.0));
  rings << life;
  // The priority ring moves to the front; the others keep their order.
  for (int i = 0; i < rings.size(); ++i) {
    if (rings[i].key == priority) {
      rings.move(i, 0);
      break;
    }
  }
  return rings;
}

QList<DateDetailCard::Ring> DateDetailCard::rings() const {
  if (!_data) return {};
  return ringsFor(_date, DateTime::now(_engine.clock()), _engine.get<SettingsManager>().get(Setting::dateCardPriorityProgress),
                  _birthday, _lifeExpectancyYears, _data->dayOfYear, _data->daysInYear);
}

DateDetailCard::Layout DateDetailCard::layoutFor(int width) const {
  Layout l;
  const QFont chip = _engine.get<ThemeProvider>().font(12);
  const int rows = _data ? detailChipRows(_data->festivals, chip, width - 40) : 0;
  const double header = kDetailHeaderBase + (rows > 0 ? rows * (kDetailChipHeight + 6) + 6 : 0);
  double y = 0;
  l.header = QRectF(0, y, width, header);
  y += header + 1;
  l.quote = QRectF(0, y, width, kDetailQuoteHeight);
  y += kDetailQuoteHeight + 1;
  l.rings = QRectF(0, y, width, kDetailRingsHeight);
  y += kDetailRingsHeight;
  if (_data && (!_data->yi.isEmpty() || !_data->ji.isEmpty())) {
    y += 1;
    l.yiji = QRectF(0, y, width, kDetailYiJiHeight);
    y += kDetailYiJiHeight;
  }
  l.height = y;
  return l;
}

int DateDetailCard::heightForWidth(int width) const { return int(std::ceil(layoutFor(width).height)); }

QRectF DateDetailCard::ringRect(const QString& key) const {
  const Layout l = layoutFor(width());
  const QList<Ring> list = rings();
  const double w = (l.rings.width() - 24) / std::max<qsizetype>(1, list.size());
  for (int i = 0; i < list.size(); ++i)
    if (list[i].key == key) return QRectF(l.rings.left() + 12 + i * w, l.rings.top() + 10, w, l.rings.height() - 20);
  return {};
}

void DateDetailCard::paintArc(QPainter& p, const QRectF& area, double progress, const QColor& track,
                              const QColor& color, bool dashed) {
  const QPointF c = area.center();
  const double r = std::min(area.width(), area.height()) / 2 - 3.5;
  const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
  QPen pen(track, 5, Qt::SolidLine, Qt::RoundCap);
  p.setBrush(Qt::NoBrush);
  p.setPen(pen);
  if (dashed) {
    // 16 arcs with gaps of 0.18 rad, from twelve o'clock.
    for (int i = 0; i < 16; ++i) {
      const double start = i * M_PI / 8 - M_PI / 2;
      const double sweep = M_PI / 8 - 0.18;
      p.drawArc(circle, int(-start * 180 / M_PI * 16), int(-sweep * 180 / M_PI * 16));
    }
    return;
  }
  p.drawEllipse(circle);
  if (progress <= 0) return;
  QConicalGradient gradient(c, 90);
  QColor faint = color;
  faint.setAlphaF(color.alphaF() * 0.55);
  // Qt's conical gradient runs anticlockwise from its angle: mirror the stops.
  gradient.setColorAt(0, color);
  gradient.setColorAt(1 - std::min(progress, 0.999), color);
  gradient.setColorAt(1, faint);
  pen.setBrush(gradient);
  p.setPen(pen);
  p.drawArc(circle, 90 * 16, int(-progress * 360 * 16));
  if (progress < 1) {
    const double a = progress * 2 * M_PI - M_PI / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a)), 2.75, 2.75);
  }
}

void DateDetailCard::paintEvent(QPaintEvent*) {
  if (!_data) return;
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const bool dark = s.isDark();
  const DateCardData& d = *_data;
  const DetailPalette pal = detailPaletteOf(d, dark);
  const QColor ink = dark ? QColor(0xFFF0F7F4u) : QColor(0xFF1C3B2Du);
  const QColor muted = colorops::mix(ink, pal.end, 0.42);
  const Layout l = layoutFor(width());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath panel;
  panel.addRoundedRect(QRectF(rect()), kDetailCardRadius, kDetailCardRadius);
  p.fillPath(panel, dark ? (s.surfaceContainerHigh.isValid() ? s.surfaceContainerHigh : s.surface) : s.surface);
  p.setClipPath(panel);
  // Header on its diagonal gradient.
  QLinearGradient gradient(l.header.topLeft(), l.header.bottomRight());
  gradient.setColorAt(0, pal.start);
  gradient.setColorAt(1, pal.end);
  p.fillRect(l.header, gradient);
  const QRectF h = l.header.adjusted(20, 16, -20, -12);
  p.setFont(theme.font(13, 500));
  p.setPen(muted);
  p.drawText(QRectF(h.left(), h.top(), h.width() / 2, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("%1 · %2月").arg(_date.year).arg(_date.month));
  const QFont pillFont = theme.font(12, 600);
  const double pillW = QFontMetricsF(pillFont).horizontalAdvance(d.relativeDayText) + 20;
  const QRectF pill(h.right() - pillW, h.top(), pillW, 22);
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::mix(pal.accent, pal.end, 0.74));
  p.drawRoundedRect(pill, 11, 11);
  p.setFont(pillFont);
  p.setPen(colorops::mix(pal.accent, ink, 0.40));
  p.drawText(pill, Qt::AlignCenter, d.relativeDayText);
  // The day numeral and its four lines.
  QFont big = theme.font(64, 700);
  p.setFont(big);
  p.setPen(pal.accent);
  const QString dayText = QStringLiteral("%1").arg(_date.day, 2, 10, QLatin1Char('0'));
  const double bigW = QFontMetricsF(big).horizontalAdvance(dayText) + 4;
  const QRectF numeral(h.left(), h.top() + 26, bigW, 78);
  p.drawText(numeral, Qt::AlignLeft | Qt::AlignVCenter, dayText);
  const double tx = numeral.right() + 14;
  const double tw = h.right() - tx;
  double ty = numeral.bottom() - 4 * 18;
  auto line = [&](const QString& text, const QFont& font, const QColor& color, double indent = 0) {
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(tx + indent, ty, tw - indent, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(text, Qt::ElideRight, tw - indent));
    ty += 18;
  };
  QString week = d.weekText;
  week.replace(QStringLiteral("星期"), QStringLiteral("周"));
  line(week, theme.font(14, 600), ink);
  const QColor red = dark ? QColor(0xFFFF7B7Bu) : QColor(0xFFD94040u);
  p.setPen(Qt::NoPen);
  p.setBrush(red);
  p.drawEllipse(QPointF(tx + 3, ty + 9), 2.5, 2.5);
  line(d.lunar.getMonthInChinese() + QStringLiteral("月") + d.lunar.getDayInChinese(), theme.font(13), red, 10);
  line(d.lunar.getYearInGanZhi() + QStringLiteral("年 · ") + d.lunar.getMonthInGanZhi() + QStringLiteral("月 · ") +
           d.lunar.getDayInGanZhi() + QStringLiteral("日"),
       theme.font(12), muted);
  line(d.lunar.getYearShengXiao() + QStringLiteral("年 · ") + d.constellation, theme.font(12), colorops::at(muted, 0.8));
  // Festival chips.
  if (!d.festivals.isEmpty()) {
    const QFont chip = theme.font(12);
    double cx = h.left(), cy = l.header.top() + kDetailHeaderBase;
    const QColor chipFill = colorops::mix(pal.end, Qt::white, dark ? 0.08 : 0.52);
    for (const QString& name : d.festivals) {
      const double w = QFontMetricsF(chip).horizontalAdvance(name) + 26;
      if (cx > h.left() && cx + w > h.right()) {
        cx = h.left();
        cy += kDetailChipHeight + 6;
      }
      const QRectF r(cx, cy, w, kDetailChipHeight);
      p.setPen(Qt::NoPen);
      p.setBrush(chipFill);
      p.drawRoundedRect(r, 12, 12);
      p.setBrush(pal.accent);
      p.drawEllipse(QPointF(r.left() + 10, r.center().y()), 3, 3);
      p.setFont(chip);
      p.setPen(ink);
      p.drawText(r.adjusted(17, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
      cx += w + 6;
    }
  }
  const QColor divider = colorops::at(s.outlineVariant, 0.32);
  p.fillRect(QRectF(0, l.header.bottom(), width(), 1), divider);
  // Quote.
  paintMaterialIcon(p, QStringLiteral("format_quote"), QRectF(l.quote.left() + 18, l.quote.top() + 12, 20, 20),
                    colorops::at(pal.accent, 0.8));
  p.setFont(theme.font(12));
  p.setPen(s.onSurfaceVariant);
  p.drawText(l.quote.adjusted(46, 10, -18, -8), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, d.quote);
  p.fillRect(QRectF(0, l.quote.bottom(), width(), 1), divider);
  // Rings.
  const QList<Ring> list = rings();
  const QColor track = colorops::at(s.onSurface, dark ? 0.14 : 0.08);
  for (int i = 0; i < list.size(); ++i) {
    const Ring& ring = list[i];
    const QRectF cell = ringRect(ring.key);
    const bool primary = i == 0;
    QColor color = pal.accent;
    if (ring.key == QLatin1String("week")) color = colorops::at(pal.accent, 0.82);
    if (ring.key == QLatin1String("month")) color = colorops::at(pal.accent, 0.65);
    if (ring.key == QLatin1String("year")) color = colorops::at(pal.accent, 0.50);
    if (ring.key == QLatin1String("life")) color = dark ? QColor(0xFFB39DDBu) : QColor(0xFF7E57C2u);
    p.setFont(theme.font(12, primary ? 700 : 500));
    p.setPen(primary ? s.onSurface : s.onSurfaceVariant);
    p.drawText(QRectF(cell.left(), cell.bottom() - 54 - 20, cell.width(), 18), Qt::AlignCenter, ring.label);
    const QRectF arc(cell.center().x() - 27, cell.bottom() - 54, 54, 54);
    paintArc(p, arc, ring.value, track, color, ring.unset);
    if (ring.unset) {
      paintOvIcon(p, OvIcon::plus, QRectF(arc.center().x() - 7, arc.center().y() - 13, 14, 14), color);
      p.setFont(theme.font(10, 600));
      p.setPen(color);
      p.drawText(QRectF(arc.left(), arc.center().y() + 1, arc.width(), 14), Qt::AlignCenter, QStringLiteral("设置"));
    } else {
      p.setFont(theme.font(12, primary ? 700 : 500));
      p.setPen(primary ? color : s.onSurfaceVariant);
      p.drawText(arc, Qt::AlignCenter, percentText(ring.value));
    }
  }
  // Suitable and avoided.
  if (l.yiji.isEmpty()) return;
  p.fillRect(QRectF(0, l.yiji.top() - 1, width(), 1), divider);
  const double colW = (l.yiji.width() - 1) / 2;
  p.fillRect(QRectF(colW, l.yiji.top() + 10, 1, l.yiji.height() - 20), divider);
  auto column = [&](const QRectF& box, const QString& title, const QColor& titleColor, QStringList items,
                    const QString& empty, const QColor& itemColor) {
    p.setFont(theme.font(14, 700));
    p.setPen(titleColor);
    p.drawText(QRectF(box.left() + 18, box.top() + 10, 30, 20), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (items.isEmpty()) items << empty;
    items = items.mid(0, 8);
    const QFont f = theme.font(12);
    p.setFont(f);
    p.setPen(itemColor);
    double x = box.left() + 18, y = box.top() + 36;
    for (const QString& item : items) {
      const double w = QFontMetricsF(f).horizontalAdvance(item) + 10;
      if (x > box.left() + 18 && x + w > box.right() - 12) {
        x = box.left() + 18;
        y += 18;
      }
      if (y + 16 > box.bottom()) break;
      p.drawText(QRectF(x, y, w, 16), Qt::AlignLeft | Qt::AlignVCenter, item);
      x += w;
    }
  };
  column(QRectF(0, l.yiji.top(), colW, l.yiji.height()), QStringLiteral("宜"), dark ? QColor(0xFF66BB6Au) : QColor(0xFF2E7D32u),
         d.yi, QStringLiteral("诸事不宜"), colorops::at(s.onSurface, 0.78));
  column(QRectF(colW + 1, l.yiji.top(), colW, l.yiji.height()), QStringLiteral("忌"),
         dark ? QColor(0xFFEF9A9Au) : QColor(0xFFC62828u), d.ji, QStringLiteral("无禁忌"), colorops::at(s.onSurface, 0.62));
}

void DateDetailCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !_onLifeTap) return;
  if (ringRect(QStringLiteral("life")).contains(e->position())) _onLifeTap();
}
