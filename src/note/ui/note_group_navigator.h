#pragma once

#include "note/note_group_navigator_rows.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Engine;
class OvAppBarActionButton;
class QLabel;

// The rows of the navigator in one painted scroll area.
class NoteGroupNavigatorList final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit NoteGroupNavigatorList(Engine& engine, QWidget* parent = nullptr);

  void setRows(QList<NoteGroupNavigatorRow> rows);
  [[nodiscard]] const QList<NoteGroupNavigatorRow>& rows() const { return _rows; }
  [[nodiscard]] QRectF rowRect(int index) const;  // viewport coordinates
  void setShowManageButtons(bool defaultGroup, bool groups);
  [[nodiscard]] bool showsManageButton(const NoteGroupNavigatorRow& row) const;

 Q_SIGNALS:
  void rowActivated(int index);
  void manageRequested(int index, const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void updateScrollRange();

  Engine& _engine;
  QList<NoteGroupNavigatorRow> _rows;
  QList<double> _tops;
  QList<int> _pickable;  // the rows a click or the keys can pick
  int _hover = -1;
  bool _manageDefault = false;
  bool _manageGroups = false;
};

// The group tree for picking a group: all notes (optional), the default
// group, every group in tree order with its note count and a manage button,
// and a button that creates a group. Rebuilds whenever the groups or the
// notes change. Its dialogs and menus come from NoteListActions.
class NoteGroupNavigator final : public QWidget {
  Q_OBJECT

 public:
  NoteGroupNavigator(Engine& engine, const QString& title, bool allowAll, QWidget* parent = nullptr);

  void setSelected(const std::optional<QString>& uuid);
  [[nodiscard]] const std::optional<QString>& selected() const { return _selected; }
  std::function<void(const std::optional<QString>& uuid)> onSelected;

  [[nodiscard]] NoteGroupNavigatorList* list() const { return _list; }
  [[nodiscard]] OvAppBarActionButton* createButton() const { return _create; }
  void rebuild();

 private:
  void select(const std::optional<QString>& uuid);
  void manage(int index, const QPoint& globalPos);

  Engine& _engine;
  bool _allowAll;
  std::optional<QString> _selected;
  NoteGroupNavigatorList* _list;
  QLabel* _title;
  OvAppBarActionButton* _create = nullptr;
};
