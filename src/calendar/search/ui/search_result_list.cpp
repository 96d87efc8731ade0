#include "calendar/search/ui/search_result_list.h"

#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "calendar/list_view/event_list_groups.h"
#include "calendar/ui/list_view/event_list_item.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/ov_panel_colors.h"
#include "common/ui/item_view_keys.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace search_result_list_detail {

constexpr int kBottomPadding = 12;

int heightOf(const SearchEntry& e) {
  return e.kind == SearchEntry::Kind::result ? kAgendaRowHeight : SearchResultList::kHeaderHeight;
}

}  // namespace search_result_list_detail

SearchResultList::SearchResultList(Engine& engine, QWidget* parent) : QAbstractScrollArea(parent), _engine(engine) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list lies on its dialog's card, which paints the surface inside its round corners.
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(kAgendaRowHeight / 2);
  styleOvScrollBars(engine, this);
  // The keys walk the results, the headers between them left out.
  ItemViewKeys::Rows keys;
  keys.count = [this] { return int(_results.size()); };
  keys.rect = [this](int row) { return entryRect(_results.value(row, -1)).toRect(); };
  keys.rowAt = [this](QPoint pos) { return int(_results.indexOf(entryAt(pos))); };
  keys.name = [this](int row) -> QString {
    const SearchEntry& e = _entries.at(_results.at(row));
    const QString when = e.label ? *e.label
                                 : QStringLiteral("%1月%2日 %3").arg(e.event.start.month()).arg(e.event.start.day()).arg(agendaRowTimeText(e.event));
    return when + QLatin1Char(' ') + e.event.title;
  };
  keys.activate = [this](int row) { Q_EMIT entryActivated(_results.at(row)); };
  keys.toggle = [this](int row) {
    const SearchEntry& e = _entries.at(_results.at(row));
    if (e.event.eventType == EventType::todo) toggleCompletion(Event(e.event));
    else Q_EMIT entryActivated(_results.at(row));
  };
  keys.remove = [this](int row) {
    if (_entries.at(_results.at(row)).undatedIndex < 0) Q_EMIT entryDeleteRequested(_results.at(row));
  };
  keys.menu = [this](int row, QPoint pos) {
    if (_entries.at(_results.at(row)).undatedIndex < 0) Q_EMIT entryContextMenuRequested(_results.at(row), pos);
  };
  new ItemViewKeys(this, std::move(keys));
  _progressTimer.setInterval(16);
  connect(&_progressTimer, &QTimer::timeout, this, [this] {
    _progressPhase = (_progressPhase + 1) % 90;
    viewport()->update(0, 0, viewport()->width(), 2);
  });
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
}

void SearchResultList::setEntries(QList<SearchEntry> entries, const QString& searchText) {
  _entries = std::move(entries);
  _results.clear();
  for (int i = 0; i < _entries.size(); ++i)
    if (_entries[i].kind == SearchEntry::Kind::result) _results << i;
  _searchText = searchText;
  _completion.reconcile([this](const QString& id) -> std::optional<bool> {
    for (const SearchEntry& e : _entries)
      if (e.kind == SearchEntry::Kind::result && e.event.id == id) return e.event.isCompleted;
    return std::nullopt;
  });
  layoutEntries();
  viewport()->update();
}

void SearchResultList::setSearching(bool searching) {
  if (_searching == searching) return;
  _searching = searching;
  if (searching) _progressTimer.start();
  else _progressTimer.stop();
  viewport()->update();
}

void SearchResultList::setTopPadding(int padding) {
  _topPadding = padding;
  layoutEntries();
}

void SearchResultList::layoutEntries() {
  _tops.clear();
  _tops.reserve(_entries.size());
  int y = _topPadding;
  for (const SearchEntry& e : _entries) {
    _tops.append(y);
    y += search_result_list_detail::heightOf(e);
  }
  _contentHeight = y + search_result_list_detail::kBottomPadding;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, _contentHeight - viewport()->height()));
}

QRectF SearchResultList::entryRect(int index) const {
  if (index < 0 || index >= _entries.size()) return {};
  return QRectF(0, _tops[index] - verticalScrollBar()->value(), viewport()->width(),
                search_result_list_detail::heightOf(_entries[index]));
}

