#pragma once

#include <QAccessible>

#include <functional>

class QWidget;

// A painted control that a click presses, pressed by the keys too: a Tab stop
// that Space and Return press, read by a screen reader as a Button (or `role`: a
// drop-down as a ComboBox) named by its accessible name, with `press` as its
// action. A class calls it once, in its constructor, with what its click does.
void pressWithKeys(QWidget* control, std::function<void()> press, QAccessible::Role role = QAccessible::Button);
