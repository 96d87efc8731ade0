#pragma once

#include "almanac/almanac_page_host.h"
#include "common/ui/painted_rows_accessible.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>

class Engine;
struct ColorScheme;
class EventManager;
class TodoManager;

// The almanac screen's tools card: eighteen shortcuts in three columns. Ten
// open their page over the almanac screen; the others open in the main window,
// and those the main window has not installed are left out.
class ToolsCard final : public QWidget {
  Q_OBJECT

 public:
  struct Tool {
    QString label;
    QString icon;  // of the app's Material icons
    QColor color;
    // The main window's tool key, or empty for a page opened here.
    QString mainWindowKey;
  };

  ToolsCard(Engine& engine, EventManager& events, TodoManager& todos, AlmanacPageHost host,
            std::function<void()> openShareManager, QWidget* parent = nullptr);

  [[nodiscard]] static const QList<Tool>& tools();
  // The indexes into `tools()` of the tiles shown, in grid order.
  [[nodiscard]] const QList<int>& shownTools() const { return _shown; }
  // The tiles shown of an engine: every tool but the main window's uninstalled ones.
  [[nodiscard]] static QList<int> offeredTools(Engine& engine);
  // Spacing, tile aspect and icon size at an available width.
  struct GridMetrics {
    double spacing;
    double aspect;
    double iconSize;
  };
  [[nodiscard]] static GridMetrics metricsFor(double availableWidth);
  // A tool's colour as its icon shows it (mixed 16 % toward the text in the dark),
  // and its square: that colour at 22 % (dark) or 12 % (light) over the surface.
  [[nodiscard]] static QColor inkOf(const ColorScheme& scheme, const QColor& toolColor);
  [[nodiscard]] static QColor squareTint(const ColorScheme& scheme, const QColor& toolColor);
  // The tile of `tools()[index]`; empty when that tool is not shown.
  [[nodiscard]] QRectF tileRect(int index) const;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override { return {336, heightForWidth(336)}; }

  void activate(int index);

  // A screen reader hears each tile as a button named by its label.
  static constexpr QAccessible::Role accessibleRole = QAccessible::Grouping;
  [[nodiscard]] QWidget* accessibleSurface() const { return const_cast<ToolsCard*>(this); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void push(QWidget* page);

  Engine& _engine;
  EventManager& _events;
  TodoManager& _todos;
  AlmanacPageHost _host;
  std::function<void()> _openShareManager;
  QList<int> _shown;
  int _hovered = -1;
};
