#pragma once

#include "common/ov_menu.h"
#include "common/ui/ov_widget.h"

#include <QPointer>

#include <functional>
#include <optional>

class QScrollArea;

// The app's one style of pop-up menu: sections with optional headings, icons,
// check marks, destructive entries in red and disabled entries. Keyboard: Up/Down,
// Enter, Escape. Where nothing composites translucent windows it drops its shadow
// and is an opaque window cut to its rounded frame.
class OvTween;

class OvStyledMenu final : public OvWidget {
  Q_OBJECT

 public:
  using Done = std::function<void(std::optional<QVariant>)>;
  struct Options {
    std::optional<double> width;  // exact width; else fits the entries (minWidth … maxWidth)
    double maxHeight = 480;
    double minWidth = 160;
    double maxWidth = 320;
    double padding = 6;  // space above the first and below the last entry
    double dividerHeight = 8;  // the row of the line between two sections
    // The ground, from the scheme at each paint; none: the surface.
    std::function<QColor(const ColorScheme&)> fill;
  };

  OvStyledMenu(Engine& engine, QWidget* context, QList<OvMenuSection> sections, Options options, Done done);

  // Opens with its top-left at `globalPos`, kept inside the context's window.
  void popupAt(QPoint globalPos);
  void choose(int entryIndex);  // index into entries(); a heading chooses its button; ignored for other headings and disabled items
  void dismiss();

  struct Entry {
    enum Kind { dividerRow, headingRow, itemRow, colorRow } kind;
    int section;
    int itemIndex;
    double top;
    double height;
  };
  [[nodiscard]] const QList<Entry>& entries() const { return _entries; }
  [[nodiscard]] const OvMenuItem* itemAt(int entryIndex) const;
  [[nodiscard]] int entryIndexOf(const QVariant& value) const;
  [[nodiscard]] QRect entryRect(int entryIndex) const;  // in menu coordinates (scrolling included)
  // The button at the end of a heading row (empty when it has none), in menu coordinates.
  [[nodiscard]] QRect headingActionRect(int entryIndex) const;
  // The dots of a colour row (the last one "+" when it offers one), in menu coordinates.
  [[nodiscard]] QList<QRect> colorDotRects(int entryIndex) const;
  // Chooses dot `dot` of the colour row at `entryIndex` (as a click does).
  void chooseColor(int entryIndex, int dot);
  [[nodiscard]] int highlighted() const { return _highlighted; }
  [[nodiscard]] double contentHeight() const { return _contentHeight; }
  // Where the list scrolls to bring the first checked entry into view, 30 % of
  // the free room above it; 0 when nothing is checked or everything fits.
  [[nodiscard]] int checkedScrollTarget() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  friend class OvStyledMenuBody;
  void finish(std::optional<QVariant> result);
  void moveHighlight(int step);
  [[nodiscard]] bool anyIcon() const;
  [[nodiscard]] const OvMenuHeadingAction* headingActionAt(int entryIndex) const;
  [[nodiscard]] QRectF headingAction(int entryIndex) const;  // in body coordinates
  [[nodiscard]] bool choosable(int entryIndex) const;
  [[nodiscard]] QList<QRectF> colorDots(int entryIndex) const;  // in body coordinates

  QWidget* _context;
  QList<OvMenuSection> _sections;
  Options _options;
  Done _done;
  QList<Entry> _entries;
  double _contentHeight = 0;
  int _highlighted = -1;
  int _keyedDot = 0;  // in a colour row the keys highlight: the dot Return picks
  bool _finished = false;
  bool _composited = true;
  double _frameInset = 0;  // room around the frame for its shadow
  QScrollArea* _scroll = nullptr;
  QWidget* _body = nullptr;
  OvTween* _scrollTween = nullptr;
};

// Entry points of the styled menu.
class ContextMenuHelper final {
 public:
  // A menu of sections at a point in global coordinates; `done` gets the chosen value or none.
  static OvStyledMenu* showStyledMenu(Engine& engine, QWidget* context, QList<OvMenuSection> sections,
                                      QPoint globalPos, OvStyledMenu::Done done, OvStyledMenu::Options options = {});
  // A context menu of callbacks at the pointer; the chosen callback runs after it closed.
  static OvStyledMenu* show(Engine& engine, QWidget* context, QPoint globalPos, QList<ContextMenuSection> sections,
                            std::function<void()> closed = {});
  // A menu at most 184 wide hung under `anchor`, its right edge on the anchor's.
  static OvStyledMenu* showAnchoredMenu(Engine& engine, QWidget* anchor, QList<OvMenuSection> sections,
                                        OvStyledMenu::Done done);
  // Width and left edge of an anchored menu for a window width and anchor rectangle (window coordinates).
  static std::pair<double, double> anchoredPlacement(double windowWidth, const QRectF& anchor, bool rightToLeft);
};
