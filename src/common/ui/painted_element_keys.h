#pragma once

#include "common/ui/painted_rows_accessible.h"

#include <QObject>

#include <functional>

class QWidget;

// Makes the pressable painted elements of `surface` (tiles, cells a screen reader
// already hears) stops of the keys: Tab brings the focus to the widget, the arrow
// keys and Home/End move between its elements, Return and Space press the current
// one, and a ring stands on it while the widget has the focus.
class PaintedElementKeys final : public QObject {
 public:
  using Elements = std::function<QList<PaintedElement>()>;
  // `reveal`, when given, scrolls an element the keys moved to into view (a strip).
  using Reveal = std::function<void(const QRect& element)>;
  PaintedElementKeys(QWidget* surface, Elements elements, Reveal reveal = {});
  // The current element among the pressable ones, counted from 0.
  [[nodiscard]] int current() const { return _current; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] QList<PaintedElement> pressable() const;
  void moveTo(int index);
  void placeRing();

  QWidget* _surface;
  Elements _elements;
  Reveal _reveal;
  int _current = 0;
  QWidget* _ring;
};
