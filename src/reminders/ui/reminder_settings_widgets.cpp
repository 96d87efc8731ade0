#include "reminders/ui/reminder_settings_widgets.h"

#include "common/ui/accessible_role.h"

#include "common/ov_panel_colors.h"
#include "common/ui/material_icon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ReminderSettingsRow::ReminderSettingsRow(Engine& engine, QString title, QWidget* trailing, std::function<void()> onTap,
                                         bool showDivider, QWidget* parent)
    : OvWidget(engine, parent), _title(std::move(title)), _trailing(trailing), _showDivider(showDivider) {
  setAccessibleName(_title);
  // The row's title is painted: its switch or value is named by it.
  if (_trailing && _trailing->accessibleName().isEmpty()) _trailing->setAccessibleName(_title);
  setAccessibleRole(this, QAccessible::Button, [this] { trigger(); });
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 0, 16, 0);
  layout->addStretch(1);
  if (_trailing) layout->addWidget(_trailing, 0, Qt::AlignVCenter);
  setMinimumHeight(52);
  setOnTap(std::move(onTap));
}

void ReminderSettingsRow::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(_onTap ? Qt::StrongFocus : Qt::NoFocus);
}

void ReminderSettingsRow::trigger() {
  if (_onTap) _onTap();
}

QSize ReminderSettingsRow::sizeHint() const { return {360, 52}; }

void ReminderSettingsRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& s = scheme();
  if (_showDivider) p.fillRect(QRectF(16, 0, width() - 32, 1), s.outlineVariant);
  if (showFocusRing()) p.fillRect(rect(), QColor(s.primary.red(), s.primary.green(), s.primary.blue(), 24));
  p.setFont(uiFont(15));
  p.setPen(s.onSurface);
  const int right = _trailing ? _trailing->geometry().left() - 12 : width() - 16;
  p.drawText(QRect(16, 0, right - 16, height()), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(_title, Qt::ElideRight, right - 16));
}

void ReminderSettingsRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) trigger();
}

void ReminderSettingsRow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) trigger();
  else OvWidget::keyPressEvent(event);
}

ReminderSettingsSection::ReminderSettingsSection(Engine& engine, const QList<ReminderSettingsRow*>& children,
                                                 std::optional<QString> footer, QWidget* parent)
    : OvWidget(engine, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 20);
  layout->setSpacing(6);
  _card = new QWidget(this);
  auto* rows = new QVBoxLayout(_card);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (ReminderSettingsRow* row : children) rows->addWidget(row);
  layout->addWidget(_card);
  _footer = new QLabel(this);
  _footer->setWordWrap(true);
  _footer->setContentsMargins(16, 0, 16, 0);
  _footer->setFont(uiFont(12));
  layout->addWidget(_footer);
  setFooter(std::move(footer));
}

void ReminderSettingsSection::setFooter(std::optional<QString> footer) {
  _footer->setVisible(footer.has_value());
  _footer->setText(footer.value_or(QString()));
  QPalette pal = _footer->palette();
  pal.setColor(QPalette::WindowText, scheme().onSurfaceVariant);
  _footer->setPalette(pal);
}

std::optional<QString> ReminderSettingsSection::footer() const {
  if (!_footer->isVisibleTo(const_cast<ReminderSettingsSection*>(this))) return std::nullopt;
  return _footer->text();
}

void ReminderSettingsSection::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(card, 14, 14);
  p.fillPath(path, OvPanelColors::mobileSectionCard(scheme()));
  p.setPen(QPen(OvPanelColors::mobileSectionCardBorder(scheme()), 1));
  p.drawPath(path);
}

ReminderSettingsValue::ReminderSettingsValue(Engine& engine, QString text, QWidget* parent)
    : OvWidget(engine, parent), _text(std::move(text)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ReminderSettingsValue::setText(QString text) {
  _text = std::move(text);
  updateGeometry();
  update();
}

QSize ReminderSettingsValue::sizeHint() const {
  const int textWidth = std::min(150, QFontMetrics(uiFont(14)).horizontalAdvance(_text));
  return {textWidth + 24, 24};
}

void ReminderSettingsValue::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(uiFont(14));
  p.setPen(scheme().onSurfaceVariant);
  const int textWidth = width() - 24;
  p.drawText(QRect(0, 0, textWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
             p.fontMetrics().elidedText(_text, Qt::ElideRight, std::min(150, textWidth)));
  paintMaterialIcon(p, QStringLiteral("chevron_right"), QRectF(width() - 20, (height() - 20) / 2.0, 20, 20),
                    scheme().onSurfaceVariant);
}
