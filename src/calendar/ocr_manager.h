#pragma once

#include "utils/json.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class Engine;

// Screen captures for text recognition.
class OcrManager final : public QObject {
  Q_OBJECT

 public:
  explicit OcrManager(Engine& engine);

  // Lets the user pick a screen region with the desktop's capture tool into a
  // temporary PNG ("ai_ocr_capture_<ms>.png"), then waits up to 5 × 500 ms for the
  // file. Gives {"imagePath", "imageWidth", "imageHeight", "isTemp": true}, or
  // nothing when no image appeared.
  void captureScreenImage(std::function<void(std::optional<Json>)> done);

  // The region-capture commands tried in order; the output path replaces "%1".
  QList<QStringList> captureCommands;

 private:
  void waitForFile(const QString& path, int attemptsLeft, std::function<void(std::optional<Json>)> done);
  Engine& _engine;
};
