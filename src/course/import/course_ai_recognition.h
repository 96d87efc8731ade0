#pragma once

#include "ai/service/cancel_token.h"
#include "course/import/course_ocr_parser.h"
#include "utils/json.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class AIService;
class QObject;

// The AI service's tidy-up of recognised courses (action "recognize-course"):
// it may only change a course's texts, and every value it proposes must occur
// in the course's own cell text.
class CourseAIRecognition final {
 public:
  static constexpr int maxCourses = 60;
  static constexpr int maxItemBytes = 48000;
  static constexpr int cleanupBudgetMs = 5000;

  explicit CourseAIRecognition(const AIService& service) : _service(service) {}

  // Whether the cell holds more than the parser assigned to name, teacher and room.
  [[nodiscard]] static bool needsCleanup(const CourseOcrDraft& course);
  // The notes without the course's own name, teacher and room (labelled or not).
  [[nodiscard]] static QString cleanAssignedNotes(const QString& notes, const CourseOcrDraft& course,
                                                  const QString& roomPrefix = {});
  // The request body for the courses that need the tidy-up (at most 60), and their ids.
  [[nodiscard]] static std::pair<Json, QSet<QString>> requestFor(const CourseOcrImportResult& result);
  // Applies one reply; the error text "课程整理结果无效" or "课程整理对象不一致" when it cannot.
  struct Applied {
    std::optional<CourseOcrImportResult> result;
    QString error;
  };
  [[nodiscard]] static Applied applyCleanup(const CourseOcrImportResult& result, const Json& reply,
                                            const QSet<QString>& sentIds);
  // The reply text as a JSON object: the first fenced block, else the whole text.
  [[nodiscard]] static std::optional<Json> replyObject(const QString& text, QString* error = nullptr);

  // The tidy-up of one result. `done` gets the tidied result, or the result
  // with the warning "智能整理暂不可用…" when the service fails; nothing after a cancel.
  void enhance(const CourseOcrImportResult& result, CancelToken token, QObject* context,
               std::function<void(CourseOcrImportResult)> done) const;

  static const QString unavailableWarning;
  static const QString unsureWarning;

 private:
  const AIService& _service;
};
