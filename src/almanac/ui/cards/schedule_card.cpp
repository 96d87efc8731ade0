#include "almanac/ui/cards/schedule_card.h"

#include "almanac/schedule_card_rows.h"
#include "almanac/ui/cards/almanac_card_container.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/todo_item.h"
#include "calendar/record_icon_port.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/ui/accessible_role.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr double kScheduleTitleSize = 14;
constexpr double kScheduleTagMaxWidth = 110;

// The title wrapped into at most two lines at `width`, the second elided.
QStringList scheduleTitleLines(const QString& title, const QFont& font, double width) {
  QStringList lines;
  QTextLayout layout(title, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    if (lines.size() == 1) {
      lines << QFontMetricsF(font).elidedText(title.mid(line.textStart()), Qt::ElideRight, width);
      break;
    }
    lines << title.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  if (lines.isEmpty()) lines << QString();
  return lines;
}

// The card's column of rows. A hovered row's shadow spreads past the row into
// the space around it, so the column paints it under the rows.
class ScheduleCardColumn final : public QWidget {
 public:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (const ScheduleCardRow* row : findChildren<ScheduleCardRow*>(Qt::FindDirectChildrenOnly))
      if (const double hover = row->hoverProgress(); hover > 0 && row->isVisible())
        ovpaint::shadow(p, QRectF(row->geometry()), 10, colorops::at(Qt::black, 0.06 * hover), 2, 8);
  }
};

}  // namespace

ScheduleCard::ScheduleCard(Engine& engine, const DateTriple& date, EventManager& events, TodoManager& todos,
                           AlmanacPageHost host, QWidget* parent)
    : QWidget(parent), _engine(engine), _date(date), _events(events), _todos(todos), _host(std::move(host)) {
  setObjectName(QStringLiteral("schedule_card"));
  _column = new ScheduleCardColumn;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AlmanacCardContainer(engine, _column));
  reload();
}

