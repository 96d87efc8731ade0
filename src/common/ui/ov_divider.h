#pragma once

class QFrame;
class QWidget;
struct ColorScheme;

// A one-pixel line across a column, in the theme's outline-variant colour.
QFrame* ovDivider(const ColorScheme& s, QWidget* parent = nullptr);
