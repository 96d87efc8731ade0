#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_segmented_control.h"
#include "course/ui/course_editor_page.h"
#include "course/ui/course_page_parts.h"
#include "engine/engine.h"
#include "picker/ui/date_picker_service.h"
#include "utils/color_ops.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using colorops::at;

namespace {

QString targetDateText(const QDate& d) {
  static const char16_t kDays[] = u"一二三四五六日";
  return courseDateKey(d) + QStringLiteral(" · 周") + QChar(kDays[std::clamp(d.dayOfWeek() - 1, 0, 6)]);
}

// The lesson's card, accented with the course colour.
class LessonCard final : public OvWidget {
 public:
  LessonCard(Engine& engine, QString name, QString line, QColor color)
      : OvWidget(engine), _name(std::move(name)), _line(std::move(line)), _color(color) {
    setFixedHeight(72);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ovpaint::roundedRect(p, QRectF(rect()), 14, at(_color, 0.12));
    p.fillRect(QRectF(0, 12, 4, height() - 24), _color);
    const QFont name = uiFont(16, 700);
    p.setFont(name);
    p.setPen(scheme().onSurface);
    p.drawText(QRectF(16, 12, width() - 28, 24), Qt::AlignLeft | Qt::AlignVCenter,
               ovpaint::elided(name, _name, width() - 28));
    const QFont line = uiFont(13);
    p.setFont(line);
    p.setPen(scheme().onSurfaceVariant);
    p.drawText(QRectF(16, 40, width() - 28, 20), Qt::AlignLeft | Qt::AlignVCenter,
               ovpaint::elided(line, _line, width() - 28));
  }

 private:
  QString _name, _line;
  QColor _color;
};

}  // namespace

CourseExceptionPage::CourseExceptionPage(Engine& engine, const CourseOccurrence& lesson,
                                         const TimetableEntity& timetable, QWidget* parent)
    : OvWidget(engine, parent), _lesson(lesson), _timetable(timetable), _form(courseAdjustmentFormFor(lesson, timetable)) {
  setObjectName(QStringLiteral("course_exception_page"));
  build();
}

void CourseExceptionPage::resizeEvent(QResizeEvent* event) {
  OvWidget::resizeEvent(event);
  const bool compact = width() < 520;
  if (compact != _compact) {
    _compact = compact;
    build();
  }
}

