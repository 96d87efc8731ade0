#pragma once

#include "analytics/usage_params.h"

#include <QString>

#include <functional>

class Engine;

// Where an engine's usage events go: into the statistics in the main window, to
// the main window from a further one. Set by the wiring; unset, nothing is reported.
struct UsageSink final {
  explicit UsageSink(Engine&) {}
  std::function<void(const QString& name, const UsageParams& params)> report;
};
