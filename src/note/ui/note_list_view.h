#pragma once

#include "note/note_list_layout.h"
#include "note/note_manager.h"
#include "note/ui/note_rows_accessible.h"

#include <QAbstractScrollArea>
#include <QTimer>

#include <functional>

class Engine;
class ItemViewKeys;
class NoteListState;
class QPainter;

// The small page-with-folded-corner icon of the compact list, stroked in one colour.
void paintNoteDocumentIcon(QPainter& painter, const QRectF& rect, const QColor& color);

// The notes of the list pane in one painted scroll area: summary cards, compact
// title rows or a two-column grid of cards. Paints only what is in view; a tap
// (or a long press and a secondary click) reaches the owner through the callbacks.
class OvRowFades;

class NoteListView final : public QAbstractScrollArea, public NoteAccessibleRows {
  Q_OBJECT

 public:
  NoteListView(Engine& engine, const NoteListState& state, QWidget* parent = nullptr);

  void setNotes(QList<NotePtr> notes, NoteListLayout::Mode mode, int previewLines);
  [[nodiscard]] const QList<NotePtr>& notes() const { return _notes; }
  [[nodiscard]] NoteListLayout::Mode mode() const { return _mode; }
  [[nodiscard]] QRectF entryRect(int index) const;  // viewport coordinates
  [[nodiscard]] int indexAt(const QPointF& viewportPos) const;
  [[nodiscard]] bool gridCompact() const;
  // A row's background tint is still fading toward its state.
  [[nodiscard]] bool tintsMoving() const;

  // Screen readers: one item per note, selected when highlighted.
  [[nodiscard]] int accessibleRowCount() const override { return int(_notes.size()); }
  [[nodiscard]] QString accessibleRowName(int row) const override;
  [[nodiscard]] bool accessibleRowSelected(int row) const override;
  [[nodiscard]] QRect accessibleRowRect(int row) const override { return entryRect(row).toRect(); }
  void accessibleRowPress(int row) override;

  std::function<void(const NoteItem& note)> onTap;
  std::function<void(const NoteItem& note, const QPoint& globalPos)> onContextMenu;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void relayout();
  void paintSummary(QPainter& p, const NoteItem& note, const QRectF& r, bool highlighted, bool hovered);
  // How far each background tint of a compact row is on (0 to 1): they fade as the state changes.
  struct RowTints {
    double selected = 0;
    double hovered = 0;
    double keyed = 0;
  };
  void paintCompact(QPainter& p, const NoteItem& note, const QRectF& r, bool highlighted, const RowTints& tints);
  void paintGrid(QPainter& p, const NoteItem& note, const QRectF& r, bool highlighted, bool hovered, bool compact);
  double paintMetadata(QPainter& p, const NoteItem& note, const QString& plain, QPointF at, double width,
                       const QColor& accent, const QColor& muted, bool gridFooter);
  void paintCheckBox(QPainter& p, const QRectF& box, bool checked);

  Engine& _engine;
  const NoteListState& _state;
  QList<NotePtr> _notes;
  QList<int> _excerptLines;
  NoteListLayout::Mode _mode = NoteListLayout::Mode::summary;
  int _previewLines = 2;
  QList<double> _tops;
  int _hover = -1;
  OvRowFades* _tints = nullptr;
  ItemViewKeys* _keys = nullptr;
  int _pressed = -1;
  QPoint _pressPos;
  QTimer _longPress;
  bool _longPressed = false;
};
