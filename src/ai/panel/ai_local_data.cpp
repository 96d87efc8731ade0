#include "ai/panel/ai_local_data.h"

#include "ai/service/ai_prompt_budget.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_item.h"
#include "note/note_manager.h"
#include "note/utils/gumbo_fragment.h"
#include "note/utils/note_nesting.h"
#include "record/record_item.h"
#include "record/record_manager.h"
#include "record/record_store_ports.h"
#include "todo/todo_store_ports.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

QString localText(const char* text) { return QString::fromUtf8(text); }

AiError localRefusal(const char* text) { return AiError::format(localText(text)); }

QString localIdText(const Json& value) {
  if (value.is_string()) return value.get<QString>();
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  return json::dump(value);
}

QString localYmd(int y, int m, int d) {
  return QStringLiteral("%1-%2-%3").arg(y, 4, 10, QChar(u'0')).arg(m, 2, 10, QChar(u'0')).arg(d, 2, 10, QChar(u'0'));
}

// The escaping of a text written into note HTML.
QString localEscape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&': out += QStringLiteral("&amp;"); break;
      case u'<': out += QStringLiteral("&lt;"); break;
      case u'>': out += QStringLiteral("&gt;"); break;
      case u'"': out += QStringLiteral("&quot;"); break;
      case u'\'': out += QStringLiteral("&#39;"); break;
      case u'/': out += QStringLiteral("&#47;"); break;
      default: out += c;
    }
  }
  return out;
}

QString localParagraph(const QString& text) {
  return QStringLiteral("<p>") + localEscape(text).replace(u'\n', QStringLiteral("<br>")) + QStringLiteral("</p>");
}

QString localPlainText(const QString& title, const QString& content) {
  return NoteItem(content, title, DateTime::fromMicros(0)).getPlainText();
}

// A text node of a parsed fragment: its decoded text and its bytes in the source.
struct LocalTextNode {
  QString text;
  qsizetype byteStart = 0;
  qsizetype byteLength = 0;
};

void localCollectTexts(const GumboNode* node, QList<LocalTextNode>& out) {
  if (GumboFragment::isText(node)) {
    out.append({GumboFragment::text(node), qsizetype(node->v.text.start_pos.offset),
                qsizetype(node->v.text.original_text.length)});
    return;
  }
  GumboFragment::forEachChild(node, [&out](const GumboNode* child) { localCollectTexts(child, out); });
}

}  // namespace

// ---- Forms and candidates

QCoro::Task<QString> AILocalData::init() {
  net::Await<QString> notes([this](std::function<void(QString)> answer) {
    _engine.get<NoteManager>().init([answer](const QString& error) { answer(error); });
  });
  const QString noteError = co_await notes;
  net::Await<QString> records([this](std::function<void(QString)> answer) {
    _engine.get<RecordManager>().init([answer](const QString& error) { answer(error); });
  });
  const QString recordError = co_await records;
  co_return noteError.isEmpty() ? recordError : noteError;
}

Json AILocalData::noteJson(const NoteItem& note) {
  Json out = Json::object();
  out["id"] = QString::number(note.id);
  out["title"] = note.title;
  out["plain_text"] = note.getPlainText();
  out["content"] = note.content;
  out["tag"] = note.tag;
  out["is_star"] = note.isStar;
  out["related_date"] = note.year < 1 ? QString() : localYmd(note.year, note.month, note.day);
  return out;
}

Json AILocalData::recordJson(const RecordItem& r) {
  Json out = Json::object();
  out["id"] = QString::number(r.id);
  out["name"] = r.name;
  out["type"] = r.type;
  out["desc"] = r.desc;
  out["value"] = r.value;
  out["unit"] = r.unit;
  out["date"] = localYmd(r.year, r.month, r.day);
  out["time"] = QStringLiteral("%1:%2").arg(r.hour, 2, 10, QChar(u'0')).arg(r.minute, 2, 10, QChar(u'0'));
  return out;
}

