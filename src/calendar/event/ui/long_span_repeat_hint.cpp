#include "calendar/event/ui/long_span_repeat_hint.h"

#include "common/ui/accessible_role.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_paint.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

LongSpanRepeatHint::LongSpanRepeatHint(Engine& engine, QString message, bool converted, std::function<void()> action,
                                       QWidget* parent)
    : OvWidget(engine, parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 10, 10);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  _message = new QLabel(std::move(message), this);
  _message->setWordWrap(true);
  _message->setAccessibleName(_message->text());
  markLiveRegion(_message);
  _secondary = new QLabel(converted ? QStringLiteral("可在重复设置中指定总次数。")
                                    : QStringLiteral("按原日期范围自动设置总次数。"),
                          this);
  _secondary->setWordWrap(true);
  texts->addWidget(_message);
  texts->addWidget(_secondary);
  _button = new OvButton(engine, OvButton::Kind::text, converted ? QStringLiteral("设置次数") : QStringLiteral("改为每天"),
                         this);
  _button->setCursor(Qt::PointingHandCursor);
  connect(_button, &QPushButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
  row->addLayout(texts, 1);
  row->addWidget(_button, 0, Qt::AlignVCenter);
  applyStyle();
}

QString LongSpanRepeatHint::message() const { return _message->text(); }
QString LongSpanRepeatHint::secondaryText() const { return _secondary->text(); }

void LongSpanRepeatHint::applyStyle() {
  const ColorScheme& s = scheme();
  _message->setFont(uiFont(13, 500));
  _secondary->setFont(uiFont(12));
  QPalette mp = _message->palette();
  mp.setColor(QPalette::WindowText, s.onSurface);
  _message->setPalette(mp);
  QPalette sp = _secondary->palette();
  sp.setColor(QPalette::WindowText, s.onSurfaceVariant);
  _secondary->setPalette(sp);
  _button->setFontSize(13);
}

void LongSpanRepeatHint::themeChanged() {
  applyStyle();
  update();
}

void LongSpanRepeatHint::resizeEvent(QResizeEvent* event) {
  OvWidget::resizeEvent(event);
  // Phone layouts get a larger touch target.
  _button->setMinimumHeight(Utils::isPhoneLayout(window()->width()) ? 40 : 30);
}

void LongSpanRepeatHint::showEvent(QShowEvent* event) {
  OvWidget::showEvent(event);
  // Screen readers announce the message when the panel appears.
  announceLiveRegion(_message);
}

void LongSpanRepeatHint::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, colorops::at(s.primaryContainer, 0.35),
                       colorops::at(s.primary, 0.18), 1);
}
