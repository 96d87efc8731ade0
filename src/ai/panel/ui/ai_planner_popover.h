#pragma once

#include "ai/panel/ui/ai_clipboard_offers.h"
#include "ai/panel/ui/ai_inputbar_widget.h"
#include "ai/panel/ui/voice_record_dialog.h"

#include <QPointer>
#include <QWidget>

class AiMessageListView;
class AiPanelSession;
class AiPendingImageStrip;
class Engine;
class QStackedWidget;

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

  [[nodiscard]] AiPanelInputEdit* input() const { return _bar->input(); }
  [[nodiscard]] InputBarWidget* inputBar() const { return _bar; }
  [[nodiscard]] AiMessageListView* messageList() const { return _list; }
  [[nodiscard]] AiPendingImageStrip* pendingImages() const { return _pending; }
  [[nodiscard]] AiClipboard::Offers& clipboardOffers() { return _offers; }
  // The recording dialog while it shows.
  [[nodiscard]] VoiceRecordDialog* voiceDialog() const { return _voiceDialog.data(); }
  // Opens the recording dialog (the voice button and the voice hotkey); one at a time.
  void showVoiceDialog();
  // The recording dialog is up: the panel stays open whatever is clicked beside it.
  [[nodiscard]] bool isRecording() const;

 protected:
  // A press anywhere in the message area takes the focus from the input.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _showMessages();
  QWidget* _buildWelcome();
  QWidget* _buildQuickChips();
  QWidget* _buildHeader();

  Engine& _engine;
  AiPanelSession& _session;
  QStackedWidget* _faces = nullptr;
  AiMessageListView* _list = nullptr;
  QWidget* _chips = nullptr;
  AiPendingImageStrip* _pending = nullptr;
  InputBarWidget* _bar = nullptr;
  AiClipboard::Offers _offers;
  QPointer<VoiceRecordDialog> _voiceDialog;
};
