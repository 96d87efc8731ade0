#pragma once

#include "utils/operation_chain.h"

#include <QObject>

#include <functional>

class Engine;

// Schedules the period reminder the cycle store plans: one neutral local
// notification, confirmed while it is pending, cancelled when the plan no
// longer wants it or notifications are not allowed; then the server's cycle
// reminders are reported. Refreshes run one after another. Installed as a
// follower of the cycle store; an engine service of the main engine only.
class CyclePeriodReminder final : public QObject {
  Q_OBJECT

 public:
  explicit CyclePeriodReminder(Engine& engine) : _engine(engine) {}

  // Plans and schedules anew; `done` once finished, whatever the outcome.
  void refresh(std::function<void()> done = {});

 private:
  void _run(std::function<void()> done);

  Engine& _engine;
  OperationChain _chain;
};
