#include "note/note_automation_methods.h"

#include "engine/engine.h"
#include "note/note_manager.h"
#include "utils/log.h"

#include <QMap>
#include <QPointer>

#include <algorithm>
#include <array>
#include <limits>

namespace note_automation {

using Automation::failure;
using Automation::present;
using Automation::textForm;

// An integer, or the decimal text form of the value; none when that does not
// read. An integer past the id's range is refused naming the key: it would
// wrap into another id.
std::optional<qint64> noteParamReadId(const Json& value) {
  if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
    throw InvalidParams(QStringLiteral("note_id"), QStringLiteral("超出范围 ") + Automation::sentText(value));
  if (value.is_number_integer()) return value.get<qint64>();
  bool ok = false;
  const qint64 id = Automation::textForm(value).value_or(QString()).toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

qint64 noteParamId(const Json& value) { return noteParamReadId(value).value_or(0); }

bool noteParamStar(const Json& value) {
  return (value.is_boolean() && value.get<bool>()) || (value.is_number_integer() && value.get<qint64>() == 1);
}

// "YYYY-MM-DD" in three parts, each 0 when it is no number; none for another
// shape. Three parts that name no day of the calendar (a 13th month, 30
// February) are refused naming the key and the text, never stored.
std::optional<std::array<int, 3>> noteParamDate(const QString& text) {
  const QStringList parts = text.split(u'-');
  if (parts.size() != 3) return std::nullopt;
  std::array<int, 3> out{};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    const int n = parts[i].toInt(&ok);
    out[size_t(i)] = ok ? n : 0;
  }
  const auto [year, month, day] = out;
  const bool named = year >= 0 && month >= 0 && month <= 12 && day >= 0 && (month > 0 || day == 0) &&
                     (day == 0 || day <= DateTime::daysInMonth(year, month));
  if (!named) throw InvalidParams(QStringLiteral("date"), QStringLiteral("无法识别的日期 ") + text);
  return out;
}

Json noteRecord(const NoteItem& note) {
  Json r{{"id", note.id},
         {"title", note.title.toStdString()},
         {"content", note.getPlainText().toStdString()},
         // Milliseconds, as notes.db keeps the time: the text reads the same after a restart.
         {"updatedAt", DateTime::fromMillis(note.updatedAt.millisecondsSinceEpoch()).toIso8601().toStdString()}};
  if (!note.tag.isEmpty()) r["tag"] = note.tag.toStdString();
  if (note.isStar) r["star"] = true;
  if (note.year > 0) r["date"] = Automation::isoDate(note.year, note.month, note.day).toStdString();
  return r;
}

const QString kNoteMissingId = QStringLiteral("请提供便签 ID (note_id)");

Json handleListNotes(Engine& engine, const Json& params) {
  const QString keyword = Automation::stringParam(params, "keyword").value_or(QString());
  const QString tag = Automation::stringParam(params, "tag").value_or(QString());
  auto& manager = engine.get<NoteManager>();
  const QList<NotePtr> found = !keyword.isEmpty() ? manager.searchNotes(keyword)
                               : !tag.isEmpty()    ? manager.getNotesByTag(tag)
                                                   : manager.notes();
  Json notes = Json::array();
  for (const NotePtr& n : found)
    if (!n->isDeleted && !n->isLock) notes.push_back(noteRecord(*n));
  return Json{{"notes", std::move(notes)}};
}

Json handleListNoteTags(Engine& engine) {
  // Counted over the notes a client may see: a locked note's tag is not told
  // through the socket, as the note itself is not.
  QMap<QString, int> counts;
  for (const NotePtr& n : engine.get<NoteManager>().notes())
    if (!n->tag.isEmpty() && !n->isDeleted && !n->isLock) ++counts[n->tag];
  QList<std::pair<QString, int>> ordered;
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) ordered.append({it.key(), it.value()});
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  Json tags = Json::array();
  for (const auto& [name, count] : ordered) tags.push_back(Json{{"name", name.toStdString()}, {"count", count}});
  return Json{{"tags", std::move(tags)}};
}

