#include "arrange/ui/arrange_management_page.h"

#include "arrange/arrange_manager.h"
#include "arrange/ui/arrange_edit_page.h"
#include "arrange/ui/arrange_page_parts.h"
#include "calendar/calendar_manager.h"
#include "common/search/ui/search_highlighted_text.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>

using colorops::at;

namespace {

// One plan: its initial, name (keyword marked), range and summary, and the switch.
class ArrangePlanCard final : public OvWidget {
 public:
  ArrangePlanCard(Engine& engine, ArrangeManagementPage* page, const ArrangeItem& plan, const QString& keyword)
      : OvWidget(engine), _page(page), _plan(plan) {
    setObjectName(QStringLiteral("arrange-plan-%1").arg(plan.id));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Tab stops on the card; Return or Space opens the plan, as a click does.
    const qint64 planId = plan.id;
    new ArrangeRowKeys(this, plan.name, [page, planId] { page->openPlan(planId); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12 + 40 + 12, 10, 12, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const ColorScheme& s = scheme();
    SearchHighlightedText::Fields f;
    f.text = plan.name;
    f.query = keyword.trimmed();
    f.maxLines = 1;
    f.overflow = TextOverflowMode::ellipsis;
    TextStyleSpec style;
    style.font = uiFont(15, 600);
    style.color = s.onSurface;
    f.style = style;
    auto* name = new SearchHighlightedText(f);
    name->setObjectName(QStringLiteral("name"));
    texts->addWidget(name);
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); };
    // Each line is cut with an ellipsis rather than widening the card.
    auto* range = new OvElidedLabel(QStringLiteral("%1.%2.%3 - %4.%5.%6")
                                        .arg(plan.startYear)
                                        .arg(two(plan.startMonth), two(plan.startDay))
                                        .arg(plan.endYear)
                                        .arg(two(plan.endMonth), two(plan.endDay)),
                                    1);
    auto* summary = new OvElidedLabel(ArrangeManagementPage::summary(plan), 1);
    range->setObjectName(QStringLiteral("range"));
    summary->setObjectName(QStringLiteral("summary"));
    for (QLabel* l : {range, summary}) {
      l->setFont(uiFont(12));
      l->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurfaceVariant.name()));
      texts->addWidget(l);
    }
    row->addLayout(texts, 1);
    const qint64 id = plan.id;
    auto* toggle = new OvBoolControl(engine, plan.enable, [page, id](bool on) { page->setPlanEnabled(id, on); });
    toggle->setSemanticLabel(QStringLiteral("在主日历启用") + plan.name);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    const bool hovered = _page->hoveredPlan() == _plan.id;
    QColor fill = _plan.enable ? at(s.primary, s.isDark() ? 0.16 : 0.08) : s.surfaceContainerLow;
    if (hovered) fill = at(s.primary, s.isDark() ? 0.24 : 0.14);
    ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, fill,
                         at(_plan.enable ? s.primary : s.outlineVariant, 0.6), 1);
    arrangeFocusRing(p, *this, 14);
    const QRectF avatar(12, (height() - 40) / 2.0, 40, 40);
    ovpaint::roundedRect(p, avatar, 10, at(s.primary, 0.14));
    p.setFont(uiFont(17, 700));
    p.setPen(s.primary);
    p.drawText(avatar, Qt::AlignCenter, ArrangeManagementPage::initial(_plan.name));
  }
  void enterEvent(QEnterEvent*) override { _page->setHovered(_plan.id); }
  void leaveEvent(QEvent*) override {
    if (_page->hoveredPlan() == _plan.id) _page->setHovered(std::nullopt);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _page->openPlan(_plan.id);
  }

 private:
  ArrangeManagementPage* _page;
  ArrangeItem _plan;
};

}  // namespace

