#include "calendar/ui/todo_complete_icon.h"

#include "calendar/event/event_manager.h"
#include "calendar/event/todo_item.h"
#include "calendar/event/ui/todo_complete_mark.h"
#include "calendar/month_view/event.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "todo/todo_completion.h"
#include "todo/todo_event_converter.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace TodoCompleteIcon {

QRectF box(QPointF topLeft, double size) { return QRectF(topLeft, QSizeF(size, size)); }

bool hit(const QRectF& circle, QPointF point, bool touch) {
  const double slop = touch ? 8 : 3;
  return circle.adjusted(-slop, -slop, slop, slop).contains(point);
}

void paint(QPainter& p, const QRectF& circle, const QColor& colour, bool completed) {
  TodoCompleteMark::paint(p, circle, colour, completed);
}

QPixmap image(int size, const QColor& colour, bool completed) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p, QRectF(1, 1, size - 2, size - 2), colour, completed);
  return pixmap;
}

namespace {

// "存在之前未完成的待办，如何处理？" with its three answers, without blocking: the
// app's own card over the window; Escape, a click beside it and "取消" cancel.
void askAboutEarlierOpenOccurrences(Engine& engine, QWidget* context,
                                    std::function<void(EarlierOpenOccurrencesChoice)> answer) {
  if (!context) return answer(EarlierOpenOccurrencesChoice::cancel);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  const std::pair<QString, EarlierOpenOccurrencesChoice> options[] = {
      {QStringLiteral("跳过之前所有未完成的"), EarlierOpenOccurrencesChoice::skipEarlier},
      {QStringLiteral("将之前未完成的全部设置为完成"), EarlierOpenOccurrencesChoice::completeAllEarlier},
      {QStringLiteral("取消"), EarlierOpenOccurrencesChoice::cancel},
  };
  for (const auto& [text, choice] : options) {
    auto* button = new OvButton(engine, choice == EarlierOpenOccurrencesChoice::cancel ? OvButton::Kind::outlined
                                                                                        : OvButton::Kind::tonal,
                                text, body);
    QObject::connect(button, &QPushButton::clicked, body, [body, choice = choice] {
      if (auto* d = OvModalDialog::of(body)) d->closeWith(QVariant(int(choice)));
    });
    column->addWidget(button);
  }
  CommonDialog::ShowOptions o;
  o.titleText = QStringLiteral("存在之前未完成的待办，如何处理？");
  o.width = 320;
  OvModalDialog* dialog = CommonDialog::show(engine, context, body, o, [answer = std::move(answer)](std::optional<QVariant> r) {
    answer(r ? EarlierOpenOccurrencesChoice(r->toInt()) : EarlierOpenOccurrencesChoice::cancel);
  });
  if (dialog) dialog->setObjectName(QStringLiteral("earlier_open_occurrences_dialog"));
}

}  // namespace

void toggle(Engine& engine, QWidget* context, const Event& entry, TodoManager& todos, EventManager& events,
            std::function<void()> onChanged) {
  if (entry.eventType != EventType::todo) return;
  const int cut = entry.id.indexOf(QLatin1String("__"));
  if (!todos.getTodoById(cut > 0 ? entry.id.left(cut) : entry.id)) return;
  // The stored to-do (or its occurrence), not the display form: the entry
  // carries its calendar's colour, and an undated to-do found by search a
  // placeholder day; neither may be saved along with the completion.
  std::shared_ptr<TodoItem> todo = todos.getTodoById(entry.id);
  if (!todo) todo = TodoEventConverter::toTodoItem(engine, todos, entry);
  if (!todo) return;
  toggleTodo(engine, context, *todo, todo->isSeriesInstance() ? std::optional<DateTime>(entry.start) : std::nullopt,
             todos, events, std::move(onChanged));
}

void toggleTodo(Engine& engine, QWidget* context, const TodoItem& todo, std::optional<DateTime> occurrence,
                TodoManager& todos, EventManager& events, std::function<void()> onChanged,
                std::function<void(bool changed)> finished) {
  TodoToggleOptions options;
  options.occurrenceDate = occurrence;
  options.onChanged = std::move(onChanged);
  QPointer<QWidget> guard(context);
  options.askAboutEarlierOccurrences = [&engine, guard](std::function<void(EarlierOpenOccurrencesChoice)> answer) {
    askAboutEarlierOpenOccurrences(engine, guard, std::move(answer));
  };
  toggleCompleted(engine, todos, todo, std::move(options), [finished = std::move(finished)](bool changed, const QString& error) {
    if (!error.isEmpty()) logLine(QStringLiteral("TodoCompleteIcon toggle failed: ") + error);
    if (finished) finished(changed && error.isEmpty());
  });
}

}  // namespace TodoCompleteIcon
