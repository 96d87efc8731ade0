#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

class AiMessageListView;
class AiPanelSession;
class Engine;
class QPushButton;
class QStackedWidget;

// The input of the assistant panel: Enter sends; Shift+Enter, Control+Enter
// and the keypad's Enter break the line.
class AiPanelInputEdit final : public QPlainTextEdit {
  Q_OBJECT

 public:
  using QPlainTextEdit::QPlainTextEdit;

 Q_SIGNALS:
  void sendRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The assistant panel: the welcome screen with its capability cards and quick
// chips while the conversation is empty, else the chat header and the message
// list; the input bar below. It owns only its widgets: it shows the engine's
// AiPanelSession and calls it, so a submission outlives the panel and a panel
// opened again shows it running.
class AIPlannerPopover final : public QWidget {
  Q_OBJECT

 public:
  explicit AIPlannerPopover(Engine& engine, QWidget* parent = nullptr);
  ~AIPlannerPopover() override;

  [[nodiscard]] AiPanelInputEdit* input() const { return _input; }
  [[nodiscard]] AiMessageListView* messageList() const { return _list; }

 private:
  void _showMessages();
  void _showSending(bool sending);
  void _takeSessionInput(const QString& text);
  QWidget* _buildWelcome();
  QWidget* _buildQuickChips();
  QWidget* _buildHeader();

  Engine& _engine;
  AiPanelSession& _session;
  QStackedWidget* _faces = nullptr;
  AiMessageListView* _list = nullptr;
  QWidget* _chips = nullptr;
  AiPanelInputEdit* _input = nullptr;
  QPushButton* _send = nullptr;
  bool _echo = false;  // the input is being set from the session
};
