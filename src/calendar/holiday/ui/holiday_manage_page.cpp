#include "calendar/holiday/ui/holiday_manage_page.h"

#include "common/ui/accessible_role.h"

#include "calendar/calendar_manager.h"
#include "calendar/holiday/holiday_date_check.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/holiday/ui/holiday_edit_page.h"
#include "common/ov_panel_colors.h"
#include "common/search/text_search.h"
#include "common/search/ui/search_highlighted_text.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_swipe_action.h"
#include "common/ui/styled_tab_bar.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>

using colorops::at;

namespace {

const QColor kAccent(0xFFE06B7Au);


// A painted icon inside a tinted circle (the empty state's badge) or alone.
class Badge final : public QWidget {
 public:
  Badge(OvWidget* owner, OvIcon icon, int size, bool circle, QWidget* parent = nullptr)
      : QWidget(parent), _owner(owner), _icon(icon), _circle(circle) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const ColorScheme& s = _owner->scheme();
    if (_circle) ovpaint::roundedRect(p, rect(), width() / 2.0, at(s.primary, 0.10));
    const double inset = _circle ? width() * 0.28 : 0;
    paintOvIcon(p, _icon, QRectF(rect()).adjusted(inset, inset, -inset, -inset), _circle ? s.primary : s.onSurfaceVariant);
  }

 private:
  OvWidget* _owner;
  OvIcon _icon;
  bool _circle;
};

// A divider of half a pixel: a full pixel at half strength on a plain screen.
class Hairline final : public QWidget {
 public:
  explicit Hairline(OvWidget* owner) : _owner(owner) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width(), 0.5), at(_owner->scheme().outlineVariant, 0.6));
  }

 private:
  OvWidget* _owner;
};

}  // namespace

// ---- HolidayCard ---------------------------------------------------------------

HolidayCard::HolidayCard(Engine& engine, HolidayManagePage* page, const HolidayItem& holiday)
    : OvWidget(engine, nullptr), _page(page), _holiday(holiday) {
  setObjectName(QStringLiteral("holiday_card_%1").arg(holiday.id));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleRole(this, QAccessible::Button, [this] {
    if (!isAnimating()) _page->editHoliday(_holiday);
  });
  setAccessibleName(holiday.name);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12 + 46 + 12, 10, 14, 10);
  row->setSpacing(10);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  _name = new SearchHighlightedText({});
  texts->addStretch();
  texts->addWidget(_name);
  texts->addSpacing(18);  // the date text is painted under the name
  texts->addStretch();
  row->addLayout(texts, 1);
  _switch = new OvBoolControl(engine, holiday.enable, [this](bool) { _page->toggleHolidayEnable(_holiday); });
  _switch->setSemanticLabel(holiday.name);
  row->addWidget(_switch, 0, Qt::AlignVCenter);
  refresh();
}

bool HolidayCard::shownEnabled() const { return _page->pendingEnable(_holiday.id).value_or(_holiday.enable); }

bool HolidayCard::isAnimating() const { return _page->animatingHolidayId() == _holiday.id; }

void HolidayCard::refresh() {
  const ColorScheme& s = scheme();
  const bool on = shownEnabled();
  _dateText = HolidayManagePage::holidayDateText(engine(), _holiday);
  SearchHighlightedText::Fields f;
  f.text = _holiday.name;
  f.query = _page->searchQuery();
  f.maxLines = 1;
  f.overflow = TextOverflowMode::ellipsis;
  TextStyleSpec style;
  style.font = uiFont(15, 600);
  style.color = on ? s.onSurface : at(s.onSurface, 0.35);
  f.style = style;
  _name->setFields(f);
  _switch->setValue(on);
  _switch->setOnChanged(isAnimating() ? std::function<void(bool)>() : [this](bool) { _page->toggleHolidayEnable(_holiday); });
  // No swipe actions during the leave animation; they come back with it over
  // (a toggle that failed to save leaves the card where it was).
  if (auto* cell = qobject_cast<OvSwipeCell*>(parentWidget())) {
    _cell = cell;
    cell->setActions(isAnimating() ? QList<OvSwipeAction>() : _page->swipeActions(_holiday));
  }
  update();
}

