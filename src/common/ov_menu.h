#pragma once

#include "common/ov_icon_source.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// One entry of the styled pop-up menu; `value` is what the menu returns for it.
struct OvMenuItem {
  QVariant value;
  OvIconSource icon;
  std::optional<QColor> iconColor;
  QString label;
  bool destructive = false;
  bool checked = false;
  bool enabled = true;
  QString trailing;  // shown instead of the check mark when not empty
  double trailingSize = 12;  // px size of the trailing text (a sample drawn at its size)
  std::optional<int> maxLines;
  double height = 38;
  double iconSize = 18;  // px side of the icon's box (centred in the 18 px column)
};

// A row of colour dots under a section's entries; the menu answers the
// chosen dot's QColor, or `customValue` for the trailing "+" (absent when
// `customValue` is not valid).
struct OvMenuColorRow {
  QList<QColor> colors;
  std::optional<QColor> selected;
  QVariant customValue;
};

// A small button at the right end of a section's heading (an add button): the
// menu answers `value` for it. Keys reach it as they reach the entries.
struct OvMenuHeadingAction {
  QVariant value;
  OvIconSource icon;
  QString toolTip;  // also its accessible name
};

// A group of entries with an optional heading (shown when not blank).
struct OvMenuSection {
  QString title;
  QList<OvMenuItem> items;
  std::optional<OvMenuColorRow> colorRow;
  std::optional<OvMenuHeadingAction> headingAction;  // only with a heading
  [[nodiscard]] bool hasHeading() const { return !title.trimmed().isEmpty(); }
};

// A context-menu entry that runs a callback.
struct ContextMenuItem {
  OvIconSource icon;
  std::optional<QColor> iconColor;
  QString label;
  std::function<void()> onTap;
  bool destructive = false;
};

// A context menu's colour row: a dot runs `onPick`, "+" runs `onCustom` (absent: no "+").
struct ContextMenuColorRow {
  QList<QColor> colors;
  std::optional<QColor> selected;
  std::function<void(const QColor&)> onPick;
  std::function<void()> onCustom;
};

struct ContextMenuSection {
  QList<ContextMenuItem> items;
  std::optional<ContextMenuColorRow> colorRow;
};
