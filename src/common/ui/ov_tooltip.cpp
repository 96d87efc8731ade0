#include "common/ui/ov_tooltip.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "platform/x11_compositing.h"
#include "utils/color_ops.h"
#include "utils/text_line_height.h"

#include <QEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

namespace {
const char* kScopeProperty = "ovTooltipScopeEnabled";

QTextDocument* layoutText(const OvTooltipText& text, const QFont& font, const QColor& color, double maxWidth,
                          QObject* parent) {
  auto* doc = new QTextDocument(parent);
  doc->setDefaultFont(font);
  doc->setDocumentMargin(0);
  doc->setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(color.name(QColor::HexArgb)));
  doc->setHtml(QStringLiteral("<body style=\"%1\">").arg(ovLineHeightCss(150, font)) + text.html() + QStringLiteral("</body>"));
  doc->setTextWidth(-1);
  if (doc->idealWidth() > maxWidth) doc->setTextWidth(maxWidth);
  return doc;
}
}  // namespace

QString OvTooltipText::html() const {
  const QString m = message.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
  if (title.isEmpty()) return m;
  const QString t = QStringLiteral("<span style=\"font-weight:600\">") + title.toHtmlEscaped() + QStringLiteral("</span>");
  return message.isEmpty() ? t : t + QStringLiteral("<br>") + m;
}

OvTooltipPopup::OvTooltipPopup(Engine& engine, QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), _engine(engine),
      _composited(engine.get<X11Compositing>().isActive()) {
  if (_composited) setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_ShowWithoutActivating);
}

void OvTooltipPopup::showFor(const OvTooltipText& text, const QRect& target, const QRect& window,
                             const std::optional<OvTooltipLook>& look) {
  _text = text;
  _look = look;
  const OvTooltipTheme& t = _engine.get<ThemeProvider>().theme().tooltip;
  const OvTooltipLook l = this->look();
  const double padH = look ? l.padding : t.paddingH;
  const double padV = look ? l.padding : t.paddingV;
  const QFont font = _engine.get<ThemeProvider>().font(t.text);
  std::unique_ptr<QTextDocument> doc(layoutText(text, font, l.textColor, t.maxWidth - 2 * padH, nullptr));
  _textSize = doc->size().toSize();
  const int shadow = shadowMargin();
  const QSize card(_textSize.width() + int(2 * padH), _textSize.height() + int(2 * padV));
  resize(card + QSize(2 * shadow, 2 * shadow));
  if (!_composited) setMask(ovpaint::roundedRegion(rect(), l.radius));
  // Above the control by preference, below when there is no room above.
  const int centreY = target.center().y();
  int top = centreY - int(l.gap) - card.height();
  if (top < window.top() + t.windowMargin) top = centreY + int(l.gap);
  int left = target.center().x() - card.width() / 2;
  left = qBound(window.left() + int(t.windowMargin), left,
                qMax(window.left() + int(t.windowMargin), window.right() - int(t.windowMargin) - card.width()));
  move(left - shadow, top - shadow);
  show();
  raise();
  update();
}

OvTooltipLook OvTooltipPopup::look() const {
  if (_look) return *_look;
  const OvTooltipTheme& t = _engine.get<ThemeProvider>().theme().tooltip;
  return OvTooltipLook{.fill = t.background, .textColor = t.text.color, .radius = t.radius, .padding = t.paddingH,
                       .gap = t.verticalOffset};
}

QRect OvTooltipPopup::cardGeometry() const {
  const int m = shadowMargin();
  return geometry().adjusted(m, m, -m, -m);
}

int OvTooltipPopup::shadowMargin() const {
  return _composited ? int(_engine.get<ThemeProvider>().theme().tooltip.shadowBlur) : 0;
}

void OvTooltipPopup::paintEvent(QPaintEvent*) {
  const OvTooltipTheme& t = _engine.get<ThemeProvider>().theme().tooltip;
  const OvTooltipLook l = look();
  const double padH = _look ? l.padding : t.paddingH;
  const double padV = _look ? l.padding : t.paddingV;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double inset = shadowMargin();
  const QRectF card = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // Cut by its mask: the card colour under the whole window leaves no edge pixel black.
  if (!_composited) p.fillRect(rect(), colorops::opaque(l.fill));
  // A soft shadow: a few widening translucent layers, offset downward.
  for (int i = _composited ? 4 : 0; i >= 1; --i) {
    QColor s = t.shadow;
    s.setAlphaF(s.alphaF() * 0.25);
    p.setPen(Qt::NoPen);
    p.setBrush(s);
    const double grow = i * t.shadowBlur / 8.0;
    p.drawRoundedRect(card.translated(0, t.shadowOffsetY).adjusted(-grow, -grow, grow, grow), l.radius + grow,
                      l.radius + grow);
  }
  p.setBrush(l.fill);
  // A card in a look of its own is its fill alone, without the theme's border.
  if (_look) p.setPen(Qt::NoPen);
  else p.setPen(QPen(t.border, t.borderWidth));
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), l.radius, l.radius);
  const QFont font = _engine.get<ThemeProvider>().font(t.text);
  std::unique_ptr<QTextDocument> doc(layoutText(_text, font, l.textColor, t.maxWidth - 2 * padH, nullptr));
  p.translate(card.left() + padH, card.top() + padV);
  doc->drawContents(&p);
}

