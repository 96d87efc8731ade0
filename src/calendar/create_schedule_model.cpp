#include "calendar/create_schedule_model.h"

#include <algorithm>

namespace CreateScheduleRules {

QStringList tabTitles(bool showSpecialTabs) {
  QStringList titles{QStringLiteral("日程"), QStringLiteral("待办")};
  if (showSpecialTabs) titles << QStringLiteral("生日") << QStringLiteral("纪念日") << QStringLiteral("倒数日") << QStringLiteral("追踪");
  return titles;
}

QStringList tabIcons(bool showSpecialTabs) {
  QStringList icons{QStringLiteral("event_outlined"), QStringLiteral("check_circle_outlined")};
  if (showSpecialTabs)
    icons << QStringLiteral("cake_outlined") << QStringLiteral("favorite_border") << QStringLiteral("timer_outlined")
          << QStringLiteral("history");
  return icons;
}

namespace {
int tabOfSpecialType(SpecialEventType type) {
  switch (type) {
    case SpecialEventType::birthday: return 2;
    case SpecialEventType::anniversary: return 3;
    case SpecialEventType::countdown: return 4;
    default: return 0;
  }
}
}  // namespace

int initialTab(const CreateScheduleInputs& in) {
  const int count = int(tabTitles(in.showSpecialTabs).size());
  if (in.initTabIndex) return std::clamp(*in.initTabIndex, 0, count - 1);
  if (in.initEvent) {
    if (in.showSpecialTabs && in.initEvent->specialData) return tabOfSpecialType(in.initEvent->specialData->type);
    return 0;
  }
  if (in.initTodoTitle) return 1;
  if (in.showSpecialTabs && in.initSpecialType) return tabOfSpecialType(*in.initSpecialType);
  return 0;
}

bool initialCanSave(const CreateScheduleInputs& in, int tab) {
  switch (tab) {
    case 0:
      if (in.initEvent) return !in.initEvent->title.isEmpty();
      return in.initialTitle && !in.initialTitle->trimmed().isEmpty();
    case 1:
      if (in.initTodoTitle) return !in.initTodoTitle->isEmpty();
      return in.initialTitle && !in.initialTitle->trimmed().isEmpty();
    case 2:
    case 3:
    case 4: return in.initEvent && !in.initEvent->title.isEmpty();
    default: return false;
  }
}

bool isEditMode(const CreateScheduleInputs& in) { return in.initEvent || in.initTodoTitle; }

bool isSpecialEditMode(const CreateScheduleInputs& in) {
  return in.showSpecialTabs && in.initEvent && in.initEvent->specialData &&
         in.initEvent->specialData->type != SpecialEventType::none;
}

bool showsHeader(const CreateScheduleInputs& in) {
  return !isEditMode(in) || isSpecialEditMode(in) || (in.initEvent && in.initEvent->title.isEmpty());
}

bool carriesFormData(int from, int to) { return (from == 0 && to == 1) || (from == 1 && to == 0); }

bool isDateOnlyAnchor(const DateTime& a) {
  return a.hour() == 0 && a.minute() == 0 && a.second() == 0 && a.millisecond() == 0 && a.microsecond() == 0;
}

void closeStep(EventManager& store, const CreateScheduleInputs& in) {
  if (in.initEvent) {
    const EventPtr entry = store.getEvent(in.initEvent->id);
    if (entry && entry->isDraft) {
      EventManager::DeleteOptions options;
      options.syncToServer = false;
      store.deleteEvent(entry->id, options);
    }
  }
  if (in.onClosed) in.onClosed();
}

}  // namespace CreateScheduleRules
