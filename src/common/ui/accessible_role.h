#pragma once

#include <QAccessible>

#include <functional>

class QWidget;

// Tells a screen reader what a painted control is: `w` reads as `role` (a
// painted button as a Button, a painted drop-down as a ComboBox), named by its
// accessible name, with `press` (what a click does) as its press action. A class
// calls it once, in its constructor, for every control it makes.
void setAccessibleRole(QWidget* w, QAccessible::Role role, std::function<void()> press = {});