void HolidayCard::setLeaveProgress(double progress) {
  _leave = progress;
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
  }
  effect->setOpacity(1.0 - progress);
  // Switching off slides down, switching on slides up, by 1.2 card heights.
  const int shift = int(1.2 * height() * progress) * (shownEnabled() ? -1 : 1);
  move(x(), shift);
  effect->setEnabled(progress > 0);
}

void HolidayCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const bool on = shownEnabled();
  ovpaint::roundedRect(p, rect(), 14, s.surfaceContainerLow, at(s.outlineVariant, s.isDark() ? 0.35 : 0.7), 1);
  if (showFocusRing()) ovpaint::roundedRect(p, rect(), 14, QColor(), at(s.primary, 0.6), 1.5);
  // The date block.
  const QRectF block(12, (height() - 52) / 2.0, 46, 52);
  ovpaint::roundedRect(p, block, 11, at(kAccent, on ? 0.10 : 0.05));
  const QColor card = colorops::opaque(s.surfaceContainerLow);
  const QColor ink = on ? colorops::readableOn(kAccent, colorops::over(at(kAccent, 0.10), card)) : at(kAccent, 0.40);
  if (_holiday.type == HolidayType::variation) {
    paintOvIcon(p, OvIcon::repeat, QRectF(block.center().x() - 11, block.center().y() - 11, 22, 22), ink);
  } else {
    p.setPen(ink);
    p.setFont(uiFont(10, 500));
    p.drawText(QRectF(block.left(), block.top() + 6, block.width(), 14), Qt::AlignCenter,
               QString::number(_holiday.month) + QStringLiteral("月"));
    p.setFont(uiFont(20, 700));
    p.drawText(QRectF(block.left(), block.top() + 20, block.width(), 26), Qt::AlignCenter, QString::number(_holiday.day));
  }
  // The date text under the name.
  const QRect nameRect = _name->geometry();
  p.setFont(uiFont(12));
  p.setPen(on ? colorops::readableOn(at(s.onSurface, 0.40), card) : at(s.onSurface, 0.20));
  p.drawText(QRectF(nameRect.left(), nameRect.bottom() + 3, nameRect.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
             ovpaint::elided(uiFont(12), _dateText, nameRect.width()));
}

void HolidayCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && !isAnimating())
    _page->editHoliday(_holiday);
}

void HolidayCard::keyPressEvent(QKeyEvent* e) {
  if (isAnimating()) return;
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) _page->editHoliday(_holiday);
  else if (e->key() == Qt::Key_Delete) _page->deleteHoliday(_holiday);
  else if (e->key() == Qt::Key_Space) _page->toggleHolidayEnable(_holiday);
  else QWidget::keyPressEvent(e);
}

void HolidayCard::contextMenuEvent(QContextMenuEvent* e) {
  if (isAnimating()) return;
  // The swipe actions, also on right click.
  const HolidayItem holiday = _holiday;
  QPointer<HolidayManagePage> page(_page);
  ContextMenuHelper::show(engine(), this, e->globalPos(),
                          {{{{OvIcon::edit, QColor(0xFF2196F3u), QStringLiteral("编辑"),
                              [page, holiday] {
                                if (page) page->editHoliday(holiday);
                              }},
                             {OvIcon::deleteOutline, {}, QStringLiteral("删除"),
                              [page, holiday] {
                                if (page) page->deleteHoliday(holiday);
                              },
                              true}}}});
}

// ---- HolidayManagePage -------------------------------------------------------------

