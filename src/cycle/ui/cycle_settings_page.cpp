#include "cycle/ui/cycle_settings_page.h"

#include "app/theme/theme_provider.h"
#include "common/app_foreground.h"
#include "reminders/notifications/notification_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_tap_row.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_divider.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_navigator.h"
#include "cycle/cycle_manager.h"
#include "cycle/cycle_period_reminder.h"
#include "cycle/ui/cycle_theme.h"
#include "engine/engine.h"
#include "picker/ui/time_picker.h"
#include "settings/settings_manager.h"
#include "settings/ui/cloud_sync_settings_page.h"
#include "utils/utils_app.h"

#include <QScopeGuard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString cycleDayCountLabel(int n, int min) {
  return n == 0 && min == 0 ? QStringLiteral("当天") : QStringLiteral("%1 天").arg(n);
}

// The day-count picker of a row: every whole number from `min` to `max`, keyed by its digits.
// A screen reader hears the row's title, the shown count as its description.
OvPickerButton* cycleDayCountPicker(Engine& engine, const QString& title, int min, int max,
                                    std::function<void(int)> chosen) {
  QList<OvPickerItem> items;
  for (int n = min; n <= max; ++n) items << OvPickerItem{QString::number(n), cycleDayCountLabel(n, min)};
  auto* picker = new OvPickerButton(engine, QString(), items, QString(), [chosen = std::move(chosen)](const QString& key) {
    chosen(key.toInt());
  });
  picker->setProperty("minimum", min);
  picker->setProperty("title", title);
  OvPickerButton::Options options;
  options.minWidth = 88;
  options.maxWidth = 120;
  options.menuWidth = 120;
  options.height = 32;
  options.dropDown = true;
  picker->setOptions(options);
  return picker;
}

// Shows the value's label, also for a stored value outside the picker's range.
void showDayCount(OvPickerButton* picker, int value) {
  const QString label = cycleDayCountLabel(value, picker->property("minimum").toInt());
  picker->setLabel(label, QString::number(value));
  picker->setAccessibleName(picker->property("title").toString());
  picker->setAccessibleDescription(label);
}

QString cycleReminderTimeText(int minutes) { return TimeInfo{minutes / 60, minutes % 60}.toString(); }

}  // namespace

