#pragma once

#include "utils/json.h"

#include <QImage>
#include <QWidget>

class Engine;
class OvModalDialog;

// A picture the user sent, in the conversation: drawn with rounded corners at
// most 220 px wide (its own width when smaller), from a copy decoded at most
// 440 px wide off the UI thread and kept for the rows made again while
// scrolling. A press shows the picture whole, zoomable and movable.
class AiImageMessageView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int maxWidth = 220;
  static constexpr int decodeWidth = 440;

  // `extra` is the message's: "imagePath", "imageWidth", "imageHeight".
  AiImageMessageView(Engine& engine, const Json& extra, QWidget* parent = nullptr);

  // The width shown for a message's "imageWidth" (220 when absent or not positive).
  [[nodiscard]] static int displayWidth(const Json& extra);
  // The decoded copy; null until it is read, or when the file does not read.
  [[nodiscard]] const QImage& picture() const { return _picture; }
  // What a press does: the picture whole over the window.
  OvModalDialog* openPreview();

 Q_SIGNALS:
  void pictureReady();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Engine& _engine;
  QString _path;
  QImage _picture;
};
