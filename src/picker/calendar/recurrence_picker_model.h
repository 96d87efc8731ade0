#pragma once

#include "calendar/event/event_recurrence.h"
#include "picker/calendar/recurrence_skip.h"

#include <QList>
#include <QString>

#include <optional>

// One ready-made repeat choice; no rule means "does not repeat".
struct RecurrencePreset {
  QString label;
  std::optional<EventRecurrence> rule;
};

// The nine presets, in list order (immutable, built once).
[[nodiscard]] const QList<RecurrencePreset>& recurrencePickerList();

// Field-by-field equality of two rules as the pickers see them: an absent
// list differs from an empty one, list order counts, end dates compare by
// milliseconds; the kept import text is not compared.
[[nodiscard]] bool sameRecurrence(const std::optional<EventRecurrence>& a, const std::optional<EventRecurrence>& b);
[[nodiscard]] bool isPresetRecurrence(const std::optional<EventRecurrence>& rule);

// The state of the repeat preset picker: what is marked, the custom rule the
// user can return to, and what "确定" delivers.
class RecurrencePickerModel final {
 public:
  RecurrencePickerModel(const std::optional<EventRecurrence>& initial, std::optional<DateTime> start,
                        bool allowDateSkip, LegalWorkdayLookup isLegalWorkday);

  [[nodiscard]] const std::optional<EventRecurrence>& current() const { return _current; }
  [[nodiscard]] const std::optional<EventRecurrence>& custom() const { return _custom; }
  [[nodiscard]] std::optional<int> selectedPresetIndex() const;
  [[nodiscard]] bool isCustomSelected() const;
  // "自定义" or "自定义（…）".
  [[nodiscard]] QString customLabel() const;
  [[nodiscard]] RecurrenceSkipSwitch skipSwitch() const;
  [[nodiscard]] bool allowDateSkip() const { return _allowDateSkip; }

  // A tap on a preset; false when it was already marked (nothing changes).
  bool choosePreset(int index);
  // A tap on the custom entry: true when the custom editor should open (with
  // `customEditorStart()`), false when it only marked the custom rule.
  [[nodiscard]] bool tapCustom();
  [[nodiscard]] std::optional<EventRecurrence> customEditorStart() const { return _custom ? _custom : _current; }
  // The custom editor answered.
  void applyCustomResult(const EventRecurrence& rule);
  // The skip switch was turned.
  void setSkip(bool on);
  // What "确定" (or a closing tap on the phone) delivers.
  [[nodiscard]] std::optional<EventRecurrence> result() const;

 private:
  [[nodiscard]] static std::optional<EventRecurrence> normalizePresetSelection(const std::optional<EventRecurrence>& rule);

  std::optional<EventRecurrence> _current;
  std::optional<EventRecurrence> _custom;
  std::optional<DateTime> _start;
  bool _allowDateSkip = true;
  LegalWorkdayLookup _isLegalWorkday;
};
