#include "date_tools/ui/date_calc_page.h"

#include "calendar/calendar_manager.h"
#include "date_tools/ui/date_calc_controls.h"
#include "date_tools/ui/date_conversion_page.h"
#include "date_tools/ui/date_interval_page.h"
#include "date_tools/ui/date_reckoning_page.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_pager.h"
#include "common/ui/styled_tab_bar.h"
#include "engine/engine.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

DateCalcScope::DateCalcScope(Engine& engine, QObject* parent) : QObject(parent), _engine(engine) {
  auto& calendar = engine.get<CalendarManager>();
  _calendar = std::make_shared<const DateWorkCalendar>(calendar.workState(), _adjusted);
  connect(&calendar, &CalendarManager::workStateChanged, this, [this] { rebuild(); });
}

void DateCalcScope::onRuleChanged(bool adjusted) {
  _adjusted = adjusted;
  rebuild();
}

void DateCalcScope::rebuild() {
  _calendar = std::make_shared<const DateWorkCalendar>(_engine.get<CalendarManager>().workState(), _adjusted);
  Q_EMIT calendarChanged();
}

DateCalcPage::DateCalcPage(Engine& engine, QWidget* parent)
    : OvWidget(engine, parent), _scope(new DateCalcScope(engine, this)), _tabs(new OvTabController(3, 0, this)) {
  setObjectName(QStringLiteral("date-calc-page"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(12, 10, 12, 6);
  auto* back = dateToolLeaveButton(engine, this);
  bar->addWidget(back);
  bar->addStretch(1);
  auto* tabBar = new StyledTabBar(engine, _tabs,
                                  {QStringLiteral("日期间隔"), QStringLiteral("日期推算"), QStringLiteral("公农历换算")});
  tabBar->setObjectName(QStringLiteral("date-calc-tabs"));
  bar->addWidget(tabBar);
  bar->addStretch(1);
  bar->addSpacing(back->sizeHint().width());
  root->addLayout(bar);

  // The tabs lie side by side: the bar's pill moves them, and a sideways swipe
  // or touchpad scroll moves the pill with them.
  _pager = new OvPager;
  _pager->setObjectName(QStringLiteral("date-calc-pager"));
  _interval = new DateIntervalPage(engine, *_scope);
  _reckoning = new DateReckoningPage(engine, *_scope);
  _conversion = new DateConversionPage(engine);
  _pager->setPages({_interval, _reckoning, _conversion});
  root->addWidget(_pager, 1);
  connect(_tabs, &OvTabController::positionChanged, _pager, [this](double position) {
    if (!_pager->isMoving()) _pager->jumpToPosition(position);
  });
  connect(_pager, &OvPager::positionChanged, _tabs, [this](double position) {
    if (_pager->isMoving()) _tabs->offsetTo(position);
  });
  connect(_pager, &OvPager::scrollEnded, _tabs, [this](int index) { _tabs->animateTo(index, 0); });
}

void DateCalcPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), scheme().surface);
}
