#pragma once

#include "calendar/add_calendar_action.h"
#include "calendar/event/calendar_category.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class EventManager;

// What the new-calendar form saves: an empty calendar of "我的日历", or a
// calendar of "其他订阅" that follows an ICS feed. The feed is downloaded and
// parsed (on a worker) before anything is stored, so a bad address or feed
// leaves nothing behind; the parsed events then fill the new calendar.
namespace NewCategoryForm {

struct Input {
  AddCalendarAction action = AddCalendarAction::createEmpty;
  QString name;
  quint32 color = CalendarCategory::defaultColor;
  QString url;  // subscribeByUrl
  SubscriptionReminderMode reminderMode = SubscriptionReminderMode::source;
};

inline const QString emptyNameError = QStringLiteral("请输入日历名称");
inline const QString badUrlError = QStringLiteral("请输入以 http://、https:// 或 webcal:// 开头的日历网址");

// Why the input cannot be saved, else none.
[[nodiscard]] std::optional<QString> validate(const Input& input);
// Whether an address is one the downloader may fetch (http, https, webcal, webcals).
[[nodiscard]] bool isSubscribableUrl(const QString& address);

using Saved = std::function<void(std::optional<CalendarCategory> saved, QString error)>;
// Saves the input; `done` runs on `context`'s thread with the new calendar,
// or with the text to show in the form.
void save(Engine& engine, EventManager& events, const Input& input, QObject* context, Saved done);

}  // namespace NewCategoryForm
