#pragma once

#include <QList>
#include <QString>

// The activities of the auspicious-day finder, in six categories. Names are the
// lunar engine's activity words (纳媒 is the one it lacks, so it finds no day).
struct AuspiciousActivity {
  QString name;
  QString description;
  bool operator==(const AuspiciousActivity&) const = default;
};

struct AuspiciousActivityCategory {
  QString name;
  QList<AuspiciousActivity> items;
};

[[nodiscard]] const QList<AuspiciousActivityCategory>& auspiciousActivityCatalog();

// Chip columns of a category box `innerWidth` wide: 4 from 360 on, else 3.
[[nodiscard]] inline int auspiciousChipColumns(double innerWidth) { return innerWidth >= 360 ? 4 : 3; }
