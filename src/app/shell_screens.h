#pragma once

#include "utils/date_time.h"

#include <QHash>
#include <QString>

#include <functional>

class Engine;
class QWidget;

// Where the home page gets the screens of other subsystems. Each subsystem
// registers its screen here when it is built; the home page shows an empty page
// with the screen's title for a screen nobody registered yet.
class ShellScreens final {
 public:
  explicit ShellScreens(Engine&) {}

  using PageFactory = std::function<QWidget*()>;
  // The page of a home tab (index 0 … 5), made once on first use.
  QHash<int, PageFactory> tabPages;
  // Tool pages by identifier ("weather", "cycle", …), shown in a tool dialog.
  QHash<QString, std::function<QWidget*(const std::optional<DateTime>& initialDate, std::optional<int> planId)>>
      toolPages;
  // The settings page at a section.
  std::function<QWidget*(int initialIndex)> settingsPage;
  // The calendar's event search page and the sign-in panel; `closed` when gone.
  std::function<void(QWidget* context, std::function<void()> closed)> calendarSearch;
  std::function<void(QWidget* context, std::function<void()> closed)> signIn;
  // The account page of the signed-in user; `changedOrClosed` runs when the
  // account changed from inside it and when it has gone.
  std::function<void(QWidget* context, std::function<void()> changedOrClosed)> accountPage;
};

// What a tab's page offers the home page's search command.
class SearchKeywordTarget {
 public:
  virtual ~SearchKeywordTarget() = default;
  virtual void updateSearchKeyword(const QString& keyword) = 0;
};

// The dashboard's quick-input box, which the search command focuses.
class QuickInputTarget {
 public:
  virtual ~QuickInputTarget() = default;
  virtual void focusQuickInput() = 0;
};
