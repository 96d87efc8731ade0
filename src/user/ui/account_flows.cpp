#include "user/ui/account_flows.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"
#include "picker/ui/date_picker_service.h"
#include "sync/error_codes.h"
#include "user/account_rows.h"
#include "user/ui/account_panel_kit.h"
#include "user/ui/account_security_guard.h"
#include "user/ui/bind_account_panel.h"
#include "user/ui/change_password.h"
#include "user/ui/messenger_accounts.h"
#include "user/ui/verify_code_dialog.h"
#include "user/user_manager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace account_flows {

namespace {

QString flowText(const char* text) { return QString::fromUtf8(text); }

// The texts in which the page's and the popover's flows differ.
struct FlowTexts {
  const char* firstLine;
  const char* secondLine;
  const char* currentPrefix;
  const char* clearButton;
  const char* eventAdded;
};

const FlowTexts& textsOf(Screen which) {
  static const FlowTexts page{"小澜助手会根据你的年龄和人生阶段，给出更贴心的回答", "日期详情页的「人生进度」将即刻激活",
                              "当前设置：", "清除生日", "生日日历已添加✨"};
  static const FlowTexts popover{"小澜助手更懂你，回答更贴心", "激活日期详情页的「人生进度」", "当前：", "清除",
                                 "生日日历已添加 ✨"};
  return which == Screen::page ? page : popover;
}

// A line of the birthday dialog behind a small icon.
QWidget* iconLine(Engine& engine, const QString& icon, const QString& text) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  struct Icon final : QWidget {
    Engine& engine;
    QString name;
    Icon(Engine& e, QString n) : engine(e), name(std::move(n)) { setFixedSize(18, 18); }
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      paintMaterialIcon(p, name, rect(), 16, engine.get<ThemeProvider>().scheme().primary);
    }
  };
  layout->addWidget(new Icon(engine, icon), 0, Qt::AlignTop);
  layout->addWidget(account_ui::panelLabel(engine, text, 13.5, 400, 0.82), 1);
  return row;
}

// The popover's own name dialog: a blank entry comes back empty (the flow refuses it).
void askNickName(Engine& engine, QWidget* context, Screen which, const QString& current,
                 std::function<void(std::optional<QString>)> done) {
  constexpr int maxLength = 30;
  if (which == Screen::page) {
    CommonDialog::textInput(engine, context, current, flowText("昵称"), flowText("修改昵称"), std::move(done),
                            flowText("保存"), maxLength)
        ->setObjectName(QStringLiteral("nickNameDialog"));
    return;
  }
  // A hint inside the field, no label above it.
  auto* form = new OvTextInputForm(engine, current, QString(), flowText("保存"), maxLength);
  form->field()->setPlaceholderText(flowText("请输入昵称"));
  form->field()->setAccessibleName(flowText("请输入昵称"));
  form->setAllowsEmpty(true);
  CommonDialog::ShowOptions options;
  options.titleText = flowText("修改昵称");
  options.width = 360;
  CommonDialog::show(engine, context, form, options, [done = std::move(done)](std::optional<QVariant> r) {
    done(r ? std::optional(r->toString()) : std::nullopt);
  })->setObjectName(QStringLiteral("nickNameDialog"));
  form->field()->setFocus();
}

}  // namespace

QWidget* hostWindow(QWidget* screen) {
  QWidget* host = screen ? screen->window() : nullptr;
  while (host)
    if (auto* dialog = qobject_cast<OvModalDialog*>(host); dialog && dialog->parentWidget())
      host = dialog->parentWidget()->window();
    else
      break;
  return host;
}

void toast(Engine& engine, QWidget* screen, QWidget* host, const QString& text, bool error) {
  engine.get<AdaptiveOperationFeedback>().show(account_ui::panelShown(screen) ? screen : host, text,
                                               error ? AdaptiveOperationFeedbackType::error
                                                     : AdaptiveOperationFeedbackType::info);
}

void setNickName(Engine& engine, QWidget* context, Screen which, std::function<void()> changed) {
  auto& users = engine.get<UserManager>();
  const QString current = users.currentUser ? users.currentUser->nickName.trimmed() : QString();
  QPointer<QWidget> screen(context);
  QPointer<QWidget> host(hostWindow(context));
  askNickName(engine, context, which, current, [&engine, screen, host, current, changed](std::optional<QString> name) {
    if (!name || *name == current) return;
    if (name->isEmpty()) return toast(engine, screen, host, flowText("昵称不能为空"));
    engine.get<UserManager>().updateNickName(*name).then([&engine, screen, host, changed](const ApiResult& result) {
      if (!result.success) return toast(engine, screen, host, result.message.value_or(flowText("保存失败")), true);
      toast(engine, screen, host, flowText("昵称已保存"));
      if (account_ui::panelShown(screen) && changed) changed();
    });
  });
}

