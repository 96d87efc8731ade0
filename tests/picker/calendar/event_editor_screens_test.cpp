#include "entry_editor/ui/category_picker_button.h"
#include "app/theme/theme_provider.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/ui/long_span_repeat_hint.h"
#include "calendar/ui/list_view/event_list_page.h"
#include "calendar/ui/list_view/event_list_view.h"
#include "calendar/ui/calendar_page.h"
#include "entry_editor/ui/create_event_widget.h"
#include "settings/notification_settings_opener.h"
#include "reminders/reminder_preferences.h"
#include "engine/preferences_store.h"
#include "common/ui/ov_segmented_control.h"
#include "calendar/create_schedule_model.h"
#include "entry_editor/ui/create_schedule.h"
#include "common/ui/styled_tab_bar.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_chevron_value_button.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_picker_button.h"
#include "picker/ui/calendar/custom_recurrence_picker.h"
#include "calendar/ui/event_import_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/reminder_mode_selector_row.h"
#include "picker/ui/calendar/event_recurrence_picker.h"
#include "picker/ui/calendar/event_reminder_picker.h"
#include "picker/ui/calendar/picker_option_row.h"
#include "picker/ui/calendar/recurrence_skip_options.h"
#include "picker/picker_test_support.h"
#include "support/event_loop.h"
#include "wiring/calendar_accounts_install.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QPointer>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

struct EditorScreens {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<EventManager> store;
  std::unique_ptr<QWidget> host;

  explicit EditorScreens(bool dark, int width = 900) {
    engine = makeUiEngine(dark);
    installCalendarAccountPorts(*engine);
    engine->get<CalendarAccountManager>().setAccounts(
        {CalendarAccount{"default_account", "本地", {CalendarCategory{"default_category_none", "default_account", "默认"},
                                                    CalendarCategory{"default_category_work", "default_account", "工作"}}}});
    store = std::make_unique<EventManager>(*engine, EventManager::Options{.isTemp = true});
    host = makePickerHost(*engine, width, 760);
  }
  CreateEventWidget* form(EventPtr event = nullptr, std::optional<DateTime> at = DateTime::local(2026, 12, 16, 9)) {
    CreateEventWidgetState::Inputs in;
    in.eventManager = store.get();
    in.event = std::move(event);
    in.initTime = at;
    auto* f = new CreateEventWidget(*engine, in, 360, host.get());
    f->move(20, 20);
    f->show();
    return f;
  }
};

// Lets pending layouts settle before the picture, as a shown frame would.
QString editorShot(QWidget* host, const QString& name) {
  QTest::qWait(30);
  return savePickerScreenshot(host, name);
}

const char* editorThemeName(bool dark) { return dark ? "dark" : "light"; }

EventPtr editorScreensSeries() {
  auto e = std::make_shared<CalendarEvent>();
  e->id = "screens-series";
  e->title = "周会";
  e->categoryId = "default_category_work";
  e->start = DateTime::local(2026, 12, 14, 10);
  e->end = DateTime::local(2026, 12, 14, 11);
  EventRecurrence::Options o;
  o.byWeekdays = QList<Weekday>{Weekday::mo};
  o.count = 20;
  e->recurrence = EventRecurrence(FrequencyType::weekly, o);
  e->location = QString("三楼会议室");
  e->description = QString("议程见 https://example.com/agenda");
  e->reminders = QList<EventReminder>{EventReminder(
      ReminderTrigger::relative(std::chrono::minutes(15), ReminderTriggerType::beforeStart), ReminderAction::notification,
      std::nullopt, true)};
  return e;
}

TEST(EventEditorScreens, FormStates) {
  for (bool dark : {false, true}) {
    EditorScreens s(dark);
    auto* f = s.form();
    EXPECT_FALSE(f->saveButton()->isEnabled());
    f->titleField()->setText("写周报");
    Q_EMIT f->titleField()->textEdited("写周报");
    EXPECT_TRUE(f->saveButton()->isEnabled());
    // The smart-date switch is an icon, the summary row says the range beside a clock.
    auto* smart = f->findChild<QToolButton*>("event_smart_date");
    ASSERT_NE(smart, nullptr);
    EXPECT_TRUE(smart->text().isEmpty());
    EXPECT_FALSE(smart->icon().isNull());
    EXPECT_EQ(f->summaryText()->text(), f->state()._formatScheduleRangeLabel());
    f->state().toggleDateExpanded();
    editorShot(s.host.get(), QString("event_form_new_%1").arg(editorThemeName(dark)));

    f->state().setAllDay(true);
    editorShot(s.host.get(), QString("event_form_allday_%1").arg(editorThemeName(dark)));
    f->state().setAllDay(false);
    f->state()._setTimezoneEnabled(true);
    // Both ends in Shanghai whatever the device zone, then the end moves to Tokyo.
    f->state().setStartTimezone("Asia/Shanghai");
    f->state().setEndTimezone("Asia/Shanghai");
    const int shanghaiEnd = f->state()._endTime.hour();
    f->state().setEndTimezone("Asia/Tokyo");
    editorShot(s.host.get(), QString("event_form_zoned_%1").arg(editorThemeName(dark)));
    EXPECT_EQ(f->state()._endTime.hour(), (shanghaiEnd + 1) % 24);  // Tokyo is an hour ahead of Shanghai
    // Beside the zone drop-downs a date that does not fit is cut with "…", not clipped.
    for (OvButton* date : {f->startDateButton(), f->endDateButton()}) {
      ASSERT_NE(date, nullptr);
      const QString shown = date->shownText();
      if (shown == date->text())
        EXPECT_GE(date->width(), date->sizeHint().width()) << date->text().toStdString();
      else
        EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
      EXPECT_LE(date->fontMetrics().horizontalAdvance(shown), date->width()) << shown.toStdString();
    }
    delete f;

    s.store->addEvent(editorScreensSeries());
    auto* g = s.form(s.store->storedEvent("screens-series"));
    g->state().toggleDateExpanded();
    editorShot(s.host.get(), QString("event_form_existing_%1").arg(editorThemeName(dark)));
    EXPECT_EQ(g->saveButton()->text(), "保存");
    EXPECT_EQ(g->reminderCardText(), "15分钟前 · 持续");
    g->state().applyReminders({});
    EXPECT_EQ(g->reminderCardText(), "无提醒");
    g->state().applyReminders(*editorScreensSeries()->reminders);
    delete g;

    auto* l = s.form();
    l->state().toggleDateExpanded();
    l->state()._applyStartDateSelection(DateInfo{2026, 8, 15, true, false});
    EXPECT_TRUE(l->state()._isLunarDate);
    editorShot(s.host.get(), QString("event_form_lunar_%1").arg(editorThemeName(dark)));
  }
}

