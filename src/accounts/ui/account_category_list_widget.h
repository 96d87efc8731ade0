#pragma once

#include "accounts/account_category_list_layout.h"
#include "common/ui/painted_rows_accessible.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class Engine;
class EventManager;
class OvStyledMenu;

// The calendar accounts with their calendars, painted as one list: a block per
// account (a tri-state check box for all its calendars, the name and a menu),
// and a row per calendar (a check box in its colour, the name and a menu). It
// shows, hides and spotlights calendars and starts the account and calendar
// actions; it owns no data and rebuilds on every pulse of the account lists.
class AccountCategoryListWidget final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  AccountCategoryListWidget(Engine& engine, EventManager& events, QWidget* parent = nullptr);

  void rebuild();
  [[nodiscard]] const QList<CalendarAccount>& listedAccounts() const { return _accounts; }
  [[nodiscard]] const QList<AccountCategoryList::Row>& rows() const { return _rows; }
  [[nodiscard]] const AccountCategoryList::State& state() const { return _state; }
  // The row of an account's header or of a calendar, or -1.
  [[nodiscard]] int rowOfAccount(const QString& accountId) const;
  [[nodiscard]] int rowOfCategory(const QString& categoryId) const;
  // A row's rectangle in the viewport's coordinates.
  [[nodiscard]] QRect rowRect(int row) const;
  [[nodiscard]] QRect checkBoxRect(int row) const;
  [[nodiscard]] QRect menuButtonRect(int row) const;
  // The texts the row paints (the header's name with its progress).
  [[nodiscard]] QString rowText(int row) const;
  [[nodiscard]] bool isNameDimmed(int row) const;
  [[nodiscard]] bool showsSpinner(int row) const;
  [[nodiscard]] bool showsMenuButton(int row) const;
  // How far open (0 … 1) the account header's "⋮" area was at its last paint.
  [[nodiscard]] double menuRevealOf(const QString& accountId) const;
  // Out of line: the menu's class is incomplete here.
  [[nodiscard]] OvStyledMenu* openMenu() const;
  // What a screen reader reads of the painted list (painted_rows_accessible.h):
  // a check box per account and per calendar, pressed as its box is, with its menu.
  static constexpr QAccessible::Role accessibleRole = QAccessible::List;
  [[nodiscard]] QWidget* accessibleSurface() const { return viewport(); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;

  [[nodiscard]] AccountCategoryList::CheckValue _accountCheckboxValue(const CalendarAccount& account) const;
  void _toggleAllCategories(const CalendarAccount& account);
  void _toggleCategory(const CalendarCategory& category, std::optional<bool> newValue = std::nullopt);
  // The menus, opened at a point of the screen; the entries run as if chosen.
  void openAccountMenu(const QString& accountId, QPoint globalPos);
  void openCategoryMenu(const QString& categoryId, QPoint globalPos);
  void chooseAccountMenuEntry(const QString& accountId, const QString& value);
  void chooseCategoryMenuEntry(const QString& categoryId, const QString& value);
  void pickCategoryColor(const QString& categoryId, const QColor& color);
  void _handleImportToCategory(const CalendarCategory& category);
  void _handleExportCategory(const CalendarCategory& category);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // What a click on an account's row (not its box or menu) does: folds or unfolds it.
  void toggleExpanded(const QString& accountId);
  void _onSpotlightChanged();
  void updateHover(std::optional<QPoint> viewportPos);
  void updateScrollRange();
  void syncAccount(const CalendarAccount& account);
  void syncCategory(const CalendarCategory& category);
  void deleteAccount(const CalendarAccount& account);
  void deleteCategory(const CalendarCategory& category);
  void editCategory(const CalendarCategory& category);
  [[nodiscard]] std::optional<CalendarAccount> accountById(const QString& id) const;
  [[nodiscard]] std::optional<CalendarCategory> categoryById(const QString& id) const;
  [[nodiscard]] double contentWidth() const;
  [[nodiscard]] double scrollTop() const;
  void paintAccountRow(QPainter& p, int index);
  void paintCategoryRow(QPainter& p, int index);
  void paintTrailing(QPainter& p, const QRectF& area, bool spinner, bool menu, double opacity = 1);
  // The header's "⋮" area as it is now, set moving toward `open`.
  double followMenuReveal(const QString& accountId, bool open);
  void stepMenuReveals();
  void paintEmptyState(QPainter& p);

  Engine& _engine;
  QPointer<EventManager> _events;
  AccountCategoryList::State _state;
  QList<CalendarAccount> _accounts;
  // The visibility of calendars whose save has not answered yet, by id: the
  // boxes show the click at once while the saves run one after the other.
  QHash<QString, bool> _savingEnabled;
  [[nodiscard]] CalendarAccount withSaving(CalendarAccount account) const;
  // Saves the changes (each with its previous visibility) one after the other,
  // then, while the sidebar is shown, has the views query again (the list back
  // at today); the desktop widgets refresh once for all of it.
  void saveEnabled(const QList<std::pair<CalendarCategory, bool>>& changes);
  static void saveEnabledFrom(QPointer<AccountCategoryListWidget> self, Engine* e,
                              QList<std::pair<CalendarCategory, bool>> changes, qsizetype at,
                              std::function<void(const QString&)> finished);
  QList<AccountCategoryList::Row> _rows;
  QPointer<OvStyledMenu> _menu;
  QTimer _spin;  // turns the spinners while something syncs
  int _spinAngle = 0;
  struct MenuReveal {
    double at = 0;  // 0 closed … 1 open
    bool opening = false;  // on its way to open (or there)
  };
  QHash<QString, MenuReveal> _menuReveals;  // per account header
  QTimer _revealTick;  // moves the areas while one is on its way
  QElapsedTimer _revealClock;
};
