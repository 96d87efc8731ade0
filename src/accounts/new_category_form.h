#pragma once

#include "calendar/add_calendar_action.h"
#include "calendar/event/calendar_category.h"
#include "calendar/event/calendar_event.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class EventManager;

// What the calendar form saves: a new empty calendar of "我的日历", a new
// calendar of "其他订阅" that follows an ICS feed, or an edited calendar of any
// account. A subscription is downloaded and parsed before anything is stored,
// so a bad address or feed leaves nothing behind; the parsed events then fill
// the calendar.
namespace NewCategoryForm {

struct Input {
  std::optional<AddCalendarAction> action;   // none: decided by the calendar edited
  std::optional<CalendarCategory> category;  // the calendar edited; none for a new one
  QString name;
  quint32 color = CalendarCategory::defaultColor;
  QString url;
  SubscriptionReminderMode reminderMode = SubscriptionReminderMode::source;
};

inline const QString emptyNameError = QStringLiteral("名称不能为空");
inline const QString emptyUrlError = QStringLiteral("请输入URL地址");
inline const QString parseError = QStringLiteral("日历内容解析失败，可能是格式错误或文件已损坏。");
inline const QString unknownError = QStringLiteral("未知错误");

// The given action, else a subscription for a calendar of "其他订阅" or one with
// a calendar address, else an empty calendar.
[[nodiscard]] AddCalendarAction resolvedAction(const Input& input);
// A subscription's form (the URL field's reminder row): subscribing, or editing a calendar of "其他订阅".
[[nodiscard]] bool isSubscriptionForm(const Input& input);
// The account whose reserved names the name is checked against.
[[nodiscard]] QString validationAccountId(const Input& input);

struct FieldErrors {
  std::optional<QString> name, url;
  [[nodiscard]] bool any() const { return name || url; }
};
[[nodiscard]] FieldErrors validate(const Input& input);
// The calendar to store: a copy of the edited one with the form's values, or a new one.
[[nodiscard]] CalendarCategory buildCategory(const Input& input);

struct Result {
  CalendarCategory category;      // the calendar stored (or that would have been)
  QList<CalendarEvent> events;    // parsed from its subscription
  bool stored = false;            // the calendar is in its account
  QString error;                  // empty on success
};
using Done = std::function<void(Result)>;
// Downloads and parses a subscription, stores the calendar, then (with an event
// store, in a subscription's form) fills it with the parsed events. `done` runs
// on `context`'s thread, unless `context` goes first.
void save(Engine& engine, EventManager* events, const Input& input, QObject* context, Done done);

}  // namespace NewCategoryForm
