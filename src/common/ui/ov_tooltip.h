#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QColor>

#include <functional>
#include <optional>

class Engine;

// What a tooltip shows: an optional bold title over the message.
struct OvTooltipText {
  QString title;
  QString message;
  [[nodiscard]] bool isEmpty() const { return title.isEmpty() && message.isEmpty(); }
  // The rich text shown: the title in bold, a line break and the message when both are there.
  [[nodiscard]] QString html() const;
};

// A card look of its own for a tooltip that does not take the theme's: its fill
// and text colour, corner radius, padding on every side, and how far it stands
// from the control's centre, above it by preference.
struct OvTooltipLook {
  QColor fill;
  QColor textColor;
  double radius = 8;
  double padding = 10;
  double gap = 16;
  bool operator==(const OvTooltipLook&) const = default;
};

// The floating tooltip card, drawn in the engine's tooltip theme; never takes the pointer.
// Where nothing composites translucent windows it has no shadow and is cut to its card.
class OvTooltipPopup final : public QWidget {
  Q_OBJECT

 public:
  OvTooltipPopup(Engine& engine, QWidget* parent);
  // Shown beside `targetGlobal` in the theme's look, or in `look` when given.
  void showFor(const OvTooltipText& text, const QRect& targetGlobal, const QRect& windowGlobal,
               const std::optional<OvTooltipLook>& look = std::nullopt);
  [[nodiscard]] const OvTooltipText& text() const { return _text; }
  // The look the card is drawn in (the theme's, unless one was given).
  [[nodiscard]] OvTooltipLook look() const;
  // The card itself, in global coordinates (the window without its shadow).
  [[nodiscard]] QRect cardGeometry() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  [[nodiscard]] int shadowMargin() const;

  Engine& _engine;
  bool _composited = true;
  OvTooltipText _text;
  std::optional<OvTooltipLook> _look;
  QSize _textSize;
};

// Hover tooltips for a control: shown 500 ms after the pointer rests on it (or on
// one of its regions, see `setRegionText`), hidden 100 ms after it leaves, or at a
// press. Tooltips stay off under a widget whose scope switched them off
// (`setScopeEnabled`), while the app is not active, and while the control is hidden.
class OvTooltip final : public QObject {
  Q_OBJECT

 public:
  OvTooltip(Engine& engine, QWidget* target, OvTooltipText text = {});

  // Convenience: a plain-message tooltip owned by `target`.
  static OvTooltip* install(Engine& engine, QWidget* target, const QString& message, const QString& title = {});

  void setText(OvTooltipText text);
  // How long the pointer rests before the tooltip shows (the theme's wait unless set).
  void setWaitMs(int ms) { _showTimer.setInterval(ms); }
  [[nodiscard]] int waitMs() const { return _showTimer.interval(); }
  // Keeps the message out of the control's accessibility description (where
  // it stands otherwise, for a control whose label does not say it).
  void setExcludeFromSemantics(bool exclude);
  [[nodiscard]] const OvTooltipText& text() const { return _text; }
  // A tooltip per region of the control: given a local point, the text and the
  // rectangle it belongs to (empty text: none there).
  void setRegionText(std::function<std::pair<OvTooltipText, QRect>(QPoint)> regionText) {
    _regionText = std::move(regionText);
  }
  [[nodiscard]] bool isShowing() const;
  [[nodiscard]] OvTooltipPopup* popup() const { return _popup; }

  // The tooltip scope: tooltips of every control below `scope` follow `enabled`.
  static void setScopeEnabled(QWidget* scope, bool enabled);
  // Only while the app is in the foreground (active), within an enabled scope.
  [[nodiscard]] static bool allowedFor(const QWidget* target);
  // Another app in front (inactive), hidden or suspended: no tooltips.
  [[nodiscard]] static bool allowedIn(Qt::ApplicationState state) { return state == Qt::ApplicationActive; }

  // Shows at once (tests and keyboard focus), if allowed.
  void showNow(QPoint localPos);
  void hide();

  // The app's tooltip card for a painted part of `target`, for a view's own
  // tooltip-event handler (in place of QToolTip::showText): shown at once for the
  // part `region` (local to `target`; empty: a small square round the pointer),
  // hidden when the pointer leaves it or the control, at a press or a wheel turn.
  static void showText(Engine& engine, QWidget* target, QPoint globalPos, const QString& text, QRect region = {});
  // The same with a title shown semi-bold over the message.
  static void showText(Engine& engine, QWidget* target, QPoint globalPos, const OvTooltipText& text, QRect region = {});
  // The same in a look of its own.
  static void showText(Engine& engine, QWidget* target, QPoint globalPos, const OvTooltipText& text, QRect region,
                       const OvTooltipLook& look);
  static void hideText(QWidget* target);
  [[nodiscard]] static OvTooltipPopup* shownText(const QWidget* target);  // the card shown by showText, or null

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Engine& _engine;
  QWidget* _target;
  OvTooltipText _text;
  std::function<std::pair<OvTooltipText, QRect>(QPoint)> _regionText;
  QPointer<OvTooltipPopup> _popup;
  QTimer _showTimer;
  QTimer _hideTimer;
  QPoint _lastPos;
  bool _excludeFromSemantics = false;
  QString _describedAs;  // the description this tooltip gave its control
  void describeTarget();
};

// Gives the plain tooltips of `window` (QWidget::setToolTip on its controls and on
// the popups opened from them) the app's tooltip look and timing: a control with
// a tooltip gets an OvTooltip on the pointer's first visit, which then follows
// the control's tooltip text. Controls that have an OvTooltip of their own keep it.
class OvPlainTooltips final : public QObject {
  Q_OBJECT

 public:
  explicit OvPlainTooltips(Engine& engine);
  ~OvPlainTooltips() override;
  void adopt(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] bool covers(const QWidget* widget) const;
  Engine& _engine;
  QList<QPointer<QWidget>> _windows;
};
