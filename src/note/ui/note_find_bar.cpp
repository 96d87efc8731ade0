#include "note/ui/note_find_bar.h"

#include "common/ui/accessible_role.h"

#include "common/ui/ov_compact_toolbar_button.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

void NoteFindField::inputMethodEvent(QInputMethodEvent* event) {
  _composing = !event->preeditString().isEmpty();
  QLineEdit::inputMethodEvent(event);
}

void NoteFindField::keyPressEvent(QKeyEvent* event) {
  if (_composing) return QLineEdit::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Escape:
      Q_EMIT closeRequested();
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Q_EMIT stepRequested(event->modifiers().testFlag(Qt::ShiftModifier));
      event->accept();
      return;
    default: QLineEdit::keyPressEvent(event);
  }
}

NoteFindBar::NoteFindBar(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("note_find_bar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 4, 6, 4);
  row->setSpacing(4);
  _field = new NoteFindField(this);
  _field->setObjectName(QStringLiteral("note_find_input"));
  _field->setPlaceholderText(QStringLiteral("查找当前便签内容"));
  _field->setFrame(false);
  _field->setClearButtonEnabled(false);
  row->addWidget(_field, 1);
  _status = new QLabel(this);
  _status->setObjectName(QStringLiteral("note_find_status"));
  markLiveRegion(_status);
  row->addWidget(_status);
  const QColor fg = scheme().onSurface;
  _previous = new OvCompactToolbarButton(engine, OvIcon::chevronUp, QStringLiteral("上一项（Shift+Enter）"), fg, QSize(32, 32),
                                         [this] { Q_EMIT stepRequested(true); });
  _next = new OvCompactToolbarButton(engine, OvIcon::chevronDown, QStringLiteral("下一项（Enter）"), fg, QSize(32, 32),
                                     [this] { Q_EMIT stepRequested(false); });
  auto* close = new OvCompactToolbarButton(engine, OvIcon::close, QStringLiteral("关闭文内查找（Esc）"), fg, QSize(32, 32),
                                           [this] { Q_EMIT closeRequested(); });
  row->addWidget(_previous);
  row->addWidget(_next);
  row->addWidget(close);
  connect(_field, &QLineEdit::textEdited, this, &NoteFindBar::queryChanged);
  connect(_field, &NoteFindField::stepRequested, this, &NoteFindBar::stepRequested);
  connect(_field, &NoteFindField::closeRequested, this, &NoteFindBar::closeRequested);
  themeChanged();
  setStatus({}, false);
}

QString NoteFindBar::statusText() const { return _status->text(); }

void NoteFindBar::setStatus(const QString& text, bool hasMatches) {
  _status->setText(text);
  // The counter is a live region: a screen reader reads each new count out.
  if (_status->accessibleName() != text) {
    _status->setAccessibleName(text);
    if (!text.isEmpty()) announceLiveRegion(_status);
  }
  const bool none = !_field->text().isEmpty() && !hasMatches;
  QColor color = none ? scheme().error : scheme().onSurfaceVariant;
  _status->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
  _status->setFont(uiFont(12));
  _previous->setEnabled(hasMatches);
  _next->setEnabled(hasMatches);
}

void NoteFindBar::themeChanged() {
  QPalette palette = _field->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, scheme().onSurface);
  palette.setColor(QPalette::PlaceholderText, scheme().onSurfaceVariant);
  _field->setPalette(palette);
  _field->setFont(uiFont(14));
  update();
}

void NoteFindBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), scheme().surfaceContainerLow.isValid() ? scheme().surfaceContainerLow : scheme().surface);
}
