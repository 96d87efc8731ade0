#include "settings/ui/settings_page.h"

#include "settings/ui/home_widget_settings_widget.h"

#include "app/theme/theme_provider.h"
#include "calendar/holiday/ui/holiday_manage_page.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"  // holiday_manage_page.h needs OvModalDialog complete
#include "common/ui/ov_cross_fade.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "remote_config/remote_config_manager.h"
#include "settings/ui/about_page.h"
#include "settings/ui/ai_settings_widget.h"
#include "settings/ui/appearance_settings_widget.h"
#include "settings/ui/basic_settings_widget.h"
#include "settings/ui/calendar_settings_widget.h"
#include "settings/ui/cloud_sync_settings_page.h"
#include "settings/ui/hotkey_settings_widget.h"
#include "settings/ui/integration_import_page.h"
#include "settings/ui/note_settings_widget.h"
#include "settings/ui/notification_settings_widget.h"
#include "settings/ui/record_settings_widget.h"
#include "settings/ui/settings_phone_menu.h"
#include "settings/ui/todo_settings_widget.h"
#include "settings/ui/tray_clock_settings_widget.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace settings_page_detail {

// One row of the sidebar: a checkable button, so keyboard focus and the selected
// state reach accessibility as for a standard control.
class SectionButton final : public QAbstractButton {
 public:
  SectionButton(OvWidget& owner, const QString& name, OvIconSource icon) : _owner(owner), _icon(std::move(icon)) {
    setText(name);
    setCheckable(true);
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(32);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _owner.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    if (selected || underMouse()) {
      QPainterPath path;
      path.addRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 8, 8);
      p.fillPath(path, colorops::at(s.primary, selected ? 0.12 : 0.05));
    }
    // Read against what lies under the text: the row's tint over the sidebar.
    const QColor sidebar = colorops::opaque(OvPanelColors::embeddedWorkspace(s));
    const QColor ground = selected || underMouse()
                              ? colorops::over(colorops::at(s.primary, selected ? 0.12 : 0.05), sidebar)
                              : sidebar;
    const QColor iconColor = colorops::readableOn(selected ? s.primary : colorops::at(s.onSurface, 0.55), ground);
    const QColor textColor = colorops::readableOn(selected ? s.primary : colorops::at(s.onSurface, 0.70), ground);
    paintOvIcon(p, _icon, QRectF(12, (height() - 18) / 2.0, 18, 18), iconColor);
    p.setFont(_owner.uiFont(14, selected ? 600 : 500));
    p.setPen(textColor);
    const QRectF textRect = QRectF(rect()).adjusted(40, 0, -8, 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  OvWidget& _owner;
  OvIconSource _icon;
};

// A section whose screen comes with a later part of the app: its title, nothing more.
class TitleOnlySection final : public OvWidget {
 public:
  TitleOnlySection(Engine& engine, QString title) : OvWidget(engine), _title(std::move(title)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const TextStyle style = OvUiStyle::pageTitleStyle(scheme());
    QPainter p(this);
    p.setFont(themes().font(style));
    p.setPen(style.color);
    p.drawText(QRectF(24, 18, width() - 48, 32), Qt::AlignLeft | Qt::AlignVCenter, _title);
  }

 private:
  QString _title;
};

// The content card of the desktop shell, in the surface colour.
class SectionCard final : public OvWidget {
 public:
  explicit SectionCard(Engine& engine) : OvWidget(engine) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    p.fillPath(path, scheme().surface);
  }
};

// A change of section cross-fades over this long (none while animations are off).
constexpr int kSectionFadeMs = 180;

}  // namespace settings_page_detail

QStringList SettingsPage::sectionNames(bool aiEnabled) {
  QStringList names = {QStringLiteral("软件设置"), QStringLiteral("外观设置"), QStringLiteral("日历设置"),
                       QStringLiteral("待办设置"), QStringLiteral("便签设置"), QStringLiteral("追踪设置")};
  if (aiEnabled) names << QStringLiteral("智能设置");
  names << QStringLiteral("快捷键") << QStringLiteral("声音与提醒") << QStringLiteral("菜单栏时钟")
        << QStringLiteral("桌面小组件") << QStringLiteral("节日管理") << QStringLiteral("关联与导入")
        << QStringLiteral("云同步") << QStringLiteral("关于软件");
  return names;
}

QList<int> SettingsPage::displayOrder(bool aiEnabled) {
  const QStringList names = sectionNames(aiEnabled);
  const int cloud = int(names.indexOf(QStringLiteral("云同步")));
  QList<int> order = {0, cloud};
  for (int i = 1; i < names.size(); ++i)
    if (i != cloud) order << i;
  return order;
}

