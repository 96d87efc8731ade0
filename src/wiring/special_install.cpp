#include "wiring/special_install.h"

#include "app/shell_screens.h"
#include "days_matter/event_list_row.h"
#include "days_matter/ui/days_matter_page.h"
#include "engine/engine.h"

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
               {"countdown", "timer_outlined", "倒数日", SpecialEventRows::countdownColor, DaysMatterPage::countdowns}};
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
}