void setBirthday(Engine& engine, QWidget* context, Screen which, const std::optional<DateInfo>& current,
                 std::function<void(std::optional<DateInfo>)> birthdaySet) {
  const FlowTexts& texts = textsOf(which);
  const DateTime now = DateTime::now(engine.clock());
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(iconLine(engine, QStringLiteral("auto_awesome_outlined"), flowText(texts.firstLine)));
  column->addWidget(iconLine(engine, QStringLiteral("insights"), flowText(texts.secondLine)));
  if (current)
    column->addWidget(iconLine(engine, QStringLiteral("cake_outlined"),
                               flowText(texts.currentPrefix) + account_rows::formatBirthday(*current)));
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 20, 0, 0);
  OvButton* clear = nullptr;
  if (current) {
    clear = new OvButton(engine, OvButton::Kind::text, flowText(texts.clearButton), buttons);
    clear->setColors(std::nullopt, engine.get<ThemeProvider>().scheme().error);
    clear->setObjectName(QStringLiteral("birthdayClear"));
    row->addWidget(clear);
  }
  row->addStretch(1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, flowText("取消"), buttons);
  auto* select = new OvButton(engine, OvButton::Kind::filled, flowText("选择日期"), buttons);
  cancel->setObjectName(QStringLiteral("birthdayCancel"));
  select->setObjectName(QStringLiteral("birthdaySelect"));
  row->addWidget(cancel);
  row->addWidget(select);
  CommonDialog::ShowOptions options;
  options.titleText = flowText("设置生日");
  options.width = 400;
  options.bottom = buttons;
  QPointer<QWidget> screen(context);
  QPointer<QWidget> host(hostWindow(context));
  auto* dialog = CommonDialog::show(engine, context, content, options, [&engine, screen, host, which, current, now,
                                                                        birthdaySet](std::optional<QVariant> r) {
    const QString answer = r ? r->toString() : QString();
    auto& users = engine.get<UserManager>();
    if (answer == u"clear") {
      users.setBirthdayTask(std::nullopt).then([&engine, screen, host, birthdaySet](bool) {
        if (account_ui::panelShown(screen) && birthdaySet) birthdaySet(std::nullopt);
        toast(engine, screen, host, flowText("生日已清除"));
      });
      return;
    }
    if (answer != u"select" || !account_ui::panelShown(screen)) return;
    const DateTime today = now.startOfDay();
    DateInfo initial;
    if (current) {
      initial = *current;
    } else {
      const int year = now.year() - 25;
      initial = DateInfo{year, now.month(), std::min(now.day(), DateTime::daysInMonth(year, now.month())), false, false};
    }
    DatePickerService::showAll(engine, screen, initial, [&engine, screen, which, today, birthdaySet](const DateInfo& choice) {
      birthdayChosen(engine, screen, which, today, choice, birthdaySet);
    });
  });
  dialog->setObjectName(QStringLiteral("birthdayDialog"));
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(std::nullopt); });
  QObject::connect(select, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QStringLiteral("select")); });
  if (clear) QObject::connect(clear, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QStringLiteral("clear")); });
}

void birthdayChosen(Engine& engine, QWidget* context, Screen which, const DateTime& today, const DateInfo& choice,
                    std::function<void(std::optional<DateInfo>)> birthdaySet) {
  QPointer<QWidget> screen(context);
  QPointer<QWidget> host(hostWindow(context));
  const std::optional<DateTime> solar = UserManager::_dateInfoToSolar(choice);
  if (solar && solar->isAfter(today)) return toast(engine, screen, host, flowText("生日不能晚于今天"));
  engine.get<UserManager>().setBirthdayTask(choice).then([&engine, screen, host, which, choice, solar, birthdaySet](bool) {
    if (account_ui::panelShown(screen) && birthdaySet) birthdaySet(choice);
    toast(engine, screen, host, flowText("生日已保存"));
    if (solar) offerBirthdayEvent(engine, screen, which, choice, *solar);
  });
}

