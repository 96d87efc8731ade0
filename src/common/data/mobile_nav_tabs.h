#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// A tab the phone-style layout can show in its navigation bar.
struct MobileNavTab {
  QString id;
  QString label;
  QString icon;                  // icon name of the app's icon set
  std::optional<QColor> color;  // accent, or the theme's colour
  bool operator==(const MobileNavTab&) const = default;
};

// Every tab, in catalogue order.
[[nodiscard]] const QList<MobileNavTab>& allMobileNavTabs();
// The tab with exactly this id (case-sensitive), or none.
[[nodiscard]] std::optional<MobileNavTab> findNavTab(const QString& id);
