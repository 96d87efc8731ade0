#include "accounts/account_category_list_layout.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/kinds/calendar_kind_facts.h"
#include "calendar/event/calendar_registry.h"

#include <algorithm>

namespace AccountCategoryList {

namespace {
constexpr double kLeft = 8, kGap = 4, kArrow = 16, kLock = 14, kCategoryIndent = kLeft + kCheckBox + kGap;
}

QList<CalendarAccount> listedAccounts(const QList<CalendarAccount>& accounts) {
  QList<CalendarAccount> listed;
  for (const CalendarAccount& a : accounts)
    if (a.id != CalendarAccountManager::subscriptionAccountId || !a.calendars.isEmpty()) listed << a;
  return listed;
}

QList<Row> rows(const QList<CalendarAccount>& accounts, const QSet<QString>& expanded) {
  QList<Row> out;
  double y = 0;
  for (int a = 0; a < accounts.size(); ++a) {
    if (a > 0) y += kAccountGap;
    out << Row{Row::Kind::account, a, -1, y, kAccountRowHeight};
    y += kAccountRowHeight;
    if (!expanded.contains(accounts[a].id)) continue;
    for (int c = 0; c < accounts[a].calendars.size(); ++c) {
      out << Row{Row::Kind::category, a, c, y, kCategoryRowHeight};
      y += kCategoryRowHeight;
    }
  }
  return out;
}

double contentHeight(const QList<Row>& rows) { return rows.isEmpty() ? 0 : rows.last().top + rows.last().height; }

int rowAt(const QList<Row>& rows, double y) {
  // Binary search: rows are sorted by top and do not overlap.
  int lo = 0, hi = int(rows.size()) - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (y < rows[mid].top) hi = mid - 1;
    else if (y >= rows[mid].top + rows[mid].height) lo = mid + 1;
    else return mid;
  }
  return -1;
}

QRectF checkBoxRect(const Row& row) {
  const double x = row.kind == Row::Kind::account ? kLeft : kCategoryIndent;
  return QRectF(x, row.top + (row.height - kCheckBox) / 2, kCheckBox, kCheckBox);
}

QRectF arrowRect(const Row& row, bool hasCheckBox) {
  const double x = hasCheckBox ? kLeft + kCheckBox + kGap : kLeft;
  return QRectF(x, row.top + (row.height - kArrow) / 2, kArrow, kArrow);
}

QRectF trailingRect(const Row& row, double width, double trailing) {
  return QRectF(width - trailing, row.top + (row.height - kTrailing) / 2, trailing, kTrailing);
}

double menuReveal(double from, bool open, double elapsedMs) {
  const double step = std::max(0.0, elapsedMs) / kMenuRevealMs;
  return std::clamp(open ? from + step : from - step, 0.0, 1.0);
}

QRectF nameRect(const Row& row, double width, bool hasCheckBox, bool locked, double trailing) {
  double x;
  if (row.kind == Row::Kind::account) {
    x = arrowRect(row, hasCheckBox).right() + kGap;
  } else {
    x = checkBoxRect(row).right() + 8;
    if (locked) x += kLock + kGap;
  }
  return QRectF(x, row.top, std::max(0.0, width - trailing - x), row.height);
}

Hit hitTest(const QList<Row>& rows, const QList<CalendarAccount>& accounts, QPointF point, double width,
            const std::function<bool(int index)>& menuShown) {
  const int index = rowAt(rows, point.y());
  if (index < 0 || point.x() < 0 || point.x() >= width) return {};
  const Row& row = rows[index];
  const CalendarAccount& account = accounts[row.account];
  const bool hasCheckBox = row.kind == Row::Kind::category || !account.calendars.isEmpty();
  if (hasCheckBox && checkBoxRect(row).adjusted(-4, -4, 4, 4).contains(point)) return {index, Part::checkBox};
  if (trailingRect(row, width).contains(point) && menuShown && menuShown(index)) return {index, Part::menu};
  return {index, Part::row};
}

