#include "almanac/ui/cards/almanac_detail_card.h"

#include "almanac/almanac_yi_ji.h"
#include "almanac/ui/almanac_detail_page.h"
#include "almanac/ui/auspicious_day_page.h"
#include "almanac/ui/cards/almanac_card_container.h"
#include "app/theme/theme_provider.h"
#include "common/ui/key_press.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_navigator.h"
#include "engine/engine.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr double kAlmanacCardLunarRow = 66;
constexpr int kAlmanacCardMaxActivities = 6;

// Up to `maxLines` lines of `text` wrapped at `width`, the last one elided.
QStringList almanacCardLines(const QString& text, const QFont& font, double width, int maxLines) {
  QStringList lines;
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (lines.size() == maxLines - 1) {
      const QString rest = text.mid(line.textStart());
      lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}

}  // namespace

namespace {

// The "查吉日" pill: painted by the card, a control of its own for the pointer,
// the keys and a screen reader.
class AlmanacFinderButton final : public QWidget {
 public:
  AlmanacFinderButton(QWidget* parent, std::function<void()> press) : QWidget(parent), _press(std::move(press)) {
    setObjectName(QStringLiteral("almanac_card_finder"));
    setAccessibleName(QStringLiteral("查吉日"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    pressWithKeys(this, _press);
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) parentWidget()->update();
    return QWidget::event(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _press();
  }

 private:
  std::function<void()> _press;
};

}  // namespace

class AlmanacDetailCard::Body final : public QWidget {
 public:
  Body(Engine& engine, AlmanacDetailCard* card) : QWidget(card), _engine(engine), _card(card) {
    setObjectName(QStringLiteral("almanac_card_body"));
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The card opens the day's full almanac, by a click or by the keys.
    QString name = card->_lunarText + QStringLiteral("，") + card->_yearText;
    if (!card->_solarTerm.isEmpty()) name += QStringLiteral("，") + card->_solarTerm;
    setAccessibleName(name + QStringLiteral("，宜：") + card->_yiText + QStringLiteral("，忌：") + card->_jiText);
    pressWithKeys(this, [card] { card->openFullAlmanac(); });
    _finder = new AlmanacFinderButton(this, [card] { card->openFinder(); });
  }
  [[nodiscard]] QWidget* finder() const { return _finder; }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int w) const override {
    const auto& theme = _engine.get<ThemeProvider>();
    const double colWidth = (w - 1) / 2.0 - 24;
    const QFont body = theme.font(13);
    const int lines = std::max(almanacCardLines(_card->_yiText, body, colWidth, 3).size(),
                               almanacCardLines(_card->_jiText, body, colWidth, 3).size());
    return int(kAlmanacCardLunarRow + 1 + 14 + 22 + 6 + lines * QFontMetricsF(body).lineSpacing() + 14);
  }
  [[nodiscard]] QSize sizeHint() const override { return {336, heightForWidth(336)}; }

  [[nodiscard]] QRectF finderRect() const {
    const auto& theme = _engine.get<ThemeProvider>();
    const double w = QFontMetricsF(theme.font(12, 600)).horizontalAdvance(QStringLiteral("查吉日")) + 14 + 4 + 20;
    return QRectF(width() - 16 - w, (kAlmanacCardLunarRow - 28) / 2, w, 28);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& theme = _engine.get<ThemeProvider>();
    const ColorScheme& s = theme.scheme();
    const bool dark = s.isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Lunar row.
    const QColor red = dark ? QColor(0xFFFF6B6Bu) : QColor(0xFFE60012u);
    p.setFont(theme.font(22, 700));
    p.setPen(red);
    const double lunarWidth = QFontMetricsF(p.font()).horizontalAdvance(_card->_lunarText);
    p.drawText(QRectF(18, 0, lunarWidth + 2, kAlmanacCardLunarRow), Qt::AlignVCenter | Qt::AlignLeft, _card->_lunarText);
    const double ruleX = 18 + lunarWidth + 14;
    p.fillRect(QRectF(ruleX, 20, 1, kAlmanacCardLunarRow - 40), colorops::at(s.outlineVariant, 0.8));
    const QRectF finder = finderRect();
    const double textX = ruleX + 14;
    const double textW = std::max(0.0, finder.left() - 8 - textX);
    p.setPen(s.onSurface);
    p.setFont(theme.font(13, 500));
    if (_card->_solarTerm.isEmpty()) {
      p.drawText(QRectF(textX, 0, textW, kAlmanacCardLunarRow), Qt::AlignVCenter | Qt::AlignLeft,
                 QFontMetricsF(p.font()).elidedText(_card->_yearText, Qt::ElideRight, textW));
    } else {
      p.drawText(QRectF(textX, 14, textW, 20), Qt::AlignVCenter | Qt::AlignLeft,
                 QFontMetricsF(p.font()).elidedText(_card->_yearText, Qt::ElideRight, textW));
      p.setPen(s.primary);
      p.setFont(theme.font(12, 600));
      p.drawText(QRectF(textX, 34, textW, 18), Qt::AlignVCenter | Qt::AlignLeft, _card->_solarTerm);
    }
    // The finder pill.
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.primary, _finder->underMouse() ? 0.18 : 0.12));
    p.drawRoundedRect(finder, 14, 14);
    paintMaterialIcon(p, QStringLiteral("wb_sunny_outlined"), QRectF(finder.left() + 10, finder.top() + 7, 14, 14),
                      s.primary);
    p.setPen(s.primary);
    p.setFont(theme.font(12, 600));
    p.drawText(finder.adjusted(28, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("查吉日"));
    // Divider and the two columns.
    const QColor rule = colorops::at(s.outlineVariant, 0.6);
    p.fillRect(QRectF(0, kAlmanacCardLunarRow, width(), 1), rule);
    const double top = kAlmanacCardLunarRow + 1;
    const double colW = (width() - 1) / 2.0;
    p.fillRect(QRectF(colW, top, 1, height() - top), rule);
    paintColumn(p, QRectF(0, top, colW, height() - top), QStringLiteral("宜"),
                dark ? QColor(0xFF66BB6Au) : QColor(0xFF2E7D32u), _card->_yiText,
                dark ? QColor(0xFF9CCC65u) : QColor(0xFF388E3Cu));
    paintColumn(p, QRectF(colW + 1, top, colW, height() - top), QStringLiteral("忌"),
                dark ? QColor(0xFFEF9A9Au) : QColor(0xFFC62828u), _card->_jiText,
                colorops::at(s.onSurface, dark ? 0.7 : 0.6));
  }

