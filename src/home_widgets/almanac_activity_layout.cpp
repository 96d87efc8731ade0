#include "home_widgets/almanac_activity_layout.h"

#include <QHash>

bool isAlmanacOverflowCapsule(const QString& text) { return text.startsWith(QLatin1Char('+')); }

AlmanacPacking packAlmanacCapsules(const QStringList& items, int maxRows, const AlmanacCapsuleMeasure& measure,
                                   double maxWidth) {
  using namespace almanac_capsule;
  if (items.isEmpty() || maxRows <= 0 || maxWidth <= 0) return {};
  QHash<QString, double> widths;  // each distinct text measured once per call
  const auto widthOf = [&](const QString& text) {
    auto it = widths.constFind(text);
    if (it == widths.cend()) it = widths.insert(text, measure(text));
    return *it;
  };
  const double limit = maxWidth + kTolerance;
  const auto wrap = [&](const QStringList& texts) {
    AlmanacPacking rows;
    QStringList row;
    double running = 0;
    for (const QString& text : texts) {
      const double w = widthOf(text);
      if (!row.isEmpty() && running + kGap + w > limit) {
        rows.push_back(row);
        row = {text};
        running = w;
      } else {
        running += row.isEmpty() ? w : kGap + w;
        row.push_back(text);
      }
    }
    if (!row.isEmpty()) rows.push_back(row);
    return rows;
  };
  const auto fits = [&](const AlmanacPacking& rows) {
    if (rows.size() > maxRows) return false;
    for (const QStringList& row : rows)
      for (const QString& text : row)
        if (widthOf(text) > limit) return false;
    return true;
  };

  if (AlmanacPacking all = wrap(items); fits(all)) return all;
  for (qsizetype n = items.size() - 1; n >= 0; --n) {
    const AlmanacPacking candidate =
        wrap(items.mid(0, n) + QStringList{QStringLiteral("+%1项").arg(items.size() - n)});
    if (fits(candidate)) return candidate;
  }
  return {};
}

namespace almanac_activity_detail {

// Activities of the list that its packing leaves out.
qsizetype omitted(const QStringList& items, const AlmanacPacking& packing) {
  qsizetype shown = 0;
  for (const QStringList& row : packing)
    for (const QString& text : row)
      if (!isAlmanacOverflowCapsule(text)) ++shown;
  return items.size() - shown;
}

}  // namespace almanac_activity_detail

AlmanacActivityPackings layoutAlmanacActivities(const QStringList& suitable, const QStringList& avoid,
                                                const AlmanacCapsuleMeasure& measure, int rowsAllowed,
                                                double maxWidth) {
  using almanac_activity_detail::omitted;
  int suitableRows = 1;
  int avoidRows = 1;
  AlmanacActivityPackings out{packAlmanacCapsules(suitable, suitableRows, measure, maxWidth),
                              packAlmanacCapsules(avoid, avoidRows, measure, maxWidth)};
  for (int extra = 0; extra < rowsAllowed - 2; ++extra) {
    const qsizetype hiddenSuitable = omitted(suitable, out.suitable);
    const qsizetype hiddenAvoid = omitted(avoid, out.avoid);
    if (hiddenSuitable == 0 && hiddenAvoid == 0) break;
    if (hiddenSuitable < hiddenAvoid) {
      out.avoid = packAlmanacCapsules(avoid, ++avoidRows, measure, maxWidth);
    } else {
      out.suitable = packAlmanacCapsules(suitable, ++suitableRows, measure, maxWidth);
    }
  }
  return out;
}

double almanacActivityHeight(const AlmanacPacking& packing) {
  using namespace almanac_capsule;
  if (packing.isEmpty()) return kRowHeight;
  const auto rows = double(packing.size());
  return kRowHeight * rows + kRowGap * (rows - 1);
}
