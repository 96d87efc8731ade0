#include "calendar/ocr_manager.h"

#include "engine/engine.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

OcrManager::OcrManager(Engine& engine) : _engine(engine) {
  captureCommands = {
      {QStringLiteral("gnome-screenshot"), QStringLiteral("-a"), QStringLiteral("-f"), QStringLiteral("%1")},
      {QStringLiteral("spectacle"), QStringLiteral("-b"), QStringLiteral("-n"), QStringLiteral("-r"),
       QStringLiteral("-o"), QStringLiteral("%1")},
      {QStringLiteral("maim"), QStringLiteral("-s"), QStringLiteral("%1")},
      {QStringLiteral("scrot"), QStringLiteral("-s"), QStringLiteral("%1")},
  };
}

void OcrManager::captureScreenImage(std::function<void(std::optional<Json>)> done) {
  const QString path = QDir::temp().filePath(QStringLiteral("ai_ocr_capture_%1.png").arg(_engine.clock().nowMillis()));
  for (const QStringList& command : captureCommands) {
    if (command.isEmpty() || QStandardPaths::findExecutable(command.first()).isEmpty()) continue;
    QStringList args = command.mid(1);
    for (auto& a : args) a.replace(QStringLiteral("%1"), path);
    auto* process = new QProcess(this);
    connect(process, &QProcess::finished, this, [this, process, path, done](int, QProcess::ExitStatus) {
      process->deleteLater();
      waitForFile(path, 5, done);
    });
    connect(process, &QProcess::errorOccurred, this, [process, done](QProcess::ProcessError error) {
      if (error != QProcess::FailedToStart) return;
      process->deleteLater();
      done(std::nullopt);
    });
    process->start(command.first(), args);
    return;
  }
  logLine(QStringLiteral("[OCR] 没有可用的截图工具"));
  QTimer::singleShot(0, this, [done] { done(std::nullopt); });
}

void OcrManager::waitForFile(const QString& path, int attemptsLeft, std::function<void(std::optional<Json>)> done) {
  const QFileInfo info(path);
  if (info.exists() && info.size() > 0) {
    const QSize size = QImageReader(path).size();
    done(Json{{"imagePath", path}, {"imageWidth", size.width()}, {"imageHeight", size.height()}, {"isTemp", true}});
    return;
  }
  if (attemptsLeft <= 0) {
    done(std::nullopt);
    return;
  }
  QTimer::singleShot(500, this, [this, path, attemptsLeft, done] { waitForFile(path, attemptsLeft - 1, done); });
}