ArrangeManagementPage::ArrangeManagementPage(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  _titleStack = new QStackedWidget;
  auto* title = arrangePageTitle(this, QStringLiteral("排班管理"), QStringLiteral("arrange-management-title"));
  _searchField = new QLineEdit;
  _searchField->setObjectName(QStringLiteral("arrange-search"));
  _searchField->setPlaceholderText(QStringLiteral("搜索排班"));
  _searchField->setFrame(false);
  _searchField->setFont(uiFont(15));
  connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& text) { setKeyword(text); });
  _titleStack->addWidget(title);
  _titleStack->addWidget(_searchField);
  // The title and the search field share the title's place.
  auto* bar = arrangePageBar(this, _titleStack);
  _searchButton = OvAppBarActionButton::icon(
      engine, OvIcon::search,
      [this] {
        Utils::playVibration();
        setSearching(true);
      },
      QStringLiteral("搜索"));
  _cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  _cancel->setObjectName(QStringLiteral("arrange-search-cancel"));
  connect(_cancel, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    setSearching(false);
  });
  bar->addWidget(_searchButton);
  bar->addWidget(_cancel);
  root->addLayout(bar);

  // The hint box: a calendar icon and the text on a tint of the primary colour.
  auto* hintFrame = new QFrame;
  hintFrame->setObjectName(QStringLiteral("arrange-hint-box"));
  auto* hintRow = new QHBoxLayout(hintFrame);
  hintRow->setContentsMargins(14, 10, 14, 10);
  hintRow->setSpacing(8);
  auto* hintIcon = new QLabel;
  hintIcon->setObjectName(QStringLiteral("arrange-hint-icon"));
  hintRow->addWidget(hintIcon);
  auto* hint = new QLabel(QStringLiteral("这里启用的排班会显示在主日历中"));
  hint->setObjectName(QStringLiteral("arrange-hint"));
  hint->setFont(uiFont(13));
  hintRow->addWidget(hint, 1);
  auto* hintBox = new QHBoxLayout;
  hintBox->setContentsMargins(16, 4, 16, 8);
  hintBox->addWidget(hintFrame);
  root->addLayout(hintBox);

  _scroll = new QScrollArea;
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->viewport()->setAutoFillBackground(false);
  auto* listBox = new QWidget;
  _list = new QVBoxLayout(listBox);
  _list->setContentsMargins(16, 0, 16, 80);  // room for the create button below the last card
  _list->setSpacing(10);
  _scroll->setWidget(listBox);
  // The page shows the surface behind it, under the app's scroll bars.
  styleOvScrollArea(engine, _scroll);
  root->addWidget(_scroll, 1);

  _empty = new QWidget;
  auto* emptyLayout = new QVBoxLayout(_empty);
  emptyLayout->addStretch();
  _emptyIcon = new ArrangeEmptyIcon(engine, QStringLiteral("work_history_outlined"));
  emptyLayout->addWidget(_emptyIcon, 0, Qt::AlignHCenter);
  _emptyTitle = new QLabel;
  _emptyTitle->setObjectName(QStringLiteral("arrange-empty-title"));
  _emptyTitle->setFont(uiFont(16, 700));
  _emptyLine = new QLabel;
  _emptyLine->setObjectName(QStringLiteral("arrange-empty-line"));
  _emptyLine->setFont(uiFont(13));
  for (QLabel* l : {_emptyTitle, _emptyLine}) {
    l->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(l);
  }
  emptyLayout->addStretch();
  root->addWidget(_empty, 1);

  OvAppBarActionButton::Options fab;
  fab.buttonSize = 44;
  fab.backgroundColor = scheme().primary;
  fab.foregroundColor = scheme().onPrimary;
  fab.hoverColor = scheme().primary.lighter(115);
  _create = OvAppBarActionButton::icon(engine, QStringLiteral("add"), [this] { createPlan(); }, QStringLiteral("新建排班"),
                                       fab, this);
  _create->setObjectName(QStringLiteral("arrange-create"));

  connect(&engine.get<ArrangeManager>(), &ArrangeManager::changed, this, [this] { rebuild(); });
  themeChanged();
  setSearching(false);
}

QString ArrangeManagementPage::initial(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("排");
  return trimmed.front().isHighSurrogate() && trimmed.size() > 1 ? trimmed.left(2) : trimmed.left(1);
}

QString ArrangeManagementPage::summary(const ArrangeItem& plan) {
  QStringList parts;
  const int days = CalendarManager::getPassedDaysBetweenDate(plan.startYear, plan.startMonth, plan.startDay,
                                                             plan.endYear, plan.endMonth, plan.endDay);
  if (days >= 0) parts << QString::number(days + 1) + QStringLiteral("天");
  int cycle = 0;
  for (const WorkItem& w : plan.workList)
    if (w.index >= 1 && !w.skip) ++cycle;
  parts << QString::number(cycle) + QStringLiteral("个循环班次");
  if (!plan.dateWorkMap.isEmpty()) parts << QString::number(plan.dateWorkMap.size()) + QStringLiteral("个自定义日期");
  return parts.join(QStringLiteral(" · "));
}

