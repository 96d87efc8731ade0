#pragma once

#include "date_tools/schedule_audit_run.h"
#include "common/ui/ov_widget.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

class EventManager;
class OvModalDialog;
class QScrollArea;
class QVBoxLayout;
class TodoManager;

enum class AuditTab { duplicates = 0, conflicts = 1 };
// What the confirmation of a bulk deletion answers (none: cancelled).
enum class AuditDeleteDecision { deleteSelected = 0, manageSeries = 1 };

// The schedule check ("日程检查"): finds suspected duplicates and time
// conflicts in a range of the user's events and deletes the redundant copies
// the user selects. Shown as a modal dialog over the calendar page. Reads the
// main store, expands in a temporary one, writes only through the main one,
// and checks again 180 ms after the last change of the store.
class ScheduleAuditPage final : public OvWidget {
  Q_OBJECT

 public:
  ScheduleAuditPage(Engine& engine, EventManager& events, TodoManager* todos, QWidget* parent = nullptr);
  ~ScheduleAuditPage() override;

  // Opens the check over `context`'s window; `closed` runs when it closes.
  static OvModalDialog* show(Engine& engine, QWidget* context, EventManager& events, TodoManager* todos,
                             std::function<void()> closed = {});

  [[nodiscard]] AuditRangePreset preset() const { return _preset; }
  [[nodiscard]] AuditTab tab() const { return _tab; }
  [[nodiscard]] const AuditRange& range() const { return _range; }
  [[nodiscard]] const ScheduleAuditReport& report() const { return _report; }
  [[nodiscard]] const QSet<QString>& selectedCandidateKeys() const { return _selectedCandidateKeys; }
  [[nodiscard]] const QSet<QString>& ignoredConflictKeys() const { return _ignoredConflictKeys; }
  [[nodiscard]] bool isLoading() const { return _loading; }
  [[nodiscard]] bool isDeleting() const { return _deleting; }
  [[nodiscard]] const std::optional<QString>& errorText() const { return _errorText; }
  [[nodiscard]] int auditGeneration() const { return _auditGeneration; }
  [[nodiscard]] int runsFinished() const { return _runsFinished; }
  [[nodiscard]] QList<ScheduleConflictGroup> visibleConflictGroups() const;
  [[nodiscard]] QList<ScheduleAuditOccurrence> selectedOccurrences() const;

  // One run; a newer run or a closed page drops its result.
  void runAudit(bool clearResults = false);
  // "重新检查": hidden conflicts come back and the results start empty.
  void refreshAudit();
  void applyPreset(AuditRangePreset preset);
  // The custom range: refused with a toast beyond 366 days.
  void applyCustomRange(const DateTime& start, const DateTime& end);
  void pickCustomRange();
  void setTab(AuditTab tab);
  void toggleCandidate(const ScheduleDuplicateGroup& group, const ScheduleDuplicateCandidate& candidate, bool selected);
  void ignoreConflict(const ScheduleConflictGroup& group);
  void restoreIgnoredConflicts();
  // The delete bar's button: asks, then deletes.
  void confirmAndDelete();
  // What follows the confirmation, given the generation it was opened in.
  void decide(std::optional<AuditDeleteDecision> decision, int generation);
  void openOccurrence(const ScheduleAuditOccurrence& occurrence);
  void close();

  // A failing analysis (tests): thrown inside the next run.
  std::function<void()> failNextRunForTest;

  QSize sizeHint() const override { return {800, 660}; }

 Q_SIGNALS:
  void stateChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void themeChanged() override;

 private:
  void onEventsChanged();
  void rebuild();
  void rebuildResults();
  void appendCards();
  QWidget* buildHeader();
  QWidget* buildControls();
  QWidget* buildTabs();
  QWidget* buildDeleteBar();
  QWidget* buildConflictGroup(const ScheduleConflictGroup& group);
  QWidget* buildDuplicateGroup(const ScheduleDuplicateGroup& group);
  QWidget* buildCandidate(const ScheduleDuplicateGroup& group, const ScheduleDuplicateCandidate& candidate);
  void showNotice(const QString& text, const QString& action, std::function<void()> onAction);
  void hideNotice();
  [[nodiscard]] QColor sourceColor(const ScheduleAuditOccurrence& occurrence) const;
  void deleteSelected(const QList<ScheduleAuditOccurrence>& occurrences);
  void toast(const QString& message, int type = 0);

  EventManager& _events;
  TodoManager* _todos;
  AuditRangePreset _preset = AuditRangePreset::thisMonth;
  AuditTab _tab = AuditTab::duplicates;
  // The tab left by the last change, from which the selector slides (once).
  std::optional<AuditTab> _tabSlideFrom;
  AuditRange _range;
  ScheduleAuditReport _report;
  QSet<QString> _selectedCandidateKeys;
  QSet<QString> _ignoredConflictKeys;
  QTimer _refreshTimer;
  int _auditGeneration = 0;
  int _runsFinished = 0;
  bool _loading = true;
  bool _deleting = false;
  std::optional<QString> _errorText;
  bool _closed = false;

  QVBoxLayout* _root = nullptr;
  QWidget* _body = nullptr;
  QScrollArea* _scroll = nullptr;
  QVBoxLayout* _list = nullptr;
  int _cardsBuilt = 0;
  QPointer<QWidget> _notice;
};