void ScheduleCard::reload() {
  qDeleteAll(_column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  delete _column->layout();
  _rows.clear();
  auto* column = new QVBoxLayout(_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const QList<Event> items =
      EventConverter::fetchForDay(_engine, _events, DateTime::local(_date.year, _date.month, _date.day));
  if (items.isEmpty()) {
    // The empty state: a calendar with a tick over "今日暂无日程".
    class Empty final : public QWidget {
     public:
      explicit Empty(Engine& engine) : _engine(engine) { setFixedHeight(36 + 6 + 20); }

     protected:
      void paintEvent(QPaintEvent*) override {
        const auto& theme = _engine.get<ThemeProvider>();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintMaterialIcon(p, QStringLiteral("event_available"), QRectF((width() - 36) / 2.0, 0, 36, 36),
                          theme.scheme().outlineVariant);
        p.setPen(theme.scheme().onSurfaceVariant);
        p.setFont(theme.font(13));
        p.drawText(QRectF(0, 42, width(), 20), Qt::AlignCenter, QStringLiteral("今日暂无日程"));
      }

     private:
      Engine& _engine;
    };
    auto* empty = new Empty(_engine);
    empty->setObjectName(QStringLiteral("schedule_card_empty"));
    column->addWidget(empty);
    return;
  }
  column->setContentsMargins(0, 0, 0, 8);  // 8 below each row, the last one too
  for (const Event& item : items) {
    auto* row = new ScheduleCardRow(_engine, this, item, _date, _events, _todos, _host);
    _rows << row;
    column->addWidget(row);
  }
}

ScheduleCardRow::ScheduleCardRow(Engine& engine, ScheduleCard* card, const Event& event, const DateTriple& date,
                                 EventManager& events, TodoManager& todos, const AlmanacPageHost& host)
    : OvWidget(engine),
      _engine(engine),
      _card(card),
      _event(event),
      _date(date),
      _events(events),
      _todos(todos),
      _host(host),
      _typeText(ScheduleCardRows::typeText(event, events, todos)),
      _timeText(ScheduleCardRows::timeText(event, date)),
      _completed(ScheduleCardRows::isCompleted(event, todos)),
      _hover(new OvTween(this, [this] {
        update();
        // The shadow around the row is the column's.
        if (QWidget* column = parentWidget()) column->update(geometry().adjusted(-8, -8, 8, 8));
      })) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleRole(this, QAccessible::Button, [this] { activate(); });
  // A screen reader hears the title, then the tag, time and place that are shown.
  setAccessibleName(_event.title);
  QStringList details{_typeText};
  if (!_timeText.isEmpty()) details << _timeText;
  if (const QString place = location(); !place.isEmpty()) details << place;
  setAccessibleDescription(details.join(QLatin1Char(' ')));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QColor ScheduleCardRow::color() const {
  return _event.color ? QColor::fromRgba(*_event.color) : _engine.get<ThemeProvider>().scheme().primary;
}

QString ScheduleCardRow::location() const {
  if (_event.eventType == EventType::todo) return {};
  return _event.location.value_or(QString()).trimmed().isEmpty() ? QString() : *_event.location;
}

bool ScheduleCardRow::hasSecondLine() const { return !_timeText.isEmpty() || !location().isEmpty(); }

double ScheduleCardRow::markWidth() const {
  const QString category = _event.categoryId.value_or(QString());
  if (_event.eventType == EventType::todo) return 20 + 8;
  if (category == QLatin1String("default_category_record") || category == QLatin1String("default_category_course"))
    return 16 + 8;
  return 0;
}

int ScheduleCardRow::heightForWidth(int width) const {
  const auto& theme = _engine.get<ThemeProvider>();
  const QFont titleFont = theme.font(kScheduleTitleSize, 600);
  const double tagW = std::min(kScheduleTagMaxWidth, QFontMetricsF(theme.font(10, 600)).horizontalAdvance(_typeText) + 16);
  const double textW = width - 24 - 3 - 10 - markWidth() - 8 - tagW;
  const int lines = int(scheduleTitleLines(_event.title, titleFont, textW).size());
  double h = lines * QFontMetricsF(titleFont).lineSpacing();
  if (hasSecondLine()) h += 4 + 16;
  return int(std::ceil(std::max(h, 28.0) + 20));
}

QRectF ScheduleCardRow::circleRect() const {
  if (_event.eventType != EventType::todo) return {};
  // The 20 px mark with a 24 px hit area, beside the colour bar.
  return QRectF(12 + 3 + 10 - 2, height() / 2.0 - 12, 24, 24);
}

void ScheduleCardRow::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = color();
  const QRectF frame = QRectF(rect());
  p.setPen(Qt::NoPen);
  // Background and shadow (the column's) follow the hover over 180 ms.
  const double hover = _hover->value();
  p.setBrush(colorops::at(c, 0.08 + 0.04 * hover));
  p.drawRoundedRect(frame, 10, 10);
  if (showFocusRing()) {
    ovpaint::roundedRect(p, frame.adjusted(1, 1, -1, -1), 10, QColor(), colorops::at(s.primary, 0.9), 2);
    p.setPen(Qt::NoPen);
  }
  double x = 12;
  p.setBrush(c);
  p.drawRoundedRect(QRectF(x, (height() - 28) / 2.0, 3, 28), 2, 2);
  x += 3 + 10;
  const QString category = _event.categoryId.value_or(QString());
  if (_event.eventType == EventType::todo) {
    const auto todo = _todos.getTodoById(ScheduleCardRows::masterId(_event.id));
    TodoCompleteIcon::paint(p, QRectF(x, (height() - 20) / 2.0, 20, 20), todo ? c : QColor(0xFF9E9E9Eu), _completed);
    x += 20 + 8;
  } else if (category == QLatin1String("default_category_record")) {
    const QRectF box(x, (height() - 16) / 2.0, 16, 16);
    if (const auto look = recordIconLook(_engine, _event.id, c, s.onSurface))
      paintMaterialIcon(p, look->icon, box, look->color);
    else
      paintOvIcon(p, OvIcon::checkCircle, box, c);
    x += 16 + 8;
  } else if (category == QLatin1String("default_category_course")) {
    paintMaterialIcon(p, QStringLiteral("school_outlined"), QRectF(x, (height() - 16) / 2.0, 16, 16), c);
    x += 16 + 8;
  }
  // The tag at the right end of the first line.
  const QFont tagFont = theme.font(10, 600);
  const double tagW = std::min(kScheduleTagMaxWidth, QFontMetricsF(tagFont).horizontalAdvance(_typeText) + 16);
  const double right = width() - 12;
  const QFont titleFont = theme.font(kScheduleTitleSize, 600);
  const double lineH = QFontMetricsF(titleFont).lineSpacing();
  const QStringList lines = scheduleTitleLines(_event.title, titleFont, right - tagW - 8 - x);
  const double contentH = lines.size() * lineH + (hasSecondLine() ? 4 + 16 : 0);
  double y = (height() - contentH) / 2.0;
  const QRectF tag(right - tagW, y + (lineH - 18) / 2, tagW, 18);
  p.setBrush(colorops::at(c, 0.15));
  p.drawRoundedRect(tag, 9, 9);
  p.setFont(tagFont);
  p.setPen(Utils::readableEventTextColor(c, s.isDark() ? Utils::ThemeBrightness::dark : Utils::ThemeBrightness::light));
  p.drawText(tag.adjusted(8, 0, -8, 0), Qt::AlignCenter,
             QFontMetricsF(tagFont).elidedText(_typeText, Qt::ElideRight, tag.width() - 16));
  // Title.
  QFont title = titleFont;
  title.setStrikeOut(_completed);
  p.setFont(title);
  p.setPen(_completed ? colorops::at(s.onSurfaceVariant, 0.5) : s.onSurface);
  for (const QString& line : lines) {
    p.drawText(QRectF(x, y, right - tagW - 8 - x, lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += lineH;
  }
  if (!hasSecondLine()) return;
  y += 4;
  p.setFont(theme.font(11));
  p.setPen(s.onSurfaceVariant);
  double lx = x;
  const double maxX = right;
  if (!_timeText.isEmpty()) {
    paintMaterialIcon(p, QStringLiteral("access_time"), QRectF(lx, y + 2, 12, 12), s.onSurfaceVariant);
    lx += 15;
    const double w = QFontMetricsF(p.font()).horizontalAdvance(_timeText);
    p.drawText(QRectF(lx, y, w + 1, 16), Qt::AlignLeft | Qt::AlignVCenter, _timeText);
    lx += w;
  }
  const QString place = location();
  if (!place.isEmpty()) {
    if (!_timeText.isEmpty()) {
      p.drawText(QRectF(lx + 5, y, 6, 16), Qt::AlignCenter, QStringLiteral("·"));
      lx += 16;
    }
    paintMaterialIcon(p, QStringLiteral("place_outlined"), QRectF(lx, y + 2, 12, 12), s.onSurfaceVariant);
    lx += 15;
    p.drawText(QRectF(lx, y, std::max(0.0, maxX - lx), 16), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(place, Qt::ElideRight, std::max(0.0, maxX - lx)));
  }
}

void ScheduleCardRow::enterEvent(QEnterEvent*) {
  _hover->animateTo(1, _engine.get<ThemeProvider>().animationsEnabled() ? 180 : 0);
}

void ScheduleCardRow::leaveEvent(QEvent*) {
  _hover->animateTo(0, _engine.get<ThemeProvider>().animationsEnabled() ? 180 : 0);
}

void ScheduleCardRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  // The circle takes its own taps.
  if (circleRect().contains(e->position())) {
    toggleCompletion();
  } else {
    activate();
  }
}

void ScheduleCardRow::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::NoModifier && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) return activate();
  if (mods == Qt::NoModifier && e->key() == Qt::Key_Space)
    return _event.eventType == EventType::todo ? toggleCompletion() : activate();
  OvWidget::keyPressEvent(e);
}