CheckValue accountCheckboxValue(const CalendarAccount& account) {
  if (account.calendars.isEmpty()) return CheckValue::unchecked;
  int on = 0;
  for (const CalendarCategory& c : account.calendars) on += c.isEnabled ? 1 : 0;
  if (on == account.calendars.size()) return CheckValue::checked;
  return on == 0 ? CheckValue::unchecked : CheckValue::indeterminate;
}

QString accountTitle(const CalendarAccount& account, std::optional<std::pair<int, int>> progress) {
  QString name = account.displayName;
  // An Outlook account is told apart by its mailbox, as a Google one is by its address in its name.
  const QString mailbox = account.email.value_or(QString()).trimmed();
  if (account.type == CalendarAccountType::outlook && !mailbox.isEmpty() && !name.contains(mailbox, Qt::CaseInsensitive))
    name += QStringLiteral(" (") + mailbox + QLatin1Char(')');
  if (!progress) return name;
  return name + QStringLiteral(" · 同步 ") + QString::number(progress->first) + QLatin1Char('/') +
         QString::number(progress->second);
}

bool showsLock(const CalendarCategory& category) {
  return !category.isWritable && category.accountId != CalendarAccountManager::specialAccountId;
}

QList<MenuEntry> accountMenu(const CalendarAccount& account) {
  const CalendarKindFacts& kind = calendarKindFacts(account.type);
  const bool oauth = kind.signsInByOAuth;
  QList<MenuEntry> entries;
  if (kind.refreshable) entries << MenuEntry{QStringLiteral("更新"), QStringLiteral("sync")};
  if (!oauth) entries << MenuEntry{QStringLiteral("编辑"), QStringLiteral("edit")};
  if (oauth) entries << MenuEntry{QStringLiteral("重新授权"), QStringLiteral("reauthorize")};
  entries << MenuEntry{QStringLiteral("删除"), QStringLiteral("delete")};
  return entries;
}

QList<MenuEntry> categoryMenu(const CalendarCategory& category, CalendarAccountType accountType,
                              const QSet<QString>& spotlight) {
  QList<MenuEntry> entries;
  const QString spot = spotlight.isEmpty()               ? QStringLiteral("仅显示此日历")
                       : spotlight.contains(category.id) ? QStringLiteral("移除显示")
                                                         : QStringLiteral("加入显示");
  entries << MenuEntry{spot, QStringLiteral("spotlight")};
  if (calendarKindFacts(accountType).refreshable) entries << MenuEntry{QStringLiteral("更新"), QStringLiteral("sync")};
  const bool editable = category.isWritable || category.accountId == CalendarAccountManager::subscriptionAccountId ||
                        !category.calendarUrl.value_or(QString()).isEmpty();
  if (editable) entries << MenuEntry{QStringLiteral("编辑"), QStringLiteral("edit")};
  if (category.isDeletable) entries << MenuEntry{QStringLiteral("删除"), QStringLiteral("delete")};
  if (category.isWritable) entries << MenuEntry{QStringLiteral("导入"), QStringLiteral("import")};
  entries << MenuEntry{QStringLiteral("导出"), QStringLiteral("export")};
  return entries;
}

bool State::acceptToggle(const QString& categoryId, qint64 nowMs) {
  const auto last = lastToggleAt.constFind(categoryId);
  if (last != lastToggleAt.constEnd() && nowMs - *last < 100 && nowMs >= *last) return false;
  lastToggleAt.insert(categoryId, nowMs);
  return true;
}

bool State::accountMenuVisible(const CalendarAccount& account) const {
  if (CalendarAccountManager::isDefalutAccount(account.id)) return false;
  return hoveredAccountId == account.id || menuAccountId == account.id;
}

bool State::categoryMenuVisible(const CalendarCategory& category) const {
  return hoveredCategoryId == category.id || menuCategoryId == category.id;
}

}  // namespace AccountCategoryList
