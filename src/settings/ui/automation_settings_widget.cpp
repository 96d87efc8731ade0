#include "settings/ui/automation_settings_widget.h"

#include "calendar/event/calendar_registry.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "entry_editor/ui/category_picker_button.h"
#include "platform/program_paths.h"
#include "settings/settings_manager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLabel>
#include <QVBoxLayout>

namespace automation_settings_detail {

const QString kDefaultCategoryId = QStringLiteral("default_category_none");

QList<CalendarCategory> writableCategories(const CalendarRegistry& accounts) {
  QList<CalendarCategory> out;
  for (const auto& c : accounts.getAllCategories())
    if (c.isWritable) out << c;
  return out;
}

}  // namespace automation_settings_detail

namespace asd = automation_settings_detail;

AutomationSettingsWidget::AutomationSettingsWidget(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("automation_settings"));
  const auto& s = engine.get<SettingsManager>();
  _mcpEnabled = s.get(Setting::enableMcpTools);
  _cliEnabled = s.get(Setting::enableCliTools);
  _rows = new QVBoxLayout(this);
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(0);
  rebuild();
}

QStringList AutomationSettingsWidget::rowTitles() const { return settingRowTitles(_rows); }
QWidget* AutomationSettingsWidget::row(const QString& title) const { return settingRowTitled(_rows, title); }

// The installed tavuri-cli (bin/, not the host's own folder), or the built one.
QString AutomationSettingsWidget::mcpProgramPath() {
  return program_paths::mcpServer(QCoreApplication::applicationDirPath());
}

QString AutomationSettingsWidget::cliProgramPath() {
  return program_paths::cli(QCoreApplication::applicationDirPath());
}

QString AutomationSettingsWidget::cliQuickStartCommand(const QString& program) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
  QString quoted = program;
  if (!plain.match(program).hasMatch())
    quoted = u'\'' + QString(program).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
  return quoted + QStringLiteral(" --help");
}

bool AutomationSettingsWidget::defaultCategoryStale() const {
  // Only a choice the user made can have gone stale: with nothing stored the row shows the
  // normal subtitle, whatever the default calendar's state.
  const auto& stored = engine().get<SettingsManager>().get(Setting::defaultAIGenCategoryId);
  if (!stored) return false;
  const auto category = calendarRegistry(engine()).getCategory(*stored);
  return !category || !category->isWritable;
}

QString AutomationSettingsWidget::currentCategoryId() const {
  const auto candidates = asd::writableCategories(calendarRegistry(engine()));
  if (candidates.isEmpty()) return {};
  const QString wanted = engine().get<SettingsManager>().get(Setting::defaultAIGenCategoryId).value_or(asd::kDefaultCategoryId);
  for (const auto& c : candidates)
    if (c.id == wanted) return c.id;
  return candidates.first().id;
}

void AutomationSettingsWidget::rebuild() {
  clearSettingRows(_rows);
  Engine& e = engine();
  const SettingRowStyle divided{.showDivider = true};
  // The MCP server program does not ship with this system: where it is missing,
  // the help says so and names the path it is expected at.
  QString mcpText = QStringLiteral("让 AI 工具读取和管理Oruvelia中的数据。");
  if (!QFileInfo(mcpProgramPath()).isExecutable())
    mcpText += QStringLiteral("\nMCP 服务程序 tavuri-mcp 不随本应用安装，请将它安装到下面的路径。");
  SettingHelp mcpHelp{.text = mcpText,
                      .title = QStringLiteral("MCP 配置说明"),
                      .command = mcpProgramPath(),
                      .commandLabel = QStringLiteral("命令"),
                      .items = {{QStringLiteral("类型"), QStringLiteral("stdio")},
                                {QStringLiteral("命令"), mcpProgramPath()},
                                {QStringLiteral("参数"), QStringLiteral("留空")}}};
  auto* mcp = new SettingSwitchTile(e, QStringLiteral("启用 MCP 工具"), QStringLiteral("允许外部 MCP 客户端访问本应用的数据与能力"),
                                    _mcpEnabled, [this](bool v) { setMcpEnabled(v); }, divided, mcpHelp);
  mcp->setAccessibleDescription(QStringLiteral("启用 MCP 工具"));
  _rows->addWidget(mcp);
  SettingHelp cliHelp{.text = QStringLiteral("使用 tavuri-cli 管理Oruvelia中的数据。"),
                      .title = QStringLiteral("CLI 使用说明"),
                      .command = cliQuickStartCommand(cliProgramPath()),
                      .commandLabel = QStringLiteral("快速入门（粘贴到终端运行）"),
                      .items = {{QStringLiteral("命令"), QStringLiteral("tavuri-cli")},
                                {QStringLiteral("建议"), QStringLiteral("自动化调用始终加 --json")},
                                {QStringLiteral("前提"), QStringLiteral("数据命令需 App 后台运行")}}};
  auto* cli = new SettingSwitchTile(e, QStringLiteral("启用命令行工具 (CLI)"), QStringLiteral("在终端或自动化脚本中管理日程、待办和便签"),
                                    _cliEnabled, [this](bool v) { setCliEnabled(v); }, divided, cliHelp);
  cli->setAccessibleDescription(QStringLiteral("启用命令行工具 (CLI)"));
  _rows->addWidget(cli);

  const auto candidates = asd::writableCategories(calendarRegistry(e));
  const QString subtitle = defaultCategoryStale() ? QStringLiteral("原分类已失效，请重新选择；自动创建日程将报错")
                                                  : QStringLiteral("通过 CLI 或 MCP 新建日程时使用；仅显示可写入的日历");
  QWidget* control = nullptr;
  if (candidates.isEmpty()) {
    control = new QLabel(QStringLiteral("暂无可用分类"));
  } else {
    CategoryPickerButton::Options options;
    options.accounts = CategoryPickerButton::allAccounts(e);
    options.width = 130;
    options.height = 32;
    options.fontSize = 14;
    auto* picker = new CategoryPickerButton(e, CategoryPickerButton::categoryOf(e, currentCategoryId()), options,
                                            [this](const CalendarCategory& c) { chooseCategory(c.id); });
    picker->setObjectName(QStringLiteral("automation_category_picker"));
    control = picker;
  }
  auto* category = new SettingOptionTile(e, QStringLiteral("CLI/MCP 默认日历分类"), subtitle, control);
  category->setAccessibleDescription(QStringLiteral("CLI/MCP 默认日历分类"));
  _rows->addWidget(category);
}

// The automation server follows the settings notice (it runs while either is on).
void AutomationSettingsWidget::setMcpEnabled(bool value) {
  auto& s = engine().get<SettingsManager>();
  _mcpEnabled = value;
  s.set(Setting::enableMcpTools, value);
  rebuild();
}

void AutomationSettingsWidget::setCliEnabled(bool value) {
  auto& s = engine().get<SettingsManager>();
  _cliEnabled = value;
  s.set(Setting::enableCliTools, value);
  rebuild();
}

void AutomationSettingsWidget::chooseCategory(const QString& id) {
  auto& s = engine().get<SettingsManager>();
  s.set(Setting::defaultAIGenCategoryId, id);
  rebuild();
}
