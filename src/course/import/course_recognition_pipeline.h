#pragma once

#include "ai/service/cancel_token.h"
#include "course/import/course_ai_recognition.h"

#include <QString>

#include <functional>
#include <memory>

class OcrManager;
class QObject;

// A timetable photo read into courses: the table OCR, the parser, and the AI
// tidy-up, which runs while the caller already shows (and may edit) the parsed
// courses. The tidy-up is a three-way merge: a field the caller changed since
// the parse keeps the caller's value.
class CourseRecognitionPipeline final {
 public:
  static const QString noTableError;
  static const QString noCourseError;
  static const QString cleanupTimeoutError;

  CourseRecognitionPipeline(OcrManager& ocr, std::shared_ptr<const AIService> ai) : _ocr(ocr), _ai(std::move(ai)) {}

  // How long the tidy-up may take before the parsed courses stand as they are.
  int cleanupTimeoutMs = 6000;

  struct Request {
    QString imagePath;
    int totalWeeks = 20;
    CancelToken token;
    // Whether the tidy-up may still change the course at this position.
    std::function<bool(int position)> canApply;
    // The parsed result before the tidy-up; the caller may edit it in place until `done`.
    std::function<void(std::shared_ptr<CourseOcrImportResult>)> onParsed;
  };
  struct Outcome {
    std::shared_ptr<CourseOcrImportResult> result;  // the object `onParsed` got, tidied
    QString error;                                  // a text for the user
    bool canceled = false;
  };
  // `done` runs once, on `context`'s thread, unless `context` is gone first.
  void recognizeCourseWithOcr(Request request, QObject* context, std::function<void(Outcome)> done) const;

  // Step 12 of the tidy-up: fields of `current` still equal to `before` take `after`'s.
  static void mergeCleanup(CourseOcrDraft& current, const CourseOcrDraft& before, const CourseOcrDraft& after);

 private:
  OcrManager& _ocr;
  std::shared_ptr<const AIService> _ai;
};
