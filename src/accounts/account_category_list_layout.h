#pragma once

#include "calendar/event/calendar_account.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// What the account sidebar shows, as plain values: the rows of the accounts and
// their calendars, where each part of a row sits, what a point hits, the check
// box values and the menus. The sidebar paints and answers from these alone.
namespace AccountCategoryList {

enum class CheckValue { unchecked, checked, indeterminate };

struct Row {
  enum class Kind { account, category };
  Kind kind = Kind::account;
  int account = 0;   // index into the listed accounts
  int category = -1;  // index into that account's calendars
  double top = 0, height = 0;
  [[nodiscard]] bool operator==(const Row&) const = default;
};

inline constexpr double kAccountRowHeight = 36, kCategoryRowHeight = 34, kTrailing = 34, kCheckBox = 16,
                        kAccountGap = 6;
// An account header's "⋮" area narrows to nothing when the button hides and
// widens back when it shows, the button fading with it, over this time.
inline constexpr double kMenuRevealMs = 120;

// The accounts in list order, without "其他订阅" while it has no calendars.
[[nodiscard]] QList<CalendarAccount> listedAccounts(const QList<CalendarAccount>& accounts);
// One header per account, then its calendars when it is expanded.
[[nodiscard]] QList<Row> rows(const QList<CalendarAccount>& accounts, const QSet<QString>& expanded);
[[nodiscard]] double contentHeight(const QList<Row>& rows);
// The first row at or below y (rows are in top order), or -1.
[[nodiscard]] int rowAt(const QList<Row>& rows, double y);

// The parts of a row of the given width, in content coordinates.
[[nodiscard]] QRectF checkBoxRect(const Row& row);  // empty for an account without calendars
[[nodiscard]] QRectF arrowRect(const Row& row, bool hasCheckBox);
// `trailing` is the trailing area's width (narrower while a header's "⋮" hides).
[[nodiscard]] QRectF trailingRect(const Row& row, double width, double trailing = kTrailing);
[[nodiscard]] QRectF nameRect(const Row& row, double width, bool hasCheckBox, bool locked, double trailing = kTrailing);
// How far open (0 … 1) a header's "⋮" area is `elapsedMs` after it was `from`
// and set to open or to close; it moves at an even pace over kMenuRevealMs.
[[nodiscard]] double menuReveal(double from, bool open, double elapsedMs);

enum class Part { none, checkBox, menu, row };
struct Hit {
  int row = -1;
  Part part = Part::none;
  [[nodiscard]] bool operator==(const Hit&) const = default;
};
// `menuShown` tells whether the trailing area of row `index` holds a live "⋮".
[[nodiscard]] Hit hitTest(const QList<Row>& rows, const QList<CalendarAccount>& accounts, QPointF point, double width,
                          const std::function<bool(int index)>& menuShown);

[[nodiscard]] CheckValue accountCheckboxValue(const CalendarAccount& account);
// The header's text: the name (an Outlook account's with its mailbox), with
// " · 同步 done/total" while a pull reports progress.
[[nodiscard]] QString accountTitle(const CalendarAccount& account, std::optional<std::pair<int, int>> progress);
// Read-only calendars carry a lock, except the built-in special days.
[[nodiscard]] bool showsLock(const CalendarCategory& category);

struct MenuEntry {
  QString text;
  QString value;
  [[nodiscard]] bool operator==(const MenuEntry&) const = default;
};
[[nodiscard]] QList<MenuEntry> accountMenu(const CalendarAccount& account);
[[nodiscard]] QList<MenuEntry> categoryMenu(const CalendarCategory& category, CalendarAccountType accountType,
                                            const QSet<QString>& spotlight);

// The sidebar's marks, in memory only.
struct State {
  QSet<QString> expandedAccountIds;
  std::optional<QString> hoveredAccountId, hoveredCategoryId, menuAccountId, menuCategoryId;
  QHash<QString, qint64> lastToggleAt;  // ms, per calendar id

  // False (and nothing noted) when the calendar was toggled less than 100 ms ago.
  [[nodiscard]] bool acceptToggle(const QString& categoryId, qint64 nowMs);
  // Whether the "⋮" of the account (not built in, hovered or its menu open) shows.
  [[nodiscard]] bool accountMenuVisible(const CalendarAccount& account) const;
  [[nodiscard]] bool categoryMenuVisible(const CalendarCategory& category) const;
};

}  // namespace AccountCategoryList