int SettingsPage::soundReminderSectionIndex(bool aiEnabled) {
  return int(sectionNames(aiEnabled).indexOf(QStringLiteral("声音与提醒")));
}

OvIconSource SettingsPage::sectionIcon(const QString& name) {
  static const QList<std::pair<QString, QString>> icons = {
      {QStringLiteral("软件设置"), QStringLiteral("settings_outlined")},
      {QStringLiteral("外观设置"), QStringLiteral("palette_outlined")},
      {QStringLiteral("日历设置"), QStringLiteral("calendar_month_outlined")},
      {QStringLiteral("待办设置"), QStringLiteral("check_circle_outlined")},
      {QStringLiteral("便签设置"), QStringLiteral("sticky_note_2_outlined")},
      {QStringLiteral("追踪设置"), QStringLiteral("bar_chart")},
      {QStringLiteral("智能设置"), QStringLiteral("smart_toy_outlined")},
      {QStringLiteral("快捷键"), QStringLiteral("keyboard_outlined")},
      {QStringLiteral("声音与提醒"), QStringLiteral("notifications_active_outlined")},
      {QStringLiteral("菜单栏时钟"), QStringLiteral("schedule")},
      {QStringLiteral("桌面小组件"), QStringLiteral("widgets_outlined")},
      {QStringLiteral("节日管理"), QStringLiteral("celebration")},
      {QStringLiteral("关联与导入"), QStringLiteral("link_outlined")},
      {QStringLiteral("云同步"), QStringLiteral("cloud_sync_outline")},
      {QStringLiteral("关于软件"), QStringLiteral("info_outlined")},
  };
  for (const auto& [n, icon] : icons)
    if (n == name) return icon;
  return OvIcon::none;
}

SettingsPage::SettingsPage(Engine& engine, int initialIndex, QWidget* parent)
    : OvWidget(engine, parent), _sections(sectionNames(engine.get<RemoteConfigManager>().aiEnabled())) {
  setObjectName(QStringLiteral("settings_page"));
  _index = std::clamp(initialIndex, 0, int(_sections.size()) - 1);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  buildDesktop();
  root->addWidget(_desktop);
  setCurrentIndex(_index);
}

void SettingsPage::buildDesktop() {
  _desktop = new QWidget(this);
  auto* row = new QHBoxLayout(_desktop);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* side = new QWidget;
  QScrollArea* sideScroll = makeSettingsScroll(engine(), side);
  sideScroll->setObjectName(QStringLiteral("settings_sidebar"));
  sideScroll->setFixedWidth(180);
  auto* list = new QVBoxLayout(side);
  list->setContentsMargins(12, 16, 12, 12);
  list->setSpacing(0);
  _title = new QLabel(QStringLiteral("设置"));
  _title->setObjectName(QStringLiteral("settings_title"));
  _title->setFont(uiFont(18, 700));
  _title->setContentsMargins(8, 0, 0, 8);
  list->addWidget(_title);
  themeChanged();
  for (int i : displayOrder(engine().get<RemoteConfigManager>().aiEnabled())) {
    if (i >= _sections.size()) continue;
    auto* button = new settings_page_detail::SectionButton(*this, _sections[i], sectionIcon(_sections[i]));
    button->setObjectName(QStringLiteral("settings_section_%1").arg(i));
    connect(button, &QAbstractButton::clicked, this, [this, i] {
      Utils::playVibration();
      setCurrentIndex(i);
    });
    list->addWidget(button);
    _buttons << button;
  }
  list->addStretch(1);
  row->addWidget(sideScroll);
  row->addSpacing(1);  // the divider, painted
  auto* area = new QWidget;
  auto* areaLayout = new QVBoxLayout(area);
  areaLayout->setContentsMargins(20, 20, 6, 20);
  auto* card = new settings_page_detail::SectionCard(engine());
  card->setObjectName(QStringLiteral("settings_card"));
  _cardLayout = new QVBoxLayout(card);
  _cardLayout->setContentsMargins(0, 0, 0, 0);
  areaLayout->addWidget(card);
  row->addWidget(area, 1);
}

void SettingsPage::setAccountHooks(SettingsAccountHooks hooks) {
  _accountHooks = std::move(hooks);
  if (!_section || _sections[_index] != u"关联与导入") return;
  _cardLayout->removeWidget(_section);
  _section->deleteLater();
  _section = nullptr;
  setCurrentIndex(_index);
}

