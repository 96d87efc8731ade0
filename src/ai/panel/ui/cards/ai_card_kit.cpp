#include "ai/panel/ui/cards/ai_card_kit.h"

#include "app/theme/theme_provider.h"
#include "calendar/list_view/event_list_groups.h"
#include "calendar/ui/calendar_item_context_menu.h"
#include "calendar/ui/list_view/event_list_item.h"
#include "common/ui/accessible_role.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/key_press.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_widget.h"
#include "engine/engine.h"
#include "time/date_time.h"
#include "utils/color_ops.h"

#include <QBoxLayout>
#include <QLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace AiCardKit {

Json MessageRef::extra() const {
  if (!_memory) return Json::object();
  const AIChatMessagePtr message = _memory->messageById(_id);
  return message && message->extra.is_object() ? message->extra : Json::object();
}

bool MessageRef::write(const std::function<void(Json& extra)>& change) const {
  if (!_memory) return false;
  const AIChatMessagePtr message = _memory->messageById(_id);
  if (!message) return false;
  if (!message->extra.is_object()) message->extra = Json::object();
  change(message->extra);
  _memory->notifyMessageChanged(message);
  return true;
}

QString dateKey(const DateTime& date) {
  return QStringLiteral("%1-%2-%3")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString dateHeader(const DateTime& date) {
  static const QString days = QString::fromUtf8("一二三四五六日");
  return dateKey(date) + QString::fromUtf8(" 星期") + days.at(std::clamp(date.weekday(), 1, 7) - 1);
}

QString undatedHeader() { return QString::fromUtf8("未设置日期"); }

QList<DayGroup> groupByDay(const QList<std::optional<DateTime>>& starts) {
  QMap<QString, DayGroup> dated;  // sorted by key
  DayGroup undated{undatedHeader(), {}};
  for (int i = 0; i < starts.size(); ++i) {
    if (!starts[i]) {
      undated.positions << i;
      continue;
    }
    const QString key = dateKey(*starts[i]);
    auto it = dated.find(key);
    if (it == dated.end()) it = dated.insert(key, DayGroup{dateHeader(*starts[i]), {}});
    it->positions << i;
  }
  QList<DayGroup> out = dated.values();
  if (!undated.positions.isEmpty()) out << undated;
  return out;
}

QLabel* label(Engine& engine, const QString& text, double size, int weight, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(engine.get<ThemeProvider>().font(size, weight));
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
  return l;
}

QLabel* groupHeading(Engine& engine, const QString& text, QWidget* parent) {
  QLabel* l = label(engine, text, 12, 700, QColor(0xFF9E9E9E), parent);
  l->setObjectName(QStringLiteral("ai_card_day_heading"));
  return l;
}

void addGap(QBoxLayout* layout, int gap) { layout->addSpacing(std::max(0, gap - std::max(0, layout->spacing()))); }

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

int layoutHeightForWidth(const QLayout* layout, int width) {
  const int h = layout->totalHeightForWidth(width);
  return h >= 0 ? h : layout->totalSizeHint().height();
}

void toast(Engine& engine, QWidget* context, const QString& text, bool success) {
  engine.get<AdaptiveOperationFeedback>().show(
      context, text, success ? AdaptiveOperationFeedbackType::success : AdaptiveOperationFeedbackType::info);
}

RoundCheck::RoundCheck(Engine& engine, bool checked, QWidget* parent) : QAbstractButton(parent), _engine(engine) {
  setCheckable(true);
  setChecked(checked);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(22, 22);
}

void RoundCheck::paintEvent(QPaintEvent*) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
  const QColor on = isEnabled() ? s.primary : s.outline;
  if (isChecked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(on);
    p.drawEllipse(r);
    QPainterPath tick;
    tick.moveTo(r.left() + r.width() * 0.27, r.center().y());
    tick.lineTo(r.left() + r.width() * 0.45, r.bottom() - r.height() * 0.3);
    tick.lineTo(r.right() - r.width() * 0.25, r.top() + r.height() * 0.32);
    p.setPen(QPen(s.onPrimary, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  } else {
    p.setPen(QPen(s.outline, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
  }
}

bool ImportMemory::containsAll(const QStringList& ids) const {
  return std::all_of(ids.begin(), ids.end(), [this](const QString& id) { return importedEventIds.contains(id); });
}

}  // namespace AiCardKit

// ---- AgendaRow


namespace AiCardKit {

void PressableFrame::setOnPressed(std::function<void()> onPressed) {
  _onPressed = std::move(onPressed);
  pressWithKeys(this, [this] { press(); });
  ovpaint::trackKeyboardFocus(this);
}

void PressableFrame::press() {
  if (_onPressed) _onPressed();
}

void PressableFrame::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) press();
}

void PressableFrame::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!_onPressed) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  Engine* engine = OvWidget::engineOf(this);
  const QColor mark = engine ? engine->get<ThemeProvider>().scheme().primary : palette().color(QPalette::Highlight);
  ovpaint::focusMark(p, *this, QRectF(rect()).adjusted(1, 1, -1, -1), 11, mark);
}

