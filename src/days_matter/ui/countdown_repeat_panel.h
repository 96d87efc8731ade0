#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <functional>

class CreateSpecialEventWidgetState;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// A small number control: minus, the number, plus; from 1 to a maximum. The
// typed number is committed when the field loses focus or on Enter.
class CountdownStepper final : public OvWidget {
  Q_OBJECT

 public:
  CountdownStepper(Engine& engine, int value, int maximum, QColor accent, std::function<void(int)> onChanged,
                   QWidget* parent = nullptr);
  void setValue(int value);
  [[nodiscard]] int value() const { return _value; }
  [[nodiscard]] QLineEdit* field() const { return _field; }
  [[nodiscard]] QToolButton* minusButton() const { return _minus; }
  [[nodiscard]] QToolButton* plusButton() const { return _plus; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void commit();
  void step(int delta);
  void syncButtons();

  int _value;
  int _maximum;
  QColor _accent;
  std::function<void(int)> _onChanged;
  QLineEdit* _field;
  QToolButton* _minus;
  QToolButton* _plus;
};

// The countdown's repeat block of the special-day editor: frequency chips,
// interval, weekday or days of the month, and the end. It edits the editor's
// state and tells `changed` after each edit.
class CountdownRepeatPanel final : public OvWidget {
  Q_OBJECT

 public:
  CountdownRepeatPanel(Engine& engine, CreateSpecialEventWidgetState& state, QColor accent, QWidget* parent = nullptr);
  // Rebuilds the block from the state.
  void sync();

 Q_SIGNALS:
  void changed();

 private:
  void edited();
  void pickUntil();
  QWidget* card(const QString& title, const QString& subtitle = {}, QWidget* trailing = nullptr,
               const OvIconSource& icon = {});
  QWidget* chip(const QString& text, bool selected, std::function<void()> onTap, int minWidth = 0, bool round = false);

  CreateSpecialEventWidgetState& _state;
  QColor _accent;
  QVBoxLayout* _column;
  QWidget* _content = nullptr;
};
