// The special-day editor on screen: in the creation sheet of the assembled
// app (saving into a real events.db that a second engine reads back), the
// card's edit button and the page's "新建", the milestone and repeat panels,
// the stepper, and screenshots of each kind, light and dark.

#include "app/theme/theme_provider.h"
#include "utils/color_ops.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_radio_control.h"
#include "calendar/event/event_manager.h"
#include "entry_editor/ui/create_schedule.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/styled_tab_bar.h"
#include "days_matter/ui/anniversary_settings_panel.h"
#include "days_matter/ui/countdown_repeat_panel.h"
#include "days_matter/ui/create_special_event_widget.h"
#include "days_matter/ui/days_matter_page.h"
#include "days_matter/ui/special_day_list_view.h"
#include "days_matter/ui/special_event_card_dialog.h"
#include "support/event_loop.h"
#include "wiring/install_subsystems.h"

#include "common/ui/ui_test_support.h"
#include "special_day_store_fixture.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QScreen>
#include "common/ov_selector_style.h"
#include "common/ui/ov_segmented_control.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QWheelEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

using T = SpecialEventType;

struct SheetFixture : SpecialDayStoreFixture {
  QWidget host;
  explicit SheetFixture(bool dark = false) : SpecialDayStoreFixture(dark) {
    installSubsystems(*f.engine);
    host.resize(1280, 800);
    host.show();
  }
  CreateScheduleTabContainer* openSheet(CreateScheduleInputs in) {
    CreateSchedule::show(*f.engine, &host, ShowStyle::dialog, events(), std::move(in));
    CreateScheduleTabContainer* sheet = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (sheet = host.findChild<CreateScheduleTabContainer*>()) != nullptr; }));
    return sheet;
  }
  static CreateSpecialEventWidget* form(QWidget* in, T type) {
    for (auto* w : in->findChildren<CreateSpecialEventWidget*>())
      if (w->state()._type == type) return w;
    return nullptr;
  }
};

TEST(CreateSpecialEventWidget, SheetSavesACountdownIntoEventsDb) {
  SheetFixture s;
  CreateScheduleInputs in;
  in.showSpecialTabs = true;
  in.initSpecialType = T::countdown;
  in.initTime = DateTime::local(2026, 9, 1, 10);
  auto* sheet = s.openSheet(in);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->currentIndex(), int(CreateScheduleTab::countdown));
  QPointer<OvModalDialog> dialog = OvModalDialog::of(sheet);
  auto* form = SheetFixture::form(sheet, T::countdown);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->dateText()->text(), QStringLiteral("2026年9月1日"));
  EXPECT_EQ(form->badge()->text(), QStringLiteral("还有 184 天"));
  EXPECT_FALSE(sheet->canSaveNow());
  form->titleField()->insert(QStringLiteral("开学"));
  // Saved from the sheet's button: the form does not close the sheet itself, the sheet does.
  sheet->_onSave();
  ASSERT_TRUE(waitUntil([&] { return s.events().getAllEvents().size() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
  const QString id = s.events().getAllEvents().first()->id;

  // A second engine on the same folder reads it back from the file.
  SpecialDayFixture other(s.dir.path());
  auto& store = other.engine->get<EventManager>();
  bool loaded = false;
  store.init(nullptr, {}, [&](const QString&) { loaded = true; });
  ASSERT_TRUE(waitUntil([&] { return loaded; }));
  const auto e = store.storedEvent(id);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->title, QStringLiteral("开学"));
  EXPECT_EQ(e->specialData->type, T::countdown);
  EXPECT_EQ(*e->start, DateTime::local(2026, 9, 1));
}

TEST(CreateSpecialEventWidget, TheSheetHandsAnEditedEventOnlyToTheFormOfItsKind) {
  SheetFixture s;
  const QString id = s.add(specialDay(T::anniversary, "结婚", d(2018, 5, 20), [](auto& d) { d.originYear = 2018; }));
  CreateScheduleInputs in;
  in.showSpecialTabs = true;
  in.initEvent = s.events().storedEvent(id);
  auto* sheet = s.openSheet(in);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->currentIndex(), int(CreateScheduleTab::anniversary));
  EXPECT_FALSE(sheet->tabBar()->isEnabled());
  auto* anniversary = SheetFixture::form(sheet, T::anniversary);
  auto* birthday = SheetFixture::form(sheet, T::birthday);
  ASSERT_TRUE(anniversary && birthday);
  EXPECT_EQ(anniversary->titleField()->text(), QStringLiteral("结婚"));
  EXPECT_EQ(anniversary->badge()->text(), QStringLiteral("下次第 8 周年"));
  EXPECT_TRUE(birthday->titleField()->text().isEmpty());
  EXPECT_FALSE(birthday->state()._editEvent);
  // The form's own save button saves and closes the sheet.
  QPointer<OvModalDialog> dialog = OvModalDialog::of(sheet);
  anniversary->titleField()->setText(QStringLiteral("结婚纪念日"));
  anniversary->saveButton()->click();
  ASSERT_TRUE(waitUntil([&] { return s.events().storedEvent(id)->title == QStringLiteral("结婚纪念日"); }));
  ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
}

