#pragma once

#include "engine/automation_methods.h"

class CourseManager;

// The fourteen timetable methods: each request goes to the timetable's
// command set, for real, and its reply (or its refusal) goes back unchanged.
class CourseAutomationMethods final : public AutomationMethodSet {
 public:
  explicit CourseAutomationMethods(CourseManager& manager) : _manager(manager) {}

  [[nodiscard]] bool serves(const QString& method) const override;
  void call(const QString& method, const Json& params, ServerReply reply) override;

 private:
  CourseManager& _manager;
};
