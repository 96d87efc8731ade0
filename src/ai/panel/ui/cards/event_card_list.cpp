#include "ai/panel/ui/cards/event_card_list.h"

#include "ai/panel/ui/cards/ai_card_kit.h"
#include "calendar/event/event_manager.h"
#include "calendar/ui/popup_event_list.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"

#include <QPointer>
#include <QVBoxLayout>

EventCardListWidget::EventCardListWidget(Engine& engine, QList<std::shared_ptr<CalendarEvent>> events,
                                         EventManager& eventManager, TodoManager& todoManager, QString title,
                                         QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _events(std::move(events)),
      _eventManager(eventManager),
      _todoManager(todoManager),
      _title(std::move(title)) {
  setObjectName(QStringLiteral("ai_event_card_list"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(6);
  rebuild();
}

void EventCardListWidget::rebuild() {
  AiCardKit::clearLayout(_column);
  if (!_title.isEmpty()) {
    QLabel* heading = AiCardKit::label(_engine, _title, 14, 700, QColor(0xFF673AB7), this);
    heading->setObjectName(QStringLiteral("ai_event_card_list_title"));
    _column->addWidget(heading);
    AiCardKit::addGap(_column, 8);
  }
  QList<std::optional<DateTime>> starts;
  for (const auto& e : _events) starts << (e->start ? std::optional<DateTime>(*e->start) : std::nullopt);
  for (const AiCardKit::DayGroup& group : AiCardKit::groupByDay(starts)) {
    _column->addWidget(AiCardKit::groupHeading(_engine, group.header, this));
    for (int at : group.positions) {
      const Event shown = EventConverter::toEvent(_engine, *_events[at]);
      auto* row = new AiCardKit::AgendaRow(_engine, shown, this);
      connect(row, &AiCardKit::AgendaRow::pressed, this, [this, shown] {
        const QPointer<EventCardListWidget> self(this);
        _engine.get<CalendarEntryOpener>().openInEditor(_engine, this, shown, _eventManager, &_todoManager, [self] {
          if (self) self->onEventUpdated();
        });
      });
      connect(row, &AiCardKit::AgendaRow::menuRequested, this, [this, shown](QPoint at) {
        const QPointer<EventCardListWidget> self(this);
        AiCardKit::showRowMenu(_engine, this, at, shown, _eventManager, &_todoManager, [self] {
          if (self) self->onEventUpdated();
        });
      });
      _column->addWidget(row);
    }
  }
}

void EventCardListWidget::onEventUpdated() {
  for (auto& e : _events)
    if (const EventPtr stored = _eventManager.getEvent(e->id)) e = std::make_shared<CalendarEvent>(*stored);
  rebuild();
}
