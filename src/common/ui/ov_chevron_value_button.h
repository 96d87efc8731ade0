#pragma once

#include <QPushButton>

class Engine;
class OvElidedLabel;
class QLabel;

// The value end of a form row that opens a chooser (a repeat rule, say): the
// text on one line against the end, cut with "…" where the row has no room for
// it, then a chevron icon; the whole of it is one button. It asks for the width
// of its text and chevron (at most its maximum width) and gives way down to the
// chevron alone, so a long value never widens its row. Colours follow the theme.
class OvChevronValueButton final : public QPushButton {
  Q_OBJECT

 public:
  explicit OvChevronValueButton(Engine& engine, QWidget* parent = nullptr);

  void setValueText(const QString& text);
  [[nodiscard]] QString valueText() const;
  // The value as painted: the whole text, or its start and "…".
  [[nodiscard]] QString shownText() const;
  [[nodiscard]] OvElidedLabel* valueLabel() const { return _value; }
  [[nodiscard]] QLabel* chevron() const { return _chevron; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 private:
  void applyTheme();

  Engine& _engine;
  OvElidedLabel* _value;
  QLabel* _chevron;
};