OvTooltip::OvTooltip(Engine& engine, QWidget* target, OvTooltipText text)
    : QObject(target), _engine(engine), _target(target), _text(std::move(text)) {
  const OvTooltipTheme& t = engine.get<ThemeProvider>().theme().tooltip;
  _showTimer.setSingleShot(true);
  _showTimer.setInterval(t.waitMs);
  _hideTimer.setSingleShot(true);
  _hideTimer.setInterval(t.exitMs);
  connect(&_showTimer, &QTimer::timeout, this, [this] { showNow(_lastPos); });
  connect(&_hideTimer, &QTimer::timeout, this, &OvTooltip::hide);
  target->setAttribute(Qt::WA_Hover);
  target->installEventFilter(this);
  describeTarget();
}

void OvTooltip::setText(OvTooltipText text) {
  _text = std::move(text);
  describeTarget();
}

void OvTooltip::setExcludeFromSemantics(bool exclude) {
  _excludeFromSemantics = exclude;
  describeTarget();
}

void OvTooltip::describeTarget() {
  // A description the control was given by its screen stays.
  const QString current = _target->accessibleDescription();
  if (!current.isEmpty() && current != _describedAs) return;
  // A message that only repeats the control's name is not read out twice.
  const bool repeatsName = _text.message == _target->accessibleName();
  _describedAs = _excludeFromSemantics || repeatsName ? QString() : _text.message;
  _target->setAccessibleDescription(_describedAs);
}

OvTooltip* OvTooltip::install(Engine& engine, QWidget* target, const QString& message, const QString& title) {
  return new OvTooltip(engine, target, OvTooltipText{title, message});
}

bool OvTooltip::isShowing() const { return _popup && _popup->isVisible(); }

void OvTooltip::setScopeEnabled(QWidget* scope, bool enabled) { scope->setProperty(kScopeProperty, enabled); }

bool OvTooltip::allowedFor(const QWidget* target) {
  if (!target->isVisible()) return false;
  if (!allowedIn(QGuiApplication::applicationState())) return false;
  for (const QWidget* w = target; w; w = w->parentWidget()) {
    const QVariant v = w->property(kScopeProperty);
    if (v.isValid() && !v.toBool()) return false;
  }
  return true;
}

void OvTooltip::showNow(QPoint localPos) {
  OvTooltipText text = _text;
  QRect region = _target->rect();
  if (_regionText) {
    auto [t, r] = _regionText(localPos);
    text = t;
    region = r;
  }
  if (text.isEmpty() || !allowedFor(_target)) {
    hide();
    return;
  }
  if (!_popup) _popup = new OvTooltipPopup(_engine, _target->window());
  const QRect targetGlobal(_target->mapToGlobal(region.topLeft()), region.size());
  const QWidget* window = _target->window();
  _popup->showFor(text, targetGlobal, QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
}

void OvTooltip::hide() {
  _showTimer.stop();
  _hideTimer.stop();
  if (_popup) _popup->hide();
}

bool OvTooltip::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _target) return false;
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
      _lastPos = static_cast<QHoverEvent*>(event)->position().toPoint();
      _hideTimer.stop();
      if (isShowing() && _regionText) {
        // Moving onto another region swaps the text without waiting again.
        if (_regionText(_lastPos).first.html() != _popup->text().html()) showNow(_lastPos);
      } else if (!isShowing()) {
        _showTimer.start();
      }
      break;
    }
    case QEvent::HoverLeave:
      _showTimer.stop();
      if (isShowing()) _hideTimer.start();
      break;
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
      hide();
      break;
    case QEvent::ToolTip:
      return true;  // the toolkit's own tooltip is replaced by ours
    default:
      break;
  }
  return false;
}

namespace {
const char* kAdoptedName = "ov_plain_tooltip";
}  // namespace

OvPlainTooltips::OvPlainTooltips(Engine& engine) : _engine(engine) { qApp->installEventFilter(this); }

OvPlainTooltips::~OvPlainTooltips() {
  if (qApp) qApp->removeEventFilter(this);
}

void OvPlainTooltips::adopt(QWidget* window) {
  if (window && !_windows.contains(window)) _windows << window;
}

bool OvPlainTooltips::covers(const QWidget* widget) const {
  // Across popups too: a menu's parent is the control that opened it.
  for (const QWidget* w = widget; w; w = w->parentWidget())
    for (const auto& window : _windows)
      if (window == w) return true;
  return false;
}