CycleSettingsPage::CycleSettingsPage(Engine& engine, bool inDialog, QWidget* parent)
    : QWidget(parent), _engine(engine), _manager(engine.get<CycleManager>()) {
  const ColorScheme s = cycleScheme(engine.get<ThemeProvider>().scheme());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 12);
  QHBoxLayout* titleRow = cyclePageFrame(engine, this, QStringLiteral("周期设置"), inDialog);
  OvAppBarActionOptions iconLook;
  iconLook.foregroundColor = s.primary;
  auto* info = OvAppBarActionButton::icon(engine, QStringLiteral("info_outline"), [this] { showExplanation(); },
                                          QStringLiteral("设置说明"), iconLook, this);
  info->setObjectName(QStringLiteral("cycle-settings-info"));
  titleRow->addWidget(info);
  if (inDialog) {
    QWidget* close = cycleDialogCloseButton(engine, this, QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("cycle-settings-close"));
    titleRow->addWidget(close);
  }
  column->addLayout(titleRow);
  // While a change runs a bar heads the list and the list takes no input.
  _progress = new QProgressBar(this);
  _progress->setObjectName(QStringLiteral("cycle-settings-progress"));
  _progress->setRange(0, 0);
  _progress->setTextVisible(false);
  _progress->setFixedHeight(3);
  _progress->setStyleSheet(QStringLiteral("QProgressBar{border:none;background:%1;}QProgressBar::chunk{background:%2;}")
                               .arg(s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest.name() : s.outlineVariant.name(),
                                    s.primary.name()));
  _progress->hide();
  column->addWidget(_progress);
  _list = new QWidget(this);
  _list->setObjectName(QStringLiteral("cycle-settings-list"));
  _list->setMaximumWidth(640);
  auto* list = new QVBoxLayout(_list);
  list->setContentsMargins(0, 0, 0, 0);
  // At most 640 wide, centred: the margins share what is left.
  auto* centred = new QHBoxLayout;
  centred->addStretch(1);
  centred->addWidget(_list, 1000);
  centred->addStretch(1);
  column->addLayout(centred);

  auto group = [&](const QString& name) {
    auto* heading = new QLabel(name, this);
    heading->setStyleSheet(QStringLiteral("color:%1;font-weight:600;margin-top:8px;").arg(s.primary.name()));
    list->addWidget(heading);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("cycleSettingsGroup"));
    frame->setStyleSheet(QStringLiteral("#cycleSettingsGroup{background:%1;border:1px solid %2;border-radius:16px;}")
                             .arg(s.surface.name(), s.outlineVariant.name()));
    auto* l = new QVBoxLayout(frame);
    l->setContentsMargins(14, 8, 14, 8);
    l->setSpacing(0);
    list->addWidget(frame);
    _groupRows.emplaceBack();
    return l;
  };
  // With `onTap` the whole row is a button: Tab stops on it and Return or Space presses it.
  auto row = [&](QVBoxLayout* into, const QString& name, const QString& subtitle, QWidget* control,
                 QLabel** subtitleOut = nullptr, std::function<void()> onTap = {}) {
    QWidget* w = onTap ? static_cast<QWidget*>(new OvTapRow(std::move(onTap), this)) : new QWidget(this);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    auto* t = new QLabel(name, w);
    t->setStyleSheet(QStringLiteral("color:%1;").arg(s.onSurface.name()));
    texts->addWidget(t);
    auto* sub = new QLabel(subtitle, w);
    sub->setWordWrap(true);
    sub->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(s.onSurfaceVariant.name()));
    sub->setVisible(!subtitle.isEmpty() || subtitleOut);
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    control->setParent(w);
    h->addWidget(control);
    into->addWidget(w);
    // A divider under every row but the last shown of its group (see rebuild).
    QFrame* divider = ovDivider(s, this);
    into->addWidget(divider);
    _groupRows.last().append({w, divider});
    if (subtitleOut) *subtitleOut = sub;
    return w;
  };
  QVBoxLayout* cycle = group(QStringLiteral("周期设置"));
  _cycleLength = cycleDayCountPicker(engine, QStringLiteral("通常周期天数"), 15, 90, [this](int v) {
    saveSettings([v](CycleSettings& s) { s.cycleLength = v; });
  });
  _periodLength = cycleDayCountPicker(engine, QStringLiteral("通常经期天数"), 1, 30, [this](int v) {
    saveSettings([v](CycleSettings& s) { s.periodLength = v; });
  });
  _pause = new OvBoolControl(engine, false, [this](bool v) {
    saveSettings([v](CycleSettings& s) { s.predictionPaused = v; });
  });
  _pause->setSemanticLabel(QStringLiteral("暂停预测"));
  row(cycle, QStringLiteral("通常周期天数"), QStringLiteral("两次经期开始相隔的天数"), _cycleLength);
  row(cycle, QStringLiteral("通常经期天数"), QStringLiteral("每次经期持续的天数"), _periodLength);
  row(cycle, QStringLiteral("暂停预测"), QStringLiteral("暂停后仍可正常记录"), _pause);
  QVBoxLayout* show = group(QStringLiteral("展示与提醒"));
  _calendar = new OvBoolControl(engine, false, [this](bool v) {
    setOptions([v](CycleLocalOptions& o) { o.showInCalendar = v; }, false);
  });
  _calendar->setSemanticLabel(QStringLiteral("显示在主日历"));
  _reminders = new OvBoolControl(engine, false, [this](bool v) { switchReminders(v); });
  _reminders->setSemanticLabel(QStringLiteral("经期提醒"));
  for (OvBoolControl* control : {_pause, _calendar, _reminders}) control->setActiveColor(s.primary);  // the cycle's own accent
  _lead = cycleDayCountPicker(engine, QStringLiteral("提前天数"), 0, 7, [this](int v) {
    setOptions([v](CycleLocalOptions& o) { o.reminderDays = v; }, true);
  });
  _time = new OvButton(engine, OvButton::Kind::outlined, QString(), this);
  _time->setObjectName(QStringLiteral("cycle-reminder-time"));
  _time->setAccessibleName(QStringLiteral("提醒时间"));
  row(show, QStringLiteral("显示在主日历"), {}, _calendar);
  row(show, QStringLiteral("经期提醒"), {}, _reminders, &_status);
  _leadRow = row(show, QStringLiteral("提前天数"), QStringLiteral("以预计开始范围的第一天计算"), _lead);
  _timeRow = row(show, QStringLiteral("提醒时间"), {}, _time, &_zone);
  // After a failed scheduling: plan again, or open the desktop's notification settings.
  auto* retry = new OvButton(engine, OvButton::Kind::text, QStringLiteral("重试"), this);
  _retryRow = row(show, QStringLiteral("重新安排提醒"), {}, retry);
  auto* permission = new OvButton(engine, OvButton::Kind::text, QStringLiteral("通知设置"), this);
  _permissionRow = row(show, QStringLiteral("系统通知权限"), {}, permission);
  connect(retry, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    run([this](auto done) { _engine.get<CyclePeriodReminder>().refresh([done] { done(std::nullopt); }); });
  });
  connect(permission, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    _engine.get<NotificationManager>().openSettingsForNotification();
  });
  // The app's cloud-sync settings, shared with events and to-dos.
  QVBoxLayout* sync = group(QStringLiteral("同步"));
  auto* cloud = new QLabel(this);
  cloud->setPixmap(materialQIcon(QStringLiteral("chevron_right"), 20, s.onSurfaceVariant).pixmap(20, 20));
  _cloudRow = row(sync, QStringLiteral("云同步设置"), QStringLiteral("与日程、待办共用云同步开关"), cloud, nullptr, [this] {
    Utils::playVibration();
    openCloudSyncSettings(_engine, window());
  });
  _cloudRow->setObjectName(QStringLiteral("cycle-settings-cloud-sync"));
  column->addStretch();

  connect(_time, &QPushButton::clicked, this, [this] { pickReminderTime(); });
  connect(&_manager, &CycleManager::changed, this, [this] { rebuild(); });
  // Back from the system settings: a permission granted there shows in the status line.
  onAppForeground(this, [this] { _engine.get<CyclePeriodReminder>().refresh(); });
  rebuild();
}

