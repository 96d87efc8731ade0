#include "settings/ui/integration_import_page.h"

#include "calendar/add_calendar_action.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "ics/ics_file_import_service.h"
#include "calendar/add_calendar_action.h"
#include "calendar/ui/add_calendar_button.h"
#include "calendar/ui/event_import_dialog.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_spaced_text.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_loading_overlay.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/styled_tab_bar.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "settings/ics_file_association_service.h"
#include "settings/ui/notification_settings_widget.h"
#include "common/ui/setting_rows.h"
#include "settings/ui/settings_page.h"
#include "settings/ui/settings_phone_menu.h"
#include "settings/ui/subscribed_calendars_body.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace integration_import_detail {

// The 44-high header strip: the tab bar in the middle, "已订阅" at the right end.
class HeaderStrip final : public OvWidget {
 public:
  explicit HeaderStrip(Engine& engine) : OvWidget(engine) { setFixedHeight(44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), colorops::at(scheme().outlineVariant, 0.6));
  }
};

// The icon button of the header: transparent, tinted with primary while hovered or pressed.
class SubscribedButton final : public QToolButton {
 public:
  explicit SubscribedButton(OvWidget& owner) : _owner(owner) {
    setObjectName(QStringLiteral("subscribed_calendars_button"));
    setToolTip(QStringLiteral("已订阅"));
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _owner.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hot = underMouse() || hasFocus();
    if (isDown() || hot) {
      QPainterPath bg;
      bg.addRoundedRect(QRectF(rect()), 10, 10);
      p.fillPath(bg, colorops::at(s.primary, isDown() ? 0.12 : 0.07));
    }
    paintMaterialIcon(p, QStringLiteral("manage_accounts"), QRectF(7, 7, 20, 20),
                      hot || isDown() ? s.primary : colorops::at(s.onSurfaceVariant, 0.86));
  }

 private:
  OvWidget& _owner;
};

class UploadIcon final : public OvWidget {
 public:
  explicit UploadIcon(Engine& engine) : OvWidget(engine) { setFixedSize(64, 64); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintMaterialIcon(p, QStringLiteral("upload_file"), QRectF(rect()), scheme().primary);
  }
};

// Centred lines of 14 at line height 1.5.
QLabel* centredText(OvWidget& owner, const QString& text) {
  auto* label = new QLabel(ovSpacedTextHtml(text, 150, owner.uiFont(14), true));
  label->setTextFormat(Qt::RichText);
  label->setObjectName(QStringLiteral("integration_centred_text"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setFont(owner.uiFont(14));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colorops::at(owner.scheme().onSurface, 0.75));
  label->setPalette(p);
  return label;
}

}  // namespace integration_import_detail

namespace iid = integration_import_detail;

IntegrationImportPage::IntegrationImportPage(Engine& engine, std::function<QWidget*()> linkedAccountsPage,
                                             QWidget* parent)
    : OvWidget(engine, parent), _linkedAccountsPage(std::move(linkedAccountsPage)) {
  setObjectName(QStringLiteral("integration_import"));
  _tabs << QStringLiteral("关联账号") << QStringLiteral("网址订阅") << QStringLiteral("文件导入");
  _tabController = new OvTabController(int(_tabs.size()), 0, this);
  connect(_tabController, &OvTabController::indexChanged, this, [this] { rebuild(); });
  _phone = Utils::isPhoneLayout(window()->width() > 0 ? window()->width() : 640);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new iid::HeaderStrip(engine);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(8, 5, 8, 5);
  headerRow->addStretch(1);
  auto* tabBar = new StyledTabBar(engine, _tabController, _tabs, {}, /*fitContent=*/false, /*bordered=*/true);
  tabBar->setObjectName(QStringLiteral("integration_tabs"));
  _tabBar = tabBar;
  headerRow->addWidget(tabBar);
  headerRow->addStretch(1);
  auto* subscribed = new iid::SubscribedButton(*this);
  connect(subscribed, &QToolButton::clicked, this, [this] { _openSubscribedCalendars(); });
  subscribed->setParent(header);
  column->addWidget(header);
  auto* body = new QWidget;
  _body = new QVBoxLayout(body);
  _body->setContentsMargins(0, 0, 0, 0);
  column->addWidget(body, 1);
  // The header's button sits at the right end, over the strip.
  QTimer::singleShot(0, subscribed, [subscribed, header] {
    subscribed->move(header->width() - 8 - 34, (header->height() - 34) / 2);
    subscribed->show();
  });
  rebuild();
  _refreshIcsDefaultHandler();
}

