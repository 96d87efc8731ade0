#include "note/ui/note_todo_import_panel.h"

#include "ai/panel/ui/cards/event_list_import.h"
#include "app/theme/color_scheme.h"
#include "app/theme/theme_provider.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_divider.h"
#include "common/ui/ov_icons.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

QList<TodoItem> NoteTodoImportPanel::draftsFrom(const QList<AiTodoDraft>& items) {
  QList<TodoItem> drafts;
  for (const AiTodoDraft& item : items) {
    const QString title = item.title.trimmed();
    if (title.isEmpty()) continue;
    TodoItemFields fields;
    fields.title = title;
    const QString description = item.description.trimmed();
    if (!description.isEmpty()) fields.description = description;
    drafts.append(TodoItem(fields));
  }
  return drafts;
}

NoteTodoImportPanel::NoteTodoImportPanel(Engine& engine, QList<TodoItem> drafts, std::function<void()> close,
                                         QWidget* parent)
    : OvWidget(engine, parent), _drafts(std::move(drafts)), _close(std::move(close)) {
  setObjectName(QStringLiteral("note_todo_import_panel"));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 14, 14, 14);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(ovIconPixmap(OvIconSource(QStringLiteral("checklist_rtl")), 22, QColor(0xFF4CAF50)));
  icon->setFixedSize(36, 36);
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(colorops::css(QColor::fromRgba(0x1F4CAF50))));
  header->addWidget(icon);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = new QLabel(QStringLiteral("共 %1 条待办").arg(_drafts.size()), this);
  title->setObjectName(QStringLiteral("note_todo_import_title"));
  title->setFont(uiFont(16, 700));
  titles->addWidget(title);
  auto* hint = new QLabel(QStringLiteral("选择要导入的待办，可点击卡片编辑后确认。"), this);
  hint->setObjectName(QStringLiteral("note_todo_import_hint"));
  hint->setFont(uiFont(12));
  hint->setWordWrap(true);
  titles->addWidget(hint);
  header->addLayout(titles, 1);
  const QPointer<NoteTodoImportPanel> self(this);
  header->addWidget(OvAppBarActionButton::icon(engine, OvIconSource(OvIcon::close), [self] {
    if (self && self->_close) self->_close();
  }, QStringLiteral("关闭"), {}, this), 0, Qt::AlignTop);
  column->addLayout(header);
  _divider = ovDivider(scheme(), this);
  _divider->setObjectName(QStringLiteral("note_todo_import_divider"));
  column->addWidget(_divider);

  _card = new EventListImportWidget(engine, {}, EventListImportWidget::noteTodosConfig(engine, _drafts), {}, this);
  column->addWidget(_card, 1);
  themeChanged();
}

void NoteTodoImportPanel::themeChanged() {
  if (_divider) {
    QPalette divider = _divider->palette();
    divider.setColor(QPalette::Window, scheme().outlineVariant);
    _divider->setPalette(divider);
  }
  const QColor text = scheme().onSurface;
  for (auto* label : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    const bool secondary = label->objectName() != QLatin1String("note_todo_import_title");
    label->setStyleSheet(label->pixmap().isNull()
                             ? QStringLiteral("color:%1;").arg(colorops::css(secondary ? colorops::at(text, 0.6) : text))
                             : label->styleSheet());
  }
  update();
}
