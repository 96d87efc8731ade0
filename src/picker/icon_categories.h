#pragma once

#include <QString>

#include <optional>
#include <vector>

// A labelled group of icons that a user can give to a thing.
struct IconCategory {
  QString label;
  std::vector<QString> icons;  // names in the app's Material icon set
};

// The app's icon catalogue, eight categories in a fixed order.
[[nodiscard]] const std::vector<IconCategory>& kIconCategories();

// Where an icon stands in the catalogue.
struct IconCatalogueHit {
  int category = 0;
  int index = 0;
  QString name;
};
// The first catalogue icon with this code point (stored choices are code points).
[[nodiscard]] std::optional<IconCatalogueHit> findCatalogueIcon(int codePoint);
