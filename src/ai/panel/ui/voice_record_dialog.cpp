#include "ai/panel/ui/voice_record_dialog.h"

#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/voice_record_prompt.h"
#include "engine/engine.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

VoiceRecordDialog* VoiceRecordDialog::open(Engine& engine, QWidget* panel) {
  auto* dialog = new VoiceRecordDialog(engine, panel);
  dialog->_focusBefore = QApplication::focusWidget();
  dialog->show();
  dialog->raise();
  dialog->setFocus();
  return dialog;
}

VoiceRecordDialog::VoiceRecordDialog(Engine& engine, QWidget* panel)
    : QWidget(panel), _session(engine.get<AiPanelSession>()) {
  setObjectName(QStringLiteral("voice_record_dialog"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_NoMousePropagation);  // the panel under it takes no clicks
  setGeometry(panel->rect());
  panel->installEventFilter(this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  _prompt = new VoiceRecordPrompt(engine, this);
  col->addWidget(_prompt, 0, Qt::AlignCenter);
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
  // The focus goes back where it was, as it does when a dialog window closes (a
  // hidden focused widget would hand it on to the next control, as Tab does).
  if (QWidget* focus = QApplication::focusWidget(); focus == this || isAncestorOf(focus)) {
    if (_focusBefore && _focusBefore->isVisible()) _focusBefore->setFocus(Qt::ActiveWindowFocusReason);
    else focus->clearFocus();
  }
  hide();
  deleteLater();
}

bool VoiceRecordDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return false;
}

void VoiceRecordDialog::paintEvent(QPaintEvent*) {
  // The barrier is transparent: it takes the clicks, the conversation shows
  // behind the card as it was.
}

void VoiceRecordDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!event->isAutoRepeat()) complete();
      break;
    case Qt::Key_Escape:
      cancel();
      break;
    default:
      break;  // modal: no other key reaches the panel
  }
  event->accept();
}
