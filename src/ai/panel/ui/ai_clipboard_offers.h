#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class Engine;
class OvModalDialog;
class QClipboard;

// What the assistant panel takes from the clipboard: the offers it makes when it
// opens (a picture or a text, each behind its own setting, never the same twice
// in a run) and the picture pasted into its input.
namespace AiClipboard {

// The clipboard's picture as PNG bytes: its "image/png" data as it is, else its
// image encoded as PNG; empty when it holds none.
[[nodiscard]] QByteArray pngBytes(const QClipboard* clipboard);

// Writes `png` to "<prefix><ms>.png" in the captures' private folder; none when
// the file cannot be written, with the reason in `error`.
[[nodiscard]] std::optional<QString> writeTempPng(Engine& engine, const QString& prefix, const QByteArray& png,
                                                  QString* error = nullptr);

// The offers of one panel opening, run once after its first frame.
class Offers final {
 public:
  Offers(Engine& engine, QWidget* panel) : _engine(engine), _panel(panel) {}
  // A picture offer left unanswered (the panel closed over it) deletes its file.
  ~Offers();
  Offers(const Offers&) = delete;
  Offers& operator=(const Offers&) = delete;

  // The picture offer when "自动监听截屏" is on; the text offer when
  // "自动监听剪贴板" is on and no picture was found.
  void checkClipboardContent();
  // True when the clipboard held a picture (offered, or skipped as offered before).
  bool detectClipboardImage();
  // True when a text was offered, or skipped as offered before or equal to the input.
  bool detectClipboardText();

  // The question showing, while it shows (tests answer it).
  [[nodiscard]] OvModalDialog* openQuestion() const;

 private:
  Engine& _engine;
  QPointer<QWidget> _panel;
  QPointer<OvModalDialog> _question;
  std::shared_ptr<QString> _unansweredFile = std::make_shared<QString>();
};

}  // namespace AiClipboard
