#include "course/import/course_recognition_pipeline.h"

#include "ai/service/ai_service.h"
#include "capture/ocr_manager.h"
#include "engine/background.h"

#include <QPointer>
#include <QTimer>

const QString CourseRecognitionPipeline::noTableError =
    QStringLiteral("没有识别到课表，请保留完整的星期和节次表头，换一张清晰图片后重试。");
const QString CourseRecognitionPipeline::noCourseError =
    QStringLiteral("没有识别到可用课程，请核对图片是否包含完整的课表结构。");
const QString CourseRecognitionPipeline::cleanupTimeoutError = QStringLiteral("课程整理超时");

void CourseRecognitionPipeline::mergeCleanup(CourseOcrDraft& current, const CourseOcrDraft& before,
                                             const CourseOcrDraft& after) {
  if (current.name == before.name) current.name = after.name;
  if (current.teacher == before.teacher) current.teacher = after.teacher;
  if (current.notes == before.notes) current.notes = after.notes;
  if (current.location == before.location) {
    current.location = after.location;
    for (auto& m : current.meetings)
      if (m.location.isEmpty() || m.location == before.location) m.location = after.location;
  }
}

void CourseRecognitionPipeline::recognizeCourseWithOcr(Request request, QObject* context,
                                                       std::function<void(Outcome)> done) const {
  const CancelToken token = request.token;
  if (token.isCancelled()) return done({nullptr, {}, true});
  QPointer<QObject> guard(context);
  auto ai = _ai;
  const int timeoutMs = cleanupTimeoutMs;
  _ocr.recognizeTableImage(request.imagePath, context, [=](OcrManager::TableOutcome table) mutable {
    if (token.isCancelled()) return done({nullptr, {}, true});
    if (!table.error.isEmpty()) return done({nullptr, table.error, false});
    if (!table.table) return done({nullptr, noTableError, false});
    // The parser is plain text work, but a photo may hold a large table.
    runInBackground(guard, [rows = table.table->rows, weeks = request.totalWeeks] {
      return CourseOcrParser::parse(rows, weeks);
    }, [=](CourseOcrImportResult parsed) mutable {
      if (token.isCancelled()) return done({nullptr, {}, true});
      if (parsed.drafts.isEmpty()) return done({nullptr, noCourseError, false});
      // The snapshot is taken before the caller sees (and may edit) the result.
      const CourseOcrImportResult work = parsed;
      auto shared = std::make_shared<CourseOcrImportResult>(std::move(parsed));
      if (request.onParsed) request.onParsed(shared);
      if (token.isCancelled()) return done({nullptr, {}, true});
      const bool needed = std::any_of(work.drafts.begin(), work.drafts.end(),
                                      [](const CourseOcrDraft& d) { return CourseAIRecognition::needsCleanup(d); });
      if (!needed) return done({shared, {}, false});

      CancelToken child;
      CancelToken outer = token;
      // One of the reply, the time-out and the caller's cancel finishes the step;
      // the others find it finished.
      auto finished = std::make_shared<bool>(false);
      auto wake = std::make_shared<std::function<void()>>();
      outer.bind([child, wake]() mutable {
        child.cancel();
        if (*wake) (*wake)();
      });
      // The wake holds the finish; the finish holds the wake only weakly, so a step
      // whose guard goes before any of the three answers leaves no cycle behind.
      const std::weak_ptr<std::function<void()>> weakWake = wake;
      auto finish = [=](std::optional<CourseOcrImportResult> cleaned) mutable {
        if (*finished) return;
        *finished = true;
        if (const auto w = weakWake.lock()) *w = nullptr;
        child.cancel();
        outer.bind([] {});
        if (token.isCancelled()) return done({nullptr, {}, true});
        const bool usable = cleaned && cleaned->drafts.size() == shared->drafts.size();
        if (!usable) {
          shared->warnings = work.warnings;
          shared->warnings << CourseAIRecognition::unavailableWarning;
          return done({shared, {}, false});
        }
        for (int i = 0; i < shared->drafts.size(); ++i)
          if (!request.canApply || request.canApply(i))
            mergeCleanup(shared->drafts[i], work.drafts[i], cleaned->drafts[i]);
        shared->warnings = cleaned->warnings;
        done({shared, {}, false});
      };
      *wake = [guard, finish] {
        QTimer::singleShot(0, guard, [finish]() mutable { finish(std::nullopt); });
      };
      // The caller's token holds the wake until the step finishes; a guard that goes
      // first ends the time-out and the reply unheard, so it lets go of the wake too.
      if (guard) QObject::connect(guard, &QObject::destroyed, [outer]() mutable { outer.bind([] {}); });
      QTimer::singleShot(timeoutMs, guard, [finish]() mutable { finish(std::nullopt); });
      CourseAIRecognition(*ai).enhance(work, child, guard, [finish](CourseOcrImportResult cleaned) mutable {
        finish(std::move(cleaned));
      });
    });
  });
}
