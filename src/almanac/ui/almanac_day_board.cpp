#include "almanac/ui/almanac_day_board.h"

#include "almanac/ui/almanac_paper_palette.h"
#include "app/theme/theme_provider.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QPainter>
#include <QPainterPath>

#include <limits>

namespace almanac_board_detail {

constexpr double kSide = 12;
constexpr double kTop = 16;
constexpr double kBottom = 32;
constexpr double kBoxPad = 14;
constexpr double kBadge = 32;
constexpr double kChipGap = 7;
constexpr double kChipPadX = 9;
constexpr double kChipPadY = 5;
constexpr double kTitleStrip = 38;
constexpr double kPeriodRow = 78;
constexpr double kPengZuRow = 62;

struct ChipFlow {
  std::vector<QRectF> chips;  // relative to the flow's top left
  double height = 0;
};

ChipFlow flowChips(const QStringList& texts, const QFontMetricsF& fm, double width) {
  ChipFlow flow;
  const double h = fm.height() + 2 * kChipPadY;
  double x = 0;
  double y = 0;
  for (const QString& t : texts) {
    const double w = std::min(width, fm.horizontalAdvance(t) + 2 * kChipPadX);
    if (x > 0 && x + w > width) {
      x = 0;
      y += h + kChipGap;
    }
    flow.chips.emplace_back(x, y, w, h);
    x += w + kChipGap;
  }
  flow.height = texts.isEmpty() ? 0 : y + h;
  return flow;
}

// The font of a one-line value: `size`, shrunk as a whole to fit `width`, never grown.
QFont fitted(const ThemeProvider& theme, const QString& text, double size, int weight, double width) {
  QFont f = theme.font(size, weight);
  const double w = QFontMetricsF(f).horizontalAdvance(text);
  if (w > width && w > 0) f = theme.font(std::max(6.0, size * width / w), weight);
  return f;
}

// A value that wraps: its lines broken anywhere at `width`, laid 1.35 lines apart.
constexpr double kValueLineHeight = 1.35;
QStringList wrappedValue(const QString& text, const QFont& font, double width) {
  QStringList out = ovpaint::wrappedLines(text, font, width, std::numeric_limits<int>::max(), QTextOption::WrapAnywhere);
  if (out.isEmpty()) out << QString();
  return out;
}

}  // namespace almanac_board_detail

struct AlmanacDayBoard::Layout {
  QRectF yiJiBox;
  almanac_board_detail::ChipFlow yi, ji;
  double yiRowHeight = 0, jiRowHeight = 0;
  QRectF board;
  // Tables as rows of cells: each row is its rectangle and the cell labels it holds.
  struct Row {
    QRectF rect;
    QStringList labels;
  };
  std::vector<Row> rowsA, rowsB;  // A above the period row; B … E below it
  QRectF periodRow;
  QRectF pengZuRow;
  double height = 0;
};

