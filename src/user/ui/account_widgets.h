#pragma once

#include "common/ui/ov_widget.h"
#include "user/account_rows.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>

#include <functional>

namespace account_ui {
class PanelPrimaryButton;
}

// The small button at a row's end. The account page's pill: its colour ("解绑" in
// red) at 10 % on a stadium without a border, at least 34 high. The popover
// list's status badge: the tone's colour with a thin border at 45 % and a fill at
// 8 %, at least 30 high, neutral in the text colour at 55 %.
class AccountRowButton final : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Look { pill, badge };
  AccountRowButton(Engine& engine, const QString& text, account_rows::Tone tone, Look look = Look::pill,
                   QWidget* parent = nullptr);
  [[nodiscard]] account_rows::Tone tone() const { return _tone; }
  [[nodiscard]] Look look() const { return _look; }
  [[nodiscard]] QColor color() const;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  Engine& _engine;
  [[nodiscard]] QFont labelFont() const;

  account_rows::Tone _tone;
  Look _look;
};

// A row's value: one line in the width the row leaves it, cut with an ellipsis
// when longer; the whole text is its tool tip and its accessible name.
class AccountRowValue final : public QLabel {
  Q_OBJECT

 public:
  explicit AccountRowValue(const QString& text, QWidget* parent = nullptr);
  [[nodiscard]] const QString& fullText() const { return _full; }
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();
  QString _full;
};

// A flat rounded card of account rows (label, value, button) with thin dividers
// between them; `pressed(kind)` when a row's button is pressed.
class AccountSectionCard final : public OvWidget {
  Q_OBJECT

 public:
  // The account page's cards and the popover's list differ in their fill and border.
  enum class Look { page, popover };
  AccountSectionCard(Engine& engine, const QList<account_rows::Row>& rows, Look look, int labelWidth,
                     std::function<void(account_rows::RowAction)> pressed, QWidget* parent = nullptr);
  // The button of the row labelled `label`, if it has one.
  [[nodiscard]] AccountRowButton* buttonOf(const QString& label) const;
  [[nodiscard]] QLabel* valueOf(const QString& label) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QList<account_rows::Row> _rows;
  QList<QWidget*> _rowWidgets;
  Look _look;
};

// Why the last sign-out failed, in the error colour; nothing while there is no
// such text. It follows the session and is announced when it changes.
class LogoutErrorMessage final : public QLabel {
  Q_OBJECT

 public:
  explicit LogoutErrorMessage(Engine& engine, QWidget* parent = nullptr);

 private:
  void follow();
  Engine& _engine;
};

// "退出登录": red, full width; a white ring and no presses while a sign-out runs.
// `signedOut` after a completed sign-out.
account_ui::PanelPrimaryButton* logoutButton(Engine& engine, QWidget* parent, std::function<void()> signedOut);
