#pragma once

#include <QWidget>

#include <functional>

class Engine;
class OvButton;
class QCheckBox;

// The two first-use dialogs of the main window: where the status item is, and the
// offer to become the default handler of .ics files. Neither closes on a click
// outside; both take Enter and Escape.

// The status-item tip. "不再提示" stores `macMenuBarTipShown`; "知道了", Enter and
// Escape only close it.
class MenuBarTipCard final : public QWidget {
  Q_OBJECT

 public:
  MenuBarTipCard(Engine& engine, std::function<void(bool dontShowAgain)> dismiss, QWidget* parent = nullptr);
  [[nodiscard]] OvButton* gotItButton() const { return _gotIt; }
  [[nodiscard]] OvButton* neverButton() const { return _never; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  Engine& _engine;
  std::function<void(bool)> _dismiss;
  OvButton* _gotIt;
  OvButton* _never;
};

// The default-handler offer: "不再提醒", "暂不设置" and "设为默认" (busy: "设置中").
class IcsDefaultAppPromptCard final : public QWidget {
  Q_OBJECT

 public:
  // `setAsDefault(done)` asks the host; done(ok, error) with error empty unless it threw.
  using SetAsDefault = std::function<void(std::function<void(bool ok, QString error)> done)>;
  IcsDefaultAppPromptCard(Engine& engine, SetAsDefault setAsDefault, std::function<void()> close,
                          QWidget* parent = nullptr);

  void setAsDefault();
  void dismiss();
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] QCheckBox* dontAskAgain() const { return _dontAsk; }
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  [[nodiscard]] OvButton* laterButton() const { return _later; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void saveDontAskAgainIfNeeded();
  void setBusy(bool busy);

  Engine& _engine;
  SetAsDefault _setAsDefault;
  std::function<void()> _close;
  QCheckBox* _dontAsk;
  OvButton* _later;
  OvButton* _confirm;
  bool _busy = false;
  bool _closed = false;  // dismissed: a request still running ends without a word
};

// Runs both in turn on `context`'s window when needed; `done` when both are over.
// The status-item tip only shows while the desktop shows no item (`trayRegistered`
// false or unset); the ICS offer asks the host first whether the app already is
// the default handler.
void showFirstUsePrompts(Engine& engine, QWidget* context, std::function<bool()> icsImportPending,
                         std::function<bool()> trayRegistered, std::function<void()> done = {});
void showMenuBarTipIfNeeded(Engine& engine, QWidget* context, const std::function<bool()>& trayRegistered,
                            std::function<void()> done);
void showIcsDefaultAppPromptIfNeeded(Engine& engine, QWidget* context, std::function<void()> done);
