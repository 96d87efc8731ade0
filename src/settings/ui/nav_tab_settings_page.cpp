#include "settings/ui/nav_tab_settings_page.h"

#include "common/data/mobile_nav_tabs.h"
#include "common/ov_panel_colors.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "remote_config/remote_config_manager.h"
#include "settings/settings_manager.h"
#include "settings/ui/settings_phone_menu.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace nav_tab_settings_detail {

constexpr int kRowHeight = 56;
const QColor kRemoveRed(0xFFEF5350);  // Material red 400

// One tab: its icon on a tinted square, its label, and an add or remove button.
class TabRow final : public OvWidget {
 public:
  TabRow(Engine& engine, const MobileNavTab& tab, bool enabledList, bool active, std::function<void()> onButton)
      : OvWidget(engine), _tab(tab), _enabledList(enabledList), _active(active) {
    setFixedHeight(kRowHeight);
    setAccessibleDescription(tab.id);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(64, 0, 8, 0);
    auto* label = new QLabel(tab.label);
    label->setFont(uiFont(15));
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, enabledList || active ? scheme().onSurface : scheme().onSurfaceVariant);
    label->setPalette(lp);
    row->addWidget(label, 1);
    if (enabledList && !active) return;  // no remove button at the lower bound
    auto* button = new QToolButton;
    button->setObjectName(enabledList ? QStringLiteral("nav_tab_remove") : QStringLiteral("nav_tab_add"));
    button->setToolTip(enabledList ? QStringLiteral("移除") : QStringLiteral("添加"));
    button->setAutoRaise(true);
    button->setEnabled(active);
    button->setCursor(Qt::PointingHandCursor);
    const QColor color = enabledList ? kRemoveRed : active ? scheme().primary : scheme().outline;
    button->setIcon(QIcon(ovIconPixmap(enabledList ? OvIcon::close : OvIcon::plus, 20, color)));
    connect(button, &QToolButton::clicked, this, [onButton = std::move(onButton)] { onButton(); });
    row->addWidget(button);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = _tab.color.value_or(_enabledList ? s.primary : s.onSurfaceVariant);
    QPainterPath square;
    square.addRoundedRect(QRectF(16, (height() - 36) / 2.0, 36, 36), 8, 8);
    p.fillPath(square, colorops::at(accent, 0.12));
    // The catalogue names some icons in another style than the app's set holds.
    const QRectF box(24, (height() - 20) / 2.0, 20, 20);
    QString name = _tab.icon;
    if (!paintMaterialIcon(p, name, box, accent)) {
      if (name.endsWith(QLatin1String("_outline"))) name += u'd';
      else name.remove(QLatin1String("_outlined"));
      paintMaterialIcon(p, name, box, accent);
    }
  }

 private:
  MobileNavTab _tab;
  bool _enabledList;
  bool _active;
};

// The enabled tabs: a row pressed and dragged moves with the pointer (lifted) and
// drops at the place under it.
class ReorderList final : public OvWidget {
 public:
  ReorderList(Engine& engine, std::function<void(int, int)> onReorder) : OvWidget(engine), _onReorder(std::move(onReorder)) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
  }
  void addRow(QWidget* row) {
    _column->addWidget(row);
    _rows << row;
    row->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* row = qobject_cast<QWidget*>(watched);
    const int index = int(_rows.indexOf(row));
    if (index < 0) return false;
    if (event->type() == QEvent::MouseButtonPress) {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) return false;
      _dragging = index;
      _grabOffset = int(e->position().y());
      row->raise();
      row->grabMouse();
      return true;
    }
    if (event->type() == QEvent::MouseMove && _dragging == index) {
      const int y = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()).y() - _grabOffset;
      row->move(0, std::clamp(y, 0, height() - row->height()));
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && _dragging == index) {
      row->releaseMouse();
      _dragging = -1;
      const int centre = row->geometry().center().y();
      const int target = std::clamp(centre / kRowHeight, 0, int(_rows.size()) - 1);
      if (target != index) _onReorder(index, target);
      else _column->invalidate();
      return true;
    }
    return false;
  }

 private:
  std::function<void(int, int)> _onReorder;
  QVBoxLayout* _column;
  QList<QWidget*> _rows;
  int _dragging = -1;
  int _grabOffset = 0;
};

QWidget* sectionHeader(OvWidget& owner, const QString& title, const QString& trailing) {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(4, 16, 4, 8);
  auto* t = new QLabel(title);
  t->setFont(owner.uiFont(14, 600));
  QPalette tp = t->palette();
  tp.setColor(QPalette::WindowText, owner.scheme().onSurface);
  t->setPalette(tp);
  row->addWidget(t, 1);
  if (!trailing.isEmpty()) {
    auto* tr = new QLabel(trailing);
    tr->setObjectName(QStringLiteral("section_trailing"));
    tr->setFont(owner.uiFont(12));
    QPalette p = tr->palette();
    p.setColor(QPalette::WindowText, owner.scheme().onSurfaceVariant);
    tr->setPalette(p);
    row->addWidget(tr);
  }
  return header;
}

}  // namespace nav_tab_settings_detail

namespace ntd = nav_tab_settings_detail;

QWidget* NavTabSettingsPage::asPage(Engine& engine) {
  auto* body = new NavTabSettingsPage(engine);
  auto* reset = new OvButton(engine, OvButton::Kind::text, QStringLiteral("恢复默认"));
  reset->setObjectName(QStringLiteral("nav_tab_reset"));
  QObject::connect(reset, &QPushButton::clicked, body, [body] { body->_resetToDefault(); });
  return makeSettingsPhonePage(engine, QStringLiteral("底部导航栏"), body, false, reset);
}

