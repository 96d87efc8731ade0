#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

enum class OvIcon;

// One entry of the styled pop-up menu; `value` is what the menu returns for it.
struct OvMenuItem {
  QVariant value;
  OvIcon icon{};  // OvIcon::none
  std::optional<QColor> iconColor;
  QString label;
  bool destructive = false;
  bool checked = false;
  bool enabled = true;
  QString trailing;  // shown instead of the check mark when not empty
  std::optional<int> maxLines;
  double height = 38;
};

// A group of entries with an optional heading (shown when not blank).
struct OvMenuSection {
  QString title;
  QList<OvMenuItem> items;
  [[nodiscard]] bool hasHeading() const { return !title.trimmed().isEmpty(); }
};

// A context-menu entry that runs a callback.
struct ContextMenuItem {
  OvIcon icon{};
  std::optional<QColor> iconColor;
  QString label;
  std::function<void()> onTap;
  bool destructive = false;
};

struct ContextMenuSection {
  QList<ContextMenuItem> items;
};