AlmanacDayBoard::AlmanacDayBoard(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

void AlmanacDayBoard::setDate(int year, int month, int day) {
  _data = AlmanacDetailData::forDate(year, month, day);
  // The painted board, for a screen reader: each cell's label and value, then the periods.
  QStringList lines;
  if (_data) {
    lines << QStringLiteral("宜 ") + _data->yiChips.join(QLatin1Char(' '))
          << QStringLiteral("忌 ") + _data->jiChips.join(QLatin1Char(' '));
    for (const AlmanacDetailData::Cell& c : _data->cells) lines << c.label + QLatin1Char(' ') + c.value;
    QStringList periods;
    for (const AlmanacDetailData::Period& p : _data->periods) periods << p.stem + p.branch + p.luck;
    lines << periods.join(QLatin1Char(' '));
  }
  setAccessibleName(lines.join(QLatin1Char('\n')));
  updateGeometry();
  update();
}

std::optional<QRectF> AlmanacDayBoard::cellRect(const QString& label) const {
  if (!_data) return std::nullopt;
  const Layout l = layoutFor(width());
  for (const auto* rows : {&l.rowsA, &l.rowsB})
    for (const auto& row : *rows) {
      const qsizetype i = row.labels.indexOf(label);
      if (i < 0) continue;
      const double cw = row.rect.width() / row.labels.size();
      return QRectF(row.rect.left() + i * cw, row.rect.top(), cw, row.rect.height());
    }
  return std::nullopt;
}

QString AlmanacDayBoard::currentPeriodBranch() const {
  if (!_data) return {};
  const DateTime now = DateTime::now(_engine.clock());
  for (const auto& p : _data->periods)
    if (_data->isCurrentPeriod(p, now)) return p.branch;
  return {};
}

AlmanacDayBoard::Layout AlmanacDayBoard::layoutFor(int width) const {
  using namespace almanac_board_detail;
  const auto& theme = _engine.get<ThemeProvider>();
  Layout l;
  if (!_data) return l;
  const double inner = width - 2 * kSide;
  const QFontMetricsF chipFm(theme.font(14, 500));
  const double flowWidth = inner - 2 * kBoxPad - kBadge - 12;
  l.yi = flowChips(_data->yiChips, chipFm, flowWidth);
  l.ji = flowChips(_data->jiChips, chipFm, flowWidth);
  l.yiRowHeight = std::max(kBadge, l.yi.height);
  l.jiRowHeight = std::max(kBadge, l.ji.height);
  l.yiJiBox = QRectF(kSide, kTop, inner, kBoxPad + l.yiRowHeight + 12 + 1 + 12 + l.jiRowHeight + kBoxPad);

  double y = l.yiJiBox.bottom() + 16;
  const double top = y;
  y += kTitleStrip;
  const QFontMetricsF labelFm(theme.font(13, 700));
  const QFontMetricsF valueFm(theme.font(15, 500));
  // A row of equal cells is as high as its tallest cell.
  auto rowOf = [&](const QStringList& labels) {
    const double cw = inner / labels.size();
    double h = 0;
    for (const QString& label : labels) {
      const auto* c = _data->cell(label);
      double valueH = valueFm.height() * 1.2;
      if (c && !c->singleLine)
        valueH = wrappedValue(c->value, theme.font(15, 500), cw - 16).size() * valueFm.height() * kValueLineHeight;
      h = std::max(h, 10 + labelFm.height() + 5 + valueH + 10);
    }
    Layout::Row row{QRectF(kSide, y, inner, h), labels};
    y += h;
    return row;
  };
  l.rowsA.push_back(rowOf({"五行", "值神", "冲煞"}));
  l.periodRow = QRectF(kSide, y, inner, kPeriodRow);
  y += kPeriodRow;
  l.rowsB.push_back(rowOf({"二十八星宿", "建除十二神", "今日胎神"}));
  l.rowsB.push_back(rowOf({"吉神宜趋", "凶神宜忌", "星宿吉凶"}));
  l.rowsB.push_back(rowOf({"财神方位", "喜神方位", "福神方位"}));
  l.rowsB.push_back(rowOf({"阳贵方位", "阴贵方位", "九星"}));
  l.rowsB.push_back(rowOf({"旬空", "六曜"}));
  l.pengZuRow = QRectF(kSide, y, inner, kPengZuRow);
  y += kPengZuRow;
  l.board = QRectF(kSide, top, inner, y - top);
  l.height = y + kBottom;
  return l;
}

int AlmanacDayBoard::heightForWidth(int width) const { return int(std::ceil(layoutFor(width).height)); }

void AlmanacDayBoard::paintEvent(QPaintEvent*) {
  using namespace almanac_board_detail;
  if (!_data) return;
  const auto& theme = _engine.get<ThemeProvider>();
  const AlmanacPaperPalette pal = AlmanacPaperPalette::of(theme.scheme());
  const Layout l = layoutFor(width());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), pal.paper);

  // Suitable and avoided.
  p.setPen(QPen(pal.border, 1));
  p.setBrush(pal.box);
  p.drawRoundedRect(l.yiJiBox.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  auto paintRow = [&](double top, const QString& letter, const QColor& badge, const ChipFlow& flow,
                      const QStringList& texts, const QColor& fill, const QColor& border, const QColor& text) {
    const QRectF b(l.yiJiBox.left() + kBoxPad, top, kBadge, kBadge);
    p.setPen(Qt::NoPen);
    p.setBrush(badge);
    p.drawRoundedRect(b, 8, 8);
    p.setPen(Qt::white);
    p.setFont(theme.font(17, 700));
    p.drawText(b, Qt::AlignCenter, letter);
    p.setFont(theme.font(14, 500));
    const QPointF origin(b.right() + 12, top);
    for (size_t i = 0; i < flow.chips.size(); ++i) {
      const QRectF c = flow.chips[i].translated(origin);
      p.setPen(QPen(colorops::at(border, 0.45), 1));
      p.setBrush(fill);
      p.drawRoundedRect(c.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
      p.setPen(text);
      p.drawText(c, Qt::AlignCenter, QFontMetricsF(p.font()).elidedText(texts[qsizetype(i)], Qt::ElideRight, c.width() - 4));
    }
  };
  const double yiTop = l.yiJiBox.top() + kBoxPad;
  paintRow(yiTop, QStringLiteral("宜"), pal.yiBadge, l.yi, _data->yiChips, pal.yiChipFill, pal.yiBadge, pal.yiChipText);
  const double dividerY = yiTop + l.yiRowHeight + 12;
  p.fillRect(QRectF(l.yiJiBox.left() + kBoxPad, dividerY, l.yiJiBox.width() - 2 * kBoxPad, 1), pal.border);
  paintRow(dividerY + 13, QStringLiteral("忌"), pal.jiBadge, l.ji, _data->jiChips, pal.jiChipFill, pal.jiChipBorder,
           pal.jiChipText);

  // The board, clipped to its rounded outline.
  QPainterPath outline;
  outline.addRoundedRect(l.board, 14, 14);
  p.save();
  p.setClipPath(outline);
  p.fillRect(l.board, pal.paper);
  const QRectF strip(l.board.left(), l.board.top(), l.board.width(), kTitleStrip);
  p.fillRect(strip, colorops::at(pal.border, 0.45));
  p.setPen(pal.text);
  p.setFont(theme.font(15, 700));
  p.drawText(strip, Qt::AlignCenter, _data->huangDiLine);
  const QPen line(pal.border, 1);
  auto paintCells = [&](const Layout::Row& row) {
    const double cw = row.rect.width() / row.labels.size();
    for (qsizetype i = 0; i < row.labels.size(); ++i) {
      const QRectF cell(row.rect.left() + i * cw, row.rect.top(), cw, row.rect.height());
      const auto* c = _data->cell(row.labels[i]);
      const QFontMetricsF labelFm(theme.font(13, 700));
      const QString value = c ? c->value : QString();
      QFont valueFont = theme.font(15, 500);
      QRectF valueRect;
      QStringList lines;
      if (c && c->singleLine) {
        valueFont = fitted(theme, value, 14, 500, cell.width() - 16);
        valueRect = QRectF(cell.left() + 8, 0, cell.width() - 16, QFontMetricsF(valueFont).height() * 1.2);
      } else {
        lines = wrappedValue(value, valueFont, cell.width() - 16);
        valueRect = QRectF(cell.left() + 8, 0, cell.width() - 16,
                           lines.size() * QFontMetricsF(valueFont).height() * kValueLineHeight);
      }
      const double blockH = labelFm.height() + 5 + valueRect.height();
      const double top = cell.top() + (cell.height() - blockH) / 2;
      p.setPen(pal.boardLabel);
      p.setFont(theme.font(13, 700));
      p.drawText(QRectF(cell.left(), top, cell.width(), labelFm.height()), Qt::AlignCenter, row.labels[i]);
      p.setPen(pal.text);
      p.setFont(valueFont);
      valueRect.moveTop(top + labelFm.height() + 5);
      if (lines.isEmpty()) {
        p.drawText(valueRect, Qt::AlignHCenter | Qt::AlignTop, value);
      } else {
        // Each line centred in its 1.35-high band.
        const double band = QFontMetricsF(valueFont).height() * kValueLineHeight;
        for (qsizetype k = 0; k < lines.size(); ++k)
          p.drawText(QRectF(valueRect.left(), valueRect.top() + k * band, valueRect.width(), band), Qt::AlignCenter,
                     lines[k]);
      }
      p.setPen(line);
      if (i > 0) p.drawLine(QPointF(cell.left(), cell.top()), QPointF(cell.left(), cell.bottom()));
    }
    p.setPen(line);
    p.drawLine(QPointF(row.rect.left(), row.rect.bottom()), QPointF(row.rect.right(), row.rect.bottom()));
  };
  p.setPen(line);
  p.drawLine(QPointF(strip.left(), strip.bottom()), QPointF(strip.right(), strip.bottom()));
  for (const auto& row : l.rowsA) paintCells(row);

  // The twelve periods.
  const QRectF pr = l.periodRow;
  const QRectF labelRect(pr.left() + 8, pr.top(), 40, pr.height());
  p.setPen(pal.red);
  p.setFont(theme.font(14, 700));
  p.drawText(labelRect, Qt::AlignCenter, QStringLiteral("时辰\n宜忌"));
  const double colsLeft = labelRect.right() + 10;
  const double cw = (pr.right() - 4 - colsLeft) / 12;
  const DateTime now = DateTime::now(_engine.clock());
  for (size_t i = 0; i < _data->periods.size(); ++i) {
    const auto& period = _data->periods[i];
    const QRectF col(colsLeft + double(i) * cw, pr.top() + 8, cw, pr.height() - 16);
    const bool current = _data->isCurrentPeriod(period, now);
    if (current) {
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::at(pal.red, 0.12));
      p.drawRoundedRect(col.adjusted(1, 0, -1, 0), 4, 4);
    }
    const double lineH = (col.height() - 4) / 3;
    const QColor ink = current ? pal.red : pal.text;
    p.setPen(ink);
    p.setFont(theme.font(14, current ? 700 : 500));
    p.drawText(QRectF(col.left(), col.top(), cw, lineH), Qt::AlignCenter, period.stem);
    p.drawText(QRectF(col.left(), col.top() + lineH + 2, cw, lineH), Qt::AlignCenter, period.branch);
    p.setFont(theme.font(14, current ? 800 : 500));
    p.drawText(QRectF(col.left(), col.top() + 2 * (lineH + 2), cw, lineH), Qt::AlignCenter, period.luck);
  }
  p.setPen(line);
  p.drawLine(QPointF(pr.left(), pr.bottom()), QPointF(pr.right(), pr.bottom()));

  for (const auto& row : l.rowsB) paintCells(row);

  // 彭祖百忌.
  const QRectF pz = l.pengZuRow;
  const QRectF pzLabel(pz.left() + 12, pz.top(), 36, pz.height());
  p.setPen(pal.boardLabel);
  p.setFont(theme.font(14, 700));
  p.drawText(pzLabel, Qt::AlignCenter, QStringLiteral("彭祖\n百忌"));
  const QRectF pzText(pzLabel.right() + 14, pz.top(), pz.right() - 12 - pzLabel.right() - 14, pz.height());
  p.setPen(pal.text);
  p.setFont(fitted(theme, _data->pengZu, 15, 500, pzText.width()));
  p.drawText(pzText, Qt::AlignCenter, _data->pengZu);
  p.restore();

  p.setPen(line);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(l.board.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
