#include "home_widgets/ui/almanac_paper.h"

#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_tooltip.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace almanac_paper_ui {

constexpr double kGrid = 0.6;
constexpr double kLineHeight = 1.2;

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

// The lines of `text` at `width`, at most `maxLines`, the last one ending in an
// ellipsis when the text runs on; explicit line breaks are kept.
QStringList wrapLines(const QString& text, const QFont& font, double width, int maxLines) {
  QStringList out;
  const QFontMetricsF fm(font);
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  for (qsizetype p = 0; p < paragraphs.size() && out.size() < maxLines; ++p) {
    const QString& para = paragraphs[p];
    if (maxLines == 1 || para.isEmpty()) {
      out << fm.elidedText(para, Qt::ElideRight, width);
      continue;
    }
    QTextLayout layout(para, font);
    layout.beginLayout();
    while (out.size() < maxLines) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      const QString piece = para.mid(line.textStart(), line.textLength());
      if (out.size() == maxLines - 1 && line.textStart() + line.textLength() < para.size()) {
        out << fm.elidedText(para.mid(line.textStart()), Qt::ElideRight, width);
        break;
      }
      out << piece;
    }
    layout.endLayout();
  }
  return out;
}

// A transparent tap area over a painted part: a real button, so keyboard,
// focus and accessibility come with it.
class PaperTapArea final : public QAbstractButton {
 public:
  PaperTapArea(QWidget* parent, double radius) : QAbstractButton(parent), _radius(radius) {
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!(underMouse() || hasFocus()) || !_reacts) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(128, 128, 128, isDown() ? 46 : 26));
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
  }
  void enterEvent(QEnterEvent* e) override {
    QAbstractButton::enterEvent(e);
    update();
  }
  void leaveEvent(QEvent* e) override {
    QAbstractButton::leaveEvent(e);
    update();
  }

 public:
  bool _reacts = true;

 private:
  double _radius;
};

}  // namespace almanac_paper_ui

struct AlmanacPaper::Op {
  enum class Kind { text, box, line, chevron };
  Kind kind = Kind::text;
  QRectF rect;
  double scale = 1;
  // text
  QString text;
  double size = 12;
  int weight = 400;
  QColor color;
  Qt::Alignment align = Qt::AlignLeft;
  int lines = 1;
  bool fitScale = false;
  bool serif = false;
  double spacing = 0;
  // box
  QColor fill;
  QColor border;
  double radius = 0;
  // line
  QLineF line;
  // chevron
  bool next = false;
};

// Records the drawing of one build at an origin and a scale, so a block can be
// laid out at its natural size and then scaled down into its place.
struct AlmanacPaper::Canvas {
  std::vector<Op> ops;
  QList<Hit> hits;
  QList<Label> labels;

  void box(const QRectF& r, const QColor& fill, const QColor& border = {}, double radius = 0) {
    Op op;
    op.kind = Op::Kind::box;
    op.rect = r;
    op.fill = fill;
    op.border = border;
    op.radius = radius;
    ops.push_back(std::move(op));
  }
  void line(const QPointF& a, const QPointF& b, const QColor& color) {
    Op op;
    op.kind = Op::Kind::line;
    op.line = QLineF(a, b);
    op.color = color;
    ops.push_back(std::move(op));
  }
  // Takes another canvas's drawing, moved to `origin` and scaled by `scale`.
  void merge(Canvas&& other, QPointF origin, double scale) {
    const auto map = [&](const QRectF& r) {
      return QRectF(origin.x() + r.x() * scale, origin.y() + r.y() * scale, r.width() * scale, r.height() * scale);
    };
    for (Op& op : other.ops) {
      op.rect = map(op.rect);
      op.line = QLineF(origin + op.line.p1() * scale, origin + op.line.p2() * scale);
      op.scale *= scale;
      ops.push_back(std::move(op));
    }
    for (Hit& h : other.hits) {
      h.rect = map(h.rect);
      hits.push_back(std::move(h));
    }
    for (Label& l : other.labels) {
      l.rect = map(l.rect);
      labels.push_back(std::move(l));
    }
  }
};

AlmanacPaper::AlmanacPaper(Engine& engine, AlmanacPaperConfig config, QWidget* parent)
    : OvWidget(engine, parent),
      _config(std::move(config)),
      _day(_config.day ? *_config.day : AlmanacWidgetDay::fromDate(_config.date)) {
  rebuild();
}

