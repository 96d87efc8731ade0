#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Rows of activity capsules, left to right; when activities were dropped the
// last text of the last row is the overflow capsule "+N项".
using AlmanacPacking = QList<QStringList>;
// The width of one capsule for a text.
using AlmanacCapsuleMeasure = std::function<double(const QString&)>;

struct AlmanacActivityPackings {
  AlmanacPacking suitable;
  AlmanacPacking avoid;
  bool operator==(const AlmanacActivityPackings&) const = default;
};

// The capsule measures, in logical pixels.
namespace almanac_capsule {
constexpr double kGap = 4;           // between two capsules of a row
constexpr double kTolerance = 0.01;  // added to the row width in every comparison
constexpr double kRowHeight = 22;
constexpr double kRowGap = 4;        // between two rows of one list
}  // namespace almanac_capsule

// The activities that fit `maxRows` rows of `maxWidth`, in order, wrapped
// greedily; as many leading ones as possible stay, and the overflow capsule
// counting the rest takes the last place. Empty when not even that fits.
[[nodiscard]] AlmanacPacking packAlmanacCapsules(const QStringList& items, int maxRows,
                                                 const AlmanacCapsuleMeasure& measure, double maxWidth);
// Both lists of a day in `rowsAllowed` rows together: one row each, then the
// spare rows one at a time to the list hiding more (the suitable one on a tie).
[[nodiscard]] AlmanacActivityPackings layoutAlmanacActivities(const QStringList& suitable, const QStringList& avoid,
                                                              const AlmanacCapsuleMeasure& measure, int rowsAllowed,
                                                              double maxWidth);
// The height of a packed list; an empty one still reserves one row.
[[nodiscard]] double almanacActivityHeight(const AlmanacPacking& packing);
// Whether a text is an overflow capsule ("+3项").
[[nodiscard]] bool isAlmanacOverflowCapsule(const QString& text);
