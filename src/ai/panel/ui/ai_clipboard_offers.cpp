#include "ai/panel/ui/ai_clipboard_offers.h"

#include "ai/local/content_detection_manager.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/ai_inputbar_widget.h"
#include "capture/ocr_manager.h"
#include "common/ui/common_dialog.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "user/ui/account_panel_kit.h"
#include "utils/log.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>

namespace AiClipboard {

namespace {

constexpr int kOfferPreviewUnits = 200;

QString clipText(const char* text) { return QString::fromUtf8(text); }

}  // namespace

QByteArray pngBytes(const QClipboard* clipboard) {
  if (!clipboard) return {};
  const QMimeData* data = clipboard->mimeData();
  if (!data) return {};
  if (data->hasFormat(QStringLiteral("image/png"))) {
    const QByteArray png = data->data(QStringLiteral("image/png"));
    if (!png.isEmpty()) return png;
  }
  if (!data->hasImage()) return {};
  const QImage image = clipboard->image();
  if (image.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return png;
}

std::optional<QString> writeTempPng(Engine& engine, const QString& prefix, const QByteArray& png, QString* error) {
  const QString path = QDir(engine.get<OcrManager>().privateTempDir())
                           .filePath(prefix + QString::number(engine.clock().nowMillis()) + QStringLiteral(".png"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(png) != png.size()) {
    if (error) *error = file.errorString();
    file.remove();
    return std::nullopt;
  }
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return path;
}

Offers::~Offers() {
  if (!_unansweredFile->isEmpty()) QFile::remove(*_unansweredFile);
}

OvModalDialog* Offers::openQuestion() const { return _question.data(); }

void Offers::checkClipboardContent() {
  const auto& settings = _engine.get<SettingsManager>();
  if (settings.get(Setting::autoWatchScreenshot) && detectClipboardImage()) return;
  if (settings.get(Setting::autoWatchClipboard)) detectClipboardText();
}

bool Offers::detectClipboardImage() {
  const QByteArray png = pngBytes(QGuiApplication::clipboard());
  if (png.isEmpty()) return false;
  auto& detection = _engine.get<ContentDetectionManager>();
  if (detection.isClipboardImageAlreadyPrompted(png.size())) {
    logLine(QStringLiteral("detectClipboardImage: same image already prompted, skip"));
    return true;
  }
  QString error;
  const std::optional<QString> path = writeTempPng(_engine, QStringLiteral("clipboard_image_"), png, &error);
  if (!path) {
    logLine(QStringLiteral("detectClipboardImage error: ") + error + QLatin1Char('\n'));
    return false;
  }
  detection.markClipboardImagePrompted(png.size());
  if (!_panel) {
    QFile::remove(*path);
    return true;
  }
  Engine* engine = &_engine;
  *_unansweredFile = *path;
  _question = account_ui::askYesNo(_engine, _panel, clipText("检测到剪贴板图片"), clipText("是否使用剪贴板中的图片？"),
                                   clipText("忽略"), clipText("使用"),
                                   [engine, file = *path, unanswered = _unansweredFile](bool use) {
                                     unanswered->clear();
                                     if (use) engine->get<AiPanelSession>().addPickedImage(file, true);
                                     else if (QFile::exists(file)) QFile::remove(file);
                                   });
  return true;
}

bool Offers::detectClipboardText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QString text = clipboard ? clipboard->text().trimmed() : QString();
  if (text.isEmpty()) return false;
  auto& session = _engine.get<AiPanelSession>();
  if (text == session.inputText()) return true;
  auto& detection = _engine.get<ContentDetectionManager>();
  if (detection.isClipboardTextAlreadyPrompted(text)) {
    logLine(QStringLiteral("detectClipboardText: already prompted, skip"));
    return true;
  }
  detection.markClipboardTextPrompted(text);
  if (!_panel) return true;
  const QString preview =
      text.size() > kOfferPreviewUnits ? text.left(kOfferPreviewUnits) + clipText("...（文本过长，已截断）") : text;
  Engine* engine = &_engine;
  _question = account_ui::askYesNo(_engine, _panel, clipText("检测到剪贴板文本"), preview, clipText("忽略"),
                                   clipText("填入输入框"), [engine, text, panel = _panel](bool fill) {
                                     if (!fill) return;
                                     engine->get<AiPanelSession>().setInputText(text);
                                     if (auto* input = panel ? panel->findChild<AiPanelInputEdit*>() : nullptr)
                                       input->moveCursor(QTextCursor::End);
                                   });
  // The copied text is shown as it is, never read as markup.
  for (QLabel* label : _question->findChildren<QLabel*>())
    if (label->text() == preview) label->setTextFormat(Qt::PlainText);
  return true;
}

}  // namespace AiClipboard