TEST(CreateSpecialEventWidget, TheCardsEditButtonAndThePagesNewButtonOpenTheEditor) {
  SheetFixture s;
  const QString id = s.add(specialDay(T::birthday, "外婆", d(1940, 3, 21), [](auto& d) { d.originYear = 1940; }));
  {
    DaysMatterPage page(*s.f.engine, DaysMatterPage::birthdays);
    page.show();
    for (int tab = 0; tab < 3; ++tab) {
      page.tabController()->setIndex(tab);
      EXPECT_TRUE(page.createButton()->isVisible()) << tab;
    }
  }
  auto* dialog = SpecialEventCardDialog::open(*s.f.engine, &s.host, id);
  auto* card = dialog->findChild<SpecialEventCardDialog*>();
  ASSERT_TRUE(card && card->editButton());
  EXPECT_TRUE(card->editButton()->isVisible());
  QTest::mouseClick(card->editButton(), Qt::LeftButton, {}, card->editButton()->rect().center());
  CreateScheduleTabContainer* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = s.host.findChild<CreateScheduleTabContainer*>()) != nullptr; }));
  EXPECT_EQ(sheet->currentIndex(), int(CreateScheduleTab::birthday));
  auto* form = SheetFixture::form(sheet, T::birthday);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->state()._editEvent->id, id);
  EXPECT_EQ(form->dateText()->text(), QStringLiteral("1940年3月21日"));
  EXPECT_EQ(form->badge()->text(), QStringLiteral("下次将满 86 岁"));
}

