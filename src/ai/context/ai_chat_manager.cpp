#include "ai/context/ai_chat_manager.h"

#include "calendar/event/calendar_item.h"
#include "engine/engine.h"
#include "note/note_item.h"
#include "record/record_item.h"
#include "utils/ecma_regex.h"
#include "utils/log.h"

#include <QFile>
#include <QRegularExpression>

namespace {

bool aiChatIsMarkdown(MessageType type) {
  return type == MessageType::markdown || type == MessageType::markdownMermaid || type == MessageType::markdownSuggest;
}

QString aiChatExtraText(const Json& extra, const char* key) {
  return extra.is_object() ? json::getString(extra, key) : QString();
}

bool aiChatExtraFlag(const Json& extra, const char* key) {
  return extra.is_object() && extra.contains(key) && extra[key].is_boolean() && extra[key].get<bool>();
}

// "1. 周会 (id=e1); 2. 写周报 (id=t1)"
QString aiChatListedItems(const Json& extra) {
  if (!extra.is_object()) return {};
  const Json* list = extra.contains("events") ? &extra["events"] : extra.contains("todos") ? &extra["todos"] : nullptr;
  if (!list || !list->is_array()) return {};
  QStringList items;
  int n = 0;
  for (const Json& item : *list) {
    const QString title = item.is_object() ? json::getString(item, "title") : QString();
    const Json id = item.is_object() ? item.value("id", Json("")) : Json("");
    items << QString::number(++n) + QStringLiteral(". ") + title + QStringLiteral(" (id=") +
                 (id.is_string() ? id.get<QString>() : json::dump(id)) + u')';
  }
  return items.join(QStringLiteral("; "));
}

}  // namespace

// ---- AIChatMemory

AIChatMemory::AIChatMemory(Engine& engine, QObject* parent) : QObject(parent), _engine(engine) {}

DateTime AIChatMemory::now() const { return DateTime::now(_engine.clock()); }

void AIChatMemory::setBusy(bool busy) {
  if (_busy == busy) return;
  _busy = busy;
  Q_EMIT busyChanged(busy);
}

AIChatMessagePtr AIChatMemory::makeMessage(MessageType type, const QString& text, bool isUser, bool isLoading,
                                           const Json& extra) {
  return std::make_shared<AIChatMessage>(AIChatMessage{_nextId++, type, text, isUser, isLoading, extra, now()});
}

void AIChatMemory::publish(QList<AIChatMessagePtr> messages) {
  _messages = std::move(messages);
  Q_EMIT messagesChanged();
}

void AIChatMemory::addMessage(const AIChatMessagePtr& message) {
  appendMessage(message);
  setBusy(message->isLoading);
}

void AIChatMemory::appendMessage(const AIChatMessagePtr& message) {
  if (message->id == 0) message->id = _nextId++;
  QList<AIChatMessagePtr> next = _messages;
  next.append(message);
  publish(std::move(next));
}

void AIChatMemory::updateAiStatusMessage(const AIChatMessagePtr& message, bool reuse) {
  if (message->id == 0) message->id = _nextId++;
  QList<AIChatMessagePtr> next = _messages;
  if (reuse && lastAiMessageIndex && *lastAiMessageIndex >= 0 && *lastAiMessageIndex < next.size() &&
      !next[*lastAiMessageIndex]->isUser) {
    next[*lastAiMessageIndex] = message;
  } else {
    next.append(message);
    if (!message->isUser) lastAiMessageIndex = int(next.size()) - 1;
  }
  publish(std::move(next));
  setBusy(message->isLoading);
}

void AIChatMemory::notifyMessageChanged(const AIChatMessagePtr& message) {
  if (!_messages.contains(message)) return;
  publish(_messages);
}

AIChatMessagePtr AIChatMemory::messageById(quint64 id) const {
  for (const AIChatMessagePtr& m : _messages)
    if (m->id == id) return m;
  return nullptr;
}

void AIChatMemory::clear() {
  for (const AIChatMessagePtr& m : _messages) {
    if (m->type == MessageType::voice) {
      const QString path = aiChatExtraText(m->extra, "voicePath");
      logLine(QStringLiteral("清理语音: ") + path);
      if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path)) logLine(QStringLiteral("清理语音失败: ") + path);
    } else if (m->type == MessageType::image) {
      const QString path = aiChatExtraText(m->extra, "imagePath");
      logLine(QStringLiteral("清理图片: ") + path);
      // Only what the app wrote itself: a picture the user picked stays.
      if (aiChatExtraFlag(m->extra, "isTemp") && !path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        logLine(QStringLiteral("清理图片失败: ") + path);
    }
  }
  publish({});
  lastAiMessageIndex.reset();
  _importedEvents.clear();
  _recentEntities.clear();
  setBusy(false);
}