Json AILocalData::items(const QString& domain) const {
  Json out = Json::array();
  if (domain == QLatin1String("note")) {
    for (const auto& note : _engine.get<NoteManager>().notes())
      if (!note->isDeleted && !note->isLock) out.push_back(noteJson(*note));
  } else {
    for (const auto& record : _engine.get<RecordManager>().allRecords())
      if (!record->isDeleted) out.push_back(recordJson(*record));
  }
  return out;
}

// ---- Plans

std::optional<DateTime> AILocalData::strictDate(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  if (!form.match(text).hasMatch()) return std::nullopt;
  const int y = text.left(4).toInt(), m = text.mid(5, 2).toInt(), d = text.mid(8, 2).toInt();
  if (m < 1 || m > 12 || d < 1 || d > DateTime::daysInMonth(y, m)) return std::nullopt;
  if (localYmd(y, m, d) != text) return std::nullopt;
  return DateTime::local(y, m, d);
}

AiResult<QString> AILocalData::replaceNoteText(const QString& html, const QString& from, const QString& to) {
  if (from.isEmpty()) return {localRefusal("请指定要替换的原文。"), {}};
  // The text nodes are rewritten where they stand in the source, so the markup
  // around them comes back byte for byte.
  const QString bounded = note_nesting::boundedHtml(html);
  const QByteArray source = bounded.toUtf8();
  GumboFragment fragment(bounded);
  QList<LocalTextNode> nodes;
  if (fragment.root()) localCollectTexts(fragment.root(), nodes);
  QString joined;
  QList<qsizetype> starts;
  for (const LocalTextNode& n : nodes) {
    starts << joined.size();
    joined += n.text;
  }
  QList<qsizetype> found;
  for (qsizetype pos = 0; pos <= joined.size() - from.size();) {
    const qsizetype at = joined.indexOf(from, pos);
    if (at < 0) break;
    found << at;
    pos = at + from.size();
  }
  if (found.isEmpty()) return {localRefusal("便签中未找到要替换的原文，请核对后重试。"), {}};
  QList<QString> texts;
  for (const LocalTextNode& n : nodes) texts << n.text;
  // The nodes an occurrence touches are found by their start offsets (noted once,
  // before any change): the first whose text reaches past the occurrence's start,
  // up to the last that starts before its end.
  QList<qsizetype> ends;
  for (qsizetype i = 0; i < nodes.size(); ++i) ends << starts[i] + nodes[i].text.size();
  for (qsizetype o = found.size() - 1; o >= 0; --o) {
    const qsizetype occStart = found[o], occEnd = found[o] + from.size();
    qsizetype last = std::lower_bound(starts.begin(), starts.end(), occEnd) - starts.begin() - 1;
    const qsizetype first = std::upper_bound(ends.begin(), ends.end(), occStart) - ends.begin();
    for (qsizetype i = last; i >= first && i >= 0; --i) {
      const qsizetype nodeStart = starts[i];
      const qsizetype length = texts[i].size();
      if (!(nodeStart < occEnd && occStart < nodeStart + length)) continue;
      const qsizetype localStart = std::clamp<qsizetype>(occStart - nodeStart, 0, length);
      const qsizetype localEnd = std::clamp<qsizetype>(occEnd - nodeStart, 0, length);
      texts[i].replace(localStart, localEnd - localStart, occStart >= nodeStart ? to : QString());
    }
  }
  QByteArray out;
  qsizetype copied = 0;
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    if (texts[i] == nodes[i].text) continue;
    out += source.mid(copied, nodes[i].byteStart - copied);
    QString escaped = texts[i];
    escaped.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    out += escaped.toUtf8();
    copied = nodes[i].byteStart + nodes[i].byteLength;
  }
  out += source.mid(copied);
  return {std::nullopt, QString::fromUtf8(out)};
}

