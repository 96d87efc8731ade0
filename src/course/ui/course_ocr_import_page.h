#pragma once

#include "ai/service/cancel_token.h"
#include "common/ui/ov_widget.h"
#include "course/import/course_ocr_parser.h"

#include <QAbstractScrollArea>
#include <QDate>
#include <QImage>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class OvButton;
class QVBoxLayout;

// What a photo import stored, handed back when the page closes after it.
struct CoursePhotoImportOutcome {
  TimetableEntity timetable;  // the term imported into, as saved
  int created = 0;
  int updated = 0;
  int skipped = 0;
};

// The courses a photo import writes into its term: drafts with the same name
// and teacher (trimmed, ignoring case) become one course.
struct CourseOcrImportPlan {
  QList<CourseEntity> courses;
  int created = 0;
  int updated = 0;
  int skipped = 0;
};

// The recognised week as a table: a fixed period column and seven day columns
// that scroll sideways below 760 pixels of width. Each cell shows the first
// selected course meeting there.
class CourseOcrTimetablePreview final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  CourseOcrTimetablePreview(Engine& engine, TimetableEntity timetable, QList<CourseOcrDraft> drafts,
                            std::function<void(int draft)> edit, QWidget* parent = nullptr);

  // The selected drafts, in draft order, meeting on that weekday in that period.
  [[nodiscard]] static QList<int> coursesAt(const QList<CourseOcrDraft>& drafts, int weekday, int period);
  [[nodiscard]] static double periodColumnWidth(double width) { return width < 760 ? 76 : 96; }
  [[nodiscard]] static double dayColumnWidth(double width);
  [[nodiscard]] static int heightFor(int periods) { return periods * 76 + 58 + 2; }
  // A course cell in the viewport's coordinates (weekday 1..7, period row 0-based).
  [[nodiscard]] QRectF cellRect(int weekday, int row) const;
  // The cells that show a course, row by row and day by day: what the keys walk
  // (the arrows, Return to correct the course) and a screen reader reads.
  struct Place {
    int weekday = 0;
    int row = 0;
    int draft = -1;
  };
  [[nodiscard]] const QList<Place>& places() const { return _places; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void updateScrollRange();
  void editAt(int place);
  Engine& _engine;
  TimetableEntity _timetable;
  QList<CourseOcrDraft> _drafts;
  std::function<void(int)> _edit;
  QList<Place> _places;
};

// Turns a photo of a printed timetable into a new term: recognition, a review
// of the recognised courses on a week preview, corrections, and the import.
class CourseOcrImportPage final : public OvWidget {
  Q_OBJECT

 public:
  struct Inputs {
    QString imagePath;
    std::optional<TimetableEntity> currentTimetable;  // supplies defaults; never written
    bool showCloseButton = true;
  };
  CourseOcrImportPage(Engine& engine, Inputs inputs, QWidget* parent = nullptr);
  ~CourseOcrImportPage() override;

  // After a successful import, just before the page closes.
  std::function<void(const CoursePhotoImportOutcome&)> onImported;
  // How long the AI tidy-up may take (tests shorten it).
  int cleanupTimeoutMs = 6000;

  // The draft term built from a result (no name yet, so the import asks for one).
  [[nodiscard]] static TimetableEntity newTimetable(const CourseOcrImportResult& result,
                                                    const std::optional<TimetableEntity>& base, const QDate& today,
                                                    const QString& localZone);
  // Renumbers the drafts' meetings after the periods changed; meetings whose periods went are dropped.
  static void remapDraftMeetings(QList<CourseOcrDraft>& drafts, const QList<CoursePeriod>& before,
                                 const QList<CoursePeriod>& after);
  [[nodiscard]] static CourseOcrImportPlan planImport(const QList<CourseOcrDraft>& drafts,
                                                      const TimetableEntity& timetable);

  void recognize();
  void retryRecognition();
  void editCourse(int draft);
  void manageCourses();
  void adjustPeriods(std::function<void()> then = {});
  void import();

  [[nodiscard]] bool recognizing() const { return _recognizing; }
  [[nodiscard]] bool importing() const { return _importing; }
  [[nodiscard]] bool enhancing() const { return _enhancing; }
  [[nodiscard]] const CourseOcrImportResult* result() const { return _result.get(); }
  [[nodiscard]] const QString& errorText() const { return _error; }
  [[nodiscard]] std::optional<TimetableEntity> targetTimetable() const;
  [[nodiscard]] const QSet<int>& editedDrafts() const { return _editedDrafts; }
  void setDraftSelected(int draft, bool selected);
  [[nodiscard]] OvButton* importButton() const { return _importButton; }

 private:
  void build();
  QWidget* buildReview();
  [[nodiscard]] int selectedCount() const;
  [[nodiscard]] std::optional<QString> periodProblem() const;

  Inputs _in;
  std::shared_ptr<CourseOcrImportResult> _result;
  std::optional<TimetableEntity> _savedTimetable;
  std::optional<TimetableEntity> _draftTimetable;
  QString _error;
  bool _recognizing = true;
  bool _importing = false;
  int _generation = 0;
  std::optional<CancelToken> _cancelToken;
  bool _enhancing = false;
  QSet<int> _editedDrafts;  // positions in the shown result
  QImage _thumbnail;        // none until read, or when the photo cannot be read
  OvButton* _importButton = nullptr;
  QWidget* _manageDialog = nullptr;
  std::function<void()> _refreshManageDialog;
};
