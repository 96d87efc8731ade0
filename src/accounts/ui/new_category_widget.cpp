#include "accounts/ui/new_category_widget.h"

#include "app/theme/theme_provider.h"
#include "accounts/new_category_form.h"
#include "accounts/ui/confirm_delete_category.h"
#include "calendar/event/account_category_list_notifier.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_qicon.h"
#include "common/ui/name_color_form.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_field_label.h"
#include "common/ui/reminder_mode_selector_row.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"

#include <QAction>
#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace new_category_detail {

QLineEdit* field(Engine& engine, const QString& objectName) {
  auto* edit = new QLineEdit;
  edit->setObjectName(objectName);
  edit->setMinimumWidth(260);
  styleOvLineEdit(engine, edit);
  return edit;
}

// The field under its label, close together.
QWidget* labelled(Engine& engine, QLineEdit* edit, const QString& label) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(ovFieldLabel(engine, edit, label));
  column->addWidget(edit);
  return box;
}

QLabel* fieldError(Engine& engine, const QString& objectName) {
  auto* label = new QLabel;
  label->setObjectName(objectName);
  label->setWordWrap(true);
  label->setFont(engine.get<ThemeProvider>().font(12));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, engine.get<ThemeProvider>().scheme().error);
  label->setPalette(p);
  label->hide();
  return label;
}

void showFieldError(QLabel* label, const std::optional<QString>& text) {
  if (!label) return;
  label->setText(text.value_or(QString()));
  label->setVisible(text.has_value());
}

}  // namespace new_category_detail

