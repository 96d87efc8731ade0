#pragma once

#include <QTimer>
#include <QWidget>

class AiPanelSession;
class Engine;
class OvModalDialog;
class VoiceRecordPrompt;

// Records one spoken question in a modal dialog that a click beside it does not
// close. The recorder starts as the dialog opens; the dialog counts whole
// seconds with its own timer. "完成" or Enter (while recording) hands the
// recording and its seconds to the conversation; "取消" or Escape ends it
// unsent and deletes the file. A dialog closed any other way, also while the
// recorder is still starting, leaves no recording running. The recording
// itself is the engine's AiPanelSession's, over AudioRecordManager.
class VoiceRecordDialog final : public QWidget {
  Q_OBJECT

 public:
  // Opens the dialog over the window of `context`.
  static OvModalDialog* open(Engine& engine, QWidget* context);

  VoiceRecordDialog(Engine& engine, QWidget* parent = nullptr);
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
};
