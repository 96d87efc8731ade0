#pragma once

#include "common/ui/ov_widget.h"
#include "picker/calendar/event_import_state.h"

#include <functional>

class OvButton;
class OvModalDialog;
class QComboBox;
class QVBoxLayout;

// The import body: the events as a list the user can open, change or drop,
// the reminder choice, the target calendar and "导入".
class EventImportWidget final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    std::optional<QString> categoryId;
    bool showInitialReminderSelector = false;
    std::function<void()> onOpenReminderSettings;
    std::function<void(const QList<EventPtr>&)> onImported;
  };
  EventImportWidget(Engine& engine, const QList<CalendarEvent>& events, Options options, QWidget* parent = nullptr);

  [[nodiscard]] EventImportState& state() { return *_state; }
  [[nodiscard]] OvButton* importButton() const { return _import; }
  [[nodiscard]] QComboBox* categoryBox() const { return _category; }
  void importNow();

 Q_SIGNALS:
  void closeRequested();

 private:
  void rebuildList();
  void sync();

  std::unique_ptr<EventImportState> _state;
  QVBoxLayout* _list = nullptr;
  QList<OvButton*> _modeButtons;
  QComboBox* _category = nullptr;
  OvButton* _import = nullptr;
  QWidget* _overlay = nullptr;
};

class EventImportDialog final {
 public:
  static OvModalDialog* show(Engine& engine, QWidget* context, const QList<CalendarEvent>& events,
                             const std::optional<QString>& categoryId = std::nullopt,
                             bool showInitialReminderSelector = false,
                             std::function<void()> onOpenReminderSettings = {});
};