void ArrangeManagementPage::setSearching(bool searching) {
  _searching = searching;
  _titleStack->setCurrentIndex(searching ? 1 : 0);
  _searchButton->setVisible(!searching);
  _cancel->setVisible(searching);
  if (searching) {
    _searchField->setFocus();
  } else {
    _searchField->clear();
    _keyword.clear();
  }
  rebuild();
}

void ArrangeManagementPage::setKeyword(const QString& keyword) {
  _keyword = keyword;
  rebuild();
}

void ArrangeManagementPage::setHovered(std::optional<qint64> id) {
  _hovered = id;
  for (QWidget* card : _scroll->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) card->update();
}

void ArrangeManagementPage::rebuild() {
  while (QLayoutItem* item = _list->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const QList<ArrangeItem> plans = engine().get<ArrangeManager>().getAll(_keyword);
  _shownIds.clear();
  for (const ArrangeItem& plan : plans) {
    auto* card = new ArrangePlanCard(engine(), this, plan, _keyword);
    card->setMinimumHeight(76);
    _list->addWidget(card);
    _shownIds << plan.id;
  }
  _list->addStretch();
  _scroll->setVisible(!plans.isEmpty());
  _empty->setVisible(plans.isEmpty());
  _emptyIcon->setIcon(_keyword.isEmpty() ? OvIconSource(QStringLiteral("work_history_outlined")) : OvIconSource(QStringLiteral("search_off")));
  if (_keyword.isEmpty()) {
    _emptyTitle->setText(QStringLiteral("暂无排班"));
    _emptyLine->setText(QStringLiteral("还没有可用的排班"));
  } else {
    _emptyTitle->setText(QStringLiteral("没有匹配的排班"));
    _emptyLine->setText(_emptyLine->fontMetrics().elidedText(_keyword, Qt::ElideRight, std::max(80, width() - 64)));
  }
  _create->raise();
}

void ArrangeManagementPage::openPlan(qint64 id) {
  Utils::playVibration();
  const auto plan = engine().get<ArrangeManager>().getById(id);
  if (!plan) return;
  if (auto* nav = OvNavigator::of(this)) nav->push(new ArrangeEditPage(engine(), plan));
}

void ArrangeManagementPage::createPlan() {
  Utils::playVibration();
  if (auto* nav = OvNavigator::of(this)) nav->push(new ArrangeEditPage(engine(), std::nullopt));
}

void ArrangeManagementPage::setPlanEnabled(qint64 id, bool on) {
  Utils::playVibration();
  auto& manager = engine().get<ArrangeManager>();
  if (on) {
    manager.setEnable(id);
    return;
  }
  // Off touches that plan alone.
  auto plan = manager.getById(id);
  if (!plan) return;
  plan->enable = false;
  manager.update(*plan);
}

void ArrangeManagementPage::resizeEvent(QResizeEvent*) {
  const QSize s = _create->sizeHint();
  _create->setGeometry(width() - s.width() - 20, height() - s.height() - 20, s.width(), s.height());
  _create->raise();
}

void ArrangeManagementPage::themeChanged() {
  const ColorScheme& s = scheme();
  for (QLabel* l : findChildren<QLabel*>()) {
    if (l->objectName() == QLatin1String("range") || l->objectName() == QLatin1String("summary")) continue;
    l->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurface.name()));
  }
  if (auto* frame = findChild<QFrame*>(QStringLiteral("arrange-hint-box")))
    frame->setStyleSheet(QStringLiteral("#arrange-hint-box { background: %1; border-radius: 10px; }")
                             .arg(at(s.primary, 0.08).name(QColor::HexArgb)));
  if (auto* hint = findChild<QLabel*>(QStringLiteral("arrange-hint")))
    hint->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(s.onSurfaceVariant.name()));
  if (auto* icon = findChild<QLabel*>(QStringLiteral("arrange-hint-icon"))) {
    icon->setStyleSheet(QStringLiteral("background: transparent;"));
    icon->setPixmap(ovIconPixmap(OvIcon::calendar, 18, s.primary));
  }
  _emptyLine->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurfaceVariant.name()));
  _searchField->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(s.onSurface.name()));
  update();
}

void ArrangeManagementPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), scheme().surface);
}
