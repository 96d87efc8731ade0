#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class AiPanelSession;
class Engine;
class VoiceRecordPrompt;

// Records one spoken question in a modal layer over the assistant panel: the
// panel is a popup window, which would keep the keys from a dialog window of
// its own and close at a click in one. A click beside the card closes nothing.
// The recorder starts as the dialog opens; the dialog counts whole seconds
// with its own timer. "完成" or Enter (while recording) hands the recording and
// its seconds to the conversation; "取消" or Escape ends it unsent and deletes
// the file. A dialog closed any other way, also while the recorder is still
// starting, leaves no recording running. The recording itself is the engine's
// AiPanelSession's, over AudioRecordManager.
class VoiceRecordDialog final : public QWidget {
  Q_OBJECT

 public:
  // Opens the dialog over `panel`, covering it, with the keyboard focus.
  static VoiceRecordDialog* open(Engine& engine, QWidget* panel);

  VoiceRecordDialog(Engine& engine, QWidget* panel);
  ~VoiceRecordDialog() override;

  [[nodiscard]] bool isRecording() const { return _isRecording; }
  [[nodiscard]] bool startFailed() const { return _startFailed; }
  [[nodiscard]] int seconds() const { return _seconds; }
  [[nodiscard]] VoiceRecordPrompt* prompt() const { return _prompt; }

  // "完成": only while recording, and only once.
  void complete();
  // "取消": in any state.
  void cancel();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void refresh();
  void closeDialog();

  AiPanelSession& _session;
  VoiceRecordPrompt* _prompt = nullptr;
  QTimer _timer;              // the one-second tick
  bool _isRecording = false;  // the recorder started and was not stopped
  bool _startFailed = false;
  bool _owns = false;         // the session took this dialog's start: its recording is ours to end
  bool _ended = false;        // finished or cancelled
  int _seconds = 0;
  QPointer<QWidget> _focusBefore;  // where the keys go again when the dialog closes
};