TEST(CreateSpecialEventWidget, MilestonePanelEditsNodesAndTheSaveCommitsAHalfTypedOne) {
  SpecialDayStoreFixture s;
  CreateSpecialEventWidgetState::Inputs in;
  in.type = T::anniversary;
  CreateSpecialEventWidget form(*s.f.engine, s.events(), in);
  form.resize(420, 900);
  form.show();
  auto* panel = form.anniversaryPanel();
  ASSERT_TRUE(panel);
  form.titleField()->setText(QStringLiteral("恋爱"));
  form.state().pickDate(DateInfo{2025, 12, 1, false, false});
  auto* enabled = panel->findChild<OvBoolTile*>(QStringLiteral("anniversary_enabled"));
  ASSERT_TRUE(enabled);
  QTest::mouseClick(enabled, Qt::LeftButton, {}, enabled->rect().center());
  EXPECT_TRUE(form.state()._anniversarySettings.enabled);
  ASSERT_TRUE(panel->addButton()->isVisible());
  panel->addButton()->click();
  EXPECT_FALSE(panel->addButton()->isEnabled());
  QTest::keyClicks(panel->daysField(), QStringLiteral("0"));
  panel->confirmButton()->click();
  EXPECT_TRUE(panel->errorLabel()->isVisible());
  EXPECT_EQ(panel->errorLabel()->text(), QStringLiteral("请输入 1–36500 之间的天数"));
  // A live region: a screen reader hears the refusal as an alert, by its text.
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(panel->errorLabel());
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), QAccessible::AlertMessage);
  EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("请输入 1–36500 之间的天数"));
  panel->daysField()->clear();
  QTest::keyClicks(panel->daysField(), QStringLiteral("100"));
  panel->labelField()->insert(QStringLiteral("百日"));
  // Not confirmed: the save adds it first.
  bool saved = false;
  form.onSave(false, [&](bool ok) { saved = ok; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  const auto e = s.events().getAllEvents().first();
  EXPECT_EQ(e->specialData->anniversarySettings().nodes, (QList<AnniversaryNode>{{100, "百日"}}));
  EXPECT_TRUE(e->specialData->anniversarySettings().enabled);
  auto* row = panel->findChild<QWidget*>(QStringLiteral("anniversary_node_100"));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->isVisible());
  // Its title: one line, cut with "…" at the row's own width.
  auto* title = row->findChild<OvElidedLabel*>();
  ASSERT_TRUE(title);
  EXPECT_EQ(title->fullText(), QStringLiteral("百日"));
  EXPECT_EQ(title->maxLines(), 1);
}

// The milestone name field takes twelve characters as the user sees them: the
// thirteenth typed or pasted is not taken, an emoji counts as one.
TEST(CreateSpecialEventWidget, TheMilestoneNameFieldStopsAtTwelveCharacters) {
  SpecialDayStoreFixture s;
  CreateSpecialEventWidgetState::Inputs in;
  in.type = T::anniversary;
  CreateSpecialEventWidget form(*s.f.engine, s.events(), in);
  form.resize(420, 900);
  form.show();
  auto* panel = form.anniversaryPanel();
  ASSERT_TRUE(panel);
  auto* enabled = panel->findChild<OvBoolTile*>(QStringLiteral("anniversary_enabled"));
  ASSERT_TRUE(enabled);
  QTest::mouseClick(enabled, Qt::LeftButton, {}, enabled->rect().center());
  panel->addButton()->click();
  QLineEdit* label = panel->labelField();
  QTest::keyClicks(label, QStringLiteral("abcdefghijklmnop"));
  EXPECT_EQ(label->text(), QStringLiteral("abcdefghijkl"));
  label->clear();
  const QString heart = QString::fromUtf8("\u2764\uFE0F");  // two code points, one character
  label->insert(heart.repeated(14));
  EXPECT_EQ(label->text(), heart.repeated(12));
  label->clear();
  label->insert(QStringLiteral("纪念日一二三四五六七八九十"));
  EXPECT_EQ(label->text(), QStringLiteral("纪念日一二三四五六七八九"));
}