// A zone drop-down is 142 × 32 and its drop-down fills the room inside the box:
// a zone too long for it is cut with "…" before the arrow, the list's entries
// are 12 px and the chosen value 11 px.
TEST(EventEditorScreens, ZoneDropDownsFitTheirBoxAndCutALongZone) {
  for (int width : {900, 1024}) {
    EditorScreens s(false, width);
    auto* f = s.form();
    f->state().toggleDateExpanded();
    f->state()._setTimezoneEnabled(true);
    f->state().setStartTimezone("Asia/Shanghai");
    f->state().setEndTimezone("America/Argentina/ComodRivadavia");
    QTest::qWait(30);
    for (const char* name : {"start_zone", "end_zone"}) {
      auto* shell = f->findChild<OvDropdownShell*>(name);
      ASSERT_NE(shell, nullptr) << name;
      auto* zone = qobject_cast<QComboBox*>(shell->child());
      ASSERT_NE(zone, nullptr);
      EXPECT_EQ(shell->size(), QSize(142, 32)) << name;
      // The value and the arrow share the box: the value ends before the arrow's 28 px.
      EXPECT_LE(zone->geometry().right(), shell->width() - 28) << name;
      const QString shown = shell->shownText();
      EXPECT_LE(zone->fontMetrics().horizontalAdvance(shown), zone->width()) << shown.toStdString();
      if (zone->fontMetrics().horizontalAdvance(zone->currentText()) > zone->width())
        EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
      EXPECT_EQ(zone->font().pixelSize(), f->uiFont(11).pixelSize());
      ASSERT_GT(zone->count(), 1);
      for (int i : {0, zone->count() / 2, zone->count() - 1})
        EXPECT_EQ(zone->itemData(i, Qt::FontRole).value<QFont>().pixelSize(), f->uiFont(12).pixelSize()) << i;
    }
    const QString ended = f->findChild<OvDropdownShell*>("end_zone")->shownText();
    EXPECT_TRUE(ended.endsWith(QStringLiteral("…"))) << ended.toStdString();
    editorShot(s.host.get(), QString("event_form_zones_%1").arg(width));
    // A switch to dark and back re-colours the drop-downs and keeps the value at 11 px.
    for (int mode : {2, 1}) {
      s.engine->get<ThemeProvider>().setChoice(mode, QStringLiteral("default"));
      QTest::qWait(10);
      for (const char* name : {"start_zone", "end_zone"}) {
        auto* zone = qobject_cast<QComboBox*>(f->findChild<OvDropdownShell*>(name)->child());
        EXPECT_EQ(zone->font().pixelSize(), f->uiFont(11).pixelSize()) << name << " theme " << mode;
      }
    }
    delete f;
  }
}

// While an event moves to another account the form is covered by a banner
// whose progress bar says what it waits for.
// The start row's "快捷" pill is as tall as it paints: its size hint fits the 26 px it
// has, so nothing of it is cut.
TEST(EventEditorScreens, TheQuickDatePillIsTheSizeItPaints) {
  EditorScreens s(false);
  auto* f = s.form();
  f->state().toggleDateExpanded();
  QTest::qWait(20);
  OvButton* quick = nullptr;
  for (OvButton* b : f->findChildren<OvButton*>())
    if (b->text() == QStringLiteral("快捷") && b->isVisibleTo(f)) quick = b;
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->height(), 26);
  EXPECT_LE(quick->sizeHint().height(), quick->height());
  EXPECT_LE(quick->minimumSizeHint().width(), quick->width());
}

