#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

class Engine;
class QScrollArea;

// One tool of the launcher: Material icon name, label, accent colour, action.
struct ToolEntry {
  QString icon;
  QString label;
  QColor accent;
  std::function<void()> action;
};

// One cell of the tools grid: a tinted tile with the icon over a one-line label.
class ToolCell final : public QAbstractButton {
  Q_OBJECT

 public:
  ToolCell(Engine& engine, ToolEntry entry, QWidget* parent = nullptr);
  [[nodiscard]] const ToolEntry& entry() const { return _entry; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  Engine& _engine;
  ToolEntry _entry;
  bool _hovered = false;
};

// The tools popover's content: the entries in a grid of four columns, cells of
// width-to-height 1.02, 6 px between rows and 8 between columns, inside 14 px
// padding; it scrolls (with a scroll bar) only when the grid gets less than 342 px.
class ToolsPopoverBody final : public QWidget {
  Q_OBJECT

 public:
  ToolsPopoverBody(Engine& engine, QList<ToolEntry> entries, QWidget* parent = nullptr);
  [[nodiscard]] QList<ToolCell*> cells() const { return _cells; }
  [[nodiscard]] bool scrolls() const;
  static constexpr int scrollThreshold = 342;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void layoutGrid();

  Engine& _engine;
  QScrollArea* _scroll;
  QWidget* _grid;
  QList<ToolCell*> _cells;
};

// The popover's height for a window height: (h − 32) clamped to 260 … 430.
[[nodiscard]] int toolsPopoverHeight(int windowHeight);

// Where the tool of an id stands in the popover (left to right, top to bottom);
// a tool the table does not name comes after those it names.
[[nodiscard]] int toolsPopoverRank(const QString& toolId);