void CourseExceptionPage::build() {
  // A choice made by keys keeps the focus on its control through the rebuild.
  const CourseRebuildKeeper keeper(this);
  clearCourseWidget(this);
  const auto& s = scheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(10);
  _confirm = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("确认"), this);
  _confirm->setObjectName(QStringLiteral("course_exception_confirm"));
  _confirm->setBusy(_saving);
  connect(_confirm, &QPushButton::clicked, this, &CourseExceptionPage::save);
  column->addLayout(coursePageHeader(engine(), this, QStringLiteral("调课与停课"), _confirm,
                                     [this] { closeCourseDialog(this); }));
  // Below the header the form scrolls: at the window's smallest height it is taller than the dialog.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("course_exception_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(20, 0, 20, 0);
  body->setSpacing(10);
  body->addWidget(new LessonCard(
      engine(), _lesson.course.name,
      describeCourseDateWithWeekday(_lesson.originalDate) + QStringLiteral(" · ") +
          describeTimetablePeriodRange(_timetable, _lesson.meeting.startPeriod, _lesson.meeting.endPeriod) +
          QStringLiteral(" · 第%1周").arg(_timetable.weekForDate(_lesson.originalDate)),
      QColor::fromRgba(_lesson.course.colorValue())));
  body->addWidget(courseLabel(engine(), QStringLiteral("调整范围"), 13, 600, s.onSurfaceVariant, this));
  // Wide pages show an icon beside each choice; compact ones the short labels alone.
  const auto option = [this](int value, const QString& label, const QString& shortLabel, const QString& icon) {
    return OvSegmentedOption{value, _compact ? shortLabel : label, _compact ? OvIconSource() : OvIconSource(icon)};
  };
  auto* scope = new OvSegmentedControl(
      engine(),
      {option(int(CourseAdjustmentScope::occurrence), QStringLiteral("仅本次"), QStringLiteral("仅本次"),
              QStringLiteral("today")),
       option(int(CourseAdjustmentScope::future), QStringLiteral("本周以后"), QStringLiteral("今后"),
              QStringLiteral("next_week_outlined")),
       option(int(CourseAdjustmentScope::wholeCourse), QStringLiteral("整门课程"), QStringLiteral("整门"),
              QStringLiteral("school_outlined"))},
      int(_form.scope), [this](const QVariant& v) { setScope(CourseAdjustmentScope(v.toInt())); }, this);
  scope->setObjectName(QStringLiteral("course_exception_scope"));
  scope->setFixedHeight(36);
  body->addWidget(scope);
  body->addWidget(courseLabel(engine(), QStringLiteral("操作"), 13, 600, s.onSurfaceVariant, this));
  auto* action = new OvSegmentedControl(
      engine(),
      {option(int(CourseExceptionAction::reschedule), QStringLiteral("调课"), QStringLiteral("调课"),
              QStringLiteral("swap_horiz")),
       option(int(CourseExceptionAction::cancel), QStringLiteral("停课"), QStringLiteral("停课"),
              QStringLiteral("remove_circle_outline")),
       option(int(CourseExceptionAction::override), QStringLiteral("临时覆盖"), QStringLiteral("覆盖"),
              QStringLiteral("edit_outlined"))},
      int(_form.action), [this](const QVariant& v) { setAction(CourseExceptionAction(v.toInt())); }, this);
  action->setObjectName(QStringLiteral("course_exception_action"));
  action->setFixedHeight(36);
  body->addWidget(action);
  if (_form.action != CourseExceptionAction::cancel) {
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(courseLabel(engine(), QStringLiteral("调整到"), 13, 600, s.onSurfaceVariant, this), 1);
    auto* date = new OvPickerButton(engine(), targetDateText(_form.targetDate), {}, {}, {});
    date->setObjectName(QStringLiteral("course_exception_date"));
    OvPickerButton::Options dateOptions;
    dateOptions.minWidth = 200;
    dateOptions.maxWidth = 240;
    dateOptions.height = 36;
    date->setOptions(dateOptions);
    QPointer<CourseExceptionPage> self(this);
    date->setOnTapDown([self](QPoint) {
      if (self) self->pickTargetDate();
    });
    dateRow->addWidget(date);
    body->addLayout(dateRow);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(courseLabel(engine(), QStringLiteral("目标节次"), 13, 600, s.onSurfaceVariant, this), 1);
    QList<OvPickerItem> items;
    QString shown;
    for (const auto& p : _timetable.periods) {
      const QString label = p.hasTime() ? p.name + QStringLiteral(" · ") + p.start + u'—' + p.end : p.name;
      items << OvPickerItem{QString::number(p.index), label};
      if (p.index == _form.targetPeriod) shown = label;
    }
    auto* period = new OvPickerButton(engine(), shown, items, QString::number(_form.targetPeriod),
                                      [this](const QString& key) { setTargetPeriod(key.toInt()); });
    period->setObjectName(QStringLiteral("course_exception_period"));
    OvPickerButton::Options periodOptions;
    periodOptions.minWidth = 200;
    periodOptions.maxWidth = 240;
    periodOptions.height = 36;
    periodOptions.dropDown = true;
    periodOptions.menuMaxHeight = 360;
    period->setOptions(periodOptions);
    periodRow->addWidget(period);
    body->addLayout(periodRow);
    body->addWidget(courseLabel(engine(), QStringLiteral("新教室"), 13, 600, s.onSurfaceVariant, this));
    auto* location = new QLineEdit(_form.location, this);
    location->setObjectName(QStringLiteral("course_exception_location"));
    location->setMinimumHeight(40);
    styleOvLineEdit(engine(), location);
    connect(location, &QLineEdit::textEdited, this, [this](const QString& t) { _form.location = t; });
    body->addWidget(location);
  }
  body->addWidget(courseLabel(engine(), QStringLiteral("调整原因（可选）"), 13, 600, s.onSurfaceVariant, this));
  auto* reason = new QLineEdit(_form.reason, this);
  reason->setObjectName(QStringLiteral("course_exception_reason"));
  reason->setPlaceholderText(QStringLiteral("例如：教师出差"));
  reason->setMinimumHeight(40);
  styleOvLineEdit(engine(), reason);
  connect(reason, &QLineEdit::textEdited, this, [this](const QString& t) { _form.reason = t; });
  body->addWidget(reason);
  auto* keep = new OvBoolTile(engine(), QStringLiteral("沿用原课程提醒"), _form.keepReminders,
                              [this](bool on) { setKeepReminders(on); }, this);
  keep->setObjectName(QStringLiteral("course_keep_reminders_control"));
  keep->setSubtitle(QStringLiteral("关闭后，本次调整不会发送提醒"));
  body->addWidget(keep);
  if (_form.scope != CourseAdjustmentScope::occurrence) {
    auto* note = courseLabel(engine(),
                             _form.scope == CourseAdjustmentScope::future
                                 ? QStringLiteral("会从当前周起拆分上课规则，之前周次保持不变。")
                                 : QStringLiteral("会直接修改整门课程的规则，所有有效周次都会变化。"),
                             13, 400, s.onSurfaceVariant, this);
    note->setObjectName(QStringLiteral("course_exception_note"));
    note->setWordWrap(true);
    // A shade of its own: the scheme's container roles equal the dialog's surface.
    note->setStyleSheet(note->styleSheet() + QStringLiteral("background: %1; border-radius: 10px; padding: 10px;")
                                                 .arg(colorops::css(at(s.onSurfaceVariant, 0.08))));
    body->addWidget(note);
  }
  body->addStretch(1);
  scroll->setWidget(content);
  styleOvScrollArea(engine(), scroll);
  column->addWidget(scroll, 1);
}

