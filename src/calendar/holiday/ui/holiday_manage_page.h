#pragma once

#include "calendar/holiday/holiday_item.h"
#include "common/ui/ov_widget.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <optional>
#include <vector>

class OvTabController;
class OvModalDialog;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class StyledTabBar;
class HolidayCard;
struct OvSwipeAction;

// Every holiday of the holiday store in three tabs by the kind of date rule, with a
// name search, an on/off switch per holiday, and editing, deleting and adding. As a
// full page (`isSettingsMode` false) or embedded in the desktop settings.
class HolidayManagePage final : public OvWidget {
  Q_OBJECT

 public:
  // "节日已删除" shows this long.
  static constexpr int deletedToastMs = 4000;

  HolidayManagePage(Engine& engine, bool isSettingsMode = false, QWidget* parent = nullptr);
  ~HolidayManagePage() override;

  // The tab's holidays after the search filter: 0 solar, 1 lunar, 2 variation.
  [[nodiscard]] std::vector<HolidayItem> holidaysByTab(int tab) const;
  [[nodiscard]] static QString holidayDateText(Engine& engine, const HolidayItem& holiday);

  void loadHolidays();
  void setSearching(bool searching);
  void setSearchQuery(const QString& text);
  void toggleHolidayEnable(const HolidayItem& holiday);
  void editHoliday(const HolidayItem& holiday);
  void addHoliday();
  void deleteHoliday(const HolidayItem& holiday);
  // The full page's back control: closes the page where it was opened.
  void leavePage();

  [[nodiscard]] bool isSearching() const { return _isSearching; }
  [[nodiscard]] const QString& searchQuery() const { return _searchQuery; }
  [[nodiscard]] OvTabController* tabController() const { return _tabController; }
  [[nodiscard]] QLineEdit* searchField() const { return _searchField; }
  [[nodiscard]] QList<HolidayCard*> visibleCards() const;
  [[nodiscard]] HolidayCard* cardFor(int holidayId) const;
  [[nodiscard]] std::optional<bool> pendingEnable(int id) const;
  [[nodiscard]] std::optional<int> animatingHolidayId() const { return _animatingHolidayId; }
  [[nodiscard]] QWidget* emptyView(int tab) const;
  [[nodiscard]] OvModalDialog* openDialog() const { return _openDialog; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void themeChanged() override;
  void resizeEvent(QResizeEvent*) override;

 private:
  friend class HolidayCard;
  QWidget* buildTopBar();
  QWidget* buildSearchField();
  void rebuildLists();
  void rebuildList(int tab);
  void refreshCards();
  // A card's swipe actions: "编辑" and "删除".
  [[nodiscard]] QList<OvSwipeAction> swipeActions(const HolidayItem& holiday);

  bool _isSettingsMode;
  std::vector<HolidayItem> _holidays;
  bool _isLoading = true;
  OvTabController* _tabController;
  QString _searchQuery;
  bool _isSearching = false;
  std::optional<int> _animatingHolidayId;
  QHash<int, bool> _pendingEnable;

  QStackedWidget* _topBar = nullptr;
  StyledTabBar* _tabBar = nullptr;
  QLineEdit* _searchField = nullptr;
  QWidget* _clearSearch = nullptr;  // the field's clear mark
  QStackedWidget* _pages = nullptr;
  QList<QVBoxLayout*> _listLayouts;
  QList<QWidget*> _emptyViews;
  QWidget* _fab = nullptr;
  QPointer<OvModalDialog> _openDialog;
};

// One holiday in the list: date block, name and date text, and the on/off switch.
class HolidayCard final : public OvWidget {
  Q_OBJECT

 public:
  HolidayCard(Engine& engine, HolidayManagePage* page, const HolidayItem& holiday);

  [[nodiscard]] const HolidayItem& holiday() const { return _holiday; }
  [[nodiscard]] bool shownEnabled() const;
  [[nodiscard]] bool isAnimating() const;
  [[nodiscard]] class OvBoolControl* toggle() const { return _switch; }
  [[nodiscard]] class OvSwipeCell* swipeCell() const { return _cell; }
  [[nodiscard]] QString dateText() const { return _dateText; }
  void refresh();
  // 0 … 1 of the leave animation (slide by 1.2 heights and fade).
  void setLeaveProgress(double progress);
  [[nodiscard]] double leaveProgress() const { return _leave; }

  QSize sizeHint() const override { return {320, 72}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  HolidayManagePage* _page;
  HolidayItem _holiday;
  QString _dateText;
  class OvBoolControl* _switch;
  class OvSwipeCell* _cell = nullptr;
  class SearchHighlightedText* _name;
  double _leave = 0;
};