TEST(EventEditorScreens, MoveBannerNamesWhatItWaitsFor) {
  EditorScreens s(false);
  auto* f = s.form();
  EXPECT_FALSE(f->banner()->isVisibleTo(f));
  const struct {
    bool moving, waiting;
    const char* progress;
    const char* text;
  } cases[] = {
      {true, false, "正在移动日程", "正在移动日程…"},
      {false, true, "正在同步日程", "正在同步，完成后会自动继续移动"},
  };
  for (const auto& c : cases) {
    f->state()._isMoving = c.moving;
    f->state()._transferWaitingForSync = c.waiting;
    f->state().notifyChanged();
    EXPECT_TRUE(f->banner()->isVisibleTo(f));
    EXPECT_EQ(f->bannerProgress()->accessibleName(), QString::fromUtf8(c.progress));
    EXPECT_NE(f->banner()->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(f->banner()->findChild<QLabel*>()->text(), QString::fromUtf8(c.text));
  }
  delete f;
}

// A range across the year's turn takes two lines (both ends carry their year):
// the summary row grows with its text instead of cutting both lines.
TEST(EventEditorScreens, SummaryRowGrowsWithATwoLineRange) {
  EditorScreens s(false);
  auto new_ = s.form(nullptr, DateTime::local(2026, 12, 31, 23));
  s.store->addEvent(std::make_shared<CalendarEvent>([] {
    CalendarEventFields e;
    e.id = "across-the-year";
    e.title = "跨年";
    e.categoryId = "default_category_work";
    e.start = DateTime::local(2026, 12, 31, 23);
    e.end = DateTime::local(2027, 1, 1, 0, 0);
    return e;
  }()));
  auto* existing = s.form(s.store->storedEvent("across-the-year"));
  for (CreateEventWidget* f : {new_, existing}) {
    f->hide();
    f->show();
    QApplication::processEvents();
    QLabel* text = f->summaryText();
    QWidget* row = f->summaryRow();
    const int lineHeight = text->fontMetrics().height();
    const int needed = text->heightForWidth(text->width());
    SCOPED_TRACE(text->text().toStdString());
    ASSERT_GE(needed, 2 * lineHeight) << "the range should take two lines at this width";
    // The label has the height its lines need, wholly inside the row.
    EXPECT_GE(text->height(), needed);
    const QRect inRow(text->mapTo(row, QPoint(0, 0)), text->size());
    EXPECT_TRUE(row->rect().contains(inRow)) << inRow.y() << "+" << inRow.height() << " in " << row->height();
    editorShot(s.host.get(), QString("event_form_two_line_range_%1").arg(f == new_ ? "new" : "existing"));
  }
  delete new_;
  delete existing;
}

TEST(EventEditorScreens, SpanHintOverTheRepeatRow) {
  for (bool dark : {false, true}) {
    EditorScreens s(dark);
    auto* f = s.form();
    f->state().toggleDateExpanded();
    EXPECT_FALSE(f->spanHint());
    f->state()._endTime = DateTime::local(2027, 1, 5, 18);
    f->state().notifyChanged();
    ASSERT_TRUE(f->spanHint());
    EXPECT_EQ(f->spanHint()->message(), "当前是一条连续跨天的日程。");
    editorShot(s.host.get(), QString("event_form_span_offer_%1").arg(editorThemeName(dark)));
    f->spanHint()->button()->click();
    EXPECT_FALSE(f->spanHint());
    EXPECT_EQ(f->repeatRow()->valueText(), "每天，共21次（含首次）");

    f->state()._recurrence.reset();
    f->state()._endTime = DateTime::local(2027, 1, 5, 18);
    f->state()._applyRecurrenceSelection(EventRecurrence(FrequencyType::daily));
    ASSERT_TRUE(f->spanHint());
    EXPECT_EQ(f->spanHint()->message(), "已改为每天 09:00—18:00。");
    EXPECT_EQ(f->spanHint()->button()->text(), "设置次数");
    editorShot(s.host.get(), QString("event_form_span_applied_%1").arg(editorThemeName(dark)));
  }
}

// A rule longer than the form is wide stays on one line of the repeat row: its
// start, then "…", against the chevron icon; the row keeps the form's width.
TEST(EventEditorScreens, ALongRepeatRuleIsCutBeforeItsChevron) {
  EditorScreens s(false);
  auto* f = s.form();
  f->state().toggleDateExpanded();
  QTest::qWait(30);
  const int formWidth = f->width();
  EventRecurrence::Options o;
  o.interval = 3;
  o.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::tu, Weekday::we, Weekday::th, Weekday::fr, Weekday::sa};
  o.until = DateTime::local(2028, 12, 31);
  o.skipHolidays = true;
  o.skipAdjustedWorkdays = true;
  f->state()._applyRecurrenceSelection(EventRecurrence(FrequencyType::weekly, o));
  QTest::qWait(30);
  OvChevronValueButton* row = f->repeatRow();
  const QString rule = row->valueText();
  ASSERT_GT(row->fontMetrics().horizontalAdvance(rule), row->width()) << rule.toStdString();
  const QString shown = row->shownText();
  SCOPED_TRACE(shown.toStdString());
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  EXPECT_TRUE(rule.startsWith(shown.chopped(1)));
  EXPECT_FALSE(shown.contains(QChar(0x203A)));
  EXPECT_EQ(shown.count(u'\n'), 0);
  EXPECT_LE(row->valueLabel()->fontMetrics().horizontalAdvance(shown), row->valueLabel()->width());
  EXPECT_EQ(f->width(), formWidth);
  EXPECT_TRUE(f->rect().contains(QRect(row->mapTo(f, QPoint()), row->size())));
  EXPECT_FALSE(row->chevron()->pixmap().isNull());
  EXPECT_GE(row->chevron()->x(), row->valueLabel()->geometry().right());
  EXPECT_TRUE(row->accessibleName().endsWith(rule));
  editorShot(s.host.get(), "event_form_long_repeat_rule");
}

// Each tab of the creation sheet has its icon beside its title.
// "前往设置" waits for the settings to close: a global switch turned on there
// turns the picker's continuous switch on too.
TEST(EventEditorScreens, ContinuousPromptWaitsForTheSettings) {
  EditorScreens s(false);
  std::function<void()> settingsClosed;
  int opened = 0;
  s.engine->get<NotificationSettingsOpener>().open = [&](std::function<void()> closed) {
    ++opened;
    settingsClosed = std::move(closed);
  };
  ReminderPicker::showMulti(*s.engine, s.host.get(),
                            QList<EventReminder>{EventReminder(ReminderTrigger::relative(std::chrono::minutes(45),
                                                                                         ReminderTriggerType::beforeStart),
                                                               ReminderAction::notification)},
                            [](QList<EventReminder>) {}, ReminderPickerType::day);
  auto* multi = s.host->findChild<ReminderMultiPickerWidget*>();
  ASSERT_TRUE(multi);
  multi->changeContinuous(true);
  OvModalDialog* prompt = nullptr;
  for (auto* d : s.host->findChildren<OvModalDialog*>())
      for (auto* l : d->findChildren<QLabel*>())
        if (d->isVisible() && l->text().startsWith(QString::fromUtf8("使用持续提醒"))) prompt = d;
  ASSERT_NE(prompt, nullptr);
  prompt->closeWith(QVariant(true));  // "前往设置"
  drainEvents(20);
  ASSERT_EQ(opened, 1);
  EXPECT_FALSE(multi->model().continuousShown());
  // Meanwhile, in the settings, the global switch is turned on; then they close.
  s.engine->preferences().setBool(ReminderPreferences::continuousKey, true);
  ASSERT_TRUE(settingsClosed);
  settingsClosed();
  EXPECT_TRUE(multi->model().continuousShown());
}