HolidayManagePage::HolidayManagePage(Engine& engine, bool isSettingsMode, QWidget* parent)
    : OvWidget(engine, parent), _isSettingsMode(isSettingsMode) {
  _tabController = new OvTabController(3, 0, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildTopBar());
  if (_isSettingsMode) {
    auto* divider = new Hairline(this);
    divider->setObjectName(QStringLiteral("holiday_divider"));
    column->addWidget(divider);
  }
  _pages = new QStackedWidget;
  for (int tab = 0; tab < 3; ++tab) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    styleOvScrollBars(engine, scroll);
    auto* holder = new QWidget;
    auto* list = new QVBoxLayout(holder);
    // The full page's floating add button stands over the list's end: the last
    // card stops above it, so that its switch stays within reach.
    list->setContentsMargins(14, 8, 14, _isSettingsMode ? 20 : 88);
    list->setSpacing(5);
    scroll->setWidget(holder);
    _listLayouts << list;
    auto* stack = new QStackedWidget;
    stack->addWidget(scroll);
    // The empty state: badge, "暂无节日" and an add button.
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("holiday_empty_%1").arg(tab));
    auto* el = new QVBoxLayout(empty);
    el->addStretch();
    el->addWidget(new Badge(this, OvIcon::celebration, 64, true), 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("暂无节日"));
    text->setObjectName(QStringLiteral("holiday_empty_text"));
    text->setAlignment(Qt::AlignCenter);
    el->addSpacing(8);
    el->addWidget(text);
    auto* add = new OvButton(engine, OvButton::Kind::tonal, QStringLiteral("添加节日"));
    add->setObjectName(QStringLiteral("holiday_empty_add"));
    connect(add, &QPushButton::clicked, this, &HolidayManagePage::addHoliday);
    el->addSpacing(8);
    el->addWidget(add, 0, Qt::AlignHCenter);
    el->addStretch();
    stack->addWidget(empty);
    _emptyViews << empty;
    _pages->addWidget(stack);
  }
  column->addWidget(_pages, 1);
  connect(_tabController, &OvTabController::indexChanged, _pages, &QStackedWidget::setCurrentIndex);

  if (!_isSettingsMode) {
    // The small round add button at the bottom right.
    OvAppBarActionButton::Options o;
    o.buttonSize = 44;
    o.iconSize = 22;
    o.backgroundColor = scheme().primaryContainer;
    o.foregroundColor = scheme().onPrimaryContainer;
    _fab = OvAppBarActionButton::icon(engine, OvIcon::plus, [this] { addHoliday(); }, QStringLiteral("添加节日"), o, this);
    _fab->setObjectName(QStringLiteral("holiday_create_fab"));
  }
  themeChanged();
  loadHolidays();
}

HolidayManagePage::~HolidayManagePage() = default;

QWidget* HolidayManagePage::buildSearchField() {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  _searchField = new QLineEdit;
  _searchField->setObjectName(QStringLiteral("holiday_search_field"));
  _searchField->setPlaceholderText(QStringLiteral("搜索节日名称"));
  _searchField->setFixedHeight(34);
  _searchField->setTextMargins(24, 0, 26, 0);
  row->addWidget(_searchField, 1);
  auto* icon = new Badge(this, OvIcon::search, 16, false, _searchField);
  icon->move(10, 9);
  // The clear mark at the field's end, while there is something to search for.
  OvAppBarActionOptions clearLook;
  clearLook.buttonSize = 24;
  clearLook.iconSize = 14;
  clearLook.foregroundColor = scheme().onSurfaceVariant;
  _clearSearch = OvAppBarActionButton::icon(
      engine(), OvIcon::close,
      [this] {
        _searchField->clear();
        setSearchQuery(QString());
        if (!_isSettingsMode) _searchField->setFocus(Qt::OtherFocusReason);
      },
      QStringLiteral("清除"), clearLook);
  _clearSearch->setObjectName(QStringLiteral("holiday_search_clear"));
  auto* inside = new QHBoxLayout(_searchField);
  inside->setContentsMargins(0, 0, 5, 0);
  inside->addStretch();
  inside->addWidget(_clearSearch, 0, Qt::AlignVCenter);
  _clearSearch->hide();
  connect(_searchField, &QLineEdit::textChanged, this, &HolidayManagePage::setSearchQuery);
  auto* cancel = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("取消"));
  connect(cancel, &QPushButton::clicked, this, [this] { setSearching(false); });
  row->addWidget(cancel);
  return box;
}

