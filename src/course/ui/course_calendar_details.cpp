#include "course/ui/course_calendar_details.h"

#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "course/course_calendar_source.h"
#include "course/course_manager.h"
#include "engine/engine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QString courseDetailsClock(const DateTime& wall) {
  return QStringLiteral("%1:%2").arg(wall.hour(), 2, 10, QLatin1Char('0')).arg(wall.minute(), 2, 10, QLatin1Char('0'));
}

// A fixed-size painted icon beside a row's text.
class CourseDetailsIcon final : public QWidget {
 public:
  CourseDetailsIcon(const QString& name, QColor color, QWidget* parent) : QWidget(parent), _name(name), _color(color) {
    setFixedSize(20, 20);
    setProperty("iconName", name);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintMaterialIcon(p, _name, QRectF(rect()), 18, _color);
  }

 private:
  QString _name;
  QColor _color;
};

// The short bar in the course's colour.
class CourseColorBar final : public QWidget {
 public:
  CourseColorBar(QColor color, QWidget* parent) : QWidget(parent), _color(color) { setFixedSize(36, 5); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
  }

 private:
  QColor _color;
};

}  // namespace

CourseCalendarDetails::CourseCalendarDetails(Engine& engine, const CourseOccurrence& lesson, const TimetableEntity& term,
                                             Options options, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("course_calendar_details"));
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(10);
  layout->addWidget(new CourseColorBar(QColor::fromRgba(lesson.course.colorValue()), this));

  auto* name = new QLabel(lesson.course.name, this);
  QFont headline = name->font();
  headline.setPixelSize(22);
  headline.setWeight(QFont::Black);
  name->setFont(headline);
  name->setWordWrap(true);
  name->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurface.name()));
  layout->addWidget(name);

  auto* when = new QLabel(describeCourseDateWithWeekday(lesson.date) + QStringLiteral(" · ") +
                              describeTimetablePeriodRange(term, lesson.meeting.startPeriod, lesson.meeting.endPeriod) +
                              QStringLiteral(" · 第") + QString::number(term.weekForDate(lesson.originalDate)) +
                              QStringLiteral("周"),
                          this);
  when->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurfaceVariant.name()));
  layout->addWidget(when);

  auto row = [&](const QString& icon, const QString& text) {
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(new CourseDetailsIcon(icon, s.onSurfaceVariant, this), 0, Qt::AlignTop);
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurface.name()));
    line->addWidget(label, 1);
    layout->addLayout(line);
  };
  layout->addSpacing(4);
  row(QStringLiteral("schedule"),
      lesson.hasTime || !options.offerDelete
          ? courseDetailsClock(lesson.startWall()) + QStringLiteral("—") + courseDetailsClock(lesson.endWall())
          : describeCoursePeriodRange(lesson.meeting.startPeriod, lesson.meeting.endPeriod));
  if (!lesson.location.isEmpty()) row(QStringLiteral("place_outlined"), lesson.location);
  if (!lesson.course.teacher.isEmpty()) row(QStringLiteral("person_outline"), lesson.course.teacher);
  if (options.offerDelete) row(QStringLiteral("history"), describeCourseWeekMask(lesson.meeting.weekMask));
  if (lesson.exception && !lesson.exception->reason.isEmpty())
    row(QStringLiteral("info_outlined"),
        (options.offerDelete ? QStringLiteral("调整原因：") : QString()) + lesson.exception->reason);
  if (!lesson.course.notes.isEmpty()) row(QStringLiteral("notes_outlined"), lesson.course.notes);

  // The two ways on lead to the timetable screens; a page not installed shows no button.
  const auto& slots = engine.get<CourseScreenSlots>();
  auto* buttons = new QHBoxLayout;
  if (options.offerDelete) {
    auto* remove = OvAppBarActionButton::icon(
        engine, QStringLiteral("delete_outline"), [this] { Q_EMIT answered(CourseCalendarAction::remove); },
        QStringLiteral("删除课程"));
    remove->setObjectName(QStringLiteral("course_details_delete"));
    buttons->addWidget(remove);
  }
  buttons->addStretch(1);
  // The timetable tab opens both pages itself.
  if (slots.openLessonAdjustment || options.offerDelete) {
    auto* adjust = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("调课 / 停课"), this);
    adjust->setObjectName(QStringLiteral("course_details_adjust"));
    adjust->setIcon(QIcon(ovIconPixmap(QStringLiteral("swap_horiz"), 18, engine.get<ThemeProvider>().scheme().onSurface)));
    connect(adjust, &QPushButton::clicked, this, [this] { Q_EMIT answered(CourseCalendarAction::adjust); });
    buttons->addWidget(adjust);
  }
  if (slots.openCourseEditor || options.offerDelete) {
    auto* edit = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("编辑课程"), this);
    edit->setObjectName(QStringLiteral("course_details_edit"));
    edit->setIcon(QIcon(ovIconPixmap(QStringLiteral("edit_outlined"), 18, engine.get<ThemeProvider>().scheme().onPrimary)));
    connect(edit, &QPushButton::clicked, this, [this] { Q_EMIT answered(CourseCalendarAction::edit); });
    buttons->addWidget(edit);
  }
  if (slots.openLessonAdjustment || slots.openCourseEditor || options.offerDelete) {
    layout->addSpacing(6);
    layout->addLayout(buttons);
  } else {
    delete buttons;
  }
}

void openCourseCalendarEvent(Engine& engine, QWidget* context, const QString& eventId, std::function<void()> onChanged,
                             std::function<void(bool)> done) {
  if (!done) done = [](bool) {};
  const auto key = courseOccurrenceKeyFromEventId(eventId);
  if (!key) return done(false);
  auto& manager = engine.get<CourseManager>();
  const auto lesson = manager.occurrenceByKey(*key);
  QPointer<QWidget> ctx(context);
  if (!lesson) {
    if (ctx) engine.get<AdaptiveOperationFeedback>().show(ctx, QStringLiteral("这节课程已被调整或删除"));
    return done(true);
  }
  std::optional<TimetableEntity> term;
  for (const auto& t : manager.timetables())
    if (t.uuid == lesson->course.timetableUuid) term = t;
  if (!term || !ctx) return done(true);
  auto* details = new CourseCalendarDetails(engine, *lesson, *term);
  Engine* e = &engine;
  auto* dialog = CommonDialog::show(
      engine, ctx, details, {.titlePadding = 0, .width = 440},
      [e, ctx, lesson = *lesson, term = *term, onChanged, done](std::optional<QVariant> answer) {
        if (!answer || !ctx) return done(true);
        const auto& slots = e->get<CourseScreenSlots>();
        auto closed = [onChanged, done] {
          if (onChanged) onChanged();
          done(true);
        };
        if (CourseCalendarAction(answer->toInt()) == CourseCalendarAction::edit && slots.openCourseEditor)
          return slots.openCourseEditor(ctx, term, lesson.course, closed);
        if (CourseCalendarAction(answer->toInt()) == CourseCalendarAction::adjust && slots.openLessonAdjustment)
          return slots.openLessonAdjustment(ctx, lesson, term, closed);
        done(true);
      });
  QObject::connect(details, &CourseCalendarDetails::answered, dialog,
                   [dialog](CourseCalendarAction action) { dialog->closeWith(QVariant(int(action))); });
}

