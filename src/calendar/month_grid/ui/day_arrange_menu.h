#pragma once

#include "arrange/arrange_quick_edit.h"

#include <QPoint>

#include <optional>

class Engine;
class QWidget;

// A day cell's request for its quick shift menu.
struct DayArrangeMenuRequest {
  int year = 0, month = 0, day = 0;
  bool enableArrangeQuickEdit = false;
  bool isPreview = false;
  ArrangeEditContext edit;
  std::optional<QPoint> position;  // global
};

// Shows the quick shift menu of a day (or the toast that refuses it) over
// `context`. Answers whether it handled the request: a menu or a toast shown.
bool showQuickArrangeMenu(Engine& engine, QWidget* context, const DayArrangeMenuRequest& request);
