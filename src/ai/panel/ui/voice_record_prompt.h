#pragma once

#include <QWidget>

#include <functional>

class Engine;
class OvButton;
class QLabel;
class QVariantAnimation;

// What the recording dialog shows: a card 280 wide with the state's icon, the
// status ("正在录音", "录音已结束", "录音启动失败"), the seconds, a waveform that
// follows an animation (not the sound) and the buttons "完成" (while recording)
// and "取消". Windows are never narrower than the desktop card needs, so there
// is no full-window overlay.
class VoiceRecordPrompt final : public QWidget {
  Q_OBJECT

 public:
  VoiceRecordPrompt(Engine& engine, QWidget* parent = nullptr);

  void setState(bool isRecording, bool startFailed, int seconds);
  [[nodiscard]] QString statusText() const;
  [[nodiscard]] OvButton* completeButton() const { return _complete; }
  [[nodiscard]] OvButton* cancelButton() const { return _cancel; }

  std::function<void()> onComplete;
  std::function<void()> onCancel;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  [[nodiscard]] QColor accentColor() const;

  Engine& _engine;
  bool _isRecording = false;
  bool _startFailed = false;
  QLabel* _icon = nullptr;
  QLabel* _status = nullptr;
  QLabel* _duration = nullptr;
  QWidget* _wave = nullptr;
  OvButton* _complete = nullptr;
  OvButton* _cancel = nullptr;
  QVariantAnimation* _waveCtrl = nullptr;  // 0 → 1 in 960 ms and back, for as long as the prompt lives
};
