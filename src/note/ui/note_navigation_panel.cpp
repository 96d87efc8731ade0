#include "note/ui/note_navigation_panel.h"

#include "common/ui/ov_tooltip.h"
#include "picker/ui/tag_item_grid.h"

#include "app/theme/color_scheme.h"
#include "app/theme/theme_provider.h"
#include "common/ov_menu.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_color_dot.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

namespace NavL = NoteNavigationLayout;

QColor navAlpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

void paintDots(QPainter& p, const QPointF& c, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  for (int d = -1; d <= 1; ++d) p.drawEllipse(QPointF(c.x() + d * 5.5, c.y()), 1.7, 1.7);
}

}  // namespace

NoteNavigationList::NoteNavigationList(Engine& engine, QWidget* parent)
    : QAbstractScrollArea(parent), _engine(engine), _tagLooks(std::make_unique<TagChipLooks>(engine.get<ThemeProvider>(), viewport())) {
  setObjectName(QStringLiteral("note_navigation_list"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  styleOvScrollBars(engine, this);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
  installNoteRowsAccessibility();
  setAccessibleName(QStringLiteral("便签导航"));
}

NoteNavigationList::~NoteNavigationList() = default;

double NoteNavigationList::shownTagSelection(int chip) const {
  if (chip < 0 || chip >= _entries.tags.size()) return 0;
  return _tagLooks->shown(_entries.tags[chip].id, _entries.tags[chip].selected);
}

void NoteNavigationList::setEntries(NoteNavigationEntries entries) {
  _entries = std::move(entries);
  relayout();
  notifyNoteRowsChanged(this);
}

int NoteNavigationList::accessibleRowCount() const {
  return int(_entries.views.size() + (_groupsExpanded ? _entries.groups.size() : 0) + _layout.chips.size());
}

const NoteNavigationItem* NoteNavigationList::accessibleItem(int row, QRectF* rect) const {
  if (row < 0) return nullptr;
  const auto rowRectOf = [&](NavL::RowKind kind, int index) {
    for (int i = 0; i < _layout.rows.size(); ++i)
      if (_layout.rows[i].kind == kind && _layout.rows[i].index == index) return rowRect(i);
    return QRectF();
  };
  if (row < _entries.views.size()) {
    if (rect) *rect = rowRectOf(NavL::RowKind::view, row);
    return &_entries.views[row];
  }
  row -= int(_entries.views.size());
  if (_groupsExpanded) {
    if (row < _entries.groups.size()) {
      if (rect) *rect = rowRectOf(NavL::RowKind::group, row);
      return &_entries.groups[row];
    }
    row -= int(_entries.groups.size());
  }
  if (row < _layout.chips.size() && row < _entries.tags.size()) {
    if (rect) *rect = chipRect(row);
    return &_entries.tags[row];
  }
  return nullptr;
}

QString NoteNavigationList::accessibleRowName(int row) const {
  const NoteNavigationItem* item = accessibleItem(row);
  return item ? QStringLiteral("%1，%2 条").arg(item->label).arg(item->count) : QString();
}

bool NoteNavigationList::accessibleRowSelected(int row) const {
  const NoteNavigationItem* item = accessibleItem(row);
  return item && item->selected;
}

QRect NoteNavigationList::accessibleRowRect(int row) const {
  QRectF rect;
  if (!accessibleItem(row, &rect)) return {};
  return rect.toRect();
}

void NoteNavigationList::accessibleRowPress(int row) {
  if (const NoteNavigationItem* item = accessibleItem(row); item && onTap) onTap(NoteNavigationItem(*item));
}

void NoteNavigationList::toggleSection(int section) {
  (section == 0 ? _groupsExpanded : _tagsExpanded) ^= true;
  relayout();
}

void NoteNavigationList::toggleShowAllTags() {
  _showAllTags = !_showAllTags;
  relayout();
}

void NoteNavigationList::relayout() {
  NavL::Input in;
  in.views = int(_entries.views.size());
  in.groups = int(_entries.groups.size());
  in.tags = int(_entries.tags.size());
  in.groupsExpanded = _groupsExpanded;
  in.tagsExpanded = _tagsExpanded;
  in.showAllTags = _showAllTags;
  in.width = viewport()->width();
  _layout = NavL::layout(in);
  if (_focusRow >= _layout.rows.size()) _focusRow = -1;
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(_layout.height)) - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(40);
  viewport()->update();
}

void NoteNavigationList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

QRectF NoteNavigationList::rowRect(int row) const {
  if (row < 0 || row >= _layout.rows.size()) return {};
  const auto& r = _layout.rows[row];
  return QRectF(0, r.top - verticalScrollBar()->value(), viewport()->width(), r.height);
}

QRectF NoteNavigationList::chipRect(int chip) const {
  return _layout.chips.value(chip).translated(0, -verticalScrollBar()->value());
}

int NoteNavigationList::rowOfGroup(int groupIndex) const {
  for (int i = 0; i < _layout.rows.size(); ++i)
    if (_layout.rows[i].kind == NavL::RowKind::group && _layout.rows[i].index == groupIndex) return i;
  return -1;
}

QRectF NoteNavigationList::groupMenuButton(int groupIndex) const {
  const QRectF r = rowRect(rowOfGroup(groupIndex));
  return QRectF(r.right() - 4 - 36, r.center().y() - 18, 36, 36);
}

QRectF NoteNavigationList::addButtonRect() const {
  for (int i = 0; i < _layout.rows.size(); ++i)
    if (_layout.rows[i].kind == NavL::RowKind::section && _layout.rows[i].index == 0) {
      const QRectF r = rowRect(i);
      return QRectF(r.right() - 4 - 36, r.top(), 36, 36);
    }
  return {};
}

int NoteNavigationList::chipAt(const QPointF& pos) const {
  for (int i = 0; i < _layout.chips.size(); ++i)
    if (chipRect(i).contains(pos)) return i;
  return -1;
}

void NoteNavigationList::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const QColor accent = s.primary;
  for (int i = 0; i < _layout.rows.size(); ++i) {
    const auto& row = _layout.rows[i];
    const QRectF r = rowRect(i);
    if (r.bottom() < 0 || r.top() > viewport()->height()) continue;
    const bool hovered = i == _hoverRow || (i == _focusRow && hasFocus());
    switch (row.kind) {
      case NavL::RowKind::divider:
        p.fillRect(QRectF(12, r.center().y(), r.width() - 24, 1), navAlpha(s.outlineVariant, 0.7));
        break;
      case NavL::RowKind::section: {
        const bool expanded = row.index == 0 ? _groupsExpanded : _tagsExpanded;
        if (hovered) {
          p.setPen(Qt::NoPen);
          p.setBrush(navAlpha(s.onSurface, 0.05));
          p.drawRoundedRect(r.adjusted(6, 2, -6, -2), 8, 8);
        }
        paintOvIcon(p, expanded ? OvIcon::chevronUp : OvIcon::chevronDown, QRectF(14, r.center().y() - 8, 16, 16),
                    s.onSurfaceVariant);
        p.setFont(theme.font(13, 600));
        p.setPen(s.onSurfaceVariant);
        p.drawText(r.adjusted(36, 0, -44, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   row.index == 0 ? QStringLiteral("分组") : QStringLiteral("标签"));
        if (row.index == 0 && onCreateGroup)
          paintOvIcon(p, OvIcon::plus, addButtonRect().adjusted(9, 9, -9, -9), s.onSurfaceVariant);
        break;
      }
      case NavL::RowKind::view: {
        const NoteNavigationItem& item = _entries.views[row.index];
        const QRectF card = r.adjusted(8, 2, -8, -2);
        if (item.selected || hovered) {
          p.setPen(Qt::NoPen);
          p.setBrush(item.selected ? navAlpha(accent, 0.10) : navAlpha(s.onSurface, 0.05));
          p.drawRoundedRect(card, 10, 10);
        }
        const double x = NavL::indent(12, item.depth) + 8;
        paintMaterialIcon(p, item.icon, QRectF(x, r.center().y() - 10, 20, 20),
                          item.selected ? accent : s.onSurfaceVariant);
        const QFont countFont = theme.font(12, item.selected ? 600 : 400);
        const QString count = QString::number(item.count);
        const double cw = QFontMetricsF(countFont).horizontalAdvance(count);
        p.setFont(countFont);
        p.setPen(item.selected ? accent : s.onSurfaceVariant);
        p.drawText(QRectF(card.right() - 10 - cw, r.top(), cw, r.height()), Qt::AlignRight | Qt::AlignVCenter, count);
        const QFont f = theme.font(14, item.selected ? 600 : 400);
        p.setFont(f);
        p.setPen(s.onSurface);
        const QRectF tr(x + 30, r.top(), card.right() - 16 - cw - (x + 30), r.height());
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(item.label, Qt::ElideRight, tr.width()));
        break;
      }
      case NavL::RowKind::group: {
        if (row.index == _dragGroup) {
          p.fillRect(r.adjusted(8, 2, -8, -2), navAlpha(s.onSurface, 0.03));
          break;
        }
        const NoteNavigationItem& item = _entries.groups[row.index];
        const QRectF card = r.adjusted(8, 2, -8, -2);
        if (item.selected || hovered) {
          p.setPen(Qt::NoPen);
          p.setBrush(item.selected ? navAlpha(accent, 0.08) : navAlpha(s.onSurface, 0.05));
          p.drawRoundedRect(card, 10, 10);
        }
        const double x = NavL::indent(16, item.depth);
        if (item.isDefaultGroup())
          paintMaterialIcon(p, QStringLiteral("inbox"), QRectF(x, r.center().y() - 8, 16, 16), s.onSurfaceVariant);
        else
          CommonColorDot::paint(p, QPointF(x + 8, r.center().y()), item.color ? QColor::fromRgba(item.color) : accent,
                                s.outlineVariant);
        const bool menu = hovered && onGroupMenu;
        const double right = menu ? groupMenuButton(row.index).left() - 2 : r.right() - 12;
        const QFont f = theme.font(13);
        const QFontMetricsF fm(f);
        const QString count = QStringLiteral("(%1)").arg(item.count);
        const double cw = fm.horizontalAdvance(count);
        const double labelMax = right - (x + 24) - 4 - cw;
        const QString label = fm.elidedText(item.label, Qt::ElideRight, std::max(0.0, labelMax));
        const double lw = fm.horizontalAdvance(label);
        p.setFont(f);
        p.setPen(s.onSurface);
        p.drawText(QRectF(x + 24, r.top(), lw + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.setPen(s.onSurfaceVariant);
        p.drawText(QRectF(x + 24 + lw + 4, r.top(), cw + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, count);
        if (menu) paintDots(p, groupMenuButton(row.index).center(), s.onSurfaceVariant);
        break;
      }
      case NavL::RowKind::tagChips: {
        // The chips of a tag grid: name centred, the count as a badge on the corner.
        const TagItemGrid::ChipStyle style{.showCount = true, .textAlign = Qt::AlignHCenter};
        for (int c = 0; c < _layout.chips.size() && c < _entries.tags.size(); ++c) {
          const NoteNavigationItem& tag = _entries.tags[c];
          const TagItem item(tag.label, {.id = tag.id, .count = tag.count, .select = tag.selected});
          TagItemGrid::paintChip(p, theme, chipRect(c), item, style, _tagLooks->amount(tag.id, tag.selected));
        }
        _tagLooks->settle();
        break;
      }
      case NavL::RowKind::tagToggle:
        p.setFont(theme.font(13, 500));
        p.setPen(accent);
        p.drawText(r.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   _showAllTags ? QStringLiteral("收起标签") : QStringLiteral("显示全部标签"));
        break;
      case NavL::RowKind::tagHint:
        p.setFont(theme.font(12));
        p.setPen(s.onSurfaceVariant);
        p.drawText(r.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("当前范围暂无标签"));
        break;
    }
  }
  // The dragged group follows the pointer.
  if (_dragGroup >= 0 && _dragGroup < _entries.groups.size()) {
    const NoteNavigationItem& item = _entries.groups[_dragGroup];
    const QRectF r(8, _dragY - NavL::rowHeight / 2, viewport()->width() - 16, NavL::rowHeight);
    p.setPen(QPen(navAlpha(accent, 0.5), 1));
    p.setBrush(s.surfaceContainerHigh);
    p.drawRoundedRect(r, 10, 10);
    CommonColorDot::paint(p, QPointF(r.left() + 16, r.center().y()), item.color ? QColor::fromRgba(item.color) : accent,
                          s.outlineVariant);
    p.setFont(theme.font(13));
    p.setPen(s.onSurface);
    p.drawText(r.adjusted(32, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, item.label);
  }
}

void NoteNavigationList::mousePressEvent(QMouseEvent* event) {
  _pressPos = event->position();
  _pressRow = NavL::rowAt(_layout.rows, event->position().y() + verticalScrollBar()->value());
  if (event->button() == Qt::RightButton && _pressRow >= 0 && _layout.rows[_pressRow].kind == NavL::RowKind::group) {
    if (onGroupMenu) onGroupMenu(_entries.groups[_layout.rows[_pressRow].index], event->globalPosition().toPoint());
    _pressRow = -1;
  }
}

void NoteNavigationList::mouseMoveEvent(QMouseEvent* event) {
  const int row = NavL::rowAt(_layout.rows, event->position().y() + verticalScrollBar()->value());
  // A group row other than the default one is dragged once the pressed pointer moves.
  if (_pressRow >= 0 && (event->buttons() & Qt::LeftButton) && _dragGroup < 0 && onReorderGroups &&
      _layout.rows[_pressRow].kind == NavL::RowKind::group && _layout.rows[_pressRow].index > 0 &&
      (event->position() - _pressPos).manhattanLength() > 6) {
    _dragGroup = _layout.rows[_pressRow].index;
    grabMouse();
  }
  if (_dragGroup >= 0) {
    _dragY = event->position().y();
    viewport()->update();
    return;
  }
  if (row != _hoverRow) {
    _hoverRow = row;
    viewport()->update();
  }
}

void NoteNavigationList::mouseReleaseEvent(QMouseEvent* event) {
  if (_dragGroup >= 0) {
    releaseMouse();
    const int from = _dragGroup - 1;  // draggable rows leave out the default group
    _dragGroup = -1;
    QList<double> middles;
    for (int g = 1; g < _entries.groups.size(); ++g) {
      if (g - 1 == from) continue;
      middles << rowRect(rowOfGroup(g)).center().y();
    }
    const int to = NavL::dropIndex(middles, event->position().y());
    _pressRow = -1;
    viewport()->update();
    if (to != from && onReorderGroups) onReorderGroups(from, to);
    return;
  }
  const int row = NavL::rowAt(_layout.rows, event->position().y() + verticalScrollBar()->value());
  if (event->button() != Qt::LeftButton || row < 0 || row != _pressRow) return;
  _pressRow = -1;
  _focusRow = row;
  activateRow(row, event->position());
}

void NoteNavigationList::activateRow(int row, const QPointF& pos) {
  const auto& r = _layout.rows[row];
  switch (r.kind) {
    case NavL::RowKind::view:
      if (onTap) onTap(_entries.views[r.index]);
      break;
    case NavL::RowKind::group:
      if (onGroupMenu && groupMenuButton(r.index).contains(pos)) {
        onGroupMenu(_entries.groups[r.index], viewport()->mapToGlobal(groupMenuButton(r.index).bottomLeft().toPoint()));
        return;
      }
      if (onTap) onTap(_entries.groups[r.index]);
      break;
    case NavL::RowKind::section:
      if (r.index == 0 && onCreateGroup && addButtonRect().contains(pos)) {
        onCreateGroup();
        return;
      }
      toggleSection(r.index);
      break;
    case NavL::RowKind::tagChips: {
      const int chip = chipAt(pos);
      if (chip >= 0 && chip < _entries.tags.size() && onTap) onTap(_entries.tags[chip]);
      break;
    }
    case NavL::RowKind::tagToggle: toggleShowAllTags(); break;
    default: break;
  }
}

void NoteNavigationList::leaveEvent(QEvent* event) {
  _hoverRow = -1;
  viewport()->update();
  QAbstractScrollArea::leaveEvent(event);
}

bool NoteNavigationList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = NavL::rowAt(_layout.rows, help->pos().y() + verticalScrollBar()->value());
    QString text;
    if (row >= 0) {
      const auto& r = _layout.rows[row];
      if (r.kind == NavL::RowKind::view) text = _entries.views[r.index].label;
      if (r.kind == NavL::RowKind::group) {
        const auto& item = _entries.groups[r.index];
        text = groupMenuButton(r.index).contains(help->pos()) ? QStringLiteral("管理") + item.label
                                                               : (item.path.isEmpty() ? item.label : item.path);
      }
      if (r.kind == NavL::RowKind::section && r.index == 0 && addButtonRect().contains(help->pos()))
        text = QStringLiteral("新建分组");
    }
    if (text.isEmpty())
      OvTooltip::hideText(viewport());
    else
      OvTooltip::showText(_engine, viewport(), help->globalPos(), text);
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

QList<int> NoteNavigationList::focusOrder() const {
  QList<int> out;
  for (int i = 0; i < _layout.rows.size(); ++i)
    if (_layout.rows[i].kind != NavL::RowKind::divider && _layout.rows[i].kind != NavL::RowKind::tagHint) out << i;
  return out;
}

void NoteNavigationList::focusInEvent(QFocusEvent* event) {
  if (_focusRow < 0 && !focusOrder().isEmpty()) _focusRow = focusOrder().first();
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void NoteNavigationList::keyPressEvent(QKeyEvent* event) {
  const QList<int> order = focusOrder();
  const int at = int(order.indexOf(_focusRow));
  switch (event->key()) {
    case Qt::Key_Down:
      if (at + 1 < order.size()) _focusRow = order[at + 1];
      break;
    case Qt::Key_Up:
      if (at > 0) _focusRow = order[at - 1];
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (_focusRow >= 0) {
        const auto& r = _layout.rows[_focusRow];
        if (r.kind == NavL::RowKind::tagChips) {
          if (!_entries.tags.isEmpty() && onTap) onTap(_entries.tags.first());
        } else {
          activateRow(_focusRow, rowRect(_focusRow).topLeft() + QPointF(20, 4));
        }
      }
      return;
    case Qt::Key_Menu:
      if (_focusRow >= 0 && _layout.rows[_focusRow].kind == NavL::RowKind::group && onGroupMenu) {
        const int g = _layout.rows[_focusRow].index;
        onGroupMenu(_entries.groups[g], viewport()->mapToGlobal(groupMenuButton(g).bottomLeft().toPoint()));
      }
      return;
    default: return QAbstractScrollArea::keyPressEvent(event);
  }
  _hoverRow = -1;
  viewport()->update();
}

NoteNavigationPanel::NoteNavigationPanel(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {
  setObjectName(QStringLiteral("note_navigation_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(this);
  header->setFixedHeight(56);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 0, 8, 0);
  auto* title = new QLabel(QStringLiteral("便签"), header);
  title->setFont(engine.get<ThemeProvider>().font(20, 600));
  row->addWidget(title, 1);
  QPointer<NoteNavigationPanel> self(this);
  _more = OvAppBarActionButton::icon(
      engine, OvIconSource(QStringLiteral("more_horiz")),
      [self] {
        if (!self) return;
        OvMenuSection section;
        section.items << OvMenuItem{.value = QStringLiteral("manage"), .icon = QStringLiteral("folder_copy"),
                                    .label = QStringLiteral("管理分组")};
        section.items << OvMenuItem{.value = QStringLiteral("batch"), .icon = QStringLiteral("checklist"),
                                    .label = QStringLiteral("批量整理便签")};
        ContextMenuHelper::showAnchoredMenu(self->_engine, self->_more, {section}, [self](std::optional<QVariant> v) {
          if (!self || !v) return;
          if (v->toString() == QLatin1String("manage") && self->onManageGroups) self->onManageGroups();
          if (v->toString() == QLatin1String("batch") && self->onBatchOrganize) self->onBatchOrganize();
        });
      },
      QStringLiteral("便签更多操作"), {}, header);
  row->addWidget(_more);
  column->addWidget(header);
  _list = new NoteNavigationList(engine, this);
  column->addWidget(_list, 1);
  const auto applyTheme = [this, title] {
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, _engine.get<ThemeProvider>().scheme().onSurface);
    title->setPalette(palette);
    update();
  };
  applyTheme();
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, applyTheme);
}

void NoteNavigationPanel::paintEvent(QPaintEvent*) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QPainter p(this);
  // The sidebar surface: the secondary container over the page surface.
  const QColor base = s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary;
  QColor c = base;
  c.setAlphaF(s.isDark() ? 0.18f : 0.32f);
  p.fillRect(rect(), s.surface);
  p.fillRect(rect(), c);
}
