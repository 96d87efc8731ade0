#pragma once

#include "common/ui/ov_widget.h"
#include "cycle/core/cycle_statistics.h"

#include <QWidget>

#include <functional>
#include <optional>

class CycleManager;
class OvButton;
class QFrame;
class QLabel;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

// The line chart of recent cycle or period lengths with their average.
class CycleLengthChart final : public OvWidget {
  Q_OBJECT

 public:
  CycleLengthChart(Engine& engine, QWidget* parent = nullptr);
  void setSamples(const QList<CycleSample>& samples, bool bleeding);
  QSize sizeHint() const override { return {420, 200}; }
  // Where sample `index` with `value` days is drawn.
  [[nodiscard]] QPointF pointFor(double index, double value) const;
  // The hover text of the point under `pos`: its start key, a line break and its days; none off the points.
  [[nodiscard]] std::optional<QString> tooltipAt(const QPointF& pos) const;
  // What the chart draws at this moment: each point's value, the y range and the x of the last point.
  struct Drawn {
    QList<double> values;
    double bottom = 0;
    double top = 1;
    double lastX = 1;
    bool operator==(const Drawn&) const = default;
  };
  [[nodiscard]] Drawn drawn() const;
  // Moves from what a chart of the same key drew to these samples over 180 ms,
  // linear; at once when animations are off.
  void continueFrom(const Drawn& from);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  [[nodiscard]] QRectF plotRect() const;
  [[nodiscard]] Drawn target() const;
  QList<CycleSample> _samples;
  bool _bleeding = false;
  Drawn _from;
  double _progress = 1;  // 1: the samples as they are
  QVariantAnimation* _change = nullptr;
};

// A donut of day counts per level (1 … 5), its sections in the level colours.
class CycleLevelDonut final : public OvWidget {
  Q_OBJECT

 public:
  CycleLevelDonut(Engine& engine, bool flow, QList<std::pair<int, int>> counts, int reported, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {96, 96}; }
  // Level colour: the surface blended toward the accent by 0.25 + 0.15 × level.
  [[nodiscard]] static QColor levelColor(const QColor& surface, const QColor& accent, int level);
  // The sections drawn at this moment: level and size, levels ascending.
  [[nodiscard]] QList<std::pair<int, double>> drawn() const;
  // Moves from the sections a donut of the same key drew to these counts over
  // 180 ms, linear; at once when animations are off.
  void continueFrom(const QList<std::pair<int, double>>& from);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _flow;
  QList<std::pair<int, int>> _counts;
  int _reported;
  QList<std::pair<int, double>> _from;
  double _progress = 1;
  QVariantAnimation* _change = nullptr;
};

// One row of a distribution's legend: the level's colour dot, its glyph in the
// measure's accent, its label and its day count (read as "label，n 天").
class CycleLevelLegendRow final : public OvWidget {
  Q_OBJECT

 public:
  CycleLevelLegendRow(Engine& engine, bool flow, int level, int days, QColor dot, QColor accent, QColor ink,
                      QWidget* parent = nullptr);
  QSize sizeHint() const override;
  [[nodiscard]] bool flow() const { return _flow; }
  [[nodiscard]] int level() const { return _level; }
  [[nodiscard]] QRectF glyphRect() const { return QRectF(14, height() / 2.0 - 7, 14, 14); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _flow;
  int _level;
  QString _text;
  QColor _dot, _accent, _ink;
};

// The history of periods, newest first: one painted list instead of a widget
// per row, so a long history costs only the rows in view. Each row shows the
// period's span and a subtitle, and a "修改" and a "删除" text button; a click
// on the row also edits.
class CycleHistoryList final : public OvWidget {
  Q_OBJECT