AiResult<Json> AILocalData::patch(const QString& domain, const Json& before, const Json& changes) {
  const bool note = domain == QLatin1String("note");
  static const QStringList noteKeys = {"title", "content", "append_content", "replace_text", "tag", "is_star",
                                       "related_date"};
  static const QStringList recordKeys = {"name", "type", "desc", "unit", "value", "date", "time"};
  const QStringList& allowed = note ? noteKeys : recordKeys;
  if (!changes.is_object() || changes.empty()) return {localRefusal("修改字段不完整或不支持，请重新描述。"), {}};
  for (const auto& [key, value] : changes.items())
    if (!allowed.contains(QString::fromStdString(key))) return {localRefusal("修改字段不完整或不支持，请重新描述。"), {}};
  Json after = before;
  for (const auto& [key, value] : changes.items()) {
    if (key == "replace_text") {
      if (!value.is_object() || !value.contains("from") || !value["from"].is_string() || !value.contains("to") ||
          !value["to"].is_string())
        return {localRefusal("替换原文格式不正确。"), {}};
    } else if (key == "is_star") {
      if (!value.is_boolean()) return {localRefusal("星标状态无效。"), {}};
    } else if (!value.is_string() || value.get<QString>().size() > 100000) {
      return {localRefusal("字段内容无效或过长。"), {}};
    }
  }
  if (!note) {
    for (const auto& [key, value] : changes.items()) after[key] = value;
    if (!strictDate(json::getString(after, "date"))) return {localRefusal("日期无效，请使用真实的年、月、日。"), {}};
    static const QRegularExpression time(QStringLiteral("^(?:[01]\\d|2[0-3]):[0-5]\\d$"));
    if (!time.match(json::getString(after, "time")).hasMatch()) return {localRefusal("记录时间无效。"), {}};
    if (json::getString(after, "name").trimmed().isEmpty()) return {localRefusal("记录名称不能为空。"), {}};
    return {std::nullopt, after};
  }
  const int bodies = int(changes.contains("content")) + int(changes.contains("append_content")) +
                     int(changes.contains("replace_text"));
  if (bodies > 1) return {localRefusal("不能同时整体替换、追加和局部修改正文。"), {}};
  for (const char* key : {"title", "tag", "is_star", "related_date"})
    if (changes.contains(key)) after[key] = changes[key];
  if (changes.contains("content")) {
    after["content"] = localParagraph(json::getString(changes, "content"));
  } else if (changes.contains("append_content")) {
    after["content"] = json::getString(after, "content") + localParagraph(json::getString(changes, "append_content"));
  } else if (changes.contains("replace_text")) {
    const Json& r = changes["replace_text"];
    const AiResult<QString> replaced =
        replaceNoteText(json::getString(after, "content"), json::getString(r, "from"), json::getString(r, "to"));
    if (replaced.error) return {replaced.error, {}};
    after["content"] = replaced.value;
  }
  after["plain_text"] = localPlainText(json::getString(after, "title"), json::getString(after, "content"));
  const QString related = json::getString(after, "related_date");
  if (!related.isEmpty() && !strictDate(related)) return {localRefusal("日期无效，请使用真实的年、月、日。"), {}};
  return {std::nullopt, after};
}

