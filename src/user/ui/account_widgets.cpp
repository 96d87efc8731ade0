#include "user/ui/account_widgets.h"

#include "common/ui/accessible_role.h"

#include "common/ov_panel_colors.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "user/ui/account_panel_kit.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using account_rows::Tone;

// ---- row button ------------------------------------------------------------------

AccountRowButton::AccountRowButton(Engine& engine, const QString& text, Tone tone, Look look, QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _tone(tone), _look(look) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  ovpaint::trackKeyboardFocus(this);  // its ring shows for the keyboard's focus only
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

QColor AccountRowButton::color() const {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  switch (_tone) {
    case Tone::primary: return s.primary;
    case Tone::error: return s.error;
    case Tone::neutral: break;
  }
  return colorops::at(s.onSurface, _look == Look::badge ? 0.55 : 0.6);
}

QFont AccountRowButton::labelFont() const {
  QFont font = _engine.get<ThemeProvider>().font(12, 600);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  return font;
}

QSize AccountRowButton::sizeHint() const {
  const QFontMetrics m(labelFont());
  return {m.horizontalAdvance(text()) + 2 * 12, std::max(_look == Look::badge ? 30 : 34, m.height() + 2 * 6)};
}

void AccountRowButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = color();
  const QRectF r(rect());
  const double radius = r.height() / 2;
  // The pill: a stadium without a border, the colour at 10 %; the badge: the colour
  // at 8 % inside a thin border at 45 %. Both are overlaid with the colour at 22 %
  // while pressed and at 15 % under the pointer.
  if (_look == Look::badge)
    ovpaint::roundedRect(p, r, radius, colorops::at(c, 0.08), colorops::at(c, 0.45), 1);
  else
    ovpaint::roundedRect(p, r, radius, colorops::at(c, 0.10));
  if (isDown()) ovpaint::roundedRect(p, r, radius, colorops::at(c, 0.22));
  else if (underMouse()) ovpaint::roundedRect(p, r, radius, colorops::at(c, 0.15));
  if (ovpaint::hasKeyboardFocus(*this)) {
    p.setPen(QPen(colorops::at(c, 0.7), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  }
  p.setPen(c);
  p.setFont(labelFont());
  p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- row value -------------------------------------------------------------------

AccountRowValue::AccountRowValue(const QString& text, QWidget* parent) : QLabel(parent), _full(text) {
  setWordWrap(false);
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setToolTip(text);
  setAccessibleName(text);
  elide();
}

QSize AccountRowValue::minimumSizeHint() const { return {40, QLabel::minimumSizeHint().height()}; }

void AccountRowValue::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void AccountRowValue::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) elide();
}

void AccountRowValue::elide() {
  const QString shown = fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, contentsRect().width()));
  if (shown != text()) setText(shown);
}

// ---- section card ----------------------------------------------------------------

AccountSectionCard::AccountSectionCard(Engine& engine, const QList<account_rows::Row>& rows, Look look,
                                       int labelWidth, std::function<void(account_rows::RowAction)> pressed,
                                       QWidget* parent)
    : OvWidget(engine, parent), _rows(rows), _look(look) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 4, 14, 4);
  column->setSpacing(0);
  const ColorScheme& s = scheme();
  for (const account_rows::Row& row : rows) {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("row:") + row.label);
    line->setMinimumHeight(48);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(10);
    auto* label = account_ui::panelLabel(engine, row.label, 12.5, 400, 0.55, line);
    label->setWordWrap(false);
    label->setFixedWidth(labelWidth);
    h->addWidget(label);
    auto* value = new AccountRowValue(row.value, line);
    value->setObjectName(QStringLiteral("value"));
    value->setFont(uiFont(14));
    QPalette pal = value->palette();
    pal.setColor(QPalette::WindowText, row.valueFaded ? colorops::at(s.onSurface, 0.4) : s.onSurface);
    value->setPalette(pal);
    h->addWidget(value, 1);
    if (!row.action.isEmpty()) {
      auto* button = new AccountRowButton(engine, row.action, row.tone,
                                          look == Look::popover ? AccountRowButton::Look::badge : AccountRowButton::Look::pill, line);
      button->setObjectName(QStringLiteral("action"));
      const account_rows::RowAction kind = row.kind;
      connect(button, &QAbstractButton::clicked, this, [pressed, kind] {
        if (pressed) pressed(kind);
      });
      h->addWidget(button);
    }
    column->addWidget(line);
    _rowWidgets << line;
  }
}

