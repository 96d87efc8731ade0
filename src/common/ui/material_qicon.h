#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// A Material icon of the app's set as a QIcon for buttons and cards: a
// `size`-pixel square (drawn at twice the resolution) with the glyph `glyph`
// pixels wide in its middle (`size` when 0).
[[nodiscard]] QIcon materialQIcon(const QString& name, int size, const QColor& color, double glyph = 0);