// A custom reminder's row: its box ticks it, a tap on its text opens it for
// editing, and its edit and delete buttons are icons; the last row reads
// "添加自定义提醒" beside a plus icon (it was a text "＋", the edit and delete
// buttons "✎" and "✕", and a tap on the text only ticked the row).
TEST(EventEditorScreens, ACustomReminderRowOpensFromItsTextAndTicksFromItsBox) {
  EditorScreens s(false);
  ReminderPicker::showMulti(*s.engine, s.host.get(),
                            QList<EventReminder>{EventReminder(ReminderTrigger::relative(std::chrono::minutes(45),
                                                                                         ReminderTriggerType::beforeStart),
                                                               ReminderAction::notification)},
                            [](QList<EventReminder>) {}, ReminderPickerType::day);
  auto* multi = s.host->findChild<ReminderMultiPickerWidget*>();
  ASSERT_TRUE(multi);
  auto* add = multi->findChild<QPushButton*>(QStringLiteral("add_custom_reminder"));
  ASSERT_TRUE(add);
  EXPECT_EQ(add->text(), QStringLiteral("添加自定义提醒"));
  EXPECT_FALSE(add->icon().isNull());
  for (const char* name : {"custom_reminder_edit", "custom_reminder_delete"}) {
    auto* button = multi->findChild<QToolButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(button) << name;
    EXPECT_TRUE(button->text().isEmpty()) << name;
    EXPECT_FALSE(button->icon().isNull()) << name;
    // Inside the list's visible width, not cut off at its edge.
    auto* scroll = multi->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    const QRect shown(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
    EXPECT_GE(shown.left(), 0) << name;
    EXPECT_LE(shown.right(), scroll->viewport()->width() - 1) << name;
  }
  auto* row = multi->findChild<PickerOptionRow*>(QStringLiteral("custom_reminder_0"));
  ASSERT_TRUE(row);
  if (auto* scroll = multi->findChild<QScrollArea*>()) scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  savePickerScreenshot(s.host.get(), QStringLiteral("reminder_picker_custom_row"));
  const auto dialogs = [&] {
    int n = 0;
    for (auto* d : s.host->findChildren<OvModalDialog*>()) n += d->isVisible() ? 1 : 0;
    return n;
  };
  const int before = dialogs();
  ASSERT_EQ(multi->model().selected().size(), 1);
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
  drainEvents(20);
  EXPECT_EQ(dialogs(), before + 1) << "the custom reminder dialog opens";
  EXPECT_EQ(multi->model().selected().size(), 1) << "the text does not untick it";
  for (auto* d : s.host->findChildren<CustomReminderDialog*>())
    if (auto* dialog = OvModalDialog::of(d)) dialog->closeWith(std::nullopt);
  drainEvents(20);
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
  drainEvents(20);
  EXPECT_TRUE(multi->model().selected().isEmpty()) << "the box unticks it";
  EXPECT_EQ(dialogs(), before);
}

// A monthly rule chooses between a day of the month and an N-th weekday with a two-way switch.
TEST(EventEditorScreens, MonthlyModeIsASegmentedSwitch) {
  EditorScreens s(false);
  RecurrencePicker::showCustom(*s.engine, s.host.get(), EventRecurrence(FrequencyType::monthly, {}), std::nullopt,
                               [](std::optional<EventRecurrence>) {});
  auto* editor = s.host->findChild<CustomRecurrencePicker*>();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->monthlyMode(), nullptr);
  EXPECT_EQ(editor->monthlyMode()->selectedIndex(), 0);  // 指定日期
  const QRectF second = editor->monthlyMode()->segmentRect(1);
  QTest::mouseClick(editor->monthlyMode(), Qt::LeftButton, {}, second.center().toPoint());
  drainEvents(20);
  EXPECT_FALSE(editor->model().byDay());
  EXPECT_EQ(editor->monthlyMode()->selectedIndex(), 1);
  openPickerDialog(s.host.get())->closeWith(std::nullopt);
}

// The smart-skip row takes its opener's look: the preset list's in the default
// weight with 8 across and 5 high, the custom editor's flush in 13 pt, weight 600.
TEST(EventEditorScreens, TheSkipRowTakesItsOpenersLook) {
  EditorScreens s(false);
  EventRecurrence::Options workWeek;
  workWeek.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::tu, Weekday::we, Weekday::th, Weekday::fr};
  const EventRecurrence rule(FrequencyType::weekly, workWeek);
  const struct {
    bool custom;
    QMargins padding;
    int weight;
  } cases[] = {{false, QMargins(8, 5, 8, 5), QFont::Normal}, {true, QMargins(), 600}};
  for (const auto& c : cases) {
    if (c.custom)
      RecurrencePicker::showCustom(*s.engine, s.host.get(), rule, std::nullopt, [](std::optional<EventRecurrence>) {});
    else
      RecurrencePicker::show(*s.engine, s.host.get(), [](std::optional<EventRecurrence>) {}, rule,
                             DateTime::local(2026, 12, 16, 9));
    auto* row = s.host->findChild<RecurrenceSkipOptions*>("recurrence_skip");
    ASSERT_NE(row, nullptr) << c.custom;
    EXPECT_EQ(row->title(), QStringLiteral("智能跳过休息日"));
    EXPECT_EQ(row->layout()->contentsMargins(), c.padding) << c.custom;
    EXPECT_EQ(row->titleLabel()->font().pixelSize(), 13) << c.custom;
    EXPECT_EQ(row->titleLabel()->font().weight(), c.weight) << c.custom;
    openPickerDialog(s.host.get())->closeWith(std::nullopt);
    drainEvents(20);
  }
}

