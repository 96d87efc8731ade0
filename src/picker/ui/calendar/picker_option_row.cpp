#include "picker/ui/calendar/picker_option_row.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

PickerOptionRow::PickerOptionRow(Engine& engine, const QString& text, Mark mark, QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _mark(mark) {
  setText(text);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(text);
  setMinimumHeight(40);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

QSize PickerOptionRow::sizeHint() const { return {240, 40}; }

void PickerOptionRow::paintEvent(QPaintEvent*) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (underMouse() || hasFocus()) {
    QColor hover = s.onSurface;
    hover.setAlphaF(0.05);
    p.fillRect(rect(), hover);
  }
  const QRectF markBox = _mark == Mark::radio ? QRectF(width() - 34, height() / 2.0 - 9, 18, 18)
                                              : QRectF(12, height() / 2.0 - 9, 18, 18);
  if (_mark != Mark::check) {
    p.setPen(QPen(isChecked() ? s.primary : s.outline, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(markBox.adjusted(1, 1, -1, -1));
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(s.primary);
      p.drawEllipse(markBox.adjusted(5, 5, -5, -5));
    }
  } else {
    p.setPen(isChecked() ? Qt::NoPen : QPen(s.outline, 2));
    p.setBrush(isChecked() ? s.primary : QColor(Qt::transparent));
    p.drawRoundedRect(markBox.adjusted(1, 1, -1, -1), 3, 3);
    if (isChecked()) {
      QPainterPath tick;
      tick.moveTo(markBox.left() + 4.5, markBox.center().y());
      tick.lineTo(markBox.left() + 8, markBox.bottom() - 5);
      tick.lineTo(markBox.right() - 4, markBox.top() + 5);
      p.setPen(QPen(s.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
    }
  }
  p.setPen(_textColor.value_or(s.onSurface));
  p.setFont(_engine.get<ThemeProvider>().font(_fontSize, _textColor ? 500 : 400));
  const QRect textRect = _mark == Mark::radio ? rect().adjusted(16, 0, -44, 0) : rect().adjusted(40, 0, -8, 0);
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

void PickerOptionRow::mouseReleaseEvent(QMouseEvent* e) {
  // The mark's column: the box and its margins up to the text.
  const bool onMark = _mark == Mark::radio ? e->position().x() >= width() - 44 : e->position().x() < 40;
  if (_textOpens && e->button() == Qt::LeftButton && isDown() && rect().contains(e->position().toPoint()) && !onMark) {
    setDown(false);
    e->accept();
    Q_EMIT textClicked();
    return;
  }
  QAbstractButton::mouseReleaseEvent(e);
}

QScrollArea* pickerScrollArea(Engine& engine, QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setWidget(content);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  styleOvScrollArea(engine, scroll);
  return scroll;
}

void applyPickerTextColors(Engine& engine, QWidget* widget) {
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  QPalette pal = widget->palette();
  pal.setColor(QPalette::WindowText, s.onSurface);
  pal.setColor(QPalette::Text, s.onSurface);
  pal.setColor(QPalette::ButtonText, s.onSurface);
  widget->setPalette(pal);
  widget->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(colorops::css(s.onSurface)));
}
