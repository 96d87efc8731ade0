#pragma once

#include "todo/todo_group.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class Engine;
class TodoTagManager;

// What one to-do row shows, worked out when the list is computed (never
// while painting): the occurrence it stands for, its date text and whether
// it is overdue, the completion day, the sub-task progress and its tags.
struct TodoRowContent {
  TodoPtr todo;
  std::optional<DateTime> occurrence;  // the next open one of a series, else the start
  QString scheduleLabel;               // "今天 09:00", "3月5日"; empty when undated
  QString completionLabel;             // "5月1日" for a completed to-do with a completion time
  bool overdue = false;                // its day lies before today (the time of day does not count)
  QString progress;                    // "1/3"; empty without sub-tasks
  struct Tag {
    QString id;
    QString name;
    quint32 color = 0;
  };
  QList<Tag> tags;  // ids without a tag left out

  [[nodiscard]] static TodoRowContent of(Engine& engine, const TodoPtr& todo, const TodoTagManager& tags,
                                         bool todayTimeOnly);
};

// The rows' contents of one showing of a list, kept for the next: after a
// change only the changed to-dos' rows are worked out again. A kept content
// serves within the minute it was worked out (the list shows its labels as of
// its last showing anyway); `clear` drops them all (tags, settings).
class TodoRowContents final {
 public:
  // Starts a showing: contents of an earlier minute go.
  void begin(Engine& engine);
  [[nodiscard]] TodoRowContent of(Engine& engine, const TodoPtr& todo, const TodoTagManager& tags, bool todayTimeOnly);
  // Ends a showing: only what it showed is kept.
  void end();
  void clear();

 private:
  using Key = std::pair<const TodoItem*, bool>;
  struct Kept {
    TodoPtr todo;  // holds the item, so that its address names no other
    TodoRowContent content;
  };
  QHash<Key, Kept> _kept, _shown;
  qint64 _minute = -1;
};
