#include "sync/legacy/legacy_todo_reader.h"

#include "calendar/event/lunar_helper.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "sync/legacy/legacy_record_reading.h"
#include "sync/push/legacy_records.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "utils/log.h"

#include <QUuid>

#include <memory>

namespace {

using legacy::readFlag;
using legacy::readInt;

struct LegacyTodoTagsNotReady {};

Json legacyTodoMember(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? Json(nullptr) : *it;
}

TodoPriority legacyTodoPriority(qint64 code) {
  switch (code) {
    case 0: return TodoPriority::high;
    case 1: return TodoPriority::medium;
    case 2: return TodoPriority::low;
    default: return TodoPriority::none;
  }
}

// A lunar date's solar day (a missing leap month or a day past the month's
// end are forgiven), at a clock time.
std::optional<DateTime> legacyTodoLunar(qint64 y, qint64 m, qint64 d, bool leap, qint64 hour, qint64 minute) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 1'000'000) return std::nullopt;
  const auto solar = LunarHelper::lunarToSolar(int(y), int(m), int(d), leap);
  if (!solar) return std::nullopt;
  return legacy::wallClock(solar->year(), solar->month(), solar->day(), hour, minute);
}

// The latest done day of a series, 23:59:59.
std::optional<DateTime> legacyRepeatOffset(const Json& record) {
  const QString text = legacy::readText(record, "complete_list").value_or(QString());
  if (text.isEmpty() || text == QLatin1String("[]")) return std::nullopt;
  QString error;
  const auto list = json::parse(text, &error);
  if (!list || !list->is_array()) {
    logLine(QStringLiteral("⚠️ 解析 complete_list 失败: ") + (list ? QStringLiteral("not a list") : error));
    return std::nullopt;
  }
  std::optional<DateTime> latest;
  for (const Json& e : *list) {
    if (!e.is_object()) continue;
    const QString date = legacy::readText(e, "date").value_or(QString());
    if (date.size() != 8) continue;
    const auto y = readInt(Json(json::toStd(date.mid(0, 4))));
    const auto m = readInt(Json(json::toStd(date.mid(4, 2))));
    const auto d = readInt(Json(json::toStd(date.mid(6, 2))));
    if (!y || !m || !d) continue;
    const auto day = legacy::wallClock(*y, *m, *d, 23, 59, 59);
    if (day && (!latest || day->wallMicros() > latest->wallMicros())) latest = day;
  }
  return latest;
}

QList<ChecklistItem> legacyReadChecklist(const Json& record) {
  QList<ChecklistItem> items;
  const QString text = legacy::readText(record, "checklist").value_or(QString());
  if (text.isEmpty() || text == QLatin1String("[]")) return items;
  QString error;
  const auto list = json::parse(text, &error);
  if (!list) {
    logLine(QStringLiteral("⚠️ 解析 checklist 失败: ") + error);
    return items;
  }
  if (!list->is_array()) return items;
  for (const Json& e : *list) {
    if (!e.is_object()) continue;
    ChecklistItem item;
    item.content = legacy::readText(e, "content").value_or(QString());
    item.isCompleted = readFlag(e, "completed");
    if (e.contains("complete_time")) item.completedAt = legacy::fromSeconds(readInt(e, "complete_time", 0));
    if (e.contains("create_time")) item.createdAt = legacy::fromSeconds(readInt(e, "create_time", 0));
    if (!item.content.isEmpty()) items << std::move(item);
  }
  return items;
}

// The tag ids the extension names, found by id or else by name. Throws
// LegacyTodoTagsNotReady when one is missing and relations are required.
QStringList legacyTodoTagsOfExtension(const Json& ext, const TodoTagManager* tags, bool require) {
  const Json ids = legacyTodoMember(ext, "tagIds");
  const Json names = legacyTodoMember(ext, "tagNames");
  const size_t count = ids.is_array() ? ids.size() : names.size();
  const QList<TodoTag> all = tags ? tags->getAllTags() : QList<TodoTag>();
  QStringList out;
  for (size_t i = 0; i < count; ++i) {
    std::optional<TodoTag> found;
    if (tags && ids.is_array() && i < ids.size() && !ids[i].is_null())
      if (const QString id = legacy::textForm(ids[i]); !id.isEmpty()) found = tags->getTagById(id);
    if (!found && names.is_array() && i < names.size() && !names[i].is_null())
      if (const QString name = legacy::textForm(names[i]); !name.isEmpty())
        for (const TodoTag& t : all)
          if (t.name == name) {
            found = t;
            break;
          }
    if (!found) {
      if (require) throw LegacyTodoTagsNotReady{};
      continue;
    }
    if (!out.contains(found->id)) out << found->id;
  }
  return out;
}

