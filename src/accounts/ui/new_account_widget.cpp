#include "accounts/ui/new_account_widget.h"

#include "accounts/account_sync_activity.h"
#include "accounts/caldav/caldav_client.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/kinds/calendar_kind_facts.h"
#include "calendar/event/account_category_list_notifier.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/credentials_notice.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_field_label.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "net/coro.h"
#include "utils/log.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QUuid>

namespace new_account_detail {

bool showsServerFields(CalendarAccountType type) { return calendarKindFacts(type).formAsksServer; }

// The kinds whose form checks the server before it stores: the others (local,
// the desktop's calendar, a subscription) have no connection to check here.
bool validatesConnection(CalendarAccountType type) { return showsServerFields(type); }

QLabel* smallLabel(OvWidget& owner, const QString& text, const QColor& color) {
  auto* label = new QLabel(text);
  label->setFont(owner.uiFont(12));
  label->setWordWrap(true);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  return label;
}

// The store's answer to adding or replacing an account; empty when it stored it.
QCoro::Task<QString> storeAccount(Engine* engine, CalendarAccount account, bool editing) {
  auto& registry = engine->get<CalendarAccountManager>();
  logLine((editing ? QStringLiteral("更新日历账号:") : QStringLiteral("新建日历账号:")) + account.displayName);
  net::Await<QString> stored([&](std::function<void(QString)> answer) {
    const auto done = [answer](const QString& error) { answer(error); };
    if (editing) registry.updateAccount(account, done);
    else registry.addAccount(account, done);
  });
  const QString error = co_await stored;
  if (error.isEmpty()) engine->get<AccountCategoryListNotifier>().update();
  co_return error;
}

// Parameters, not captures: the flow outlives any lambda that would hold them.
QCoro::Task<> submitAccount(QPointer<NewAccountWidget> form, Engine* engine, EventManager* events,
                            CalendarAccount account, bool editing, std::function<void(CalDavValidationResult)> done) {
  if (!validatesConnection(account.type)) {
    // Nothing to validate: the account's own kind keeps it up to date.
    QCoro::Task<QString> storing = storeAccount(engine, account, editing);
    const QString error = co_await storing;
    CalDavValidationResult result;
    if (!error.isEmpty()) {
      result.errorCode = CalDavValidationErrorCode::unknownError;
      result.errorMessage = error;
    }
    done(result);
    co_return;
  }
  auto& activity = engine->get<AccountSyncActivity>();
  activity.setAccountSyncing(account.id, true);
  CalDavClient::FetchOptions options;
  options.forceRefresh = true;
  options.allowUnregisteredAccount = !editing;
  // The account lives in this frame for the whole validation, as fetchAccount asks.
  QCoro::Task<CalDavValidationResult> fetching = CalDavClient::fetchAccount(*engine, account, *events, options);
  const CalDavValidationResult result = co_await fetching;
  activity.setAccountSyncing(account.id, false);
  if (!result.isSuccess()) {
    done(result);
    co_return;
  }
  // An edited account's listing brought its calendars up to date in the
  // registry: they are stored as they stand now, not as the form opened.
  if (editing)
    if (const auto now = engine->get<CalendarAccountManager>().getAccount(account.id)) account.calendars = now->calendars;
  QCoro::Task<QString> storing = storeAccount(engine, account, editing);
  const QString error = co_await storing;
  if (!error.isEmpty()) {
    CalDavValidationResult refused;
    refused.errorCode = CalDavValidationErrorCode::unknownError;
    refused.errorMessage = error;
    done(refused);
    co_return;
  }
  done(result);
}

}  // namespace new_account_detail

using new_account_detail::showsServerFields;
using new_account_detail::smallLabel;
using new_account_detail::submitAccount;
using new_account_detail::validatesConnection;

