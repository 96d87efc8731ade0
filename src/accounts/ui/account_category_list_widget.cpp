#include "accounts/ui/account_category_list_widget.h"

#include "common/ui/ov_tooltip.h"
#include "common/ui/item_view_keys.h"

#include "accounts/account_sync_activity.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_refresh.h"
#include "accounts/external_calendar_pull.h"
#include "accounts/ui/calendar_transfer_actions.h"
#include "accounts/ui/confirm_delete_category.h"
#include "accounts/ui/new_category_widget.h"
#include "app/theme/theme_provider.h"
#include "calendar/add_calendar_action.h"
#include "calendar/event/account_category_list_notifier.h"
#include "calendar/event/event_manager.h"
#include "common/color_palettes.h"
#include "common/ov_menu.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/custom_color_picker_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_loading_overlay.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "settings/notification_settings_opener.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

namespace acl = AccountCategoryList;

namespace account_list_detail {

const QString kCustomColorValue = QStringLiteral("custom_color");

}  // namespace account_list_detail

OvStyledMenu* AccountCategoryListWidget::openMenu() const { return _menu; }

AccountCategoryListWidget::AccountCategoryListWidget(Engine& engine, EventManager& events, QWidget* parent)
    : QAbstractScrollArea(parent), _engine(engine), _events(&events) {
  setObjectName(QStringLiteral("account_category_list"));
  installPaintedElementsAccessible<AccountCategoryListWidget>();
  // The keys walk the accounts and calendars: Space ticks the current one as its
  // box does, Return does what a click on the row does (an account folds or
  // unfolds, a calendar is ticked), the menu key opens its menu.
  ItemViewKeys::Rows keys;
  keys.count = [this] { return int(_rows.size()); };
  keys.rect = [this](int row) { return rowRect(row); };
  const auto press = [this](int row) {
    const PaintedElement e = accessibleElements().value(row);
    if (e.press) e.press();
  };
  keys.activate = [this, press](int row) {
    if (row < 0 || row >= _rows.size()) return;
    if (_rows[row].kind == acl::Row::Kind::account) return toggleExpanded(_accounts[_rows[row].account].id);
    press(row);
  };
  keys.toggle = press;
  keys.menu = [this](int row, QPoint) {
    const PaintedElement e = accessibleElements().value(row);
    if (e.showMenu) e.showMenu();
  };
  new ItemViewKeys(this, std::move(keys));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  styleOvScrollBars(engine, this);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
  viewport()->setMouseTracking(true);
  setMouseTracking(true);
  // Every account existing now starts expanded; ones added later start collapsed.
  for (const CalendarAccount& a : engine.get<CalendarAccountManager>().accounts()) _state.expandedAccountIds.insert(a.id);
  connect(&engine.get<AccountCategoryListNotifier>().changes, &ChangeCounter::changed, this, [this] { rebuild(); });
  connect(&events, &EventManager::spotlightChanged, this, [this] { _onSpotlightChanged(); });
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
  _spin.setInterval(60);
  connect(&_spin, &QTimer::timeout, this, [this] {
    _spinAngle = (_spinAngle + 30) % 360;
    viewport()->update();
  });
  _revealTick.setInterval(16);
  connect(&_revealTick, &QTimer::timeout, this, &AccountCategoryListWidget::stepMenuReveals);
  rebuild();
}

void AccountCategoryListWidget::rebuild() {
  QList<CalendarAccount> all;
  for (const CalendarAccount& a : _engine.get<CalendarAccountManager>().accounts()) all << withSaving(a);
  _accounts = acl::listedAccounts(all);
  _rows = acl::rows(_accounts, _state.expandedAccountIds);
  bool syncing = false;
  const auto& activity = _engine.get<AccountSyncActivity>();
  for (int i = 0; i < _rows.size() && !syncing; ++i) syncing = showsSpinner(i);
  Q_UNUSED(activity);
  if (syncing && !_spin.isActive()) _spin.start();
  if (!syncing) _spin.stop();
  for (auto it = _menuReveals.begin(); it != _menuReveals.end();)
    it = rowOfAccount(it.key()) < 0 ? _menuReveals.erase(it) : std::next(it);
  updateScrollRange();
  viewport()->update();
}

