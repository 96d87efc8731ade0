#pragma once

#include <QAccessible>

#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What a painted two-state control tells a screen reader.
struct CheckableState {
  bool checked = false;
  bool mixed = false;  // neither on nor off
  bool enabled = true;
  bool checkable = true;    // false: a plain button (with `selectable`, one that is selected or not)
  bool selectable = false;  // a filter chip: selected while active
  bool selected = false;
};

// The accessible interface of a painted switch or radio mark: `role` (a
// Button for a switch, a RadioButton for a mark in a group) with the control's
// accessible name, its checked, mixed and enabled state, and a press action
// that does what a tap does. A checkable Button reads as a CheckBox.
[[nodiscard]] QAccessibleInterface* createCheckableAccessible(QWidget* control, QAccessible::Role role,
                                                              std::function<CheckableState()> state,
                                                              std::function<void()> press);
// Tells a screen reader that the control's checked state changed.
void notifyCheckedChanged(QWidget* control);

// One part of a painted control that a screen reader sees as a button of its own
// (a segment, a chip, a navigation item).
struct AccessibleSegment {
  QString name;
  QString description;  // a hint, such as what a second press does
  QRect rect;           // in the control's coordinates
  bool selected = false;
  bool enabled = true;
  std::optional<bool> expanded;  // a segment that opens a menu: whether it is open
};

// The accessible interface of a painted control made of segments: a grouping
// named as the control, with one Button child per segment (its name, hint,
// place, selected, enabled and expanded state), each pressed as a tap on it is.
[[nodiscard]] QAccessibleInterface* createSegmentedAccessible(QWidget* control,
                                                              std::function<QList<AccessibleSegment>()> segments,
                                                              std::function<void(int index)> press);

// Names a screen reader reads for controls their screens left unnamed, in every
// window of the process: an icon button (no text) is named by its tool tip, a text
// field by its placeholder, another control by the label made its buddy. A name a
// screen gave stays. Call where a window's
// screens are made; only the first call installs it.
void installAccessibleNameFallbacks();
