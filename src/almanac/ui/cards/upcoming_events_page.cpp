#include "almanac/ui/cards/upcoming_events_page.h"

#include "common/ui/item_view_keys.h"

#include "almanac/ui/almanac_page_bar.h"
#include "app/theme/theme_provider.h"
#include "calendar/create_schedule_port.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/todo_item.h"
#include "calendar/ui/popup_event_list.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_ripple.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"
#include "todo/ui/popup_todo_info.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>

namespace upcoming_events_page_detail {

constexpr double kRowHeight = 62;
constexpr double kTopPad = 8;

}  // namespace upcoming_events_page_detail

UpcomingEventsListView::UpcomingEventsListView(Engine& engine, QWidget* parent)
    : QAbstractScrollArea(parent), _engine(engine), _ripple(new OvRipple(viewport())) {
  installPaintedElementsAccessible<UpcomingEventsListView>();
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(30);
  styleOvScrollBars(engine, this);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
  ItemViewKeys::Rows keys;
  keys.count = [this] { return int(_rows.size()); };
  keys.rect = [this](int row) { return rowRect(row).toAlignedRect(); };
  keys.activate = [this](int row) { Q_EMIT rowActivated(row); };
  keys.toggle = [this](int row) {
    if (_rows[size_t(row)].hasStoredTodo()) Q_EMIT circleActivated(row);
    else Q_EMIT rowActivated(row);
  };
  // A stored to-do's row has its check box after it among the painted parts.
  keys.accessibleChild = [this](int row) {
    int child = row;
    for (int i = 0; i < row; ++i)
      if (_rows[size_t(i)].hasStoredTodo()) ++child;
    return child;
  };
  new ItemViewKeys(this, std::move(keys));
}

void UpcomingEventsListView::setRows(std::vector<UpcomingEventRow> rows, QHash<QString, bool> completion) {
  _rows = std::move(rows);
  _completion = std::move(completion);
  relayout();
  viewport()->update();
}

void UpcomingEventsListView::relayout() {
  using namespace upcoming_events_page_detail;
  const int content = int(2 * kTopPad + double(_rows.size()) * kRowHeight);
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void UpcomingEventsListView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  relayout();
}

void UpcomingEventsListView::scrollContentsBy(int, int) {
  // The press point moved with the content: the press is no tap any more.
  _ripple->cancel();
  viewport()->update();
}

QRectF UpcomingEventsListView::rowRect(int index) const {
  using namespace upcoming_events_page_detail;
  if (index < 0 || size_t(index) >= _rows.size()) return {};
  return QRectF(0, kTopPad + index * kRowHeight - verticalScrollBar()->value(), viewport()->width(), kRowHeight);
}

QRectF UpcomingEventsListView::circleRect(int index) const {
  const QRectF row = rowRect(index);
  return row.isEmpty() ? QRectF() : QRectF(row.left() + 16, row.center().y() - 10, 20, 20);
}

bool UpcomingEventsListView::isShownCompleted(int index) const {
  const UpcomingEventRow& row = _rows[size_t(index)];
  return _completion.value(row.completionKey(), row.isCompleted);
}

QList<PaintedElement> UpcomingEventsListView::accessibleElements() const {
  QList<PaintedElement> out;
  if (_rows.empty()) {
    out << PaintedElement{.role = QAccessible::StaticText, .name = QStringLiteral("未来 60 天暂无事件"),
                          .rect = viewport()->rect()};
    return out;
  }
  QPointer<UpcomingEventsListView> self(const_cast<UpcomingEventsListView*>(this));
  for (int i = 0; i < int(_rows.size()); ++i) {
    const UpcomingEventRow& row = _rows[size_t(i)];
    PaintedElement item;
    item.role = QAccessible::ListItem;
    item.name = row.event.title + QLatin1Char(' ') + row.daysLabel() + QLatin1Char(' ') + row.typeText +
                QLatin1Char(' ') + row.dateLine();
    item.rect = rowRect(i).toAlignedRect();
    item.press = [self, i] {
      if (self) Q_EMIT self->rowActivated(i);
    };
    out << item;
    if (row.hasStoredTodo()) {
      PaintedElement mark;
      mark.role = QAccessible::CheckBox;
      mark.name = row.event.title;
      mark.rect = circleRect(i).toAlignedRect();
      mark.checked = isShownCompleted(i);
      mark.press = [self, i] {
        if (self) Q_EMIT self->circleActivated(i);
      };
      out << mark;
    }
  }
  return out;
}

