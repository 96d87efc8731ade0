#include "ai/panel/ui/ai_inputbar_widget.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "ai/entry/ai_floating_button.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/ai_clipboard_offers.h"
#include "ai/panel/ui/cards/ai_card_kit.h"
#include "app/theme/theme_provider.h"
#include "capture/ocr_manager.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/material_qicon.h"
#include "engine/engine.h"
#include "utils/log.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

AiPanelInputEdit::AiPanelInputEdit(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);  // a paste brings its text, never its markup or pictures
  connect(document(), &QTextDocument::contentsChanged, this, &AiPanelInputEdit::keepLineHeight);
  keepLineHeight();
}

void AiPanelInputEdit::keepLineHeight() {
  if (_formatting) return;
  bool set = true;
  for (QTextBlock b = document()->begin(); b.isValid() && set; b = b.next())
    set = b.blockFormat().lineHeightType() == QTextBlockFormat::ProportionalHeight && b.blockFormat().lineHeight() == 150;
  if (set) return;
  _formatting = true;
  QTextBlockFormat format;
  format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
  QTextCursor all(document());
  all.joinPreviousEditBlock();  // one undo step with the change that brought the text
  all.select(QTextCursor::Document);
  all.mergeBlockFormat(format);
  all.endEditBlock();
  _formatting = false;
}

int AiPanelInputEdit::lineCount() const {
  int lines = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
  return std::max(1, lines);
}

void AiPanelInputEdit::keyPressEvent(QKeyEvent* event) {
  const bool mainEnter = event->key() == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier);
  const bool breaksLine = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  if (mainEnter && !breaksLine) {
    if (!event->isAutoRepeat()) Q_EMIT sendRequested();
    event->accept();
    return;
  }
  if ((event->key() == Qt::Key_Return && (event->modifiers() & Qt::ControlModifier)) || event->key() == Qt::Key_Enter) {
    insertPlainText(QStringLiteral("\n"));  // Control+Enter and the keypad's Enter would otherwise do nothing
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_V && (event->modifiers() & Qt::ControlModifier) && !event->isAutoRepeat())
    Q_EMIT imagePasteRequested();
  QTextEdit::keyPressEvent(event);
}