void handleCreateNote(Engine& engine, const Json& params, ServerReply reply) {
  const QString title = Automation::stringParam(params, "title").value_or(QString());
  if (title.isEmpty()) return reply(failure(QStringLiteral("请提供便签标题 (title)")));
  const QString content = Automation::stringParam(params, "content").value_or(QString());
  NoteItem note(content, title, DateTime::now(engine.clock()));
  if (const auto tag = Automation::stringParam(params, "tag")) note.tag = *tag;
  if (params.contains("star")) note.isStar = noteParamStar(params["star"]);
  if (const auto date = Automation::stringParam(params, "date")) {
    if (const auto ymd = noteParamDate(*date)) {
      note.year = (*ymd)[0];
      note.month = (*ymd)[1];
      note.day = (*ymd)[2];
    }
  }
  engine.get<NoteManager>().create(note, [reply](std::optional<NoteItem> stored, const QString& error) {
    if (!stored) return reply(failure(error));
    reply(Json{{"success", true}, {"note", Json{{"id", stored->id}, {"title", stored->title.toStdString()}}}});
  });
}

void handleUpdateNote(Engine& engine, const Json& params, ServerReply reply) {
  if (!params.contains("note_id")) return reply(failure(kNoteMissingId));
  const qint64 id = noteParamId(params["note_id"]);
  auto& manager = engine.get<NoteManager>();
  const NotePtr note = manager.getNoteById(id);
  // Locked notes stay out of reach, as they stay out of the list.
  if (!note || note->isDeleted || note->isLock)
    return reply(failure(QStringLiteral("便签不存在: ") + QString::number(id)));
  NoteChanges changes;
  if (params.contains("title")) changes.title = Automation::stringParam(params, "title").value_or(QString());
  if (params.contains("content")) changes.content = Automation::stringParam(params, "content").value_or(QString());
  if (params.contains("tag")) changes.tag = Automation::stringParam(params, "tag").value_or(QString());
  if (params.contains("star")) changes.isStar = noteParamStar(params["star"]);
  if (params.contains("date")) {
    const QString date = Automation::stringParam(params, "date").value_or(QString());
    std::optional<std::array<int, 3>> ymd;
    if (date.isEmpty()) ymd = std::array<int, 3>{0, 0, 0};
    else ymd = noteParamDate(date);
    if (ymd) {
      changes.year = (*ymd)[0];
      changes.month = (*ymd)[1];
      changes.day = (*ymd)[2];
    }
  }
  manager.updateFields(id, changes, {}, [reply, id](std::optional<NoteItem> stored, const QString& error) {
    if (!stored) return reply(failure(error));
    reply(Json{{"success", true}, {"note_id", id}});
  });
}

void handleDeleteNote(Engine& engine, const Json& params, ServerReply reply) {
  if (!params.contains("note_id")) return reply(failure(kNoteMissingId));
  // An id that does not read is refused, never taken as note 0 and answered with success.
  const auto readId = noteParamReadId(params["note_id"]);
  if (!readId)
    return reply(failure(QStringLiteral("便签 ID 无效: ") +
                         Automation::textForm(params["note_id"]).value_or(QStringLiteral("?"))));
  const qint64 id = *readId;
  auto& manager = engine.get<NoteManager>();
  const NotePtr note = manager.getNoteById(id);
  if (note && note->isLock) return reply(failure(QStringLiteral("便签不存在: ") + QString::number(id)));
  manager.deleteNote(id, true, [reply, id](const QString& error) {
    if (!error.isEmpty()) return reply(failure(error));
    reply(Json{{"success", true}, {"note_id", id}});
  });
}

const AutomationMethodTable::Methods& noteMethods() {
  static const AutomationMethodTable::Methods table = {
      {QStringLiteral("list_notes"), {&answerNow<&handleListNotes>}},
      {QStringLiteral("list_note_tags"),
       {[](Engine& engine, const Json&, ServerReply& reply) { reply(handleListNoteTags(engine)); }}},
      {QStringLiteral("create_note"), {&answerLater<&handleCreateNote>}},
      {QStringLiteral("update_note"), {&answerLater<&handleUpdateNote>}},
      {QStringLiteral("delete_note"), {&answerLater<&handleDeleteNote>}},
  };
  return table;
}

}  // namespace note_automation

NoteAutomationMethods::NoteAutomationMethods(Engine& engine) : AutomationMethodTable(engine, note_automation::noteMethods()) {}
