#include "note/ui/note_editor_controls.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_compact_toolbar_button.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tag_chip.h"
#include "common/ui/ov_tooltip.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QPainter>
#include <QPainterPath>

void paintNoteFolderIcon(QPainter& p, const QRectF& r, const QColor& color) {
  p.save();
  p.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double w = r.width(), h = r.height();
  QPainterPath path;
  path.moveTo(r.left() + 0.08 * w, r.top() + 0.25 * h);
  path.lineTo(r.left() + 0.4 * w, r.top() + 0.25 * h);
  path.lineTo(r.left() + 0.5 * w, r.top() + 0.37 * h);
  path.lineTo(r.left() + 0.92 * w, r.top() + 0.37 * h);
  path.lineTo(r.left() + 0.92 * w, r.top() + 0.8 * h);
  path.lineTo(r.left() + 0.08 * w, r.top() + 0.8 * h);
  path.closeSubpath();
  p.drawPath(path);
  p.restore();
}

// ---- drop-down face ----

NoteToolbarDropdown::NoteToolbarDropdown(Engine& engine, const QString& tooltip, QColor color, int height,
                                         QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _color(color), _height(height) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tooltip);
  OvTooltip::install(engine, this, tooltip);
  setFixedSize(sizeHint());
}

QSize NoteToolbarDropdown::sizeHint() const { return {38 + 26, _height}; }

void NoteToolbarDropdown::setLabel(const QString& label) {
  setText(label);
  setAccessibleDescription(label);
  update();
}

void NoteToolbarDropdown::setIconName(const QString& icon) {
  _icon = icon;
  update();
}

void NoteToolbarDropdown::setActive(bool active) {
  _active = active;
  update();
}

void NoteToolbarDropdown::setColor(const QColor& color) {
  _color = color;
  update();
}

void NoteToolbarDropdown::enterEvent(QEnterEvent*) { _hovered = true, update(); }
void NoteToolbarDropdown::leaveEvent(QEvent*) { _hovered = false, update(); }

void NoteToolbarDropdown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const OvCompactFace face =
      ovCompactToolbarFace(_color, {!isEnabled(), isDown(), hasFocus(), _hovered, _active, true});
  const double fh = ovCompactFaceHeight(height());
  const QRectF r(4, (height() - fh) / 2, width() - 8.0, fh);
  ovpaint::roundedRect(p, r, 8, face.fill, face.border, 1);
  const QRectF content(r.left() + 6, r.top(), r.width() - 26, r.height());
  if (!_icon.isEmpty()) {
    paintOvIcon(p, OvIconSource(_icon), QRectF(content.center().x() - 9, content.center().y() - 9, 18, 18), _color);
  } else {
    p.setPen(_color);
    p.setFont(_engine.get<ThemeProvider>().font(13, _active ? 700 : 500));
    p.drawText(content, Qt::AlignVCenter | Qt::AlignHCenter, text());
  }
  paintOvIcon(p, OvIconSource(QStringLiteral("arrow_drop_down")), QRectF(r.right() - 22, height() / 2.0 - 9, 18, 18),
              colorops::at(_color, 0.8));
}

// ---- colour tool ----

NoteColorTool::NoteColorTool(Engine& engine, const QString& icon, const QString& tooltip, QColor color, bool background,
                             int size, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _color(color), _background(background), _size(size) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tooltip);
  OvTooltip::install(engine, this, tooltip);
  setFixedSize(size, size);
}

void NoteColorTool::setValue(std::optional<QColor> value) {
  _value = value;
  setAccessibleDescription(value ? value->name(QColor::HexArgb) : QString());
  update();
}

void NoteColorTool::setColor(const QColor& color) {
  _color = color;
  update();
}

void NoteColorTool::enterEvent(QEnterEvent*) { _hovered = true, update(); }
void NoteColorTool::leaveEvent(QEvent*) { _hovered = false, update(); }

void NoteColorTool::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const OvCompactFace face = ovCompactToolbarFace(_color, {false, isDown(), false, _hovered, _value.has_value(), false});
  const double fh = ovCompactFaceHeight(height());
  ovpaint::roundedRect(p, QRectF(4, (height() - fh) / 2, width() - 8.0, fh), 8, face.fill, face.border, 1);
  const QColor iconColor = !_background && _value ? *_value : _color;
  paintOvIcon(p, OvIconSource(_icon), QRectF(width() / 2.0 - 9, height() / 2.0 - 12, 18, 18), iconColor);
  const QRectF bar(width() / 2.0 - 8, height() / 2.0 + 8, 16, 3.5);
  if (_value) {
    ovpaint::roundedRect(p, bar, 1.5, *_value);
  } else if (_background) {
    ovpaint::roundedRect(p, bar, 1.5, Qt::transparent, colorops::at(_color, 0.3), 1);
  } else {
    ovpaint::roundedRect(p, bar, 1.5, _color);
  }
}

