#pragma once

#include <QColor>
#include <QFont>

#include <optional>

// The look a plain text control is given; controls that emphasise parts add to it.
struct TextStyleSpec {
  std::optional<QFont> font = std::nullopt;    // the widget's font when absent
  std::optional<QColor> color = std::nullopt;  // the palette's text colour when absent
  bool underline = false;
  bool lineThrough = false;
  bool operator==(const TextStyleSpec&) const = default;
};
