#pragma once

#include "common/ui/ov_widget.h"
#include "lunar/date_info.h"

#include <QPointer>

#include <functional>
#include <optional>

class AccountSectionCard;
class QCheckBox;
class QScrollArea;
class QVBoxLayout;

namespace account_ui {
class PanelField;
}

// The signed-in account in full: the header card, the profile, the sign-in
// methods and the password in section cards, and every account action from the
// nick name to deleting the account. Signed out it offers "登录 / 注册" alone.
// `changed` runs after each refresh of the record, a sign-in from the page, a
// completed sign-out and a deletion.
class UserInfoPage final : public OvWidget {
  Q_OBJECT

 public:
  UserInfoPage(Engine& engine, std::function<void()> changed, QWidget* parent = nullptr);
  ~UserInfoPage() override;

  void _refreshUser();
  void _loadBirthday();
  void _startDeleteAccountFlow();
  void _showDeleteAccountDialog();

  [[nodiscard]] const std::optional<DateInfo>& birthday() const { return _birthday; }
  // The card holding the row labelled `label` (tests press its button).
  [[nodiscard]] AccountSectionCard* cardOf(const QString& label) const;
  [[nodiscard]] bool signedInView() const { return _signedInView; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  void onRow(int kind);
  void doDelete(const QString& password);
  void closeSelf();

  std::function<void()> _changed;
  std::optional<DateInfo> _birthday;
  bool _signedInView = false;
  QVBoxLayout* _holder = nullptr;
  QPointer<QWidget> _body;
  QPointer<QWidget> _titleBar;
  QList<AccountSectionCard*> _cards;
};

// The deletion dialog's form: the password and the two confirmations; "确认删除"
// is enabled with six characters (trimmed) and both boxes ticked.
class AccountDeletionForm final : public OvWidget {
  Q_OBJECT

 public:
  explicit AccountDeletionForm(Engine& engine, QWidget* parent = nullptr);
  [[nodiscard]] account_ui::PanelField* passwordField() const { return _password; }
  [[nodiscard]] QCheckBox* dataLossBox() const { return _dataLoss; }
  [[nodiscard]] QCheckBox* confirmBox() const { return _confirm; }
  [[nodiscard]] bool canDelete() const;

 Q_SIGNALS:
  void changed();
  void submitted();

 private:
  account_ui::PanelField* _password;
  QCheckBox* _dataLoss;
  QCheckBox* _confirm;
};

// The account page in a dialog over `context`; `changedOrClosed` after each
// change from inside it and once it has gone.
void showAccountPage(Engine& engine, QWidget* context, std::function<void()> changedOrClosed);
