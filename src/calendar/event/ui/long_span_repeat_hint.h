#pragma once

#include "common/ui/ov_widget.h"

#include <functional>

class OvButton;
class QLabel;

// The panel the editors show above the repeat setting of an item that runs
// over many days: the message, a secondary line and one button. Before the
// conversion the button turns the item into a daily repeat; after it, it
// opens the repeat picker to set the count.
class LongSpanRepeatHint final : public OvWidget {
  Q_OBJECT

 public:
  LongSpanRepeatHint(Engine& engine, QString message, bool converted, std::function<void()> action,
                     QWidget* parent = nullptr);

  [[nodiscard]] QString message() const;
  [[nodiscard]] QString secondaryText() const;
  [[nodiscard]] OvButton* button() const { return _button; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void themeChanged() override;

 private:
  void applyStyle();

  QLabel* _message;
  QLabel* _secondary;
  OvButton* _button;
};