QWidget* HolidayManagePage::buildTopBar() {
  _topBar = new QStackedWidget;
  _topBar->setFixedHeight(_isSettingsMode ? 44 : 56);
  auto* normal = new QWidget;
  auto* row = new QHBoxLayout(normal);
  row->setContentsMargins(12, 0, 8, 0);
  _tabBar = new StyledTabBar(engine(), _tabController, {QStringLiteral("公历"), QStringLiteral("农历"), QStringLiteral("动态")},
                             {}, false, _isSettingsMode);
  _tabBar->setObjectName(QStringLiteral("holiday_tab_bar"));
  if (!_isSettingsMode) {
    // The full page's back control (the search row has none).
    auto* back = OvAppBarActionButton::icon(engine(), QStringLiteral("arrow_back"), [this] { leavePage(); },
                                            QStringLiteral("返回"));
    back->setObjectName(QStringLiteral("holiday_back"));
    row->addWidget(back);
  }
  auto* search = OvAppBarActionButton::icon(engine(), OvIcon::search, [this] { setSearching(true); }, QStringLiteral("搜索"));
  auto* add = _isSettingsMode
                  ? OvAppBarActionButton::icon(engine(), OvIcon::plus, [this] { addHoliday(); }, QStringLiteral("添加节日"))
                  : nullptr;
  if (add) {
    // The section's bar has buttons at the right only: as much room at the left
    // keeps the tab bar in the middle of the bar.
    row->addSpacing(search->sizeHint().width() + row->spacing() + add->sizeHint().width());
  }
  row->addStretch();
  row->addWidget(_tabBar);
  row->addStretch();
  row->addWidget(search);
  if (add) row->addWidget(add);
  _topBar->addWidget(normal);
  auto* searching = new QWidget;
  auto* sl = new QHBoxLayout(searching);
  sl->setContentsMargins(12, 0, 8, 0);
  sl->addWidget(buildSearchField());
  _topBar->addWidget(searching);
  return _topBar;
}

void HolidayManagePage::leavePage() {
  if (OvNavigator* nav = OvNavigator::of(this); nav && nav->canPop() && nav->top() == this) {
    nav->pop();
    return;
  }
  if (OvModalDialog* dialog = OvModalDialog::of(this)) dialog->closeWith(std::nullopt);
}

void HolidayManagePage::resizeEvent(QResizeEvent*) {
  const int available = width() - (_isSettingsMode ? 224 : 120);
  _tabBar->setFixedWidth(std::clamp(available, 240, 340));
  if (_fab) _fab->move(width() - _fab->width() - 20, height() - _fab->height() - 20);
  if (_fab) _fab->raise();
}

void HolidayManagePage::setSearching(bool searching) {
  _isSearching = searching;
  _topBar->setCurrentIndex(searching ? 1 : 0);
  if (_fab) _fab->setVisible(!searching);
  if (searching) {
    _searchField->setFocus();
  } else {
    _searchField->clear();
    setSearchQuery(QString());
  }
}

void HolidayManagePage::setSearchQuery(const QString& text) {
  const QString query = text.trimmed();
  if (_clearSearch) _clearSearch->setVisible(!query.isEmpty());
  if (query == _searchQuery) return;
  _searchQuery = query;
  rebuildLists();
}

std::vector<HolidayItem> HolidayManagePage::holidaysByTab(int tab) const {
  std::vector<HolidayItem> out;
  if (tab < 0 || tab > 2) return out;
  const TextSearch search(_searchQuery);  // one literal, case-insensitive term
  for (const auto& h : _holidays) {
    if (h.type != kHolidayTabTypes[tab]) continue;
    if (!_searchQuery.isEmpty() && !search.matchesAny({h.name, h.shortName})) continue;
    out.push_back(h);
  }
  return out;
}

QString HolidayManagePage::holidayDateText(Engine& engine, const HolidayItem& h) {
  switch (h.type) {
    case HolidayType::solar: return QStringLiteral("%1月%2日").arg(h.month).arg(h.day);
    case HolidayType::lunar:
      return CalendarManager::getLunarMonthInChinese(h.month) + CalendarManager::getLunarDayInChinese(h.day);
    case HolidayType::remember: return QStringLiteral("%1年%2月%3日").arg(h.year).arg(h.month).arg(h.day);
    case HolidayType::variation: return holidayRuleDescription(engine, h);
  }
  return {};
}