// Everything of the record but its tags, which the caller settles first.
struct LegacyTodoDraft {
  TodoItemFields fields;
  std::optional<DateTime> createdAt;
};

std::optional<LegacyTodoDraft> legacyTodoDraft(Engine& engine, const Json& record, const std::optional<Json>& ext,
                                               const QString& serverId, bool require, QString* error) {
  LegacyTodoDraft draft;
  TodoItemFields& f = draft.fields;
  f.title = legacy::readText(record, "content").value_or(QString());
  f.description = legacy::readText(record, "desc");
  f.priority = legacyTodoPriority(readInt(record, "priority", 0));
  f.isCompleted = readFlag(record, "complete");
  f.completedAt = legacy::fromSeconds(readInt(record, "complete_time", 0));
  draft.createdAt = legacy::fromSeconds(readInt(record, "create_time", 0));

  // Special-day data of the extension.
  std::optional<SpecialEventData> extData;
  if (ext)
    if (const auto decoded = legacy::decodeObject(legacyTodoMember(*ext, "specialData"))) try {
        extData = SpecialEventData::fromJson(*decoded);
      } catch (const std::exception&) {
      }

  // Dates, only for a to-do that has one.
  const bool dated = readFlag(record, "is_remind");
  const qint64 y = readInt(record, "year", 0);
  const qint64 mo = readInt(record, "month", 0);
  const qint64 d = readInt(record, "day", 0);
  const qint64 h = readInt(record, "hour", 0);
  const qint64 mi = readInt(record, "min", 0);
  const qint64 ey = legacy::parseLegacyInt(legacyTodoMember(record, "end_year"), y);
  const qint64 emo = legacy::parseLegacyInt(legacyTodoMember(record, "end_month"), mo);
  const qint64 ed = legacy::parseLegacyInt(legacyTodoMember(record, "end_day"), d);
  const qint64 eh = legacy::parseLegacyInt(legacyTodoMember(record, "end_hour"), h);
  const qint64 emi = legacy::parseLegacyInt(legacyTodoMember(record, "end_min"), mi);
  std::optional<DateTime> start;
  std::optional<DateTime> end;
  if (dated && y >= 1 && mo >= 1 && d >= 1) {
    start = legacy::wallClock(y, mo, d, h, mi);
    bool hasEndKey = false;
    for (const char* key : {"end_year", "end_month", "end_day", "end_hour", "end_min"})
      hasEndKey = hasEndKey || record.contains(key);
    end = hasEndKey && ey > 0 && emo > 0 && ed > 0 ? legacy::wallClock(ey, emo, ed, eh, emi) : start;
  }
  f.allDay = dated && readFlag(record, "whole_day");

  // Lunar dates.
  const bool lunar = dated && readFlag(record, "is_lunar");
  std::optional<SpecialEventData> data;
  if (lunar && start) {
    SpecialEventData s(extData ? extData->type : SpecialEventType::none);
    s.isLunar = true;
    s.isLeapMonth = extData ? extData->isLeapMonth : readFlag(record, "is_leap_month");
    s.endLeapMonth = !legacyTodoMember(record, "end_leap_month").is_null() ? readFlag(record, "end_leap_month")
                     : extData                                            ? extData->endLeapMonth
                                                                          : false;
    s.repeatEndLeapMonth = extData ? extData->repeatEndLeapMonth : false;
    s.originYear = extData ? extData->originYear : int(std::clamp<qint64>(y, 0, 1'000'000'000));
    const bool extLunar = extData && extData->isLunar;
    s.lunarMonth = extLunar && extData->lunarMonth ? *extData->lunarMonth : int(std::min<qint64>(mo, 1'000'000'000));
    s.lunarDay = extLunar && extData->lunarDay ? *extData->lunarDay : int(std::min<qint64>(d, 1'000'000'000));
    const bool recordIsLunar = !extData || !extData->lunarMonth || !extData->lunarDay ||
                               (std::abs(qint64(*extData->lunarMonth)) == mo && *extData->lunarDay == d);
    if (recordIsLunar) {
      if (const auto ls = legacyTodoLunar(y, mo, d, s.isLeapMonth, h, mi)) start = ls;
      if (const auto le = legacyTodoLunar(ey, emo, ed, s.endLeapMonth, eh, emi)) end = le;
    }
    data = s;
  } else if (extData && extData->isLunar && start) {
    data = extData;
  }

  // Exact times of the extension.
  if (ext) {
    if (const auto s = legacy::parseExtDateTime(legacyTodoMember(*ext, "start"))) start = s;
    if (const auto e = legacy::parseExtDateTime(legacyTodoMember(*ext, "end"))) end = e;
  }
  if (start && !end) end = start;

  // Repeat rule.
  std::optional<EventRecurrence> rule;
  if (const qint64 code = readInt(record, "repeat_type", 0); code > 0 && start) {
    rule = legacy::convertLegacyRecurrence(record, code, *start, data);
    if (data && readFlag(record, "repeat_end_leap_month")) data->repeatEndLeapMonth = true;
  }
  rule = legacy::applyExtRecurrenceOverlay(rule, record);

  // Reminders.
  std::optional<QList<EventReminder>> reminders;
  if (dated) {
    if (const QString list = legacy::readText(record, "remind_list").value_or(QString()); !list.isEmpty()) {
      reminders = legacy::convertLegacyReminders(list);
    } else if (record.contains("remind_type")) {
      if (const qint64 code = readInt(record, "remind_type", 0); code > 0)
        reminders = QList<EventReminder>{legacy::convertLegacyReminder(code)};
    }
  }

  f.start = start;
  f.end = end;
  f.recurrence = rule;
  f.reminders = reminders;
  f.exDates = legacy::readExcludedDates(record);
  f.specialData = data;
  if (rule) f.repeatOffsetDate = legacyRepeatOffset(record);
  f.checklist = legacyReadChecklist(record);
  f.star = ext ? readFlag(*ext, "star") : readFlag(record, "is_topmost");
  const auto listId = legacy::resolveTodoListId(engine, ext, require);
  if (!listId) {
    *error = QString::fromUtf8(legacy::kTodoListNotReady);
    return std::nullopt;
  }
  f.listId = *listId;
  f.order = int(std::clamp<qint64>(ext ? legacy::parseLegacyInt(legacyTodoMember(*ext, "order"), 0) : 0,
                                   -1'000'000'000, 1'000'000'000));
  f.remoteId = serverId;
  f.categoryId = QStringLiteral("default_category_todo");
  f.createdAt = draft.createdAt;
  return draft;
}

void legacyFinishTodo(Engine& engine, LegacyTodoDraft draft, QStringList tagIds, const legacy::TodoReadDone& done) {
  draft.fields.tagIds = std::move(tagIds);
  TodoItem todo(std::move(draft.fields), TodoSeriesContext{DateTime::now(engine.clock()), {}});
  todo.createdAt = draft.createdAt;
  todo.updatedAt = std::nullopt;
  done(std::move(todo), QString());
}

}  // namespace

namespace legacy {

void convertLegacyTodo(Engine& engine, const Json& record, const QString& serverId, bool requireResolvedRelations,
                       TodoTagManager* tags, TodoReadDone done) {
  const std::optional<Json> ext = decodeObject(legacyTodoMember(record, "ext_data"));
  QStringList tagIds;
  QString newTagName;
  if (ext && (legacyTodoMember(*ext, "tagIds").is_array() || legacyTodoMember(*ext, "tagNames").is_array())) {
    try {
      tagIds = legacyTodoTagsOfExtension(*ext, tags, requireResolvedRelations);
    } catch (const LegacyTodoTagsNotReady&) {
      done(std::nullopt, QString::fromUtf8(kTodoTagsNotReady));
      return;
    }
  } else if (const QString name = readText(record, "tag").value_or(QString()); !name.isEmpty() && tags) {
    const QList<TodoTag> all = tags->getAllTags();
    const auto it = std::find_if(all.begin(), all.end(), [&name](const TodoTag& t) { return t.name == name; });
    if (it != all.end()) tagIds << it->id;
    else newTagName = name;
  }
  QString error;
  std::optional<LegacyTodoDraft> draft = legacyTodoDraft(engine, record, ext, serverId, requireResolvedRelations, &error);
  if (newTagName.isEmpty()) {
    if (!draft) done(std::nullopt, error);
    else legacyFinishTodo(engine, std::move(*draft), std::move(tagIds), done);
    return;
  }
  // The record's one tag name is new here: stored first, not queued for upload.
  logLine(QStringLiteral("⚠️ 标签「") + newTagName + QStringLiteral("」不存在，自动创建"));
  TodoTagFields tf;
  tf.id = QStringLiteral("auto_tag_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  tf.name = newTagName;
  tf.color = generateColorFromName(newTagName);
  tf.sortOrder = int(tags->getAllTags().size());
  auto shared = std::make_shared<std::optional<LegacyTodoDraft>>(std::move(draft));
  tags->addTag(TodoTag(std::move(tf)), false,
               [&engine, shared, error, done](std::optional<TodoTag> stored, const QString& storeError) {
                 if (!*shared) {
                   done(std::nullopt, error);
                   return;
                 }
                 if (!stored) {
                   done(std::nullopt, storeError);
                   return;
                 }
                 legacyFinishTodo(engine, std::move(**shared), QStringList{stored->id}, done);
               });
}

void convertLegacyTodoForImport(Engine& engine, const Json& record, TodoTagManager& tags, TodoReadDone done) {
  convertLegacyTodo(engine, record, QString(), false, &tags, std::move(done));
}

std::optional<QString> resolveTodoListId(Engine& engine, const std::optional<Json>& ext, bool require) {
  const QString inbox = QStringLiteral("inbox");
  if (!ext) return inbox;
  const auto trimmedText = [&ext](const char* key) {
    const Json v = legacyTodoMember(*ext, key);
    return v.is_null() ? QString() : textForm(v).trimmed();
  };
  const QString listId = trimmedText("listId");
  const QString listRemoteId = trimmedText("listRemoteId");
  const QString listName = trimmedText("listName");
  if (!listId.isEmpty()) {
    if (const auto list = findTodoListById(engine, listId)) return list->id;
    if (listId == inbox) return inbox;
  }
  if (const auto list = findTodoListByRemoteId(engine, listRemoteId)) return list->id;
  if (const auto list = findTodoListByName(engine, listName)) return list->id;
  if (!require || (listId.isEmpty() && listRemoteId.isEmpty() && listName.isEmpty())) return inbox;
  return std::nullopt;
}

std::optional<TodoListItem> findTodoListByRemoteId(Engine& engine, const QString& remoteId) {
  if (remoteId.isEmpty()) return std::nullopt;
  for (const TodoListItem& list : engine.get<TodoAccountManager>().getAllLists())
    if (QString(list.remoteId) == remoteId) return list;
  return std::nullopt;
}

std::optional<TodoListItem> findTodoListByName(Engine& engine, const QString& name) {
  if (name.isEmpty()) return std::nullopt;
  for (const TodoListItem& list : engine.get<TodoAccountManager>().getAllLists())
    if (list.name == name) return list;
  return std::nullopt;
}

std::optional<DateTime> parseExtDateTime(const Json& value) {
  if (value.is_null()) return std::nullopt;
  const QString text = textForm(value);
  if (text.isEmpty()) return std::nullopt;
  return DateTime::parseIso8601(text);
}

qint64 parseLegacyInt(const Json& value, qint64 fallback) { return readInt(value).value_or(fallback); }

quint32 generateColorFromName(const QString& name) {
  static constexpr quint32 kColors[] = {0xFFDE584D, 0xFFF58B2A, 0xFF3EABFB, 0xFF72B7F2,
                                        0xFFA2ADBC, 0xFF4CAF50, 0xFFE91E63, 0xFF9C27B0};
  // A hash of our own over the UTF-16 units: Qt's is seeded per process.
  qint32 hash = 0;
  for (const QChar c : name) hash = qint32(quint32(hash) * 31u + c.unicode());
  return kColors[std::abs(qint64(hash)) % 8];
}

}  // namespace legacy
