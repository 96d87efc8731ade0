#include "settings/ui/default_calendar_picker.h"

#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_registry.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_picker_button.h"
#include "engine/engine.h"
#include "settings/ui/settings_popup_position.h"

#include <QPointer>

namespace default_calendar_picker_detail {

const QColor kNoColourBlue(0xFF2196F3);
// The circle icon fills 16/24 of its box: a 10 px colour dot.
constexpr double kDotBox = 15;

QColor colourOf(const CalendarCategory& c) { return c.color ? QColor::fromRgba(c.color) : kNoColourBlue; }

}  // namespace default_calendar_picker_detail

namespace dcp = default_calendar_picker_detail;

QList<OvMenuSection> DefaultCalendarPicker::menuSections(const SharedList<CalendarAccount>& accounts, const QString& selected,
                                                         bool withLastUsed) {
  QList<OvMenuSection> sections;
  if (withLastUsed)
    sections << OvMenuSection{{}, {OvMenuItem{.value = QString::fromLatin1(lastUsed), .icon = QStringLiteral("history"),
                                              .label = QStringLiteral("上次使用"),
                                              .checked = selected == QLatin1String(lastUsed)}}};
  for (const CalendarAccount& account : accounts) {
    OvMenuSection section{account.displayName, {}};
    for (const CalendarCategory& c : account.calendars)
      if (c.isWritable)
        section.items << OvMenuItem{.value = c.id, .icon = OvIcon::circle, .iconColor = dcp::colourOf(c), .label = c.name,
                                    .checked = c.id == selected, .iconSize = dcp::kDotBox};
    if (!section.items.isEmpty()) sections << section;
  }
  return sections;
}

OvPickerButton* DefaultCalendarPicker::make(Engine& engine, const QString& value, bool withLastUsed,
                                            std::function<void(const QString&)> onChanged, double maxWidth) {
  const auto category = value == QLatin1String(lastUsed) ? nullptr : calendarRegistry(engine).getCategory(value);
  // A calendar that is gone reads as "上次使用", without a dot.
  const QString label = category && !category->name.isEmpty() ? category->name : QStringLiteral("上次使用");
  auto* button = new OvPickerButton(engine, label, {}, value, {});
  button->setObjectName(QStringLiteral("calendar_picker"));
  OvPickerButton::Options options;
  options.minWidth = 80;
  options.maxWidth = maxWidth;
  options.height = 28;
  if (category) options.dotColor = dcp::colourOf(*category);
  button->setOptions(options);
  QPointer<OvPickerButton> self(button);
  Engine* e = &engine;
  // The accounts are read when the menu opens; it does not follow later changes.
  button->setOnTapDown([self, e, value, withLastUsed, onChanged](QPoint globalPos) {
    if (!self) return;
    // At the tap, kept 8 from the window's right edge and, for its full height, 12 from the bottom.
    QWidget* window = self->window();
    const QPoint at = window->mapToGlobal(settingsPopupPosition(window->size(), window->mapFromGlobal(globalPos),
                                                                {int(menuWidth), int(menuMaxHeight)}));
    ContextMenuHelper::showStyledMenu(
        *e, self, menuSections(calendarRegistry(*e).accounts(), value, withLastUsed), at,
        [onChanged](std::optional<QVariant> chosen) {
          if (chosen && onChanged) onChanged(chosen->toString());
        },
        OvStyledMenu::Options{.width = menuWidth, .maxHeight = menuMaxHeight, .padding = 8});
  });
  return button;
}
