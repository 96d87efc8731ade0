#pragma once

#include "common/ui/ov_widget.h"
#include "common/ui/release_velocity.h"
#include "picker/wheel_column_geometry.h"

#include <QStringList>
#include <QVariantAnimation>

#include <functional>

// One scrolling wheel of a picker: entries 30 tall, the centred one at full
// strength and its neighbours faded, always coming to rest on a whole entry.
// It reports every entry that passes the centre, also while coasting.
class WheelColumn final : public OvWidget {
  Q_OBJECT

 public:
  WheelColumn(Engine& engine, WheelColumnController& controller, QStringList entries,
              std::function<void(int)> onChanged, QString suffix = {}, QWidget* parent = nullptr);
  ~WheelColumn() override;

  // New texts (another month's days): the entries are rebuilt, the position kept
  // within them; nothing is reported.
  void setEntries(const QStringList& entries);
  [[nodiscard]] const QStringList& entries() const { return _entries; }
  [[nodiscard]] int centredIndex() const { return WheelColumnGeometry::indexAt(_offset, int(_entries.size())); }
  [[nodiscard]] double offset() const { return _offset; }
  // Rest on `index`, animated like a tap on it.
  void animateToIndex(int index);
  [[nodiscard]] bool isMoving() const { return _settle.state() == QAbstractAnimation::Running; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void setOffset(double offset);
  void jumpTo(int index);
  void settleTo(int index, int durationMs);

  WheelColumnController& _controller;
  QStringList _entries;
  std::function<void(int)> _onChanged;
  QString _suffix;
  double _offset = 0;
  int _reported = -1;
  QVariantAnimation _settle;
  bool _dragging = false;
  bool _dragMoved = false;
  double _pressY = 0;
  double _pressOffset = 0;
  ReleaseVelocity _velocity;  // of the pointer's y: the offset moves the other way
};

// The builder the pickers use for their columns.
WheelColumn* commonPickerBuildListView(Engine& engine, WheelColumnController& controller, const QStringList& entries,
                                       std::function<void(int)> onChanged, const QString& suffix = {});
