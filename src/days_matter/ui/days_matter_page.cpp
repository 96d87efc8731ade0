#include "days_matter/ui/days_matter_page.h"

#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "common/ui/styled_tab_bar.h"
#include "days_matter/event_list_row.h"
#include "days_matter/ui/special_day_list_view.h"
#include "days_matter/ui/special_event_card_dialog.h"
#include "engine/engine.h"

#include <QBoxLayout>
#include <QStackedWidget>

namespace {

QList<CalendarEvent> storedEvents(const EventManager& store) {
  QList<CalendarEvent> out;
  const auto all = store.getAllEvents();
  out.reserve(all.size());
  for (const auto& event : all)
    if (event && event->specialData && event->specialData->type != SpecialEventType::none) out << *event;
  return out;
}

}  // namespace

DaysMatterPage::DaysMatterPage(Engine& engine, int initialTab, QWidget* parent)
    : QWidget(parent), _engine(engine), _store(engine.get<EventManager>()) {
  const int tab = initialTab >= 0 && initialTab <= 2 ? initialTab : 0;
  _tabs = new OvTabController(3, tab, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _titleBar = new QWidget;
  _titleBar->setAutoFillBackground(true);
  auto* bar = new QHBoxLayout(_titleBar);
  bar->setContentsMargins(16, 8, 12, 8);
  bar->addStretch(1);
  _tabBar = new StyledTabBar(engine, _tabs, {QStringLiteral("生日"), QStringLiteral("纪念日"), QStringLiteral("倒数日")},
                             {QStringLiteral("cake_outlined"), QStringLiteral("favorite_border"), QStringLiteral("timer_outlined")});
  bar->addWidget(_tabBar);
  bar->addStretch(1);
  column->addWidget(_titleBar);

  _stack = new QStackedWidget;
  _lists[birthdays] = new SpecialDayListView(engine, QStringLiteral("cake_outlined"), QStringLiteral("暂无生日"));
  _lists[anniversaries] = new SpecialDayListView(engine, QStringLiteral("favorite_border"), QStringLiteral("暂无纪念日"));
  _lists[countdowns] = new SpecialDayListView(engine, QStringLiteral("timer_outlined"), QStringLiteral("暂无倒数日"));
  for (size_t i = 0; i < _lists.size(); ++i) {
    _stack->addWidget(_lists[i]);
    connect(_lists[i], &SpecialDayListView::rowActivated, this, [this, i](const QString& id) {
      if (_openCard)
        _openCard(this, int(i), id);
      else
        SpecialEventCardDialog::open(_engine, this, id);
    });
  }
  _stack->setCurrentIndex(tab);
  column->addWidget(_stack, 1);
  connect(_tabs, &OvTabController::indexChanged, _stack, &QStackedWidget::setCurrentIndex);
  // Views follow the store: every announced change reads the lists again.
  connect(&_store, &EventManager::changeCounterChanged, this, &DaysMatterPage::reload);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &DaysMatterPage::applyTheme);
  applyTheme();
  reload();
}

DaysMatterPage::~DaysMatterPage() = default;

void DaysMatterPage::applyTheme() {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QPalette pal = palette();
  pal.setColor(QPalette::Window, s.surface);
  setPalette(pal);
  setAutoFillBackground(true);
  QPalette barPal = _titleBar->palette();
  barPal.setColor(QPalette::Window, s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary);
  _titleBar->setPalette(barPal);
}

void DaysMatterPage::reload() {
  const QList<CalendarEvent> events = storedEvents(_store);
  const CalendarManager& calendar = _engine.get<CalendarManager>();
  std::vector<SpecialEventRow> rows;
  for (const auto& entry : SpecialEventEntries::getBirthdayEntries(calendar, events))
    rows.push_back(SpecialEventRows::birthdayRow(entry));
  _lists[birthdays]->setRows(std::move(rows));
  rows = {};
  for (const auto& entry : SpecialEventEntries::getAnniversaryEntries(calendar, events))
    rows.push_back(SpecialEventRows::anniversaryRow(entry));
  _lists[anniversaries]->setRows(std::move(rows));
  rows = {};
  for (const auto& entry : SpecialEventEntries::getCountdownEntries(calendar, events))
    rows.push_back(SpecialEventRows::countdownRow(entry));
  _lists[countdowns]->setRows(std::move(rows));
}
