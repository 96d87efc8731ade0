#include "settings/ui/calendar_settings_widget.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_registry.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "picker/ui/date_picker_service.h"
#include "settings/settings_manager.h"
#include "settings/ui/default_calendar_picker.h"
#include "utils/utils_app.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace calendar_settings_detail {

struct SwitchRow {
  const char* title;
  const char* subtitle;
  SettingField<bool> field;
  bool widgetsNow;
};

// Rows 1 to 14, top to bottom; each change goes through the key's channel.
const SwitchRow kSwitchRows[] = {
    {"显示天气", "在日历格子中显示天气图标", Setting::showWeatherInCalendar, false},
    {"显示月份", "在日历页顶部显示当前月份", Setting::showMonthHeader, false},
    {"显示格线", "在日期之间显示分隔线", Setting::showTableBorder, false},
    {"显示其他月日期", "在月历首尾显示上/下月的日期，点击可跳转", Setting::showOtherMonthDates, false},
    {"显示三伏三九", "在日历格子中显示初伏、中伏、末伏和数九标记", Setting::showSanfuShujiuInCalendar, false},
    {"显示多个事件圆点", "当天有多个日程时，显示多个小圆点(彩色)", Setting::enableMultiEventDots, true},
    {"显示已完成待办", "在日历视图中显示已完成的待办项目", Setting::showCompletedTodosInCalendar, false},
    {"淡化过期日程", "开启后，月视图和周视图中过期日程/待办会降低透明度显示", Setting::dimExpiredEvents, true},
    {"自动吸附", "日程页面滚动时自动吸附对齐", Setting::autoScrollSnap, false},
    {"周视图双击创建日程", "开启后需双击时间格才会创建日程，避免误触", Setting::weekViewDoubleTapToCreate, false},
    {"周视图显示描述", "在日程格子中显示备注/描述内容", Setting::weekViewShowDescription, false},
    {"周视图显示地点", "在日程格子中显示地点信息", Setting::weekViewShowLocation, false},
    {"周视图显示时间", "在日程格子中显示起止时间", Setting::weekViewShowTime, false},
    {"显示周数", "在左侧显示每周编号", Setting::showWeeks, true},
};

const char* const kWeekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};

QString chineseDate(const DateTime& d) { return CalendarManager::formatDateChinese(d.year(), d.month(), d.day()); }

DateTime dayOf(const QDate& d) { return DateTime::local(d.year(), d.month(), d.day()); }

}  // namespace calendar_settings_detail

namespace csd = calendar_settings_detail;

CalendarSettingsWidget::CalendarSettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent)
    : OvWidget(engine, parent), _isStandalonePage(isStandalonePage) {
  const auto& s = engine.get<SettingsManager>();
  _weekendRestShowTypes = s.weekendRestShowTypes();
  _weekendRestBigSmallWeekStartDate = s.weekendRestBigSmallWeekStartDate();
  _customWeekStartDate = s.get(Setting::customWeekStartDate);
  _customWeekEndDate = s.get(Setting::customWeekEndDate);
  _weekStart = s.get(Setting::weekStart);
  _defaultEventCalendarId = s.get(Setting::defaultEventCalendarId);
  _widgetTimer.setSingleShot(true);
  _widgetTimer.setInterval(800);
  connect(&_widgetTimer, &QTimer::timeout, this, [this] { updateWidgetsNow(); });

  _rows = makeSettingsSectionRows(engine, this, _isStandalonePage);
  rebuild();
}

QDate CalendarSettingsWidget::dateWithOverflow(int year, int month, int day) {
  return QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
}

QStringList CalendarSettingsWidget::rowTitles() const { return settingRowTitles(_rows); }

QWidget* CalendarSettingsWidget::row(const QString& title) const { return settingRowTitled(_rows, title); }

