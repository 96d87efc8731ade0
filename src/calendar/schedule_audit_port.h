#pragma once

#include <functional>

class Engine;
class QWidget;

// The schedule check (conflicts and duplicates), installed by the feature
// that owns it; the calendar toolbar opens it through here.
class ScheduleAuditPort final {
 public:
  explicit ScheduleAuditPort(Engine&) {}
  std::function<void(QWidget* context, std::function<void()> closed)> show;
};
