#pragma once

#include "arrange/arrange_item.h"
#include "common/ui/ov_widget.h"

#include <QList>
#include <QMap>
#include <QPointer>

#include <optional>

class OvModalDialog;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The full-page editor of one shift plan: name, date range, the shift kinds
// with their place in the cycle, and per-date overrides. It works on a
// private copy; saving stores through the shift plan manager, and a failed
// save leaves the editor open with its copy.
class ArrangeEditPage final : public OvWidget {
  Q_OBJECT

 public:
  struct Date {
    int year = 0, month = 0, day = 0;
    bool operator==(const Date&) const = default;
  };

  ArrangeEditPage(Engine& engine, std::optional<ArrangeItem> plan, QWidget* parent = nullptr);

  // The five kinds of a new plan.
  [[nodiscard]] static QList<WorkItem> defaultWorks();

  [[nodiscard]] QString nameText() const;
  [[nodiscard]] Date startDate() const { return _start; }
  [[nodiscard]] Date endDate() const { return _end; }
  [[nodiscard]] const QList<WorkItem>& works() const { return _works; }
  [[nodiscard]] const QMap<QString, qint64>& overrides() const { return _overrides; }
  [[nodiscard]] QLineEdit* nameField() const { return _nameField; }
  [[nodiscard]] OvModalDialog* openSheet() const { return _sheet; }

  [[nodiscard]] bool hasValidDateRange() const;
  [[nodiscard]] bool isDateKeyInCurrentRange(const QString& key) const;
  // Sets the start (or end) as the date picker would, prunes, tells.
  void setDate(bool start, const Date& date);
  void selectDate(bool start);
  // Removes the overrides outside a valid range; how many went.
  int pruneCustomDatesOutsideRange();
  // The cycle switch of the kind at `index`.
  void setInCycle(int index, bool on);
  // Moves the kind at `from` to the drop position `to` (0 … size).
  void moveWork(int from, int to);
  // The shift kind editor's result for a new kind (no index) or the kind at `index`.
  void applyWorkResult(std::optional<int> index, const WorkItem& work);
  void removeWork(qint64 id);
  void openWorkEditor(std::optional<int> index);
  // The override flow: a picked date (from the date picker) opens its sheet.
  void addCustomDate(const Date& picked);
  void startAddCustomDate();
  void showWorkPicker(const QString& key);
  void setOverride(const QString& key, std::optional<qint64> workId);

  void save();
  void askDelete();

  // "2026年1月5日"; the key itself when it is no date key.
  [[nodiscard]] static QString dateKeyText(const QString& key);
  // "第 2 位", "未加入循环" or "跳过".
  [[nodiscard]] static QString workStatus(const WorkItem& work);

 protected:
  void paintEvent(QPaintEvent*) override;
  void themeChanged() override;

 private:
  void updateWorkIndex();
  void rebuild();
  void close();

  std::optional<ArrangeItem> _plan;
  Date _start, _end;
  QList<WorkItem> _works;
  QMap<QString, qint64> _overrides;
  bool _closed = false;
  bool _saving = false;

  QLineEdit* _nameField = nullptr;
  QLabel* _startValue = nullptr;
  QLabel* _endValue = nullptr;
  QVBoxLayout* _workRows = nullptr;
  QVBoxLayout* _dateRows = nullptr;
  QPointer<OvModalDialog> _sheet;
};
