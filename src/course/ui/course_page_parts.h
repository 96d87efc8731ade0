#pragma once

#include "common/ui/ov_widget.h"
#include "course/course_occurrence_engine.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QSize>

#include <functional>
#include <optional>

class Engine;
class OvAppBarActionButton;
class OvButton;
class OvModalDialog;
class QHBoxLayout;
class QLabel;
class QLayout;
class QVBoxLayout;

// Small parts the timetable screens share.

// The device's date today, by the engine's clock.
[[nodiscard]] QDate courseLocalToday(Engine& engine);

// Usage reports of the timetable (nothing while statistics are not installed):
// an action on courses ("create", "delete", "adjust" …) or a view ("navigate", "detail").
void courseUsage(Engine& engine, const QString& action, const QString& scope = {}, const QString& format = {});
void courseViewUsage(Engine& engine, const QString& action);

// Opens a timetable page (editor, settings, adjustment) in the dialog of the
// timetable screens: over a 28 % black scrim, 24 from the window's edges, at
// most `requested` large. `closed` runs when the dialog has gone.
OvModalDialog* openCourseDialog(Engine& engine, QWidget* context, QWidget* page, QSize requested,
                                std::function<void()> closed = {});
// Closes the dialog that holds `page`, if any.
void closeCourseDialog(QWidget* page);

// Keeps, across a rebuild of `page`'s controls, what the rebuild would lose: the
// control with the keyboard focus (its successor, found by its object name, takes
// the focus and, for chips, the chip it was on) and the position of every named
// scroll area. Made before the rebuild; restores when it goes.
class CourseRebuildKeeper final {
 public:
  explicit CourseRebuildKeeper(QWidget* page);
  ~CourseRebuildKeeper();
  CourseRebuildKeeper(const CourseRebuildKeeper&) = delete;
  CourseRebuildKeeper& operator=(const CourseRebuildKeeper&) = delete;

 private:
  QPointer<QWidget> _page;
  QString _focus;
  int _chip = -1;
  bool _keys = false;
  QList<std::pair<QString, std::pair<int, int>>> _scrolls;  // name → (horizontal, vertical)
};

// Empties a layout. Its widgets go on a later turn (the control whose change
// asked for the rebuild may still be in its handler) and leave the tree at once.
void clearCourseLayout(QLayout* layout);
// The same for every child widget of `widget` and its layout.
void clearCourseWidget(QWidget* widget);

// The 36 × 36 rounded toolbar button with a 20-point icon and a tooltip.
OvAppBarActionButton* courseToolbarIcon(Engine& engine, const QString& icon, const QString& tooltip,
                                        std::function<void()> action);

// A spinner of `size` before the button's label (a label such as "导入中" stays).
void addCourseButtonSpinner(OvButton* button, int size, const QColor& color);

// A label in the theme's text style; the colour is fixed when made.
QLabel* courseLabel(Engine& engine, const QString& text, double size, int weight, const QColor& color,
                    QWidget* parent = nullptr);

// The header of a timetable page in a dialog: a close button, the title and the trailing widget.
// `centredTitle`: the title stands in the middle of the header, whatever the widths beside it.
QHBoxLayout* coursePageHeader(Engine& engine, QWidget* page, const QString& title, QWidget* trailing,
                              std::function<void()> close, bool centredTitle = false);

// A flat rounded section card (radius 16, tonal border) with 16 of padding.
class CourseSectionCard final : public OvWidget {
  Q_OBJECT

 public:
  CourseSectionCard(Engine& engine, const QString& key, QWidget* parent = nullptr);
  [[nodiscard]] QVBoxLayout* body() const { return _body; }
  // A tinted box inside another card: filled with `tint`, no border, radius 12.
  void setTint(const QColor& tint) {
    _tint = tint;
    update();
  }
  [[nodiscard]] std::optional<QColor> tint() const { return _tint; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QVBoxLayout* _body;
  std::optional<QColor> _tint;
};

// The welcome shown while no term exists.
class CourseEmptyWelcome final : public OvWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void()> image;  // none: the tile is left out
    std::function<void()> file;
    std::function<void()> createTerm;
  };
  CourseEmptyWelcome(Engine& engine, Actions actions, QWidget* parent = nullptr);

 protected:
  void themeChanged() override;

 private:
  void build();
  Actions _actions;
};

// The side panel: the next lesson and the term's courses.
class CourseSidebar final : public OvWidget {
  Q_OBJECT

 public:
  explicit CourseSidebar(Engine& engine, QWidget* parent = nullptr);
  void setContent(QList<CourseOccurrence> lessons, QList<CourseEntity> courses, const DateTime& now, bool teacher,
                  bool location, bool notes);
  [[nodiscard]] QSize sizeHint() const override;
  // Where the next-lesson card and the course rows lie (for tests).
  [[nodiscard]] QRectF nextCardRect() const { return _cardRect; }
  [[nodiscard]] QRectF courseRowRect(int i) const;

 Q_SIGNALS:
  void lessonClicked(const CourseOccurrence& lesson);
  void courseClicked(const CourseEntity& course);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  [[nodiscard]] double listTop() const;
  QList<CourseOccurrence> _lessons;
  QList<CourseEntity> _courses;
  DateTime _now;
  int _next = -1;
  bool _teacher = true, _location = true, _notes = false;
  QRectF _cardRect;
};

// One entry of a term list: a value to close with, what the row shows, and
// whether a divider stands before it.
struct CourseTermChoice {
  QString value;
  QString title;
  QString subtitle;
  QString icon;
  bool selected = false;
  bool dividerBefore = false;
  QString key;  // the row's object name
};

// The term list's dialog: 460 wide, at most 520 and the window's height − 64
// high; its content, a title (18, weight 800) and the rows below it, scrolls as
// one list within 0.72 of the window's height. A row is a button: a click, Space or Return closes the dialog
// with its value; `done` gets the value, or none when the dialog was dismissed.
OvModalDialog* showCourseTermList(Engine& engine, QWidget* context, const QString& title,
                                  const QList<CourseTermChoice>& rows,
                                  std::function<void(std::optional<QString>)> done);