TEST(CreateSpecialEventWidget, RepeatPanelFollowsTheFrequencyAndShowsAStoredWeekNumber) {
  SpecialDayStoreFixture s;
  EventRecurrence::Options o;
  o.monthlyType = MonthlyWeekday{-2, Weekday::fr};
  const QString id = s.add(specialDay(T::countdown, "月会", d(2026, 3, 20), {}, [&](CalendarEventFields& e) {
    e.recurrence = EventRecurrence(FrequencyType::monthly, o);
  }));
  CreateSpecialEventWidgetState::Inputs in;
  in.type = T::countdown;
  in.event = s.events().storedEvent(id);
  CreateSpecialEventWidget form(*s.f.engine, s.events(), in);
  form.resize(420, 1000);
  form.show();
  auto* chips = form.repeatPanel()->findChild<OvChoiceChipGroup*>(QStringLiteral("countdown_week_number"));
  ASSERT_TRUE(chips);
  EXPECT_EQ(chips->value().toInt(), -2);
  EXPECT_EQ(chips->chipRects(400).size(), 6);  // 第1 … 第4, 最后, and 倒数第2
  // "按日期"/"按星期" at the height of the app's form controls (and the track's 2 above and below).
  auto* mode = form.repeatPanel()->findChild<OvSegmentedControl*>(QStringLiteral("countdown_monthly_mode"));
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->sizeHint().height(), int(OvSelectorStyle::formHeight) + 4);
  // Yearly: no weekday or month-day controls; the date row names the rule.
  auto* yearly = form.repeatPanel()->findChild<QPushButton*>(QStringLiteral("countdown_freq_每年"));
  ASSERT_TRUE(yearly);
  yearly->click();
  ASSERT_TRUE(waitUntil([&] { return !form.repeatPanel()->findChild<OvChoiceChipGroup*>(QStringLiteral("countdown_week_number")); }));
  EXPECT_TRUE(form.dateText()->text().startsWith(QStringLiteral("从2026年起 · "))) << form.dateText()->text().toStdString();
  // Weekly: tapping a weekday leaves only it.
  auto* weekly = form.repeatPanel()->findChild<QPushButton*>(QStringLiteral("countdown_freq_每周"));
  ASSERT_TRUE(weekly);
  weekly->click();
  QPushButton* sunday = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sunday = form.repeatPanel()->findChild<QPushButton*>(QStringLiteral("countdown_weekday_7"))) != nullptr; }));
  sunday->click();
  EXPECT_EQ(*form.state()._buildRecurrence()->byWeekdays(), QList<Weekday>{Weekday::su});
  // The end: the app's radio marks in the countdown's accent, "重复" chosen first, "截止" by a tap.
  auto* hasEnd = form.repeatPanel()->findChild<OvBoolControl*>(QStringLiteral("countdown_has_end"));
  ASSERT_TRUE(hasEnd);
  hasEnd->toggle();
  OvRadioControl* byCount = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (byCount = form.repeatPanel()->findChild<OvRadioControl*>(QStringLiteral("countdown_end_count"))) != nullptr; }));
  EXPECT_TRUE(byCount->isSelected());
  EXPECT_EQ(byCount->accessibleName(), QStringLiteral("重复"));
  auto* until = form.repeatPanel()->findChild<OvRadioControl*>(QStringLiteral("countdown_end_until"));
  ASSERT_TRUE(until);
  EXPECT_FALSE(until->isSelected());
  until->activate();
  ASSERT_TRUE(waitUntil([&] {
    auto* mark = form.repeatPanel()->findChild<OvRadioControl*>(QStringLiteral("countdown_end_until"));
    return mark && mark->isSelected();
  }));
  EXPECT_EQ(form.state()._cdEndType, CountdownEndType::until);
  // Every word of the panel is in the theme's ink (the cards' titles were black on the dark page).
  const QColor ink = s.f.engine->get<ThemeProvider>().scheme().onSurface;
  for (QLabel* label : form.repeatPanel()->findChildren<QLabel*>())
    if (!label->text().isEmpty() && label->pixmap().isNull())
      EXPECT_TRUE(label->styleSheet().contains(colorops::css(ink)) || label->styleSheet().contains(QStringLiteral("color:")) ||
                  label->palette().color(QPalette::WindowText) == ink)
          << label->text().toStdString();
}

