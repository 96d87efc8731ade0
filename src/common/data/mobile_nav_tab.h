#pragma once

#include <QList>
#include <QString>

#include <optional>

// One tab the phone-style layout can put in its bottom navigation bar.
struct MobileNavTab {
  QString id;
  QString label;
  QString icon;                  // name of the outlined (or filled) icon
  std::optional<quint32> color;  // ARGB accent
  bool operator==(const MobileNavTab&) const = default;
};

// The 18 tabs, in catalogue order.
[[nodiscard]] const QList<MobileNavTab>& allMobileNavTabs();
// The tab with exactly this id (case-sensitive), or nothing.
[[nodiscard]] std::optional<MobileNavTab> findNavTab(const QString& id);
