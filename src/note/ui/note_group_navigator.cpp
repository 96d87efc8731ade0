#include "note/ui/note_group_navigator.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "app/theme/color_scheme.h"
#include "app/theme/theme_provider.h"
#include "common/ui/common_color_dot.h"
#include "common/ui/item_view_keys.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "engine/engine.h"
#include "note/note_group_manager.h"
#include "note/note_list_actions.h"
#include "note/note_manager.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
namespace NavLayout = NoteGroupNavigatorLayout;
using NavRow = NoteGroupNavigatorRow;

QColor navigatorArgb(quint32 argb) { return QColor::fromRgba(argb); }
}  // namespace

NoteGroupNavigatorList::NoteGroupNavigatorList(Engine& engine, QWidget* parent)
    : QAbstractScrollArea(parent), _engine(engine) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  styleOvScrollBars(engine, this);
  viewport()->setMouseTracking(true);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
  // The keys walk the rows a click can pick (the divider and the hint are
  // passed over): Return picks one, the menu key opens its manage menu.
  ItemViewKeys::Rows keys;
  keys.count = [this] { return int(_pickable.size()); };
  keys.rect = [this](int row) { return rowRect(_pickable.value(row, -1)).toAlignedRect(); };
  keys.name = [this](int row) {
    const NavRow r = _rows.value(_pickable.value(row, -1));
    return QStringLiteral("%1，%2").arg(r.title).arg(r.count);
  };
  keys.activate = [this](int row) {
    if (row >= 0 && row < _pickable.size()) Q_EMIT rowActivated(_pickable[row]);
  };
  keys.menu = [this](int row, QPoint) {
    const int index = _pickable.value(row, -1);
    if (index < 0 || !showsManageButton(_rows[index])) return;
    const QRectF button = NavLayout::manageButtonRect(rowRect(index));
    Q_EMIT manageRequested(index, viewport()->mapToGlobal(button.bottomLeft().toPoint()));
  };
  new ItemViewKeys(this, std::move(keys));
}

void NoteGroupNavigatorList::setRows(QList<NoteGroupNavigatorRow> rows) {
  _rows = std::move(rows);
  _tops = NavLayout::tops(_rows);
  _pickable.clear();
  for (int i = 0; i < _rows.size(); ++i)
    if (_rows[i].selectable()) _pickable << i;
  _hover = -1;
  updateScrollRange();
  viewport()->update();
}

void NoteGroupNavigatorList::setShowManageButtons(bool defaultGroup, bool groups) {
  _manageDefault = defaultGroup;
  _manageGroups = groups;
  viewport()->update();
}

bool NoteGroupNavigatorList::showsManageButton(const NoteGroupNavigatorRow& row) const {
  return row.kind == NavRow::Kind::defaultGroup ? _manageDefault : row.kind == NavRow::Kind::group && _manageGroups;
}

QRectF NoteGroupNavigatorList::rowRect(int index) const {
  if (index < 0 || index >= _rows.size()) return {};
  return QRectF(0, _tops[index] - verticalScrollBar()->value(), viewport()->width(), NavLayout::heightOf(_rows[index]));
}

void NoteGroupNavigatorList::updateScrollRange() {
  const int content = _tops.isEmpty() ? 0 : int(std::ceil(_tops.last()));
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(int(NavLayout::rowHeight));
}

void NoteGroupNavigatorList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
}

void NoteGroupNavigatorList::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(viewport()->rect(), s.surface);
  const QFont titleFont = theme.font(14);
  const QFont countFont = theme.font(12);
  for (int i = 0; i < _rows.size(); ++i) {
    const QRectF r = rowRect(i);
    if (r.bottom() < 0) continue;
    if (r.top() > viewport()->height()) break;
    const NavRow& row = _rows[i];
    if (row.kind == NavRow::Kind::divider) {
      p.setPen(QPen(s.outlineVariant, 1));
      p.drawLine(QPointF(16, r.center().y()), QPointF(r.right() - 16, r.center().y()));
      continue;
    }
    if (row.kind == NavRow::Kind::hint) {
      p.setFont(countFont);
      p.setPen(s.onSurfaceVariant);
      p.drawText(r.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, row.title);
      continue;
    }
    const QRectF card = r.adjusted(8, 2, -8, -2);
    if (row.selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(s.primaryContainer);
      p.drawRoundedRect(card, 10, 10);
    } else if (i == _hover) {
      p.setPen(Qt::NoPen);
      p.setBrush(s.surfaceContainerHigh);
      p.drawRoundedRect(card, 10, 10);
    }
    const double x = 20 + row.indent;
    const QColor text = row.selected ? s.onPrimaryContainer : s.onSurface;
    if (row.kind == NavRow::Kind::all) {
      paintMaterialIcon(p, QStringLiteral("sticky_note_2_outlined"), QRectF(x - 2, r.center().y() - 9, 18, 18), text);
    } else {
      CommonColorDot::paint(p, QPointF(x + 7, r.center().y()), navigatorArgb(row.color), s.outlineVariant);
    }
    const bool manage = showsManageButton(row);
    const double right = manage ? NavLayout::manageButtonRect(r).left() - 4 : r.right() - 20;
    p.setFont(countFont);
    p.setPen(s.onSurfaceVariant);
    const QString count = QString::number(row.count);
    const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
    p.drawText(QRectF(right - countWidth, r.top(), countWidth, r.height()), Qt::AlignRight | Qt::AlignVCenter, count);
    p.setFont(titleFont);
    p.setPen(text);
    const QRectF titleRect(x + 22, r.top(), right - countWidth - 12 - (x + 22), r.height());
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(row.title, Qt::ElideRight, titleRect.width()));
    if (manage) {
      // Three dots: the manage button.
      const QPointF c = NavLayout::manageButtonRect(r).center();
      p.setPen(Qt::NoPen);
      p.setBrush(s.onSurfaceVariant);
      for (int d = -1; d <= 1; ++d) p.drawEllipse(QPointF(c.x() + d * 5.5, c.y()), 1.7, 1.7);
    }
  }
}

