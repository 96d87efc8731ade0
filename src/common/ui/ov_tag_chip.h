#pragma once

#include "common/ui/ov_widget.h"

#include <functional>

class QPainter;

// Paints a tag chip in `box`: the colour as a tint (12 %, 15 % in the dark theme;
// 22 % and 26 % when selected) inside a 0.8 px border of it (28 %, 60 % when
// selected), corner radius 8, and the text in the colour, cut to fit.
void paintOvTagChip(QPainter& p, const QRectF& box, const QString& text, const QColor& color, bool selected, bool dark,
                    const QFont& font, double paddingX = 8);

// A small rounded chip with a tag on one line in its colour, over a light tint
// of the colour with a thin border; tappable when it has a tap routine (then a
// screen reader hears a button that is selected or not).
class OvTagChip : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    bool compact = false;
    bool selected = false;
    bool ellipsis = false;  // cut a long tag with "…" at the maximum width; else the chip grows
    std::function<void()> onTap;
  };

  OvTagChip(Engine& engine, const QString& tag, const QColor& color, Options options, QWidget* parent = nullptr);

  void setTag(const QString& tag);
  void setColor(const QColor& color);
  void setSelected(bool selected);
  [[nodiscard]] const QString& tag() const { return _tag; }
  [[nodiscard]] const QColor& color() const { return _color; }
  [[nodiscard]] bool isSelected() const { return _options.selected; }
  [[nodiscard]] bool isTappable() const { return bool(_options.onTap); }
  [[nodiscard]] QString shownText() const;
  // The tint and border of the chip in this theme, as drawn.
  [[nodiscard]] QColor fillColor() const;
  [[nodiscard]] QColor borderColor() const;
  void tap();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] QFont chipFont() const;

  QString _tag;
  QColor _color;
  Options _options;
};
