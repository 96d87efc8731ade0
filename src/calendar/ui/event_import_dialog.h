#pragma once

#include "calendar/ui/calendar_view_registry.h"
#include "common/ui/ov_widget.h"
#include "picker/calendar/event_import_state.h"

#include <functional>

class CalendarPage;
class OvButton;
class OvModalDialog;
class CategoryPickerButton;
class QVBoxLayout;
class ReminderModeSelectorRow;

// The import body: the events in a preview calendar where the user can open,
// change or drop them, the reminder choice, the target calendar and "导入".
class EventImportWidget final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    std::optional<QString> categoryId;
    bool showInitialReminderSelector = false;
    std::function<void()> onOpenReminderSettings;
    std::function<void(const QList<EventPtr>&)> onImported;
    // Each change made in the preview, with all its events (see EventImportState::Hooks).
    std::function<void(const QList<EventPtr>&)> onEventsChanged;
  };
  EventImportWidget(Engine& engine, const QList<CalendarEvent>& events, Options options, QWidget* parent = nullptr);
  // Events already made into the preview's own (`options.categoryId` is the preview's).
  EventImportWidget(Engine& engine, EventImportPreview prepared, Options options, QWidget* parent = nullptr);
  ~EventImportWidget() override;

  [[nodiscard]] EventImportState& state() { return *_state; }
  [[nodiscard]] OvButton* importButton() const { return _import; }
  [[nodiscard]] CategoryPickerButton* categoryPicker() const { return _category; }
  [[nodiscard]] CalendarPage* preview() const { return _preview; }
  // The reminder choice, when offered.
  [[nodiscard]] ReminderModeSelectorRow* reminderModeRow() const { return _modeRow; }
  void importNow();

 Q_SIGNALS:
  void closeRequested();

 private:
  void sync();

  std::unique_ptr<EventImportState> _state;
  CalendarPage* _preview = nullptr;
  // The view the preview shows, kept across its redraws.
  CalendarView _previewView = CalendarView::list;
  ReminderModeSelectorRow* _modeRow = nullptr;
  CategoryPickerButton* _category = nullptr;
  OvButton* _import = nullptr;
  QWidget* _overlay = nullptr;
};

class EventImportDialog final {
 public:
  static OvModalDialog* show(Engine& engine, QWidget* context, const QList<CalendarEvent>& events,
                             const std::optional<QString>& categoryId = std::nullopt,
                             bool showInitialReminderSelector = false,
                             std::function<void()> onOpenReminderSettings = {});
  // The same over events made ready on a worker (`EventImportPreview::make`).
  static OvModalDialog* showPrepared(Engine& engine, QWidget* context, EventImportPreview preview,
                                     bool showInitialReminderSelector = false,
                                     std::function<void()> onOpenReminderSettings = {});
  // The dialog on a file's events, which may be 100,000: their preview is
  // made on a worker and the dialog opens once it is ready (nothing opens when
  // `context` is gone by then). `opened` runs as it opens; `closed` once it
  // has closed, however it closed.
  struct FileOptions {
    std::optional<QString> categoryId;
    bool showInitialReminderSelector = true;
    std::function<void()> onOpenReminderSettings;
    std::function<void(OvModalDialog* dialog)> opened;
    std::function<void()> closed;
  };
  static void showForFileEvents(Engine& engine, QWidget* context, QList<CalendarEvent> events, FileOptions options);
  // The dialog opened and dropped .ics files reach (`EventImportPort`): the
  // reminder choice shown, its gear opening the notification settings;
  // `closed` runs once it has closed, however it closed.
  static void showForFile(Engine& engine, QWidget* context, const QList<CalendarEvent>& events,
                          std::function<void()> closed);

 private:
  static OvModalDialog* present(Engine& engine, QWidget* context, EventImportWidget* body);
};
