#pragma once

#include <QString>

#include <optional>

// The JSON launch argument of a window: which app the window runs and where.
struct WindowLaunchArgs {
  QString type = QStringLiteral("main");  // "main", "note_editor" or "almanac_popup"
  std::optional<double> x;
  std::optional<double> y;
  bool showOnReady = false;

  // Empty or unreadable text gives the main window.
  [[nodiscard]] static WindowLaunchArgs parse(const QString& text);
  // "type", "x", "y", and "showOnReady" only when true.
  [[nodiscard]] QString toJson() const;
  bool operator==(const WindowLaunchArgs&) const = default;
};
