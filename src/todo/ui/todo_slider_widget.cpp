#include "todo/ui/todo_slider_widget.h"

#include "common/color_palettes.h"
#include "common/ov_menu.h"
#include "common/ov_panel_colors.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/custom_color_picker_dialog.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ov_tooltip.h"
#include "engine/engine.h"
#include "todo/account/todo_account_manager.h"
#include "todo/list/ui/todo_list_dialogs.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/tag/ui/todo_tag_dialog.h"
#include "todo/todo_filter_notifier.h"
#include "todo/todo_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QApplication>
#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QWheelEvent>

#include <memory>

namespace {

constexpr double kSidePad = 12;
constexpr double kSideViewH = 36;
constexpr double kSideListH = 34;
constexpr double kSideHeaderH = 36;
constexpr double kSideChipH = 28;
constexpr double kSideChipGap = 6;
constexpr double kTagHeaderMultiWidth = 284;
constexpr double kRuleLabelW = 40;

bool isTagHeaderPart(TodoSliderWidget::Region::Kind kind) {
  return kind == TodoSliderWidget::Region::tagHeader || kind == TodoSliderWidget::Region::multiSelect ||
         kind == TodoSliderWidget::Region::addTag || kind == TodoSliderWidget::Region::tagHeaderLeft ||
         kind == TodoSliderWidget::Region::tagHeaderRight;
}

struct SideViewEntry {
  const char* id;
  const char* text;
  OvIcon icon;
};
constexpr SideViewEntry kSideViews[] = {{"today", "今天", OvIcon::calendar},
                                {"plan", "计划", OvIcon::list},
                                {"star", "星标", OvIcon::star},
                                {"all", "全部", OvIcon::grid},
                                {"completed", "已完成", OvIcon::checkCircle}};

}  // namespace

TodoSliderWidget::TodoSliderWidget(Engine& engine, TodoFilterNotifier& filter, TodoManager& todos, TodoTagManager& tags,
                                   QWidget* parent)
    : OvWidget(engine, parent), _filter(filter), _todos(todos), _tags(tags) {
  installPaintedElementsAccessible<TodoSliderWidget>();
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  _tagMultiSelect = filter.value().tagIds().size() >= 2;
  _rule = new OvSegmentedControl(
      engine,
      {OvSegmentedOption{int(TagMatchMode::any), QStringLiteral("任一")}, OvSegmentedOption{int(TagMatchMode::all), QStringLiteral("全部")}},
      int(filter.value().tagMatchMode()), [this](const QVariant& v) { _filter.updateTagMatchMode(TagMatchMode(v.toInt())); },
      OvSegmentedControl::Config{.height = 26, .fontSize = 12}, this);
  _rule->setToolTip(QStringLiteral("任一：包含所选任一标签；全部：同时包含所有所选标签。其他筛选条件仍需同时满足。"));
  auto* tip = new OvTooltip(engine, this);
  tip->setRegionText([this](QPoint pos) -> std::pair<OvTooltipText, QRect> {
    const Region* r = regionAt(pos);
    const QString text = toolTipAt(pos);
    if (!r || text.isEmpty()) return {};
    return {OvTooltipText{.message = text}, r->rect.toAlignedRect()};
  });
  _tagPress.setSingleShot(true);
  _tagPress.setInterval(500);
  connect(&_tagPress, &QTimer::timeout, this, [this] {
    // Nothing when the tag is gone meanwhile.
    const auto tag = _tags.getTagById(_pressTag);
    if (!tag) return;
    _tagLongPressed = true;
    QPointer<TodoSliderWidget> self(this);
    showEditTagDialog(this->engine(), this, [self] {
      if (self) self->rebuild();
    }, _tags, _todos, *tag);
  });
  connect(&filter, &TodoFilterNotifier::changed, this, &TodoSliderWidget::_onFilterChanged);
  connect(&tags, &TodoTagManager::changed, this, &TodoSliderWidget::rebuild);
  connect(&todos.changeCounter, &ChangeCounter::changed, this, &TodoSliderWidget::rebuild);
  connect(&engine.get<TodoAccountManager>(), &TodoAccountManager::changed, this, &TodoSliderWidget::rebuild);
  rebuild();
}

