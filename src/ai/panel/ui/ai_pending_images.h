#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class AiPanelSession;
class Engine;
class OvModalDialog;
class QHBoxLayout;

// The pictures waiting for the next submission, above the input bar: one chip
// each ("已选图片" with a close mark), 34 high and 8 apart; hidden while there
// are none. The close mark takes the picture away (the app's own file with it);
// the rest of the chip shows the picture, zoomable and movable.
class AiSideScroller;

class AiPendingImageStrip final : public QWidget {
  Q_OBJECT

 public:
  AiPendingImageStrip(Engine& engine, QWidget* parent = nullptr);

  // Shows the picture of the chip at `position` (what a press on the chip does).
  OvModalDialog* preview(int position);

 private:
  void rebuild();

  Engine& _engine;
  AiPanelSession& _session;
  QHBoxLayout* _row = nullptr;
  AiSideScroller* _scroller = nullptr;
};

// The picture of the file `path` whole over the window of `over`, zoomable and
// movable (a press on a picture chip or on a sent picture).
OvModalDialog* openAiImagePreview(Engine& engine, QWidget* over, const QString& path);

// A picture shown whole at first: the wheel zooms around the pointer, a drag moves it.
class AiImagePreview final : public QWidget {
  Q_OBJECT

 public:
  AiImagePreview(const QPixmap& picture, QWidget* parent = nullptr);
  [[nodiscard]] double zoom() const { return _zoom; }
  [[nodiscard]] QSize sizeHint() const override { return _picture.isNull() ? QSize(240, 160) : _picture.size(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  [[nodiscard]] double fitScale() const;

  QPixmap _picture;
  double _zoom = 1;  // over the scale that fits the picture in
  QPointF _offset;   // of the picture's centre from the widget's
  QPointF _dragFrom;
};