// ---- status-bar button ----

NoteStatusButton::NoteStatusButton(Engine& engine, IconPainter icon, QColor color, QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _icon(std::move(icon)), _color(color) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(40);
  setMaximumWidth(220);
}

void NoteStatusButton::setColor(const QColor& color) {
  _color = color;
  update();
}

void NoteStatusButton::setLabel(const QString& label, const QString& tooltip) {
  setText(label);
  setAccessibleName(tooltip.isEmpty() ? label : tooltip);
  setToolTip(tooltip);
  updateGeometry();
  update();
}

QSize NoteStatusButton::sizeHint() const {
  const QFontMetrics metrics(_engine.get<ThemeProvider>().font(12, 500));
  return {std::min(220, 8 + 18 + 4 + metrics.horizontalAdvance(text()) + 10), 40};
}

void NoteStatusButton::enterEvent(QEnterEvent*) { _hovered = true, update(); }
void NoteStatusButton::leaveEvent(QEvent*) { _hovered = false, update(); }

void NoteStatusButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_hovered || isDown()) ovpaint::roundedRect(p, QRectF(rect()).adjusted(1, 4, -1, -4), 8, colorops::at(_color, 0.1));
  if (_icon) _icon(p, QRectF(8, height() / 2.0 - 9, 18, 18), _color);
  const QFont font = _engine.get<ThemeProvider>().font(12, 500);
  p.setFont(font);
  p.setPen(_color);
  const QRectF textRect(30, 0, width() - 38, height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(textRect.width())));
}

// ---- app-bar meta action ----

NoteAppBarMetaAction::NoteAppBarMetaAction(Engine& engine, const QString& icon, Labels labels, bool ellipsis,
                                           QWidget* parent)
    : QAbstractButton(parent),
      _icon(icon),
      _labels(std::move(labels)),
      _chip(new OvTagChip(engine, {}, Qt::black, {.ellipsis = ellipsis}, this)),
      _tooltip(OvTooltip::install(engine, this, {})) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // The chip is the button's face: the button takes the clicks.
  _chip->setAttribute(Qt::WA_TransparentForMouseEvents);
  refresh();
}

QString NoteAppBarMetaAction::label() const { return _value.isEmpty() ? _labels.withoutValue : _labels.withValue; }

QString NoteAppBarMetaAction::tooltipText() const {
  return _value.isEmpty() ? label() : label() + QStringLiteral("：") + _value;
}

void NoteAppBarMetaAction::setValue(const QString& value) {
  if (value == _value && _chip->tag() == value) return;
  _value = value;
  refresh();
}

void NoteAppBarMetaAction::setColors(const QColor& foreground, const QColor& chip) {
  _foreground = foreground;
  _chip->setColor(chip);
  update();
}

void NoteAppBarMetaAction::setChipMaxWidth(int width) {
  if (width == _chipMaxWidth) return;
  _chipMaxWidth = width;
  refresh();
}

void NoteAppBarMetaAction::refresh() {
  _chip->setTag(_value);
  _chip->setVisible(!_value.isEmpty());
  _tooltip->setText({{}, tooltipText()});
  setAccessibleName(_value.isEmpty() ? label() : label() + QStringLiteral("，") + _value);
  updateGeometry();
  resizeEvent(nullptr);
  update();
}

QSize NoteAppBarMetaAction::sizeHint() const {
  if (_value.isEmpty()) return {44, 44};
  return {std::max(44, std::min(_chip->sizeHint().width(), _chipMaxWidth) + 8), 44};
}

void NoteAppBarMetaAction::resizeEvent(QResizeEvent*) {
  const int w = std::min({_chip->sizeHint().width(), _chipMaxWidth, std::max(0, width() - 8)});
  const int h = _chip->sizeHint().height();
  _chip->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void NoteAppBarMetaAction::enterEvent(QEnterEvent*) { _hovered = true, update(); }
void NoteAppBarMetaAction::leaveEvent(QEvent*) { _hovered = false, update(); }

void NoteAppBarMetaAction::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_hovered || isDown() || hasFocus())
    ovpaint::roundedRect(p, QRectF(rect()).adjusted(2, 4, -2, -4), 10, colorops::at(_foreground, isDown() ? 0.14 : 0.08));
  if (_value.isEmpty())
    paintOvIcon(p, OvIconSource(_icon), QRectF(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20), _foreground);
}
