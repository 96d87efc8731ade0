#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Engine;

// A popover shown beside a view: a rounded card of a given size next to its
// anchor (to the right of it, vertically aligned with its top and kept inside the
// window), with a tinted barrier over the window. A click outside closes it, as
// does Escape; `closed` runs once when it has gone. With a shadow it casts it
// into a transparent margin around the card, which leaves the card where it
// would be without one and counts as outside it. Where nothing composites
// translucent windows it is an opaque window cut to its rounded shape, with no
// shadow and no margin.
class OvAnchoredPopover final : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QColor background;
    QColor barrier = Qt::transparent;
    double radius = 14;
    int width = 300;
    std::optional<int> height;  // none: the content's height
    QColor border = Qt::transparent;
    double borderWidth = 0;
    // A soft shadow under the card (ovpaint::shadow); none by default.
    struct Shadow {
      QColor color;
      double offsetY = 0;
      double blur = 0;
    };
    std::optional<Shadow> shadow;
    // While it answers true, a click outside leaves the popover open (a modal
    // step inside it, such as a recording, is under way).
    std::function<bool()> staysOpen;
    // It fades in over this long, with its barrier (at once without animations).
    int transitionMs = 0;
  };

  OvAnchoredPopover(Engine& engine, QWidget* anchor, QWidget* content, Options options,
                    std::function<void()> closed = {});
  ~OvAnchoredPopover() override;

  // Shows it next to the anchor; the popover deletes itself when closed.
  void popup();
  [[nodiscard]] QWidget* content() const { return _content; }
  [[nodiscard]] const Options& options() const { return _options; }
  // The card inside the window: all of it but the shadow's margin.
  [[nodiscard]] QRect cardRect() const;
  // The popover currently open on top of the window of `widget`, if any.
  [[nodiscard]] static OvAnchoredPopover* openOn(const QWidget* widget);

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void hideEvent(QHideEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  Engine& _engine;
  QPointer<QWidget> _anchor;
  QPointer<QWidget> _window;
  QWidget* _content;
  Options _options;
  std::function<void()> _closed;
  QPointer<QWidget> _barrier;
  bool _composited = true;
  int _shadowMargin = 0;
};
