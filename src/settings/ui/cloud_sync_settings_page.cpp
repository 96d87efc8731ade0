#include "settings/ui/cloud_sync_settings_page.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "settings/settings_manager.h"
#include "sync/cloud_sync_module.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace cloud_sync_settings_detail {

// The card's icon on its tinted badge; the badge goes when the card is narrow.
class StatusBadge final : public OvWidget {
 public:
  StatusBadge(Engine& engine, QString icon, QColor accent) : OvWidget(engine), _icon(std::move(icon)), _accent(accent) {
    setFixedSize(40, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath badge;
    badge.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(badge, colorops::at(_accent, 0.10));
    const QRectF box(8, 8, 24, 24);
    if (_icon == u"error") {
      paintOvIcon(p, OvIcon::error, box, _accent);
    } else if (_icon == u"cloud_done") {
      // A cloud with a tick: the outlined cloud with the tick inside it.
      paintMaterialIcon(p, QStringLiteral("cloud_outlined"), box, _accent);
      paintOvIcon(p, OvIcon::check, QRectF(box.left() + 7, box.top() + 8.5, 10, 10), _accent);
    } else {
      paintMaterialIcon(p, _icon, box, _accent);
    }
  }

 private:
  QString _icon;
  QColor _accent;
};

// The card around the status, in the surface colour with a faint outline.
// The status badge shows only where the card is at least 280 wide (the app draws
// text at one scale, so no text factor enters).
class OutlinedCard final : public OvWidget {
 public:
  explicit OutlinedCard(Engine& engine) : OvWidget(engine) {}
  QPointer<QWidget> badge;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    OvWidget::resizeEvent(e);
    if (badge) badge->setVisible(width() >= 280);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(card, scheme().surface);
    p.setPen(colorops::at(scheme().outlineVariant, 0.6));
    p.drawPath(card);
  }
};

// The dialog's card: the lowest surface container, corners rounded by 16 and clipped to them.
class RoundedCard final : public OvWidget {
 public:
  explicit RoundedCard(Engine& engine) : OvWidget(engine) {}

 protected:
  void resizeEvent(QResizeEvent* e) override {
    OvWidget::resizeEvent(e);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), scheme().surfaceContainerLowest);
  }
};

QLabel* label(OvWidget& owner, const QString& text, double size, int weight, const QColor& color) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  l->setFont(owner.uiFont(size, weight));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

}  // namespace cloud_sync_settings_detail

namespace cssd = cloud_sync_settings_detail;

CloudSyncStatusCard CloudSyncSettingsPage::statusCard(bool deviceOn, bool anyModule, bool signedIn,
                                                      std::optional<SyncStatusGlobal> status) {
  if (!deviceOn)
    return {QStringLiteral("云同步已暂停"), QStringLiteral("此设备云同步已暂停，本机更改会保留"),
            QStringLiteral("cloud_off_outlined")};
  if (!anyModule)
    return {QStringLiteral("云同步已暂停"), QStringLiteral("尚未选择同步内容"), QStringLiteral("cloud_off_outlined")};
  if (!signedIn)
    return {QStringLiteral("未登录"), QStringLiteral("登录后，已开启的内容会同步到当前账号"),
            QStringLiteral("cloud_outlined")};
  // Without a sync engine nothing leaves this device.
  if (!status)
    return {QStringLiteral("云同步已暂停"), QStringLiteral("此设备云同步已暂停，本机更改会保留"),
            QStringLiteral("cloud_off_outlined")};
  switch (*status) {
    case SyncStatusGlobal::failed:
      return {QStringLiteral("同步需要处理"), QStringLiteral("部分内容同步失败，本机记录已保留"), QStringLiteral("error"), true};
    case SyncStatusGlobal::syncing:
      return {QStringLiteral("正在同步"), QStringLiteral("正在同步已开启的内容"), QStringLiteral("sync")};
    default:
      return {QStringLiteral("已同步"), QStringLiteral("已开启的内容已同步"), QStringLiteral("cloud_done")};
  }
}

QList<std::pair<QString, QString>> CloudSyncSettingsPage::moduleRows() {
  return {{QStringLiteral("日程与重要日"), QStringLiteral("日程、分类、生日、纪念日与倒数日")},
          {QStringLiteral("待办"), QStringLiteral("待办、清单、标签与清单顺序")},
          {QStringLiteral("便签"), QStringLiteral("便签内容与相关信息")},
          {QStringLiteral("变迁追踪"), QStringLiteral("追踪记录与分类")},
          {QStringLiteral("课程表"), QStringLiteral("学期、课程与课程调整")},
          {QStringLiteral("排班"), QStringLiteral("班次与排班安排")},
          {QStringLiteral("生理周期"), QStringLiteral("经期、每日记录与周期设置")}};
}

