#include "calendar/account/ui/new_category_widget.h"

#include "app/theme/theme_provider.h"
#include "calendar/account/new_category_form.h"
#include "calendar/event/event_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/name_color_form.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_segmented_control.h"
#include "engine/engine.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace new_category_detail {

QLineEdit* field(Engine& engine, const QString& label, const QString& objectName) {
  auto* edit = new QLineEdit;
  edit->setObjectName(objectName);
  edit->setPlaceholderText(label);
  edit->setAccessibleName(label);
  edit->setMinimumWidth(300);
  styleOvLineEdit(engine, edit);
  return edit;
}

}  // namespace new_category_detail

NewCategoryWidget::NewCategoryWidget(Engine& engine, std::function<void(const CalendarCategory&)> onSaved,
                                     Options options, QWidget* parent)
    : OvWidget(engine, parent), _onSaved(std::move(onSaved)), _options(std::move(options)),
      _color(QColor::fromRgba(0xFF2196F3)) {
  setObjectName(QStringLiteral("new_category_widget"));
  using new_category_detail::field;
  const bool subscribe = _options.action == AddCalendarAction::subscribeByUrl;
  QList<QWidget*> fields;
  _name = field(engine, QStringLiteral("日历名称"), QStringLiteral("category_name"));
  _name->setMaxLength(50);
  fields << _name;
  if (subscribe) {
    _url = field(engine, QStringLiteral("日历网址（http、https 或 webcal）"), QStringLiteral("calendar_url"));
    fields << _url;
    auto* modeRow = new QWidget;
    auto* row = new QHBoxLayout(modeRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("提醒方式"));
    label->setFont(uiFont(13));
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, scheme().onSurface);
    label->setPalette(lp);
    row->addWidget(label);
    row->addStretch();
    QList<OvSegmentedOption> modes = {
        {QVariant(int(SubscriptionReminderMode::source)), subscriptionReminderModeLabel(SubscriptionReminderMode::source)},
        {QVariant(int(SubscriptionReminderMode::ovDefault)), subscriptionReminderModeLabel(SubscriptionReminderMode::ovDefault)}};
    _mode = new OvSegmentedControl(engine, modes, QVariant(int(_reminderMode)), [this](const QVariant& v) {
      _reminderMode = SubscriptionReminderMode(v.toInt());
      _mode->setValue(v);
    });
    _mode->setObjectName(QStringLiteral("reminder_mode"));
    row->addWidget(_mode);
    fields << modeRow;
    if (_options.onOpenReminderSettings) {
      auto* link = new OvButton(engine, OvButton::Kind::text, QStringLiteral("默认提醒设置"));
      link->setObjectName(QStringLiteral("reminder_settings"));
      connect(link, &QPushButton::clicked, this, [this] { _options.onOpenReminderSettings(); });
      fields << link;
    }
  }
  _error = new QLabel;
  _error->setObjectName(QStringLiteral("form_error"));
  _error->setWordWrap(true);
  _error->setFont(uiFont(12));
  QPalette ep = _error->palette();
  ep.setColor(QPalette::WindowText, scheme().error);
  _error->setPalette(ep);
  _error->hide();
  fields << _error;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _form = new NameColorForm(
      engine, fields, _color, [this](const QColor& c) { setColor(c); }, [this] { save(); }, _options.showCancel, this);
  column->addWidget(_form);
  connect(_name, &QLineEdit::returnPressed, this, &NewCategoryWidget::save);
  if (_url) connect(_url, &QLineEdit::returnPressed, this, &NewCategoryWidget::save);
}

QString NewCategoryWidget::errorText() const { return _error->isVisible() ? _error->text() : QString(); }

void NewCategoryWidget::setColor(const QColor& color) {
  _color = color;
  _form->setSelectedColor(color);
}

void NewCategoryWidget::showError(const QString& text) {
  _error->setText(text);
  _error->setVisible(!text.isEmpty());
}

void NewCategoryWidget::save() {
  if (_saving) return;
  NewCategoryForm::Input input;
  input.action = _options.action;
  input.name = _name->text();
  input.color = _color.rgba();
  if (_url) input.url = _url->text();
  input.reminderMode = _reminderMode;
  if (const auto error = NewCategoryForm::validate(input)) {
    showError(*error);
    return;
  }
  showError({});
  _saving = true;
  _form->setSaving(true);
  EventManager& events = _options.eventManager ? *_options.eventManager : engine().get<EventManager>();
  QPointer<NewCategoryWidget> self(this);
  NewCategoryForm::save(engine(), events, input, this, [self](std::optional<CalendarCategory> saved, QString error) {
    if (!self) return;
    self->_saving = false;
    self->_form->setSaving(false);
    if (!saved) {
      self->showError(error);
      return;
    }
    if (!error.isEmpty()) self->engine().get<AdaptiveOperationFeedback>().error(self->window(), error);
    auto onSaved = self->_onSaved;
    if (self->_options.closeDialogOnSave)
      if (auto* dialog = OvModalDialog::of(self)) dialog->closeWith(QVariant(true));
    if (onSaved) onSaved(*saved);
  });
}

void NewCategoryWidget::show(Engine& engine, QWidget* context, Options options,
                             std::function<void(const CalendarCategory&)> onSaved) {
  const QString title = options.action == AddCalendarAction::subscribeByUrl ? QStringLiteral("通过网址订阅")
                                                                            : QStringLiteral("新建空白日历");
  auto* form = new NewCategoryWidget(engine, std::move(onSaved), std::move(options));
  CommonDialog::showForm(engine, context, title, form);
  form->nameField()->setFocus();
}