void CourseExceptionPage::setScope(CourseAdjustmentScope scope) {
  _form.scope = scope;
  build();
}

void CourseExceptionPage::setAction(CourseExceptionAction action) {
  _form.action = action;
  build();
}

void CourseExceptionPage::setTargetPeriod(int period) {
  _form.targetPeriod = period;
  build();
}

void CourseExceptionPage::setTargetDate(const QDate& date) {
  _form.targetDate = date;
  build();
}

void CourseExceptionPage::pickTargetDate() {
  // The picker offers the term's days only.
  const QDate first = _timetable.termStart, last = std::max(_timetable.termStart, _timetable.termEnd);
  const PickerDateRange term{DateInfo{first.year(), first.month(), first.day()}, DateInfo{last.year(), last.month(), last.day()}};
  QPointer<CourseExceptionPage> self(this);
  DatePickerService::showSolar(
      engine(), this, DateTime::local(_form.targetDate.year(), _form.targetDate.month(), _form.targetDate.day()),
      [self](int y, int m, int d) {
        if (self) self->setTargetDate(QDate(y, m, d));
      },
      term);
}

void CourseExceptionPage::setKeepReminders(bool keep) {
  _form.keepReminders = keep;
  build();
}

void CourseExceptionPage::save() {
  if (_saving) return;
  _saving = true;
  _confirm->setBusy(true);
  QPointer<CourseExceptionPage> self(this);
  engine().get<CourseManager>().adjustOccurrence(
      courseAdjustmentFor(_lesson, _timetable, _form), [self](bool saved, const QString& error) {
        if (!self) return;
        if (!saved) {
          self->_saving = false;
          self->_confirm->setBusy(false);
          self->engine().get<AdaptiveOperationFeedback>().error(
              self, QStringLiteral("保存调整失败：") + (error.isEmpty() ? QStringLiteral("课程已不存在") : error));
          return;
        }
        courseUsage(self->engine(), QStringLiteral("adjust"), courseAdjustmentScopeName(self->_form.scope));
        auto onSaved = self->onSaved;
        closeCourseDialog(self);
        if (onSaved) onSaved();
      });
}