void AccountCategoryListWidget::_onSpotlightChanged() { rebuild(); }

int AccountCategoryListWidget::rowOfAccount(const QString& accountId) const {
  for (int i = 0; i < _rows.size(); ++i)
    if (_rows[i].kind == acl::Row::Kind::account && _accounts[_rows[i].account].id == accountId) return i;
  return -1;
}

int AccountCategoryListWidget::rowOfCategory(const QString& categoryId) const {
  for (int i = 0; i < _rows.size(); ++i)
    if (_rows[i].kind == acl::Row::Kind::category &&
        _accounts[_rows[i].account].calendars[_rows[i].category].id == categoryId)
      return i;
  return -1;
}

double AccountCategoryListWidget::contentWidth() const { return viewport()->width(); }
double AccountCategoryListWidget::scrollTop() const { return verticalScrollBar()->value(); }

QRect AccountCategoryListWidget::rowRect(int row) const {
  const acl::Row& r = _rows[row];
  return QRectF(0, r.top - scrollTop(), contentWidth(), r.height).toRect();
}

QRect AccountCategoryListWidget::checkBoxRect(int row) const {
  return acl::checkBoxRect(_rows[row]).translated(0, -scrollTop()).toRect();
}

QRect AccountCategoryListWidget::menuButtonRect(int row) const {
  return acl::trailingRect(_rows[row], contentWidth()).translated(0, -scrollTop()).toRect();
}

QString AccountCategoryListWidget::rowText(int row) const {
  const acl::Row& r = _rows[row];
  const CalendarAccount& account = _accounts[r.account];
  if (r.kind == acl::Row::Kind::category) return account.calendars[r.category].name;
  return acl::accountTitle(account, _engine.get<AccountSyncActivity>().accountSyncProgress(account.id));
}

bool AccountCategoryListWidget::isNameDimmed(int row) const {
  const acl::Row& r = _rows[row];
  if (r.kind != acl::Row::Kind::category || !_events) return false;
  const QSet<QString>& spotlight = _events->spotlightCategoryIds();
  return !spotlight.isEmpty() && !spotlight.contains(_accounts[r.account].calendars[r.category].id);
}

bool AccountCategoryListWidget::showsSpinner(int row) const {
  const acl::Row& r = _rows[row];
  const CalendarAccount& account = _accounts[r.account];
  const auto& activity = _engine.get<AccountSyncActivity>();
  if (r.kind == acl::Row::Kind::account) return activity.isAccountSyncing(account.id);
  return activity.isCategorySyncing(account.id, account.calendars[r.category].id);
}

bool AccountCategoryListWidget::showsMenuButton(int row) const {
  if (showsSpinner(row)) return false;
  const acl::Row& r = _rows[row];
  const CalendarAccount& account = _accounts[r.account];
  if (r.kind == acl::Row::Kind::account) return _state.accountMenuVisible(account);
  return _state.categoryMenuVisible(account.calendars[r.category]);
}

acl::CheckValue AccountCategoryListWidget::_accountCheckboxValue(const CalendarAccount& account) const {
  return acl::accountCheckboxValue(withSaving(account));
}

CalendarAccount AccountCategoryListWidget::withSaving(CalendarAccount account) const {
  if (_savingEnabled.isEmpty()) return account;
  for (CalendarCategory& c : account.calendars)
    if (const auto it = _savingEnabled.constFind(c.id); it != _savingEnabled.constEnd()) c.isEnabled = *it;
  return account;
}

void AccountCategoryListWidget::saveEnabled(const QList<std::pair<CalendarCategory, bool>>& changes) {
  for (const auto& [category, previous] : changes) _savingEnabled.insert(category.id, category.isEnabled);
  QPointer<AccountCategoryListWidget> self(this);
  Engine* e = &_engine;
  e->get<WidgetManager>().runBatchedWidgetUpdates([self, e, changes](WidgetManager::Done finished) {
    saveEnabledFrom(self, e, changes, 0, std::move(finished));
  });
}

