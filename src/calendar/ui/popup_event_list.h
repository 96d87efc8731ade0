#pragma once

#include "calendar/month_view/event.h"
#include "common/ui/ov_widget.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class EventManager;
class EventUINotifier;
class OvModalDialog;
class QVBoxLayout;
class TodoManager;

// One entry of the day popover: a bar for timed entries, the start time, kind
// marks and the title, tinted for entries that span days.
class PopupEventWidget final : public OvWidget {
  Q_OBJECT

 public:
  PopupEventWidget(Engine& engine, int year, int month, int day, const Event& event, EventManager& events,
                   TodoManager* todos, std::function<void()> onChanged, QWidget* parent = nullptr);

  [[nodiscard]] const Event& event() const { return _event; }
  [[nodiscard]] const QString& timeText() const { return _timeText; }
  [[nodiscard]] bool spans() const { return _spans; }
  [[nodiscard]] std::optional<QColor> accent() const { return _accent; }
  [[nodiscard]] std::optional<QColor> background() const { return _background; }
  // A to-do's completion circle, as last painted (empty for other entries).
  [[nodiscard]] const QRectF& completionCircle() const { return _circle; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;

 private:
  // What a click does: the entry's popover (or its own opener).
  void activate();
  // What a click on a to-do's circle does.
  void toggle();

  int _year, _month, _day;
  Event _event;
  EventManager& _events;
  TodoManager* _todos;
  std::function<void()> _onChanged;
  QString _timeText;
  bool _spans = false;
  std::optional<QColor> _accent, _background;
  QRectF _circle;  // a to-do's completion circle, as last painted
  QColor _text;
  bool _hovered = false;
};

// Everything on one day, kept current while it is shown.
class PopupEventList final : public OvWidget {
  Q_OBJECT

 public:
  PopupEventList(Engine& engine, int year, int month, int day, EventManager& events, TodoManager* todos,
                 QWidget* parent = nullptr);
  ~PopupEventList() override;

  [[nodiscard]] QList<PopupEventWidget*> rows() const;
  [[nodiscard]] int revision() const { return _revision; }
  // Whether every entry of the day has its row (a crowded day's rows come a
  // few dozen per turn of the loop, the first screenful at once).
  [[nodiscard]] bool complete() const { return _next >= _entries.size(); }
  void rebuild();

  static constexpr int rowsAtOnce = 40;
  // The rows stand one under the other, this tall and this far apart.
  static constexpr int kRowHeight = 32;
  static constexpr int kRowSpacing = 2;
  static constexpr int kRowPitch = kRowHeight + kRowSpacing;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The next rows of `_entries`, then the next batch in a later turn.
  void addRows(int generation);

  int _year, _month, _day;
  EventManager& _events;
  TodoManager* _todos;
  std::shared_ptr<EventUINotifier> _notifier;
  int _listener = 0;
  int _revision = 0;
  QWidget* _body = nullptr;
  QVBoxLayout* _layout = nullptr;
  QList<Event> _entries;  // what the rows show, in order
  qsizetype _next = 0;    // the first without its row yet
  bool _built = false;
  int _generation = 0;  // a rebuild drops the batches still to come of the one before
};

// "2024年9月17日 星期二 八月十五", with the solar term or the 三伏/数九 label after it.
[[nodiscard]] QString popupEventListTitle(Engine& engine, int year, int month, int day);

// Opens the day popover over `context`'s window.
OvModalDialog* ShowPopupEventList(Engine& engine, QWidget* context, int day, EventManager& events, int month,
                                  TodoManager* todos, int year);

// What a click on an entry opens: lessons, cycle days, records and notes their
// own screens (the special-item opener), anything else the popover; to-dos
// their detail popup.
class CalendarEntryOpener final {
 public:
  explicit CalendarEntryOpener(Engine&) {}
  // The lesson and cycle-day screens, installed by their features.
  std::function<void(QWidget* context, const QString& id, std::function<void()> onChanged)> openLesson;
  std::function<void(QWidget* context, const QString& id, std::optional<DateTime> date)> openCycleDay;
  // True when the entry is a lesson, cycle day, record or note: then it went
  // to its own screen (a locked record or note after the user authenticated;
  // a gone one with its toast) and the popover must not show.
  bool openCalendarSpecialEventEditor(Engine& engine, QWidget* context, const Event& event, EventManager& events,
                                      std::function<void()> onChanged) const;
  // A birthday, anniversary or countdown's own card (the special days install
  // it): the card's dialog, or none when the entry is no special day.
  std::function<OvModalDialog*(QWidget* context, const Event& event, std::function<void()> onChanged)> openSpecialDay;
  // The to-do's detail popup; none: the to-do's popover.
  std::function<void(QWidget* context, const QString& todoId, std::function<void()> onChanged)> showPopupTodoInfo;

  void open(Engine& engine, QWidget* context, const Event& event, EventManager& events, TodoManager* todos,
            std::function<void()> onChanged) const;
  // An agenda row's tap where the row opens no popover: a lesson, cycle day,
  // note or record in its own screen, any other entry in the editor sheet
  // (a dialog, a bottom sheet on a narrow window), which reports `onChanged`
  // when it closes.
  void openInEditor(Engine& engine, QWidget* context, const Event& event, EventManager& events, TodoManager* todos,
                    std::function<void()> onChanged) const;
};
