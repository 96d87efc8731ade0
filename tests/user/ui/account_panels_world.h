#pragma once

#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "support/screenshots.h"
#include "user/ui/account_panel_kit.h"
#include "user/user_session_world.h"

#include <QPixmap>
#include <QWidget>

// The session world of the account tests with a main window of 1024 × 768 on
// screen, the theme not animating (end states at once), and what the screens
// told: the toast showing and every toast since the last look.
class AccountPanelsWorld : public UserSessionWorld {
 public:
  explicit AccountPanelsWorld(bool secretsInFile = true) : UserSessionWorld(secretsInFile) {
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    window.setObjectName(QStringLiteral("mainWindow"));
    window.resize(1024, 768);
    window.show();
  }

  [[nodiscard]] QString toast() { return engine->get<AdaptiveOperationFeedback>().currentMessage(); }
  // Waits for `text` to show as the toast.
  [[nodiscard]] bool toastShows(const QString& text, int ms = 15000) {
    return waitUntil([&] { return toast() == text; }, ms);
  }
  // The first widget of type T in any open dialog of the window.
  template <class T>
  [[nodiscard]] T* find() {
    for (OvModalDialog* d : window.findChildren<OvModalDialog*>())
      if (d->isVisible())
        if (T* found = d->findChild<T*>()) return found;
    return nullptr;
  }
  template <class T>
  [[nodiscard]] T* waitFor(int ms = 5000) {
    T* found = nullptr;
    waitUntil([&] { return (found = find<T>()) != nullptr; }, ms);
    return found;
  }
  [[nodiscard]] int openDialogs() {
    int n = 0;
    for (OvModalDialog* d : window.findChildren<OvModalDialog*>())
      if (d->isVisible()) ++n;
    return n;
  }
  // The dialog's card (or `w` itself) to PNG, on the window's background.
  void grab(QWidget* w, const QString& name) {
    QWidget* card = w;
    if (OvModalDialog* d = OvModalDialog::of(w)) card = d->card();
    QPixmap shot = card->grab();
    saveScreenshot(shot, QStringLiteral("account/") + name);
  }
  void setDark(bool dark) { engine->get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default")); }

  QWidget window;
};
