#pragma once

#include "home_widgets/home_widget_shape.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// "小号", "中号", … "锁屏行内".
[[nodiscard]] QString homeWidgetShapeLabel(HomeWidgetShape shape);
// The value's own name ("small", "lockInline"), used in button keys.
[[nodiscard]] QString homeWidgetShapeName(HomeWidgetShape shape);
// Width divided by height of the widget's non-landscape form.
[[nodiscard]] double homeWidgetShapeAspectRatio(HomeWidgetShape shape);
// A lock-screen accessory: its name begins with "lock".
[[nodiscard]] bool isLockScreenShape(HomeWidgetShape shape);

// One addable widget at one size.
struct HomeWidgetCatalogItem {
  QString title;
  HomeWidgetShape shape = HomeWidgetShape::small;
  std::optional<QString> androidKind;  // absent: no Android form
  QString kind;                        // the native widget kind; a family's sizes may share it
  bool requiresIos27 = false;
  bool supportsMac = true;
};

// One widget family as the gallery lists it; `id` selects its drawing.
struct HomeWidgetCatalogGroup {
  QString category;
  QString title;
  QString id;
  QList<HomeWidgetCatalogItem> items;
};

// Every widget family, groups of one category side by side.
[[nodiscard]] const QList<HomeWidgetCatalogGroup>& homeWidgetCatalogGroups();

// What the gallery and its add guide say about an item; no system is asked.
namespace home_widget_guide {
// The items the gallery shows: all but the lock-screen ones, in catalogue order.
[[nodiscard]] QList<HomeWidgetCatalogItem> galleryItems(const HomeWidgetCatalogGroup& group);
// Addable here: a Mac widget that is not a lock-screen accessory.
[[nodiscard]] bool supportedHere(const HomeWidgetCatalogItem& item);
// The card heading: "超大号一周视图" for the month-schedule family, else its title.
[[nodiscard]] QString groupHeading(const HomeWidgetCatalogGroup& group);
// "add_" + the Android kind (else the kind) + "_" + the shape's name.
[[nodiscard]] QString addButtonKey(const HomeWidgetCatalogItem& item);
[[nodiscard]] QString addButtonLabel(const HomeWidgetCatalogItem& item);
// The name the guide gives the widget.
[[nodiscard]] QString displayName(const HomeWidgetCatalogItem& item);
// The guide's body. A Linux desktop has no widget editor to walk through: the
// app writes each widget's data for a desktop widget program to read.
[[nodiscard]] QString guideText(const HomeWidgetCatalogItem& item);
[[nodiscard]] QString dialogTitle(const HomeWidgetCatalogItem& item, bool unsupportedPlatform);
// The one text of the unsupported form: where the size can be added instead.
[[nodiscard]] QString unsupportedText(const HomeWidgetCatalogItem& item);
}  // namespace home_widget_guide
