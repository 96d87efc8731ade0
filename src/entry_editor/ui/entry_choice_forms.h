#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class Engine;
class OvModalDialog;
class OvRadioTile;
class QScrollArea;
enum class TodoPriority;

// One choice of a move dialog: a dot in its colour and its name.
struct ChoiceRow {
  QString id;
  QString name;
  QColor color;
};
struct ChoiceGroup {
  QString heading;  // shown when not empty
  QList<ChoiceRow> rows;
};

// The body of "移动到日历分类" and "移动到清单": radio rows under optional
// headings, a divider, "取消" and "确定". It keeps its selection while open.
class EntryChoiceForm final : public QWidget {
  Q_OBJECT

 public:
  EntryChoiceForm(Engine& engine, const QList<ChoiceGroup>& groups, const QString& selected, QWidget* parent = nullptr);

  [[nodiscard]] const QString& selection() const { return _selection; }
  void select(const QString& id);
  // Closes the dialog with the selection.
  void confirm();
  [[nodiscard]] QList<OvRadioTile*> tiles() const { return _tiles; }
  [[nodiscard]] QStringList headings() const { return _headings; }
  // The scrolling column of the rows: with the divider and the buttons under it
  // the form is at most kRowsMaxHeight high.
  [[nodiscard]] QScrollArea* rowsArea() const { return _rowsArea; }
  static constexpr int kRowsMaxHeight = 420;

 private:
  QScrollArea* _rowsArea = nullptr;
  QString _selection;
  QList<OvRadioTile*> _tiles;
  QStringList _headings;
};

// Opens a choice dialog; `done` gets the chosen id, or nothing when cancelled.
OvModalDialog* showEntryChoiceDialog(Engine& engine, QWidget* context, const QString& title,
                                     const QList<ChoiceGroup>& groups, const QString& selected,
                                     std::function<void(std::optional<QString>)> done);

// "设置优先级": the four priorities, a check mark on the current one;
// `done` gets the chosen one, or nothing when dismissed.
OvModalDialog* showPriorityDialog(Engine& engine, QWidget* context, TodoPriority current,
                                  std::function<void(std::optional<TodoPriority>)> done);
