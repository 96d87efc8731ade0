#include "ai/panel/ui/voice_record_dialog.h"

#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/voice_record_prompt.h"
#include "common/ui/common_dialog.h"
#include "engine/engine.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

OvModalDialog* VoiceRecordDialog::open(Engine& engine, QWidget* context) {
  auto* content = new VoiceRecordDialog(engine);
  auto* dialog = new OvModalDialog(engine, context, content, {});
  dialog->setObjectName(QStringLiteral("voice_record_dialog"));
  dialog->setDismissible(false);
  dialog->setBarrierColor(Qt::transparent);
  dialog->open();
  content->setFocus();
  return dialog;
}

VoiceRecordDialog::VoiceRecordDialog(Engine& engine, QWidget* parent)
    : QWidget(parent), _session(engine.get<AiPanelSession>()) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  _prompt = new VoiceRecordPrompt(engine, this);
  col->addWidget(_prompt);
  _prompt->onComplete = [this] { complete(); };
  _prompt->onCancel = [this] { cancel(); };
  _timer.setInterval(1000);
  connect(&_timer, &QTimer::timeout, this, [this] {
    ++_seconds;
    refresh();
  });
  const QPointer<VoiceRecordDialog> self(this);
  _owns = _session.startVoiceRecording([self](bool started) {
    if (!self || self->_ended) return;
    if (started) {
      self->_isRecording = true;
      self->_seconds = 0;
      self->_timer.start();
    } else {
      self->_startFailed = true;
    }
    self->refresh();
  });
  _startFailed = !_owns;  // another recording runs
  refresh();
}

VoiceRecordDialog::~VoiceRecordDialog() {
  // Closed by other means: nothing is handed on, and a recording still starting is stopped once it starts.
  if (_owns && !_ended) _session.cancelVoiceRecording();
}

void VoiceRecordDialog::refresh() { _prompt->setState(_isRecording, _startFailed, _seconds); }

void VoiceRecordDialog::complete() {
  if (!_isRecording || _ended) return;
  _ended = true;
  _timer.stop();
  _isRecording = false;
  _session.finishVoiceRecording(_seconds);
  refresh();
  closeDialog();
}

void VoiceRecordDialog::cancel() {
  if (!_ended) {
    _ended = true;
    _timer.stop();
    _isRecording = false;
    if (_owns) _session.cancelVoiceRecording();
    refresh();
  }
  closeDialog();
}

void VoiceRecordDialog::closeDialog() {
  if (OvModalDialog* dialog = OvModalDialog::of(this)) dialog->closeWith(std::nullopt);
}

void VoiceRecordDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!event->isAutoRepeat()) complete();
      event->accept();
      return;
    case Qt::Key_Escape:
      cancel();
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}