void AIChatMemory::addImportedEvents(const QList<std::shared_ptr<const CalendarItem>>& items) {
  const DateTime at = now();
  for (const auto& item : items) _importedEvents.append({item, at});
  rememberCalendarItems(items, QStringLiteral("create"));
}

void AIChatMemory::updateImportedEvent(const std::shared_ptr<const CalendarItem>& item) {
  for (ImportedEvent& e : _importedEvents)
    if (e.item->id == item->id) {
      e.item = item;
      break;
    }
  rememberCalendarItems({item}, QStringLiteral("update"));
}

void AIChatMemory::removeImportedEventsByIds(const QStringList& ids) {
  _importedEvents.removeIf([&ids](const ImportedEvent& e) { return ids.contains(e.item->id); });
  _recentEntities.removeIf([&ids](const AIRecentEntity& e) { return ids.contains(e.id); });
}

QList<std::shared_ptr<const CalendarItem>> AIChatMemory::getImportedEventsByTime(qint64 windowMinutes) const {
  const DateTime cutoff = now().addMinutes(-windowMinutes);
  QList<std::shared_ptr<const CalendarItem>> out;
  for (const ImportedEvent& e : _importedEvents)
    if (e.importedAt.isAfter(cutoff)) out.append(e.item);
  return out;
}

void AIChatMemory::rememberEntity(const AIRecentEntity& entity) {
  _recentEntities.removeIf([&entity](const AIRecentEntity& e) { return e.entityType == entity.entityType && e.id == entity.id; });
  _recentEntities.prepend(entity);
  if (_recentEntities.size() > maxRecentEntities) _recentEntities.resize(maxRecentEntities);
}

void AIChatMemory::rememberQueryResult(const QString& preview, const QString& sourceAction, const QString& title,
                                       const Json& payload, const QStringList& relatedIds,
                                       const QString& targetEntityType) {
  rememberEntity(AIRecentEntity::queryResult(sourceAction, title, preview, relatedIds, targetEntityType, payload, now()));
}

void AIChatMemory::rememberCalendarItems(const QList<std::shared_ptr<const CalendarItem>>& items,
                                         const QString& sourceAction) {
  QStringList titles, ids;
  for (const auto& item : items) {
    rememberEntity(AIRecentEntity::calendarItem(*item, sourceAction, now()));
    titles << item->title;
    ids << item->id;
  }
  if (!items.isEmpty())
    rememberQueryResult(titles.join(QStringLiteral("、")), sourceAction, QStringLiteral("最近操作的事项"), Json::object(), ids);
}

void AIChatMemory::rememberNoteItems(const QList<NoteItem>& notes, const QString& sourceAction) {
  QStringList titles, ids;
  for (const NoteItem& note : notes) {
    rememberEntity(AIRecentEntity::noteItem(note, sourceAction, now()));
    titles << note.title;
    ids << QString::number(note.id);
  }
  if (!notes.isEmpty())
    rememberQueryResult(titles.join(QStringLiteral("、")), sourceAction, QStringLiteral("最近操作的便签"), Json::object(), ids,
                        QStringLiteral("note"));
}

void AIChatMemory::rememberRecordItems(const QList<RecordItem>& records, const QString& sourceAction) {
  QStringList names, ids;
  for (const RecordItem& record : records) {
    rememberEntity(AIRecentEntity::recordItem(record, sourceAction, now()));
    names << record.name;
    ids << QString::number(record.id);
  }
  if (!records.isEmpty())
    rememberQueryResult(names.join(QStringLiteral("、")), sourceAction, QStringLiteral("最近操作的记录"), Json::object(), ids,
                        QStringLiteral("record"));
}

QList<AIRecentEntity> AIChatMemory::getRecentEntities(int limit, qint64 windowMinutes) const {
  const DateTime cutoff = now().addMinutes(-windowMinutes);
  QList<AIRecentEntity> out;
  for (const AIRecentEntity& e : _recentEntities) {
    if (out.size() >= limit) break;
    if (!e.updatedAt.isBefore(cutoff)) out.append(e);
  }
  return out;
}

