#pragma once

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;

// How imported events get their reminders.
enum class EventImportReminderMode { source, ovDefault };
[[nodiscard]] QString eventImportReminderModeLabel(EventImportReminderMode mode);

// The events of an import as its preview holds them: one object of their own
// each, in the calendar chosen first, with the preview store's tables. Pure
// values: a large file's are made on the worker that parsed it, so the window
// neither copies nor indexes thousands of events.
struct EventImportPreview {
  QString categoryId;
  QList<EventPtr> events;
  EventManager::EventIndex index;  // the preview store's tables of `events`
  QHash<QString, int> order;       // id → its place in the file
  // A blank or missing calendar is "default_category_none".
  [[nodiscard]] static EventImportPreview make(QList<CalendarEvent> events, const std::optional<QString>& categoryId);
};

// The import dialog without its screen: the events shown in a preview store
// (where the user may change or delete them), the target calendar, the
// reminder choice, and the one batch that adds them to the main store.
class EventImportState final : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<void(const QString& text)> showLoading;  // the loading overlay
    std::function<void()> hideLoading;
    std::function<void(const QString& text)> success;
    std::function<void(const QString& text)> error;
    std::function<void()> close;
    std::function<void(const QList<EventPtr>&)> onImported;
    // Every change made in the preview, with all its events in their order (a
    // body inside an assistant message writes them back into the message).
    std::function<void(const QList<EventPtr>&)> onEventsChanged;
  };

  EventImportState(Engine& engine, const QList<CalendarEvent>& events, const std::optional<QString>& categoryId,
                   Hooks hooks = {}, QObject* parent = nullptr);
  EventImportState(Engine& engine, EventImportPreview preview, Hooks hooks = {}, QObject* parent = nullptr);
  ~EventImportState() override;

  // The preview's store: edits and deletions made there are what is imported.
  [[nodiscard]] EventManager& previewStore() { return *_preview; }
  [[nodiscard]] const QString& selectCategoryId() const { return _selectCategoryId; }
  [[nodiscard]] bool isImporting() const { return _isImporting; }
  EventImportReminderMode reminderMode = EventImportReminderMode::source;

  // A calendar chosen in the chooser; false when it was already chosen.
  bool selectCategory(const QString& id);
  // The events as the preview now holds them: the given ones in their order, added ones after.
  [[nodiscard]] QList<EventPtr> currentEvents() const;
  // The events as the preview now holds them, with the reminder choice applied.
  [[nodiscard]] QList<EventPtr> buildEventsToImport() const;
  // Adds them to `mainStore` in one batch; a second press meanwhile does nothing.
  void importEvents(EventManager& mainStore);

 Q_SIGNALS:
  void changed();

 private:
  // The event as it is imported (the chosen calendar, the reminder choice);
  // none for a draft or a milestone.
  [[nodiscard]] EventPtr importedCopy(const CalendarEvent& event) const;
  void _buildImportSlice(const std::shared_ptr<std::pair<QList<EventPtr>, QList<EventPtr>>>& building, qsizetype from,
                         QPointer<EventManager> store);
  void _writeImport(const QList<EventPtr>& list, EventManager& mainStore);

  Engine& _engine;
  Hooks _hooks;
  QString _selectCategoryId;
  QHash<QString, int> _order;  // id → place in the given order; events added in the preview follow
  std::unique_ptr<EventManager> _preview;
  bool _isImporting = false;
};