AlmanacPaper::~AlmanacPaper() = default;

void AlmanacPaper::setConfig(AlmanacPaperConfig config) {
  _config = std::move(config);
  _day = _config.day ? *_config.day : AlmanacWidgetDay::fromDate(_config.date);
  rebuild();
}

QString AlmanacPaper::solar() const {
  return QStringLiteral("%1月%2日").arg(_config.date.month()).arg(_config.date.day());
}

QString AlmanacPaper::weekday() const {
  return QStringLiteral("周") + QStringLiteral("一二三四五六日").mid(_config.date.weekday() - 1, 1);
}

QColor AlmanacPaper::gridColor() const { return QColor::fromRgba(_config.isDark ? 0xFF6A583B : 0xFFE0C89A); }
QColor AlmanacPaper::gold() const { return QColor::fromRgba(_config.isDark ? 0xFFD4B87D : 0xFF806021); }
QColor AlmanacPaper::red() const { return QColor::fromRgba(_config.isDark ? 0xFFF19B8B : 0xFFAD302F); }
QColor AlmanacPaper::green() const { return QColor::fromRgba(_config.isDark ? 0xFFACD39E : 0xFF386842); }

QColor AlmanacPaper::tableBackground() const {
  return _config.isDark ? almanac_paper_ui::withAlpha(_config.foreground, 0.035) : QColor::fromRgba(0xFFFFF9F0);
}
QColor AlmanacPaper::muted() const { return almanac_paper_ui::withAlpha(_config.foreground, 0.68); }
QColor AlmanacPaper::panel() const { return almanac_paper_ui::withAlpha(_config.foreground, 0.045); }

QFont AlmanacPaper::font(double size, int weight, bool serif) const {
  QFont f = uiFont(size, weight);
  if (serif) {
    f.setFamilies({QStringLiteral("Songti SC"), QStringLiteral("STSongti SC"), QStringLiteral("Noto Serif CJK SC"),
                   QStringLiteral("serif")});
  }
  return f;
}

double AlmanacPaper::textWidth(const QString& text, double size, int weight) const {
  return QFontMetricsF(font(size, weight)).horizontalAdvance(text);
}

double AlmanacPaper::capsuleWidth(const QString& text) const {
  return std::ceil(QFontMetricsF(font(12)).horizontalAdvance(text)) + 8;
}

void AlmanacPaper::text(Canvas& c, const QRectF& rect, const QString& text, double size, Qt::Alignment align,
                        std::optional<QColor> color, int lines, int weight, bool fitScale) const {
  Op op;
  op.kind = Op::Kind::text;
  op.rect = rect;
  op.text = text;
  op.size = size;
  op.weight = weight;
  op.color = color.value_or(_config.foreground);
  op.align = align;
  op.lines = lines;
  op.fitScale = fitScale;
  c.ops.push_back(std::move(op));
}

// ---- building blocks -------------------------------------------------------

void AlmanacPaper::badge(Canvas& c, double x, double y, bool suitable) const {
  const QColor colour = suitable ? green() : muted();
  c.box(QRectF(x, y, 20, 20), almanac_paper_ui::withAlpha(colour, 0.1), {}, 5);
  text(c, QRectF(x, y, 20, 20), suitable ? QStringLiteral("宜") : QStringLiteral("忌"), 12, Qt::AlignCenter, colour, 1,
       600);
}

double AlmanacPaper::capsule(Canvas& c, double x, double y, const QString& label, bool suitable) const {
  const double w = capsuleWidth(label);
  const QRectF r(x, y, w, almanac_capsule::kRowHeight);
  const bool overflow = isAlmanacOverflowCapsule(label);
  const QColor tone = suitable ? green() : _config.foreground;
  if (!overflow) {
    c.box(r, almanac_paper_ui::withAlpha(tone, suitable ? 0.09 : 0.045),
          almanac_paper_ui::withAlpha(tone, suitable ? 0.22 : 0.14), 4);
  }
  text(c, r.adjusted(4, 0, -4, 0), label, 12, Qt::AlignCenter, overflow ? muted() : tone);
  if (_config.interactive) {
    c.hits.push_back(overflow ? Hit{r, Tap::showAll, label, QStringLiteral("查看完整宜忌"), 4}
                              : Hit{r, Tap::findGoodDays, label, label + QStringLiteral("，查询吉日"), 4});
  }
  return w;
}

