#pragma once

#include <QPalette>

class Engine;
class QWidget;
struct ColorScheme;

// The toolkit palette of a colour scheme: plain Qt controls (scroll bars, text fields,
// check boxes, date fields, Qt's own dialogs) take the theme's colours, not the desktop's.
[[nodiscard]] QPalette themePalette(const ColorScheme& s);

// Gives the window `root` stands in the engine's theme palette, now and after every
// theme change (once a change has arrived, not on every step of its blend). Dialogs
// opened over that window take it from there.
void followThemePalette(Engine& engine, QWidget* root);