AccountRowButton* AccountSectionCard::buttonOf(const QString& label) const {
  for (QWidget* line : _rowWidgets)
    if (line->objectName() == QStringLiteral("row:") + label) return line->findChild<AccountRowButton*>();
  return nullptr;
}

QLabel* AccountSectionCard::valueOf(const QString& label) const {
  for (QWidget* line : _rowWidgets)
    if (line->objectName() == QStringLiteral("row:") + label) return line->findChild<QLabel*>(QStringLiteral("value"));
  return nullptr;
}

void AccountSectionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const bool page = _look == Look::page;
  ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14,
                       page ? OvPanelColors::mobileSectionCard(s) : OvPanelColors::tonalCard(s),
                       page ? OvPanelColors::mobileSectionCardBorder(s) : OvPanelColors::tonalCardBorder(s), 1);
  // Thin faded dividers between the rows, inset from both ends.
  p.setPen(QPen(colorops::at(s.onSurface, 0.07), 1));
  for (int i = 1; i < _rowWidgets.size(); ++i) {
    const double y = _rowWidgets[i]->geometry().top() + 0.5;
    p.drawLine(QPointF(14, y), QPointF(width() - 14, y));
  }
}

// ---- sign-out --------------------------------------------------------------------

LogoutErrorMessage::LogoutErrorMessage(Engine& engine, QWidget* parent) : QLabel(parent), _engine(engine) {
  setObjectName(QStringLiteral("logoutErrorMessage"));
  setWordWrap(true);
  setContentsMargins(0, 0, 0, 12);
  markLiveRegion(this);
  auto& users = engine.get<UserManager>();
  connect(&users, &UserManager::logoutErrorChanged, this, &LogoutErrorMessage::follow);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &LogoutErrorMessage::follow);
  follow();
}

void LogoutErrorMessage::follow() {
  const std::optional<QString>& error = _engine.get<UserManager>().logoutError();
  auto& themes = _engine.get<ThemeProvider>();
  setFont(themes.font(14));
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, themes.scheme().error);
  setPalette(pal);
  const QString was = text();
  setText(error.value_or(QString()));
  setVisible(error.has_value() && !error->isEmpty());
  if (was != text()) {
    // A live region: assistive technology reads the new reason out.
    setAccessibleName(text());
    if (!text().isEmpty()) announceLiveRegion(this);
  }
}

account_ui::PanelPrimaryButton* logoutButton(Engine& engine, QWidget* parent, std::function<void()> signedOut) {
  auto* button = new account_ui::PanelPrimaryButton(engine, QStringLiteral("退出登录"), parent);
  button->setObjectName(QStringLiteral("logoutButton"));
  button->setFill(engine.get<ThemeProvider>().scheme().error);
  auto& users = engine.get<UserManager>();
  button->setBusy(users.isLoggingOut());
  QObject::connect(&users, &UserManager::loggingOutChanged, button, [button](bool busy) { button->setBusy(busy); });
  QObject::connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, button,
                   [&engine, button] { button->setFill(engine.get<ThemeProvider>().scheme().error); });
  QObject::connect(button, &QPushButton::clicked, button, [&engine, signedOut] {
    auto& users = engine.get<UserManager>();
    if (users.isLoggingOut()) return;
    users.logout().then([signedOut](bool done) {
      // A failed sign-out tells its reason through LogoutErrorMessage.
      if (done && signedOut) signedOut();
    });
  });
  return button;
}
