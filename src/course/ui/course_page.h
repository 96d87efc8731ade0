#pragma once

#include "common/ui/ov_widget.h"
#include "course/course_week_pages.h"
#include "course/course_occurrence_engine.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <optional>

class CourseManager;
class CourseSidebar;
class CourseWeekGrid;
class OvAppBarActionButton;
class OvButton;
class QLabel;
class QSpacerItem;
class QStackedLayout;
struct CourseImportOutcome;

// The timetable tab: one term at a time as a zoomable week grid with a toolbar
// and, on wide windows, a side panel; the empty welcome while no term exists.
// It opens the term settings, the course editor, the lesson adjustment and
// the lesson details, and deletes courses. All data comes from and goes
// through `CourseManager`; the page keeps a few display preferences.
class CoursePage final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr const char* showWeekendsKey = "courseViewShowWeekends";
  static constexpr const char* showTeacherKey = "courseViewShowTeacher";
  static constexpr const char* showLocationKey = "courseViewShowLocation";
  static constexpr const char* showNotesKey = "courseViewShowNotes";
  static constexpr const char* desktopZoomKey = "courseDesktopGridZoom";

  enum class DisplaySwitch { weekends = 0, teacher = 1, location = 2, notes = 3 };

  explicit CoursePage(Engine& engine, QWidget* parent = nullptr);
  ~CoursePage() override;

  // --- state ---
  [[nodiscard]] std::optional<TimetableEntity> shownTerm() const;
  [[nodiscard]] const CourseWeekPosition& position() const { return _position; }
  [[nodiscard]] bool displaySwitch(DisplaySwitch which) const;
  [[nodiscard]] CourseWeekGrid* grid() const { return _grid; }
  [[nodiscard]] CourseSidebar* sidebar() const { return _sidebar; }
  [[nodiscard]] QWidget* sidebarArea() const { return _sidebarArea; }
  [[nodiscard]] const QList<CourseOccurrence>& weekLessons();

  // --- actions ---
  void changeWeek(int delta);
  void jumpToToday();
  void selectTimetable(const TimetableEntity& term);
  // With a day: refused outside the term; a weekday and period preset the first slot.
  void createCourse(std::optional<QDate> requestedDate = {}, std::optional<int> weekday = {},
                    std::optional<int> startPeriod = {});
  void editCourse(const CourseEntity& course);
  void adjust(const CourseOccurrence& lesson);
  void deleteCourse(const CourseEntity& course);
  void showOccurrenceDetails(const CourseOccurrence& lesson);
  void showLessonMenu(const CourseOccurrence& lesson, QPoint globalPos);
  void showDisplaySettings();
  void toggleDisplay(DisplaySwitch which);
  void chooseTimetable();
  void openTimetableSettings(bool createNew);
  // Photo recognition: pick a timetable picture and import what it shows.
  void startPhotoImport();

 protected:
  void themeChanged() override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildDesktop();
  void refresh();
  void refreshToolbar();
  void refreshSidebar();
  void onManagerChanged();
  void restoreSelection();
  void restorePreferences();
  void syncGridToWeek(bool animate);
  // Remembers the term and then has the desktop course widgets show it too.
  void selectTimetableForWidget(const QString& uuid);
  void onPageSettled(int page);
  void revealSavedCourse(const TimetableEntity& term, const CourseEntity& course);
  [[nodiscard]] QDate todayFor(const TimetableEntity& term) const;
  [[nodiscard]] const QList<CourseOccurrence>& occurrencesForRange(const TimetableEntity& term, const QDate& from,
                                                                   const QDate& to);
  void showImportOutcome(const CourseImportOutcome& outcome, bool fromFile);

  CourseManager& _manager;
  CourseWeekPosition _position;
  std::optional<QString> _selectedUuid;
  bool _showWeekends = true, _showTeacher = true, _showLocation = true, _showNotes = false;
  QHash<QString, QList<CourseOccurrence>> _occurrenceCache;

  QStackedLayout* _stack = nullptr;
  QWidget* _welcome = nullptr;
  QWidget* _desktop = nullptr;
  OvButton* _termButton = nullptr;
  QLabel* _weekTitle = nullptr;
  QLabel* _weekPill = nullptr;
  QWidget* _titleSlot = nullptr;
  QWidget* _leftGroup = nullptr;
  QSpacerItem* _leftGaps[3] = {};  // after the term selector, after ‹, before ›
  OvButton* _returnButton = nullptr;
  // The toolbar's "图片识别": labelled from 1000 of content width, else an icon.
  OvButton* _recognizeLabelled = nullptr;
  QWidget* _recognizeIcon = nullptr;
  CourseWeekGrid* _grid = nullptr;
  CourseSidebar* _sidebar = nullptr;
  QWidget* _sidebarArea = nullptr;
  QTimer _clock;  // moves the now line and the next lesson
};

// The open timetable page, which the home page's create command reaches.
class CoursePageHost final {
 public:
  explicit CoursePageHost(Engine&) {}
  QPointer<CoursePage> page;
};