void CalendarSettingsWidget::rebuild() {
  Engine& e = engine();
  const auto& s = e.get<SettingsManager>();
  const bool weekRangeOn = s.get(Setting::showWeeks);
  const bool restOn = !_weekendRestShowTypes.isEmpty();
  // A block whose switch went off leaves as a picture that shrinks away; one
  // whose switch came on grows; a rebuild for anything else moves neither.
  const bool weekRangeWasOn = _weekRangeBlock, restWasOn = _weekendRestBlock;
  const QPixmap weekRangeLeaving = weekRangeWasOn && !weekRangeOn ? _weekRangeBlock->grab() : QPixmap();
  const QPixmap restLeaving = restWasOn && !restOn ? _weekendRestBlock->grab() : QPixmap();
  clearSettingRows(_rows);
  const SettingRowStyle divided{.showDivider = true};
  QVBoxLayout* into = _rows;
  auto add = [&](QWidget* row, const QString& title, int indent = 0) {
    row->setAccessibleDescription(title);
    if (indent) row->setContentsMargins(indent, 0, 0, 0);
    into->addWidget(row);
  };
  // Opens a block under the row just added (until endBlock, the rows go into it).
  auto beginBlock = [&](QPointer<SettingExpandingBlock>& block) {
    block = new SettingExpandingBlock;
    _rows->addWidget(block);
    into = block->rows();
  };
  auto endBlock = [&](SettingExpandingBlock* block, bool wasOn, int ms) {
    into = _rows;
    if (!wasOn) block->open(animationMs(ms));
  };
  auto leave = [&](const QPixmap& picture, int ms) {
    if (!picture.isNull() && animationMs(ms) > 0) _rows->addWidget(SettingExpandingBlock::closing(picture, ms));
  };
  // A text button of 13-point text that a narrow row cuts with "…".
  auto dateButton = [&](const std::optional<DateTime>& date, std::function<void()> onPick) {
    auto* button = new OvButton(e, OvButton::Kind::text, date ? csd::chineseDate(*date) : QStringLiteral("默认"));
    button->setObjectName(QStringLiteral("setting_date_button"));
    button->setFontSize(13);
    button->setFontWeight(400);
    button->setPadding(4, 8);
    button->setElidesText(true);
    connect(button, &QPushButton::clicked, this, [onPick = std::move(onPick)] {
      Utils::playVibration();
      onPick();
    });
    return button;
  };
  const DateTime today = DateTime::now(e.clock()).startOfDay();

  for (const auto& r : csd::kSwitchRows) {
    const QString title = QString::fromUtf8(r.title);
    add(new SettingSwitchTile(e, title, QString::fromUtf8(r.subtitle), s.get(r.field),
                              [this, title](bool v) { setSwitch(title, v); }, divided),
        title);
    if (r.field != Setting::showWeeks) continue;
    if (!weekRangeOn) {
      _weekRangeBlock = nullptr;
      leave(weekRangeLeaving, 300);
      continue;
    }
    // The week-number range, shown under its switch while week numbers are on.
    beginBlock(_weekRangeBlock);
    auto* startControl = new QWidget;
    auto* startRow = new QHBoxLayout(startControl);
    startRow->setContentsMargins(0, 0, 0, 0);
    startRow->addWidget(dateButton(_customWeekStartDate, [this, today] {
      DatePickerService::showSolar(engine(), this, _customWeekStartDate.value_or(today),
                                   [this](int y, int m, int d) { pickCustomWeekStart(y, m, d); });
    }));
    if (_customWeekStartDate || _customWeekEndDate) {
      auto* clear = new QToolButton;
      clear->setObjectName(QStringLiteral("week_range_clear"));
      clear->setToolTip(QStringLiteral("清除"));
      clear->setAccessibleName(QStringLiteral("清除"));
      clear->setAutoRaise(true);
      clear->setMinimumSize(36, 36);
      clear->setIcon(QIcon(ovIconPixmap(OvIcon::close, 18, scheme().onSurfaceVariant)));
      connect(clear, &QToolButton::clicked, this, [this] {
        Utils::playVibration();
        clearCustomWeekRange();
      });
      startRow->addWidget(clear);
    }
    add(new SettingOptionTile(e, QStringLiteral("起始日期"), QStringLiteral("自定义周数起始日期"), startControl, {},
                              divided),
        QStringLiteral("周数起始日期"), 16);
    add(new SettingOptionTile(e, QStringLiteral("结束日期"), QStringLiteral("自定义周数结束日期"),
                              dateButton(_customWeekEndDate,
                                         [this, today] {
                                           DatePickerService::showSolar(
                                               engine(), this, _customWeekEndDate.value_or(today),
                                               [this](int y, int m, int d) { pickCustomWeekEnd(y, m, d); });
                                         }),
                              {}, divided),
        QStringLiteral("周数结束日期"), 16);
    endBlock(_weekRangeBlock, weekRangeWasOn, 300);
  }

  // Weekend rest marks.
  add(new SettingSwitchTile(e, QStringLiteral("周末显示休"), QStringLiteral("在日期右上角显示自定义休息标记"), restOn,
                            [this](bool v) { _handleWeekendRestEnabledChanged(v); }, divided),
      QStringLiteral("周末显示休"));
  if (!restOn) {
    _weekendRestBlock = nullptr;
    leave(restLeaving, 260);
  } else {
    beginBlock(_weekendRestBlock);
    const bool big = _weekendRestShowTypes.contains(3);
    auto tile = [&](const QString& title, const QString& subtitle, int type, bool locked) {
      auto* t = new OvBoolTile(e, title, _weekendRestShowTypes.contains(type),
                               [this, type, locked](bool v) {
                                 if (!locked) _handleWeekendRestTypeChanged(type, v);
                               });
      t->setSubtitle(subtitle);
      add(t, title, 16);
    };
    const QString automatic = QStringLiteral("单双周模式下自动启用");
    tile(QStringLiteral("周六显示休"), big ? automatic : QStringLiteral("每周六显示休息标记"), 1, big);
    tile(QStringLiteral("周日显示休"), big ? automatic : QStringLiteral("每周日显示休息标记"), 2, big);
    tile(QStringLiteral("单双周"), QStringLiteral("起始周为大周，大周双休，小周仅周日休"), 3, false);
    into->addSpacing(8);
    if (big)
      add(new SettingOptionTile(e, QStringLiteral("起始日期"), QStringLiteral("所选日期所在周作为第一个大周"),
                                dateButton(_weekendRestBigSmallWeekStartDate,
                                           [this] {
                                             DatePickerService::showSolar(
                                                 engine(), this, _weekendRestBigSmallWeekStartDate,
                                                 [this](int y, int m, int d) {
                                                   pickWeekendRestBigSmallWeekStartDate(y, m, d);
                                                 });
                                           })),
          QStringLiteral("大周起始日期"), 16);
    endBlock(_weekendRestBlock, restWasOn, 260);
  }

  // First day of the week.
  QList<OvPickerItem> days;
  for (int i = 0; i < 7; ++i) days << OvPickerItem{QString::number(i + 1), QString::fromUtf8(csd::kWeekdays[i])};
  auto* weekStart = new OvPickerButton(e, QString::fromUtf8(csd::kWeekdays[std::clamp(_weekStart, 1, 7) - 1]), days,
                                       QString::number(_weekStart), [this](const QString& k) { chooseWeekStart(k); });
  add(new SettingOptionTile(e, QStringLiteral("每周起始日"), QStringLiteral("选择每周的第一天"), weekStart, {}, divided),
      QStringLiteral("每周起始日"));

  // The calendar new events start in: "上次使用" or a writable category.
  QString shown = QStringLiteral("__last_used__");
  if (auto stored = calendarRegistry(e).getCategory(_defaultEventCalendarId); stored && stored->isWritable)
    shown = stored->id;
  auto* calendarButton =
      DefaultCalendarPicker::make(e, shown, true, [this](const QString& id) { chooseDefaultCalendar(id); });
  add(new SettingOptionTile(e, QStringLiteral("日程分类"), QStringLiteral("新建日程时使用的默认日历分类"), calendarButton),
      QStringLiteral("日程分类"));
  _rows->addStretch(1);
}