void TodoSliderWidget::_onFilterChanged() {
  if (_filter.value().tagIds().size() >= 2) _tagMultiSelect = true;
  rebuild();
}

void TodoSliderWidget::rebuild() {
  // Lists, tags and counts are read again on every rebuild.
  _lists = engine().get<TodoAccountManager>().getAllLists();
  _tagList = _tags.getAllTags();
  // Counted in one pass over the to-dos, not one per list and tag.
  const TodoManager::Counts counts = _todos.counts();
  _viewCounts = {{"today", counts.today},
                 {"plan", counts.plan},
                 {"star", counts.star},
                 {"all", counts.allMain},
                 {"completed", counts.completedMain}};
  _listCounts.clear();
  for (const TodoListItem& l : std::as_const(_lists)) _listCounts.insert(l.id, counts.openByList.value(l.id));
  _tagCounts.clear();
  for (const TodoTag& t : std::as_const(_tagList)) _tagCounts.insert(t.id, counts.openByTag.value(t.id));
  _rule->setValue(int(_filter.value().tagMatchMode()));
  relayout();
}

void TodoSliderWidget::relayout() {
  _regions.clear();
  const double w = width();
  double y = 28;
  for (const SideViewEntry& v : kSideViews) {
    _regions << Region{Region::view, QRectF(kSidePad, y, w - 2 * kSidePad, kSideViewH), QString::fromLatin1(v.id)};
    y += kSideViewH + 2;
  }
  y += 12;
  _regions << Region{Region::listHeader, QRectF(kSidePad, y, w - 2 * kSidePad - 32, kSideHeaderH), {}};
  _regions << Region{Region::addList, QRectF(w - kSidePad - 30, y + 3, 30, 30), {}};
  y += kSideHeaderH;
  if (_listsExpanded)
    for (int i = 0; i < _lists.size(); ++i) {
      const QRectF row(kSidePad, y, w - 2 * kSidePad, kSideListH);
      _regions << Region{Region::listMenu, QRectF(row.right() - 28, row.top() + 5, 24, 24), _lists[i].id, i};
      _regions << Region{Region::list, row, _lists[i].id, i};
      y += kSideListH;
    }
  y += 12;
  // The tag header: the title button, and at the right "多选" and "+". With
  // multiple selection the rule stands centred over it, and the header needs
  // 284 px: a narrower sidebar scrolls it sideways.
  const double avail = w - 2 * kSidePad;
  const double headerW = _tagMultiSelect ? std::max(avail, tagHeaderMultiWidth()) : avail;
  _tagHeaderScroll = std::clamp(_tagHeaderScroll, 0.0, headerW - avail);
  const double left = kSidePad - _tagHeaderScroll;
  _tagHeaderTop = y + 4;
  // Arrows at the ends with hidden header content; they come first, so they take the taps over what they cover.
  if (_tagHeaderScroll > 0.5) _regions << Region{Region::tagHeaderLeft, QRectF(kSidePad, y + 4, 24, kSideHeaderH), {}};
  if (_tagHeaderScroll < headerW - avail - 0.5)
    _regions << Region{Region::tagHeaderRight, QRectF(w - kSidePad - 24, y + 4, 24, kSideHeaderH), {}};
  _regions << Region{Region::tagHeader, QRectF(left, y + 4, 2 * 13 + 28, kSideHeaderH), {}};
  _regions << Region{Region::addTag, QRectF(left + headerW - 36, y + 4, 36, 36), {}};
  _regions << Region{Region::multiSelect, QRectF(left + headerW - 36 - 52, y + 10, 48, 24), {}};
  _rule->setVisible(_tagMultiSelect);
  if (_tagMultiSelect) {
    const QSize hint = _rule->sizeHint();
    _ruleLeft = left + (headerW - (kRuleLabelW + hint.width())) / 2;
    _ruleTop = y + 4 + (kSideHeaderH - hint.height()) / 2;
    _rule->setGeometry(int(_ruleLeft + kRuleLabelW), int(_ruleTop), hint.width(), hint.height());
    // Only the part inside the header strip shows, and not under the end arrows.
    QRegion shown(tagHeaderStrip().toAlignedRect());
    for (const Region& r : std::as_const(_regions))
      if (r.kind == Region::tagHeaderLeft || r.kind == Region::tagHeaderRight) shown -= QRegion(r.rect.toAlignedRect());
    _rule->setMask(shown.translated(-_rule->pos()));
  }
  y += 44;
  if (_tagsExpanded) {
    const double avail = w - 2 * kSidePad;
    const int columns = std::max(1, int((avail + kSideChipGap) / (54 + kSideChipGap)));
    const double chipW = (avail - kSideChipGap * (columns - 1)) / columns;
    for (int i = 0; i < _tagList.size(); ++i) {
      const int r = i / columns, c = i % columns;
      _regions << Region{Region::tag, QRectF(kSidePad + c * (chipW + kSideChipGap), y + r * (kSideChipH + kSideChipGap), chipW, kSideChipH),
                         _tagList[i].id, i};
    }
    y += ((int(_tagList.size()) + columns - 1) / columns) * (kSideChipH + kSideChipGap);
  }
  _contentHeight = y + 16;
  setMinimumHeight(int(_contentHeight));
  update();
}

