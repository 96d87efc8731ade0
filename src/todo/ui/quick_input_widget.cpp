#include "todo/ui/quick_input_widget.h"

#include "calendar/create_schedule_port.h"
#include "calendar/event/event_manager.h"
#include "common/ui/ov_icons.h"
#include "engine/engine.h"
#include "entry_editor/ui/schedule_title_field.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/tag/ui/todo_tag_menu.h"
#include "todo/todo_manager.h"
#include "todo/ui/priority_menu.h"
#include "common/ov_panel_colors.h"
#include "common/ui/single_line_title_field.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace quickinputui {


QToolButton* tool(const QString& name, const QString& tooltip) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setToolTip(tooltip);
  b->setIconSize(QSize(18, 18));
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace quickinputui

using namespace quickinputui;

QuickInputWidget::QuickInputWidget(Engine& engine, TodoManager& todos, EventManager& events,
                                   std::function<QuickInputFilter()> filter, std::function<void()> onCreated, QWidget* parent)
    : OvWidget(engine, parent), _todos(todos), _events(events), _filter(std::move(filter)), _onCreated(std::move(onCreated)) {
  const QuickInputFilter f = _filter ? _filter() : QuickInputFilter{};
  _draft = std::make_unique<QuickInputDraft>(engine, todos, f.tagIds);
  const ColorScheme& s = scheme();
  auto* frame = new QWidget;
  _frame = frame;
  frame->setObjectName(QStringLiteral("quickInputFrame"));
  frame->setAttribute(Qt::WA_StyledBackground);
  applyFrameLook(false);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(12, 4, 8, 4);
  row->setSpacing(4);
  _field = new ScheduleTitleField(s, _draft->controller());
  _field->setObjectName(QStringLiteral("quick_input_field"));
  _field->setFont(uiFont(14));
  _field->setFrame(false);
  // The colours go in the palette: a style sheet's colour would also set the
  // placeholder's, at half of it, whatever the palette says.
  _field->setStyleSheet(QStringLiteral("background:transparent;"));
  QPalette fieldColours = _field->palette();
  fieldColours.setColor(QPalette::Text, s.onSurface);
  fieldColours.setColor(QPalette::PlaceholderText, OvPanelColors::placeholderText(s, colorops::opaque(s.surface)));
  _field->setPalette(fieldColours);
  connect(_field, &ScheduleTitleField::valueEdited, this, [this](const TitleFieldValue& value) {
    if (_syncing) return;
    if (!value.isComposing() && flattenTitleField(_field)) return;
    _draft->setValue(value);
  });
  connect(_field, &QLineEdit::returnPressed, this, &QuickInputWidget::submit);
  _field->installEventFilter(this);
  row->addWidget(_field, 1);
  _date = new QPushButton;
  _date->setObjectName(QStringLiteral("quick_input_date"));
  _date->setFlat(true);
  _date->setFont(uiFont(12, 600));
  _date->setCursor(Qt::PointingHandCursor);
  _date->setStyleSheet(QStringLiteral("color:%1;border:none;padding:0 6px;").arg(colorops::css(s.primary)));
  connect(_date, &QPushButton::clicked, this, [this] { openEditor(true); });
  row->addWidget(_date);
  _priority = tool(QStringLiteral("quick_input_priority"), QStringLiteral("优先级"));
  connect(_priority, &QToolButton::clicked, this, [this] {
    const QPoint corner = _priority->mapTo(window(), QPoint(_priority->width() - 40, _priority->height()));
    QPointer<QuickInputWidget> self(this);
    showPriorityOverlayMenu(this->engine(), this, [self](TodoPriority p) {
      if (!self) return;
      self->_draft->priority = p;
      self->sync();
    }, corner, _draft->priority);
  });
  row->addWidget(_priority);
  _tags = tool(QStringLiteral("quick_input_tags"), QStringLiteral("标签"));
  connect(_tags, &QToolButton::clicked, this, [this] {
    QPointer<QuickInputWidget> self(this);
    showTagOverlayMenu(this->engine(), this, [self](const QStringList& ids) {
      if (!self) return;
      self->_draft->selectedTags = ids;
      self->sync();
    }, _draft->selectedTags, &_todos, this->engine().get<TodoTagManager>());
  });
  row->addWidget(_tags);
  _details = tool(QStringLiteral("quick_input_details"), QString());
  connect(_details, &QToolButton::clicked, this, [this] { openEditor(false); });
  row->addWidget(_details);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(frame);
  connect(_draft.get(), &QuickInputDraft::changed, this, &QuickInputWidget::sync);
  // The bar follows the page's filter.
  connect(&_todos.filterNotifier, &TodoFilterNotifier::changed, this, &QuickInputWidget::filterChanged);
  filterChanged();
  _field->setFocus(Qt::OtherFocusReason);
}

