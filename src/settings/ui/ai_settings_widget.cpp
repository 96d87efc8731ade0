#include "settings/ui/ai_settings_widget.h"

#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "settings/ui/automation_settings_widget.h"

#include <QVBoxLayout>

AISettingsWidget::AISettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent) : OvWidget(engine, parent) {
  const auto& s = engine.get<SettingsManager>();
  _aiSmartDateParseEnabled = s.get(Setting::aiSmartDateParseEnabled);
  _aiStripDateFromTitle = s.get(Setting::aiStripDateFromTitle);
  _autoWatchScreenshot = s.get(Setting::autoWatchScreenshot);
  _autoWatchClipboard = s.get(Setting::autoWatchClipboard);
  _rows = makeSettingsSectionRows(engine, this, isStandalonePage);
  auto* switches = new QWidget;
  _switches = new QVBoxLayout(switches);
  _switches->setContentsMargins(0, 0, 0, 0);
  _switches->setSpacing(0);
  _rows->addWidget(switches);
  _rows->addSpacing(18);
  _automation = new AutomationSettingsWidget(engine);
  _rows->addWidget(_automation);
  _rows->addStretch(1);
  rebuild();
}

QStringList AISettingsWidget::rowTitles() const { return settingRowTitles(_switches) + _automation->rowTitles(); }

QWidget* AISettingsWidget::row(const QString& title) const {
  if (QWidget* w = settingRowTitled(_switches, title)) return w;
  return _automation->row(title);
}

void AISettingsWidget::rebuild() {
  clearSettingRows(_switches);
  Engine& e = engine();
  const SettingRowStyle divided{.showDivider = true};
  auto add = [&](const QString& title, const QString& subtitle, bool value, std::function<void(bool)> onChanged) {
    auto* row = new SettingSwitchTile(e, title, subtitle, value, std::move(onChanged), divided);
    row->setAccessibleDescription(title);
    _switches->addWidget(row);
  };
  add(QStringLiteral("智能识别输入的日期"), QStringLiteral("输入“今晚8点去吃火锅”将自动识别日程时间"),
      _aiSmartDateParseEnabled, [this](bool v) { setSmartDateParse(v); });
  if (_aiSmartDateParseEnabled)
    add(QStringLiteral("移除文本中的日期"), QStringLiteral("开启后“今晚8点去吃火锅”保存为“去吃火锅”"),
        _aiStripDateFromTitle, [this](bool v) { setStripDateFromTitle(v); });
  add(QStringLiteral("自动监听截屏"), QStringLiteral("截屏后自动将图片加入 AI 输入"), _autoWatchScreenshot,
      [this](bool v) { setAutoWatchScreenshot(v); });
  add(QStringLiteral("自动监听剪贴板"), QStringLiteral("复制文字后自动填入 AI 输入框"), _autoWatchClipboard,
      [this](bool v) { setAutoWatchClipboard(v); });
}

// The editors read these in memory at once. They are saved like the other rows, so
// that a change survives a process that ends without the save at quit.
void AISettingsWidget::setSmartDateParse(bool value) {
  auto& s = engine().get<SettingsManager>();
  _aiSmartDateParseEnabled = value;
  s.set(Setting::aiSmartDateParseEnabled, value);
  rebuild();
}

void AISettingsWidget::setStripDateFromTitle(bool value) {
  auto& s = engine().get<SettingsManager>();
  _aiStripDateFromTitle = value;
  s.set(Setting::aiStripDateFromTitle, value);
  rebuild();
}

// The assistant panel reads these when it opens: a picture or a text on the clipboard is offered then.
void AISettingsWidget::setAutoWatchScreenshot(bool value) {
  _autoWatchScreenshot = value;
  engine().get<SettingsManager>().set(Setting::autoWatchScreenshot, value);
  rebuild();
}

void AISettingsWidget::setAutoWatchClipboard(bool value) {
  _autoWatchClipboard = value;
  engine().get<SettingsManager>().set(Setting::autoWatchClipboard, value);
  rebuild();
}