CloudSyncSettingsPage::CloudSyncSettingsPage(Engine& engine, bool showCloseButton, bool embedded, QWidget* parent)
    : OvWidget(engine, parent), _embedded(embedded) {
  setObjectName(QStringLiteral("cloud_sync_settings"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  if (!embedded) {
    auto* bar = new QWidget;
    bar->setFixedHeight(52);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 12, 0);
    if (!showCloseButton) {
      barRow->addWidget(OvAppBarActionButton::icon(
          engine, OvIcon::chevronLeft,
          [this] {
            if (auto* nav = OvNavigator::of(this)) nav->pop();
          },
          QStringLiteral("返回")));
    }
    barRow->addStretch(1);
    barRow->addWidget(cssd::label(*this, QStringLiteral("云同步"), 17, 600, scheme().onSurface));
    barRow->addStretch(1);
    if (showCloseButton) {
      auto* closeButton = OvAppBarActionButton::icon(
          engine, OvIcon::close,
          [this] {
            if (auto* dialog = OvModalDialog::of(this)) dialog->closeWith(std::nullopt);
          },
          QStringLiteral("关闭"));
      closeButton->setObjectName(QStringLiteral("cloud_sync_close"));
      barRow->addWidget(closeButton);
    }
    outer->addWidget(bar);
  }
  auto* content = new QWidget;
  auto* centring = new QHBoxLayout(content);
  centring->setContentsMargins(16, 16, 16, 16);
  auto* column = new QWidget;
  column->setMaximumWidth(640);
  _rows = new QVBoxLayout(column);
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(0);
  centring->addWidget(column, 1, Qt::AlignTop);
  outer->addWidget(makeSettingsScroll(engine, content), 1);

  // The cycle store starts now so that its sync state is known.
  auto& port = engine.get<CloudSyncStatusPort>();
  if (port.startCycleStore) port.startCycleStore();
  // Changes arrive from inside the switches' own handlers: rebuild on the next turn.
  auto schedule = [this] { QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection); };
  connect(&engine.get<SettingsManager>().cloudSyncChanges, &ChangeCounter::changed, this, schedule);
  connect(&engine.get<UserManager>().authStateVersion, &ChangeCounter::changed, this, schedule);
  connect(&port.changed, &ChangeCounter::changed, this, schedule);
  rebuild();
}

void CloudSyncSettingsPage::paintEvent(QPaintEvent*) {
  if (_embedded) return;
  QPainter p(this);
  p.fillRect(rect(), scheme().surfaceContainerLowest);
}

