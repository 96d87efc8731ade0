#pragma once

#include "common/ui/ov_widget.h"
#include "course/course_editor_model.h"

#include <QHash>

#include <functional>
#include <optional>

class OvButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class CourseSectionCard;

// The course editor: a new course of a term or an existing one, with its name,
// teacher, room, colour, weekly time slots, holiday skipping, reminders and
// notes. It works on copies and hands one course to `CourseManager::saveCourse`.
class CourseEditorPage final : public OvWidget {
  Q_OBJECT

 public:
  struct Inputs {
    TimetableEntity timetable;
    std::optional<CourseEntity> course;  // none: a new course
    std::optional<int> weekday;
    std::optional<int> startPeriod;
    std::optional<QList<TimetableEntity>> timetables;  // none: every term
  };
  CourseEditorPage(Engine& engine, Inputs inputs, QWidget* parent = nullptr);

  // Called with the saved course, then the page closes.
  std::function<void(const CourseEntity&)> onSaved;

  [[nodiscard]] const CourseMeetingSlots& slots() const { return _slots; }
  [[nodiscard]] const TimetableEntity& timetable() const { return _timetable; }
  [[nodiscard]] QLineEdit* nameField() const { return _name; }
  [[nodiscard]] QLineEdit* teacherField() const { return _teacher; }
  [[nodiscard]] OvButton* saveButton() const { return _save; }
  [[nodiscard]] const QString& colorArgb() const { return _colorArgb; }
  [[nodiscard]] const QSet<int>& reminders() const { return _reminders; }

  void save();
  void addSlot();
  void removeSlot(int slot);
  void setSlotWeekdays(int slot, const QSet<int>& days);
  void setSlotPeriod(int slot, int period);
  void setSlotWeekMode(int slot, const QString& mode);
  void toggleSlotWeek(int slot, int week, bool on);
  void setSlotLocation(int slot, const QString& location);
  void selectTimetable(const TimetableEntity& term);
  void chooseTimetable();
  void chooseColor();
  void setColor(quint32 argb);
  void choosePresetSubject();
  void toggleReminder(int minutes, bool on);
  void toggleNoReminder(bool selected);

 private:
  void build();
  void rebuildSlots();
  // The card of slot `i` (after a divider but for the first) at the end of the list.
  void appendSlotCard(int i, const QStringList& locations);
  [[nodiscard]] QStringList slotLocations() const;
  void rebuildReminders();
  [[nodiscard]] QList<TimetableEntity> availableTimetables() const;

  Inputs _inputs;
  TimetableEntity _timetable;
  QString _colorArgb;
  QSet<int> _reminders;
  bool _skipHolidays = true;
  CourseMeetingSlots _slots;
  // The week mode a slot's card shows once the user chose one (by slot uuid): "custom"
  // shows the weeks as chips without changing the mask. Otherwise read from the mask.
  QHash<QString, QString> _weekModes;
  bool _saving = false;

  QLineEdit* _name = nullptr;
  QLabel* _nameError = nullptr;
  QLineEdit* _teacher = nullptr;
  QLineEdit* _location = nullptr;
  QPlainTextEdit* _notes = nullptr;
  OvButton* _save = nullptr;
  QWidget* _termEntry = nullptr;
  QWidget* _colorEntry = nullptr;
  QVBoxLayout* _slotList = nullptr;
  QVBoxLayout* _reminderBox = nullptr;
  QVBoxLayout* _termBox = nullptr;
};

// The lesson adjustment page: move, cancel or override a lesson for this week,
// from this week on or for the whole course.
class CourseExceptionPage final : public OvWidget {
  Q_OBJECT

 public:
  CourseExceptionPage(Engine& engine, const CourseOccurrence& lesson, const TimetableEntity& timetable,
                      QWidget* parent = nullptr);
  std::function<void()> onSaved;

  [[nodiscard]] const CourseAdjustmentForm& form() const { return _form; }
  void setScope(CourseAdjustmentScope scope);
  void setAction(CourseExceptionAction action);
  void setTargetPeriod(int period);
  void setTargetDate(const QDate& date);
  // Opens the date picker on the target date, offering the days of the term.
  void pickTargetDate();
  void setLocation(const QString& text) { _form.location = text; }
  void setReason(const QString& text) { _form.reason = text; }
  void setKeepReminders(bool keep);
  void save();
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  CourseOccurrence _lesson;
  TimetableEntity _timetable;
  CourseAdjustmentForm _form;
  bool _saving = false;
  bool _compact = false;
  OvButton* _confirm = nullptr;
};

// Opens the subject preset picker; `chosen` runs with a subject name only.
void showCourseSubjectPresetPicker(Engine& engine, QWidget* context, const QString& currentName,
                                   std::function<void(std::optional<QString>)> chosen);
// Opens the course colour palette; `chosen` runs with a colour only.
void showCourseColorPalette(Engine& engine, QWidget* context, quint32 current, std::function<void(quint32)> chosen);
