#pragma once

#include "common/ui/ov_widget.h"
#include "picker/calendar/recurrence_skip.h"

#include <QMargins>

#include <functional>
#include <optional>

class OvBoolControl;
class QLabel;

// The "smart skip" row: its title follows the rule; off and dimmed when
// skipping is not allowed. Reports only; the opener keeps the rule.
class RecurrenceSkipOptions final : public OvWidget {
  Q_OBJECT

 public:
  // The opener's own title style and inner spacing; by default 13 pt in the
  // default weight, 8 across and 5 high (15 pt, 16 and 7 in the phone layout).
  struct Style {
    std::optional<double> titleSize;
    std::optional<int> titleWeight;
    std::optional<QMargins> padding;
  };
  RecurrenceSkipOptions(Engine& engine, std::function<void(bool on)> onToggle, Style style = {}, bool phone = false,
                        QWidget* parent = nullptr);
  void setState(const RecurrenceSkipSwitch& state, bool allowDateSkip);
  [[nodiscard]] QString title() const;
  [[nodiscard]] QLabel* titleLabel() const { return _title; }
  [[nodiscard]] OvBoolControl* control() const { return _switch; }

 private:
  QLabel* _title;
  OvBoolControl* _switch;
  std::function<void(bool)> _onToggle;
};