namespace {

// The app's window under the panel: the panel's popover is a window of its own.
QWidget* aiBarAppWindow(QWidget* widget) {
  QWidget* top = widget->window();
  while (top->parentWidget()) top = top->parentWidget()->window();
  return top;
}

// Runs `then` once: when `window` reports itself minimised, or after 500 ms
// (window managers that never say so). Nothing when the window goes first.
class AiBarMinimisedWait final : public QObject {
 public:
  AiBarMinimisedWait(QWidget* window, std::function<void()> then) : QObject(window), _then(std::move(then)) {
    window->installEventFilter(this);
    QTimer::singleShot(500, this, [this] { finish(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange && static_cast<QWidget*>(watched)->isMinimized())
      QTimer::singleShot(0, this, [this] { finish(); });  // after the window has taken its new state
    return false;
  }

 private:
  void finish() {
    auto then = std::exchange(_then, nullptr);
    if (!then) return;
    deleteLater();
    then();
  }
  std::function<void()> _then;
};

}  // namespace

InputBarWidget::InputBarWidget(Engine& engine, QWidget* parent)
    : QFrame(parent), _engine(engine), _session(engine.get<AiPanelSession>()) {
  auto& themes = engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  setObjectName(QStringLiteral("ai_input_surface"));
  setStyleSheet(QStringLiteral("QFrame#ai_input_surface { background: %1; border: 1px solid %2; border-radius: 18px; }")
                    .arg(s.surfaceContainerHigh.name(), s.outlineVariant.name()));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 6, 4);
  row->setSpacing(2);
  const auto toolButton = [&](const QString& name, const QString& icon, const QString& tip) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setIcon(materialQIcon(icon, 20, s.primary));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(44, 44);  // the touch area a finger needs
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 22px; background: transparent; }"
                                         "QToolButton:hover { background: %1; }")
                              .arg(s.surfaceContainerHighest.name()));
    return button;
  };
  _voice = toolButton(QStringLiteral("ai_voice"), QStringLiteral("mic_outlined"), QStringLiteral("语音输入"));
  row->addWidget(_voice, 0, Qt::AlignBottom);

  _input = new AiPanelInputEdit(this);
  _input->setObjectName(QStringLiteral("ai_input"));
  _input->setPlaceholderText(QStringLiteral("输入任何问题"));
  _input->setFont(themes.font(14));
  _input->setFrameShape(QFrame::NoFrame);
  _input->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  styleOvScrollBars(engine, _input);
  _input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _input->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(s.onSurface.name()));
  row->addWidget(_input, 1, Qt::AlignVCenter);

  _image = toolButton(QStringLiteral("ai_image"), QStringLiteral("image_outlined"), QStringLiteral("图片"));
  _menu = new QMenu(this);
  _menu->setObjectName(QStringLiteral("ai_image_menu"));
  _menu->setFont(themes.font(13));
  // The popover is 160 by 100: two entries, each about half of it.
  _menu->setFixedSize(160, 100);
  _menu->setStyleSheet(QStringLiteral("QMenu { padding: 6px 0px; } QMenu::item { padding: 12px 16px 12px 38px; } QMenu::icon { left: 12px; }"));
  _menu->addAction(materialQIcon(QStringLiteral("content_cut"), 18, s.onSurface), QStringLiteral("截屏识别"), this,
                   [this] { captureScreen(); });
  _menu->addAction(materialQIcon(QStringLiteral("photo_library_outlined"), 18, s.onSurface), QStringLiteral("本地图片"),
                   this, [this] { pickLocalImage(); });
  connect(_image, &QToolButton::clicked, this, [this] {
    // Below the button where the window has room for it, else above it: the bar
    // sits at the window's foot.
    const int height = _menu->height();
    const int windowBottom = window()->mapToGlobal(QPoint(0, window()->height())).y();
    QPoint at = _image->mapToGlobal(QPoint(0, _image->height()));
    if (at.y() + height > windowBottom) at = _image->mapToGlobal(QPoint(0, -height));
    _menu->popup(at);
  });
  row->addWidget(_image, 0, Qt::AlignBottom);

  _send = new QPushButton(this);
  _send->setObjectName(QStringLiteral("ai_send"));
  _send->setFixedSize(44, 44);
  _send->setCursor(Qt::PointingHandCursor);
  _send->setIconSize(QSize(20, 20));
  _send->setFocusPolicy(Qt::NoFocus);
  _send->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; border-radius: 22px; border: none; }").arg(s.primary.name()));
  row->addWidget(_send, 0, Qt::AlignBottom);

  connect(_voice, &QToolButton::clicked, &_session, [this] { _session.handleVoiceInput(); });
  connect(_input, &AiPanelInputEdit::sendRequested, &_session, [this] { _session.submit(); });
  connect(_input, &AiPanelInputEdit::imagePasteRequested, this, &InputBarWidget::pasteImage);
  connect(_send, &QPushButton::clicked, this, [this] {
    if (_session.isSending()) _session.cancelCurrentTask();
    else _session.submit();
  });
  // The wrapping follows the field's width: its height follows the laid-out lines.
  connect(_input->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { fitInputHeight(); });
  connect(_input, &QTextEdit::textChanged, this, [this] {
    if (!_echo) _session.setInputText(_input->toPlainText());
    fitInputHeight();
    showSendControl();
  });
  connect(&_session, &AiPanelSession::inputTextChanged, this, &InputBarWidget::takeSessionInput);
  connect(&_session, &AiPanelSession::sendingChanged, this, &InputBarWidget::showSendControl);
  connect(&_session, &AiPanelSession::pendingImagesChanged, this, &InputBarWidget::showSendControl);

  takeSessionInput(_session.inputText());
  fitInputHeight();
  showSendControl();
}