TEST(CreateSpecialEventWidget, NoYearSwitchAndCoverTilesChangeWhatIsSaved) {
  SpecialDayStoreFixture s;
  CreateSpecialEventWidgetState::Inputs in;
  in.type = T::birthday;
  CreateSpecialEventWidget form(*s.f.engine, s.events(), in);
  form.resize(420, 800);
  form.show();
  EXPECT_EQ(form.dateText()->text(), QStringLiteral("点击选择日期"));
  form.titleField()->setText(QStringLiteral("同学"));
  ASSERT_TRUE(form.state().pickDate(DateInfo{1995, 7, 9, false, false}));
  ASSERT_TRUE(form.noYearTile());
  QTest::mouseClick(form.noYearTile(), Qt::LeftButton, {}, form.noYearTile()->rect().center());
  EXPECT_TRUE(form.state()._noYear);
  EXPECT_EQ(form.dateText()->text(), QStringLiteral("7月9日"));
  EXPECT_FALSE(form.badge()->isVisible());
  auto* plain = qobject_cast<QAbstractButton*>(form.coverTile(QStringLiteral("none")));
  ASSERT_TRUE(plain);
  plain->click();
  EXPECT_EQ(form.state()._coverPresetKey, QStringLiteral("none"));
  EXPECT_TRUE(plain->isChecked());
  form.saveButton()->click();
  ASSERT_TRUE(waitUntil([&] { return s.events().getAllEvents().size() == 1; }));
  const auto e = s.events().getAllEvents().first();
  EXPECT_EQ(e->specialData->originYear, 0);
  EXPECT_EQ(e->specialData->coverPresetKey, QStringLiteral("none"));
  // Told once the store answered.
  EXPECT_TRUE(waitUntil([&] {
    return s.f.engine->get<AdaptiveOperationFeedback>().currentMessage() == QStringLiteral("已创建生日");
  }));
}

