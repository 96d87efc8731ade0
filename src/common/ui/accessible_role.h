#pragma once

#include <QAccessible>

#include <functional>

class QWidget;

// Tells a screen reader what a painted control is: `w` reads as `role` (a
// painted button as a Button, a painted drop-down as a ComboBox), named by its
// accessible name, with `press` (what a click does) as its press action. A class
// calls it once, in its constructor, for every control it makes.
// Drops the accessible interface made for `object` so far (its class's factory
// changed what it would make): the next query makes it anew.
void forgetAccessibleInterface(QObject* object);

void setAccessibleRole(QWidget* w, QAccessible::Role role, std::function<void()> press = {});

// A live region: a screen reader hears `w` as an alert, by its accessible name,
// when it appears or changes. Mark it once; announce it at each new message.
void markLiveRegion(QWidget* w);
void announceLiveRegion(QWidget* w);