bool OvPlainTooltips::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::Enter && type != QEvent::ToolTip && type != QEvent::ToolTipChange) || !watched->isWidgetType())
    return false;
  auto* widget = static_cast<QWidget*>(watched);
  auto* adopted = widget->findChild<OvTooltip*>(QString::fromLatin1(kAdoptedName), Qt::FindDirectChildrenOnly);
  if (adopted) {
    if (type == QEvent::ToolTipChange) adopted->setText(OvTooltipText{{}, widget->toolTip()});
    return false;  // its own filter takes the toolkit's tooltip event
  }
  if (widget->toolTip().isEmpty() || widget->findChild<OvTooltip*>(QString(), Qt::FindDirectChildrenOnly) ||
      !covers(widget))
    return false;
  adopted = new OvTooltip(_engine, widget, OvTooltipText{{}, widget->toolTip()});
  adopted->setObjectName(QString::fromLatin1(kAdoptedName));
  if (type == QEvent::ToolTip) {
    // The pointer already rests on it: show the app's tooltip in place of the toolkit's.
    adopted->showNow(static_cast<QHelpEvent*>(event)->pos());
    return true;
  }
  return false;
}

namespace ov_tooltip_detail {

// The card of OvTooltip::showText on one control, and when it goes.
class RegionTooltip final : public QObject {
 public:
  RegionTooltip(Engine& engine, QWidget* target) : QObject(target), _engine(engine), _target(target) {
    setObjectName(QStringLiteral("ov_region_tooltip"));
    target->installEventFilter(this);
    // As the toolkit's tooltip does, it does not stay for ever over a resting pointer.
    _expiry.setSingleShot(true);
    _expiry.setInterval(10000);
    connect(&_expiry, &QTimer::timeout, this, &RegionTooltip::hide);
  }
  void show(QPoint globalPos, const OvTooltipText& text, QRect region, const std::optional<OvTooltipLook>& look) {
    if (text.isEmpty() || !OvTooltip::allowedFor(_target)) return hide();
    const QPoint local = _target->mapFromGlobal(globalPos);
    _region = region.isEmpty() ? QRect(local - QPoint(8, 8), QSize(16, 16)) : region;
    if (!_popup) _popup = new OvTooltipPopup(_engine, _target->window());
    const QRect targetGlobal(_target->mapToGlobal(_region.topLeft()), _region.size());
    const QWidget* window = _target->window();
    _popup->showFor(text, targetGlobal, QRect(window->mapToGlobal(QPoint(0, 0)), window->size()), look);
    _expiry.start();
  }
  void hide() {
    if (_popup) _popup->hide();
  }
  [[nodiscard]] OvTooltipPopup* shown() const { return _popup && _popup->isVisible() ? _popup.data() : nullptr; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseMove:  // where the control tracks the pointer
        if (!_region.contains(static_cast<QMouseEvent*>(event)->position().toPoint())) hide();
        break;
      case QEvent::Leave:
      case QEvent::Hide:
      case QEvent::MouseButtonPress:
      case QEvent::Wheel:
      case QEvent::WindowDeactivate:
        hide();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  Engine& _engine;
  QWidget* _target;
  QRect _region;
  QPointer<OvTooltipPopup> _popup;
  QTimer _expiry;
};

RegionTooltip* regionTooltip(const QWidget* target) {
  return target->findChild<RegionTooltip*>(QStringLiteral("ov_region_tooltip"), Qt::FindDirectChildrenOnly);
}

}  // namespace ov_tooltip_detail

void OvTooltip::showText(Engine& engine, QWidget* target, QPoint globalPos, const QString& text, QRect region) {
  showText(engine, target, globalPos, OvTooltipText{.message = text}, region);
}

namespace {
void showRegionText(Engine& engine, QWidget* target, QPoint globalPos, const OvTooltipText& text, QRect region,
                    const std::optional<OvTooltipLook>& look) {
  auto* tip = ov_tooltip_detail::regionTooltip(target);
  if (!tip) tip = new ov_tooltip_detail::RegionTooltip(engine, target);
  tip->show(globalPos, text, region, look);
}
}  // namespace

void OvTooltip::showText(Engine& engine, QWidget* target, QPoint globalPos, const OvTooltipText& text, QRect region) {
  showRegionText(engine, target, globalPos, text, region, std::nullopt);
}

void OvTooltip::showText(Engine& engine, QWidget* target, QPoint globalPos, const OvTooltipText& text, QRect region,
                         const OvTooltipLook& look) {
  showRegionText(engine, target, globalPos, text, region, look);
}

void OvTooltip::hideText(QWidget* target) {
  if (auto* tip = ov_tooltip_detail::regionTooltip(target)) tip->hide();
}

OvTooltipPopup* OvTooltip::shownText(const QWidget* target) {
  auto* tip = ov_tooltip_detail::regionTooltip(target);
  return tip ? tip->shown() : nullptr;
}