IntegrationImportPage::~IntegrationImportPage() = default;

double IntegrationImportPage::tabBarMaxWidth(double headerWidth) { return std::clamp(headerWidth - 128, 260.0, 340.0); }

void IntegrationImportPage::resizeEvent(QResizeEvent* e) {
  OvWidget::resizeEvent(e);
  _tabBar->setMaximumWidth(int(tabBarMaxWidth(width())));
  if (auto* button = findChild<iid::SubscribedButton*>()) button->move(width() - 8 - 34, 5);
  // The phone layout is the window's: the settings dialog's pane is narrower than a phone's
  // width, yet its page is the desktop one, with the default-handler row.
  const bool phone = Utils::isPhoneLayout(window()->width());
  if (phone != _phone) {
    _phone = phone;
    rebuild();
  }
}

void IntegrationImportPage::rebuild() {
  clearSettingRows(_body);
  _defaultButton = nullptr;
  _importButton = nullptr;
  const QString tab = _tabs.value(_tabController->index());
  if (tab == u"关联账号") _body->addWidget(buildLinkedAccountsTab());
  else if (tab == u"网址订阅") _body->addWidget(buildSubscribeTab());
  else if (tab == u"文件导入") _body->addWidget(buildFileImportTab());
}

QWidget* IntegrationImportPage::buildLinkedAccountsTab() {
  if (_linkedAccountsPage)
    if (QWidget* page = _linkedAccountsPage()) return page;
  // Linking CalDAV, Google and Outlook accounts comes with the external calendar clients.
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 40, 24, 40);
  auto* line = iid::centredText(*this, QStringLiteral("关联 CalDAV、Google、Outlook 等日历账号的功能将在后续版本提供"));
  line->setObjectName(QStringLiteral("linked_accounts_later"));
  column->addWidget(line);
  column->addStretch(1);
  return content;
}

QWidget* IntegrationImportPage::buildSubscribeTab() {
  Engine& e = engine();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 16, 20, 40);
  if (const auto& subscriptionForm = e.get<CalendarAccountScreens>().subscriptionForm) {
    QWidget* form = subscriptionForm(
        [self = QPointer(this)] {
          if (self) self->openNotificationSettings();
        },
        [self = QPointer(this)] {
          if (self) self->_handleSubscribeSave();
        });
    form->setObjectName(QStringLiteral("subscribe_form"));
    // One flat card in the section-card colour holds the form.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("subscribe_card"));
    card->setStyleSheet(QStringLiteral("#subscribe_card{background:%1;border:none;border-radius:12px;}")
                            .arg(colorops::css(scheme().surface)));
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(16, 16, 16, 24);
    inside->addWidget(form);
    column->addWidget(card);
  }
  column->addStretch(1);
  return makeSettingsScroll(e, content);
}

