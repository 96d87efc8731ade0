#pragma once

#include "utils/json.h"
#include "utils/json_text_writer.h"

#include <QList>
#include <QString>

#include <memory>
#include <string>

// One key of the desktop-widget store with the value a builder gives it: a JSON
// string (most hold JSON text to parse again) or, for "rowCount", an integer.
// Builders return their keys in the order they are to be written.
struct WidgetKeyValue {
  QString key;
  Json value;
  // Instead of `value`: a string of megabytes made in parts where it is stored.
  std::shared_ptr<const JsonTextParts> parts;
  // Of a JSON text (a value, or one made in parts): its top-level member that
  // says when it was made, left out when the store tells whether it changed.
  std::string stampMember;

  bool operator==(const WidgetKeyValue&) const = default;
};
using WidgetKeyValues = QList<WidgetKeyValue>;