void AccountCategoryListWidget::saveEnabledFrom(QPointer<AccountCategoryListWidget> self, Engine* e,
                                                QList<std::pair<CalendarCategory, bool>> changes, qsizetype at,
                                                WidgetManager::Done finished) {
  if (at == changes.size()) {
    if (self && self->_events) {
      self->_events->queryInputsChanged(true);
      self->_events->triggerChangeNotify();
    }
    if (finished) finished({});
    return;
  }
  const auto [category, previous] = changes[at];
  const auto saved = [self, e, changes, at, finished, id = category.id, value = category.isEnabled](const QString&) {
    if (self && self->_savingEnabled.value(id, !value) == value) {
      self->_savingEnabled.remove(id);
      self->rebuild();
    }
    saveEnabledFrom(self, e, changes, at + 1, finished);
  };
  if (!e->get<CalendarAccountManager>().updateCategory(category, previous, saved)) saved({});
}

std::optional<CalendarAccount> AccountCategoryListWidget::accountById(const QString& id) const {
  const auto held = _engine.get<CalendarAccountManager>().getAccount(id);
  return held ? std::optional<CalendarAccount>(*held) : std::nullopt;
}

std::optional<CalendarCategory> AccountCategoryListWidget::categoryById(const QString& id) const {
  const auto held = _engine.get<CalendarAccountManager>().getCategory(id);
  return held ? std::optional<CalendarCategory>(*held) : std::nullopt;
}

// --- show and hide ---

void AccountCategoryListWidget::_toggleAllCategories(const CalendarAccount& account) {
  const bool allOn = acl::accountCheckboxValue(account) == acl::CheckValue::checked;
  QList<std::pair<CalendarCategory, bool>> pending;
  for (const CalendarCategory& c : account.calendars) {
    CalendarCategory changed = c;
    changed.isEnabled = !allOn;
    pending << std::pair(changed, c.isEnabled);
  }
  // The boxes change at once; the desktop widgets refresh once for the whole click.
  saveEnabled(pending);
  rebuild();
}

void AccountCategoryListWidget::_toggleCategory(const CalendarCategory& category, std::optional<bool> newValue) {
  if (!_state.acceptToggle(category.id, _engine.clock().nowMillis())) return;
  const bool previous = category.isEnabled;
  CalendarCategory changed = category;
  changed.isEnabled = newValue.value_or(!previous);
  saveEnabled({std::pair(changed, previous)});
  rebuild();
}

// --- menus ---

void AccountCategoryListWidget::openAccountMenu(const QString& accountId, QPoint globalPos) {
  const auto account = accountById(accountId);
  if (!account) return;
  _state.menuAccountId = accountId;
  viewport()->update();
  OvMenuSection section;
  for (const acl::MenuEntry& entry : acl::accountMenu(*account))
    section.items << OvMenuItem{.value = entry.value, .label = entry.text,
                                .destructive = entry.value == QLatin1String("delete"), .height = 48};
  QPointer<AccountCategoryListWidget> self(this);
  _menu = ContextMenuHelper::showStyledMenu(_engine, this, {section}, globalPos,
                                            [self, accountId](std::optional<QVariant> chosen) {
    if (!self) return;
    self->_state.menuAccountId.reset();
    self->viewport()->update();
    if (chosen) self->chooseAccountMenuEntry(accountId, chosen->toString());
  });
}

void AccountCategoryListWidget::chooseAccountMenuEntry(const QString& accountId, const QString& value) {
  _state.menuAccountId.reset();
  const auto account = accountById(accountId);
  if (!account || !_events) return;
  if (value == QLatin1String("sync")) return syncAccount(*account);
  if (value == QLatin1String("delete")) return deleteAccount(*account);
  auto& screens = _engine.get<CalendarAccountScreens>();
  if (value == QLatin1String("edit") && screens.editAccount) return screens.editAccount(window(), *account);
  if (value == QLatin1String("reauthorize") && screens.reauthorizeAccount)
    return screens.reauthorizeAccount(window(), *account);
}