// 284, or more when the centred rule would otherwise run into the title or the
// buttons at the right (the title button takes 54, "多选" and "+" 88).
double TodoSliderWidget::tagHeaderMultiWidth() const {
  const double rule = kRuleLabelW + _rule->sizeHint().width();
  return std::max(kTagHeaderMultiWidth, rule + 2 * (88 + 4));
}

QRectF TodoSliderWidget::tagHeaderStrip() const {
  return QRectF(kSidePad, _tagHeaderTop - 8, width() - 2 * kSidePad, 48);
}

void TodoSliderWidget::scrollTagHeader(double dx) {
  _tagHeaderScroll += dx;
  relayout();
}

void TodoSliderWidget::wheelEvent(QWheelEvent* e) {
  const double overflow = (_tagMultiSelect ? tagHeaderMultiWidth() : 0) - (width() - 2 * kSidePad);
  if (overflow > 0 && tagHeaderStrip().contains(e->position())) {
    // A plain wheel turn moves the header sideways as well: a mouse without a tilt wheel has no other way.
    const QPoint delta = e->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    const double before = _tagHeaderScroll;
    scrollTagHeader(-step / 120.0 * 40);
    if (_tagHeaderScroll != before) return e->accept();
  }
  OvWidget::wheelEvent(e);
}

QString TodoSliderWidget::toolTipAt(QPointF pos) const {
  const Region* r = regionAt(pos);
  if (!r) return {};
  switch (r->kind) {
    case Region::addList: return QStringLiteral("新建清单");
    case Region::addTag: return QStringLiteral("新建标签");
    case Region::multiSelect: return _tagMultiSelect ? QStringLiteral("退出多选，保留第一个已选标签") : QStringLiteral("多选标签");
    default: return {};
  }
}

const TodoSliderWidget::Region* TodoSliderWidget::regionAt(QPointF pos, std::optional<Region::Kind> kind) const {
  for (const Region& r : _regions)
    if ((!kind || r.kind == *kind) && r.rect.contains(pos) && (!isTagHeaderPart(r.kind) || tagHeaderStrip().contains(pos)))
      return &r;
  return nullptr;
}

void TodoSliderWidget::resizeEvent(QResizeEvent*) { relayout(); }

void TodoSliderWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const TodoFilter& f = _filter.value();
  const QFont body = uiFont(14), small = uiFont(12), header = uiFont(13, 600);
  const auto hovered = [&](const Region& r) { return _hover >= 0 && _hover < _regions.size() && &_regions[_hover] == &r; };
  for (const Region& r : _regions) {
    p.save();
    if (isTagHeaderPart(r.kind)) p.setClipRect(tagHeaderStrip());
    const auto restore = qScopeGuard([&p] { p.restore(); });
    switch (r.kind) {
      case Region::view: {
        const SideViewEntry* v = nullptr;
        for (const SideViewEntry& e : kSideViews)
          if (r.id == QLatin1String(e.id)) v = &e;
        const bool selected = f.id() == r.id;
        if (selected || hovered(r)) {
          p.setPen(Qt::NoPen);
          p.setBrush(selected ? OvPanelColors::sidebarCardSelected(s) : colorops::at(s.onSurface, 0.05));
          p.drawRoundedRect(r.rect, 10, 10);
        }
        // The selected view in the primary's tone that reads on its card.
        const QColor chosen = colorops::readableOn(s.primary, colorops::over(OvPanelColors::sidebarCardSelected(s), colorops::opaque(s.surface)));
        paintOvIcon(p, v->icon, QRectF(r.rect.left() + 10, r.rect.center().y() - 9, 18, 18), selected ? chosen : s.onSurfaceVariant);
        p.setFont(body);
        p.setPen(selected ? chosen : s.onSurface);
        p.drawText(r.rect.adjusted(38, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(v->text));
        const int count = _viewCounts.value(r.id);
        if (count >= 1) {
          p.setFont(small);
          p.setPen(s.onSurfaceVariant);
          p.drawText(r.rect.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, QString::number(count));
        }
        break;
      }
      case Region::listHeader:
      case Region::tagHeader: {
        const bool lists = r.kind == Region::listHeader;
        const bool open = lists ? _listsExpanded : _tagsExpanded;
        p.setFont(header);
        p.setPen(s.onSurfaceVariant);
        p.drawText(r.rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, lists ? QStringLiteral("清单") : QStringLiteral("标签"));
        const double tx = r.rect.left() + 8 + QFontMetricsF(header).horizontalAdvance(lists ? QStringLiteral("清单") : QStringLiteral("标签"));
        paintOvIcon(p, open ? OvIcon::chevronUp : OvIcon::chevronDown, QRectF(tx, r.rect.center().y() - 7, 14, 14), s.onSurfaceVariant);
        p.setPen(QPen(colorops::at(s.outlineVariant, 0.7), 1));
        p.drawLine(QPointF(kSidePad, r.rect.top() - 6), QPointF(width() - kSidePad, r.rect.top() - 6));
        break;
      }
      case Region::addList:
      case Region::addTag:
        if (hovered(r)) {
          p.setPen(Qt::NoPen);
          p.setBrush(colorops::at(s.onSurface, 0.06));
          p.drawEllipse(r.rect.adjusted(3, 3, -3, -3));
        }
        paintOvIcon(p, OvIcon::plus, QRectF(r.rect.center().x() - 8, r.rect.center().y() - 8, 16, 16), s.onSurfaceVariant);
        break;
      case Region::multiSelect: {
        p.setPen(_tagMultiSelect ? Qt::NoPen : QPen(s.outlineVariant, 1));
        p.setBrush(_tagMultiSelect ? colorops::at(s.primary, 0.15) : Qt::transparent);
        p.drawRoundedRect(r.rect, 12, 12);
        p.setFont(small);
        p.setPen(_tagMultiSelect ? s.primary : s.onSurfaceVariant);
        p.drawText(r.rect, Qt::AlignCenter, QStringLiteral("多选"));
        break;
      }
      case Region::tagHeaderLeft:
      case Region::tagHeaderRight: {
        // Drawn after the header (below), over what it covers.
        break;
      }
      case Region::list: {
        if (_draggingList && r.index == _pressList) break;
        const TodoListItem& list = _lists[r.index];
        const bool selected = f.listId() == list.id;
        const bool hover = _hover >= 0 && _hover < _regions.size() && _regions[_hover].index == r.index &&
                           (_regions[_hover].kind == Region::list || _regions[_hover].kind == Region::listMenu);
        if (selected || hover) {
          p.setPen(Qt::NoPen);
          p.setBrush(selected ? OvPanelColors::sidebarCardSelected(s) : colorops::at(s.onSurface, 0.05));
          p.drawRoundedRect(r.rect, 10, 10);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(list.color));
        p.drawEllipse(QPointF(r.rect.left() + 16, r.rect.center().y()), 5, 5);
        p.setFont(body);
        p.setPen(selected ? s.primary : s.onSurface);
        QString text = list.name;
        const int count = _listCounts.value(list.id);
        const QRectF textRect = r.rect.adjusted(30, 0, -32, 0);
        const QString shown = QFontMetricsF(body).elidedText(text, Qt::ElideRight, textRect.width() - 40);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (count >= 1) {
          p.setFont(small);
          p.setPen(s.onSurfaceVariant);
          p.drawText(textRect.adjusted(QFontMetricsF(body).horizontalAdvance(shown) + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("(") + QString::number(count) + u')');
        }
        if (hover) {
          const QRectF menu(r.rect.right() - 28, r.rect.top() + 5, 24, 24);
          p.setPen(s.onSurfaceVariant);
          p.setFont(header);
          p.drawText(menu, Qt::AlignCenter, QStringLiteral("⋯"));
        }
        break;
      }
      case Region::listMenu: break;
      case Region::tag: {
        const TodoTag& tag = _tagList[r.index];
        const bool selected = f.tagIds().contains(tag.id);
        const QColor c = QColor::fromRgba(tag.color);
        p.setPen(selected ? QPen(c, 1.2) : QPen(colorops::at(s.outlineVariant, 0.8), 1));
        p.setBrush(selected ? colorops::at(c, 0.18) : (hovered(r) ? colorops::at(s.onSurface, 0.05) : Qt::transparent));
        p.drawRoundedRect(r.rect, 8, 8);
        p.setFont(small);
        p.setPen(selected ? c : s.onSurface);
        QString label = tag.name;
        const int count = _tagCounts.value(tag.id);
        if (count > 0) label += u' ' + QString::number(count);
        p.drawText(r.rect.adjusted(4, 0, -4, 0), Qt::AlignCenter, QFontMetricsF(small).elidedText(label, Qt::ElideRight, r.rect.width() - 8));
        break;
      }
    }
  }
  // The header's end arrows: small round buttons over what they cover.
  for (const Region& r : _regions) {
    if (r.kind != Region::tagHeaderLeft && r.kind != Region::tagHeaderRight) continue;
    const QRectF disc(r.rect.center().x() - 11, r.rect.center().y() - 11, 22, 22);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(s.surface);
    p.drawEllipse(disc);
    paintOvIcon(p, r.kind == Region::tagHeaderLeft ? OvIcon::chevronLeft : OvIcon::chevronRight,
                disc.adjusted(4, 4, -4, -4), s.onSurfaceVariant);
  }
  if (_tagMultiSelect) {
    p.setFont(small);
    p.setPen(s.onSurfaceVariant);
    p.save();
    p.setClipRect(tagHeaderStrip());
    p.drawText(QRectF(_ruleLeft, _ruleTop, kRuleLabelW, _rule->height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("规则:"));
    p.restore();
  }
  // The list being moved, at the pointer.
  if (_draggingList && _pressList >= 0 && _pressList < _lists.size()) {
    const QRectF row(kSidePad, _dragY - kSideListH / 2, width() - 2 * kSidePad, kSideListH);
    p.setPen(QPen(s.primary, 1));
    p.setBrush(OvPanelColors::desktopContentCard(s));
    p.drawRoundedRect(row, 10, 10);
    p.setFont(body);
    p.setPen(s.onSurface);
    p.drawText(row.adjusted(30, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, _lists[_pressList].name);
  }
  focusMark(p);
}

void TodoSliderWidget::focusMark(QPainter& p) const {
  // The keys' mark around the region they act on, while the keys brought the focus here.
  const int at = keyRegion();
  if (!showFocusRing() || at < 0) return;
  p.save();
  if (isTagHeaderPart(_regions[at].kind)) p.setClipRect(tagHeaderStrip());
  p.setPen(QPen(colorops::at(scheme().primary, 0.8), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(_regions[at].rect.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
  p.restore();
}

void TodoSliderWidget::mouseMoveEvent(QMouseEvent* e) {
  if (_pressList >= 0 && (e->buttons() & Qt::LeftButton)) {
    if (!_draggingList && (e->position() - _pressPos).manhattanLength() >= QApplication::startDragDistance()) _draggingList = true;
    if (_draggingList) {
      _dragY = e->position().y();
      update();
      return;
    }
  }
  int hover = -1;
  for (int i = 0; i < _regions.size(); ++i)
    if (_regions[i].rect.contains(e->position())) {
      hover = i;
      break;
    }
  if (hover != _hover) {
    _hover = hover;
    update();
  }
}

void TodoSliderWidget::leaveEvent(QEvent*) {
  _hover = -1;
  update();
}

void TodoSliderWidget::mousePressEvent(QMouseEvent* e) {
  _pressList = -1;
  _draggingList = false;
  _tagLongPressed = false;
  if (e->button() != Qt::LeftButton) return;
  if (const Region* r = regionAt(e->position(), Region::tag)) {
    _pressTag = r->id;
    _tagPress.start();
  }
  if (const Region* r = regionAt(e->position(), Region::list); r && !regionAt(e->position(), Region::listMenu)) {
    _pressList = r->index;
    _pressPos = e->position();
  }
}

void TodoSliderWidget::mouseReleaseEvent(QMouseEvent* e) {
  _tagPress.stop();
  if (e->button() != Qt::LeftButton) return;
  if (std::exchange(_tagLongPressed, false)) return;
  if (_draggingList) {
    // The row goes to the slot under the pointer.
    const int from = _pressList;
    int to = int(_lists.size());
    for (const Region& r : std::as_const(_regions))
      if (r.kind == Region::list && e->position().y() < r.rect.center().y()) {
        to = r.index;
        break;
      }
    _draggingList = false;
    _pressList = -1;
    update();
    if (from >= 0 && to != from && to != from + 1) _onListReorder(from, to);
    return;
  }
  _pressList = -1;
  const Region* r = regionAt(e->position());
  if (!r) return;
  activate(*r, e->globalPosition().toPoint());
}

void TodoSliderWidget::activate(const Region& region, QPoint globalPos) {
  const Region hit = region;
  switch (hit.kind) {
    case Region::view: return _onFilter(QStringLiteral("quick"), hit.id);
    case Region::list: return _onFilter(QStringLiteral("list"), hit.id);
    case Region::listMenu:
      if (hit.index < _lists.size()) openListMenu(_lists[hit.index], globalPos);
      return;
    case Region::listHeader:
      _listsExpanded = !_listsExpanded;
      return relayout();
    case Region::tagHeader:
      _tagsExpanded = !_tagsExpanded;
      return relayout();
    case Region::multiSelect: return _toggleTagMultiSelect();
    case Region::tagHeaderLeft: return scrollTagHeader(-150);
    case Region::tagHeaderRight: return scrollTagHeader(150);
    case Region::addList: {
      const auto accounts = engine().get<TodoAccountManager>().getAllAccounts();
      if (accounts.isEmpty()) return;
      QPointer<TodoSliderWidget> self(this);
      showEditListDialog(engine(), accounts.first(), this, [self] {
        if (self) self->rebuild();
      });
      return;
    }
    case Region::addTag: {
      QPointer<TodoSliderWidget> self(this);
      showEditTagDialog(engine(), this, [self] {
        if (self) self->rebuild();
      }, _tags, _todos);
      return;
    }
    case Region::tag:
      return _onFilter(QStringLiteral("tag"), hit.id, _tagMultiSelect || _isDesktopTagMultiSelectPressed());
  }
}

QList<int> TodoSliderWidget::keyStops() const {
  QList<int> out;
  for (int i = 0; i < _regions.size(); ++i)
    switch (_regions[i].kind) {
      case Region::listMenu:
      case Region::tagHeaderLeft:
      case Region::tagHeaderRight: break;  // reached as the row's menu key and by scrolling
      default: out << i;
    }
  return out;
}

int TodoSliderWidget::keyRegion() const {
  if (!_keyStop) return -1;
  for (int i : keyStops())
    if (int(_regions[i].kind) == _keyStop->first && _regions[i].id == _keyStop->second) return i;
  return -1;
}

QString TodoSliderWidget::regionName(const Region& r) const {
  const auto counted = [](const QString& name, int count) {
    return count > 0 ? name + QStringLiteral("，") + QString::number(count) : name;
  };
  switch (r.kind) {
    case Region::view:
      for (const SideViewEntry& v : kSideViews)
        if (r.id == QLatin1String(v.id)) return counted(QString::fromUtf8(v.text), _viewCounts.value(r.id));
      return r.id;
    case Region::listHeader: return QStringLiteral("清单");
    case Region::tagHeader: return QStringLiteral("标签");
    case Region::addList:
    case Region::addTag:
    case Region::multiSelect: return toolTipAt(r.rect.center());
    case Region::list: return r.index < _lists.size() ? counted(_lists[r.index].name, _listCounts.value(r.id)) : r.id;
    case Region::tag: return r.index < _tagList.size() ? counted(_tagList[r.index].name, _tagCounts.value(r.id)) : r.id;
    default: return {};
  }
}

QList<PaintedElement> TodoSliderWidget::accessibleElements() const {
  QList<PaintedElement> out;
  const TodoFilter& f = _filter.value();
  QPointer<TodoSliderWidget> self(const_cast<TodoSliderWidget*>(this));
  const int current = keyRegion();
  for (int i : keyStops()) {
    const Region& r = _regions[i];
    PaintedElement e;
    e.role = r.kind == Region::view || r.kind == Region::list || r.kind == Region::tag ? QAccessible::ListItem
                                                                                         : QAccessible::Button;
    e.name = regionName(r);
    e.rect = r.rect.toAlignedRect();
    e.selected = (r.kind == Region::view && f.id() == r.id) || (r.kind == Region::list && f.listId() == r.id) ||
                 (r.kind == Region::tag && f.tagIds().contains(r.id));
    e.focused = hasFocus() && i == current;
    if (r.kind == Region::multiSelect) e.checked = _tagMultiSelect;
    const Region copy = r;
    e.press = [self, copy] {
      if (self) self->activate(copy, self->mapToGlobal(copy.rect.center().toPoint()));
    };
    if (r.kind == Region::list && r.index < _lists.size())
      e.showMenu = [self, copy] {
        if (self && copy.index < self->_lists.size())
          self->openListMenu(self->_lists[copy.index], self->mapToGlobal(copy.rect.bottomLeft().toPoint()));
      };
    out << e;
  }
  return out;
}

void TodoSliderWidget::focusInEvent(QFocusEvent* e) {
  OvWidget::focusInEvent(e);
  // The keys start on the view shown, so the mark shows where they act.
  if (keyRegion() < 0) _keyStop = std::pair(int(Region::view), _filter.value().id());
  if (keyRegion() < 0 && !keyStops().isEmpty()) {
    const Region& first = _regions[keyStops().first()];
    _keyStop = std::pair(int(first.kind), first.id);
  }
  update();
}

void TodoSliderWidget::keyPressEvent(QKeyEvent* e) {
  const QList<int> stops = keyStops();
  if (stops.isEmpty()) return OvWidget::keyPressEvent(e);
  const int at = int(stops.indexOf(keyRegion()));
  const auto moveTo = [this, &stops](int position) {
    const Region& r = _regions[stops[std::clamp(position, 0, int(stops.size()) - 1)]];
    _keyStop = std::pair(int(r.kind), r.id);
    update();
    QAccessibleEvent focus(this, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
  };
  const bool plain = !(e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
  switch (e->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right: moveTo(at < 0 ? 0 : at + 1); return e->accept();
    case Qt::Key_Up:
    case Qt::Key_Left: moveTo(at < 0 ? 0 : at - 1); return e->accept();
    case Qt::Key_Home: moveTo(0); return e->accept();
    case Qt::Key_End: moveTo(int(stops.size()) - 1); return e->accept();
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (at < 0 || !plain || e->isAutoRepeat()) break;
      activate(_regions[stops[at]], mapToGlobal(_regions[stops[at]].rect.center().toPoint()));
      return e->accept();
    case Qt::Key_Menu:
    case Qt::Key_F10:
      if (e->key() == Qt::Key_F10 && !(e->modifiers() & Qt::ShiftModifier)) break;
      if (at >= 0 && _regions[stops[at]].kind == Region::list && _regions[stops[at]].index < _lists.size()) {
        const Region& r = _regions[stops[at]];
        openListMenu(_lists[r.index], mapToGlobal(r.rect.bottomLeft().toPoint()));
        return e->accept();
      }
      break;
    default: break;
  }
  OvWidget::keyPressEvent(e);
}

void TodoSliderWidget::_onFilter(const QString& type, const QString& value, bool additiveTagSelection) {
  _filter.update(type, value, additiveTagSelection);
}

void TodoSliderWidget::_toggleTagMultiSelect() {
  _tagMultiSelect = !_tagMultiSelect;
  const QStringList tags = _filter.value().tagIds();
  if (!_tagMultiSelect && tags.size() >= 2) _filter.setValue(_filter.value().copyWith({}, QStringList{tags.first()}));
  rebuild();
}

bool TodoSliderWidget::_isDesktopTagMultiSelectPressed() {
  return QGuiApplication::queryKeyboardModifiers() & (Qt::ControlModifier | Qt::MetaModifier);
}

void TodoSliderWidget::_onListReorder(int oldIndex, int newIndex) {
  QList<TodoListItem> lists = _lists;
  if (oldIndex < 0 || oldIndex >= lists.size()) return;
  const TodoListItem moved = lists.takeAt(oldIndex);
  lists.insert(std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, int(lists.size())), moved);
  // Only the lists whose place changed are written, one after another.
  QList<TodoListItem> changed;
  for (int i = 0; i < lists.size(); ++i)
    if (lists[i].sortOrder != i) changed << lists[i].copyWith({.sortOrder = i});
  auto& accounts = engine().get<TodoAccountManager>();
  QPointer<TodoSliderWidget> self(this);
  auto step = std::make_shared<std::function<void(int)>>();
  *step = [self, changed, &accounts, step](int i) {
    if (i >= changed.size()) {
      if (self) {
        self->_todos.refresh();
        self->rebuild();
      }
      *step = nullptr;  // ends the chain's hold on itself
      return;
    }
    accounts.updateList(changed[i], true, [step, i](const QString& error) {
      if (!error.isEmpty()) logLine(QStringLiteral("保存清单顺序失败: ") + error);
      if (*step) (*step)(i + 1);
    });
  };
  (*step)(0);
}

void TodoSliderWidget::deleteList(const TodoListItem& list) {
  QPointer<TodoSliderWidget> self(this);
  // The list's own account: another account's list is deleted where it lives.
  showDeleteListConfirmDialog(engine(), this, list, _todos, [self](bool deleted, const QString& error) {
    if (!error.isEmpty()) logLine(QStringLiteral("删除清单失败: ") + error);
    if (self && deleted) self->rebuild();
  });
}

void TodoSliderWidget::openListMenu(const TodoListItem& list, QPoint globalPos) {
  QList<ContextMenuItem> items;
  QPointer<TodoSliderWidget> self(this);
  items << ContextMenuItem{OvIcon::edit, std::nullopt, QStringLiteral("编辑"), [self, list] {
                             if (!self) return;
                             const auto account = self->engine().get<TodoAccountManager>().getAccount(list.accountId);
                             if (!account) return;
                             showEditListDialog(self->engine(), *account, self, [self] {
                               if (self) self->rebuild();
                             }, list, &self->_todos);
                           }};
  if (list.id != QLatin1String("inbox"))
    items << ContextMenuItem{OvIcon::deleteOutline, std::nullopt, QStringLiteral("删除"), [self, list] {
                               if (self) self->deleteList(list);
                             }, true};
  // Under a divider, the list's colour: a dot saves it at once, "+" asks for any colour.
  const QColor current = QColor::fromRgba(list.color);
  ContextMenuColorRow colors{ColorPalettes::rowColorsFor(current), current,
                             [self, list](const QColor& c) {
                               if (self) self->setListColor(list, c);
                             },
                             [self, list, current] {
                               if (!self) return;
                               showCustomColorPickerDialog(self->engine(), self->window(), current,
                                                           [self, list](std::optional<QColor> c) {
                                                             if (self && c) self->setListColor(list, *c);
                                                           });
                             }};
  ContextMenuHelper::show(engine(), this, globalPos,
                          {ContextMenuSection{items}, ContextMenuSection{{}, std::move(colors)}});
}

void TodoSliderWidget::setListColor(const TodoListItem& list, const QColor& color) {
  auto& accounts = engine().get<TodoAccountManager>();
  // A copy of the list as stored now, with only its colour changed.
  TodoListItem changed = accounts.getListByAccountAndListId(list.accountId, list.id).value_or(list);
  changed.color = color.rgba();
  QPointer<TodoSliderWidget> self(this);
  accounts.updateList(changed, true, [self](const QString& error) {
    if (!error.isEmpty()) logLine(QStringLiteral("保存清单颜色失败: ") + error);
    if (!self) return;
    self->_todos.refresh();
    self->rebuild();
  });
}