int UpcomingEventsListView::rowAt(QPointF at, bool* onCircle) const {
  for (int i = 0; i < int(_rows.size()); ++i) {
    if (!rowRect(i).contains(at)) continue;
    *onCircle = _rows[size_t(i)].hasStoredTodo() && circleRect(i).adjusted(-6, -6, 6, 6).contains(at);
    return i;
  }
  *onCircle = false;
  return -1;
}

void UpcomingEventsListView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  bool onCircle = false;
  const int row = rowAt(e->position(), &onCircle);
  // A press on the circle belongs to the circle.
  if (row < 0 || onCircle) return;
  _pressedRow = row;
  _ripple->press(e->position(), rowRect(row));
}

void UpcomingEventsListView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  bool onCircle = false;
  const int row = rowAt(e->position(), &onCircle);
  if (row >= 0 && row == _pressedRow && !onCircle) _ripple->release();
  else _ripple->cancel();
  if (row < 0) return;
  if (onCircle) Q_EMIT circleActivated(row);
  else Q_EMIT rowActivated(row);
}

void UpcomingEventsListView::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(viewport()->rect(), s.surface);
  if (_rows.empty()) {
    const QRectF area(viewport()->rect());
    paintMaterialIcon(p, QStringLiteral("event_available"), QRectF(area.center().x() - 24, area.center().y() - 40, 48, 48),
                      48, s.outlineVariant);
    p.setPen(s.onSurfaceVariant);
    p.setFont(theme.font(14));
    p.drawText(QRectF(area.left(), area.center().y() + 18, area.width(), 22), Qt::AlignCenter,
               QStringLiteral("未来 60 天暂无事件"));
    return;
  }
  if (_ripple->isActive() && _pressedRow >= 0 && size_t(_pressedRow) < _rows.size()) {
    QPainterPath shape;
    shape.addRect(rowRect(_pressedRow));
    _ripple->paint(p, shape, theme.theme().splashColor);
  }
  const QColor badgeSurface = s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface;
  for (int i = 0; i < int(_rows.size()); ++i) {
    const QRectF r = rowRect(i);
    if (r.bottom() < 0) continue;
    if (r.top() > viewport()->height()) break;
    const UpcomingEventRow& row = _rows[size_t(i)];
    const bool completed = isShownCompleted(i);
    if (row.hasStoredTodo()) {
      TodoCompleteIcon::paint(p, circleRect(i).adjusted(1, 1, -1, -1), row.color, completed);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(row.color);
      p.drawEllipse(circleRect(i).center(), 4, 4);
    }
    const double left = r.left() + 16 + 20 + 12;
    const double right = r.right() - 16;
    // Title and days badge.
    const bool soon = row.daysUntil <= 1;
    p.setFont(theme.font(11, 600));
    const QString label = row.daysLabel();
    const double badgeW = QFontMetricsF(p.font()).horizontalAdvance(label) + 14;
    QFont titleFont = theme.font(14, 500);
    titleFont.setStrikeOut(completed);
    const QFontMetricsF titleFm(titleFont);
    const double titleMax = right - left - 8 - badgeW;
    const QString title = titleFm.elidedText(row.event.title, Qt::ElideRight, titleMax);
    const double titleW = titleFm.horizontalAdvance(title);
    const QRectF titleRect(left, r.top() + 11, titleW + 1, 20);
    p.setFont(titleFont);
    p.setPen(completed ? colorops::at(s.onSurface, 0.38) : s.onSurface);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    const QRectF badge(titleRect.right() + 8, titleRect.center().y() - 9, badgeW, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(soon ? colorops::at(row.color, 0.14) : badgeSurface);
    p.drawRoundedRect(badge, 5, 5);
    p.setPen(soon ? row.color : s.onSurfaceVariant);
    p.setFont(theme.font(11, 600));
    p.drawText(badge, Qt::AlignCenter, label);
    // Kind tag and date line.
    p.setFont(theme.font(10, 600));
    const double tagW = QFontMetricsF(p.font()).horizontalAdvance(row.typeText) + 10;
    const QRectF tag(left, titleRect.bottom() + 3, tagW, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(row.color, 0.10));
    p.drawRoundedRect(tag, 4, 4);
    p.setPen(row.color);
    p.drawText(tag, Qt::AlignCenter, row.typeText);
    p.setPen(colorops::at(s.onSurfaceVariant, 0.7));
    p.setFont(theme.font(12));
    p.drawText(QRectF(tag.right() + 8, tag.top() - 2, right - tag.right() - 8, 20), Qt::AlignLeft | Qt::AlignVCenter,
               row.dateLine());
    if (i + 1 < int(_rows.size()))
      p.fillRect(QRectF(r.left() + 56, r.bottom() - 0.5, r.width() - 56 - 16, 1), colorops::at(s.outlineVariant, 0.25));
  }
}