void AccountCategoryListWidget::syncAccount(const CalendarAccount& account) {
  _engine.get<AccountSyncActivity>().setAccountSyncing(account.id, true);
  logLine(QStringLiteral("同步账号:") + account.displayName + QStringLiteral(" url:") + account.url.value_or(QString()) +
          QStringLiteral(" path:") + account.path.value_or(QString()));
  // The refresh keeps the account's syncing mark for its run; this one is cleared at the end.
  [](Engine* e, QPointer<AccountCategoryListWidget> self, CalendarAccount account) -> QCoro::Task<> {
    QCoro::Task<CalendarRefreshOutcome> running = e->get<CalendarAccountRefresh>().listCalendars(account.id, true);
    const CalendarRefreshOutcome failed = co_await running;
    if (failed) {
      logLine(QStringLiteral("同步账号失败:") + account.displayName + u' ' + failed->error);
      // The reason the account's kind gives the user (a refused password, a
      // revoked grant, no answer), else the general text.
      if (self)
        e->get<AdaptiveOperationFeedback>().error(
            self->window(), failed->userMessage.isEmpty() ? QStringLiteral("同步失败，请稍后重试") : failed->userMessage);
    }
    e->get<AccountSyncActivity>().setAccountSyncing(account.id, false);
  }(&_engine, QPointer<AccountCategoryListWidget>(this), account);
}

void AccountCategoryListWidget::deleteAccount(const CalendarAccount& account) {
  QPointer<AccountCategoryListWidget> self(this);
  Engine* e = &_engine;
  const QString id = account.id;
  CommonDialog::confirmDelete(
      _engine, window(),
      QStringLiteral("确定要删除账号「") + account.displayName +
          QStringLiteral("」吗？\n该账号下的所有日历数据将一并删除，且无法恢复。"),
      QStringLiteral("删除日历账号"), [self, e, id](bool confirmed) {
        if (!confirmed || !self) return;
        QPointer<OvLoadingOverlay> overlay = new OvLoadingOverlay(*e, self->window(), QStringLiteral("正在删除账号..."));
        overlay->show();
        e->get<CalendarAccountManager>().deleteAccount(id, self->_events, [self, e, overlay](const QString& error) {
          if (overlay) overlay->deleteLater();
          if (!error.isEmpty()) {
            logLine(QStringLiteral("删除日历账号失败: ") + error);
            if (self) e->get<AdaptiveOperationFeedback>().error(self->window(), QStringLiteral("删除账号失败，请稍后重试。"));
            return;
          }
          if (self) self->rebuild();
        });
      });
}

void AccountCategoryListWidget::openCategoryMenu(const QString& categoryId, QPoint globalPos) {
  const auto category = categoryById(categoryId);
  const auto account = category ? accountById(category->accountId) : std::nullopt;
  if (!category || !account || !_events) return;
  _state.menuCategoryId = categoryId;
  viewport()->update();
  OvMenuSection section;
  for (const acl::MenuEntry& entry : acl::categoryMenu(*category, account->type, _events->spotlightCategoryIds()))
    section.items << OvMenuItem{.value = entry.value, .label = entry.text,
                                .destructive = entry.value == QLatin1String("delete"), .height = 48};
  const QColor color = QColor::fromRgba(category->color);
  section.colorRow = OvMenuColorRow{ColorPalettes::rowColorsFor(color), color, account_list_detail::kCustomColorValue};
  QPointer<AccountCategoryListWidget> self(this);
  _menu = ContextMenuHelper::showStyledMenu(_engine, this, {section}, globalPos,
                                            [self, categoryId, color](std::optional<QVariant> chosen) {
    if (!self) return;
    self->_state.menuCategoryId.reset();
    self->viewport()->update();
    if (!chosen) return;
    if (chosen->canConvert<QColor>() && chosen->typeId() == QMetaType::QColor)
      return self->pickCategoryColor(categoryId, chosen->value<QColor>());
    if (chosen->toString() == account_list_detail::kCustomColorValue) {
      showCustomColorPickerDialog(self->_engine, self->window(), color, [self, categoryId](std::optional<QColor> c) {
        if (self && c) self->pickCategoryColor(categoryId, *c);
      });
      return;
    }
    self->chooseCategoryMenuEntry(categoryId, chosen->toString());
  });
}