double AlmanacPaper::activityBlockWidth(const AlmanacPacking& packing) const {
  double widest = 0;
  for (const QStringList& row : packing) {
    double w = 0;
    for (const QString& t : row) w += (w > 0 ? almanac_capsule::kGap : 0) + capsuleWidth(t);
    widest = std::max(widest, w);
  }
  return 26 + widest;
}

double AlmanacPaper::activityRows(Canvas& c, bool suitable, const AlmanacPacking& packing) const {
  badge(c, 0, 0, suitable);
  double y = 0;
  for (qsizetype i = 0; i < packing.size(); ++i) {
    if (i > 0) y += almanac_capsule::kRowHeight + almanac_capsule::kRowGap;
    double x = 26;
    for (const QString& t : packing[i]) x += capsule(c, x, y, t, suitable) + almanac_capsule::kGap;
  }
  const double height = std::max(20.0, packing.isEmpty() ? 0.0 : y + almanac_capsule::kRowHeight);
  // The row reads as its whole list, the part the capsules leave out too;
  // the live capsules stay reachable beside it.
  const QStringList& all = suitable ? _day.yi() : _day.ji();
  c.labels.push_back(Label{QRectF(0, 0, activityBlockWidth(packing), height),
                           (suitable ? QStringLiteral("宜：") : QStringLiteral("忌：")) + all.join(QStringLiteral("、"))});
  return height;
}

void AlmanacPaper::dateArrow(Canvas& c, const QRectF& box, bool next) const {
  if (_config.interactive) {
    c.hits.push_back(Hit{box, next ? Tap::nextDay : Tap::previousDay, {},
                         next ? QStringLiteral("后一天黄历") : QStringLiteral("前一天黄历"), 22});
    return;
  }
  Op op;
  op.kind = Op::Kind::chevron;
  op.rect = QRectF(box.center() - QPointF(10, 10), QSizeF(20, 20));
  op.next = next;
  op.color = muted();
  c.ops.push_back(std::move(op));
  c.labels.push_back(Label{box, next ? QStringLiteral("后一天") : QStringLiteral("前一天")});
}

double AlmanacPaper::actionPill(Canvas& c, double right, const QString& label) const {
  const double w = std::ceil(textWidth(label, 11, 500)) + 24;
  const QRectF r(right - w, 7, w, 30);
  c.box(r, panel(), {}, 15);
  text(c, r, label, 11, Qt::AlignCenter, std::nullopt, 1, 500);
  return w;
}

void AlmanacPaper::actions(Canvas& c, double width) const {
  double right = width;
  right -= actionPill(c, right, QStringLiteral("择吉日")) + 8;
  right -= actionPill(c, right, QStringLiteral("黄历详情"));
  Op op;
  op.kind = Op::Kind::text;
  op.rect = QRectF(0, 0, std::max(0.0, right - 8), almanac_paper::kTitleRowHeight);
  op.text = QStringLiteral("老黄历");
  op.size = 16;
  op.color = gold();
  op.align = Qt::AlignLeft | Qt::AlignVCenter;
  op.serif = true;
  op.spacing = 0.5;
  c.ops.push_back(std::move(op));
}

double AlmanacPaper::classicalHeader(Canvas& c, double width) const {
  double y = 0;
  text(c, QRectF(0, y, width, 11 * 1.2), solar() + QLatin1Char(' ') + weekday(), 11, Qt::AlignCenter, muted());
  y += 11 * 1.2 + 3;
  dateArrow(c, QRectF(0, y, 44, 44), false);
  dateArrow(c, QRectF(width - 44, y, 44, 44), true);
  text(c, QRectF(44, y, width - 88, 44), _day.lunar(), 34, Qt::AlignCenter, red(), 1, 600, true);
  y += 44 + 3;
  if (_config.showMetadata) {
    text(c, QRectF(0, y, width, 11 * 1.2), _day.ganzhi(), 11, Qt::AlignCenter);
    y += 11 * 1.2 + 3;
    text(c, QRectF(0, y, width, 11 * 1.2), _day.season(), 11, Qt::AlignCenter, gold());
  }
  return almanac_paper::kHeaderHeight;
}

