#include "almanac/ui/almanac_page_bar.h"

#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "common/ui/key_press.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_navigator.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

AlmanacPageBar::AlmanacPageBar(Engine& engine, QString title, QWidget* parent)
    : QWidget(parent), _engine(engine), _title(std::move(title)) {
  setFixedHeight(52);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 2);
  row->setSpacing(4);
  auto* back = OvAppBarActionButton::icon(engine, OvIcon::chevronLeft, [this] { leave(); }, QStringLiteral("返回"));
  back->setObjectName(QStringLiteral("almanac_back"));
  row->addWidget(back);
  _back = back;
  // The first page of a tool dialog has nothing to go back to: it closes.
  _close = OvAppBarActionButton::icon(engine, OvIcon::close, [this] { leave(); }, QStringLiteral("关闭"));
  _close->setObjectName(QStringLiteral("almanac_close"));
  _close->hide();
  row->addWidget(_close);
  row->addStretch(1);
  _actions = new QWidget;
  auto* actions = new QHBoxLayout(_actions);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(4);
  row->addWidget(_actions);
  // The title stays centred: the back control's width is balanced on the right.
  _actions->setMinimumWidth(back->sizeHint().width());
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  setColors(s.surface, s.onSurface, s.outlineVariant);
}

void AlmanacPageBar::setTitle(const QString& title) {
  _title = title;
  update();
}

void AlmanacPageBar::addAction(QWidget* action) { _actions->layout()->addWidget(action); }

void AlmanacPageBar::setColors(const QColor& background, const QColor& titleColor, const QColor& line) {
  _background = background;
  _titleColor = titleColor;
  _line = line;
  update();
}

void AlmanacPageBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  auto* nav = OvNavigator::of(this);
  const bool closes = !(nav && nav->canPop()) && OvModalDialog::of(this);
  _back->setVisible(!closes);
  _close->setVisible(closes);
}

void AlmanacPageBar::leave() {
  Utils::playVibration();
  // Back on a stack, or close the tool dialog this page is the first page of.
  if (auto* nav = OvNavigator::of(this); nav && nav->canPop()) {
    nav->pop();
  } else if (auto* dialog = OvModalDialog::of(this)) {
    dialog->closeWith(std::nullopt);
  }
}

void AlmanacPageBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), _background);
  p.setPen(_titleColor);
  QFont font = _engine.get<ThemeProvider>().font(17, 700);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  p.setFont(font);
  p.drawText(QRectF(0, 0, width(), height() - 2), Qt::AlignCenter, _title);
  QLinearGradient line(0, 0, width(), 0);
  line.setColorAt(0, Qt::transparent);
  line.setColorAt(0.5, _line);
  line.setColorAt(1, Qt::transparent);
  p.fillRect(QRectF(0, height() - 1.5, width(), 1.5), line);
}

AlmanacTextAction::AlmanacTextAction(Engine& engine, QString text, QColor color, QWidget* parent)
    : QWidget(parent), _engine(engine), _text(std::move(text)), _color(std::move(color)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setAccessibleName(_text);
  pressWithKeys(this, [this] { Q_EMIT clicked(); });
}

QSize AlmanacTextAction::sizeHint() const {
  const QFontMetrics fm(_engine.get<ThemeProvider>().font(14, 600));
  return {fm.horizontalAdvance(_text) + 20, 34};
}

void AlmanacTextAction::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_hovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(_color, 0.1));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  }
  p.setPen(_color);
  p.setFont(_engine.get<ThemeProvider>().font(14, 600));
  p.drawText(rect(), Qt::AlignCenter, _text);
}

void AlmanacTextAction::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Q_EMIT clicked();
}

void AlmanacTextAction::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void AlmanacTextAction::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}
