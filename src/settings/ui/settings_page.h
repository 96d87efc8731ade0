#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"
#include "settings/ui/settings_phone_menu.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class QAbstractButton;
class QStackedWidget;
class QVBoxLayout;

// Every setting of the app. In a window at least 640 px wide it is the desktop shell:
// the sections on the left (the first, then "云同步", then the others in their
// internal order) and the chosen section on a card on the right, made anew each
// time it is chosen, so it always shows what is stored. Narrower windows get the
// phone menu (see `SettingsPhoneMenu`). Nothing is remembered once it closes.
class QLabel;

class SettingsPage final : public OvWidget {
  Q_OBJECT

 public:
  // `initialIndex` counts the desktop sections in their internal order (`sectionNames`);
  // it is clamped to the first and last section.
  SettingsPage(Engine& engine, int initialIndex = 0, QWidget* parent = nullptr);

  // The desktop sections in internal order; "智能设置" only while the assistant is on.
  [[nodiscard]] static QStringList sectionNames(bool aiEnabled);
  // The internal indices in the order the sidebar lists them: "软件设置", "云同步", then the rest.
  [[nodiscard]] static QList<int> displayOrder(bool aiEnabled);
  [[nodiscard]] static OvIconSource sectionIcon(const QString& name);
  // The internal index of the sound and reminder section.
  [[nodiscard]] static int soundReminderSectionIndex(bool aiEnabled);

  [[nodiscard]] const QStringList& sections() const { return _sections; }
  [[nodiscard]] int currentIndex() const { return _index; }
  [[nodiscard]] QWidget* currentSection() const { return _section; }
  // The sidebar's rows, in display order.
  [[nodiscard]] const QList<QAbstractButton*>& sidebarRows() const { return _buttons; }
  [[nodiscard]] bool isPhoneLayout() const { return _phone != nullptr; }
  [[nodiscard]] QWidget* phoneMenu() const { return _phone; }
  void setCurrentIndex(int index);
  // The account screens the phone menu's header opens.
  // The account screens and the provider list; a section already made that uses them is made again.
  void setAccountHooks(SettingsAccountHooks hooks);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void themeChanged() override;

 private:
  QWidget* makeSection(int index);
  void buildDesktop();
  void chooseLayout();

  QStringList _sections;
  SettingsAccountHooks _accountHooks;
  QList<QAbstractButton*> _buttons;
  QWidget* _desktop = nullptr;
  QLabel* _title = nullptr;
  QWidget* _phone = nullptr;
  QVBoxLayout* _cardLayout = nullptr;
  QPointer<QWidget> _section;
  int _index = 0;
};
