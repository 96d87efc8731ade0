#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <QPointer>

#include <functional>

class QStackedWidget;
class QVBoxLayout;

// The account screens the phone menu's header opens; each may be absent (no account
// screens installed), and then the header only shows. `done` runs when it has gone.
struct SettingsAccountHooks {
  std::function<void(QWidget* context, std::function<void()> done)> signIn;
  std::function<void(QWidget* context, std::function<void()> done)> accountPage;
  // The provider list of the external calendar clients, for the tab "关联账号".
  std::function<QWidget*()> linkedAccountsPage;
};

// A full phone page of the settings: a title bar with a back button (which pops the
// nearest navigator) and an optional `action` at its right end over `body`;
// `headerColouredBody` paints the body in the header's colour.
[[nodiscard]] QWidget* makeSettingsPhonePage(Engine& engine, const QString& title, QWidget* body,
                                             bool headerColouredBody = false, QWidget* action = nullptr);

// The settings in a window narrower than 640 px: a menu of settings pages under an
// account header. Upright, grouped tiles open each page as a full page; lying down, a
// 220-px menu on the left and the chosen page on the right (the first entry chosen
// once by itself).
class SettingsPhoneMenu final : public OvWidget {
  Q_OBJECT

 public:
  struct Entry {
    OvIconSource icon;
    QString title;
    std::function<QWidget*()> page;
  };

  explicit SettingsPhoneMenu(Engine& engine, SettingsAccountHooks hooks = {}, QWidget* parent = nullptr);

  // The menu's entries in order, without "智能设置" while the assistant is off.
  [[nodiscard]] QList<Entry> entries() const;
  [[nodiscard]] bool isLandscape() const { return _landscape; }
  // Landscape: the entry shown on the right, or -1 (none, or the account page).
  [[nodiscard]] int selectedMenuIndex() const { return _selectedMenuIndex; }
  [[nodiscard]] QWidget* selectedPage() const { return _selectedPage; }
  // Portrait: the tile groups' sizes.
  [[nodiscard]] QList<int> groupSizes() const { return _groupSizes; }
  // Opens entry `i` as a tap on it does.
  void go(int i);
  // A tap on the account header.
  void openAccount();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  void followOrientation();
  QWidget* makeAccountHeader(bool compact);
  void showSelected(QWidget* page);

  SettingsAccountHooks _hooks;
  bool _landscape = false;
  bool _built = false;
  bool _landscapeAutoSelected = false;
  int _selectedMenuIndex = -1;
  QPointer<QWidget> _selectedPage;
  QList<int> _groupSizes;
  QWidget* _body = nullptr;
  QVBoxLayout* _right = nullptr;
};
