#include "settings/ui/note_settings_widget.h"

#include "common/ui/ov_picker_button.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "note/note_manager.h"
#include "settings/settings_manager.h"

#include <QVBoxLayout>

namespace note_settings_detail {

struct SortChoice {
  const char* key;
  const char* label;
};
constexpr SortChoice kSortModes[] = {{"updatedAt", "最近编辑"}, {"createdAt", "最近创建"}, {"title", "标题字母"}};

}  // namespace note_settings_detail

NoteSettingsWidget::NoteSettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent)
    : OvWidget(engine, parent) {
  const auto& s = engine.get<SettingsManager>();
  _sortMode = s.get(Setting::noteSortMode);
  _previewLines = s.get(Setting::notePreviewLines);
  _displayMode = s.get(Setting::noteDisplayMode);
  _rows = makeSettingsSectionRows(engine, this, isStandalonePage);
  rebuild();
}

QString NoteSettingsWidget::sortModeLabel(const QString& mode) {
  for (const auto& c : note_settings_detail::kSortModes)
    if (mode == QLatin1String(c.key)) return QString::fromUtf8(c.label);
  return QStringLiteral("最近编辑");
}

QStringList NoteSettingsWidget::rowTitles() const { return settingRowTitles(_rows); }
QWidget* NoteSettingsWidget::row(const QString& title) const { return settingRowTitled(_rows, title); }

void NoteSettingsWidget::rebuild() {
  clearSettingRows(_rows);
  Engine& e = engine();
  const SettingRowStyle divided{.showDivider = true};
  auto add = [&](const QString& title, const QString& subtitle, QWidget* control, SettingRowStyle style) {
    auto* row = new SettingOptionTile(e, title, subtitle, control, {}, style);
    row->setAccessibleDescription(title);
    _rows->addWidget(row);
  };
  add(QStringLiteral("显示模式"), QStringLiteral("便签列表的展示形式"),
      new SettingToggleGroup(e, _displayMode,
                             {{QStringLiteral("list"), QStringLiteral("列表模式")},
                              {QStringLiteral("grid"), QStringLiteral("宫格模式")}},
                             [this](const QVariant& v) { chooseDisplayMode(v.toString()); }),
      divided);
  QList<OvPickerItem> sorts;
  for (const auto& c : note_settings_detail::kSortModes)
    sorts << OvPickerItem{QString::fromLatin1(c.key), QString::fromUtf8(c.label)};
  add(QStringLiteral("排序方式"), QStringLiteral("便签列表的默认排序顺序"),
      makeSettingPicker(e, sortModeLabel(_sortMode), sorts, _sortMode, [this](const QString& v) { chooseSortMode(v); }),
      divided);
  add(QStringLiteral("卡片预览行数"), QStringLiteral("便签列表中显示内容预览的行数"),
      new SettingToggleGroup(e, int(_previewLines),
                             {{1, QStringLiteral("1行")}, {2, QStringLiteral("2行")}, {3, QStringLiteral("3行")}},
                             [this](const QVariant& v) { choosePreviewLines(v.toInt()); }),
      {});
  _rows->addStretch(1);
}

// The lists read these values when they next build: no notice, only the debounced save.
void NoteSettingsWidget::chooseDisplayMode(const QString& mode) {
  auto& s = engine().get<SettingsManager>();
  _displayMode = mode;
  s.set(Setting::noteDisplayMode, mode);
  rebuild();
}

void NoteSettingsWidget::chooseSortMode(const QString& mode) {
  auto& s = engine().get<SettingsManager>();
  _sortMode = mode;
  s.set(Setting::noteSortMode, mode);
  engine().get<NoteManager>().applySort();
  rebuild();
}

void NoteSettingsWidget::choosePreviewLines(int lines) {
  auto& s = engine().get<SettingsManager>();
  _previewLines = lines;
  s.set(Setting::notePreviewLines, lines);
  rebuild();
}
