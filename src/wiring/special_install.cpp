#include "wiring/special_install.h"

#include "app/shell_screens.h"
#include "calendar/event/event_manager.h"
#include "entry_editor/ui/create_schedule.h"
#include "calendar/ui/popup_event_list.h"
#include "days_matter/event_list_row.h"
#include "days_matter/ui/create_special_event_widget.h"
#include "days_matter/special_event_card.h"
#include "days_matter/ui/days_matter_page.h"
#include "days_matter/ui/special_event_card_dialog.h"
#include "engine/engine.h"
#include "picker/ui/calendar/picker_option_row.h"

#include <QScrollArea>

namespace {

SpecialEventType specialTypeOf(CreateScheduleTab tab) {
  switch (tab) {
    case CreateScheduleTab::birthday: return SpecialEventType::birthday;
    case CreateScheduleTab::anniversary: return SpecialEventType::anniversary;
    default: return SpecialEventType::countdown;
  }
}

// A special-day tab of the creation sheet: the form of its kind, given the
// sheet's event only when that event is of this kind.
class SpecialDayTabEditor final : public ScheduleTabEditor {
 public:
  SpecialDayTabEditor(Engine& engine, const CreateScheduleInputs& in, CreateScheduleTab tab,
                      std::function<void(bool)> onCanSaveChanged) {
    CreateSpecialEventWidgetState::Inputs inputs;
    inputs.type = specialTypeOf(tab);
    if (in.initEvent && in.initEvent->specialData && in.initEvent->specialData->type == inputs.type)
      inputs.event = in.initEvent;
    inputs.initTime = in.initTime;
    inputs.onCanSaveChanged = std::move(onCanSaveChanged);
    _editor = new CreateSpecialEventWidget(engine, engine.get<EventManager>(), std::move(inputs));
    _editor->onCommitted = in.onCommitted;
    _scroll = pickerScrollArea(engine, _editor);
  }
  QWidget* widget() override { return _scroll; }
  bool canSave() const override { return _editor->canSave(); }
  void onSave(bool close, std::function<void(bool)> done) override { _editor->onSave(close, std::move(done)); }

 private:
  CreateSpecialEventWidget* _editor;
  QWidget* _scroll;
};

}  // namespace

void installSpecialDays(Engine& engine) {
  auto& screens = engine.get<ShellScreens>();
  const struct {
    const char* id;
    const char* icon;
    const char* label;
    QColor accent;
    int tab;
  } tools[] = {{"birthday", "cake_outlined", "生日", SpecialEventRows::birthdayColor, DaysMatterPage::birthdays},
               {"anniversary", "favorite_border", "纪念日", SpecialEventRows::anniversaryColor, DaysMatterPage::anniversaries},
               {"countdown", "timer_filled", "倒数日", SpecialEventRows::countdownColor, DaysMatterPage::countdowns}};
  for (const auto& t : tools) {
    const QString label = QString::fromUtf8(t.label);
    screens.tools.append({.id = QString::fromLatin1(t.id),
                          .icon = QString::fromLatin1(t.icon),
                          .label = label,
                          .accent = t.accent,
                          .title = label,
                          .page = [&engine, tab = t.tab](const std::optional<DateTime>&, std::optional<int>) -> QWidget* {
                            return new DaysMatterPage(engine, tab);
                          }});
  }
  // A special day clicked in a calendar view opens its card, not the popover.
  engine.get<CalendarEntryOpener>().openSpecialDay = [&engine](QWidget* context, const Event& event,
                                                               std::function<void()> onChanged) -> OvModalDialog* {
    const auto card = resolveSpecialEventCardEvent(engine.get<EventManager>(), event.id);
    if (!card || !card->specialData || card->specialData->type == SpecialEventType::none) return nullptr;
    return SpecialEventCardDialog::open(engine, context, card->id, std::move(onChanged));
  };
  // The creation sheet's birthday, anniversary and countdown tabs.
  auto& editors = engine.get<CreateScheduleEditors>();
  for (const CreateScheduleTab tab : {CreateScheduleTab::birthday, CreateScheduleTab::anniversary, CreateScheduleTab::countdown})
    editors.setTab(tab, [](Engine& e, const CreateScheduleInputs& in, CreateScheduleTab which,
                           std::function<void(bool)> onCanSaveChanged) -> std::unique_ptr<ScheduleTabEditor> {
      return std::make_unique<SpecialDayTabEditor>(e, in, which, std::move(onCanSaveChanged));
    });
}