// The trigger types of the custom reminder are one segmented switch, 292 wide.
TEST(EventEditorScreens, CustomReminderTypesAreASegmentedSwitch) {
  EditorScreens s(false);
  CustomReminderModel::Inputs relative;
  relative.allowedTriggerTypes = {ReminderTriggerType::beforeStart, ReminderTriggerType::afterStart,
                                  ReminderTriggerType::beforeEnd, ReminderTriggerType::absoluteTime};
  relative.initialTrigger = ReminderTrigger::relative(std::chrono::minutes(90), ReminderTriggerType::beforeStart);
  CustomReminderDialog::show(*s.engine, s.host.get(), relative, [](std::optional<ReminderTrigger>) {});
  auto* dialog = s.host->findChild<CustomReminderDialog*>();
  ASSERT_NE(dialog, nullptr);
  OvSegmentedControl* types = dialog->typeSwitch();
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->width(), 292);
  EXPECT_EQ(types->selectedIndex(), 0);
  QTest::mouseClick(types, Qt::LeftButton, {}, types->segmentRect(3).center().toPoint());
  drainEvents(20);
  EXPECT_EQ(dialog->model().selectedType, ReminderTriggerType::absoluteTime);
  EXPECT_EQ(types->selectedIndex(), 3);
  openPickerDialog(s.host.get())->closeWith(std::nullopt);
}

TEST(EventEditorScreens, CreationSheetTabIcons) {
  EXPECT_EQ(CreateScheduleRules::tabIcons(false), (QStringList{"event_outlined", "check_circle_outlined"}));
  const QStringList all = CreateScheduleRules::tabIcons(true);
  ASSERT_EQ(all.size(), CreateScheduleRules::tabTitles(true).size());
  EXPECT_EQ(all.mid(2), (QStringList{"cake_outlined", "favorite_border", "timer_outlined", "history"}));
}

// The creation sheet's tabs are as wide as their labels: the selected tab shows its
// icon and title, the others fold down to their icon.
TEST(EventEditorScreens, CreationSheetTabsFitTheirLabels) {
  EditorScreens s(false);
  CreateScheduleInputs in;
  in.initTime = DateTime::local(2026, 12, 16, 9);
  in.showSpecialTabs = true;
  auto* dialog = CreateSchedule::show(*s.engine, s.host.get(), ShowStyle::dialog, *s.store, in);
  auto* sheet = dialog->findChild<CreateScheduleTabContainer*>();
  ASSERT_TRUE(sheet);
  QTest::qWait(30);
  for (int tab : {0, 3, 5}) {
    sheet->selectTab(tab);
    QTest::qWait(20);
    const auto widths = sheet->tabBar()->displayedWidths(-1);
    ASSERT_EQ(widths.size(), 6u);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(testing::Message() << "selected " << tab << ", tab " << i);
      if (i == tab) {
        EXPECT_GT(widths[size_t(i)], 34 + 18);
        EXPECT_EQ(sheet->tabBar()->labelForm(i), 1);
      } else {
        EXPECT_DOUBLE_EQ(widths[size_t(i)], 34);
        EXPECT_EQ(sheet->tabBar()->labelForm(i), 0);
      }
    }
  }
}

TEST(EventEditorScreens, CreationSheetTabsCarryTheForm) {
  for (bool dark : {false, true}) {
    EditorScreens s(dark);
    CreateScheduleInputs in;
    in.initTime = DateTime::local(2026, 12, 16, 9);
    in.showSpecialTabs = true;
    bool closed = false;
    in.onClosed = [&] { closed = true; };
    auto* dialog = CreateSchedule::show(*s.engine, s.host.get(), ShowStyle::bottom, *s.store, in);
    auto* sheet = dialog->findChild<CreateScheduleTabContainer*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->tabBar()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->headerSaveButton()->isEnabled());
    sheet->eventEditor()->titleField()->setText("体检");
    Q_EMIT sheet->eventEditor()->titleField()->textEdited("体检");
    EXPECT_TRUE(sheet->canSaveNow());
    QTest::qWait(50);
    for (int tab = 0; tab < 6; ++tab) {
      sheet->selectTab(tab);
      QTest::qWait(20);
      editorShot(s.host.get(), QString("creation_sheet_tab%1_%2").arg(tab).arg(editorThemeName(dark)));
    }
    sheet->selectTab(0);
    sheet->_onSave();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(s.store->eventCount(), 1);
  }
}

TEST(EventEditorScreens, TabChangesCrossFadeOnlyWithAnimations) {
  EditorScreens s(false);
  CreateScheduleInputs in;
  in.initTime = DateTime::local(2026, 12, 16, 9);
  auto* dialog = CreateSchedule::show(*s.engine, s.host.get(), ShowStyle::dialog, *s.store, in);
  auto* sheet = dialog->findChild<CreateScheduleTabContainer*>();
  ASSERT_TRUE(sheet);
  QTest::qWait(30);
  sheet->selectTab(1);
  EXPECT_FALSE(sheet->isSwitchingTabs());  // animations are off
  EXPECT_EQ(sheet->slideDirection(), 1);

  s.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  sheet->selectTab(0);
  EXPECT_EQ(sheet->slideDirection(), -1);
  EXPECT_TRUE(sheet->isSwitchingTabs());
  QTest::qWait(110);
  editorShot(s.host.get(), "creation_sheet_tab_change_light");
  ASSERT_TRUE(waitUntil([&] { return !sheet->isSwitchingTabs(); }, 2000));
  EXPECT_EQ(sheet->currentIndex(), 0);
  dialog->closeWith(std::nullopt);
}

