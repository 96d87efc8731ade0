#pragma once

#include "time/date_time.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class Engine;
class QAbstractButton;
class QPainter;
class QRectF;
class QWidget;

// Where the home page gets the screens of other subsystems. Each subsystem
// registers its screens here from its install function. The home page shows an
// empty page with the tab's title for a tab nobody registered yet, and offers no
// tool, settings or sign-in entry that nobody registered.
class ShellScreens final {
 public:
  explicit ShellScreens(Engine&) {}

  using PageFactory = std::function<QWidget*()>;
  // The page of a home tab (index 0 … 5), made once on first use.
  QHash<int, PageFactory> tabPages;

  using ToolPageFactory =
      std::function<QWidget*(const std::optional<DateTime>& initialDate, std::optional<int> planId)>;
  // A tool of the tools popover ("festival", "cycle", …), also opened by id from
  // links and other windows.
  struct Tool {
    QString id;
    QString icon;  // Material icon name
    QString label;
    QColor accent;
    // The dialog its page opens in.
    QString title;
    QSize dialogSize{520, 560};
    // False for another id of a listed tool ("auspicious_day"): opened by id only.
    bool listed = true;
    // Opens the tool in place of a dialog (a tab, a mode of another page).
    std::function<void()> open;
    // How the popover's entry opens it, where that differs from the id (the
    // weather: a full page from the popover, a dialog by id).
    std::function<void()> openFromPopover;
    // Its dialog shows `title` in a title bar over the page (a page without a
    // header of its own).
    bool titleBar = false;
    // Its page, made when its dialog opens.
    ToolPageFactory page;
  };
  // Every installed tool; the popover lays them out in its own order.
  QList<Tool> tools;
  [[nodiscard]] const Tool* tool(const QString& id) const {
    for (const Tool& t : tools)
      if (t.id == id) return &t;
    return nullptr;
  }

  // The settings page at a section.
  std::function<QWidget*(int initialIndex)> settingsPage;
  // The calendar's event search page and the sign-in panel; `closed` when gone.
  std::function<void(QWidget* context, std::function<void()> closed)> calendarSearch;
  std::function<void(QWidget* context, std::function<void()> closed)> signIn;
  // The account page of the signed-in user; `changedOrClosed` runs when the
  // account changed from inside it and when it has gone.
  std::function<void(QWidget* context, std::function<void()> changedOrClosed)> accountPage;
  // The account popover beside `anchor` (the rail's account entry) for a signed-in
  // user; `changed` after each change from inside it.
  std::function<void(QWidget* anchor, std::function<void()> changed)> accountPopover;

  // A rail button of another subsystem: what paints its icon (in the rail's
  // icon colour) and what a tap does.
  struct RailButton {
    std::function<void(QPainter& painter, const QRectF& area, const QColor& color)> paintIcon;
    std::function<void()> tap;
  };
  // The cloud-sync status button of the desktop rail, between the tools and the
  // settings: given the rail's button and how to mark it selected, its behaviour.
  std::function<RailButton(QAbstractButton* button, std::function<void(bool selected)> setSelected)> syncStatusButton;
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
