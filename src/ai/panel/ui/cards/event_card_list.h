#pragma once

#include "calendar/event/calendar_event.h"

#include <QWidget>

#include <memory>

class Engine;
class EventManager;
class QVBoxLayout;
class TodoManager;

// The events the assistant found or changed, read-only, by day under an
// optional heading. A tap opens the entry as the agenda does, on the given
// stores; the list then shows what the store holds.
class EventCardListWidget final : public QWidget {
  Q_OBJECT

 public:
  EventCardListWidget(Engine& engine, QList<std::shared_ptr<CalendarEvent>> events, EventManager& eventManager,
                      TodoManager& todoManager, QString title, QWidget* parent = nullptr);

  [[nodiscard]] const QList<std::shared_ptr<CalendarEvent>>& events() const { return _events; }
  // After an edit: each event as the store holds it now (kept when the store no longer has it).
  void onEventUpdated();

 private:
  void rebuild();

  Engine& _engine;
  QList<std::shared_ptr<CalendarEvent>> _events;
  EventManager& _eventManager;
  TodoManager& _todoManager;
  QString _title;
  QVBoxLayout* _column = nullptr;
};