  void resizeEvent(QResizeEvent*) override { _finder->setGeometry(finderRect().toAlignedRect()); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    _card->openFullAlmanac();
  }

 private:
  void paintColumn(QPainter& p, const QRectF& box, const QString& title, const QColor& titleColor, const QString& text,
                   const QColor& bodyColor) {
    const auto& theme = _engine.get<ThemeProvider>();
    p.setPen(titleColor);
    p.setFont(theme.font(15, 700));
    p.drawText(QRectF(box.left(), box.top() + 14, box.width(), 22), Qt::AlignCenter, title);
    const QFont body = theme.font(13);
    p.setFont(body);
    p.setPen(bodyColor);
    const double lineH = QFontMetricsF(body).lineSpacing();
    double y = box.top() + 14 + 22 + 6;
    for (const QString& line : almanacCardLines(text, body, box.width() - 24, 3)) {
      p.drawText(QRectF(box.left() + 12, y, box.width() - 24, lineH), Qt::AlignCenter, line);
      y += lineH;
    }
  }

  Engine& _engine;
  AlmanacDetailCard* _card;
  AlmanacFinderButton* _finder = nullptr;
};

AlmanacDetailCard::AlmanacDetailCard(Engine& engine, const DateTriple& date, QWidget* parent)
    : QWidget(parent), _engine(engine), _date(date) {
  setObjectName(QStringLiteral("almanac_detail_card"));
  try {
    const Lunar lunar = Solar::fromYmd(date.year, date.month, date.day).getLunar();
    _lunarText = lunar.getMonthInChinese() + QStringLiteral("月") + lunar.getDayInChinese();
    _yearText = lunar.getYearInGanZhi() + QStringLiteral("年 · 属") + lunar.getYearShengXiao();
    _solarTerm = lunar.getJieQi();
    const AlmanacYiJi yiJi = AlmanacYiJi::fromRaw(lunar.getDayYi(), lunar.getDayJi());
    _yiText = joinedActivities(yiJi.yi(), QStringLiteral("诸事不宜"));
    _jiText = joinedActivities(yiJi.ji(), QStringLiteral("无"));
  } catch (const std::exception&) {
    // A date the calendar cannot convert shows the placeholders.
    _yiText = QStringLiteral("诸事不宜");
    _jiText = QStringLiteral("无");
  }
  _body = new Body(engine, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AlmanacCardContainer(engine, _body, QMargins()));
}

QRectF AlmanacDetailCard::finderButtonRect() const {
  return _body->finderRect().translated(QPointF(_body->mapTo(this, QPoint(0, 0))));
}

QString AlmanacDetailCard::joinedActivities(const QStringList& list, const QString& placeholder) {
  if (list.isEmpty()) return placeholder;
  return list.mid(0, kAlmanacCardMaxActivities).join(QStringLiteral(" · "));
}

void AlmanacDetailCard::openFullAlmanac() {
  Utils::playVibration();
  if (auto* nav = OvNavigator::of(this)) nav->push(new AlmanacDetailPage(_engine, _date));
}

void AlmanacDetailCard::openFinder() {
  Utils::playVibration();
  if (auto* nav = OvNavigator::of(this)) nav->push(new AuspiciousDayPage(_engine, std::nullopt));
}