AiResult<Json> AILocalData::prepare(const QString& domain, const Json& proposal, const Json& candidates) {
  const QString operation = json::getString(proposal, "operation");
  if (operation != QLatin1String("update") && operation != QLatin1String("delete"))
    return {localRefusal("请明确需要修改还是删除。"), {}};
  if (proposal.contains("ids") && !proposal["ids"].is_array()) return {AiError::format(QStringLiteral("ids is not a list")), {}};
  if (proposal.contains("patches") && !proposal["patches"].is_array())
    return {AiError::format(QStringLiteral("patches is not a list")), {}};
  QStringList ids;
  if (proposal.contains("ids"))
    for (const Json& id : proposal["ids"]) ids << localIdText(id);
  QHash<QString, Json> byId;
  if (candidates.is_array())
    for (const Json& c : candidates) byId.insert(localIdText(c.value("id", Json(""))), c);
  const QSet<QString> distinct(ids.begin(), ids.end());
  if (ids.isEmpty() || distinct.size() != ids.size() ||
      std::any_of(ids.begin(), ids.end(), [&byId](const QString& id) { return !byId.contains(id); }))
    return {localRefusal("未能唯一定位对象，请先查询后指定其中一项。"), {}};
  QHash<QString, Json> changesById;
  if (proposal.contains("patches"))
    for (const Json& p : proposal["patches"]) {
      const QString id = p.is_object() ? localIdText(p.value("id", Json())) : QString();
      if (!ids.contains(id) || changesById.contains(id) || !p.contains("changes") || !p["changes"].is_object())
        return {localRefusal("修改对象不一致。"), {}};
      changesById.insert(id, p["changes"]);
    }
  const bool update = operation == QLatin1String("update");
  if ((update && changesById.size() != ids.size()) || (!update && !changesById.isEmpty()))
    return {localRefusal("修改内容与对象数量不一致。"), {}};
  Json entries = Json::array();
  for (const QString& id : ids) {
    Json entry = Json::object();
    entry["id"] = id;
    entry["before"] = byId.value(id);
    if (update) {
      const AiResult<Json> after = patch(domain, byId.value(id), changesById.value(id));
      if (after.error) return {after.error, {}};
      entry["changes"] = changesById.value(id);
      entry["after"] = after.value;
    } else {
      entry["after"] = nullptr;
    }
    entries.push_back(entry);
  }
  Json plan = Json::object();
  plan["domain"] = domain;
  plan["operation"] = operation;
  plan["applied"] = false;
  plan["completed_ids"] = Json::array();
  plan["entries"] = entries;
  return {std::nullopt, plan};
}