QWidget* IntegrationImportPage::buildFileImportTab() {
  Engine& e = engine();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 28, 24, 40);
  column->setSpacing(0);
  // The column takes the tab's width; each part is centred in it (the row up to 560).
  if (!_phone) {
    const bool isDefault = _isDefaultIcsHandler == true;
    const QString label = isDefault ? QStringLiteral("已设为默认")
                          : _settingDefault ? QStringLiteral("设置中...")
                                            : QStringLiteral("设为默认");
    _defaultButton = new OvButton(e, OvButton::Kind::filled, label);
    _defaultButton->setObjectName(QStringLiteral("ics_default_button"));
    _defaultButton->setFontSize(13);
    // A small button: corners of 8, 14 beside and 8 above and below its mark and label.
    _defaultButton->setRadius(8);
    _defaultButton->setPadding(8, 14);
    _defaultButton->setIconName(isDefault ? QStringLiteral("check") : QStringLiteral("open_in_new"), 16);
    // Only a known "no" can be acted on; no answer yet keeps it disabled.
    _defaultButton->setEnabled(!isDefault && !_settingDefault && _isDefaultIcsHandler.has_value());
    connect(_defaultButton, &QPushButton::clicked, this, [this] { _setDefaultIcsHandler(); });
    auto* row = new SettingOptionTile(e, QStringLiteral("ICS默认打开方式"), defaultHandlerSubtitle(), _defaultButton);
    row->setAccessibleDescription(QStringLiteral("ICS默认打开方式"));
    row->setMaximumWidth(560);
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    centred->addWidget(row, 1000);
    centred->addStretch(1);
    column->addLayout(centred);
    column->addSpacing(28);
  }
  auto* icon = new iid::UploadIcon(e);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  column->addSpacing(18);
  column->addWidget(iid::centredText(*this, QStringLiteral("支持导入 .ics (iCalendar) 格式文件\n可一次性批量导入本地或其它平台导出的日程。")));
  column->addSpacing(28);
  _importButton = new OvButton(e, OvButton::Kind::filled, _importing ? QStringLiteral("处理中...") : QStringLiteral("选择 ICS 文件"));
  _importButton->setObjectName(QStringLiteral("ics_import_button"));
  _importButton->setEnabled(!_importing);
  // The folder mark before the label, corners of 14, 24 beside and 14 above and below.
  _importButton->setIconName(QStringLiteral("folder_open"));
  _importButton->setRadius(14);
  _importButton->setPadding(14, 24);
  connect(_importButton, &QPushButton::clicked, this, [this] { _importFromFile(); });
  column->addWidget(_importButton, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return makeSettingsScroll(e, content);
}

QString IntegrationImportPage::defaultHandlerSubtitle() const {
  return _isDefaultIcsHandler == true ? QStringLiteral("双击ICS文件将打开Oruvelia")
                                      : QStringLiteral("双击ICS文件当前可能打开系统日历");
}

void IntegrationImportPage::_openSubscribedCalendars() {
  CommonDialog::ShowOptions options;
  options.titleText = QStringLiteral("已订阅");
  options.titlePadding = 12;
  options.width = 420;
  auto* dialog = CommonDialog::show(engine(), this, new SubscribedCalendarsBody(engine()), options);
  if (dialog) dialog->setObjectName(QStringLiteral("subscribed_calendars_dialog"));
}

void IntegrationImportPage::_handleSubscribeSave() {
  // The calendar and its events announced themselves; the views follow them.
  engine().get<AdaptiveOperationFeedback>().success(this, QStringLiteral("订阅已创建"));
  rebuild();  // a fresh form for the next subscription
}

void IntegrationImportPage::openNotificationSettings() {
  if (OvNavigator* nav = OvNavigator::of(this)) {
    nav->push(makeSettingsPhonePage(engine(), QStringLiteral("声音与提醒"), new NotificationSettingsWidget(engine(), true),
                                    true));
    return;
  }
  // Inside the settings dialog: its own section.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* page = qobject_cast<SettingsPage*>(w)) {
      page->setCurrentIndex(page->sections().indexOf(QStringLiteral("声音与提醒")));
      return;
    }
}

void IntegrationImportPage::_refreshIcsDefaultHandler() {
  QPointer<IntegrationImportPage> self(this);
  IcsFileAssociationService::isDefaultIcsHandler(engine(), [self](bool value, const QString& error) {
    // A failing check leaves the answer as it was.
    if (!self || !error.isEmpty()) return;
    self->_isDefaultIcsHandler = value;
    self->rebuild();
  });
}