void AccountCategoryListWidget::chooseCategoryMenuEntry(const QString& categoryId, const QString& value) {
  logLine(QStringLiteral("PopupMenu selected: ") + value);
  const auto category = categoryById(categoryId);
  if (!category || !_events) return;
  if (value == QLatin1String("spotlight")) {
    _state.menuCategoryId.reset();
    _state.hoveredCategoryId.reset();
    const QSet<QString>& spotlight = _events->spotlightCategoryIds();
    if (spotlight.isEmpty()) _events->showOnlyCategory(categoryId);
    else if (spotlight.contains(categoryId)) _events->removeSpotlightCategory(categoryId);
    else _events->addSpotlightCategory(categoryId);
    rebuild();
    return;
  }
  if (value == QLatin1String("sync")) return syncCategory(*category);
  if (value == QLatin1String("edit")) return editCategory(*category);
  if (value == QLatin1String("delete")) return deleteCategory(*category);
  if (value == QLatin1String("import")) return _handleImportToCategory(*category);
  if (value == QLatin1String("export")) return _handleExportCategory(*category);
}

void AccountCategoryListWidget::pickCategoryColor(const QString& categoryId, const QColor& color) {
  auto category = categoryById(categoryId);
  if (!category) return;
  category->color = color.rgba();
  (void)_engine.get<CalendarAccountManager>().updateCategory(*category);
  rebuild();
}

void AccountCategoryListWidget::syncCategory(const CalendarCategory& category) {
  logLine(QStringLiteral("同步日历:") + category.name);
  _state.menuCategoryId.reset();
  _state.hoveredCategoryId.reset();
  _engine.get<AccountSyncActivity>().setCategorySyncing(category.accountId, category.id, true);
  rebuild();
  [](Engine* e, QPointer<EventManager> events, CalendarCategory category) -> QCoro::Task<> {
    if (events) {
      QCoro::Task<bool> pulling = ExternalCalendarPull::listEvents(*e, *events, category, {});
      co_await pulling;  // a failure is not reported here
    }
    e->get<AccountSyncActivity>().setCategorySyncing(category.accountId, category.id, false);
  }(&_engine, _events, category);
}

void AccountCategoryListWidget::editCategory(const CalendarCategory& category) {
  logLine(QStringLiteral("编辑日历:") + category.name);
  QPointer<AccountCategoryListWidget> self(this);
  NewCategoryWidget::Options options;
  options.category = category;
  options.eventManager = _events;
  options.showCancel = true;
  options.onDelete = [self](const QString&) {
    if (self) self->rebuild();
  };
  Engine* e = &_engine;
  options.onOpenReminderSettings = [e] {
    if (const auto& open = e->get<NotificationSettingsOpener>().open) open({});
  };
  auto* form = new NewCategoryWidget(
      _engine,
      [self](const CalendarCategory&, const QList<CalendarEvent>&) {
        if (self) self->rebuild();
      },
      options);
  CommonDialog::showForm(_engine, window(), QStringLiteral("编辑日历"), form);
  form->nameField()->setFocus();
}

void AccountCategoryListWidget::deleteCategory(const CalendarCategory& category) {
  QPointer<AccountCategoryListWidget> self(this);
  Engine* e = &_engine;
  const QString id = category.id;
  confirmDeleteCategory(_engine, window(), category, _events, [self, e, id](bool confirmed) {
    if (!confirmed || !self) return;
    e->get<CalendarAccountManager>().deleteCategory(id, self->_events, {}, [self](bool, const QString&) {
      if (self) self->rebuild();
    });
  });
}

void AccountCategoryListWidget::_handleImportToCategory(const CalendarCategory& category) {
  if (_events) CalendarTransferActions::importToCategory(_engine, this, *_events, category);
}

