#include "record/record_automation_methods.h"

#include "engine/engine.h"
#include "record/record_manager.h"

namespace record_automation {

using Automation::failure;
using Automation::present;
using Automation::textForm;

// An integer, or a text of a decimal integer; none for anything else.
std::optional<qint64> recordParamId(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (!value.is_string()) return std::nullopt;
  bool ok = false;
  const qint64 id = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

std::optional<int> recordDecimal(const QString& text) {
  bool ok = false;
  const int n = text.toInt(&ok);
  return ok ? std::optional<int>(n) : std::nullopt;
}

// "YYYY-MM-DD" naming a real day.
std::optional<DateTime> recordParamDate(const QString& text) {
  const QStringList parts = text.trimmed().split(u'-');
  if (parts.size() != 3) return std::nullopt;
  const auto y = recordDecimal(parts[0]), m = recordDecimal(parts[1]), d = recordDecimal(parts[2]);
  if (!y || !m || !d || *y < 1 || *m < 1 || *m > 12 || *d < 1 || *d > DateTime::daysInMonth(*y, *m))
    return std::nullopt;
  return DateTime::local(*y, *m, *d);
}

// "HH:MM" naming a real clock time: hour and minute.
std::optional<std::pair<int, int>> recordParamTime(const QString& text) {
  const QStringList parts = text.trimmed().split(u':');
  if (parts.size() != 2) return std::nullopt;
  const auto h = recordDecimal(parts[0]), m = recordDecimal(parts[1]);
  if (!h || !m || *h < 0 || *h > 23 || *m < 0 || *m > 59) return std::nullopt;
  return std::pair<int, int>{*h, *m};
}

QString recordTwoDigits(int n) { return QString::number(n).rightJustified(2, u'0'); }

Json historyEntry(const RecordItem& r) {
  Json e{{"value", r.value.toStdString()}, {"unit", r.unit.toStdString()}};
  if (!r.type.isEmpty()) e["type"] = r.type.toStdString();
  if (!r.desc.isEmpty()) e["desc"] = r.desc.toStdString();
  if (r.year > 0) {
    e["date"] = Automation::isoDate(r.year, r.month, r.day).toStdString();
    if (r.hour > 0 || r.minute > 0) e["time"] = QString(recordTwoDigits(r.hour) + u':' + recordTwoDigits(r.minute)).toStdString();
  }
  // The id that "delete_record" takes.
  e["id"] = r.id;
  return e;
}

bool isLockedTracker(RecordManager& records, const QString& name) { return records.getCategoryMeta(name).isLock; }

const QString kMissingName = QStringLiteral("请提供记录名称 (name)");

Json handleListRecords(Engine& engine, const Json& params) {
  const QString keyword = Automation::stringParam(params, "keyword").value_or(QString());
  auto& records = engine.get<RecordManager>();
  Json list = Json::array();
  for (const RecordItem& latest : records.getRecordList(keyword)) {
    if (isLockedTracker(records, latest.name)) continue;
    Json item{{"name", latest.name.toStdString()},
              {"latest_value", latest.value.toStdString()},
              {"unit", latest.unit.toStdString()}};
    if (!latest.type.isEmpty()) item["type"] = latest.type.toStdString();
    if (!latest.desc.isEmpty()) item["desc"] = latest.desc.toStdString();
    if (latest.year > 0) item["latest_date"] = Automation::isoDate(latest.year, latest.month, latest.day).toStdString();
    item["history_count"] = records.getRecordListByName(latest.name).size();
    if (const auto profile = records.getRecordProfile(latest.name)) item["is_check_in"] = profile->isCheckIn;
    list.push_back(std::move(item));
  }
  return Json{{"records", std::move(list)}};
}

Json handleListRecordHistory(Engine& engine, const Json& params) {
  const QString name = Automation::stringParam(params, "name").value_or(QString());
  if (name.isEmpty()) return failure(kMissingName);
  auto& records = engine.get<RecordManager>();
  Json reply{{"name", name.toStdString()}, {"unit", ""}, {"is_check_in", false}, {"entries", Json::array()}};
  if (isLockedTracker(records, name)) return reply;
  if (const auto profile = records.getRecordProfile(name)) {
    reply["unit"] = profile->unit.toStdString();
    reply["is_check_in"] = profile->isCheckIn;
  }
  for (const RecordItem& r : records.getRecordListByName(name)) reply["entries"].push_back(historyEntry(r));
  return reply;
}

void handleCreateRecord(Engine& engine, const Json& params, ServerReply reply) {
  const QString name = Automation::stringParam(params, "name").value_or(QString());
  const QString value = present(params, "value") ? textForm(params["value"]).value_or(QString()) : QString();
  if (name.isEmpty() || value.isEmpty()) return reply(failure(QStringLiteral("请提供名称 (name) 和值 (value)")));
  RecordItem record;
  record.name = name;
  record.value = value;
  record.unit = Automation::stringParam(params, "unit").value_or(QString());
  record.type = Automation::stringParam(params, "type").value_or(QString());
  record.desc = Automation::stringParam(params, "desc").value_or(QString());
  const DateTime now = DateTime::now(engine.clock());
  DateTime day = now;
  if (const auto text = Automation::stringParam(params, "date")) {
    const auto parsed = recordParamDate(*text);
    // A date that names no day is refused, not stored undated.
    if (!parsed) return reply(failure(QStringLiteral("日期格式无效: ") + *text + QStringLiteral("（应为 YYYY-MM-DD）")));
    day = *parsed;
  }
  record.year = day.year();
  record.month = day.month();
  record.day = day.day();
  record.hour = now.hour();
  record.minute = now.minute();
  if (const auto text = Automation::stringParam(params, "time")) {
    const auto parsed = recordParamTime(*text);
    if (!parsed) return reply(failure(QStringLiteral("时间格式无效: ") + *text + QStringLiteral("（应为 HH:MM）")));
    record.hour = parsed->first;
    record.minute = parsed->second;
  }
  record.updatedAt = engine.clock().nowMillis();
  engine.get<RecordManager>().create(record, [reply](std::optional<RecordItem> stored, const QString& error) {
    if (!stored) return reply(failure(error));
    reply(Json{{"success", true},
               {"record", Json{{"id", stored->id},
                               {"name", stored->name.toStdString()},
                               {"value", stored->value.toStdString()}}}});
  });
}

void handleDeleteRecord(Engine& engine, const Json& params, ServerReply reply) {
  if (!present(params, "record_id")) return reply(failure(QStringLiteral("请提供记录 ID (record_id)")));
  const auto id = recordParamId(params["record_id"]);
  if (!id)
    return reply(failure(QStringLiteral("记录 ID 无效: ") + textForm(params["record_id"]).value_or(QStringLiteral("?"))));
  auto& records = engine.get<RecordManager>();
  const RecordPtr record = records.getRecord(*id);
  // No success for a record that is not there (or sits under a locked tracker).
  if (!record || record->isDeleted || isLockedTracker(records, record->name))
    return reply(failure(QStringLiteral("记录不存在: ") + QString::number(*id)));
  const qint64 recordId = *id;
  records.remove(recordId, [reply, recordId](const QString& error) {
    if (!error.isEmpty()) return reply(failure(error));
    reply(Json{{"success", true}, {"record_id", recordId}});
  });
}

void handleDeleteRecordsByName(Engine& engine, const Json& params, ServerReply reply) {
  const QString name = Automation::stringParam(params, "name").value_or(QString());
  if (name.isEmpty()) return reply(failure(kMissingName));
  auto& records = engine.get<RecordManager>();
  const auto answer = [name](qsizetype count) {
    return Json{{"success", true}, {"name", name.toStdString()}, {"deleted_count", count}};
  };
  if (isLockedTracker(records, name)) return reply(answer(0));
  records.removeByName(name, [reply, answer](QMap<qint64, QString> removed, const QString& error) {
    if (!error.isEmpty()) return reply(failure(error));
    reply(answer(removed.size()));
  });
}

const AutomationMethodTable::Methods& recordMethods() {
  static const AutomationMethodTable::Methods table = {
      {QStringLiteral("list_records"), {&answerNow<&handleListRecords>}},
      {QStringLiteral("list_record_history"), {&answerNow<&handleListRecordHistory>}},
      {QStringLiteral("create_record"), {&answerLater<&handleCreateRecord>}},
      {QStringLiteral("delete_record"), {&answerLater<&handleDeleteRecord>}},
      {QStringLiteral("delete_records_by_name"), {&answerLater<&handleDeleteRecordsByName>}},
  };
  return table;
}

}  // namespace record_automation

RecordAutomationMethods::RecordAutomationMethods(Engine& engine) : AutomationMethodTable(engine, record_automation::recordMethods()) {}