void SettingsPage::setCurrentIndex(int index) {
  if (index < 0 || index >= _sections.size()) return;
  // A section is made anew each time it is chosen, so it starts from what is stored.
  if (_section && index == _index) return;
  _index = index;
  QWidget* fade = nullptr;
  if (_section) {
    QWidget* card = _section->parentWidget();
    if (card && _section->isVisible() && engine().get<ThemeProvider>().animationsEnabled()) {
      delete card->findChild<OvCrossFade*>(QStringLiteral("settings_section_fade"), Qt::FindDirectChildrenOnly);
      // The new section comes up from the card's colour as the old one's picture goes.
      fade = new OvCrossFade(card, _section->grab(),
                             {.surface = scheme().surface, .outgoingAt = _section->pos(), .cornerRadius = 14},
                             settings_page_detail::kSectionFadeMs);
      fade->setObjectName(QStringLiteral("settings_section_fade"));
    }
    // Hidden at once: until its deletion at the end of the turn it would
    // still be laid out and painted under the new one.
    _cardLayout->removeWidget(_section);
    _section->hide();
    _section->deleteLater();
  }
  _section = makeSection(index);
  _section->setObjectName(QStringLiteral("settings_section_content"));
  _cardLayout->addWidget(_section);
  if (fade) fade->raise();
  for (auto* b : _buttons)
    if (b->objectName() == QStringLiteral("settings_section_%1").arg(index)) b->setChecked(true);
}

QWidget* SettingsPage::makeSection(int index) {
  const QString& name = _sections[index];
  if (name == u"软件设置") return new BasicSettingsWidget(engine(), false);
  if (name == u"外观设置") return new AppearanceSettingsWidget(engine(), false);
  if (name == u"日历设置") return new CalendarSettingsWidget(engine(), false);
  if (name == u"待办设置") return new TodoSettingsWidget(engine(), false);
  if (name == u"便签设置") return new NoteSettingsWidget(engine(), false);
  if (name == u"追踪设置") return new RecordSettingsWidget(engine(), false);
  if (name == u"智能设置") return new AISettingsWidget(engine(), false);
  if (name == u"快捷键") return new HotkeySettingsWidget(engine());
  if (name == u"声音与提醒") return new NotificationSettingsWidget(engine());
  if (name == u"节日管理") return new HolidayManagePage(engine(), true);
  if (name == u"关联与导入") return new IntegrationImportPage(engine(), _accountHooks.linkedAccountsPage);
  if (name == u"关于软件") return new AboutPage(engine());
  if (name == u"菜单栏时钟") return new TrayClockSettingsWidget(engine());
  if (name == u"桌面小组件") return new HomeWidgetSettingsWidget(engine(), false);
  if (name == u"云同步") return new CloudSyncSettingsPage(engine(), false, true);
  return new settings_page_detail::TitleOnlySection(engine(), name);
}

void SettingsPage::resizeEvent(QResizeEvent* e) {
  OvWidget::resizeEvent(e);
  chooseLayout();
}

void SettingsPage::chooseLayout() {
  const bool phone = Utils::isPhoneLayout(width());
  if (phone == (_phone != nullptr)) return;
  logLine(QStringLiteral("SettingsPage 渲染，useMobileSettingsContent=") +
          (phone ? QStringLiteral("true") : QStringLiteral("false")));
  if (phone) {
    _phone = new SettingsPhoneMenu(engine(), _accountHooks, this);
    layout()->addWidget(_phone);
    _desktop->hide();
  } else {
    layout()->removeWidget(_phone);
    _phone->deleteLater();
    _phone = nullptr;
    _desktop->show();
  }
}

// The title's ink follows the theme, switched while the page is open too.
void SettingsPage::themeChanged() {
  if (_title) {
    QPalette tp = _title->palette();
    tp.setColor(QPalette::WindowText, scheme().onSurface);
    _title->setPalette(tp);
  }
  OvWidget::themeChanged();
}

void SettingsPage::paintEvent(QPaintEvent*) {
  if (_phone) return;
  const ColorScheme& s = scheme();
  QPainter p(this);
  // The theme's sidebar panel stands for the secondary container of other themes.
  p.fillRect(QRect(0, 0, 180, height()), OvPanelColors::embeddedWorkspace(s));
  // The content area is in the card's own colour: the card shows no edge, and the
  // sections' lists, which leave no margin at their left, start 20 from the divider.
  p.fillRect(QRect(180, 0, width() - 180, height()), s.surface);
  p.fillRect(QRect(180, 0, 1, height()), OvPanelColors::desktopMainPanelBorder(s));
}
