#include "picker/tag_item.h"

#include <cmath>

TagItem::TagItem(QString name_, Options options)
    : name(std::move(name_)), count(options.count), select(options.select), color(options.color) {
  _id = options.id.value_or(name);
  _selectionIds << _id;
  for (const QString& key : options.selectionIds)
    if (!_selectionIds.contains(key)) _selectionIds << key;
}

int TagGridLayout::columnCount(double width, std::optional<double> minItemWidth, int columns, double spacing) {
  int n = 0;
  if (minItemWidth && *minItemWidth > 0) n = int(std::floor((width + spacing) / (*minItemWidth + spacing)));
  else n = width > 560 ? 3 : columns;
  return std::max(n, 1);
}

double TagGridLayout::chipWidth(double width, int columnCount, double spacing) {
  return (width - (columnCount - 1) * spacing) / columnCount;
}
