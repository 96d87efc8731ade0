#pragma once

#include "common/ui/ov_widget.h"

#include <QAbstractButton>

#include <functional>

class EventManager;

// One provider of the add-account chooser: a badge with the provider's
// monogram, its title and subtitle; a card in the wide layout, a row in the
// narrow one.
class AccountProviderItem final : public QAbstractButton {
  Q_OBJECT

 public:
  AccountProviderItem(Engine& engine, QString title, QString subtitle, QString monogram, QColor badge, bool row,
                      QWidget* parent = nullptr);
  [[nodiscard]] const QString& title() const { return _title; }
  [[nodiscard]] const QString& subtitle() const { return _subtitle; }
  // Without a monogram the item draws the outlined account-circle icon in its colour.
  [[nodiscard]] bool drawsAccountIcon() const { return _monogram.isEmpty(); }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  Engine& _engine;
  QString _title, _subtitle, _monogram;
  QColor _badge;
  bool _row;
  bool _hovered = false;
};

// The screen on which the user picks the kind of calendar account to connect:
// the CalDAV providers open the account form filled for them, Google and
// Outlook (offered only while the build has their registration) run their
// sign-in and create the account. Under the list stands the privacy notice.
class SelectAccountListWidget final : public OvWidget {
  Q_OBJECT

 public:
  SelectAccountListWidget(Engine& engine, EventManager& events, bool phoneLayout, QWidget* parent = nullptr);

  [[nodiscard]] QList<AccountProviderItem*> items() const { return _items; }
  [[nodiscard]] AccountProviderItem* item(const QString& title) const;
  [[nodiscard]] bool googleBusy() const { return _googleBusy; }

  void connectGoogle();
  void connectOutlook();

  // Opens the chooser in the window's dialog titled "添加第三方账号".
  static void show(Engine& engine, QWidget* context, EventManager& events, bool phoneLayout);

 private:
  EventManager& _events;
  QList<AccountProviderItem*> _items;
  bool _googleBusy = false;
};
