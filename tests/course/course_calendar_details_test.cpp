// The lesson details sheet: its texts, its buttons and how it looks.

#include "course/ui/course_calendar_details.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ui_test_support.h"
#include "course/course_test_support.h"

#include <QLabel>

namespace {

QStringList labelsOf(QWidget* w) {
  QStringList out;
  for (auto* l : w->findChildren<QLabel*>()) out << l->text();
  return out;
}

CourseOccurrence movedLesson(CourseWorld& w) {
  TimetableEntity t = sampleTerm();
  t.timezone = "Europe/Berlin";
  w.saveTerm(t);
  CourseEntity c = sampleCourse("c1");
  c.name = "高等数学";
  c.defaultLocation = "教学楼 A301";
  c.notes = "带计算器";
  c.colorArgb = "E8833A";
  w.saveCourse(c);
  const auto lesson = w.manager().occurrences(QDate(2025, 9, 8), QDate(2025, 9, 8), "t1").first();
  bool done = false;
  w.manager().adjustOccurrence({.occurrence = lesson, .targetDate = QDate(2025, 9, 10), .reason = "运动会调课"},
                               [&](bool, const QString&) { done = true; });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  return *w.manager().occurrenceByKey("c1:c1-m:2025-09-08");
}

TEST(CourseCalendarDetails, ShowsTheLessonInItsTermsClockAndHidesUninstalledPages) {
  CourseWorld w;
  w.load();
  const auto lesson = movedLesson(w);
  const auto term = w.manager().timetables().first();
  CourseCalendarDetails bare(*w.engine, lesson, term);
  const QStringList texts = labelsOf(&bare);
  // The actual date, the week of the original date, the clock of the term's zone.
  EXPECT_TRUE(texts.contains("2025-09-10 周三 · 第1—2节 · 第2周")) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains("08:00—09:35"));
  EXPECT_TRUE(texts.contains("运动会调课"));
  EXPECT_TRUE(texts.contains("带计算器"));
  // Each row's icon: clock, place, person, information and the notes glyph (a sticky note before).
  QStringList icons;
  for (auto* w : bare.findChildren<QWidget*>())
    if (w->property("iconName").isValid()) icons << w->property("iconName").toString();
  EXPECT_EQ(icons, (QStringList{"schedule", "place_outlined", "person_outline", "info_outlined", "notes_outlined"}));
  EXPECT_TRUE(bare.findChildren<OvButton*>().isEmpty());

  auto& pages = w.engine->get<CourseScreenSlots>();
  QString opened;
  pages.openCourseEditor = [&](QWidget*, const TimetableEntity&, const CourseEntity& c, CourseScreenSlots::Closed) {
    opened = c.uuid;
  };
  pages.openLessonAdjustment = [](QWidget*, const CourseOccurrence&, const TimetableEntity&, CourseScreenSlots::Closed) {};
  CourseCalendarDetails full(*w.engine, lesson, term);
  EXPECT_EQ(full.findChildren<OvButton*>().size(), 2);
  // "调课 / 停课" with its swap icon, "编辑课程" with its pen.
  for (const char* name : {"course_details_adjust", "course_details_edit"}) {
    auto* button = full.findChild<OvButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_FALSE(button->icon().isNull()) << name;
  }
}

TEST(CourseCalendarDetails, AGoneLessonSaysSo) {
  CourseWorld w;
  w.load();
  QWidget window;
  window.resize(600, 400);
  window.show();
  bool handled = false;
  openCourseCalendarEvent(*w.engine, &window, "course_occurrence:x:y:2025-09-01", {}, [&](bool h) { handled = h; });
  EXPECT_TRUE(handled);
  EXPECT_EQ(w.engine->get<AdaptiveOperationFeedback>().currentMessage(), "这节课程已被调整或删除");
  bool other = true;
  openCourseCalendarEvent(*w.engine, &window, "event-1", {}, [&](bool h) { other = h; });
  EXPECT_FALSE(other);
}

class CourseCalendarDetailsShot : public ::testing::TestWithParam<bool> {};

TEST_P(CourseCalendarDetailsShot, LightAndDark) {
  const bool dark = GetParam();
  auto ui = makeUiEngine(dark);
  CourseWorld w;
  w.load();
  const auto lesson = movedLesson(w);
  auto& pages = ui->get<CourseScreenSlots>();
  pages.openCourseEditor = [](QWidget*, const TimetableEntity&, const CourseEntity&, CourseScreenSlots::Closed) {};
  pages.openLessonAdjustment = [](QWidget*, const CourseOccurrence&, const TimetableEntity&, CourseScreenSlots::Closed) {};
  CourseCalendarDetails sheet(*ui, lesson, w.manager().timetables().first());
  sheet.resize(440, sheet.sizeHint().height());
  sheet.show();
  drainEvents(50);
  const QString path = saveScreenshot(&sheet, dark ? "course_details_dark" : "course_details_light",
                                      ui->get<ThemeProvider>().scheme().surface, ScreenshotFile::always);
  EXPECT_GT(QFileInfo(path).size(), 3000);
}

INSTANTIATE_TEST_SUITE_P(Themes, CourseCalendarDetailsShot, ::testing::Bool());

}  // namespace