void AlmanacPaper::tableFacts(Canvas& c, double y, double width, const QStringList& labels, const QStringList& keys,
                              double rowHeight, double valueSize, int valueLines) const {
  const QColor grid = gridColor();
  const auto n = double(labels.size());
  const double cell = width / n;
  c.line({0, y}, {0, y + rowHeight}, grid);
  c.line({width, y}, {width, y + rowHeight}, grid);
  c.line({0, y + rowHeight}, {width, y + rowHeight}, grid);
  const QFont valueFont = font(valueSize);
  for (qsizetype i = 0; i < labels.size(); ++i) {
    const double x = cell * double(i);
    if (i > 0) c.line({x, y}, {x, y + rowHeight}, grid);
    QString value = _day.fact(keys[i]);
    if (keys[i] == QLatin1String("fetus")) value.remove(QLatin1Char(' '));
    const double inner = cell - 8;
    const auto lines = double(almanac_paper_ui::wrapLines(value, valueFont, inner, valueLines).size());
    const double gap = rowHeight >= 44 ? 3 : 2;
    const double block = 10 * 1.2 + gap + std::max(1.0, lines) * valueSize * 1.2;
    const double top = y + std::max(0.0, (rowHeight - block) / 2);
    text(c, QRectF(x + 4, top, inner, 10 * 1.2), labels[i], 10, Qt::AlignCenter, gold());
    text(c, QRectF(x + 4, top + 10 * 1.2 + gap, inner, std::max(1.0, lines) * valueSize * 1.2), value, valueSize,
         Qt::AlignHCenter | Qt::AlignTop, std::nullopt, valueLines);
  }
}

void AlmanacPaper::tableHours(Canvas& c, double y, double width, double height) const {
  const QColor grid = gridColor();
  c.line({0, y}, {0, y + height}, grid);
  c.line({width, y}, {width, y + height}, grid);
  c.line({0, y + height}, {width, y + height}, grid);
  text(c, QRectF(0, y, 30, height), QStringLiteral("时辰\n宜忌"), 10, Qt::AlignCenter, gold(), 2);
  const double cell = (width - 30) / 12;
  const std::optional<int> current = almanac_paper::currentPeriod(_config.date, _config.now);
  const double block = 11 * 1.2 + 12 * 1.2 + 10 * 1.2;
  for (int i = 0; i < 12 && i < _day.hours().size(); ++i) {
    const double x = 30 + cell * i;
    c.line({x, y}, {x, y + height}, grid);
    const bool isCurrent = current == i;
    if (isCurrent) c.box(QRectF(x, y, cell, height), almanac_paper_ui::withAlpha(red(), 0.1));
    const QColor ink = isCurrent ? red() : _config.foreground;
    const AlmanacHour& h = _day.hours()[i];
    double ty = y + std::max(0.0, (height - block) / 2);
    text(c, QRectF(x, ty, cell, 11 * 1.2), h.ganzhi.left(1), 11, Qt::AlignCenter, ink);
    ty += 11 * 1.2;
    text(c, QRectF(x, ty, cell, 12 * 1.2), h.ganzhi.mid(1), 12, Qt::AlignCenter, ink);
    ty += 12 * 1.2;
    text(c, QRectF(x, ty, cell, 10 * 1.2), h.luck, 10, Qt::AlignCenter, ink);
  }
}

double AlmanacPaper::classicalBoard(Canvas& c, double width, double height, bool compact, bool tall) {
  using namespace almanac_paper;
  const double hours = hoursHeight(height, _config.showHours);
  const int rows = factRows(tall, compact, _config.showGods, _config.showDirections);
  const double rowHeight = (height - kEraBandHeight - hours) / rows;
  const double valueSize = factValueSize(height);
  _layout.hasBoard = true;
  _layout.boardHeight = height;
  _layout.boardCompact = compact;
  _layout.boardTall = tall;
  _layout.currentPeriod = _config.showHours ? currentPeriod(_config.date, _config.now) : std::nullopt;
  _layout.eraText = QStringLiteral("黄帝纪元 %1 年").arg(_day.era());
  _layout.boardLabels.clear();

  c.box(QRectF(0, 0, width, height), tableBackground());
  c.box(QRectF(0, 0, width, kEraBandHeight), almanac_paper_ui::withAlpha(gridColor(), 0.18), gridColor());
  text(c, QRectF(0, 0, width, kEraBandHeight), _layout.eraText, 12, Qt::AlignCenter, gold(), 1, 500);
  double y = kEraBandHeight;
  const auto facts = [&](const QStringList& labels, const QStringList& keys, double size, int lines) {
    tableFacts(c, y, width, labels, keys, rowHeight, size, lines);
    _layout.boardLabels << labels;
    y += rowHeight;
  };
  facts({"五行", "值神", "冲煞"}, {"nayin", "god", "chong"}, valueSize, 2);
  if (_config.showHours) {
    tableHours(c, y, width, hours);
    _layout.boardLabels << QStringLiteral("时辰");
    y += hours;
  }
  facts({"二十八星宿", "建除十二神", "今日胎神"}, {"star", "officer", "fetus"}, valueSize, 2);
  if (tall && _config.showGods) facts({"吉神宜趋", "凶神宜忌", "星宿吉凶"}, {"goodGods", "badGods", "starLuck"}, 11, 3);
  if (!compact && _config.showDirections) {
    facts({"财神方位", "喜神方位", "福神方位"}, {"wealth", "joy", "fortune"}, valueSize, 2);
  }
  if (!compact) facts({"旬空", "六曜"}, {"void", "sixYao"}, valueSize, 2);
  return y;
}