Json AIChatMemory::getChatHistory(const QString& currentInput, int maxMessages, int maxCharsPerMessage) const {
  static const QRegularExpression spaces = EcmaRegex::compile(u"\\s+");
  qsizetype end = _messages.size();
  const QString input = currentInput.trimmed();
  for (qsizetype i = _messages.size() - 1; i >= 0; --i)
    if (_messages[i]->isUser && _messages[i]->text.trimmed() == input) {
      end = i;
      break;
    }
  QList<AIChatMessagePtr> kept;
  for (qsizetype i = 0; i < end; ++i) {
    const AIChatMessage& m = *_messages[i];
    if (m.isLoading || aiChatExtraFlag(m.extra, "isError") || m.type == MessageType::navLink) continue;
    if (!m.isUser && (m.text == QStringLiteral("已识别到需求，开始处理...") ||
                      (m.text.startsWith(QStringLiteral("发现了 ")) && m.text.endsWith(QStringLiteral("个独立需求，帮你依次处理...")))))
      continue;
    const bool keep = (m.type == MessageType::text && !m.text.isEmpty()) ||
                      (aiChatIsMarkdown(m.type) && !aiChatExtraText(m.extra, "markdownData").isEmpty()) ||
                      m.type == MessageType::eventCardList || m.type == MessageType::todoList;
    if (keep) kept.append(_messages[i]);
  }
  if (kept.size() > maxMessages) kept = kept.mid(kept.size() - maxMessages);
  Json out = Json::array();
  for (const AIChatMessagePtr& m : kept) {
    QString content;
    if (aiChatIsMarkdown(m->type)) {
      content = m->extra.is_object() && m->extra.contains("markdownData") ? aiChatExtraText(m->extra, "markdownData") : m->text;
    } else if (m->type == MessageType::eventCardList || m->type == MessageType::todoList) {
      content = m->text + u' ' + aiChatListedItems(m->extra);
    } else {
      content = m->text;
    }
    content = content.replace(spaces, QStringLiteral(" ")).trimmed();
    if (content.size() > maxCharsPerMessage) content = content.left(maxCharsPerMessage) + QStringLiteral("...");
    out.push_back(Json{{"role", m->isUser ? "user" : "assistant"}, {"content", content}});
  }
  return out;
}

AISessionContextSnapshot AIChatMemory::buildSessionContextSnapshot(qint64 windowMinutes,
                                                                   const QString& currentInput) const {
  AISessionContextSnapshot snapshot;
  snapshot.recentMessages = getChatHistory(currentInput, 4, 120);
  for (const AIRecentEntity& e : getRecentEntities(8, windowMinutes)) snapshot.recentEntities.push_back(e.toContextMap());
  QStringList lines;
  if (!snapshot.recentMessages.empty()) {
    QStringList parts;
    for (const Json& m : snapshot.recentMessages)
      parts << (json::getString(m, "role") == QLatin1String("user") ? QStringLiteral("用户") : QStringLiteral("AI")) +
                   u':' + json::getString(m, "content");
    lines << parts.join(QStringLiteral(" | "));
  }
  if (!snapshot.recentEntities.empty()) {
    QStringList parts;
    for (const Json& e : snapshot.recentEntities) {
      const QString preview = json::getString(e, "preview");
      parts << json::getString(e, "entity_type") + u':' + json::getString(e, "title") +
                   (preview.isEmpty() ? QString() : u'(' + preview + u')');
    }
    lines << QStringLiteral("recent_entities:") + parts.join(QStringLiteral(" | "));
  }
  snapshot.sessionSummary = lines.join(u'\n');
  return snapshot;
}

// ---- AIChatManager

AIChatManager::AIChatManager(Engine& engine) : _engine(engine) {}

AIChatMemory& AIChatManager::currentSession() {
  if (!_currentSessionId) _currentSessionId = QStringLiteral("default");
  return getSession(*_currentSessionId);
}

AIChatMemory& AIChatManager::getSession(const QString& id) {
  if (AIChatMemory* found = _sessions.value(id)) return *found;
  auto* session = new AIChatMemory(_engine, this);
  _sessions.insert(id, session);
  _order.append(id);
  return *session;
}

void AIChatManager::clearAllSessionFiles() {
  for (const QString& id : allSessionIds()) getSession(id).clear();
}
