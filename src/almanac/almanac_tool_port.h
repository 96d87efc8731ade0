#pragma once

#include <QString>

#include <functional>

class Engine;
class QWidget;

// Whether the main window has a tool that the almanac screen hands over by key
// ("weather", "calendar_share" …). A tool whose subsystem is not installed is
// not offered. Set by the wiring; unset, every tool counts as installed.
class AlmanacToolPort final {
 public:
  explicit AlmanacToolPort(Engine&) {}

  std::function<bool(const QString& toolKey)> isInstalled;
  // The date calculator's page, which the date tools make (its close button pops
  // it); unset, its tile opens nothing.
  std::function<QWidget*()> dateCalcPage;

  [[nodiscard]] bool offers(const QString& toolKey) const { return !isInstalled || isInstalled(toolKey); }
};
