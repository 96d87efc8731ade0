#include "days_matter/ui/days_matter_page.h"

#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/create_schedule_port.h"
#include "calendar/event/event_manager.h"
#include "entry_editor/ui/create_schedule.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/styled_tab_bar.h"
#include "days_matter/ui/birthday_import_export.h"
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

// The creation sheet's tab of a page tab.
CreateScheduleTab editorTabOf(int pageTab) {
  const CreateScheduleTab tabs[] = {CreateScheduleTab::birthday, CreateScheduleTab::anniversary, CreateScheduleTab::countdown};
  return tabs[std::clamp(pageTab, 0, 2)];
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
                             {QStringLiteral("cake_filled"), QStringLiteral("favorite_border"), QStringLiteral("timer_filled")});
  bar->addWidget(_tabBar);
  bar->addStretch(1);
  // "新建" opens the creation sheet on this tab's kind; shown only once an editor fills that tab.
  _create = OvAppBarActionButton::icon(engine, QStringLiteral("add"), [this] {
    CreateScheduleOptions options;
    options.showSpecialTabs = true;
    options.initTabIndex = int(editorTabOf(_tabs->index()));
    _engine.get<CreateSchedulePort>().show(this, std::move(options));
  }, QStringLiteral("新建"));
  // The birthday import and export menu, only while the birthday tab shows.
  _birthdayMenu = OvAppBarActionButton::icon(engine, QStringLiteral("more_horiz"), [this] { openBirthdayMenu(); },
                                             QStringLiteral("生日导入导出"));
  _birthdayMenu->setObjectName(QStringLiteral("birthday-import-export-menu"));
  _birthdayMenu->setVisible(tab == birthdays);
  // The actions from the right: "新建" at the end, the birthday menu before it,
  // so "新建" keeps its place when the tab changes.
  bar->addWidget(_birthdayMenu);
  bar->addWidget(_create);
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
  connect(_tabs, &OvTabController::indexChanged, this, [this](int index) {
    _birthdayMenu->setVisible(index == birthdays);
    updateCreateButton();
  });
  updateCreateButton();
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

void DaysMatterPage::updateCreateButton() {
  _create->setVisible(_engine.get<CreateScheduleEditors>().has(editorTabOf(_tabs->index())));
}

void DaysMatterPage::openBirthdayMenu() {
  if (_menu) return _menu->dismiss();
  OvMenuSection section;
  section.items = {OvMenuItem{.value = QStringLiteral("birthday-import-csv"), .icon = QStringLiteral("upload"),
                              .label = QStringLiteral("导入生日")},
                   OvMenuItem{.value = QStringLiteral("birthday-export-csv"), .icon = QStringLiteral("download"),
                              .label = QStringLiteral("导出生日")}};
  QPointer<DaysMatterPage> self(this);
  _menu = new OvStyledMenu(_engine, this, {section}, {}, [self](std::optional<QVariant> chosen) {
    if (!self || !chosen) return;
    if (chosen->toString() == QLatin1String("birthday-import-csv"))
      BirthdayImportExport::importCsv(self->_engine, self);
    else
      BirthdayImportExport::exportCsv(self->_engine, self);
  });
  // Below the button, 116 to its left, so the list stays under the title bar's end.
  _menu->popupAt(_birthdayMenu->mapToGlobal(QPoint(-116, _birthdayMenu->height() + 2)));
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