// Escape closes an empty sheet at once; with a title typed it asks first, and
// "继续编辑" keeps the draft while "放弃" drops it.
TEST(EventEditorScreens, EscapeOnAFilledDraftAsksBeforeDiscarding) {
  EditorScreens s(false);
  CreateScheduleInputs in;
  in.initTime = DateTime::local(2026, 12, 16, 9);
  bool closed = false;
  in.onClosed = [&] { closed = true; };
  QPointer<OvModalDialog> dialog = CreateSchedule::show(*s.engine, s.host.get(), ShowStyle::dialog, *s.store, in);
  auto* sheet = dialog->findChild<CreateScheduleTabContainer*>();
  ASSERT_TRUE(sheet);
  QTest::keyClicks(sheet->eventEditor()->titleField(), QStringLiteral("weekly"));
  ASSERT_EQ(sheet->eventEditor()->titleField()->text(), QStringLiteral("weekly"));
  QTest::keyClick(sheet->eventEditor()->titleField(), Qt::Key_Escape);
  QPointer<OvModalDialog> prompt;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("discard_draft_prompt") && w->isVisible()) prompt = qobject_cast<OvModalDialog*>(w);
    return !prompt.isNull();
  }));
  EXPECT_FALSE(closed);
  EXPECT_TRUE(dialog && dialog->isVisible());
  QTest::keyClick(prompt, Qt::Key_Return);  // the default: keep editing
  ASSERT_TRUE(waitUntil([&] { return prompt.isNull() || !prompt->isVisible(); }));
  EXPECT_FALSE(closed);
  QTest::keyClick(sheet->eventEditor()->titleField(), Qt::Key_Escape);
  prompt.clear();
  ASSERT_TRUE(waitUntil([&] {
    for (auto* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("discard_draft_prompt") && w->isVisible()) prompt = qobject_cast<OvModalDialog*>(w);
    return !prompt.isNull();
  }));
  for (auto* b : prompt->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("放弃")) b->click();
  EXPECT_TRUE(waitUntil([&] { return closed; }));
}

TEST(EventEditorScreens, ImportPreviewReloadsForAnotherCalendarOnly) {
  EditorScreens s(false);
  CalendarEvent e;
  e.id = "preview-1";
  e.title = "项目评审";
  e.start = DateTime::local(2026, 12, 16, 10);
  e.end = DateTime::local(2026, 12, 16, 11);
  auto* dialog = EventImportDialog::show(*s.engine, s.host.get(), {e});
  auto* body = dialog->findChild<EventImportWidget*>();
  ASSERT_TRUE(body && body->preview());
  auto* page = qobject_cast<EventListPage*>(body->preview()->currentViewWidget());
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([&] { return page->listView()->controller().windowReady(); }));
  EXPECT_TRUE(page->listView()->rowRect("preview-1"));
  const int before = page->listView()->controller().loadGeneration();
  const CalendarCategory work = CategoryPickerButton::categoryOf(*s.engine, "default_category_work");
  ASSERT_FALSE(work.name.isEmpty());
  body->categoryPicker()->_updateSelected(work);
  ASSERT_TRUE(waitUntil([&] { return page->listView()->controller().loadGeneration() > before; }));
  ASSERT_TRUE(waitUntil([&] { return page->listView()->controller().windowReady(); }));
  const int after = page->listView()->controller().loadGeneration();
  body->categoryPicker()->_updateSelected(work);  // the same calendar again
  drainEvents(150);
  EXPECT_EQ(page->listView()->controller().loadGeneration(), after);
  dialog->closeWith(std::nullopt);
}

// A file's events open the import screen through a preview made on a worker,
// on every road a file takes (an opened or dropped file, a calendar's import):
// the call returns before the screen is there, which then holds every event
// of the file in its order, in the calendar asked for, and tells when it closed.
TEST(EventEditorScreens, AFilesEventsOpenTheImportScreenOnceTheirPreviewIsMade) {
  struct Road {
    const char* name;
    QString calendar;
    std::function<void(EditorScreens&, const QList<CalendarEvent>&, std::function<void()> closed)> open;
  };
  const QList<Road> roads{
      {"an opened file", QStringLiteral("default_category_none"),
       [](EditorScreens& s, const QList<CalendarEvent>& events, std::function<void()> closed) {
         EventImportDialog::showForFile(*s.engine, s.host.get(), events, std::move(closed));
       }},
      {"a calendar's import of a file", QStringLiteral("default_category_work"),
       [](EditorScreens& s, const QList<CalendarEvent>& events, std::function<void()> closed) {
         EventImportDialog::FileOptions options;
         options.categoryId = QStringLiteral("default_category_work");
         options.closed = std::move(closed);
         EventImportDialog::showForFileEvents(*s.engine, s.host.get(), events, std::move(options));
       }},
  };
  QList<CalendarEvent> events;
  for (int i = 0; i < 2000; ++i) {
    CalendarEvent e;
    e.id = QStringLiteral("file-%1").arg(i);
    e.title = QStringLiteral("文件里的日程 %1").arg(i);
    e.start = DateTime::local(2026, 12, 1 + i % 28, 9);
    e.end = DateTime::local(2026, 12, 1 + i % 28, 10);
    events << e;
  }
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    EditorScreens s(false);
    bool closed = false;
    road.open(s, events, [&closed] { closed = true; });
    EXPECT_FALSE(s.host->findChild<EventImportWidget*>()) << "the preview is made elsewhere first";
    EventImportWidget* body = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (body = s.host->findChild<EventImportWidget*>()) != nullptr; }));
    const QList<EventPtr> shown = body->state().currentEvents();
    ASSERT_EQ(shown.size(), events.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i]->id, events[i].id);
      EXPECT_EQ(shown[i]->categoryId, road.calendar);
    }
    EXPECT_EQ(body->state().selectCategoryId(), road.calendar);
    EXPECT_FALSE(closed);
    OvModalDialog::of(body)->closeWith(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return closed; }));
  }
}

