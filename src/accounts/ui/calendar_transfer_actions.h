#pragma once

#include "accounts/calendar_export.h"
#include "calendar/event/calendar_category.h"
#include "common/ui/ov_widget.h"

#include <functional>
#include <optional>

class EventManager;
class OvButton;
class OvChoiceChipGroup;
class QLabel;

// The export screen of one calendar: the format, a range preset and the two dates.
class CalendarExportConfigForm final : public OvWidget {
  Q_OBJECT

 public:
  struct Config {
    QString format;  // "ics" or "csv"
    DateTime start, end;
  };
  CalendarExportConfigForm(Engine& engine, const QString& categoryName, CalendarExport::Range bounds,
                           QWidget* parent = nullptr);

  [[nodiscard]] Config config() const { return {_format, _start, _end}; }
  [[nodiscard]] CalendarExport::RangePreset preset() const { return _preset; }
  [[nodiscard]] OvButton* exportButton() const { return _export; }
  [[nodiscard]] OvButton* startBox() const { return _startBox; }
  [[nodiscard]] OvButton* endBox() const { return _endBox; }
  void setFormat(const QString& format);
  void _applyPreset(CalendarExport::RangePreset preset);
  // A date picked for the start (or the end) box: the other follows when they cross.
  void pickedDate(bool start, const DateTime& date);

 private:
  void _pickDate(bool start);
  void sync();

  CalendarExport::Range _bounds;
  QString _format = QStringLiteral("ics");
  CalendarExport::RangePreset _preset = CalendarExport::RangePreset::all;
  DateTime _start, _end;
  OvChoiceChipGroup* _formats = nullptr;
  OvChoiceChipGroup* _presets = nullptr;
  OvButton* _startBox = nullptr;
  OvButton* _endBox = nullptr;
  OvButton* _export = nullptr;
};

// "导出" and "导入" of a calendar's menu.
namespace CalendarTransferActions {

// The export screen, the events of the chosen range, the save dialog and its toast.
void exportCategory(Engine& engine, QWidget* context, EventManager& events, const CalendarCategory& category);
// An ICS or CSV file read into the import screen with this calendar preselected.
void importToCategory(Engine& engine, QWidget* context, EventManager& events, const CalendarCategory& category);
// The import of a chosen file (the step after the file dialog).
void importFile(Engine& engine, QWidget* context, const QString& path, const CalendarCategory& category);

}  // namespace CalendarTransferActions
