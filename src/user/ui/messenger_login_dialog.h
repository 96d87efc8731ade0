#pragma once

#include "common/ui/ov_widget.h"
#include "user/messenger_login.h"

#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class MyWebView;

// The messenger's QR page in the in-app web view. It catches the redirect that
// carries the one-time code before it loads, exchanges the code (sign-in, or
// binding to the signed-in user) and closes: with true after a successful
// exchange. Each dialog has its own random state, so a redirect made for another
// dialog, another user or another site is an ordinary navigation.
class MessengerLoginPanel final : public OvWidget {
  Q_OBJECT

 public:
  MessengerLoginPanel(Engine& engine, bool bindMode, const messenger::MessengerSettings& settings,
                      QWidget* parent = nullptr);

  // The web view's question for each navigation: true when it is this dialog's
  // redirect (the page then does not load it).
  bool handleNavigation(const QString& address);

  [[nodiscard]] bool bindMode() const { return _bindMode; }
  [[nodiscard]] const QString& expectedState() const { return _state; }
  [[nodiscard]] QString pageAddress() const { return messenger::qrPageAddress(_settings, _state); }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] MyWebView* webView() const { return _web; }

 private:
  void runExchange(const QString& code);
  void finish(bool ok);

  bool _bindMode;
  messenger::MessengerSettings _settings;
  QString _state;
  messenger::RedirectMatcher _matcher;
  std::optional<qint64> _bindUserId;
  bool _busy = false;
  // The page's close request for the redirect that started the running
  // exchange: the exchange closes the dialog when it ends.
  bool _closeLeftToExchange = false;
  QSet<QString> _handled;
  MyWebView* _web = nullptr;
  QPointer<QWidget> _window;  // where the outcome is told once the dialog has gone
};

// Opens the QR dialog over `context`'s window; `done(true)` after a successful
// exchange, none otherwise, once it has closed.
void showMessengerDialog(Engine& engine, QWidget* context, bool bindMode, std::function<void(std::optional<bool>)> done);