// The import's reminder choice is the app's segmented row with a gear icon that
// opens the reminder settings, drawn in the primary colour while the app's
// default reminders are chosen.
TEST(EventEditorScreens, ImportReminderChoiceIsTheSegmentedRowWithItsGear) {
  EditorScreens s(false);
  CalendarEvent e;
  e.id = "import-mode-1";
  e.title = "项目评审";
  e.start = DateTime::local(2026, 12, 16, 10);
  e.end = DateTime::local(2026, 12, 16, 11);
  int opened = 0;
  auto* dialog = EventImportDialog::show(*s.engine, s.host.get(), {e}, std::nullopt, true, [&opened] { ++opened; });
  auto* body = dialog->findChild<EventImportWidget*>();
  ASSERT_NE(body, nullptr);
  ReminderModeSelectorRow* row = body->reminderModeRow();
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->settingsButton(), nullptr);
  EXPECT_EQ(row->settingsButton()->iconSource(), OvIconSource(OvIcon::gear));
  EXPECT_FALSE(row->settingsActive());
  QTest::qWait(30);
  const QPointF second = row->selector()->segmentRect(1).center();
  QTest::mouseClick(row->selector(), Qt::LeftButton, {}, second.toPoint());
  EXPECT_EQ(body->state().reminderMode, EventImportReminderMode::ovDefault);
  EXPECT_TRUE(row->settingsActive());
  QTest::mouseClick(row->settingsButton(), Qt::LeftButton, {}, row->settingsButton()->rect().center());
  EXPECT_EQ(opened, 1);
  dialog->closeWith(std::nullopt);
}

// While the events go in, "导入" gives way to a small ring (12, then a gap of 8)
// before "导入中...", in a button wide enough for both; a second press adds nothing.
TEST(EventEditorScreens, TheImportButtonTurnsASmallRingWhileTheEventsGoIn) {
  EditorScreens s(false);
  CalendarEvent e;
  e.id = "import-busy-1";
  e.title = "项目评审";
  e.start = DateTime::local(2026, 12, 16, 10);
  e.end = DateTime::local(2026, 12, 16, 11);
  QPointer<OvModalDialog> dialog = EventImportDialog::show(*s.engine, s.host.get(), {e});
  QPointer<EventImportWidget> body = dialog->findChild<EventImportWidget*>();
  ASSERT_NE(body, nullptr);
  OvButton* button = body->importButton();
  button->click();
  EXPECT_TRUE(button->busy());
  EXPECT_EQ(button->busyText(), QStringLiteral("导入中..."));
  EXPECT_EQ(button->busyRingSize(), 12.0);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_GE(button->minimumWidth(),
            int(12 + 8 + QFontMetricsF(button->font()).horizontalAdvance(QStringLiteral("导入中..."))));
  button->click();
  // The import ends (stored and closed, or refused by this test's unopened store) and the ring goes.
  ASSERT_TRUE(waitUntil([&] { return body.isNull() || !body->importButton()->busy(); }));
  if (body) EXPECT_EQ(body->importButton()->text(), QStringLiteral("导入"));
  if (dialog) dialog->closeWith(std::nullopt);
}

TEST(EventEditorScreens, DraftIsRemovedWhenTheSheetClosesUnsaved) {
  EditorScreens s(false);
  auto draft = std::make_shared<CalendarEvent>();
  draft->id = "grid-draft";
  draft->isDraft = true;
  draft->start = DateTime::local(2026, 12, 16, 9);
  draft->end = DateTime::local(2026, 12, 16, 10);
  s.store->addEvent(draft);
  CreateScheduleInputs in;
  in.initEvent = draft;
  auto* dialog = CreateSchedule::show(*s.engine, s.host.get(), ShowStyle::dialog, *s.store, in);
  auto* sheet = dialog->findChild<CreateScheduleTabContainer*>();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->eventEditor()->state()._reminders.size(), 1);  // timed drafts get the default reminder
  dialog->closeWith(std::nullopt);
  EXPECT_FALSE(s.store->storedEvent("grid-draft"));
}

// A range dragged in a time grid opens the sheet as a popover: to the left of the
// range, its top shifted by the grid's offset, an arrow pointing at it, over the
// dimmed window; where the left has no room, to the right. It stood to the right,
// without an arrow, over an undimmed window, the offset dropped.
TEST(EventEditorScreens, TheCreationPopoverStandsLeftOfItsAnchorWithAnArrow) {
  for (bool dark : {false, true}) {
    EditorScreens s(dark, 1024);
    s.host->resize(1024, 768);
    auto draft = std::make_shared<CalendarEvent>();
    draft->id = "grid-draft";
    draft->isDraft = true;
    draft->start = DateTime::local(2026, 12, 16, 9, 30);
    draft->end = DateTime::local(2026, 12, 16, 10);
    s.store->addEvent(draft);
    CreateScheduleInputs in;
    in.initEvent = draft;
    const QPoint local(700, 200);
    auto* dialog = CreateSchedule::show(*s.engine, s.host.get(), ShowStyle::popup, *s.store, in,
                                        s.host->mapToGlobal(local), 30);
    QTest::qWait(30);
    auto* sheet = dialog->findChild<CreateScheduleTabContainer*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->layout()->contentsMargins(), QMargins(12, 0, 12, 12));
    EXPECT_GT(dialog->barrierColor().alpha(), 0) << "the window dims under the popover";
    const QPoint at = dialog->mapFromGlobal(s.host->mapToGlobal(local));
    const QRect card = dialog->card()->geometry();
    EXPECT_LT(card.right(), at.x());
    EXPECT_EQ(card.width(), 360 + 24);
    EXPECT_EQ(card.top(), at.y() + 30);
    const QPolygonF arrow = dialog->cardArrow();
    ASSERT_EQ(arrow.size(), 3);
    EXPECT_NEAR(arrow[1].x(), at.x() - 2, 1.0) << "the tip points at the range";
    EXPECT_GE(arrow[1].y(), card.top());
    QPixmap shot(dialog->size());
    shot.fill(s.host->palette().color(QPalette::Window));
    s.host->render(&shot);
    dialog->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    saveScreenshot(shot, QStringLiteral("creation_popover_%1").arg(editorThemeName(dark)));
    dialog->closeWith(std::nullopt);
    QTest::qWait(20);
    // No room on the left: to the right.
    dialog = CreateSchedule::show(*s.engine, s.host.get(), ShowStyle::popup, *s.store, in, s.host->mapToGlobal(QPoint(200, 200)));
    QTest::qWait(30);
    EXPECT_GT(dialog->card()->geometry().left(), dialog->mapFromGlobal(s.host->mapToGlobal(QPoint(200, 200))).x());
    ASSERT_EQ(dialog->cardArrow().size(), 3);
    dialog->closeWith(std::nullopt);
  }
}

