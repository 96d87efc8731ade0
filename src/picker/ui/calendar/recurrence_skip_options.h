#pragma once

#include "common/ui/ov_widget.h"
#include "picker/calendar/recurrence_skip.h"

#include <functional>

class OvBoolControl;
class QLabel;

// The "smart skip" row: its title follows the rule; off and dimmed when
// skipping is not allowed. Reports only; the opener keeps the rule.
class RecurrenceSkipOptions final : public OvWidget {
  Q_OBJECT

 public:
  RecurrenceSkipOptions(Engine& engine, std::function<void(bool on)> onToggle, double titleSize = 13,
                        QWidget* parent = nullptr);
  void setState(const RecurrenceSkipSwitch& state, bool allowDateSkip);
  [[nodiscard]] QString title() const;
  [[nodiscard]] OvBoolControl* control() const { return _switch; }

 private:
  QLabel* _title;
  OvBoolControl* _switch;
  std::function<void(bool)> _onToggle;
};