void AccountCategoryListWidget::_handleExportCategory(const CalendarCategory& category) {
  if (_events) CalendarTransferActions::exportCategory(_engine, this, *_events, category);
}

// --- pointer ---

void AccountCategoryListWidget::updateHover(std::optional<QPoint> viewportPos) {
  auto account = _state.hoveredAccountId;
  auto category = _state.hoveredCategoryId;
  const int index = viewportPos ? acl::rowAt(_rows, viewportPos->y() + scrollTop()) : -1;
  if (index < 0) {
    account.reset();
    category.reset();
  } else if (_rows[index].kind == acl::Row::Kind::account) {
    account = _accounts[_rows[index].account].id;
    category.reset();
  } else {
    category = _accounts[_rows[index].account].calendars[_rows[index].category].id;
    // Over one of its calendars (or another account's block), an account's "⋮" hides.
    account.reset();
  }
  if (account == _state.hoveredAccountId && category == _state.hoveredCategoryId) return;
  _state.hoveredAccountId = account;
  _state.hoveredCategoryId = category;
  viewport()->update();
}

void AccountCategoryListWidget::mouseMoveEvent(QMouseEvent* e) {
  updateHover(e->position().toPoint());
  const int index = acl::rowAt(_rows, e->position().y() + scrollTop());
  viewport()->setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AccountCategoryListWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  updateHover(e->position().toPoint());
  const QPointF at = e->position() + QPointF(0, scrollTop());
  const acl::Hit hit = acl::hitTest(_rows, _accounts, at, contentWidth(), [this](int i) { return showsMenuButton(i); });
  if (hit.row < 0) return;
  const acl::Row row = _rows[hit.row];
  const CalendarAccount account = _accounts[row.account];
  if (row.kind == acl::Row::Kind::account) {
    if (hit.part == acl::Part::checkBox) return _toggleAllCategories(account);
    if (hit.part == acl::Part::menu)
      return openAccountMenu(account.id, viewport()->mapToGlobal(menuButtonRect(hit.row).bottomLeft()));
    return toggleExpanded(account.id);
  }
  const CalendarCategory category = account.calendars[row.category];
  if (hit.part == acl::Part::checkBox) return _toggleCategory(category, !category.isEnabled);
  if (hit.part == acl::Part::menu)
    return openCategoryMenu(category.id, viewport()->mapToGlobal(menuButtonRect(hit.row).bottomLeft()));
  _toggleCategory(category);
}

void AccountCategoryListWidget::toggleExpanded(const QString& accountId) {
  if (_state.expandedAccountIds.contains(accountId)) _state.expandedAccountIds.remove(accountId);
  else _state.expandedAccountIds.insert(accountId);
  rebuild();
}

QList<PaintedElement> AccountCategoryListWidget::accessibleElements() const {
  QList<PaintedElement> out;
  QPointer<AccountCategoryListWidget> self(const_cast<AccountCategoryListWidget*>(this));
  for (int i = 0; i < _rows.size(); ++i) {
    const acl::Row& row = _rows[i];
    const CalendarAccount& account = _accounts[row.account];
    PaintedElement e;
    e.role = QAccessible::CheckBox;
    e.name = rowText(i);
    e.rect = rowRect(i);
    const QPoint menuAt = viewport()->mapToGlobal(menuButtonRect(i).bottomLeft());
    if (row.kind == acl::Row::Kind::account) {
      e.checked = _accountCheckboxValue(account) == acl::CheckValue::checked;
      e.press = [self, account] {
        if (self) self->_toggleAllCategories(account);
      };
      e.showMenu = [self, id = account.id, menuAt] {
        if (self) self->openAccountMenu(id, menuAt);
      };
    } else {
      const CalendarCategory& category = account.calendars[row.category];
      e.checked = category.isEnabled;
      e.press = [self, category] {
        if (self) self->_toggleCategory(category, !category.isEnabled);
      };
      e.showMenu = [self, id = category.id, menuAt] {
        if (self) self->openCategoryMenu(id, menuAt);
      };
    }
    out << e;
  }
  return out;
}