 public:
  struct Row {
    CyclePeriod period;
    QString title;
    QString subtitle;  // up to three lines
  };
  explicit CycleHistoryList(Engine& engine, QWidget* parent = nullptr);
  void setRows(QList<Row> rows);
  [[nodiscard]] qsizetype rowCount() const { return _rows.size(); }
  // Where row `i` and its buttons are, for the current width.
  [[nodiscard]] QRect rowRect(qsizetype i) const;
  [[nodiscard]] QRect editRect(qsizetype i) const;
  [[nodiscard]] QRect deleteRect(qsizetype i) const;
  // What a screen reader gets of row `i`: its span and subtitle as one name,
  // the row's press (edit, as a click) and the two buttons as named actions.
  [[nodiscard]] QString accessibleRowName(qsizetype i) const;
  [[nodiscard]] static QStringList accessibleRowActions();
  void doAccessibleRowAction(qsizetype i, const QString& action);
  [[nodiscard]] qsizetype currentRow() const { return _current; }
  std::function<void(const CyclePeriod&)> onEditPeriod;
  std::function<void(const CyclePeriod&)> onDeletePeriod;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return {200, 0}; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // Up and Down pick a row, Return edits it and Delete deletes it.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  enum class Part { none, row, edit, remove };
  struct Hit {
    qsizetype row = -1;
    Part part = Part::none;
    bool operator==(const Hit&) const = default;
  };
  // Row tops and heights for `width` (cached for the last width asked).
  void layoutFor(int width) const;
  [[nodiscard]] Hit hitAt(const QPoint& pos) const;
  [[nodiscard]] QRect buttonRect(qsizetype i, bool remove) const;
  [[nodiscard]] QString subtitleShown(const QString& text, int width) const;
  // Tells assistive technology which row the keyboard is on.
  void announceCurrent();

  QList<Row> _rows;
  Hit _hover;
  qsizetype _current = 0;  // the row the keyboard acts on
  mutable int _layoutWidth = -1;
  mutable QList<int> _tops;
  mutable QList<int> _heights;
  mutable QList<QString> _subtitles;  // as shown at the layout width
};

// "记录与统计": the summary of recorded periods, the chart of their changes, the
// last 90 days of day records and the list of periods with edit and delete.
class CycleStatisticsPage final : public QWidget {
  Q_OBJECT

 public:
  // `inDialog`: its own title row with a close button, for the desktop dialog;
  // otherwise a pushed page with a back button.
  explicit CycleStatisticsPage(Engine& engine, bool inDialog = false, QWidget* parent = nullptr);

  [[nodiscard]] bool showBleeding() const { return _showBleeding; }
  void setShowBleeding(bool bleeding);
  void deletePeriod(const CyclePeriod& period);
  void editPeriod(std::optional<CyclePeriod> period);
  [[nodiscard]] QStringList overviewTexts() const;
  // The overview's metric tiles as shown, each "label|value|caption".
  [[nodiscard]] QStringList metricTexts() const;
  [[nodiscard]] int historyRows() const;
  [[nodiscard]] CycleHistoryList* historyList() const { return _history; }
  // The title bar's "经期记录": brings the history heading to the top of the view.
  [[nodiscard]] OvButton* historyAction() const { return _historyAction; }
  void showHistory();
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  [[nodiscard]] QWidget* historyHeading() const { return _historyHeading; }

 private:
  void rebuild();
  // One tile of the overview: icon and label, the value, a caption. A prominent
  // tile shows its value large in the accent colour.
  QFrame* metric(const QString& label, const QString& value, const QString& icon, const QString& caption,
                 bool prominent = true);
  void run(std::function<void(std::function<void(std::optional<CycleError>)> done)> operation);

  Engine& _engine;
  CycleManager& _manager;
  bool _showBleeding = false;
  bool _busy = false;
  int _visibleCount = 20;
  QString _account;  // the account shown, to tell a switch from other changes
  QWidget* _body = nullptr;
  QVBoxLayout* _column = nullptr;
  QScrollArea* _scroll = nullptr;
  OvButton* _historyAction = nullptr;
  QWidget* _historyHeading = nullptr;
  QList<QFrame*> _metrics;
  QStringList _overview;
  int _rows = 0;
  CycleHistoryList* _history = nullptr;
};