// ---- layouts -----------------------------------------------------------------

QSizeF AlmanacPaper::compactDateBlock(Canvas& c, bool medium, double height) const {
  const double lunarSize = medium ? 27 : 23;
  const QString solarLine = solar() + QLatin1Char(' ') + weekday();
  const bool solarShown = medium || height >= 100;
  const bool ganzhiShown = medium && _config.showMetadata;
  double width = textWidth(_day.lunar(), lunarSize, 600);
  if (solarShown) width = std::max(width, textWidth(solarLine, 11));
  if (ganzhiShown) width = std::max(width, textWidth(_day.ganzhi(), 10));
  width = std::ceil(width);
  double y = 0;
  if (solarShown) {
    text(c, QRectF(0, y, width, 11 * 1.2), solarLine, 11, Qt::AlignCenter, muted());
    y += 11 * 1.2 + 4;
  }
  text(c, QRectF(0, y, width, lunarSize * 1.2), _day.lunar(), lunarSize, Qt::AlignCenter, red(), 1, 600);
  y += lunarSize * 1.2;
  if (ganzhiShown) {
    y += 4;
    text(c, QRectF(0, y, width, 10 * 1.2), _day.ganzhi(), 10, Qt::AlignCenter);
    y += 10 * 1.2;
  }
  return {width, y};
}

void AlmanacPaper::layoutCompact(Canvas& c, double w, double h) {
  const bool medium = _config.shape == HomeWidgetShape::medium;
  _layout.showsSolarLine = medium || h >= 100;
  _layout.showsGanzhi = medium && _config.showMetadata;
  const double rowWidth = medium ? (w - 12) / 2 - 26 : w - 26;
  const auto measure = [this](const QString& t) { return capsuleWidth(t); };
  if (_config.showActivities) {
    _layout.packings = {packAlmanacCapsules(_day.yi(), 1, measure, rowWidth),
                        packAlmanacCapsules(_day.ji(), 1, measure, rowWidth)};
  }
  // The date block, scaled down into `box` and centred there.
  const auto placeDateBlock = [&](const QRectF& box) {
    Canvas block;
    const QSizeF size = compactDateBlock(block, medium, h);
    if (size.isEmpty() || box.isEmpty()) return;
    const double scale = std::min({1.0, box.width() / size.width(), box.height() / size.height()});
    const QPointF origin(box.x() + (box.width() - size.width() * scale) / 2,
                         box.y() + (box.height() - size.height() * scale) / 2);
    if (_config.interactive) {
      block.hits.push_back(Hit{QRectF(QPointF(-6, -4), size + QSizeF(12, 8)), Tap::pickDate, {},
                               QStringLiteral("选择黄历日期"), 8});
    }
    c.merge(std::move(block), origin, scale);
  };
  // One list's rows at their natural size, scaled down to `width`.
  const auto placeRows = [&](double x, double y, double width, bool suitable, double scale) {
    Canvas rows;
    activityRows(rows, suitable, suitable ? _layout.packings.suitable : _layout.packings.avoid);
    c.merge(std::move(rows), QPointF(x, y), scale);
  };
  // One row per list here: a capsule row, or the badge alone.
  const auto rowsHeight = [](const AlmanacPacking& p) { return p.isEmpty() ? 20.0 : almanac_capsule::kRowHeight; };

  if (medium) {
    const double half = (w - 12) / 2;
    if (!_config.showActivities) {
      placeDateBlock(QRectF(0, 0, w, h));
      _layout.contentHeight = h;
      return;
    }
    placeDateBlock(QRectF(0, 0, half, h));
    const double yiH = rowsHeight(_layout.packings.suitable);
    const double jiH = rowsHeight(_layout.packings.avoid);
    const double natW =
        std::max(activityBlockWidth(_layout.packings.suitable), activityBlockWidth(_layout.packings.avoid));
    const double natH = yiH + 6 + jiH;
    const double scale = std::min({1.0, half / natW, h / natH});
    const double top = (h - natH * scale) / 2;
    placeRows(half + 12, top, half, true, scale);
    placeRows(half + 12, top + (yiH + 6) * scale, half, false, scale);
  } else {
    double blockHeight = h;
    if (_config.showActivities) {
      const double yiH = rowsHeight(_layout.packings.suitable);
      const double jiH = rowsHeight(_layout.packings.avoid);
      const double yiScale = std::min(1.0, w / activityBlockWidth(_layout.packings.suitable));
      const double jiScale = std::min(1.0, w / activityBlockWidth(_layout.packings.avoid));
      blockHeight = std::max(0.0, h - 4 - yiH * yiScale - 4 - jiH * jiScale);
      placeRows(0, blockHeight + 4, w, true, yiScale);
      placeRows(0, blockHeight + 4 + yiH * yiScale + 4, w, false, jiScale);
    }
    placeDateBlock(QRectF(0, 0, w, blockHeight));
  }
  _layout.contentHeight = h;
}