void CycleSettingsPage::switchReminders(bool on) {
  const QString account = _manager.currentAccount();
  run([this, on, account](auto done) {
    QPointer<CycleSettingsPage> self(this);
    // The answer is not used: the reminder goes on either way and its status tells the rest.
    auto apply = [self, on, account, done](bool) {
      if (!self) return;
      if (self->_manager.currentAccount() != account) {
        done(CycleError::state(QStringLiteral("账号已切换，请重新设置")));
        return;
      }
      CycleLocalOptions o = self->_manager.options();
      o.reminders = on;
      self->_manager.setOptions(o, true, done);
    };
    if (!on || !_engine.get<SettingsManager>().enableAppNotifications()) return apply(true);
    auto& notifications = _engine.get<NotificationManager>();
    QPointer<NotificationManager> center(&notifications);
    notifications.getNotificationEnabled([center, apply](bool enabled) {
      if (enabled || !center) return apply(enabled);
      center->requestNotificationPermissions(apply);
    });
  });
}

void CycleSettingsPage::pickReminderTime() {
  if (_busy) return;
  const QString account = _manager.currentAccount();
  const int minutes = _manager.options().reminderMinutes;
  QPointer<CycleSettingsPage> self(this);
  _timePicker = TimePicker::show(_engine, window(), TimeInfo{minutes / 60, minutes % 60}, [self, account](const TimeInfo& t) {
    if (!self) return;
    self->run([self, account, t](auto done) {
      if (self->_manager.currentAccount() != account) {
        done(CycleError::state(QStringLiteral("账号已切换，请重新设置")));
        return;
      }
      CycleLocalOptions o = self->_manager.options();
      o.reminderMinutes = t.hour * 60 + t.minute;
      self->_manager.setOptions(o, true, done);
    });
  });
}

QString CycleSettingsPage::explanationText() {
  return QStringList{
      QStringLiteral("通常周期天数指两次经期开始日之间的天数；通常经期天数指每次持续的天数。样本不足时按这些设置初步预计。"),
      QStringLiteral("默认显示未来 3 个周期的经期预计，实际记录更新后重新计算。排卵日按下次预计经期开始前 14 天估算，"
                     "预计范围为该日前 5 天至后 1 天，不代表已确认排卵；排卵期和排卵日只对应下次经期。"),
      QStringLiteral("暂停预测后仍可正常记录。提醒按预计开始范围的第一天计算；开关、提前天数、时间和时区随账号同步。"
                     "过期时刻不会因重启而补排；云端推送、微信和邮件遵循提醒设置。"),
      QStringLiteral("登录后按云同步设置同步到当前账号。主日历展示和本机通知由此设备控制，关闭本机通知不关闭账号云端提醒。"
                     "预计仅供日程安排参考，不能用于避孕或诊断。")}
      .join(QStringLiteral("\n\n"));
}