void QuickInputWidget::applyFrameLook(bool focused) {
  const ColorScheme& s = scheme();
  _frame->setStyleSheet(QStringLiteral("#quickInputFrame{border:1px solid %1;border-radius:12px;background:%2;}")
                            .arg(colorops::css(focused ? colorops::at(s.primary, 0.5) : s.outlineVariant), colorops::css(s.surface)));
}

bool QuickInputWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    applyFrameLook(event->type() == QEvent::FocusIn);
  return OvWidget::eventFilter(watched, event);
}

void QuickInputWidget::filterChanged() {
  const QuickInputFilter f = _filter ? _filter() : QuickInputFilter{};
  _draft->setPresetTags(f.tagIds);
  _draft->applyFilter(f);
  sync();
}

void QuickInputWidget::sync() {
  _syncing = true;
  const ColorScheme& s = scheme();
  const QuickInputFilter f = _filter ? _filter() : QuickInputFilter{};
  _field->setPlaceholderText(_draft->hint(f));
  if (!_field->isComposing() && _field->text() != _draft->text()) _field->setText(_draft->text());
  const QString label = _draft->hasDate ? _draft->_buildDateLabel() : QString();
  _date->setText(label);
  _date->setVisible(!label.isEmpty());
  _priority->setIcon(QIcon(ovIconPixmap(_draft->priority == TodoPriority::none ? OvIconSource(OvIcon::flagOutline) : OvIconSource(OvIcon::flag),
                            18, QColor::fromRgba(TodoPriorityExt::color(_draft->priority)))));
  _tags->setIcon(QIcon(ovIconPixmap(QStringLiteral("label_outline"), 18, _draft->selectedTags.isEmpty() ? s.onSurfaceVariant : s.primary)));
  _details->setIcon(QIcon(ovIconPixmap(_draft->hasText() ? OvIconSource(QStringLiteral("edit_outlined")) : OvIconSource(OvIcon::plus), 18,
                           s.onSurfaceVariant)));
  _details->setToolTip(_draft->hasText() ? QStringLiteral("详细设置") : QStringLiteral("新建"));
  _syncing = false;
}

void QuickInputWidget::submit() {
  const QuickInputFilter f = _filter ? _filter() : QuickInputFilter{};
  QPointer<QuickInputWidget> self(this);
  _draft->submit(f, [self](bool ok) {
    if (!self || !ok) return;
    if (self->_onCreated) self->_onCreated();
    self->_field->setFocus(Qt::OtherFocusReason);
  });
}

void QuickInputWidget::openEditor(bool full) {
  const QuickInputFilter f = _filter ? _filter() : QuickInputFilter{};
  CreateScheduleOptions options;
  options.style = ShowStyle::dialog;
  options.initTodo = std::make_shared<TodoItem>(_draft->buildTodo(f, full));
  options.initTabIndex = 1;
  auto committed = std::make_shared<bool>(false);
  options.onCommitted = [committed] { *committed = true; };
  QPointer<QuickInputWidget> self(this);
  options.onClosed = [self, committed] {
    if (!self) return;
    if (*committed) {
      self->_draft->_clearDraft();
      self->_field->setFocus(Qt::OtherFocusReason);
    } else {
      self->_focusDraftWithoutSelecting();
    }
    if (self->_onCreated) self->_onCreated();
  };
  engine().get<CreateSchedulePort>().show(this, std::move(options));
}

void QuickInputWidget::_focusDraftWithoutSelecting() {
  _field->setFocus(Qt::OtherFocusReason);
  QPointer<ScheduleTitleField> field(_field);
  auto place = [field] {
    if (!field) return;
    if (field->hasSelectedText() || field->cursorPosition() != field->text().size()) field->setCursorPosition(int(field->text().size()));
  };
  place();
  // The focus gain may select the text a frame later: place the caret again.
  QTimer::singleShot(0, this, place);
  QTimer::singleShot(16, this, place);
}