void AlmanacPaper::layoutLarge(Canvas& c, double w, double h) {
  using namespace almanac_paper;
  _layout.showsSolarLine = true;
  _layout.showsGanzhi = _config.showMetadata;
  _layout.showsArrows = true;
  const auto measure = [this](const QString& t) { return capsuleWidth(t); };
  if (_config.showActivities) {
    _layout.packings = {packAlmanacCapsules(_day.yi(), 1, measure, w - 26),
                        packAlmanacCapsules(_day.ji(), 1, measure, w - 26)};
  }
  const double board = largeBoardHeight(h, _config.showActivities);
  // Header, 76 high.
  const double headerContent = 11 * 1.2 + 44 + (_config.showMetadata ? 10 * 1.2 : 0);
  double y = (kLargeHeaderHeight - headerContent) / 2;
  text(c, QRectF(0, y, w, 11 * 1.2), solar() + QLatin1Char(' ') + weekday(), 11, Qt::AlignCenter, muted());
  y += 11 * 1.2;
  dateArrow(c, QRectF(0, y, 44, 44), false);
  dateArrow(c, QRectF(w - 44, y, 44, 44), true);
  text(c, QRectF(44, y, w - 88, 44), _day.lunar(), 28, Qt::AlignCenter, red(), 1, 600, true);
  y += 44;
  if (_config.showMetadata) text(c, QRectF(0, y, w, 10 * 1.2), _day.ganzhi(), 10, Qt::AlignCenter);
  y = kLargeHeaderHeight;
  if (_config.showActivities) {
    y += 8;
    Canvas yi;
    activityRows(yi, true, _layout.packings.suitable);
    c.merge(std::move(yi), QPointF(0, y), 1);
    y += 22 + 6;
    Canvas ji;
    activityRows(ji, false, _layout.packings.avoid);
    c.merge(std::move(ji), QPointF(0, y), 1);
    y += 22;
  }
  y += 8;
  Canvas boardCanvas;
  const double used = classicalBoard(boardCanvas, w, board, true, false);
  c.merge(std::move(boardCanvas), QPointF(0, y), 1);
  _layout.contentHeight = y + used;
}

