#pragma once

#include <QFrame>
#include <QTextEdit>

class AiPanelSession;
class Engine;
class QMenu;
class QPushButton;
class QToolButton;

// The input of the assistant panel: Enter sends; Shift+Enter, Control+Enter
// and the keypad's Enter break the line. Control+V also offers the clipboard's
// picture (the text paste is the field's own).
// Its lines stand one and a half times the font's line height apart.
class AiPanelInputEdit final : public QTextEdit {
  Q_OBJECT

 public:
  explicit AiPanelInputEdit(QWidget* parent = nullptr);

  // The lines of the question as laid out, at least one.
  [[nodiscard]] int lineCount() const;

 Q_SIGNALS:
  void sendRequested();
  void imagePasteRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // A text put in afresh starts with plain paragraphs: each takes the line height again.
  void keepLineHeight();
  bool _formatting = false;
};

// The bar at the foot of the assistant panel: voice, the question (one to three
// lines high, then scrolling), the picture menu ("截屏识别", "本地图片") and the
// send or stop control, hidden while there is nothing to send and nothing runs.
// It follows and calls the engine's AiPanelSession, which outlives it.
class InputBarWidget final : public QFrame {
  Q_OBJECT

 public:
  InputBarWidget(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] AiPanelInputEdit* input() const { return _input; }
  [[nodiscard]] QPushButton* sendButton() const { return _send; }
  [[nodiscard]] QToolButton* voiceButton() const { return _voice; }
  [[nodiscard]] QToolButton* imageButton() const { return _image; }
  [[nodiscard]] QMenu* imageMenu() const { return _menu; }

  // "截屏识别": the app's window steps aside (minimised, until its state says so
  // or 500 ms passed), the desktop's capture tool runs, the window comes back and
  // the capture joins the pending pictures; "未截取到图片" when there is none.
  void captureScreen();
  // "本地图片": the user's own file from the picture chooser (never deleted by the app).
  void pickLocalImage();
  // Control+V: the clipboard's picture as a new "pasted_image_" file, if it holds one.
  void pasteImage();

 private:
  void takeSessionInput(const QString& text);
  void showSendControl();
  void fitInputHeight();

  Engine& _engine;
  AiPanelSession& _session;
  QToolButton* _voice = nullptr;
  AiPanelInputEdit* _input = nullptr;
  QToolButton* _image = nullptr;
  QMenu* _menu = nullptr;
  QPushButton* _send = nullptr;
  bool _echo = false;  // the input is being set from the session
};
