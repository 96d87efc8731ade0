#pragma once

#include "common/ui/ov_widget.h"
#include "lunar/date_info.h"

#include <QPointer>

#include <functional>
#include <optional>

class AccountSectionCard;
class QScrollArea;
class QVBoxLayout;

// The popover's list of the account: the profile, the sign-in methods, the
// password and the check-in in section cards, each row with a badge in its tone
// that starts the row's flow over `screen` (the popover, which outlives a
// rebuild of the list). Nothing without a user record.
class UserDetailList final : public OvWidget {
  Q_OBJECT

 public:
  UserDetailList(Engine& engine, QWidget* screen, std::function<void()> changed, std::function<void()> nickNameAction,
                 std::function<void()> birthdayAction, std::optional<DateInfo> birthday, QWidget* parent = nullptr);
  [[nodiscard]] AccountSectionCard* cardOf(const QString& label) const;
  [[nodiscard]] int cardCount() const { return int(_cards.size()); }

 private:
  void onRow(int kind);

  QPointer<QWidget> _screen;
  std::function<void()> _changed;
  std::function<void()> _nickNameAction;
  std::function<void()> _birthdayAction;
  QList<AccountSectionCard*> _cards;
};

// The compact account panel over the main window: the header card, the detail
// list, the sign-out and a footer; signed out only "登录 / 注册". `changed` runs
// after every change it makes, after the messenger's listeners fire, after a
// sign-in from it and after a completed sign-out (once it has closed).
class UserInfoPopover final : public OvWidget {
  Q_OBJECT

 public:
  UserInfoPopover(Engine& engine, std::function<void()> changed, QWidget* parent = nullptr);
  ~UserInfoPopover() override;

  void _loadBirthday();
  void _doSetNickName();
  void _doSetBirthday();

  [[nodiscard]] const std::optional<DateInfo>& birthday() const { return _birthday; }
  [[nodiscard]] UserDetailList* detailList() const { return _list; }
  [[nodiscard]] bool signedInView() const { return _signedInView; }
  [[nodiscard]] QSize sizeHint() const override;

 private:
  void rebuild();
  void close();

  std::function<void()> _changed;
  std::optional<DateInfo> _birthday;
  bool _signedInView = false;
  QVBoxLayout* _column = nullptr;
  // The body scrolls when the window is too short for it, rather than squeeze its rows.
  QScrollArea* _scroll = nullptr;
  QPointer<QWidget> _body;
  QPointer<UserDetailList> _list;
};

// The popover beside the rail's account entry `anchor`: 320 wide, an arrow
// towards the entry, over a scrim of black at 20 %.
void openUserInfoPopover(Engine& engine, QWidget* anchor, std::function<void()> changed);
// The same popover in a centred dialog (for the popup window's request).
void openUserInfoPopoverCentered(Engine& engine, QWidget* context, std::function<void()> changed);