QCoro::Task<AILocalData::Applied> AILocalData::apply(const Json& planIn) {
  Applied out{planIn, std::nullopt, Json()};
  Json& plan = out.plan;
  if (json::optBool(plan, "applied").value_or(false)) {
    out.error = localRefusal("这项操作已经完成。");
    co_return out;
  }
  QCoro::Task<QString> loaded = init();
  if (const QString error = co_await loaded; !error.isEmpty()) {
    out.error = AiError{AiError::Kind::format, 0, error};
    co_return out;
  }
  const QString domain = json::getString(plan, "domain");
  const QString operation = json::getString(plan, "operation");
  const bool isNote = domain == QLatin1String("note");
  if (!plan.contains("completed_ids") || !plan["completed_ids"].is_array()) plan["completed_ids"] = Json::array();
  const auto completed = [&plan] { return json::toStringList(plan["completed_ids"]); };
  // An entry is still as previewed, or (after an interruption between its write
  // and its sync queueing) already as planned: then only the queueing is left.
  enum class EntryState { asPreviewed, written, changed };
  const auto stateOf = [this, &domain, &operation](const Json& entry) {
    const QString id = json::getString(entry, "id");
    std::optional<Json> current;
    for (const Json& item : items(domain))
      if (json::getString(item, "id") == id) current = item;
    if (current && json::dump(*current) == json::dump(entry.value("before", Json()))) return EntryState::asPreviewed;
    if (domain != QLatin1String("note")) {
      if (operation == QLatin1String("delete") && !current) return EntryState::written;
      if (current && json::dump(*current) == json::dump(entry.value("after", Json()))) return EntryState::written;
    }
    return EntryState::changed;
  };
  const Json entries = plan.value("entries", Json::array());
  const AiError changed = localRefusal("对象已变化、被锁定或删除，请重新生成预览。");
  for (const Json& entry : entries)
    if (!completed().contains(json::getString(entry, "id")) && stateOf(entry) == EntryState::changed) {
      out.error = changed;
      co_return out;
    }
  const QPointer<QObject> alive(&_engine);
  for (const Json& entry : entries) {
    const QString id = json::getString(entry, "id");
    if (completed().contains(id)) continue;
    const EntryState state = stateOf(entry);  // each entry again right before its own write
    if (state == EntryState::changed) {
      out.error = changed;
      co_return out;
    }
    const bool writeLanded = state == EntryState::written;
    const qint64 key = id.toLongLong();
    const Json after = entry.value("after", Json());
    QString error;
    if (isNote) {
      auto& notes = _engine.get<NoteManager>();
      if (operation == QLatin1String("delete")) {
        net::Await<QString> deleted([&notes, key](std::function<void(QString)> answer) {
          notes.deleteNote(key, true, [answer](const QString& e) { answer(e); });
        });
        error = co_await deleted;
      } else {
        NoteItem note;
        for (const auto& stored : notes.notes())
          if (stored->id == key) note = *stored;
        note.title = json::getString(after, "title");
        note.content = json::getString(after, "content");
        note.tag = json::getString(after, "tag");
        note.isStar = json::optBool(after, "is_star").value_or(false);
        const std::optional<DateTime> date = strictDate(json::getString(after, "related_date"));
        note.year = date ? date->year() : 0;
        note.month = date ? date->month() : 0;
        note.day = date ? date->day() : 0;
        net::Await<QString> written([&notes, note](std::function<void(QString)> answer) {
          notes.update(note, [answer](std::optional<NoteItem>, const QString& e) { answer(e); });
        });
        error = co_await written;
      }
    } else {
      auto& records = _engine.get<RecordManager>();
      RecordItem stored;
      for (const auto& r : records.allRecords())
        if (r->id == key) stored = *r;
      RecordItem written = stored;
      SyncOperationType op = operation == QLatin1String("delete") ? SyncOperationType::remove : SyncOperationType::update;
      if (writeLanded) {
        // Only the queueing is left.
      } else if (operation == QLatin1String("delete")) {
        net::Await<QString> removed([&records, key](std::function<void(QString)> answer) {
          records.remove(key, [answer](const QString& e) { answer(e); });
        });
        error = co_await removed;
      } else {
        const auto field = [&after](const char* k, const QString& fallback) {
          return after.contains(k) && after[k].is_string() ? after[k].get<QString>() : fallback;
        };
        written.name = field("name", stored.name);
        written.type = field("type", stored.type);
        written.desc = field("desc", stored.desc);
        written.value = field("value", stored.value);
        written.unit = field("unit", stored.unit);
        if (const auto date = strictDate(json::getString(after, "date"))) {
          written.year = date->year();
          written.month = date->month();
          written.day = date->day();
        }
        const QStringList hm = json::getString(after, "time").split(u':');
        written.hour = hm.value(0).toInt();
        written.minute = hm.value(1).toInt();
        net::Await<QString> saved([&records, &written](std::function<void(QString)> answer) {
          records.update(written, [answer, &written](std::optional<RecordItem> r, const QString& e) {
            if (r) written = *r;
            answer(e);
          });
        });
        error = co_await saved;
      }
      if (!alive) co_return out;
      if (error.isEmpty()) {
        if (const auto& queue = _engine.get<RecordStorePorts>().syncQueue) {
          net::Await<QString> queued([&queue, &written, op](std::function<void(QString)> answer) {
            queue->addRecordSyncTask(written, op, [answer](const QString& e) { answer(e); });
          });
          error = co_await queued;
        }
      }
    }
    if (!alive) co_return out;
    if (!error.isEmpty()) {
      // What was written before stays, and is recorded in the plan.
      out.error = AiError{AiError::Kind::network, 0, error};
      co_return out;
    }
    plan["completed_ids"].push_back(id);
  }
  plan["applied"] = true;
  const QStringList done = completed();
  Json present = Json::array();
  for (const Json& item : items(domain))
    if (done.contains(json::getString(item, "id"))) present.push_back(item);
  out.result = Json::object();
  out.result["domain"] = domain;
  out.result["operation"] = operation;
  out.result["ids"] = json::fromStringList(done);
  out.result["items"] = present;
  co_return out;
}

// ---- The round trip