bool AccountCategoryListWidget::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) updateHover(std::nullopt);
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = acl::rowAt(_rows, help->pos().y() + scrollTop());
    if (index >= 0 && _rows[index].kind == acl::Row::Kind::category) {
      const acl::Row& r = _rows[index];
      const CalendarCategory& c = _accounts[r.account].calendars[r.category];
      const QRectF name = acl::nameRect(r, contentWidth(), true, true);
      const QRectF lock(name.left() - 18, r.top, 18, r.height);
      if (acl::showsLock(c) && lock.contains(QPointF(help->pos()) + QPointF(0, scrollTop()))) {
        OvTooltip::showText(_engine, viewport(), help->globalPos(), QStringLiteral("只读日历，日程不可编辑或拖动"));
        return true;
      }
    }
    OvTooltip::hideText(viewport());
    event->ignore();
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void AccountCategoryListWidget::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  updateScrollRange();
}

void AccountCategoryListWidget::scrollContentsBy(int, int) { viewport()->update(); }

void AccountCategoryListWidget::updateScrollRange() {
  const int content = int(std::ceil(acl::contentHeight(_rows)));
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(int(acl::kCategoryRowHeight));
}

// --- painting ---

void AccountCategoryListWidget::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  if (_accounts.isEmpty()) return paintEmptyState(p);
  const double top = scrollTop();
  const QRect area = e->rect();
  p.translate(0, -top);
  // Only the rows in view.
  int first = acl::rowAt(_rows, area.top() + top);
  if (first < 0) first = 0;
  for (int i = first; i < _rows.size(); ++i) {
    if (_rows[i].top > area.bottom() + top) break;
    if (_rows[i].kind == acl::Row::Kind::account) paintAccountRow(p, i);
    else paintCategoryRow(p, i);
  }
}

void AccountCategoryListWidget::paintEmptyState(QPainter& p) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const QRectF r = viewport()->rect();
  const double centre = r.height() / 2;
  paintMaterialIcon(p, QStringLiteral("calendar_today"), QRectF(r.center().x() - 18, centre - 56, 36, 36),
                    s.onSurfaceVariant);
  p.setPen(s.onSurface);
  p.setFont(_engine.get<ThemeProvider>().font(15, 600));
  p.drawText(QRectF(0, centre - 14, r.width(), 22), Qt::AlignCenter, QStringLiteral("暂无日历"));
  p.setPen(s.onSurfaceVariant);
  p.setFont(_engine.get<ThemeProvider>().font(12));
  p.drawText(QRectF(8, centre + 12, r.width() - 16, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
             QStringLiteral("当前还没有可展示的日历内容。"));
}

double AccountCategoryListWidget::menuRevealOf(const QString& accountId) const {
  return _menuReveals.value(accountId).at;
}

double AccountCategoryListWidget::followMenuReveal(const QString& accountId, bool open) {
  const double target = open ? 1 : 0;
  const auto known = _menuReveals.find(accountId);
  // A header seen the first time, or with animations off, is where it belongs.
  if (known == _menuReveals.end() || !_engine.get<ThemeProvider>().animationsEnabled()) {
    _menuReveals.insert(accountId, {target, open});
    return target;
  }
  known->opening = open;
  if (known->at != target && !_revealTick.isActive()) {
    _revealClock.start();
    _revealTick.start();
  }
  return known->at;
}

void AccountCategoryListWidget::stepMenuReveals() {
  const double elapsed = double(_revealClock.restart());
  bool moving = false;
  for (MenuReveal& r : _menuReveals) {
    r.at = acl::menuReveal(r.at, r.opening, elapsed);
    moving = moving || r.at != (r.opening ? 1.0 : 0.0);
  }
  if (!moving) _revealTick.stop();
  viewport()->update();
}