OvModalDialog* CycleSettingsPage::showExplanation() {
  Utils::playVibration();
  // Narrower inside the desktop dialog, as the page itself is; never wider than the window.
  const bool inDialog = OvModalDialog::of(this) != nullptr;
  const int windowWidth = window() ? window()->width() : 800;
  const int width = std::min(inDialog ? 432 : 560, windowWidth - 32);
  auto* text = new QLabel(explanationText());
  text->setObjectName(QStringLiteral("cycle-settings-info-dialog-content"));
  text->setWordWrap(true);
  styleCycleDialogText(_engine, text);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(text);
  scroll->viewport()->setAutoFillBackground(false);
  styleOvScrollBars(_engine, scroll);
  text->setAutoFillBackground(false);
  auto* bar = new QWidget;
  auto* buttons = new QHBoxLayout(bar);
  buttons->setContentsMargins(0, 16, 0, 0);
  buttons->addStretch();
  auto* ok = new OvButton(_engine, OvButton::Kind::text, QStringLiteral("知道了"), bar);
  buttons->addWidget(ok);
  // Its title in the small headline style: 24 at the regular weight.
  CommonDialog::ShowOptions options = cycleDialogOptions(_engine, QStringLiteral("周期设置说明"), TextStyle{{}, 24, 400});
  options.width = width;
  options.bottom = bar;
  // At most the window's height less 64; the text scrolls inside.
  const int windowHeight = window() ? window()->height() : 800;
  const int wanted = text->heightForWidth(width - 40 - 16) + 40 /* margins */ + 44 /* title */ + 52 /* button */;
  options.height = std::min(wanted, windowHeight - 64);
  useCycleButtons(bar);
  OvModalDialog* dialog = CommonDialog::show(_engine, this, scroll, options);
  if (!dialog) return nullptr;
  dialog->setObjectName(QStringLiteral("cycle-settings-info-dialog"));
  QPointer<OvModalDialog> guard(dialog);
  connect(ok, &QPushButton::clicked, dialog, [guard] {
    Utils::playVibration();
    if (guard) guard->closeWith(std::nullopt);
  });
  return dialog;
}

void CycleSettingsPage::run(std::function<void(std::function<void(std::optional<CycleError>)> done)> action) {
  if (_busy) return;
  _busy = true;
  rebuild();
  QPointer<CycleSettingsPage> self(this);
  action([self](std::optional<CycleError> error) {
    if (!self) return;
    if (error) self->_engine.get<AdaptiveOperationFeedback>().error(self, cycleErrorMessage(*error));
    self->_busy = false;
    self->rebuild();
  });
}

void CycleSettingsPage::saveSettings(const std::function<void(CycleSettings&)>& change) {
  run([this, change](auto done) {
    CycleSettings s = _manager.settings();
    change(s);
    _manager.saveSettings(s, done);
  });
}

void CycleSettingsPage::setOptions(const std::function<void(CycleLocalOptions&)>& change, bool updateReminderRule) {
  run([this, change, updateReminderRule](auto done) {
    CycleLocalOptions o = _manager.options();
    change(o);
    _manager.setOptions(o, updateReminderRule, done);
  });
}

void CycleSettingsPage::rebuild() {
  // Buttons made on the way take the cycle look, on every road out.
  const auto cycleLook = qScopeGuard([this] { useCycleButtons(this); });
  _filling = true;
  const CycleSettings s = _manager.settings();
  const CycleLocalOptions o = _manager.options();
  showDayCount(_cycleLength, s.cycleLength);
  showDayCount(_periodLength, s.periodLength);
  _pause->setValue(s.predictionPaused);
  _calendar->setValue(o.showInCalendar);
  _reminders->setValue(o.reminders);
  _status->setText(_manager.reminderStatus());
  _leadRow->setVisible(o.reminders);
  _timeRow->setVisible(o.reminders);
  showDayCount(_lead, o.reminderDays);
  _time->setText(cycleReminderTimeText(o.reminderMinutes));
  _zone->setText(s.reminderTimezone.isEmpty() ? QString() : QStringLiteral("账号时区：") + s.reminderTimezone);
  _zone->setVisible(!s.reminderTimezone.isEmpty());
  _retryRow->setVisible(o.reminders && _manager.reminderError().has_value());
  _permissionRow->setVisible(o.reminders && _manager.reminderError().has_value());
  // The last row shown of a group has no divider under it.
  for (const auto& rows : std::as_const(_groupRows)) {
    const auto last = std::find_if(rows.rbegin(), rows.rend(), [](const auto& r) { return !r.first->isHidden(); });
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
      it->second->setVisible(!it->first->isHidden() && it != last);
  }
  _progress->setVisible(_busy);
  _list->setEnabled(!_busy);
  _filling = false;
}

QWidget* CycleSettingsPage::dividerUnder(const QWidget* row) const {
  for (const auto& rows : _groupRows)
    for (const auto& [r, divider] : rows)
      if (r == row) return divider->isHidden() ? nullptr : divider;
  return nullptr;
}