void CalendarSettingsWidget::setSwitch(const QString& title, bool value) {
  auto& s = engine().get<SettingsManager>();
  for (const auto& r : csd::kSwitchRows) {
    if (title != QString::fromUtf8(r.title)) continue;
    s.set(r.field, value);
    if (r.widgetsNow) updateWidgetsNow();
    rebuild();
    return;
  }
}

void CalendarSettingsWidget::chooseWeekStart(const QString& key) {
  bool ok = false;
  const int day = key.toInt(&ok);
  if (!ok) return;
  _weekStart = day;
  auto& s = engine().get<SettingsManager>();
  // The same day again still refreshes, as a choice should.
  if (!s.set(Setting::weekStart, day)) s.notifyCalendarChanged();
  updateWidgetsDebounced();
  rebuild();
}

void CalendarSettingsWidget::chooseDefaultCalendar(const QString& id) {
  _defaultEventCalendarId = id;
  engine().get<SettingsManager>().set(Setting::defaultEventCalendarId, id);
  rebuild();
}

void CalendarSettingsWidget::_handleWeekendRestEnabledChanged(bool value) {
  if (value && !engine().get<SettingsManager>().weekendRestShowTypes().isEmpty()) {
    _syncWeekendRestStateFromSettings();
    updateWidgetsDebounced();
    return;
  }
  _setWeekendRestTypes(value ? QList<int>{1, 2} : QList<int>{});
}