QCoro::Task<AiResult<Json>> AILocalDataCoordinator::prepare(const Input& inputIn) {
  const Input input = inputIn;
  AILocalData data(_engine);
  QCoro::Task<QString> loaded = data.init();
  co_await loaded;
  const Json all = data.items(input.domain);
  QHash<QString, Json> byId;
  for (const Json& c : all) byId.insert(json::getString(c, "id"), c);
  Json candidates = Json::array();
  QSet<QString> placed;
  if (input.contextItems.is_array())
    for (const Json& item : input.contextItems) {
      const QString id = localIdText(item.value("id", Json()));
      if (byId.contains(id) && !placed.contains(id)) {
        candidates.push_back(byId.value(id));
        placed.insert(id);
      }
    }
  for (const Json& c : all)
    if (!placed.contains(json::getString(c, "id"))) candidates.push_back(c);

  static const QRegularExpression pointer(localText("(刚才|上面|上一|第[一二三四五六七八九十\\d]+|把它|那条|这条|它的|最后)"));
  if (input.mutate && pointer.match(input.text).hasMatch()) {
    Json narrowed = Json::array();
    if (input.recentEntities.is_array() && !input.recentEntities.empty()) {
      const Json& recent = input.recentEntities.front();
      QString type = json::getString(recent, "entity_type");
      const bool isQuery = type == QLatin1String("query_result");
      if (isQuery && recent.contains("payload") && recent["payload"].is_object())
        type = json::getString(recent["payload"], "target_entity_type");
      if (type == input.domain) {
        QStringList ids;
        if (isQuery) ids = recent.contains("related_ids") ? json::toStringList(recent["related_ids"]) : QStringList();
        else ids << json::getString(recent, "id");
        for (const QString& id : ids)
          if (byId.contains(id)) narrowed.push_back(byId.value(id));
      }
    }
    candidates = narrowed;
  }
  const QString noun = input.domain == QLatin1String("note") ? localText("便签") : localText("记录");
  if (candidates.empty()) {
    Json out = Json::object();
    out["clarification"] = input.mutate ? localText("没有找到当前要操作的对象，请先查询并指定其中一项。")
                                        : localText("没有找到可读取的") + noun + localText("。");
    co_return AiResult<Json>{std::nullopt, out};
  }
  const Json budget = AIPromptBudget::items(candidates);
  const Json sent = budget.value("items", Json::array());
  const qint64 omitted = json::optInt(budget, "omitted_count").value_or(0);
  const QString context = input.contextSummary + localText("\n未提供的候选数量:") + QString::number(omitted) +
                          localText("；未提供的数据不得猜测。");
  net::Await<AiResult<Json>> asked([&](std::function<void(AiResult<Json>)> answer) {
    _service.localDataOperation(input.text, input.token, {input.history, context}, input.domain, sent,
                                input.mutate ? QStringLiteral("mutate") : QStringLiteral("query"), nullptr,
                                std::move(answer));
  });
  const AiResult<Json> reply = co_await asked;
  if (input.token.isCancelled()) co_return AiResult<Json>{AiError::canceled(), {}};
  if (reply.error) co_return AiResult<Json>{reply.error, {}};
  const Json& r = reply.value;
  if (const QString clarification = json::getString(r, "clarification"); !clarification.trimmed().isEmpty()) {
    Json out = Json::object();
    out["clarification"] = clarification;
    co_return AiResult<Json>{std::nullopt, out};
  }
  QHash<QString, Json> sentById;
  for (const Json& s : sent) sentById.insert(json::getString(s, "id"), s);
  Json provided = Json::array();
  for (const Json& c : candidates)
    if (sentById.contains(json::getString(c, "id"))) provided.push_back(c);
  if (input.mutate) {
    if (r.contains("patches") && r["patches"].is_array())
      for (const Json& p : r["patches"]) {
        if (!p.is_object()) continue;
        const Json item = sentById.value(localIdText(p.value("id", Json())));
        if (item.is_object() && item.contains("truncated_fields") && p.contains("changes") && p["changes"].is_object() &&
            p["changes"].contains("content"))
          co_return AiResult<Json>{localRefusal("便签较长，请指定局部替换的原文或要追加的内容。"), {}};
      }
    const AiResult<Json> plan = AILocalData::prepare(input.domain, r, provided);
    if (plan.error) co_return AiResult<Json>{plan.error, {}};
    Json out = Json::object();
    out["plan"] = plan.value;
    co_return AiResult<Json>{std::nullopt, out};
  }
  if (json::getString(r, "operation") != QLatin1String("query"))
    co_return AiResult<Json>{localRefusal("查询不能执行修改操作。"), {}};
  QStringList ids;
  if (r.contains("ids") && r["ids"].is_array())
    for (const Json& id : r["ids"]) ids << localIdText(id);
  for (const QString& id : ids)
    if (!sentById.contains(id)) co_return AiResult<Json>{localRefusal("查询结果包含不存在的对象，请重试。"), {}};
  Json items = Json::array();
  QSet<QString> seen;
  for (const QString& id : ids)
    if (!seen.contains(id)) {
      seen.insert(id);
      items.push_back(byId.value(id));
    }
  Json out = Json::object();
  out["items"] = items;
  out["answer"] = r.contains("answer") && r["answer"].is_string() ? r["answer"].get<QString>() : QString();
  out["omitted_count"] = omitted;
  co_return AiResult<Json>{std::nullopt, out};
}

