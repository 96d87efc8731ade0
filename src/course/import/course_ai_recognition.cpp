#include "course/import/course_ai_recognition.h"

#include "ai/service/ai_service.h"
#include "utils/ecma_regex.h"

#include <QPointer>
#include <QRegularExpression>

const QString CourseAIRecognition::unavailableWarning =
    QStringLiteral("智能整理暂不可用，已保留原始识别结果，请核对老师和教室。");
const QString CourseAIRecognition::unsureWarning = QStringLiteral("部分课程信息无法确定，已保留原识别结果，请核对。");

namespace {

const QString courseAiSeparators = QStringLiteral("\\s·、,，/／|:：;；()（）");

// The text without white space and the separators OCR puts between characters.
QString courseAiCompact(const QString& text) {
  static const QRegularExpression separators = EcmaRegex::compile(QStringLiteral("[\\s·、,，/／|:：;；()（）]"));
  QString out = text;
  out.remove(separators);
  return out;
}

std::optional<QString> courseAiText(const Json& item, const char* key) {
  const auto it = item.find(key);
  if (it == item.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

bool CourseAIRecognition::needsCleanup(const CourseOcrDraft& course) {
  if (course.source.isEmpty()) return false;
  if (!course.notes.isEmpty()) return true;
  static const QRegularExpression messyName = EcmaRegex::compile(QStringLiteral("[\\s/／|,，()（）]|\\d{3,4}"));
  if (messyName.match(course.name).hasMatch()) return true;
  QString rest = CourseOcrParser::stripWeekAnnotations(course.source);
  for (const QString& part : {course.name, course.teacher, course.location})
    if (!part.isEmpty()) rest.remove(part);
  static const QRegularExpression labels =
      EcmaRegex::compile(QStringLiteral("任课教师|任课|教师|老师|上课地点|教室|地点|[\\s:：,，;；/／|()（）]+"));
  rest.remove(labels);
  return !rest.isEmpty();
}

QString CourseAIRecognition::cleanAssignedNotes(const QString& notes, const CourseOcrDraft& course,
                                                const QString& roomPrefix) {
  QList<std::pair<QString, QString>> values;  // value → label pattern, first place kept
  auto add = [&](const QString& value, const QString& labels) {
    for (auto& v : values)
      if (v.first == value) {
        v.second = labels;
        return;
      }
    values.append({value, labels});
  };
  const QString roomLabels = QStringLiteral("(?:上课地点|教室|地点)");
  add(course.name, QStringLiteral("(?:课程名称|课程|科目)"));
  if (!course.teacher.isEmpty()) add(course.teacher, QStringLiteral("(?:任课教师|授课教师|教师|老师|任课)"));
  if (!course.location.isEmpty()) add(course.location, roomLabels);
  if (roomPrefix.size() >= 2) add(roomPrefix, roomLabels);
  QString out = notes;
  const QString edge = QStringLiteral("[\\s·、,，/／|;；()（）]");
  for (const auto& [value, labels] : values) {
    const QString key = courseAiCompact(value);
    if (key.isEmpty()) continue;
    QStringList chars;
    for (QChar c : key) chars << QRegularExpression::escape(QString(c));
    const QString body = chars.join(u'[' + courseAiSeparators + QStringLiteral("]*"));
    const QString pattern = QStringLiteral("(^|") + edge + QStringLiteral(")(?:") + labels +
                            QStringLiteral("\\s*[:：]?\\s*)?") + body + QStringLiteral("(?=$|") + edge + u')';
    const QRegularExpression re = EcmaRegex::compile(pattern);
    out.replace(re, QStringLiteral("\\1"));
  }
  static const QRegularExpression ends =
      EcmaRegex::compile(QStringLiteral("^[\\s·、,，/／|;；()（）]+|[\\s·、,，/／|;；()（）]+$"));
  out.remove(ends);
  return EcmaRegex::trimmed(out);
}

std::pair<Json, QSet<QString>> CourseAIRecognition::requestFor(const CourseOcrImportResult& result) {
  Json items = Json::array();
  QSet<QString> ids;
  for (int i = 0; i < result.drafts.size() && int(items.size()) < maxCourses; ++i) {
    const auto& c = result.drafts[i];
    if (!needsCleanup(c)) continue;
    const QString id = QStringLiteral("c%1").arg(i);
    ids.insert(id);
    items.push_back({{"id", id.toStdString()},
                     {"source", c.source.toStdString()},
                     {"name", c.name.toStdString()},
                     {"teacher", c.teacher.toStdString()},
                     {"location", c.location.toStdString()},
                     {"notes", c.notes.toStdString()}});
  }
  return {Json{{"mode", "text"}, {"courses", items}, {"cleanupBudgetMs", cleanupBudgetMs}}, ids};
}

CourseAIRecognition::Applied CourseAIRecognition::applyCleanup(const CourseOcrImportResult& result, const Json& reply,
                                                               const QSet<QString>& sentIds) {
  const auto list = reply.is_object() ? reply.find("courses") : reply.end();
  if (!reply.is_object() || list == reply.end() || !list->is_array()) return {std::nullopt, QStringLiteral("课程整理结果无效")};
  CourseOcrImportResult out = result;
  QSet<QString> applied;
  int unsure = 0;
  for (const auto& item : *list) {
    const auto id = item.is_object() ? courseAiText(item, "id") : std::nullopt;
    if (!id || !sentIds.contains(*id) || applied.contains(*id)) return {std::nullopt, QStringLiteral("课程整理对象不一致")};
    applied.insert(*id);
    CourseOcrDraft& c = out.drafts[id->mid(1).toInt()];
    const QString compactSource = courseAiCompact(c.source);
    auto grounded = [&](const char* key) {
      const auto value = courseAiText(item, key);
      if (!value || value->size() > 200) return false;
      if (EcmaRegex::trimmed(*value).isEmpty()) return true;
      const QString compact = courseAiCompact(*value);
      return !compact.isEmpty() && compactSource.contains(compact);
    };
    const auto text = [&](const char* key) { return EcmaRegex::trimmed(courseAiText(item, key).value_or(QString())); };
    const bool nameOk = grounded("name") && !text("name").isEmpty();
    const bool teacherOk = grounded("teacher");
    const bool locationOk = grounded("location");
    if (!nameOk || !teacherOk || !locationOk) ++unsure;
    const QString oldLocation = c.location;
    if (nameOk) c.name = text("name");
    if (teacherOk && !text("teacher").isEmpty()) c.teacher = text("teacher");
    if (locationOk && !text("location").isEmpty()) c.location = text("location");
    // A teacher, room or note standing as a token of its own inside the name leaves it.
    QString name = c.name;
    for (const QString& value : {c.teacher, c.location, c.notes}) {
      if (value.isEmpty()) continue;
      const QString pattern = QStringLiteral("(^|[\\s|/／;；,，])") + QRegularExpression::escape(value) +
                              QStringLiteral("(?=$|[\\s|/／;；,，])");
      const QRegularExpression token = EcmaRegex::compile(pattern);
      name = EcmaRegex::trimmed(QString(name).replace(token, QStringLiteral("\\1")));
    }
    if (!name.isEmpty()) c.name = name;
    const QString replyNotes = grounded("notes") ? text("notes") : QString();
    const QString oldC = courseAiCompact(oldLocation), newC = courseAiCompact(c.location);
    const QString roomPrefix = !oldC.isEmpty() && newC.endsWith(oldC) ? newC.chopped(oldC.size()) : QString();
    QString notes = cleanAssignedNotes(c.notes, c, roomPrefix);
    const QString extra = cleanAssignedNotes(replyNotes, c);
    if (!extra.isEmpty() && !courseAiCompact(notes).contains(courseAiCompact(extra)))
      notes = notes.isEmpty() ? extra : notes + QStringLiteral(" · ") + extra;
    c.notes = notes;
    for (auto& m : c.meetings)
      if (m.location.isEmpty() || m.location == oldLocation) m.location = c.location;
  }
  if (unsure > 0 || applied.size() < sentIds.size()) out.warnings << unsureWarning;
  return {out, {}};
}

std::optional<Json> CourseAIRecognition::replyObject(const QString& text, QString* error) {
  QString parseError;
  const auto parsed = json::parse(AIService::extractJsonContent(text), &parseError);
  const AiResult<Json> read = parsed ? AIService::readCheckedObject(*parsed)
                                     : AiResult<Json>{AiError::format(parseError), {}};
  if (read.error) {
    if (error) *error = read.error->message.isEmpty() ? QStringLiteral("课程整理结果无效") : read.error->message;
    return std::nullopt;
  }
  return read.value;
}

void CourseAIRecognition::enhance(const CourseOcrImportResult& result, CancelToken token, QObject* context,
                                  std::function<void(CourseOcrImportResult)> done) const {
  const auto [payload, ids] = requestFor(result);
  if (ids.isEmpty()) return done(result);
  auto fallback = [result]() {
    CourseOcrImportResult kept = result;
    kept.warnings << unavailableWarning;
    return kept;
  };
  if (QByteArray::fromStdString(payload["courses"].dump()).size() > maxItemBytes) return done(fallback());
  // Any failure, "not configured" included, keeps the recognised table as it is.
  _service.courseRecognition(payload, token, context, [result, ids, token, done, fallback](AiResult<Json> reply) {
    if (token.isCancelled() || (reply.error && reply.error->kind == AiError::Kind::canceled)) return;
    if (reply.error) return done(fallback());
    const auto applied = applyCleanup(result, reply.value, ids);
    done(applied.result ? *applied.result : fallback());
  });
}
