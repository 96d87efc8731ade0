#pragma once

#include "record/record_item.h"
#include "time/date_time.h"

#include <QString>
#include <QStringList>

#include <optional>

class RecordManager;

// What an opener hands the record form for a new record.
struct RecordFormPresets {
  std::optional<QString> name, type, desc, unit, value;
  std::optional<bool> isCheckIn;
  std::optional<qint64> iconCodePoint, colorValue;
  std::optional<DateTime> date;
  std::optional<std::pair<int, int>> time;  // hour, minute
};

// The tracker settings a save writes after the record.
struct RecordFormSettingsWrites {
  std::optional<std::pair<qint64, qint64>> appearance;  // icon code point, colour
  std::optional<bool> isCheckIn;
  std::optional<QString> tag;
  bool operator==(const RecordFormSettingsWrites&) const = default;
};

// The record form's state without its drawing: the fields, how they are filled
// on opening, how they follow the typed name (taking over an existing tracker's
// settings), and what a save writes.
class RecordFormState final {
 public:
  static constexpr qint64 defaultIconCodePoint = 59493;

  RecordFormState(RecordManager& manager, std::optional<RecordItem> record, const RecordFormPresets& presets,
                  const DateTime& now);

  [[nodiscard]] bool isEditing() const { return _record.has_value(); }
  [[nodiscard]] const std::optional<RecordItem>& record() const { return _record; }

  // Texts of the fields; `setName` runs the name listener.
  QString name, type, tag, desc, unit, value;
  DateTime selectedDate;  // midnight
  int hour = 0, minute = 0;

  [[nodiscard]] qint64 iconCodePoint() const { return _icon; }
  [[nodiscard]] qint64 colorValue() const { return _color; }
  [[nodiscard]] bool isCheckIn() const { return _isCheckIn; }
  [[nodiscard]] bool inherited() const { return _inherited; }
  [[nodiscard]] const QStringList& historyTypes() const { return _historyTypes; }
  [[nodiscard]] bool tagTouched() const { return _tagTouched; }
  // Mode and "模板" are offered only for a new record whose name is its own.
  [[nodiscard]] bool canChooseMode() const { return !isEditing() && !_inherited; }

  // The name field changed; true when the shown state changed beyond the text.
  bool setName(const QString& text);
  // The name flattened to one line and trimmed.
  [[nodiscard]] QString trimmedName() const;
  [[nodiscard]] bool canSave() const { return !trimmedName().isEmpty(); }

  // User choices.
  void chooseCheckIn(bool isCheckIn);
  void chooseAppearance(qint64 iconCodePoint, qint64 colorValue);
  void chooseTag(const QString& tag);
  // A pick of the record picker: name (runs the listener), type, unit, colour, icon.
  void applyPick(const QString& pickedName, const QString& pickedType, const QString& pickedUnit, qint64 colorValue,
                 qint64 iconCodePoint);

  // The record to store, or none without a name.
  [[nodiscard]] std::optional<RecordItem> buildRecord() const;
  // The settings to write for the stored name: every one for a tracker that had
  // no record before, else only those the user changed in the form (a setting
  // merely read on opening is never written back over a change made meanwhile).
  [[nodiscard]] RecordFormSettingsWrites settingsToWrite(bool newTracker) const;

 private:
  void takeProfile(qint64 icon, qint64 color, bool isCheckIn, const QString& profileUnit);

  RecordManager& _manager;
  std::optional<RecordItem> _record;
  qint64 _icon = defaultIconCodePoint;
  qint64 _color = 0;
  bool _isCheckIn = false;
  bool _inherited = false;
  QStringList _historyTypes;
  QString _lastName;
  bool _tagTouched = false;
  bool _appearanceTouched = false;
  bool _checkInTouched = false;
};