UpcomingEventsPage::UpcomingEventsPage(Engine& engine, EventManager& events, TodoManager& todos, QWidget* parent)
    : QWidget(parent), _engine(engine), _events(events), _todos(todos) {
  setObjectName(QStringLiteral("upcoming_events_page"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _bar = new AlmanacPageBar(engine, QStringLiteral("近期事件"));
  auto* add = OvAppBarActionButton::icon(engine, QStringLiteral("add"), [this] { createItem(); }, QStringLiteral("新建事件"));
  add->setObjectName(QStringLiteral("upcoming_events_add"));
  _bar->addAction(add);
  column->addWidget(_bar);
  _list = new UpcomingEventsListView(engine);
  column->addWidget(_list, 1);
  connect(_list, &UpcomingEventsListView::rowActivated, this, &UpcomingEventsPage::openRow);
  connect(_list, &UpcomingEventsListView::circleActivated, this, &UpcomingEventsPage::toggleRow);
  // Every store change lists the rows afresh; what was ticked here stays.
  connect(&events, &EventManager::changeCounterChanged, this, &UpcomingEventsPage::reload);
  connect(&todos.changeCounter, &ChangeCounter::changed, this, &UpcomingEventsPage::reload);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &UpcomingEventsPage::applyTheme);
  applyTheme();
  reload();
}

void UpcomingEventsPage::applyTheme() {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const QColor bar = s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary;
  _bar->setColors(bar, s.onSecondaryContainer.isValid() ? s.onSecondaryContainer : s.onSurface,
                  colorops::at(s.outlineVariant, 0.4));
}

void UpcomingEventsPage::reload() {
  _list->setRows(UpcomingEventRows::load(_engine, _events, DateTime::now(_engine.clock())), _completionOverrides);
}

void UpcomingEventsPage::openRow(int index) {
  const auto& rows = _list->rows();
  if (index < 0 || size_t(index) >= rows.size()) return;
  Utils::playVibration();
  const UpcomingEventRow& row = rows[size_t(index)];
  QPointer<UpcomingEventsPage> self(this);
  auto changed = [self] {
    if (self) self->reload();
  };
  if (auto* todo = dynamic_cast<const TodoItem*>(row.sourceItem.get()); todo && row.isTodo) {
    ShowPopupTodoInfo(_engine, this, _events, *todo, _todos, changed);
    return;
  }
  // The row's own item, by its id (a cycle day, lesson, record or note by theirs);
  // never another item of the same day.
  _engine.get<CalendarEntryOpener>().open(_engine, this, row.event, _events, &_todos, changed);
}

void UpcomingEventsPage::toggleRow(int index) {
  const auto& rows = _list->rows();
  if (index < 0 || size_t(index) >= rows.size()) return;
  const UpcomingEventRow row = rows[size_t(index)];
  auto* todo = dynamic_cast<const TodoItem*>(row.sourceItem.get());
  if (!todo) return;
  Utils::playVibration();
  const bool next = !_list->isShownCompleted(index);
  QPointer<UpcomingEventsPage> self(this);
  const QString key = row.completionKey();
  TodoCompleteIcon::toggleTodo(_engine, this, *todo,
                               todo->isSeriesInstance() ? std::optional<DateTime>(row.event.start) : std::nullopt, _todos,
                               _events, [self, key, next] {
                                 if (!self) return;
                                 self->_completionOverrides.insert(key, next);
                                 self->reload();
                               });
}

void UpcomingEventsPage::createItem() {
  Utils::playVibration();
  CreateScheduleOptions options;
  const bool wide = window() && !Utils::isPhoneLayout(window()->width());
  options.style = wide && !_events.saveProxy ? ShowStyle::dialog : ShowStyle::bottom;
  options.showSpecialTabs = true;
  QPointer<UpcomingEventsPage> self(this);
  options.onClosed = [self] {
    if (self) self->reload();
  };
  _engine.get<CreateSchedulePort>().show(this, std::move(options));
}
