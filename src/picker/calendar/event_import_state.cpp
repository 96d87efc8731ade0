#include "picker/calendar/event_import_state.h"

#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_form_defaults.h"
#include "engine/engine.h"
#include "engine/import_journal.h"
#include "settings/settings_manager.h"
#include "utils/log.h"

#include <QTimer>

#include <algorithm>
#include <vector>


QString eventImportReminderModeLabel(EventImportReminderMode mode) {
  return mode == EventImportReminderMode::source ? QStringLiteral("使用源提醒") : QStringLiteral("使用默认提醒");
}

EventImportPreview EventImportPreview::make(QList<CalendarEvent> events, const std::optional<QString>& categoryId) {
  EventImportPreview preview;
  const QString given = categoryId.value_or(QString()).trimmed();
  preview.categoryId = given.isEmpty() ? QStringLiteral("default_category_none") : given;
  preview.events.reserve(events.size());
  preview.order.reserve(events.size());
  for (CalendarEvent& e : events) {
    auto copy = std::make_shared<CalendarEvent>(std::move(e));
    copy->categoryId = preview.categoryId;
    if (!preview.order.contains(copy->id)) preview.order.insert(copy->id, int(preview.order.size()));
    preview.events << std::move(copy);
  }
  preview.index = EventManager::EventIndex::of(preview.events);
  return preview;
}

EventImportState::EventImportState(Engine& engine, const QList<CalendarEvent>& events,
                                   const std::optional<QString>& categoryId, Hooks hooks, QObject* parent)
    : EventImportState(engine, EventImportPreview::make(events, categoryId), std::move(hooks), parent) {}

EventImportState::EventImportState(Engine& engine, EventImportPreview preview, Hooks hooks, QObject* parent)
    : QObject(parent), _engine(engine), _hooks(std::move(hooks)), _selectCategoryId(std::move(preview.categoryId)),
      _preview(std::make_unique<EventManager>(engine, EventManager::Options{.isTemp = true})) {
  _order = std::move(preview.order);
  // The preview shows every event it holds, whatever the main calendar filters.
  _preview->applySearchAndCategoryFilter = false;
  _preview->init(nullptr, EventManager::InitOptions{.skipNotification = true});
  _preview->setEventList(std::move(preview.index));
  // A change of the events names them; a reload of the preview (this one, a
  // new calendar) names none and is no change of the events.
  if (_hooks.onEventsChanged)
    connect(_preview.get(), &EventManager::itemsChanged, this, [this](const ItemsChange& change) {
      if (!change.ids.isEmpty()) _hooks.onEventsChanged(currentEvents());
    });
}

EventImportState::~EventImportState() = default;

bool EventImportState::selectCategory(const QString& id) {
  if (id == _selectCategoryId) return false;
  _selectCategoryId = id;
  // The preview's own objects move: nothing else (the reminder choice) is
  // applied to them before the import.
  const QList<EventPtr> current = _preview->getAllEvents();
  for (const EventPtr& e : current) e->categoryId = id;
  _preview->setEventList(current);
  Q_EMIT changed();
  return true;
}

QList<EventPtr> EventImportState::currentEvents() const {
  // What the preview holds now: changed events as changed, deleted ones
  // left out, added ones after the given ones. Each event's place is looked
  // up once, not at every comparison of a sort of 100,000.
  const QList<EventPtr> held = _preview->getAllEvents();
  const int added = int(_order.size());
  std::vector<std::pair<int, qsizetype>> places;
  places.reserve(std::size_t(held.size()));
  for (qsizetype i = 0; i < held.size(); ++i) places.emplace_back(_order.value(held[i]->id, added), i);
  std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<EventPtr> current;
  current.reserve(held.size());
  for (const auto& place : places) current << held[place.second];
  return current;
}

EventPtr EventImportState::importedCopy(const CalendarEvent& event) const {
  if (event.isDraft || event.isAnniversaryMilestone()) return nullptr;
  // A copy: the preview's objects stay the preview's.
  auto copy = std::make_shared<CalendarEvent>(event);
  copy->categoryId = _selectCategoryId;
  if (reminderMode == EventImportReminderMode::ovDefault)
    copy->reminders = resolveSubscriptionDefaultReminders(_engine.get<SettingsManager>(), copy->allDay)
                          .value_or(QList<EventReminder>{});
  return copy;
}

QList<EventPtr> EventImportState::buildEventsToImport() const {
  QList<EventPtr> out;
  for (const EventPtr& e : currentEvents())
    if (EventPtr copy = importedCopy(*e)) out << copy;
  return out;
}

void EventImportState::importEvents(EventManager& mainStore) {
  if (_isImporting) return;
  _isImporting = true;
  Q_EMIT changed();
  // The copies are made a slice per turn of the loop, as the choices stood at the press.
  auto building = std::make_shared<std::pair<QList<EventPtr>, QList<EventPtr>>>(currentEvents(), QList<EventPtr>());
  building->second.reserve(building->first.size());
  QPointer<EventManager> store(&mainStore);
  _buildImportSlice(building, 0, store);
}

void EventImportState::_buildImportSlice(const std::shared_ptr<std::pair<QList<EventPtr>, QList<EventPtr>>>& building,
                                         qsizetype from, QPointer<EventManager> store) {
  constexpr qsizetype kEventsPerTurn = 5000;
  const QList<EventPtr>& current = building->first;
  const qsizetype until = std::min(current.size(), from + kEventsPerTurn);
  for (qsizetype i = from; i < until; ++i)
    if (EventPtr copy = importedCopy(*current[i])) building->second << copy;
  if (until < current.size()) {
    QTimer::singleShot(0, this, [this, building, until, store] { _buildImportSlice(building, until, store); });
    return;
  }
  if (!store) return;
  _writeImport(building->second, *store);
}

void EventImportState::_writeImport(const QList<EventPtr>& list, EventManager& mainStore) {
  if (_hooks.showLoading)
    _hooks.showLoading(QStringLiteral("正在导入 ") + QString::number(list.size()) + QStringLiteral(" 条日程..."));
  QPointer<EventImportState> self(this);
  QPointer<EventManager> store(&mainStore);
  auto hooks = _hooks;
  const QString category = _selectCategoryId;
  // The write starts once the import's mark is written off the loop: a later
  // turn, so the overlay and the busy button are drawn first.
  auto& journal = _engine.get<ImportJournal>();
  journal.begin(QStringLiteral("日程"), list.size(), [self, store, hooks, list, category, &journal](const QString& mark) {
    if (!store) return;
    store->addEventListAsync(list, category, [self, store, hooks, list, &journal, mark](const QString& error) {
      journal.end(mark);
      if (!error.isEmpty()) {
        logLine(QStringLiteral("导入日程失败: ") + error + u'\n');
        if (hooks.hideLoading) hooks.hideLoading();
        // The write stored none of the events; the cause (a full disk) is the user's to know.
        if (self && hooks.error) hooks.error(QStringLiteral("导入失败，请稍后重试。（") + error + QStringLiteral("）"));
      } else {
        if (hooks.onImported) hooks.onImported(list);
        if (hooks.hideLoading) hooks.hideLoading();
        if (self) {
          if (hooks.success)
            hooks.success(QStringLiteral("已成功导入 ") + QString::number(list.size()) + QStringLiteral(" 条日程"));
          if (hooks.close) hooks.close();
        }
      }
      if (self) {
        self->_isImporting = false;
        Q_EMIT self->changed();
      }
    });
  });
}
