#pragma once

#include "common/ui/ov_widget.h"
#include "course/timetable_settings_model.h"

#include <QAbstractScrollArea>

#include <functional>
#include <memory>
#include <optional>

class OvAppBarActionButton;
class OvButton;
class QLabel;
class QAction;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The term settings: name, first day, weeks, week start, time zone, the
// term-wide reminder and the periods. It saves through `CourseManager` or,
// for a caller that builds a term, hands the edited copy back.
class TimetableSettingsPage final : public OvWidget {
  Q_OBJECT

 public:
  struct Inputs {
    std::optional<TimetableEntity> timetable;  // none: the current term
    bool createNew = false;
    bool allowPeriodInsert = false;
    bool saveOnConfirm = true;
  };
  TimetableSettingsPage(Engine& engine, Inputs inputs, QWidget* parent = nullptr);

  // The saved term (or the edited copy); not called when the page closes otherwise.
  std::function<void(const TimetableEntity&)> onSaved;

  [[nodiscard]] const TimetableEntity& value() const { return _value; }
  [[nodiscard]] const CoursePeriodDraft& periods() const { return *_draft; }
  [[nodiscard]] bool isStored() const;
  [[nodiscard]] QLineEdit* nameField() const { return _name; }
  [[nodiscard]] OvButton* saveButton() const { return _save; }

  void setTotalWeeks(int weeks);
  void setWeekStart(int weekday);
  void setStartDate(const QDate& date);
  void setTimezone(const QString& zone);
  void setReminder(int minutes);
  void pickStartDate();
  void pickTimezone();
  void addPeriod();
  void insertPeriodAfter(int row);
  void removePeriod(int row);
  void editPeriodTime(int row, bool start);
  void setUsesPeriodTimes(bool on);
  void save();
  void deleteCurrent();

 private:
  void build();
  void rebuildPeriods();
  void commitDraft();
  void finishSave(bool extend);
  // While saving, "保存" is a progress ring and deleting is off.
  void setSaving(bool saving);

  Inputs _inputs;
  TimetableEntity _value;
  std::unique_ptr<CoursePeriodDraft> _draft;
  bool _saving = false;
  QLineEdit* _name = nullptr;
  OvButton* _save = nullptr;
  OvAppBarActionButton* _delete = nullptr;  // a stored term only
  QVBoxLayout* _termRows = nullptr;
  QVBoxLayout* _reminderBox = nullptr;
  QVBoxLayout* _periodBox = nullptr;
  QScrollArea* _scroll = nullptr;
};

// The zone rows of the picker: one painted list, only the rows in view drawn.
class TimetableZoneList final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int rowHeight = 56;
  explicit TimetableZoneList(Engine& engine, QWidget* parent = nullptr);
  struct Row {
    QString zone, title, subtitle;
    bool local = false, selected = false;
  };
  void setRows(QList<Row> rows, const QString& query);
  [[nodiscard]] const QList<Row>& rows() const { return _rows; }
  std::function<void(int row)> activated;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int, int) override;

 private:
  Engine& _engine;
  QList<Row> _rows;
  QString _query;
};

// The searchable zone list; `chosen` runs with a zone only.
class TimetableZonePicker final : public OvWidget {
  Q_OBJECT

 public:
  TimetableZonePicker(Engine& engine, const QString& selected, QWidget* parent = nullptr);
  std::function<void(const QString&)> chosen;
  std::function<void()> closed;
  void setQuery(const QString& query);
  [[nodiscard]] const QStringList& shownZones() const { return _shown; }
  [[nodiscard]] TimetableZoneList* list() const { return _list; }
  [[nodiscard]] QAction* clearAction() const { return _clear; }
  void choose(int row);

 private:
  void rebuildList();
  QString _selected;
  QString _local;
  QStringList _zones;
  QStringList _shown;
  QString _query;
  QHash<QString, QString> _display;
  QAction* _clear = nullptr;  // shown while the query is not empty
  QLineEdit* _search = nullptr;
  TimetableZoneList* _list = nullptr;
  QLabel* _empty = nullptr;
};
