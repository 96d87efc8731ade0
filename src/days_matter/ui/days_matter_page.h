#pragma once

#include "common/ui/context_menu_helper.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class Engine;
class EventManager;
class OvAppBarActionButton;
class OvTabController;
class QHBoxLayout;
class QStackedWidget;
class SpecialDayListView;
class StyledTabBar;

// The special days under three tabs: "生日", "纪念日", "倒数日". Each list is
// read again from the main event store on every change it announces.
class DaysMatterPage final : public QWidget {
  Q_OBJECT

 public:
  enum Tab { birthdays = 0, anniversaries = 1, countdowns = 2 };
  DaysMatterPage(Engine& engine, int initialTab, QWidget* parent = nullptr);
  ~DaysMatterPage() override;

  [[nodiscard]] OvTabController* tabController() const { return _tabs; }
  [[nodiscard]] SpecialDayListView* list(int tab) const { return _lists[size_t(tab)]; }
  [[nodiscard]] QWidget* titleBar() const { return _titleBar; }
  [[nodiscard]] OvAppBarActionButton* birthdayMenuButton() const { return _birthdayMenu; }
  [[nodiscard]] OvAppBarActionButton* createButton() const { return _create; }
  [[nodiscard]] OvStyledMenu* birthdayMenu() const { return _menu; }

  // Opens a special day's card (the card dialog unless set).
  using OpenCard = std::function<void(QWidget* context, int tab, const QString& eventId)>;
  void setOpenCard(OpenCard open) { _openCard = std::move(open); }

  // Re-reads the three lists from the store.
  void reload();

 private:
  void applyTheme();
  void openBirthdayMenu();
  void updateCreateButton();

  Engine& _engine;
  EventManager& _store;
  OvTabController* _tabs = nullptr;
  QWidget* _titleBar = nullptr;
  StyledTabBar* _tabBar = nullptr;
  QStackedWidget* _stack = nullptr;
  std::array<SpecialDayListView*, 3> _lists{};
  OpenCard _openCard;
  OvAppBarActionButton* _birthdayMenu = nullptr;
  OvAppBarActionButton* _create = nullptr;
  QPointer<OvStyledMenu> _menu;
};