NewAccountWidget::NewAccountWidget(Engine& engine, Options options, QWidget* parent)
    : OvWidget(engine, parent), _options(std::move(options)), _editing(_options.account.has_value()) {
  setObjectName(QStringLiteral("new_account_widget"));
  const CalendarAccountType type = _editing ? _options.account->type : _options.type;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const auto addField = [&](const QString& label, const QString& hint, const QString& text, const char* name) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(QString::fromLatin1(name));
    styleOvLineEdit(engine, edit);
    column->addWidget(ovFieldLabel(engine, edit, label, hint));
    column->addWidget(edit);
    QLabel* error = smallLabel(*this, {}, scheme().error);
    error->hide();
    column->addWidget(error);
    _fieldErrors << error;
    connect(edit, &QLineEdit::returnPressed, this, &NewAccountWidget::save);
    return edit;
  };
  const CalendarAccount* a = _editing ? &*_options.account : nullptr;
  _name = addField(QStringLiteral("显示名称"), _options.nameHint, a ? a->displayName : _options.defaultName, "account_name");
  if (showsServerFields(type)) {
    _server = addField(QStringLiteral("服务器地址"), _options.serverUrlHint,
                       a ? a->serverUrl.value_or(a->url.value_or(QString())) : _options.defaultServerUrl, "server_url");
    _username = addField(QStringLiteral("用户名"), _options.usernameHint,
                         a ? a->username.value_or(QString()) : _options.defaultUsername, "username");
    _password = addField(QStringLiteral("密码"), _options.passwordHint,
                         a ? a->password.value_or(QString()) : _options.defaultPassword, "password");
    _password->setEchoMode(QLineEdit::Password);
    // The stored password lives in the credential store, not in the account's row.
    if (a && !a->password) {
      QPointer<QLineEdit> field(_password);
      engine.get<CalendarAccountManager>().credentials(a->id, this, [field](const AccountCredentials& c) {
        if (field && field->text().isEmpty() && c.password) field->setText(*c.password);
      });
    }
  }
  if (calendarKindFacts(type).readsFeed)
    _icsUrl = addField(QStringLiteral("ICS 订阅链接"), {}, a ? a->icsUrl.value_or(QString()) : QString(), "ics_url");
  // The password goes to the credential store: the user learns here when that lasts only while the app runs.
  if (_password) column->addWidget(new CredentialsNotice(engine));
  column->addSpacing(8);
  _error = smallLabel(*this, {}, scheme().error);
  _error->setObjectName(QStringLiteral("form_error"));
  _error->hide();
  column->addWidget(_error);
  _save = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("保存"));
  _save->setObjectName(QStringLiteral("save"));
  connect(_save, &QPushButton::clicked, this, &NewAccountWidget::save);
  column->addWidget(_save);
}

void NewAccountWidget::showEvent(QShowEvent* event) {
  OvWidget::showEvent(event);
  if (OvModalDialog* dialog = OvModalDialog::of(this)) dialog->setCardResizeTransition(300);
}

QString NewAccountWidget::errorText() const { return _error->isVisible() ? _error->text() : QString(); }

void NewAccountWidget::showError(const QString& text) {
  _error->setText(text);
  _error->setVisible(!text.isEmpty());
}

void NewAccountWidget::setLoading(bool loading) {
  _loading = loading;
  // While it validates, a small turning ring stands before "验证中...".
  _save->setBusy(loading, QStringLiteral("验证中..."));
  for (QLineEdit* f : {_name, _server, _username, _password, _icsUrl})
    if (f) f->setReadOnly(loading);
}

void NewAccountWidget::save() {
  if (_loading) return;
  // The checks of the save, each under its field.
  const struct {
    QLineEdit* field;
    const char* message;
  } checks[] = {{_name, "名称不能为空"}, {_server, "服务器地址不能为空"}, {_username, "用户名不能为空"}, {_password, "密码不能为空"}};
  bool valid = true;
  int index = 0;
  for (const auto& c : checks) {
    if (!c.field) continue;
    QLabel* error = _fieldErrors.value(index++);
    const bool empty = c.field->text().trimmed().isEmpty();
    if (error) {
      error->setText(empty ? QString::fromUtf8(c.message) : QString());
      error->setVisible(empty);
    }
    valid = valid && !empty;
  }
  if (!valid) return;
  const CalendarAccountType type = _editing ? _options.account->type : _options.type;
  CalendarAccount account;
  if (!validatesConnection(type) && _editing) {
    // No server fields: only what the form shows changes; the rest stays the account's.
    account = *_options.account;
  } else {
    if (_editing) account.calendars = _options.account->calendars;
    const QString server = _server ? _server->text().trimmed() : QString();
    account.username = _username ? _username->text().trimmed() : QString();
    account.password = _password ? _password->text().trimmed() : QString();
    account.serverUrl = server;
    account.url = server;
  }
  account.id = _editing ? _options.account->id : QUuid::createUuid().toString(QUuid::WithoutBraces);
  account.displayName = _name->text().trimmed();
  account.type = type;
  if (_icsUrl) account.icsUrl = _icsUrl->text().trimmed();
  else if (validatesConnection(type)) account.icsUrl = QString();
  showError({});
  setLoading(true);
  EventManager* events = _options.eventManager ? _options.eventManager : &engine().get<EventManager>();
  QPointer<NewAccountWidget> self(this);
  Engine* e = &engine();
  const auto answered = [self, e](const CalDavValidationResult& result) {
    if (!self) return;
    self->setLoading(false);
    if (!result.isSuccess()) {
      const QString message = result.errorMessage.value_or(QStringLiteral("验证失败"));
      e->get<AdaptiveOperationFeedback>().error(self->window(), message);
      self->showError(message);
      return;
    }
    if (auto* dialog = OvModalDialog::of(self)) dialog->closeWith(QVariant(true));
  };
  // The desktop widgets follow the whole save once, when it has ended.
  WidgetManager* widgets = e->find<WidgetManager>();
  if (!widgets) {
    (void)submitAccount(self, e, events, account, _editing, answered);
    return;
  }
  widgets->runBatchedWidgetUpdates([self, e, events, account, editing = _editing, answered](WidgetManager::Done finished) {
    (void)submitAccount(self, e, events, account, editing, [answered, finished](const CalDavValidationResult& result) {
      answered(result);
      finished({});
    });
  });
}
