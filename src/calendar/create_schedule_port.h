#pragma once

#include "calendar/event/calendar_event.h"
#include "time/date_time.h"

#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class QWidget;
class TodoItem;

// How the creation and editing sheet is presented.
enum class ShowStyle { dialog, bottom, popup, page };

// One request to open the creation and editing sheet.
struct CreateScheduleOptions {
  ShowStyle style = ShowStyle::dialog;
  // `popup`: the sheet stands beside this point of the screen (a dragged range).
  std::optional<QPoint> anchor;
  // `popup`: the sheet's top this far below the anchor's height.
  double popoverDyOffset = 0;
  // Edit this event or to-do; neither: a new item.
  std::shared_ptr<CalendarEvent> initEvent;
  std::shared_ptr<TodoItem> initTodo;
  std::optional<DateTime> initTime;
  // A new to-do's all-day flag, list and tags.
  std::optional<bool> initAllDay;
  std::optional<QString> initListId;
  std::optional<QStringList> initTags;
  int initTabIndex = 0;
  bool showSpecialTabs = false;
  // A new special day of this kind: the sheet opens at its tab.
  std::optional<SpecialEventType> initSpecialType;
  // Runs when the sheet has closed, saved or not.
  std::function<void()> onClosed;
  // Runs when the sheet saved.
  std::function<void()> onCommitted;
};

// Where calendar screens open the event editor without knowing it: the editor
// installs `open` when it starts. Without an editor a request is dropped and
// `onClosed` runs, so callers that wait for the sheet go on.
class CreateSchedulePort final {
 public:
  explicit CreateSchedulePort(Engine&) {}

  std::function<void(QWidget* context, CreateScheduleOptions options)> open;

  void show(QWidget* context, CreateScheduleOptions options) const {
    if (open) {
      open(context, std::move(options));
      return;
    }
    if (options.onClosed) options.onClosed();
  }
  // A date without a time of day becomes that date at the next full hour after
  // `now`; any other value is kept.
  [[nodiscard]] static DateTime resolveSuggestedInitTime(const DateTime& value, const DateTime& now);
};