int SearchResultList::entryAt(const QPointF& pos) const {
  const double y = pos.y() + verticalScrollBar()->value();
  const auto it = std::upper_bound(_tops.begin(), _tops.end(), y);
  const int index = int(it - _tops.begin()) - 1;
  if (index < 0 || index >= _entries.size()) return -1;
  return y < _tops[index] + search_result_list_detail::heightOf(_entries[index]) ? index : -1;
}

QRectF SearchResultList::completionCircleRect(int index) const {
  if (index < 0 || index >= _entries.size() || _entries[index].kind != SearchEntry::Kind::result) return {};
  return EventListItem::completionRect(entryRect(index), _entries[index].event, {});
}

bool SearchResultList::rowShowsCompleted(int index) const {
  return index >= 0 && index < _entries.size() && _completion.shown(_entries[index].event);
}

void SearchResultList::toggleCompletion(const Event& entry) {
  Utils::playVibration();
  QPointer<SearchResultList> self(this);
  TodoCompleteIcon::toggle(_engine, this, entry, _engine.get<TodoManager>(), _engine.get<EventManager>(), [self, entry] {
    if (!self) return;
    // Struck through in place; the results wait for the next search.
    self->_completion.flip(entry);
    self->viewport()->update();
  });
}

void SearchResultList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layoutEntries();
}

void SearchResultList::scrollContentsBy(int, int) { viewport()->update(); }

void SearchResultList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const int index = entryAt(event->position());
    const bool touch =
        event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
    if (index >= 0 && _entries[index].kind == SearchEntry::Kind::result) {
      if (_entries[index].event.eventType == EventType::todo &&
          TodoCompleteIcon::hit(completionCircleRect(index), event->position(), touch))
        toggleCompletion(_entries[index].event);
      else
        Q_EMIT entryActivated(index);
    }
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void SearchResultList::contextMenuEvent(QContextMenuEvent* event) {
  const int index = entryAt(event->pos());
  if (index >= 0 && _entries[index].kind == SearchEntry::Kind::result && _entries[index].undatedIndex < 0) {
    Q_EMIT entryContextMenuRequested(index, event->globalPos());
    event->accept();
  }
}

void SearchResultList::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const int offset = verticalScrollBar()->value();
  const int vh = viewport()->height();
  const double width = viewport()->width();
  const DateTime today = DateTime::now(_engine.clock());
  EventListItemOptions row;
  row.searchText = _searchText;
  row.backgroundColor = OvPanelColors::tonalCard(s, s.surface);
  const auto first = std::upper_bound(_tops.begin(), _tops.end(), offset);
  for (int i = std::max(0, int(first - _tops.begin()) - 1); i < _entries.size() && _tops[i] - offset < vh; ++i) {
    const SearchEntry& e = _entries[i];
    const QRectF r = entryRect(i);
    switch (e.kind) {
      case SearchEntry::Kind::dateHeader: {
        const QRectF text = r.adjusted(16, 0, -16, 0);
        p.setFont(theme.font(13, 600));
        p.setPen(colorops::at(s.onSurface, 0.82));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, longChineseDate(e.date));
        p.setFont(theme.font(11));
        p.setPen(s.onSurfaceVariant);
        p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, relativeDayLabel(e.date, today));
        break;
      }
      case SearchEntry::Kind::sectionHeader: {
        const QFont font = theme.font(13, 600);
        const QRectF text = r.adjusted(16, 0, -16, 0);
        p.setFont(font);
        p.setPen(colorops::at(s.onSurface, 0.82));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, e.sectionTitle);
        const double x = text.left() + QFontMetricsF(font).horizontalAdvance(e.sectionTitle) + 10;
        p.setPen(QPen(colorops::at(s.outlineVariant, 0.4), 1));
        p.drawLine(QPointF(x, r.center().y()), QPointF(text.right(), r.center().y()));
        break;
      }
      case SearchEntry::Kind::result:
        row.timeText = e.label;
        row.isCompleted = _completion.shown(e.event);
        EventListItem::paint(p, r, e.event, row, theme);
        break;
    }
  }
  if (_searching) {
    // An indeterminate bar along the top edge.
    p.fillRect(QRectF(0, 0, width, 2), colorops::at(s.primary, 0.18));
    const double span = width * 0.3;
    const double x = (width + span) * (_progressPhase / 90.0) - span;
    p.fillRect(QRectF(x, 0, span, 2), s.primary);
  }
}