void CloudSyncSettingsPage::rebuild() {
  clearSettingRows(_rows);
  Engine& e = engine();
  auto& settings = e.get<SettingsManager>();
  const bool deviceOn = settings.enableCloudSync();
  _rows->addWidget(_statusCard());
  _rows->addSpacing(20);

  // A group: its title, then its rows on a card drawn as the status card is
  // (the surface colour, corners of 16, a faint outline); each row has its own divider.
  auto group = [&](const QString& title, const QList<QWidget*>& rows) {
    _rows->addWidget(cssd::label(*this, title, 13, 600, scheme().onSurface));
    _rows->addSpacing(8);
    auto* card = new cssd::OutlinedCard(e);
    card->setObjectName(QStringLiteral("cloud-sync-group"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget* row : rows) column->addWidget(row);
    _rows->addWidget(card);
    _rows->addSpacing(20);
  };
  QPointer<CloudSyncSettingsPage> self(this);
  auto* device = new SettingSwitchTile(e, QStringLiteral("此设备云同步"),
                                       QStringLiteral("关闭后暂停此设备同步，本机与云端数据保留。"), deviceOn,
                                       [self](bool on) {
                                         if (self)
                                           self->_persist([self, on] { self->engine().get<SettingsManager>().setEnableCloudSync(on); });
                                       },
                                       SettingRowStyle{.padding = QMargins(16, 0, 16, 0)});
  device->setObjectName(QStringLiteral("cloud_sync_device"));
  group(QStringLiteral("此设备"), {device});

  QList<QWidget*> modules;
  const auto rows = moduleRows();
  for (int i = 0; i < int(allCloudSyncModules.size()); ++i) {
    const CloudSyncModule module = allCloudSyncModules[size_t(i)];
    std::function<void(bool)> onChanged;
    // While the device switch is off the modules show their choice but cannot change.
    if (deviceOn)
      onChanged = [self, module](bool on) {
        if (self) self->_persist([self, module, on] { self->engine().get<SettingsManager>().setCloudSyncModule(module, on); });
      };
    auto* row = new SettingSwitchTile(e, rows[i].first, rows[i].second, settings.cloudSyncModuleSelected(module),
                                      std::move(onChanged), SettingRowStyle{.showDivider = i + 1 < int(rows.size()), .padding = QMargins(16, 0, 16, 0)});
    row->setObjectName(QStringLiteral("cloud_sync_module_") + cloudSyncModuleName(module));
    modules << row;
  }
  group(QStringLiteral("同步内容"), modules);
  _rows->addWidget(cssd::label(*this, QStringLiteral("分类开关同时控制上传和下载。关闭后保留已有数据与待同步更改，重新开启后继续同步。"), 12,
                              400, scheme().onSurfaceVariant));
  _rows->addStretch(1);
}

QWidget* CloudSyncSettingsPage::_statusCard() {
  Engine& e = engine();
  const auto& settings = e.get<SettingsManager>();
  const auto& users = e.get<UserManager>();
  const auto& port = e.get<CloudSyncStatusPort>();
  const bool deviceOn = settings.enableCloudSync();
  const bool anyModule = settings.hasCloudSyncSelection();
  const bool signedIn = users.isCloudSyncEnabled();
  const bool paused = !deviceOn || !anyModule;
  const std::optional<SyncStatusGlobal> status =
      port.hasEngine() ? std::optional(port.globalSyncStatus()) : std::nullopt;
  _card = statusCard(deviceOn, anyModule, signedIn, status);
  const bool failed = status == SyncStatusGlobal::failed;
  const QColor accent = failed && !paused ? scheme().error : scheme().primary;

  auto* card = new cssd::OutlinedCard(e);
  card->setObjectName(QStringLiteral("cloud-sync-status"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  auto* first = new QHBoxLayout;
  first->setSpacing(0);
  auto* badge = new cssd::StatusBadge(e, _card.icon, accent);
  first->addWidget(badge);
  first->addSpacing(12);
  first->addWidget(cssd::label(*this, _card.title, 16, 600, scheme().onSurface), 1);
  first->addSpacing(12);
  const QString label = _syncing ? QStringLiteral("同步中…") : signedIn ? QStringLiteral("立即同步") : QStringLiteral("登录账号");
  _action = new OvButton(e, OvButton::Kind::tonal, label);
  _action->setObjectName(QStringLiteral("cloud-sync-now"));
  _action->setIconName(signedIn ? QStringLiteral("sync") : QStringLiteral("login"));
  _action->setMinimumHeight(44);
  // A sync needs the engine; signing in needs the account screens.
  const bool canAct = signedIn ? port.syncAllManual != nullptr : users.canSignIn();
  _action->setEnabled(!_syncing && !paused && canAct);
  connect(_action, &QPushButton::clicked, this, [this] { _sync(); });
  first->addWidget(_action);
  column->addLayout(first);
  column->addSpacing(8);
  column->addWidget(cssd::label(*this, _card.description, 13, 400, scheme().onSurfaceVariant));
  if (port.cycleSyncAvailable && port.cycleSyncAvailable() && port.cycleSyncProblem)
    if (const auto problem = port.cycleSyncProblem()) {
      column->addSpacing(8);
      column->addWidget(cssd::label(*this, QStringLiteral("生理周期：") + *problem, 13, 400, scheme().error));
    }
  card->badge = badge;
  return card;
}

void CloudSyncSettingsPage::_sync() {
  Engine& e = engine();
  auto& users = e.get<UserManager>();
  QPointer<CloudSyncSettingsPage> self(this);
  if (!users.isCloudSyncEnabled()) {
    // The page follows the session on its own once the panel has closed.
    if (const auto panel = users.signInPanel ? users.signInPanel() : UserManager::SignInPanel{}) panel(this, [] {});
    return;
  }
  auto& port = e.get<CloudSyncStatusPort>();
  if (!port.syncAllManual || _syncing) return;
  _syncing = true;
  rebuild();
  port.syncAllManual([self](std::optional<QString> error) {
    if (!self) return;
    if (error) self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("同步暂未完成，请稍后重试"));
    self->_syncing = false;
    self->rebuild();
  });
}

// The change applies at once (the sync engine reads it before every push and pull);
// the save that follows is confirmed by the store, and a failed one is said.
void CloudSyncSettingsPage::_persist(const std::function<void()>& change) {
  change();
  QPointer<CloudSyncSettingsPage> self(this);
  engine().get<SettingsManager>().saveToPrefsReporting([self](bool saved) {
    if (!saved && self) self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("设置暂未保存，请重试"));
  });
}

QSize cloudSyncSettingsDialogSize(int windowHeight) { return {560, std::min(700, windowHeight - 48)}; }

void openCloudSyncSettings(Engine& engine, QWidget* context, std::function<void()> closed) {
  // The window the dialog opens over: a popover's own window is not it.
  QWidget* window = OvModalDialog::ownerWindow(context);
  const QSize windowSize = window ? window->size() : QSize(1024, 768);
  if (Utils::isPhoneLayout(windowSize.width())) {
    if (OvNavigator* nav = OvNavigator::of(context)) {
      auto* page = new CloudSyncSettingsPage(engine, false, false);
      if (closed) QObject::connect(page, &QObject::destroyed, page, [closed] { closed(); });
      nav->push(page);
      return;
    }
  }
  const QSize size = cloudSyncSettingsDialogSize(windowSize.height());  // read once, when it opens
  auto* card = new cloud_sync_settings_detail::RoundedCard(engine);
  card->setFixedSize(size);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new CloudSyncSettingsPage(engine, true, false));
  auto* dialog = new OvModalDialog(engine, context, card, [closed](std::optional<QVariant>) {
    if (closed) closed();
  });
  dialog->setObjectName(QStringLiteral("cloud_sync_settings_dialog"));
  dialog->open();
}