// ---- Texts

QString describeLocalItems(const QString& domain, const Json& items) {
  const bool note = domain == QLatin1String("note");
  if (!items.is_array() || items.empty())
    return localText("没有找到符合条件的") + (note ? localText("便签") : localText("记录")) + localText("。");
  QStringList blocks;
  int n = 0;
  for (const Json& item : items) {
    const QString number = QString::number(++n) + QStringLiteral(". ");
    if (note) {
      QString snippet = json::getString(item, "plain_text");
      if (snippet.size() > 800) snippet = snippet.left(800) + localText("…（打开便签查看全文）");
      blocks << number + json::getString(item, "title") + u'\n' + snippet + localText("\n标签：") +
                    json::getString(item, "tag");
    } else {
      blocks << number + json::getString(item, "name") + u' ' + json::getString(item, "value") +
                    json::getString(item, "unit") + u'\n' + json::getString(item, "date") + u' ' +
                    json::getString(item, "time") + u'\n' + json::getString(item, "type") + u' ' +
                    json::getString(item, "desc");
    }
  }
  return blocks.join(QStringLiteral("\n\n"));
}

QString describeLocalPlan(const Json& plan) {
  static const QList<QPair<const char*, const char*>> fields = {
      {"title", "标题"}, {"plain_text", "正文"}, {"tag", "标签"},  {"is_star", "星标"}, {"related_date", "关联日期"},
      {"name", "名称"},  {"type", "类型"},       {"desc", "备注"}, {"unit", "单位"},    {"value", "数值"},
      {"date", "日期"},  {"time", "时间"}};
  const auto shown = [](const Json& form, const char* key) -> QString {
    if (!form.is_object() || !form.contains(key) || form[key].is_null()) return {};
    const Json& v = form[key];
    if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return v.is_string() ? v.get<QString>() : json::dump(v);
  };
  const QString domain = json::getString(plan, "domain");
  const bool remove = json::getString(plan, "operation") == QLatin1String("delete");
  QStringList lines;
  for (const Json& entry : plan.value("entries", Json::array())) {
    const Json before = entry.value("before", Json::object());
    const QString head = shown(before, "title").isEmpty() ? shown(before, "name") : shown(before, "title");
    lines << head + u' ' + shown(before, "date") + u' ' + shown(before, "time");
    if (remove) {
      lines << describeLocalItems(domain, Json::array({before}));
      continue;
    }
    const Json changes = entry.value("changes", Json::object());
    const Json after = entry.value("after", Json::object());
    const bool body = changes.contains("replace_text") || changes.contains("append_content") || changes.contains("content");
    if (changes.contains("replace_text"))
      lines << localText("正文替换：") + json::getString(changes["replace_text"], "from") + localText(" → ") +
                   json::getString(changes["replace_text"], "to");
    if (changes.contains("append_content")) lines << localText("追加正文：") + json::getString(changes, "append_content");
    if (changes.contains("content")) lines << localText("正文改为：") + json::getString(changes, "content");
    for (const auto& [key, label] : fields) {
      if (body && QLatin1String(key) == QLatin1String("plain_text")) continue;
      const QString b = shown(before, key), a = shown(after, key);
      if (b != a) lines << localText(label) + localText("：") + b + localText(" → ") + a;
    }
  }
  return lines.join(QStringLiteral("\n\n"));
}