void offerBirthdayEvent(Engine& engine, QWidget* context, Screen which, const DateInfo& choice, const DateTime& solar) {
  if (!account_ui::panelShown(context)) return;
  const auto& user = engine.get<UserManager>().currentUser;
  QString name = user ? user->nickName.trimmed() : QString();
  if (name.isEmpty()) name = flowText("我的");
  QPointer<QWidget> screen(context);
  QPointer<QWidget> host(hostWindow(context));
  const QString eventAdded = flowText(textsOf(which).eventAdded);
  account_ui::askYesNo(engine, context, flowText("添加生日日历"),
           flowText("要将「") + name + flowText("」添加到日历的生日吗？\n每年生日将自动提醒。"), flowText("不用了"),
           flowText("添加"),
           [&engine, screen, host, name, choice, solar, eventAdded](bool yes) {
             if (!yes || !account_ui::panelShown(screen)) return;
             CalendarEventFields fields;
             fields.title = name + flowText("生日");
             const DateTime day = solar.startOfDay();
             fields.start = day;
             fields.end = day;
             fields.allDay = true;
             fields.categoryId = QStringLiteral("default_category_birthday");
             fields.recurrence = EventRecurrence(FrequencyType::yearly);
             SpecialEventData data(SpecialEventType::birthday);
             data.isLunar = choice.isLunar;
             data.isLeapMonth = choice.isLeapMonth;
             data.originYear = choice.year < 1 ? solar.year() : choice.year;
             if (choice.isLunar) {
               data.lunarMonth = choice.month;
               data.lunarDay = choice.day;
             }
             fields.specialData = data;
             // Every accepted offer adds its own event: none is looked up.
             engine.get<EventManager>().addEvent(std::make_shared<CalendarEvent>(fields),
                                                 [&engine, screen, host, eventAdded](const QString& error) {
                                                   if (!error.isEmpty()) return toast(engine, screen, host, error, true);
                                                   toast(engine, screen, host, eventAdded);
                                                 });
           })->setObjectName(QStringLiteral("birthdayEventOffer"));
}

void phoneOrEmail(Engine& engine, QWidget* context, const UserInfo& record, bool phone, std::function<void()> changed) {
  const QString target = phone ? record.phone : record.email;
  const auto afterBind = [changed](std::optional<bool> bound) {
    if (bound && *bound && changed) changed();
  };
  if (target.isEmpty()) {
    if (phone) showBindPhone(engine, context, afterBind);
    else showBindEmail(engine, context, afterBind);
    return;
  }
  QPointer<QWidget> screen(context);
  QPointer<QWidget> host(hostWindow(context));
  account_guard::ensurePasswordBeforeUnbinding(engine, context, record, [&engine, screen, host, target, phone, changed](bool ok) {
    if (!ok || !account_ui::panelShown(screen)) return;
    auto& users = engine.get<UserManager>();
    VerifyCodePanel::Send send = [&users, target, phone]() -> QCoro::Task<ApiResult> {
      return phone ? users.sendSmsCode(target, QStringLiteral("4")) : users.sendEmailCode(target, QStringLiteral("4"));
    };
    showVerifyCodeDialog(
        engine, screen, std::move(send),
        phone ? flowText("点击发送验证码到当前绑定手机号") : flowText("点击发送验证码到当前绑定邮箱"),
        phone ? flowText("解绑手机") : flowText("解绑邮箱"), [&engine, screen, host, phone, changed](std::optional<QString> code) {
          if (!code) return;
          auto& users = engine.get<UserManager>();
          (phone ? users.unbindPhone(*code) : users.unbindEmail(*code))
              .then([&engine, screen, host, changed](const ApiResult& result) {
                if (!result.success) {
                  const QString message = result.message && !result.message->isEmpty() ? *result.message
                                                                                         : humanReadableError(result.errCode);
                  return toast(engine, screen, host, message, true);
                }
                toast(engine, screen, host, flowText("已解绑"));
                if (changed) changed();
              });
        });
  });
}

void weixin(Engine& engine, QWidget* context, const UserInfo& record, bool bound, std::function<void()> after) {
  auto& accounts = engine.get<MessengerAccounts>();
  if (!bound) {
    // Without the messenger's sign-in set up there is nothing to bind with.
    if (!accounts.available()) {
      account_ui::panelToast(engine, context, flowText("未配置微信登录"));
      if (after) after();
      return;
    }
    accounts.startBind(context, std::move(after));
    return;
  }
  QPointer<QWidget> screen(context);
  account_guard::ensurePasswordBeforeUnbinding(engine, context, record, [&engine, screen, after](bool ok) {
    if (!ok || !account_ui::panelShown(screen)) {
      if (after) after();
      return;
    }
    engine.get<MessengerAccounts>().startUnbind(screen, after);
  });
}

void password(Engine& engine, QWidget* context, std::function<void()> changed) {
  showChangePassword(engine, context, [changed](std::optional<bool> done) {
    if (done && *done && changed) changed();
  });
}

}  // namespace account_flows
