#include "note/ui/note_todo_import_panel.h"

#include "app/theme/color_scheme.h"
#include "app/theme/theme_provider.h"
#include "common/color_ops.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_picker_button.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/list/todo_list_item.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kInboxName = QStringLiteral("收集箱");

// One draft: a tick, its title and description, and the day it shows under.
class NoteTodoDraftRow final : public QAbstractButton {
 public:
  NoteTodoDraftRow(Engine& engine, const TodoItem& draft, const QString& day, QWidget* parent)
      : QAbstractButton(parent), _engine(engine), _description(draft.description.value_or(QString())), _day(day) {
    setText(draft.title);
    setAccessibleName(draft.title);
    setCheckable(true);
    setChecked(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(_description.isEmpty() ? 48 : 64);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    const ThemeProvider& themes = _engine.get<ThemeProvider>();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(2, 3, -2, -3);
    p.setPen(QPen(colorops::at(s.outlineVariant, 0.6), 1));
    p.setBrush(isChecked() ? colorops::at(s.primary, 0.06) : s.surface);
    p.drawRoundedRect(card, 12, 12);
    const QRectF tick(card.left() + 12, card.center().y() - 10, 20, 20);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(s.primary);
      p.drawEllipse(tick);
      paintOvIcon(p, OvIcon::check, tick.adjusted(3, 3, -3, -3), s.onPrimary);
    } else {
      p.setPen(QPen(colorops::at(s.onSurface, 0.45), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(tick.adjusted(1, 1, -1, -1));
    }
    const double left = tick.right() + 12, right = card.right() - 70;
    p.setFont(themes.font(14, 600));
    p.setPen(s.onSurface);
    const QFontMetrics titleMetrics(p.font());
    const double titleTop = _description.isEmpty() ? card.top() : card.top() + 8;
    const double titleHeight = _description.isEmpty() ? card.height() : 24;
    p.drawText(QRectF(left, titleTop, right - left, titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
               titleMetrics.elidedText(text(), Qt::ElideRight, int(right - left)));
    if (!_description.isEmpty()) {
      p.setFont(themes.font(12));
      p.setPen(colorops::at(s.onSurface, 0.6));
      p.drawText(QRectF(left, titleTop + 24, right - left, 20), Qt::AlignVCenter | Qt::AlignLeft,
                 QFontMetrics(p.font()).elidedText(_description, Qt::ElideRight, int(right - left)));
    }
    p.setFont(themes.font(12, 500));
    p.setPen(s.primary);
    p.drawText(QRectF(right, card.top(), card.right() - right - 12, card.height()), Qt::AlignVCenter | Qt::AlignRight,
               _day);
  }

 private:
  Engine& _engine;
  QString _description;
  QString _day;
};

}  // namespace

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
  for (qsizetype i = 0; i < _drafts.size(); ++i) _ticked.append(true);
  // The remembered list when the settings keep one, else the inbox.
  const auto& settings = engine.get<SettingsManager>();
  if (settings.rememberFormList()) _listId = settings.get(Setting::lastTodoListId);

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
  auto* hint = new QLabel(QStringLiteral("选择要导入的待办，确认后加入所选清单。"), this);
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

  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(4);
  const DateTime today = DateTime::now(engine.clock());
  const QString day = QStringLiteral("%1月%2日").arg(today.month()).arg(today.day());
  for (qsizetype i = 0; i < _drafts.size(); ++i) {
    auto* row = new NoteTodoDraftRow(engine, _drafts[i], day, list);
    row->setObjectName(QStringLiteral("note_todo_draft_%1").arg(i));
    connect(row, &QAbstractButton::toggled, this, [this, i](bool on) {
      _ticked[i] = on;
      refreshButton();
    });
    rows->addWidget(row);
    _rows.append(row);
  }
  rows->addStretch(1);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(list);
  // The rows sit on the panel's own colour.
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  column->addWidget(scroll, 1);

  auto* footer = new QHBoxLayout;
  QList<OvPickerItem> lists{{QString(), kInboxName}};
  for (const TodoListItem& item : engine.get<TodoAccountManager>().getAllLists()) lists.append({item.id, item.name});
  QString listName = kInboxName;
  for (const OvPickerItem& item : lists)
    if (item.key == _listId) listName = item.label;
  if (listName == kInboxName) _listId.clear();  // a remembered list that is gone
  _listPicker = new OvPickerButton(engine, listName, lists, _listId, [self](const QString& key) {
    if (self) self->setTargetList(key);
  }, this);
  _listPicker->setObjectName(QStringLiteral("note_todo_import_list"));
  auto* target = new QLabel(QStringLiteral("导入到"), this);
  target->setObjectName(QStringLiteral("note_todo_import_target"));
  footer->addWidget(target);
  footer->addWidget(_listPicker);
  footer->addStretch(1);
  _importButton = new OvButton(engine, OvButton::Kind::filled, QString(), this);
  _importButton->setObjectName(QStringLiteral("note_todo_import_button"));
  connect(_importButton, &QPushButton::clicked, this, [this] { importTicked(); });
  footer->addWidget(_importButton);
  column->addLayout(footer);
  refreshButton();
  themeChanged();
}

void NoteTodoImportPanel::setTicked(int index, bool ticked) {
  if (index < 0 || index >= _rows.size()) return;
  static_cast<QAbstractButton*>(_rows[index])->setChecked(ticked);
}

void NoteTodoImportPanel::setTargetList(const QString& listId) {
  _listId = listId;
  QString name = kInboxName;
  for (const TodoListItem& item : engine().get<TodoAccountManager>().getAllLists())
    if (item.id == listId) name = item.name;
  _listPicker->setLabel(name, listId);
}

void NoteTodoImportPanel::refreshButton() {
  int count = 0;
  for (qsizetype i = 0; i < _ticked.size(); ++i)
    if (_ticked[i] && _rows[i]->isEnabled()) ++count;
  _importButton->setText(_imported ? QStringLiteral("已导入") : QStringLiteral("导入 %1 条").arg(count));
  _importButton->setEnabled(!_imported && !_importing && count > 0);
}

void NoteTodoImportPanel::importTicked() {
  if (_importing || _imported) return;
  QList<std::pair<int, TodoItem>> chosen;
  for (qsizetype i = 0; i < _drafts.size(); ++i) {
    if (!_ticked[i] || !_rows[i]->isEnabled()) continue;
    TodoItem todo = _drafts[i];
    if (todo.listId.isEmpty()) todo.listId = _listId;
    chosen.append({int(i), todo});
  }
  if (chosen.isEmpty()) return;
  _importing = true;
  refreshButton();
  const QPointer<NoteTodoImportPanel> self(this);
  Engine& engine = this->engine();
  auto next = std::make_shared<std::function<void(int)>>();
  auto added = std::make_shared<int>(0);
  *next = [self, &engine, chosen, next, added](int i) {
    if (i == chosen.size()) {
      // Dropping the chain destroys this very function: keep what is still needed.
      const QPointer<NoteTodoImportPanel> panel = self;
      Engine* owner = &engine;
      const int count = *added;
      *next = nullptr;
      if (!panel) return;
      panel->_importing = false;
      panel->_imported = true;
      panel->refreshButton();
      owner->get<AdaptiveOperationFeedback>().success(panel, QStringLiteral("已成功导入%1条待办").arg(count));
      return;
    }
    engine.get<TodoManager>().addTodo(chosen[i].second, [self, &engine, next, added, chosen, i](const QString& error) {
      if (!error.isEmpty()) {
        const QPointer<NoteTodoImportPanel> panel = self;
        Engine* owner = &engine;
        *next = nullptr;
        logLine(QStringLiteral("导入待办失败: ") + error);
        if (!panel) return;
        panel->_importing = false;
        panel->refreshButton();
        owner->get<AdaptiveOperationFeedback>().error(panel, QStringLiteral("导入未完成，请重试"));
        return;
      }
      ++*added;
      // An imported draft is not imported again by a retry.
      if (self) self->_rows[chosen[i].first]->setEnabled(false);
      if (*next) (*next)(i + 1);
    });
  };
  (*next)(0);
}

void NoteTodoImportPanel::themeChanged() {
  const QColor text = scheme().onSurface;
  for (auto* label : findChildren<QLabel*>()) {
    const bool secondary = label->objectName() != QLatin1String("note_todo_import_title");
    label->setStyleSheet(label->pixmap().isNull()
                             ? QStringLiteral("color:%1;").arg(colorops::css(secondary ? colorops::at(text, 0.6) : text))
                             : label->styleSheet());
  }
  update();
}
