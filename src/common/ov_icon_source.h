#pragma once

#include <QString>

#include <utility>

// The small line icons the shared controls draw, painted as vectors so that they
// follow the theme's colours at any size.
enum class OvIcon {
  none,
  chevronDown,
  chevronUp,
  chevronLeft,
  chevronRight,
  check,
  checkCircle,
  search,
  plus,
  close,
  edit,
  deleteOutline,
  flag,
  flagOutline,
  info,
  warning,
  error,
  help,
  gear,
  calendar,
  repeat,
  celebration,
  shortText,
  filter,
  lightbulb,
  list,
  grid,
  star,
  circle,  // a filled disc
  waterDrop,
};

// The icon a shared control shows: one of the line icons above, or an icon of the
// app's Material set by name (common/ui/material_icon.h).
class OvIconSource {
 public:
  OvIconSource(OvIcon icon = OvIcon::none) : _icon(icon) {}  // NOLINT(google-explicit-constructor)
  OvIconSource(QString materialName) : _material(std::move(materialName)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool isNone() const { return _material.isEmpty() && _icon == OvIcon::none; }
  [[nodiscard]] OvIcon lineIcon() const { return _icon; }
  [[nodiscard]] const QString& materialName() const { return _material; }
  bool operator==(const OvIconSource&) const = default;

 private:
  OvIcon _icon = OvIcon::none;
  QString _material;
};