void AlmanacPaper::layoutExtraLarge(Canvas& c, double w, double h) {
  using namespace almanac_paper;
  const bool landscape = _config.landscape;
  _layout.showsSolarLine = true;
  _layout.showsGanzhi = _config.showMetadata;
  _layout.showsSeason = _config.showMetadata;
  _layout.showsArrows = true;
  _layout.showsTitleRow = _config.showActions;
  _layout.rowsAllowed = extraRowsAllowed(h, _config.showActions, landscape);
  const double available = extraAvailable(h, _config.showActions);
  const auto measure = [this](const QString& t) { return capsuleWidth(t); };
  _layout.packings = layoutAlmanacActivities(_day.yi(), _day.ji(), measure, _layout.rowsAllowed,
                                             extraCapsuleRowWidth(w, landscape));
  double y = 0;
  if (_config.showActions) {
    actions(c, w);
    y += kTitleRowHeight + 8;
  }
  const double columnWidth = landscape ? (w - 16) / 2 : w;
  // The header and the activity rows, one column.
  const auto headerAndRows = [&](double top) {
    Canvas header;
    classicalHeader(header, columnWidth);
    c.merge(std::move(header), QPointF(0, top), 1);
    top += kHeaderHeight + 8;
    if (_config.showActivities) {
      Canvas yi;
      const double yiH = activityRows(yi, true, _layout.packings.suitable);
      c.merge(std::move(yi), QPointF(0, top), 1);
      top += yiH + 6;
      Canvas ji;
      const double jiH = activityRows(ji, false, _layout.packings.avoid);
      c.merge(std::move(ji), QPointF(0, top), 1);
      top += jiH;
    }
    return top;
  };
  if (landscape) {
    const double left = headerAndRows(y);
    Canvas boardCanvas;
    const double used = classicalBoard(boardCanvas, columnWidth, available, false, false);
    c.merge(std::move(boardCanvas), QPointF(columnWidth + 16, y), 1);
    _layout.contentHeight = std::max(left, y + used);
    return;
  }
  const BoardBudget budget = extraColumnBoard(h, _config.showActions, almanacActivityHeight(_layout.packings.suitable),
                                              almanacActivityHeight(_layout.packings.avoid));
  y = headerAndRows(y) + 12;
  Canvas boardCanvas;
  const double used = classicalBoard(boardCanvas, w, budget.height, false, budget.tall);
  c.merge(std::move(boardCanvas), QPointF(0, y), 1);
  _layout.contentHeight = y + used;
}

void AlmanacPaper::layoutFor(double width, double height) {
  _layout = Layout{};
  _layout.form = almanac_paper::formOf(_config.shape);
  _layout.width = width;
  _layout.height = height;
  Canvas c;
  if (width > 0 && height > 0) {
    switch (_layout.form) {
      case almanac_paper::Form::compact: layoutCompact(c, width, height); break;
      case almanac_paper::Form::large: layoutLarge(c, width, height); break;
      case almanac_paper::Form::extraLarge: layoutExtraLarge(c, width, height); break;
    }
  }
  _ops = std::move(c.ops);
  _hits = std::move(c.hits);
  _labels = std::move(c.labels);
  _scroll = std::clamp(_scroll, 0.0, std::max(0.0, _layout.contentHeight - height));
}

// ---- widget ------------------------------------------------------------------

QStringList AlmanacPaper::paintedTexts() const {
  QStringList out;
  for (const Op& op : _ops)
    if (op.kind == Op::Kind::text) out << op.text;
  return out;
}

void AlmanacPaper::rebuild() {
  layoutFor(width(), height());
  placeChildren();
  update();
}

void AlmanacPaper::clearChildren() {
  for (QWidget* w : std::as_const(_children)) w->deleteLater();
  for (QWidget* w : std::as_const(_children)) w->hide();
  _children.clear();
}