void HolidayManagePage::loadHolidays() {
  _isLoading = true;
  _holidays = engine().get<HolidayManager>().getAll();  // in the store's order
  _isLoading = false;
  rebuildLists();
}

void HolidayManagePage::rebuildLists() {
  for (int tab = 0; tab < 3; ++tab) rebuildList(tab);
}

void HolidayManagePage::rebuildList(int tab) {
  QVBoxLayout* list = _listLayouts[tab];
  for (auto* old : list->parentWidget()->findChildren<HolidayCard*>()) old->setProperty("retired", true);
  while (QLayoutItem* item = list->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const auto holidays = holidaysByTab(tab);
  auto* stack = qobject_cast<QStackedWidget*>(_pages->widget(tab));
  stack->setCurrentIndex(holidays.empty() ? 1 : 0);
  for (const auto& h : holidays) {
    auto* card = new HolidayCard(engine(), this, h);
    auto* cell = new OvSwipeCell(engine(), card, swipeActions(h));
    cell->setObjectName(QStringLiteral("holiday_cell_%1").arg(h.id));
    cell->setMinimumHeight(72);
    card->refresh();
    list->addWidget(cell);
  }
  list->addStretch();
}

QList<OvSwipeAction> HolidayManagePage::swipeActions(const HolidayItem& holiday) {
  return {ovSwipeAction(QColor(0xFF2196F3u), OvIcon::edit, QStringLiteral("编辑"), [this, holiday] { editHoliday(holiday); }),
          ovSwipeAction(QColor(0xFFF44336u), OvIcon::deleteOutline, QStringLiteral("删除"),
                        [this, holiday] { deleteHoliday(holiday); })};
}

QList<HolidayCard*> HolidayManagePage::visibleCards() const {
  QList<HolidayCard*> out;
  const int tab = _tabController->index();
  for (int i = 0; i < _listLayouts[tab]->count(); ++i)
    if (auto* cell = qobject_cast<OvSwipeCell*>(_listLayouts[tab]->itemAt(i)->widget()))
      if (auto* card = qobject_cast<HolidayCard*>(cell->content())) out << card;
  return out;
}

HolidayCard* HolidayManagePage::cardFor(int holidayId) const {
  for (auto* card : findChildren<HolidayCard*>())
    if (card->holiday().id == holidayId && !card->property("retired").toBool()) return card;
  return nullptr;
}

std::optional<bool> HolidayManagePage::pendingEnable(int id) const {
  if (_pendingEnable.contains(id)) return _pendingEnable.value(id);
  return std::nullopt;
}

QWidget* HolidayManagePage::emptyView(int tab) const {
  auto* stack = qobject_cast<QStackedWidget*>(_pages->widget(tab));
  return stack->currentIndex() == 1 ? _emptyViews[tab] : nullptr;
}

void HolidayManagePage::refreshCards() {
  for (auto* card : findChildren<HolidayCard*>()) card->refresh();
}

void HolidayManagePage::toggleHolidayEnable(const HolidayItem& holiday) {
  const int id = holiday.id;
  const bool newState = !holiday.enable;
  _pendingEnable.insert(id, newState);  // the switch and the dimming change at once
  refreshCards();
  QPointer<HolidayManagePage> self(this);
  const int waitMs = themes().animationsEnabled() ? 350 : 0;
  const int leaveMs = themes().animationsEnabled() ? 500 : 0;
  QTimer::singleShot(waitMs, this, [self, holiday, id, newState, leaveMs] {
    if (!self) return;
    self->_animatingHolidayId = id;
    self->refreshCards();
    auto finish = [self, holiday, id, newState] {
      if (!self) return;
      HolidayItem item = holiday;
      item.enable = newState;
      item.nextDays = 0;
      item.nextDate.reset();
      const HolidayResult result = self->engine().get<HolidayManager>().update(item);
      self->_animatingHolidayId.reset();
      self->_pendingEnable.remove(id);
      if (!result.ok) {
        self->refreshCards();
        if (auto* card = self->cardFor(id)) card->setLeaveProgress(0);
        self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("更新失败: ") + result.error);
        return;
      }
      self->loadHolidays();  // enabled holidays come first, so the card reappears in its new place
    };
    HolidayCard* card = self->cardFor(id);
    if (!card || leaveMs == 0) {
      finish();
      return;
    }
    auto* anim = new QVariantAnimation(self);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(leaveMs);
    anim->setEasingCurve(QEasingCurve::InOutCubic);
    QPointer<HolidayCard> guard(card);
    connect(anim, &QVariantAnimation::valueChanged, self, [guard](const QVariant& v) {
      if (guard) guard->setLeaveProgress(v.toDouble());
    });
    connect(anim, &QVariantAnimation::finished, self, finish);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

void HolidayManagePage::editHoliday(const HolidayItem& holiday) {
  if (_openDialog) return;
  QPointer<HolidayManagePage> self(this);
  _openDialog = HolidayEditPage::open(engine(), this, holiday, _isSettingsMode, [self](bool saved) {
    if (!self) return;
    self->_openDialog = nullptr;
    if (saved) self->loadHolidays();
  });
}

void HolidayManagePage::addHoliday() {
  if (_openDialog) return;
  QPointer<HolidayManagePage> self(this);
  _openDialog = HolidayEditPage::open(engine(), this, std::nullopt, _isSettingsMode, [self](bool saved) {
    if (!self) return;
    self->_openDialog = nullptr;
    if (saved) self->loadHolidays();
  });
}

void HolidayManagePage::deleteHoliday(const HolidayItem& holiday) {
  if (_openDialog) return;
  QPointer<HolidayManagePage> self(this);
  const int id = holiday.id;
  _openDialog = CommonDialog::confirmDelete(engine(), this, QStringLiteral("确定要删除「") + holiday.name + QStringLiteral("」吗？"),
                                            QStringLiteral("删除节日"), [self, id](bool confirmed) {
                                              if (!self) return;
                                              self->_openDialog = nullptr;
                                              if (!confirmed) return;
                                              const HolidayResult result = self->engine().get<HolidayManager>().remove(id);
                                              auto& feedback = self->engine().get<AdaptiveOperationFeedback>();
                                              if (!result.ok) {
                                                feedback.error(self, QStringLiteral("删除失败: ") + result.error);
                                                return;
                                              }
                                              self->loadHolidays();
                                              feedback.show(self, QStringLiteral("节日已删除"),
                                                            AdaptiveOperationFeedbackType::info, deletedToastMs);
                                            });
}

void HolidayManagePage::themeChanged() {
  const ColorScheme& s = scheme();
  if (auto* d = findChild<QWidget*>(QStringLiteral("holiday_divider"))) d->update();
  for (auto* add : findChildren<OvButton*>(QStringLiteral("holiday_empty_add")))
    add->setIcon(materialQIcon(QStringLiteral("add"), 18, s.primary));
  // In the settings the page lies on the shell's card, in the surface colour.
  const QColor fieldBase = _isSettingsMode ? s.surface : OvPanelColors::mobileHeaderPanel(s);
  _searchField->setFont(uiFont(14));
  const QColor fieldFill = OvPanelColors::inputSurface(s, fieldBase);
  _searchField->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 0.8px solid %2;"
                                             " border-radius: 10px; padding: 0 8px; }")
                                  .arg(colorops::css(fieldFill), colorops::css(OvPanelColors::inputBorder(s, fieldBase))));
  setOvFieldInk(_searchField, s, fieldFill);
  for (auto* text : findChildren<QLabel*>(QStringLiteral("holiday_empty_text"))) {
    text->setFont(uiFont(14, 500));
    QPalette p = text->palette();
    p.setColor(QPalette::WindowText, s.onSurfaceVariant);
    text->setPalette(p);
  }
  update();
}

void HolidayManagePage::paintEvent(QPaintEvent*) {
  if (_isSettingsMode) return;  // the settings shell's card shows through
  QPainter p(this);
  p.fillRect(rect(), OvPanelColors::mobileHeaderPanel(scheme()));
}