NavTabSettingsPage::NavTabSettingsPage(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("nav_tab_settings"));
  setAccessibleName(QStringLiteral("底部导航栏"));
  const auto& s = engine.get<SettingsManager>();
  _enabledIds = s.mobileNavTabs();
  _showAiButton = s.get(Setting::showMobileAiButton);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* content = new QWidget;
  _rows = new QVBoxLayout(content);
  _rows->setContentsMargins(16, 4, 16, 32);
  _rows->setSpacing(0);
  column->addWidget(makeSettingsScroll(engine, content), 1);
  // The bar follows the store; the page keeps showing its own list.
  connect(&engine.get<SettingsManager>(), &SettingsManager::changed, this, [this] { rebuild(); });
  rebuild();
}

QStringList NavTabSettingsPage::availableIds() const {
  QStringList out;
  for (const auto& t : allMobileNavTabs())
    if (!_enabledIds.contains(t.id)) out << t.id;
  return out;
}

QString NavTabSettingsPage::enabledHeaderTrailing() const {
  return QString::number(_enabledIds.size()) + QStringLiteral("/5 · 长按拖拽排序");
}

QString NavTabSettingsPage::availableHeaderTrailing() const {
  return _enabledIds.size() >= maxTabs ? QStringLiteral("已达上限") : QStringLiteral("点击添加");
}

QWidget* NavTabSettingsPage::enabledRow(const QString& id) const {
  if (!_enabledList) return nullptr;
  for (auto* w : _enabledList->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->accessibleDescription() == id) return w;
  return nullptr;
}

void NavTabSettingsPage::resizeEvent(QResizeEvent* e) {
  OvWidget::resizeEvent(e);
  const bool phone = Utils::isPhoneLayout(window() ? window()->width() : width());
  if (phone != _phone) {
    _phone = phone;
    rebuild();
  }
}

void NavTabSettingsPage::rebuild() {
  clearSettingRows(_rows);
  _enabledList = nullptr;
  _aiSection = nullptr;
  Engine& e = engine();
  if (_phone && e.get<RemoteConfigManager>().aiEnabled()) {
    _rows->addWidget(ntd::sectionHeader(*this, QStringLiteral("AI 助手"), {}));
    auto* tile = new SettingSwitchTile(e, QStringLiteral("显示 AI 助手按钮"), QStringLiteral("导航栏最左侧的 AI 快捷入口"),
                                       _showAiButton, [this](bool v) { setShowAiButton(v); },
                                       SettingRowStyle{.padding = QMargins(12, 0, 12, 0)});
    auto* card = new SettingGroup(e, {tile});
    _aiSection = card;
    _rows->addWidget(card);
  }
  _rows->addWidget(ntd::sectionHeader(*this, QStringLiteral("已启用"), enabledHeaderTrailing()));
  auto* list = new ntd::ReorderList(e, [this](int from, int to) { _onReorder(from, to); });
  list->setObjectName(QStringLiteral("nav_tab_enabled"));
  for (int i = 0; i < _enabledIds.size(); ++i) {
    const QString id = _enabledIds[i];
    auto tab = findNavTab(id);
    if (!tab) {
      // An id the catalogue does not know: an empty row of no size.
      auto* empty = new QWidget;
      empty->setFixedHeight(0);
      empty->setAccessibleDescription(id);
      list->addRow(empty);
      continue;
    }
    list->addRow(new ntd::TabRow(e, *tab, true, canRemove(), [this, id] { _removeTab(id); }));
  }
  _enabledList = list;
  _rows->addWidget(new SettingGroup(e, {list}));
  const QStringList available = availableIds();
  if (!available.isEmpty()) {
    _rows->addWidget(ntd::sectionHeader(*this, QStringLiteral("可添加"), availableHeaderTrailing()));
    QList<QWidget*> rows;
    for (const QString& id : available)
      rows << new ntd::TabRow(e, *findNavTab(id), false, canAdd(), [this, id] { _addTab(id); });
    _rows->addWidget(new SettingGroup(e, rows));
  }
  auto* note = new QLabel(QStringLiteral("最少保留 2 个，最多 5 个。调整后即时生效。"));
  note->setFont(uiFont(12));
  QPalette np = note->palette();
  np.setColor(QPalette::WindowText, scheme().onSurfaceVariant);
  note->setPalette(np);
  note->setContentsMargins(4, 12, 4, 0);
  _rows->addWidget(note);
  _rows->addStretch(1);
}

void NavTabSettingsPage::_addTab(const QString& id) {
  if (!canAdd()) return;
  Utils::playVibration();
  if (_enabledIds.contains(id)) return;
  _enabledIds << id;
  _save();
}

void NavTabSettingsPage::_removeTab(const QString& id) {
  if (!canRemove()) return;
  Utils::playVibration();
  _enabledIds.removeAll(id);
  _save();
}

void NavTabSettingsPage::_onReorder(int oldIndex, int newIndex) {
  if (oldIndex == newIndex || oldIndex < 0 || oldIndex >= _enabledIds.size()) return;
  const QString id = _enabledIds.takeAt(oldIndex);
  _enabledIds.insert(std::clamp(newIndex, 0, int(_enabledIds.size())), id);
  _save();
}

void NavTabSettingsPage::_resetToDefault() {
  Utils::playVibration();
  _enabledIds = SettingsManager::defaultMobileNavTabs();
  _save();
}

void NavTabSettingsPage::setShowAiButton(bool value) {
  _showAiButton = value;
  engine().get<SettingsManager>().set(Setting::showMobileAiButton, value);
  rebuild();
}

// The store keeps known ids once each and ignores a list outside 2 to 5; the page
// keeps showing its own list either way.
void NavTabSettingsPage::_save() {
  engine().get<SettingsManager>().setMobileNavTabs(_enabledIds);
  rebuild();
}