void AlmanacPaper::placeChildren() {
  clearChildren();
  const QPointF shift(0, -_scroll);
  // The labels first: a row's label is read before its capsules, which lie above it.
  for (const Label& label : std::as_const(_labels)) {
    auto* l = new QLabel(this);
    l->setAccessibleName(label.text);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setGeometry(label.rect.translated(shift).toAlignedRect());
    l->show();
    _children.push_back(l);
  }
  for (const Hit& hit : std::as_const(_hits)) {
    const QRect r = hit.rect.translated(shift).toAlignedRect();
    if (hit.tap == Tap::previousDay || hit.tap == Tap::nextDay) {
      const bool next = hit.tap == Tap::nextDay;
      const std::function<void()>& callback = next ? _config.onNextDay : _config.onPreviousDay;
      OvAppBarActionOptions options;
      options.buttonSize = 44;
      options.foregroundColor = muted();
      auto* button = new OvAppBarActionButton(
          engine(), OvIconSource(next ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left")),
          callback ? std::function<void()>([this, next] {
            const auto& cb = next ? _config.onNextDay : _config.onPreviousDay;
            if (cb) cb();
          })
                   : std::function<void()>(),
          hit.tooltip, options, this);
      button->setGeometry(QRect(r.center() - QPoint(22, 22), QSize(44, 44)));
      button->show();
      _children.push_back(button);
      continue;
    }
    auto* area = new almanac_paper_ui::PaperTapArea(this, hit.radius);
    area->setGeometry(r);
    area->setAccessibleName(hit.tap == Tap::pickDate ? hit.tooltip : hit.text);
    OvTooltip::install(engine(), area, hit.tooltip);
    std::function<void()> action;
    switch (hit.tap) {
      case Tap::pickDate: action = _config.onPickDate; break;
      case Tap::showAll: action = _config.onShowAllActivities; break;
      case Tap::findGoodDays:
        if (_config.onFindGoodDays) action = [cb = _config.onFindGoodDays, t = hit.text] { cb(t); };
        break;
      default: break;
    }
    area->_reacts = bool(action);
    if (action) {
      area->setCursor(Qt::PointingHandCursor);
      connect(area, &QAbstractButton::clicked, area, [action] { action(); });
    } else {
      area->setFocusPolicy(Qt::NoFocus);
    }
    area->show();
    _children.push_back(area);
  }
}

void AlmanacPaper::resizeEvent(QResizeEvent*) { rebuild(); }

void AlmanacPaper::themeChanged() { rebuild(); }

void AlmanacPaper::wheelEvent(QWheelEvent* event) {
  const double room = _layout.contentHeight - height();
  if (room <= 0) {
    event->ignore();
    return;
  }
  const double before = _scroll;
  _scroll = std::clamp(_scroll - event->angleDelta().y() / 120.0 * 48, 0.0, room);
  if (_scroll == before) {
    event->ignore();
    return;
  }
  event->accept();
  placeChildren();
  update();
}

void AlmanacPaper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.translate(0, -_scroll);
  for (const Op& op : _ops) {
    switch (op.kind) {
      case Op::Kind::box: {
        const double radius = op.radius * op.scale;
        p.setPen(Qt::NoPen);
        p.setBrush(op.fill);
        p.drawRoundedRect(op.rect, radius, radius);
        if (op.border.isValid()) {
          p.setPen(QPen(op.border, almanac_paper_ui::kGrid));
          p.setBrush(Qt::NoBrush);
          const double half = almanac_paper_ui::kGrid / 2;
          p.drawRoundedRect(op.rect.adjusted(half, half, -half, -half), radius, radius);
        }
        break;
      }
      case Op::Kind::line:
        p.setPen(QPen(op.color, almanac_paper_ui::kGrid));
        p.drawLine(op.line);
        break;
      case Op::Kind::chevron:
        paintOvIcon(p, OvIconSource(op.next ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left")),
                    op.rect, op.color);
        break;
      case Op::Kind::text: {
        QFont f = font(op.size * op.scale, op.weight, op.serif);
        if (op.spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, op.spacing * op.scale);
        if (op.fitScale) {
          const double natural = QFontMetricsF(f).horizontalAdvance(op.text);
          if (natural > op.rect.width() && natural > 0) f.setPixelSize(std::max(1, int(op.size * op.scale * op.rect.width() / natural)));
        }
        p.setFont(f);
        p.setPen(op.color);
        const QFontMetricsF fm(f);
        const double lineHeight = f.pixelSize() * almanac_paper_ui::kLineHeight;
        const QStringList lines = almanac_paper_ui::wrapLines(op.text, f, op.rect.width() + 0.5, op.lines);
        const double block = lineHeight * double(lines.size());
        double top = op.rect.top();
        if (op.align & Qt::AlignVCenter) top += (op.rect.height() - block) / 2;
        else if (op.align & Qt::AlignBottom) top += op.rect.height() - block;
        for (const QString& line : lines) {
          const double baseline = top + (lineHeight - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
          double x = op.rect.left();
          const double lw = fm.horizontalAdvance(line);
          if (op.align & Qt::AlignHCenter) x += (op.rect.width() - lw) / 2;
          else if (op.align & Qt::AlignRight) x += op.rect.width() - lw;
          p.drawText(QPointF(x, baseline), line);
          top += lineHeight;
        }
        break;
      }
    }
  }
}
