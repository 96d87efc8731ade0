#pragma once

#include "utils/json.h"

#include <QList>
#include <QString>

// One key of the desktop-widget store with the value a builder gives it: a JSON
// string (most hold JSON text to parse again) or, for "rowCount", an integer.
// Builders return their keys in the order they are to be written.
struct WidgetKeyValue {
  QString key;
  Json value;

  bool operator==(const WidgetKeyValue&) const = default;
};
using WidgetKeyValues = QList<WidgetKeyValue>;
