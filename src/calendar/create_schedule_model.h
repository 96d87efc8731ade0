#pragma once

#include "calendar/event/calendar_event.h"
#include "calendar/create_schedule_port.h"
#include "calendar/event/event_manager.h"

#include <QStringList>

#include <functional>
#include <optional>

// What the creation sheet opens with. The calendar page, the month and week
// grids and the other screens fill in what they know.
struct CreateScheduleInputs {
  // An event to edit, or a draft a grid made (isDraft set) to be completed.
  EventPtr initEvent;
  // A to-do is being edited (the to-do tab opens); its title for the save state.
  std::optional<QString> initTodoTitle;
  // The to-do itself, for the to-do tab's editor.
  std::shared_ptr<TodoItem> initTodo;
  std::optional<DateTime> initTime;
  // What a new to-do of the to-do tab starts with.
  std::optional<bool> initAllDay;
  std::optional<QString> initListId;
  std::optional<QStringList> initTags;
  std::optional<QString> initialTitle;
  std::optional<SpecialEventType> initSpecialType;
  std::optional<int> initTabIndex;
  bool showSpecialTabs = false;
  std::function<void()> onCommitted;
  std::function<void()> onClosed;
};

// The sheet's rules, without its screen.
namespace CreateScheduleRules {
[[nodiscard]] QStringList tabTitles(bool showSpecialTabs);
// The tabs' icons (Material names), one per title.
[[nodiscard]] QStringList tabIcons(bool showSpecialTabs);
[[nodiscard]] int initialTab(const CreateScheduleInputs& in);
[[nodiscard]] bool initialCanSave(const CreateScheduleInputs& in, int tab);
[[nodiscard]] bool isEditMode(const CreateScheduleInputs& in);
[[nodiscard]] bool isSpecialEditMode(const CreateScheduleInputs& in);
// The tab bar (and header) is shown.
[[nodiscard]] bool showsHeader(const CreateScheduleInputs& in);
// Only the event and to-do tabs hand their content over.
[[nodiscard]] bool carriesFormData(int from, int to);
[[nodiscard]] bool isDateOnlyAnchor(const DateTime& anchor);
// Runs once when the sheet closes: an unsaved draft is removed locally.
void closeStep(EventManager& store, const CreateScheduleInputs& in);
}  // namespace CreateScheduleRules