void CalendarSettingsWidget::_handleWeekendRestTypeChanged(int type, bool value) {
  QSet<int> set(_weekendRestShowTypes.begin(), _weekendRestShowTypes.end());
  if (value) {
    set.insert(type);
    if (type == 3) set.unite({1, 2});
  } else {
    set.remove(type);
  }
  _setWeekendRestTypes(QList<int>(set.begin(), set.end()));
}

void CalendarSettingsWidget::_setWeekendRestTypes(const QList<int>& types) {
  engine().get<SettingsManager>().setWeekendRestShowTypes(types);
  _syncWeekendRestStateFromSettings();
  updateWidgetsDebounced();
}

void CalendarSettingsWidget::_syncWeekendRestStateFromSettings() {
  const auto& s = engine().get<SettingsManager>();
  _weekendRestShowTypes = s.weekendRestShowTypes();
  _weekendRestBigSmallWeekStartDate = s.weekendRestBigSmallWeekStartDate();
  rebuild();
}

void CalendarSettingsWidget::pickWeekendRestBigSmallWeekStartDate(int year, int month, int day) {
  engine().get<SettingsManager>().setWeekendRestBigSmallWeekStartDate(DateTime::local(year, month, day));
  _syncWeekendRestStateFromSettings();
  updateWidgetsDebounced();
}

void CalendarSettingsWidget::pickCustomWeekStart(int year, int month, int day) {
  auto& s = engine().get<SettingsManager>();
  _customWeekStartDate = DateTime::local(year, month, day);
  s.set(Setting::customWeekStartDate, _customWeekStartDate);
  if (!_customWeekEndDate || *_customWeekEndDate < *_customWeekStartDate) {
    // An end before the new start moves five months after it.
    _customWeekEndDate = csd::dayOf(dateWithOverflow(year, month + 5, day));
    s.set(Setting::customWeekEndDate, _customWeekEndDate);
  }
  updateWidgetsDebounced();
  rebuild();
}

void CalendarSettingsWidget::pickCustomWeekEnd(int year, int month, int day) {
  auto& s = engine().get<SettingsManager>();
  _customWeekEndDate = DateTime::local(year, month, day);
  s.set(Setting::customWeekEndDate, _customWeekEndDate);
  if (!_customWeekStartDate || *_customWeekEndDate < *_customWeekStartDate) {
    _customWeekStartDate = csd::dayOf(dateWithOverflow(year, month - 5, day));
    s.set(Setting::customWeekStartDate, _customWeekStartDate);
  }
  updateWidgetsDebounced();
  rebuild();
}

void CalendarSettingsWidget::clearCustomWeekRange() {
  auto& s = engine().get<SettingsManager>();
  _customWeekStartDate.reset();
  _customWeekEndDate.reset();
  s.set(Setting::customWeekStartDate, std::nullopt);
  s.set(Setting::customWeekEndDate, std::nullopt);
  updateWidgetsDebounced();
  rebuild();
}

void CalendarSettingsWidget::updateWidgetsNow() {
  _widgetTimer.stop();
  if (auto* widgets = engine().find<WidgetManager>()) widgets->updateForChange(std::nullopt);
}

void CalendarSettingsWidget::updateWidgetsDebounced() { _widgetTimer.start(); }