// The cover strip is wider than the editor: a plain wheel turn moves it
// sideways, so a mouse reaches the last covers, and its forward edge button pages on.
TEST(CreateSpecialEventWidget, TheCoverStripScrollsByTheWheelAndItsEdgeButtons) {
  SpecialDayStoreFixture s;
  CreateSpecialEventWidgetState::Inputs in;
  in.type = T::anniversary;
  CreateSpecialEventWidget form(*s.f.engine, s.events(), in);
  form.resize(420, 800);
  form.show();
  QApplication::processEvents();
  QAbstractScrollArea* strip = nullptr;  // the scroller around the cover tiles
  for (QWidget* w = form.coverTile(QStringLiteral("none")); w && !strip; w = w->parentWidget())
    strip = qobject_cast<QAbstractScrollArea*>(w);
  ASSERT_NE(strip, nullptr);
  QScrollBar* side = strip->horizontalScrollBar();
  ASSERT_GT(side->maximum(), 0) << "the covers overflow the editor";
  const QPointF at(strip->viewport()->width() / 2.0, strip->viewport()->height() / 2.0);
  QWheelEvent turn(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(strip->viewport(), &turn);
  EXPECT_GT(side->value(), 0) << "a plain wheel turn moves the strip";
  side->setValue(0);
  QAbstractButton* forward = nullptr;  // at the start only the forward edge button shows
  for (QAbstractButton* b : strip->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
    if (b->isVisible()) forward = b;
  ASSERT_NE(forward, nullptr);
  forward->click();
  EXPECT_TRUE(waitUntil([&] { return side->value() > 0; })) << "the edge button pages the covers";
}

TEST(CreateSpecialEventWidget, StepperClampsWhatIsTyped) {
  auto engine = makeUiEngine();
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  QList<int> reported;
  auto* stepper = new CountdownStepper(*engine, 5, 99, Qt::red, [&](int v) { reported << v; });
  auto* other = new QLineEdit;
  column->addWidget(stepper);
  column->addWidget(other);
  host.show();
  host.activateWindow();
  const struct {
    const char* typed;
    int value;
  } cases[] = {{"150", 99}, {"0", 1}, {"", 1}, {"42", 42}};
  for (const auto& c : cases) {
    stepper->field()->setFocus();
    stepper->field()->setText(QString::fromLatin1(c.typed));
    Q_EMIT stepper->field()->returnPressed();
    EXPECT_EQ(stepper->value(), c.value) << c.typed;
    EXPECT_EQ(stepper->field()->text(), QString::number(c.value));
  }
  EXPECT_EQ(reported, (QList<int>{99, 1, 42}));
  stepper->minusButton()->click();
  EXPECT_EQ(stepper->value(), 41);
  stepper->setValue(99);
  EXPECT_FALSE(stepper->plusButton()->isEnabled());
}

// A press outside the number field takes its focus away and so commits what was
// typed, also on a part of the form that takes no focus (a label, the card).
TEST(CreateSpecialEventWidget, APressOutsideTheStepperCommitsWhatWasTyped) {
  auto engine = makeUiEngine();
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  QList<int> reported;
  auto* stepper = new CountdownStepper(*engine, 5, 99, Qt::red, [&](int v) { reported << v; });
  auto* label = new QLabel(QStringLiteral("每 5 周"));
  column->addWidget(stepper);
  column->addWidget(label);
  host.resize(300, 200);
  host.show();
  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  stepper->field()->setFocus();
  ASSERT_TRUE(waitUntil([&] { return stepper->field()->hasFocus(); }));
  stepper->field()->setText(QStringLiteral("150"));
  QTest::mousePress(label, Qt::LeftButton, {}, label->rect().center());
  QTest::mouseRelease(label, Qt::LeftButton, {}, label->rect().center());
  EXPECT_FALSE(stepper->field()->hasFocus());
  EXPECT_EQ(stepper->value(), 99);
  EXPECT_EQ(stepper->field()->text(), QStringLiteral("99"));
  EXPECT_EQ(reported, QList<int>{99});
  // Unfocused, a press elsewhere changes nothing.
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_EQ(reported, QList<int>{99});
}

// The milestone block's heading "纪念日期" and the "周年提醒" row are in the theme's
// ink on the dark card (the heading was black on it).
TEST(CreateSpecialEventWidget, TheAnniversaryHeadingsReadOnTheDarkCard) {
  SpecialDayStoreFixture s(true);
  CreateSpecialEventWidgetState::Inputs in;
  in.type = T::anniversary;
  CreateSpecialEventWidget form(*s.f.engine, s.events(), in);
  form.resize(420, 1200);
  form.show();
  drainEvents(20);
  for (const char* key : {"anniversary_nodes_title", "anniversary_reminder_title"}) {
    auto* label = form.findChild<QLabel*>(QString::fromLatin1(key));
    ASSERT_NE(label, nullptr) << key;
    const QImage face = form.grab(QRect(label->mapTo(&form, QPoint(0, 0)), label->size())).toImage();
    int brightest = 0;
    for (int y = 0; y < face.height(); ++y)
      for (int x = 0; x < face.width(); ++x) brightest = std::max(brightest, qGray(face.pixel(x, y)));
    EXPECT_GT(brightest, 170) << key << ": the text is light on the dark card";
  }
}

TEST(CreateSpecialEventWidget, Screenshots) {
  for (bool dark : {false, true}) {
    SheetFixture s(dark);
    AnniversarySettings milestones;
    milestones.enabled = true;
    milestones.nodes = {{100, QStringLiteral("百日")}, {520, QStringLiteral("520天")}, {1000, QStringLiteral("千日")}};
    const QString anniversary = s.add(specialDay(T::anniversary, "在一起", d(2025, 12, 1), [&](auto& d) {
      d.originYear = 2025;
      d.anniversary = milestones.toJson();
    }));
    EventRecurrence::Options o;
    o.monthlyType = MonthlyDay::multiple({10});
    o.count = 12;
    const QString countdown = s.add(specialDay(T::countdown, "发工资", d(2026, 3, 10), {}, [&](CalendarEventFields& e) {
      e.recurrence = EventRecurrence(FrequencyType::monthly, o);
    }));
    const QString birthday = s.add(specialDay(T::birthday, "外婆", d(1940, 3, 21), [](auto& d) { lunarData(d, 2, 3); }));
    const struct {
      const char* name;
      QString id;
    } kinds[] = {{"birthday", birthday}, {"anniversary", anniversary}, {"countdown", countdown}};
    for (const auto& k : kinds) {
      CreateScheduleInputs in;
      in.showSpecialTabs = true;
      in.initEvent = s.events().storedEvent(k.id);
      auto* sheet = s.openSheet(in);
      ASSERT_TRUE(sheet);
      auto* dialog = OvModalDialog::of(sheet);
      drainEvents(60);
      auto* form = sheet->findChildren<CreateSpecialEventWidget*>().value(0);
      for (auto* w : sheet->findChildren<CreateSpecialEventWidget*>())
        if (w->isVisible()) form = w;
      ASSERT_TRUE(form);
      form->resize(form->width(), form->sizeHint().height());
      saveScreenshot(form, QStringLiteral("special_editor_%1_%2").arg(k.name, dark ? "dark" : "light"),
                     s.f.engine->get<ThemeProvider>().scheme().secondaryContainer);
      saveScreenshot(dialog, QStringLiteral("special_editor_sheet_%1_%2").arg(k.name, dark ? "dark" : "light"),
                     s.f.engine->get<ThemeProvider>().scheme().surface);
      dialog->closeWith(std::nullopt);
      ASSERT_TRUE(waitUntil([&] { return !s.host.findChild<CreateScheduleTabContainer*>(); }));
    }
  }
}

}  // namespace

namespace {

// Run by the "days_matter_xvfb" test in a real X window (skipped offscreen):
// "新建" on the countdown tab, typed into the sheet, saved with the form's button.
TEST(CreateSpecialEventWidgetXvfb, NewCountdownFromThePageInARealWindow) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  SpecialDayStoreFixture s;
  installSubsystems(*s.f.engine);
  DaysMatterPage page(*s.f.engine, DaysMatterPage::countdowns);
  page.resize(1280, 800);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  QTest::mouseClick(page.createButton(), Qt::LeftButton, {}, page.createButton()->rect().center());
  CreateScheduleTabContainer* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = page.findChild<CreateScheduleTabContainer*>()) != nullptr; }));
  CreateSpecialEventWidget* form = nullptr;
  for (auto* w : sheet->findChildren<CreateSpecialEventWidget*>())
    if (w->state()._type == T::countdown) form = w;
  ASSERT_TRUE(form);
  ASSERT_TRUE(waitUntil([&] { return form->titleField()->hasFocus(); }));
  QTest::keyClicks(form->titleField(), QStringLiteral("Exam"));
  form->state().pickDate(DateInfo{2026, 6, 7, false, false});
  auto* yearly = form->repeatPanel()->findChild<QPushButton*>(QStringLiteral("countdown_freq_每年"));
  ASSERT_TRUE(yearly);
  QTest::mouseClick(yearly, Qt::LeftButton, {}, yearly->rect().center());
  ASSERT_TRUE(waitUntil([&] { return form->dateText()->text().startsWith(QStringLiteral("从2026年起")); }));
  drainEvents(400);
  const QPixmap shot = page.screen()->grabWindow(page.winId());
  EXPECT_FALSE(shot.isNull());
  saveScreenshot(shot, QStringLiteral("special_editor_countdown_xvfb"));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton, {}, form->saveButton()->rect().center());
  ASSERT_TRUE(waitUntil([&] { return s.events().getAllEvents().size() == 1; }));
  const auto e = s.events().getAllEvents().first();
  EXPECT_EQ(e->title, QStringLiteral("Exam"));
  EXPECT_EQ(e->recurrence->frequency(), FrequencyType::yearly);
  // The list shows it once the store announces the change.
  EXPECT_TRUE(waitUntil([&] { return page.list(2)->rows().size() == 1; }));
}

}  // namespace
