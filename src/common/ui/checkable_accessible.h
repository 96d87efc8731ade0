#pragma once

#include <QAccessible>

#include <functional>

class QWidget;

// What a painted two-state control tells a screen reader.
struct CheckableState {
  bool checked = false;
  bool mixed = false;  // neither on nor off
  bool enabled = true;
};

// The accessible interface of a painted switch or radio mark: `role` (a
// Button for a switch, a RadioButton for a mark in a group) with the control's
// accessible name, its checked, mixed and enabled state, and a press action
// that does what a tap does.
[[nodiscard]] QAccessibleInterface* createCheckableAccessible(QWidget* control, QAccessible::Role role,
                                                              std::function<CheckableState()> state,
                                                              std::function<void()> press);
// Tells a screen reader that the control's checked state changed.
void notifyCheckedChanged(QWidget* control);