NewCategoryWidget::NewCategoryWidget(Engine& engine, Saved onSaved, Options options, QWidget* parent)
    : OvWidget(engine, parent), _onSaved(std::move(onSaved)), _options(std::move(options)) {
  setObjectName(QStringLiteral("new_category_widget"));
  using namespace new_category_detail;
  if (_options.category) {
    _color = QColor::fromRgba(_options.category->color);
    _reminderMode = _options.category->subscriptionReminderMode;
  } else {
    _color = QColor::fromRgba(CalendarCategory::defaultColor);
  }
  NewCategoryForm::Input probe;
  probe.action = _options.action;
  probe.category = _options.category;
  const bool subscriptionForm = NewCategoryForm::isSubscriptionForm(probe);
  QList<QWidget*> fields;
  _name = field(engine, QStringLiteral("category_name"));
  if (_options.category) _name->setText(_options.category->name);
  _nameError = fieldError(engine, QStringLiteral("name_error"));
  fields << labelled(engine, _name, QStringLiteral("日历名称")) << _nameError;
  if (subscribes()) {
    _url = field(engine, QStringLiteral("calendar_url"));
    _url->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    if (_options.category) _url->setText(_options.category->calendarUrl.value_or(QString()));
    QAction* copy = _url->addAction(materialQIcon(QStringLiteral("content_copy"), 18, scheme().onSurfaceVariant),
                                    QLineEdit::TrailingPosition);
    copy->setObjectName(QStringLiteral("copy_subscription_url"));
    copy->setToolTip(QStringLiteral("复制订阅链接"));
    connect(copy, &QAction::triggered, this, &NewCategoryWidget::_copySubscriptionUrl);
    _urlError = fieldError(engine, QStringLiteral("url_error"));
    fields << labelled(engine, _url, QStringLiteral("订阅链接")) << _urlError;
    connect(_url, &QLineEdit::returnPressed, this, &NewCategoryWidget::_submit);
  }
  if (subscriptionForm) {
    QList<OvSegmentedOption> modes = {
        {QVariant(int(SubscriptionReminderMode::source)), QStringLiteral("源提醒")},
        {QVariant(int(SubscriptionReminderMode::ovDefault)), QStringLiteral("默认提醒")}};
    std::function<void()> settings;
    if (_options.onOpenReminderSettings) settings = [this] { _options.onOpenReminderSettings(); };
    _mode = new ReminderModeSelectorRow(
        engine, QStringLiteral("提醒"), QVariant(int(_reminderMode)), modes,
        [this](const QVariant& v) { setReminderMode(SubscriptionReminderMode(v.toInt())); }, settings,
        _reminderMode == SubscriptionReminderMode::ovDefault, QStringLiteral("提醒设置"));
    _mode->setObjectName(QStringLiteral("reminder_mode"));
    fields << _mode;
    // In a subscription's form "next" leaves the name for the address and saves nothing.
    connect(_name, &QLineEdit::returnPressed, this, [this] {
      if (_url) _url->setFocus();
    });
  } else {
    connect(_name, &QLineEdit::returnPressed, this, &NewCategoryWidget::_submit);
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _form = new NameColorForm(
      engine, fields, _color, [this](const QColor& c) { setColor(c); }, [this] { _submit(); }, _options.showCancel,
      this);
  QPalette np = _form->noteLabel()->palette();
  np.setColor(QPalette::WindowText, scheme().error);
  _form->noteLabel()->setPalette(np);
  _form->noteLabel()->setFont(uiFont(13));
  // "next" on the name of a subscription moves on; only the address's "done" saves.
  if (subscriptionForm) _form->saveButton()->setDefault(false);
  if (_options.category && _options.category->isDeletable) {
    _delete = new OvButton(engine, OvButton::Kind::text, QStringLiteral("删除"), this);
    _delete->setObjectName(QStringLiteral("delete_category"));
    _delete->setColors(std::nullopt, QColor(0xFFE53935u));
    connect(_delete, &QPushButton::clicked, this, &NewCategoryWidget::deleteCategory);
    _form->addAction(_delete);
  }
  column->addWidget(_form);
  if (_options.showCancel) _name->setFocus();
}

bool NewCategoryWidget::subscribes() const {
  NewCategoryForm::Input probe;
  probe.action = _options.action;
  probe.category = _options.category;
  return NewCategoryForm::resolvedAction(probe) == AddCalendarAction::subscribeByUrl;
}

QString NewCategoryWidget::errorText() const {
  return _form->noteLabel()->isVisible() ? _form->noteLabel()->text() : QString();
}
QString NewCategoryWidget::nameError() const { return _nameError->isVisible() ? _nameError->text() : QString(); }
QString NewCategoryWidget::urlError() const { return _urlError && _urlError->isVisible() ? _urlError->text() : QString(); }

void NewCategoryWidget::setColor(const QColor& color) {
  _color = color;
  _form->setSelectedColor(color);
}

void NewCategoryWidget::setReminderMode(SubscriptionReminderMode mode) {
  _reminderMode = mode;
  if (_mode) {
    _mode->setValue(QVariant(int(mode)));
    _mode->setSettingsActive(mode == SubscriptionReminderMode::ovDefault);
  }
}

void NewCategoryWidget::showError(const QString& text) { _form->setNote(text); }

void NewCategoryWidget::setSaving(bool saving) {
  _saving = saving;
  _form->setSaving(saving);
  _name->setEnabled(!saving);
  if (_url) _url->setEnabled(!saving);
}

void NewCategoryWidget::_submit() {
  if (_saving) return;
  NewCategoryForm::Input input;
  input.action = _options.action;
  input.category = _options.category;
  input.name = _name->text();
  input.color = _color.rgba();
  if (_url) input.url = _url->text();
  input.reminderMode = _reminderMode;
  const NewCategoryForm::FieldErrors errors = NewCategoryForm::validate(input);
  new_category_detail::showFieldError(_nameError, errors.name);
  new_category_detail::showFieldError(_urlError, errors.url);
  if (errors.any()) return;
  setSaving(true);
  showError({});
  QPointer<NewCategoryWidget> self(this);
  NewCategoryForm::save(engine(), _options.eventManager, input, this, [self](NewCategoryForm::Result result) {
    if (!self) return;
    self->setSaving(false);
    if (result.stored && !result.error.isEmpty() && !self->_options.category) {
      // Stored, but filling it failed: the next save edits this calendar instead of storing another.
      self->_options.action = NewCategoryForm::resolvedAction({self->_options.action, std::nullopt});
      self->_options.category = result.category;
    }
    if (!result.error.isEmpty()) return self->showError(result.error);
    Engine& e = self->engine();
    auto onSaved = self->_onSaved;
    if (self->_options.closeDialogOnSave)
      if (auto* dialog = OvModalDialog::of(self)) dialog->closeWith(QVariant(true));
    if (onSaved) onSaved(result.category, result.events);
    e.get<WidgetManager>().updateWidget();
  });
}

void NewCategoryWidget::_copySubscriptionUrl() {
  const QString url = _url ? _url->text().trimmed() : QString();
  auto& feedback = engine().get<AdaptiveOperationFeedback>();
  if (url.isEmpty()) {
    feedback.show(window(), QStringLiteral("暂无订阅链接"));
    return;
  }
  QGuiApplication::clipboard()->setText(url);
  feedback.show(window(), QStringLiteral("订阅链接已复制"));
}

void NewCategoryWidget::deleteCategory() {
  if (!_options.onDelete || !_options.category) return;
  QPointer<NewCategoryWidget> self(this);
  Engine* e = &engine();
  const CalendarCategory category = *_options.category;
  QPointer<EventManager> events(_options.eventManager);
  auto onDelete = _options.onDelete;
  confirmDeleteCategory(engine(), window(), category, events, [self, e, category, events, onDelete](bool confirmed) {
    if (!confirmed) return;
    e->get<CalendarAccountManager>().deleteCategory(
        category.id, events, {}, [self, e, id = category.id, onDelete](bool deleted, const QString&) {
          if (!deleted) return;
          onDelete(id);
          e->get<WidgetManager>().updateWidget();
          if (self)
            if (auto* dialog = OvModalDialog::of(self)) dialog->closeWith(QVariant(true));
        });
  });
}

void NewCategoryWidget::show(Engine& engine, QWidget* context, Options options, Saved onSaved) {
  NewCategoryForm::Input probe;
  probe.action = options.action;
  probe.category = options.category;
  const bool subscription = NewCategoryForm::resolvedAction(probe) == AddCalendarAction::subscribeByUrl;
  const QString title = options.category ? QStringLiteral("编辑日历")
                        : subscription   ? QStringLiteral("通过网址订阅")
                                         : QStringLiteral("新建空白日历");
  auto* form = new NewCategoryWidget(engine, std::move(onSaved), std::move(options));
  CommonDialog::showForm(engine, context, title, form);
  form->nameField()->setFocus();
}

void showNewEmptyCalendarDialog(Engine& engine, QWidget* window) {
  Engine* e = &engine;
  NewCategoryWidget::Options options;
  options.action = AddCalendarAction::createEmpty;
  auto* form = new NewCategoryWidget(engine, [e](const CalendarCategory&, const QList<CalendarEvent>&) {
    // The new calendar is not selected; the lists show it.
    e->get<AccountCategoryListNotifier>().update();
  }, options);
  CommonDialog::ShowOptions show;
  show.titleText = QStringLiteral("新建空白日历");
  show.width = 280;
  CommonDialog::show(engine, window, form, show);
  form->nameField()->setFocus();
}

QWidget* makeSubscriptionForm(Engine& engine, EventManager& events, std::function<void()> openReminderSettings,
                              std::function<void()> saved) {
  NewCategoryWidget::Options options;
  options.action = AddCalendarAction::subscribeByUrl;
  options.eventManager = &events;
  options.showCancel = false;
  options.closeDialogOnSave = false;  // the settings dialog around it stays
  options.onOpenReminderSettings = std::move(openReminderSettings);
  return new NewCategoryWidget(engine, [saved](const CalendarCategory&, const QList<CalendarEvent>&) {
    if (saved) saved();
  }, options);
}