void ScheduleCardRow::activate() {
  Utils::playVibration();
  if (_event.eventType == EventType::todo) {
    AlmanacPageHost::call(_host.onShowTodoInMainWindow, _event.id);
  } else {
    // The card's day, not the item's start: a long event opens on the day the user looks at.
    AlmanacPageHost::call(_host.onShowEventInMainWindow, _event.id, _date.year, _date.month, _date.day);
  }
}

void ScheduleCardRow::toggleCompletion() {
  const auto todo = _todos.getTodoById(ScheduleCardRows::masterId(_event.id));
  if (!todo) return;
  Utils::playVibration();
  QPointer<ScheduleCardRow> self(this);
  QPointer<ScheduleCard> card(_card);
  const bool next = !_completed;
  const AlmanacPageHost host = _host;
  TodoCompleteIcon::toggleTodo(
      _engine, this, *todo, todo->recurrence ? std::optional<DateTime>(_event.start) : std::nullopt, _todos, _events,
      [self, next] {
        if (!self) return;
        self->_completed = next;
        self->update();
      },
      [card, host](bool changed) {
        if (!changed) return;
        AlmanacPageHost::call(host.onNotifyMainRefresh);
        // The card fetches the day again on a later turn (this row may go with it).
        if (card) QMetaObject::invokeMethod(card, &ScheduleCard::reload, Qt::QueuedConnection);
      });
}