void InputBarWidget::takeSessionInput(const QString& text) {
  if (_input->toPlainText() == text) return;
  // A text the session puts in (a hand-in, a retry, a cleared input) leaves the caret at its end,
  // ready for the user to go on typing.
  _echo = true;
  _input->setPlainText(text);
  _echo = false;
  QTextCursor cursor = _input->textCursor();
  cursor.movePosition(QTextCursor::End);
  _input->setTextCursor(cursor);
}

void InputBarWidget::showSendControl() {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const bool sending = _session.isSending();
  _send->setIcon(materialQIcon(sending ? QStringLiteral("stop") : QStringLiteral("arrow_upward"), 20, s.onPrimary));
  _send->setToolTip(sending ? QStringLiteral("停止") : QStringLiteral("发送"));
  _send->setProperty("stopControl", sending);
  _send->setVisible(sending || !_input->toPlainText().trimmed().isEmpty() || !_session.pendingImages().isEmpty());
  _voice->setEnabled(!sending);  // one request at a time: speech waits for the stop or the end
}

void InputBarWidget::fitInputHeight() {
  // One line at first, growing to three, then the field scrolls.
  QTextDocument* document = _input->document();
  const double laidOut = document->documentLayout()->documentSize().height();  // lays the lines out
  const int lines = _input->lineCount();
  const double margin = document->documentMargin();
  const double perLine = (laidOut - 2 * margin) / lines;
  const int height = int(std::ceil(std::min(lines, 3) * perLine + 2 * margin)) + 2 * _input->frameWidth();
  if (_input->height() != height) _input->setFixedHeight(height);
}

void InputBarWidget::captureScreen() {
  Engine* engine = &_engine;
  const QPointer<InputBarWidget> self(this);
  const QPointer<QWidget> window = aiBarAppWindow(this);
  const Qt::WindowStates before = window->windowState();
  new AiBarMinimisedWait(window, [engine, self, window, before] {
    engine->get<OcrManager>().captureScreenImage([engine, self, window, before](std::optional<Json> capture,
                                                                                QString error) {
      if (window) {
        window->setWindowState(before & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
      }
      QWidget* context = self ? static_cast<QWidget*>(self) : window.data();
      if (!error.isEmpty()) {
        AiCardKit::toast(*engine, context, QStringLiteral("截屏失败: ") + error);
        return;
      }
      if (!capture) {
        AiCardKit::toast(*engine, context, QStringLiteral("未截取到图片"));
        return;
      }
      // The panel may have closed while the window was away: the capture opens it again.
      auto& button = engine->get<AiFloatingButton>();
      if (self || button.isPopoverOpen()) engine->get<AiPanelSession>().addCapturedImage(*capture);
      else button.showAIPopover({}, {*capture});
    });
  });
  window->showMinimized();
}

void InputBarWidget::pickLocalImage() {
  Engine* engine = &_engine;
  const QPointer<InputBarWidget> self(this);
  // The chooser belongs to the app's window, not to the panel: the panel is a popup that the
  // first click beside it closes, and a chooser inside it would go with it. The picture opens
  // the panel again when it went meanwhile.
  _engine.get<FileDialogs>().choose(
      aiBarAppWindow(this),
      {.kind = FileKind::image,
       .title = QStringLiteral("选择图片"),
       .nameFilters = {QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.heic)")}},
      [engine, self](std::optional<QString> path) {
        if (!path) return;
        auto& button = engine->get<AiFloatingButton>();
        if (!self && !button.isPopoverOpen()) button.showAIPopover();
        engine->get<AiPanelSession>().addPickedImage(*path, false);
      });
}

void InputBarWidget::pasteImage() {
  const QByteArray png = AiClipboard::pngBytes(QGuiApplication::clipboard());
  if (png.isEmpty()) return;
  QString error;
  const std::optional<QString> path = AiClipboard::writeTempPng(_engine, QStringLiteral("pasted_image_"), png, &error);
  if (!path) {
    logLine(QStringLiteral("pasteboard paste image error: ") + error + QLatin1Char('\n'));
    return;
  }
  _session.addPickedImage(*path, true);
}