TEST(EventEditorScreens, PickersAndDialogs) {
  for (bool dark : {false, true}) {
    const QString theme = editorThemeName(dark);
    EditorScreens s(dark);
    std::optional<std::optional<EventRecurrence>> chosen;
    EventRecurrence::Options workWeek;
    workWeek.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::tu, Weekday::we, Weekday::th, Weekday::fr};
    workWeek.skipHolidays = true;
    RecurrencePicker::show(*s.engine, s.host.get(), [&](std::optional<EventRecurrence> r) { chosen = r; },
                           EventRecurrence(FrequencyType::weekly, workWeek), DateTime::local(2026, 12, 16, 9));
    auto* picker = s.host->findChild<RecurrencePickerWidget*>();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->rows()[5]->isChecked());
    editorShot(s.host.get(), "recurrence_picker_" + theme);
    picker->tapRow(1);
    picker->confirmButton()->click();
    ASSERT_TRUE(chosen && *chosen);
    EXPECT_EQ((*chosen)->frequency(), FrequencyType::daily);

    EventRecurrence::Options monthly;
    monthly.monthlyType = MonthlyWeekday{-1, Weekday::fr};
    monthly.count = 6;
    RecurrencePicker::showCustom(*s.engine, s.host.get(), EventRecurrence(FrequencyType::monthly, monthly), std::nullopt,
                                 [](std::optional<EventRecurrence>) {});
    editorShot(s.host.get(), "custom_recurrence_monthly_" + theme);
    openPickerDialog(s.host.get())->closeWith(std::nullopt);
    EventRecurrence::Options weekly;
    weekly.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::we};
    weekly.interval = 2;
    RecurrencePicker::showCustom(*s.engine, s.host.get(), EventRecurrence(FrequencyType::weekly, weekly), std::nullopt,
                                 [](std::optional<EventRecurrence>) {});
    editorShot(s.host.get(), "custom_recurrence_weekly_" + theme);
    openPickerDialog(s.host.get())->closeWith(std::nullopt);

    std::optional<QList<EventReminder>> reminders;
    ReminderPicker::showMulti(*s.engine, s.host.get(),
                              QList<EventReminder>{EventReminder(ReminderTrigger::relative(std::chrono::minutes(45),
                                                                                           ReminderTriggerType::beforeStart),
                                                                 ReminderAction::notification)},
                              [&](QList<EventReminder> list) { reminders = list; }, ReminderPickerType::day);
    auto* multi = s.host->findChild<ReminderMultiPickerWidget*>();
    ASSERT_TRUE(multi);
    multi->presetRows()[2]->click();
    editorShot(s.host.get(), "reminder_picker_day_" + theme);
    multi->confirm();
    ASSERT_TRUE(reminders);
    EXPECT_EQ(reminders->size(), 2);
    ReminderPicker::showMulti(*s.engine, s.host.get(), std::nullopt, [](QList<EventReminder>) {},
                              ReminderPickerType::fullDay);
    editorShot(s.host.get(), "reminder_picker_fullday_" + theme);
    openPickerDialog(s.host.get())->closeWith(std::nullopt);

    CustomReminderModel::Inputs relative;
    relative.allowedTriggerTypes = {ReminderTriggerType::beforeStart, ReminderTriggerType::afterStart,
                                    ReminderTriggerType::beforeEnd, ReminderTriggerType::absoluteTime};
    relative.initialTrigger = ReminderTrigger::relative(std::chrono::minutes(90), ReminderTriggerType::beforeStart);
    CustomReminderDialog::show(*s.engine, s.host.get(), relative, [](std::optional<ReminderTrigger>) {});
    editorShot(s.host.get(), "custom_reminder_relative_" + theme);
    openPickerDialog(s.host.get())->closeWith(std::nullopt);
    CustomReminderModel::Inputs allDay;
    allDay.isAllDay = true;
    allDay.initialDaysBefore = 2;
    allDay.initialHour = 9;
    CustomReminderDialog::show(*s.engine, s.host.get(), allDay, [](std::optional<ReminderTrigger>) {});
    editorShot(s.host.get(), "custom_reminder_allday_" + theme);
    openPickerDialog(s.host.get())->closeWith(std::nullopt);

    QList<CalendarEvent> events;
    for (int i = 0; i < 3; ++i) {
      CalendarEvent e;
      e.id = QString("screens-import-%1").arg(i);
      e.title = QStringList{"项目评审", "客户拜访", "团队午餐"}[i];
      e.start = DateTime::local(2026, 12, 16 + i, 10);
      e.end = DateTime::local(2026, 12, 16 + i, 11);
      events << e;
    }
    EventImportDialog::show(*s.engine, s.host.get(), events, std::nullopt, true, [] {});
    editorShot(s.host.get(), "event_import_dialog_" + theme);
    openPickerDialog(s.host.get())->closeWith(std::nullopt);
  }
}

}  // namespace