bool PressableFrame::event(QEvent* event) {
  // Named by what its labels show, again whenever they change.
  if (_onPressed && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show ||
                     event->type() == QEvent::ChildPolished)) {
    QStringList texts;
    for (const QLabel* label : findChildren<QLabel*>())
      if (!label->isHidden() && !label->text().trimmed().isEmpty()) texts << label->text().trimmed();
    const QString name = texts.join(QLatin1Char(' '));
    if (name != accessibleName()) setAccessibleName(name);
  }
  return QFrame::event(event);
}

AgendaRow::AgendaRow(Engine& engine, Event event, QWidget* parent) : OvWidget(engine, parent), _event(std::move(event)) {
  setObjectName(QStringLiteral("ai_card_agenda_row"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleRole(this, QAccessible::Button, [this] { Q_EMIT pressed(); });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kAgendaRowHeight);
  updateName();
}

void AgendaRow::setEvent(Event event) {
  _event = std::move(event);
  updateName();
  update();
}

void AgendaRow::setFaded(bool faded) {
  _faded = faded;
  update();
}

void AgendaRow::setTimeText(std::optional<QString> text) {
  _timeText = std::move(text);
  updateName();
  update();
}

void AgendaRow::updateName() { setAccessibleName(agendaRowSpokenName(_event, _timeText)); }

QSize AgendaRow::sizeHint() const { return {320, kAgendaRowHeight}; }

void AgendaRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_faded) p.setOpacity(0.4);
  EventListItemOptions options;
  options.isCompleted = _event.isCompleted;
  options.timeText = _timeText;
  EventListItem::paint(p, QRectF(rect()), _event, options, themes());
  if (showFocusRing()) {
    p.setOpacity(1);
    ovpaint::roundedRect(p, EventListItem::cardRect(QRectF(rect())).adjusted(1, 1, -1, -1), 10, QColor(),
                         colorops::at(scheme().primary, 0.9), 2);
  }
}

void AgendaRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT pressed();
}

void AgendaRow::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (mods == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space))
    return Q_EMIT pressed();
  if ((mods == Qt::NoModifier && key == Qt::Key_Menu) || (mods == Qt::ShiftModifier && key == Qt::Key_F10))
    return Q_EMIT menuRequested(mapToGlobal(EventListItem::cardRect(QRectF(rect())).center().toPoint()));
  OvWidget::keyPressEvent(event);
}

void AgendaRow::contextMenuEvent(QContextMenuEvent* event) {
  Q_EMIT menuRequested(event->globalPos());
  event->accept();
}

void showRowMenu(Engine& engine, QWidget* context, QPoint globalPos, const Event& event, EventManager& events,
                 TodoManager* todos, std::function<void()> onChanged) {
  const DateTime& day = event.start;
  CalendarItemContextMenu::showForEvent(engine, context, globalPos, day.year(), day.month(), day.day(), event, events,
                                        todos, std::move(onChanged));
}

}  // namespace AiCardKit