void AccountCategoryListWidget::paintTrailing(QPainter& p, const QRectF& area, bool spinner, bool menu, double opacity) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  if (spinner) {
    const QRectF ring(area.center() - QPointF(8, 8), QSizeF(16, 16));
    p.setPen(QPen(s.primary, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(ring.adjusted(1, 1, -1, -1), -_spinAngle * 16, 270 * 16);
    return;
  }
  if (!menu || opacity <= 0) return;
  // The button keeps its place at the area's left edge and slides out with it.
  p.save();
  p.setClipRect(area);
  p.setOpacity(opacity);
  paintMaterialIcon(p, QStringLiteral("more_vert"),
                    QRectF(area.left() + (acl::kTrailing - 18) / 2, area.center().y() - 9, 18, 18), s.onSurfaceVariant);
  p.restore();
}

namespace {

void accountListPaintBox(QPainter& p, const QRectF& box, const QColor& color, acl::CheckValue value) {
  p.setPen(QPen(color, 1.5));
  p.setBrush(value == acl::CheckValue::unchecked ? QBrush(Qt::transparent) : QBrush(color));
  p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
  if (value == acl::CheckValue::checked) {
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({box.topLeft() + QPointF(3.6, 8.2), box.topLeft() + QPointF(6.8, 11.2),
                              box.topLeft() + QPointF(12.4, 5)}));
  } else if (value == acl::CheckValue::indeterminate) {
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(box.left() + 4, box.center().y(), box.right() - 4, box.center().y());
  }
}

}  // namespace

void AccountCategoryListWidget::paintAccountRow(QPainter& p, int index) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  auto& themes = _engine.get<ThemeProvider>();
  const acl::Row& r = _rows[index];
  const CalendarAccount& account = _accounts[r.account];
  const double width = contentWidth();
  const QRectF rowRect(0, r.top, width, r.height);
  if (_state.hoveredAccountId == account.id) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.onSurface, 0.05));
    p.drawRoundedRect(rowRect, 8, 8);
  }
  const bool hasBox = !account.calendars.isEmpty();
  if (hasBox) accountListPaintBox(p, acl::checkBoxRect(r), s.primary, acl::accountCheckboxValue(account));
  const bool expanded = _state.expandedAccountIds.contains(account.id);
  paintMaterialIcon(p, expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                    acl::arrowRect(r, hasBox), s.onSurfaceVariant);
  // The spinner's area is always whole; the "⋮" area narrows away while the button hides.
  const bool spinner = showsSpinner(index);
  const double reveal = spinner ? 1.0 : followMenuReveal(account.id, showsMenuButton(index));
  const double trailing = acl::kTrailing * reveal;
  const QRectF name = acl::nameRect(r, width, hasBox, false, trailing);
  p.setFont(themes.font(13, 700));
  p.setPen(s.onSurface);
  p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(p.font()).elidedText(rowText(index), Qt::ElideRight, int(name.width())));
  paintTrailing(p, acl::trailingRect(r, width, trailing), spinner, !spinner, reveal);
}

void AccountCategoryListWidget::paintCategoryRow(QPainter& p, int index) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  auto& themes = _engine.get<ThemeProvider>();
  const acl::Row& r = _rows[index];
  const CalendarCategory& c = _accounts[r.account].calendars[r.category];
  const double width = contentWidth();
  if (_state.hoveredCategoryId == c.id || _state.menuCategoryId == c.id) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.onSurface, 0.05));
    p.drawRoundedRect(QRectF(0, r.top, width, r.height), 8, 8);
  }
  const QColor color = QColor::fromRgba(c.color);
  accountListPaintBox(p, acl::checkBoxRect(r), color, c.isEnabled ? acl::CheckValue::checked : acl::CheckValue::unchecked);
  const bool locked = acl::showsLock(c);
  const QRectF name = acl::nameRect(r, width, true, locked);
  if (locked)
    paintMaterialIcon(p, QStringLiteral("lock_outline"), QRectF(name.left() - 18, r.top + (r.height - 14) / 2, 14, 14),
                      s.onSurfaceVariant);
  p.save();
  if (isNameDimmed(index)) p.setOpacity(0.35);
  p.setFont(themes.font(13));
  p.setPen(s.onSurface);
  p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(p.font()).elidedText(c.name, Qt::ElideRight, int(name.width())));
  p.restore();
  paintTrailing(p, acl::trailingRect(r, width), showsSpinner(index), showsMenuButton(index));
}