void NoteGroupNavigatorList::mouseMoveEvent(QMouseEvent* event) {
  const int row = NavLayout::rowAt(_tops, event->position().y() + verticalScrollBar()->value());
  const int hover = row >= 0 && _rows[row].selectable() ? row : -1;
  if (hover != _hover) {
    _hover = hover;
    viewport()->update();
  }
  viewport()->setCursor(hover >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void NoteGroupNavigatorList::leaveEvent(QEvent* event) {
  _hover = -1;
  viewport()->update();
  QAbstractScrollArea::leaveEvent(event);
}

void NoteGroupNavigatorList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int index = NavLayout::rowAt(_tops, event->position().y() + verticalScrollBar()->value());
  if (index < 0 || !_rows[index].selectable()) return;
  const QRectF button = NavLayout::manageButtonRect(rowRect(index));
  if (showsManageButton(_rows[index]) && button.contains(event->position())) {
    Q_EMIT manageRequested(index, viewport()->mapToGlobal(button.bottomLeft().toPoint()));
    return;
  }
  Q_EMIT rowActivated(index);
}

bool NoteGroupNavigatorList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = NavLayout::rowAt(_tops, help->pos().y() + verticalScrollBar()->value());
    if (index >= 0 && _rows[index].selectable()) {
      const NavRow& row = _rows[index];
      const bool onButton = showsManageButton(row) && NavLayout::manageButtonRect(rowRect(index)).contains(help->pos());
      OvTooltip::showText(_engine, viewport(), help->globalPos(), onButton ? QStringLiteral("管理") + row.title : row.tooltip);
    } else {
      OvTooltip::hideText(viewport());
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

NoteGroupNavigator::NoteGroupNavigator(Engine& engine, const QString& title, bool allowAll, QWidget* parent)
    : QWidget(parent), _engine(engine), _allowAll(allowAll) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->setSpacing(4);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 0, 8, 0);
  _title = new QLabel(title, this);
  _title->setFont(engine.get<ThemeProvider>().font(15, 600));
  header->addWidget(_title, 1);
  auto& actions = engine.get<NoteListActions>();
  // Without the note list's form there is nothing to create with: no button.
  if (actions.createGroup) {
    QPointer<NoteGroupNavigator> self(this);
    _create = OvAppBarActionButton::icon(
        engine, OvIconSource(QStringLiteral("add")),
        [self] {
          if (!self) return;
          self->_engine.get<NoteListActions>().createGroup(self, [self](std::optional<QString> uuid) {
            if (self && uuid) self->select(*uuid);
          });
        },
        QStringLiteral("新建分组"), {}, this);
    header->addWidget(_create);
  }
  layout->addLayout(header);
  _list = new NoteGroupNavigatorList(engine, this);
  _list->setShowManageButtons(bool(actions.showDefaultGroupMenu), bool(actions.showGroupMenu));
  layout->addWidget(_list, 1);
  connect(_list, &NoteGroupNavigatorList::rowActivated, this, [this](int index) { select(_list->rows()[index].uuid); });
  connect(_list, &NoteGroupNavigatorList::manageRequested, this, &NoteGroupNavigator::manage);
  const auto applyTheme = [this] {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, s.surface);
    palette.setColor(QPalette::WindowText, s.onSurface);
    setPalette(palette);
  };
  setAutoFillBackground(true);
  applyTheme();
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, applyTheme);
  connect(&engine.get<NoteGroupManager>(), &NoteGroupManager::changed, this, &NoteGroupNavigator::rebuild);
  connect(&engine.get<NoteManager>(), &NoteManager::changed, this, &NoteGroupNavigator::rebuild);
  rebuild();
}

void NoteGroupNavigator::setSelected(const std::optional<QString>& uuid) {
  _selected = uuid;
  rebuild();
}

void NoteGroupNavigator::rebuild() {
  _list->setRows(NoteGroupNavigatorLayout::rows(_engine.get<NoteGroupManager>(), _selected, _allowAll));
}

void NoteGroupNavigator::select(const std::optional<QString>& uuid) {
  if (onSelected) onSelected(uuid);
}

void NoteGroupNavigator::manage(int index, const QPoint& globalPos) {
  const NavRow row = _list->rows().value(index);
  auto& actions = _engine.get<NoteListActions>();
  if (row.kind == NavRow::Kind::defaultGroup) {
    if (actions.showDefaultGroupMenu) actions.showDefaultGroupMenu(this, globalPos);
    return;
  }
  const auto group = _engine.get<NoteGroupManager>().group(row.uuid.value_or(QString()));
  if (!group || !actions.showGroupMenu) return;
  QPointer<NoteGroupNavigator> self(this);
  const QString uuid = group->uuid();
  actions.showGroupMenu(this, *group, globalPos, [self, uuid](const QString& parentUuid) {
    // Deleting the selected group moves the selection to its parent.
    if (self && self->_selected == uuid) self->select(parentUuid);
  });
}
