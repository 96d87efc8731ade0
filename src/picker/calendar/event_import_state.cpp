#include "picker/calendar/event_import_state.h"

#include "calendar/event/calendar_account_manager.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/log.h"

#include <QTimer>

QString eventImportReminderModeLabel(EventImportReminderMode mode) {
  return mode == EventImportReminderMode::source ? QStringLiteral("使用源提醒") : QStringLiteral("使用默认提醒");
}

EventImportState::EventImportState(Engine& engine, const QList<CalendarEvent>& events,
                                   const std::optional<QString>& categoryId, Hooks hooks, QObject* parent)
    : QObject(parent), _engine(engine), _hooks(std::move(hooks)),
      _preview(std::make_unique<EventManager>(engine, EventManager::Options{.isTemp = true})) {
  const QString given = categoryId.value_or(QString()).trimmed();
  _selectCategoryId = given.isEmpty() ? QStringLiteral("default_category_none") : given;
  QList<EventPtr> list;
  for (const CalendarEvent& e : events) {
    auto copy = std::make_shared<CalendarEvent>(e);
    copy->categoryId = _selectCategoryId;
    _order << copy->id;
    list << copy;
  }
  _preview->init(nullptr, EventManager::InitOptions{.skipNotification = true});
  _preview->setEventList(list);
}

EventImportState::~EventImportState() = default;

bool EventImportState::selectCategory(const QString& id) {
  if (id == _selectCategoryId) return false;
  _selectCategoryId = id;
  QList<EventPtr> list;
  for (const EventPtr& e : buildEventsToImport()) list << e;
  _preview->setEventList(list);
  Q_EMIT changed();
  return true;
}

QList<EventPtr> EventImportState::buildEventsToImport() const {
  // What the preview holds now: changed events as changed, deleted ones
  // left out, added ones after the given ones.
  QList<EventPtr> current = _preview->getAllEvents();
  std::stable_sort(current.begin(), current.end(), [this](const EventPtr& a, const EventPtr& b) {
    const auto rank = [this](const EventPtr& e) {
      const qsizetype i = _order.indexOf(e->id);
      return i < 0 ? _order.size() : i;
    };
    return rank(a) < rank(b);
  });
  QList<EventPtr> out;
  const auto& settings = _engine.get<SettingsManager>();
  for (const EventPtr& e : current) {
    if (e->isDraft || e->isAnniversaryMilestone()) continue;
    // Copies: the preview's objects stay the preview's.
    auto copy = std::make_shared<CalendarEvent>(*e);
    copy->categoryId = _selectCategoryId;
    if (reminderMode == EventImportReminderMode::ovDefault)
      copy->reminders = settings.resolveSubscriptionDefaultReminders(copy->allDay).value_or(QList<EventReminder>{});
    out << copy;
  }
  return out;
}

void EventImportState::importEvents(EventManager& mainStore) {
  if (_isImporting) return;
  const QList<EventPtr> list = buildEventsToImport();
  _isImporting = true;
  Q_EMIT changed();
  if (_hooks.showLoading)
    _hooks.showLoading(QStringLiteral("正在导入 ") + QString::number(list.size()) + QStringLiteral(" 条日程..."));
  QPointer<EventImportState> self(this);
  QPointer<EventManager> store(&mainStore);
  auto hooks = _hooks;
  const QString category = _selectCategoryId;
  // One turn of the loop first, so the overlay and the busy button are drawn.
  QTimer::singleShot(0, &mainStore, [self, store, hooks, list, category] {
    if (!store) return;
    store->addEventListAsync(list, category, [self, store, hooks, list](const QString& error) {
      if (!error.isEmpty()) {
        logLine(QStringLiteral("导入日程失败: ") + error + u'\n');
        if (hooks.hideLoading) hooks.hideLoading();
        if (self && hooks.error) hooks.error(QStringLiteral("导入失败，请稍后重试。"));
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
