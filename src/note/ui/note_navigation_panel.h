#pragma once

#include "note/note_list_layout.h"
#include "note/note_list_state.h"
#include "note/ui/note_rows_accessible.h"

#include <QAbstractScrollArea>
#include <memory>
#include <QWidget>

#include <functional>

class Engine;
class OvAppBarActionButton;

// The rows of the navigation panel in one painted scroll area: the views, the
// group tree (rows reorder by dragging, a "more" button shows on hover or
// focus) and the tag chips of the current scope.
class TagChipLooks;

class NoteNavigationList final : public QAbstractScrollArea, public NoteAccessibleRows {
  Q_OBJECT

 public:
  explicit NoteNavigationList(Engine& engine, QWidget* parent = nullptr);
  ~NoteNavigationList() override;

  void setEntries(NoteNavigationEntries entries);
  [[nodiscard]] const NoteNavigationEntries& entries() const { return _entries; }
  [[nodiscard]] const NoteNavigationLayout::Result& layoutResult() const { return _layout; }
  [[nodiscard]] QRectF rowRect(int row) const;  // viewport coordinates
  [[nodiscard]] QRectF chipRect(int chip) const;
  [[nodiscard]] QRectF groupMenuButton(int groupIndex) const;
  [[nodiscard]] int rowOfGroup(int groupIndex) const;
  [[nodiscard]] bool groupsExpanded() const { return _groupsExpanded; }
  [[nodiscard]] bool tagsExpanded() const { return _tagsExpanded; }
  [[nodiscard]] bool showAllTags() const { return _showAllTags; }
  // How far tag chip `chip` shows as selected now (0 … 1).
  [[nodiscard]] double shownTagSelection(int chip) const;
  void toggleSection(int section);
  void toggleShowAllTags();

  // Screen readers: the views, the groups and the tags shown, in that order.
  [[nodiscard]] int accessibleRowCount() const override;
  [[nodiscard]] QString accessibleRowName(int row) const override;
  [[nodiscard]] bool accessibleRowSelected(int row) const override;
  [[nodiscard]] QRect accessibleRowRect(int row) const override;
  void accessibleRowPress(int row) override;

  std::function<void(const NoteNavigationItem&)> onTap;
  std::function<void(const NoteNavigationItem&, const QPoint& globalPos)> onGroupMenu;
  std::function<void()> onCreateGroup;
  // (old index, new index) among the draggable group rows (all but the default group).
  std::function<void(int from, int to)> onReorderGroups;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;

 private:
  void relayout();
  [[nodiscard]] QRectF addButtonRect() const;
  [[nodiscard]] QList<int> focusOrder() const;
  void activateRow(int row, const QPointF& pos);
  [[nodiscard]] int chipAt(const QPointF& viewportPos) const;
  // The item behind an accessible row and where it is drawn.
  [[nodiscard]] const NoteNavigationItem* accessibleItem(int row, QRectF* rect = nullptr) const;

  Engine& _engine;
  std::unique_ptr<TagChipLooks> _tagLooks;  // the tag chips' move between their two looks
  NoteNavigationEntries _entries;
  NoteNavigationLayout::Result _layout;
  bool _groupsExpanded = true;
  bool _tagsExpanded = true;
  bool _showAllTags = false;
  int _hoverRow = -1;
  int _focusRow = -1;
  int _pressRow = -1;
  QPointF _pressPos;
  int _dragGroup = -1;  // index into groups while a group row is dragged
  double _dragY = 0;
};

// The navigation column: the header "便签" with its menu, then the rows.
class NoteNavigationPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit NoteNavigationPanel(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] NoteNavigationList* list() const { return _list; }
  [[nodiscard]] OvAppBarActionButton* moreButton() const { return _more; }
  std::function<void()> onManageGroups;
  std::function<void()> onBatchOrganize;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  NoteNavigationList* _list;
  OvAppBarActionButton* _more;
};