void IntegrationImportPage::_scheduleIcsDefaultHandlerRefresh() {
  // The desktop applies the change with a delay.
  for (int ms : kRecheckDelaysMs) {
    QPointer<IntegrationImportPage> self(this);
    QTimer::singleShot(ms, this, [self] {
      if (self) self->_refreshIcsDefaultHandler();
    });
  }
}

void IntegrationImportPage::_setDefaultIcsHandler() {
  if (_settingDefault) return;
  _settingDefault = true;
  rebuild();
  QPointer<IntegrationImportPage> self(this);
  IcsFileAssociationService::setAsDefaultIcsHandler(engine(), [self](bool ok, const QString& error) {
    if (!self) return;
    auto& feedback = self->engine().get<AdaptiveOperationFeedback>();
    if (!error.isEmpty()) feedback.error(self, QStringLiteral("设置失败"));
    else if (ok) self->_scheduleIcsDefaultHandlerRefresh();
    else feedback.error(self, QStringLiteral("设置失败，请稍后重试"));
    self->_settingDefault = false;
    self->rebuild();
  });
}

void IntegrationImportPage::endImport() {
  _importing = false;
  rebuild();
}

namespace integration_import_detail {

// What the worker made of the chosen file: the parse, and for a file with
// events the preview's own copies of them, so the window copies nothing.
struct ImportRead {
  IcsFileParse::Outcome outcome = IcsFileParse::Outcome::failure;
  QString message;
  int count = 0;
  EventImportPreview prepared;
};

ImportRead readForImport(const QString& path) {
  IcsFileParse parsed = IcsFileImportService::readAndParse(path);
  ImportRead read{parsed.outcome, parsed.message, int(parsed.events.size()), {}};
  if (!parsed.events.isEmpty()) read.prepared = EventImportPreview::make(std::move(parsed.events), std::nullopt);
  return read;
}

}  // namespace integration_import_detail

void IntegrationImportPage::_importFromFile() {
  if (_importing) return;
  _importing = true;
  rebuild();
  QPointer<IntegrationImportPage> self(this);
  Engine* e = &engine();
  pickIcsFile(engine(), this, [self, e](std::optional<QString> path) {
    if (!self) return;
    if (!path) return self->endImport();  // cancelled: no message
    auto& feedback = e->get<AdaptiveOperationFeedback>();
    if (!QFileInfo(*path).isFile()) {
      feedback.error(self, QStringLiteral("文件不存在"));
      return self->endImport();
    }
    QPointer<OvLoadingOverlay> busy = new OvLoadingOverlay(*e, self, QStringLiteral("解析文件中..."));
    // Reading, parsing and the preview's copies all happen on the worker: a
    // large file never stalls the window.
    runInBackground(
        self.data(), [path = *path] { return iid::readForImport(path); },
        [self, e, busy](iid::ImportRead read) {
          if (busy) busy->deleteLater();
          if (!self) return;
          auto& fb = e->get<AdaptiveOperationFeedback>();
          using Outcome = IcsFileParse::Outcome;
          if (read.outcome == Outcome::parseError) {
            fb.error(self, QStringLiteral("解析失败: ") + read.message);
            return self->endImport();
          }
          if (read.outcome != Outcome::events) {
            logLine(QStringLiteral("ICS文件导入失败: ") + read.message + u'\n');
            fb.error(self, QStringLiteral("导入失败"));
            return self->endImport();
          }
          if (read.count == 0) {
            fb.show(self, QStringLiteral("未解析到有效日程"), AdaptiveOperationFeedbackType::info);
            return self->endImport();
          }
          if (auto usage = e->get<EventStorePorts>().usage)
            usage->reportEvent(QStringLiteral("import_ics"), Json{{"count", json::toStd(QString::number(read.count))}});
          EventImportDialog::showPrepared(*e, self, std::move(read.prepared), true, [self] {
            if (self) self->openNotificationSettings();
          });
          self->endImport();  // usable again while the import dialog is open
        });
  });
}
