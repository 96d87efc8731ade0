#include "settings/ui/settings_page.h"

#include "common/ov_panel_colors.h"
#include "engine/engine.h"
#include "remote_config/remote_config_manager.h"
#include "settings/ui/notification_settings_widget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace settings_page_detail {

// One entry of the section list: a checkable button, so keyboard focus and
// the selected state reach accessibility as for a standard control.
class SectionButton final : public QAbstractButton {
 public:
  SectionButton(OvWidget& owner, const QString& name) : _owner(owner) {
    setText(name);
    setCheckable(true);
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _owner.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isChecked() || underMouse()) {
      QPainterPath path;
      path.addRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 8, 8);
      p.fillPath(path, isChecked() ? OvPanelColors::sidebarCardSelected(s) : OvPanelColors::sidebarCard(s));
    }
    p.setFont(_owner.uiFont(14, isChecked() ? 600 : 400));
    p.setPen(isChecked() ? s.primary : s.onSurface);
    p.drawText(QRectF(rect()).adjusted(12, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  OvWidget& _owner;
};

// A section whose screen is not built yet: its title, nothing more.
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

SettingsPage::SettingsPage(Engine& engine, int initialIndex, QWidget* parent)
    : OvWidget(engine, parent), _sections(sectionNames(engine.get<RemoteConfigManager>().aiEnabled())) {
  setObjectName(QStringLiteral("settings_page"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* side = new QWidget;
  side->setFixedWidth(150);
  auto* list = new QVBoxLayout(side);
  list->setContentsMargins(10, 16, 10, 16);
  list->setSpacing(0);
  for (int i = 0; i < _sections.size(); ++i) {
    auto* button = new settings_page_detail::SectionButton(*this, _sections[i]);
    button->setObjectName(QStringLiteral("settings_section_%1").arg(i));
    connect(button, &QAbstractButton::clicked, this, [this, i] { setCurrentIndex(i); });
    list->addWidget(button);
    _buttons << button;
  }
  list->addStretch(1);
  row->addWidget(side);
  _stack = new QStackedWidget;
  row->addWidget(_stack, 1);
  // Sections are made when first shown, fresh each time the settings open.
  for (int i = 0; i < _sections.size(); ++i) _stack->addWidget(new QWidget);
  setCurrentIndex(std::clamp(initialIndex, 0, int(_sections.size()) - 1));
}

QWidget* SettingsPage::currentSection() const { return _stack->currentWidget(); }

void SettingsPage::setCurrentIndex(int index) {
  if (index < 0 || index >= _sections.size()) return;
  _index = index;
  QWidget* slot = _stack->widget(index);
  if (slot && slot->metaObject() == &QWidget::staticMetaObject) {
    QWidget* section = makeSection(_sections[index]);
    _stack->insertWidget(index, section);
    _stack->removeWidget(slot);
    slot->deleteLater();
  }
  _stack->setCurrentIndex(index);
  _buttons[index]->setChecked(true);
}

QWidget* SettingsPage::makeSection(const QString& name) {
  if (name == u"声音与提醒") return new NotificationSettingsWidget(engine());
  return new settings_page_detail::TitleOnlySection(engine(), name);
}

void SettingsPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, 150, height()), OvPanelColors::embeddedWorkspace(scheme()));
  p.fillRect(QRect(150, 0, width() - 150, height()), OvPanelColors::embeddedPage(scheme()));
  p.fillRect(QRect(150, 0, 1, height()), OvPanelColors::desktopMainPanelBorder(scheme()));
}
