#pragma once

#include "common/ui/common_dialog.h"
#include "user/ui/account_panels_world.h"
#include "user/ui/account_widgets.h"
#include "user/ui/user_info_page.h"
#include "user/ui/user_info_popover.h"

#include <QAbstractButton>
#include <QCryptographicHash>

// The account screens' world: user 7 signed in over the emulator, the page and
// the popover opened over the main window, dialogs found by their names.
class AccountPageWorld : public AccountPanelsWorld {
 public:
  AccountPageWorld() { EXPECT_TRUE(signIn().success); }

  [[nodiscard]] OvModalDialog* dialogNamed(const QString& name) {
    for (OvModalDialog* d : window.findChildren<OvModalDialog*>())
      if (d->isVisible() && d->objectName() == name) return d;
    return nullptr;
  }
  [[nodiscard]] OvModalDialog* waitForDialog(const QString& name, int ms = 5000) {
    OvModalDialog* found = nullptr;
    waitUntil([&] { return (found = dialogNamed(name)) != nullptr; }, ms);
    return found;
  }
  [[nodiscard]] bool dialogGone(const QString& name, int ms = 5000) {
    return waitUntil([&] { return dialogNamed(name) == nullptr; }, ms);
  }
  // Presses the button `object` in the dialog `name`.
  bool answer(const QString& name, const QString& object) {
    OvModalDialog* d = waitForDialog(name);
    if (!d) return false;
    auto* button = d->findChild<QAbstractButton*>(object);
    if (!button) return false;
    button->click();
    return true;
  }

  UserInfoPage* openPage() {
    showAccountPage(*engine, &window, [this] { ++changes; });
    return waitFor<UserInfoPage>();
  }
  UserInfoPopover* openPopover() {
    openUserInfoPopoverCentered(*engine, &window, [this] {
      ++changes;
      popoverOpenAtChange = dialogNamed(QStringLiteral("userInfoPopover")) != nullptr;
    });
    return waitFor<UserInfoPopover>();
  }
  // Presses the action of the row labelled `label` on a page or in a detail list.
  template <class Screen>
  bool press(Screen* screen, const QString& label) {
    if (!screen) return false;
    AccountSectionCard* card = screen->cardOf(label);
    AccountRowButton* button = card ? card->buttonOf(label) : nullptr;
    if (!button) return false;
    button->click();
    return true;
  }
  template <class Screen>
  QString valueOf(Screen* screen, const QString& label) {
    AccountSectionCard* card = screen ? screen->cardOf(label) : nullptr;
    QLabel* value = card ? card->valueOf(label) : nullptr;
    return value ? value->toolTip() : QString();
  }
  // The emulator's user 7, to change behind the app's back.
  AccountServiceEmulator::User& serviceUser(qint64 id = 7) { return *const_cast<AccountServiceEmulator::User*>(account.user(id)); }
  [[nodiscard]] static QString md5(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
  }
  // Refreshes the app's record from the emulator.
  void refresh() { EXPECT_TRUE(run(users().fetchUserInfo()).success); }

  // Whether any label of `w` reads `text`.
  [[nodiscard]] static bool showsText(QWidget* w, const QString& text) {
    for (QLabel* label : w->findChildren<QLabel*>())
      if (label->text().contains(text)) return true;
    return false;
  }

  int changes = 0;
  bool popoverOpenAtChange = false;
};
