#include "days_matter/ui/anniversary_settings_panel.h"

#include "common/ui/accessible_role.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_picker_button.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

namespace anniversary_panel_detail {

// One milestone: its label over its date, the day count and a remove button; a click edits it.
class NodeRow final : public QWidget {
 public:
  NodeRow(std::function<void()> onClick) : _onClick(std::move(onClick)) { setCursor(Qt::PointingHandCursor); }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onClick) _onClick();
  }

 private:
  std::function<void()> _onClick;
};

}  // namespace anniversary_panel_detail

AnniversarySettingsPanel::AnniversarySettingsPanel(Engine& engine, AnniversarySettings settings,
                                                   std::optional<DateInfo> origin, QWidget* annualFooter, QColor accent,
                                                   std::function<void(const AnniversarySettings&)> onChanged,
                                                   QWidget* parent)
    : OvWidget(engine, parent), _state(std::move(settings), std::move(onChanged)), _accent(std::move(accent)),
      _annualFooter(annualFooter) {
  _state.origin = std::move(origin);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  _annual = new OvBoolTile(engine, QStringLiteral("周年纪念"), _state.settings.annual, [this](bool on) {
    Utils::playVibration();
    _state.setAnnual(on);
    sync();
  });
  _annual->setObjectName(QStringLiteral("anniversary_annual"));
  column->addWidget(_annual);
  if (_annualFooter) column->addWidget(_annualFooter);
  _enabled = new OvBoolTile(engine, QStringLiteral("天数纪念"), _state.settings.enabled, [this](bool on) {
    Utils::playVibration();
    _state.setEnabled(on);
    sync();
  });
  _enabled->setObjectName(QStringLiteral("anniversary_enabled"));
  column->addWidget(_enabled);

  _milestones = new QWidget;
  auto* box = new QVBoxLayout(_milestones);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(2);
  QList<OvPickerItem> templates{{AnniversarySettingsPanelState::customPreset, QStringLiteral("自定义")}};
  for (const AnniversaryTemplate& t : AnniversarySettingsPanelState::templates()) templates << OvPickerItem{t.name, t.name};
  _template = new OvPickerButton(engine, QString(), templates, QString(), [this](const QString& key) {
    _state._selectPreset(key);
    sync();
  });
  _template->setObjectName(QStringLiteral("anniversary_template_picker"));
  box->addWidget(optionRow(QStringLiteral("纪念模板"), _template));
  _includeStart = new OvBoolTile(engine, QStringLiteral("起始日计为第 1 天"), _state.settings.includeStart, [this](bool on) {
    Utils::playVibration();
    _state.setIncludeStart(on);
    sync();
  });
  _includeStart->setObjectName(QStringLiteral("anniversary_include_start"));
  box->addWidget(_includeStart);
  _reminder = new OvPickerButton(engine, QString(),
                                 {{QStringLiteral("0"), QStringLiteral("不提醒")},
                                  {QStringLiteral("1"), QStringLiteral("当天 09:00")},
                                  {QStringLiteral("2"), QStringLiteral("提前1天及当天 09:00")}},
                                 QString(), [this](const QString& key) {
                                   _state.setReminder(key.toInt());
                                   sync();
                                 });
  _reminder->setObjectName(QStringLiteral("anniversary_reminder_picker"));
  OvPickerButton::Options wide;
  wide.maxWidth = 180;
  wide.menuWidth = 200;
  _reminder->setOptions(wide);
  box->addWidget(optionRow(QStringLiteral("天数提醒"), _reminder));
  auto* line = new QFrame;
  line->setObjectName(QStringLiteral("anniversary_divider"));
  line->setFixedHeight(1);
  box->addWidget(line);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(12, 4, 4, 0);
  auto* headerTitle = new QLabel(QStringLiteral("纪念日期"));
  headerTitle->setObjectName(QStringLiteral("anniversary_nodes_title"));
  headerTitle->setFont(uiFont(14, 600));
  header->addWidget(headerTitle);
  header->addStretch(1);
  _add = new OvButton(engine, OvButton::Kind::text, QStringLiteral("添加"));
  _add->setObjectName(QStringLiteral("anniversary_add_node"));
  connect(_add, &QPushButton::clicked, this, [this] { beginEdit(std::nullopt); });
  header->addWidget(_add);
  box->addLayout(header);

  // The inline node editor.
  _editor = new QWidget;
  auto* editorColumn = new QVBoxLayout(_editor);
  editorColumn->setContentsMargins(12, 4, 12, 4);
  auto* fields = new QHBoxLayout;
  _days = new QLineEdit;
  _days->setObjectName(QStringLiteral("anniversary_days"));
  _days->setPlaceholderText(QStringLiteral("天数"));
  _days->setMaxLength(5);
  _days->setValidator(new QIntValidator(0, 99999, _days));
  styleOvLineEdit(engine, _days);
  _label = new QLineEdit;
  _label->setObjectName(QStringLiteral("anniversary_label"));
  _label->setPlaceholderText(QStringLiteral("名称（可选）"));
  // Twelve characters as typed; the stored label keeps twelve code units.
  limitOvLineEditCharacters(_label, AnniversarySettings::maxLabelLength);
  styleOvLineEdit(engine, _label);
  fields->addWidget(_days, 1);
  fields->addWidget(_label, 2);
  editorColumn->addLayout(fields);
  connect(_days, &QLineEdit::textChanged, this, [this](const QString& t) { _state.daysText = t; });
  connect(_label, &QLineEdit::textChanged, this, [this](const QString& t) { _state.labelText = t; });
  connect(_days, &QLineEdit::returnPressed, _label, qOverload<>(&QWidget::setFocus));
  connect(_label, &QLineEdit::returnPressed, this, &AnniversarySettingsPanel::add);
  _error = new QLabel;
  _error->setObjectName(QStringLiteral("anniversary_node_error"));
  markLiveRegion(_error);  // a refused entry is read out
  editorColumn->addWidget(_error);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  connect(cancel, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    closeEditor();
  });
  _confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("添加"));
  _confirm->setObjectName(QStringLiteral("anniversary_confirm_node"));
  connect(_confirm, &QPushButton::clicked, this, &AnniversarySettingsPanel::add);
  buttons->addWidget(cancel);
  buttons->addWidget(_confirm);
  editorColumn->addLayout(buttons);
  box->addWidget(_editor);

  _nodeRows = new QVBoxLayout;
  _nodeRows->setContentsMargins(0, 0, 0, 0);
  _nodeRows->setSpacing(0);
  box->addLayout(_nodeRows);
  _empty = new QLabel(QStringLiteral("暂无纪念日期"));
  _empty->setContentsMargins(12, 8, 12, 8);
  box->addWidget(_empty);
  column->addWidget(_milestones);
  for (OvBoolTile* tile : {_annual, _enabled, _includeStart}) tile->control()->setActiveColor(_accent);
  themeChanged();
  sync();
}

QWidget* AnniversarySettingsPanel::optionRow(const QString& title, QWidget* trailing) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(12, 6, 12, 6);
  auto* text = new QLabel(title);
  text->setFont(uiFont(15));
  h->addWidget(text);
  h->addStretch(1);
  h->addWidget(trailing);
  return row;
}

void AnniversarySettingsPanel::setSettings(const AnniversarySettings& settings) {
  if (settings == _state.settings) return;
  _state.settings = settings;
  sync();
}

void AnniversarySettingsPanel::setOrigin(const std::optional<DateInfo>& origin) {
  _state.origin = origin;
  rebuildNodes();
}

bool AnniversarySettingsPanel::commitPendingNode() {
  const bool ok = _state.commitPendingNode();
  if (!ok) _days->setFocus();
  sync();
  return ok;
}

void AnniversarySettingsPanel::beginEdit(const std::optional<AnniversaryNode>& node) {
  if (_state._editorOpen && !node) return;
  Utils::playVibration();
  _state._beginEdit(node);
  _days->setText(_state.daysText);
  _label->setText(_state.labelText);
  sync();
  _days->setFocus();
}

void AnniversarySettingsPanel::add() {
  Utils::playVibration();
  if (!_state._add()) _days->setFocus();
  sync();
}

void AnniversarySettingsPanel::closeEditor() {
  if (QWidget* focused = focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  _state._closeEditor();
  sync();
}

void AnniversarySettingsPanel::sync() {
  if (_syncing) return;
  _syncing = true;
  const AnniversarySettings& s = _state.settings;
  _annual->setValue(s.annual);
  if (_annualFooter) _annualFooter->setVisible(s.annual);
  _enabled->setValue(s.enabled);
  _milestones->setVisible(s.enabled);
  const QString preset = _state._selectedPreset();
  _template->setLabel(preset == AnniversarySettingsPanelState::customPreset ? QStringLiteral("自定义") : preset, preset);
  _includeStart->setValue(s.includeStart);
  _reminder->setLabel(AnniversarySettingsPanelState::reminderText(s.reminder), QString::number(s.reminder));
  _add->setEnabled(!_state._editorOpen);
  _editor->setVisible(_state._editorOpen);
  if (!_state._editorOpen) {
    _days->clear();
    _label->clear();
  }
  _confirm->setText(_state._editingDays ? QStringLiteral("确定") : QStringLiteral("添加"));
  _error->setVisible(_state._error.has_value());
  if (const QString error = _state._error.value_or(QString()); error != _error->text()) {
    _error->setText(error);
    _error->setAccessibleName(error);
    if (!error.isEmpty()) announceLiveRegion(_error);
  }
  rebuildNodes();
  _syncing = false;
}

void AnniversarySettingsPanel::rebuildNodes() {
  while (QLayoutItem* item = _nodeRows->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const AnniversarySettings& s = _state.settings;
  _empty->setVisible(s.nodes.isEmpty() && !_state._editorOpen);
  const ColorScheme& c = scheme();
  for (int i = 0; i < s.nodes.size(); ++i) {
    const AnniversaryNode node = s.nodes[i];
    if (i > 0) {
      auto* thin = new QFrame;
      thin->setFixedHeight(1);
      thin->setStyleSheet(QStringLiteral("background:%1;").arg(colorops::css(colorops::at(c.outlineVariant, 0.5))));
      _nodeRows->addWidget(thin);
    }
    auto* row = new anniversary_panel_detail::NodeRow([this, node] { beginEdit(node); });
    row->setObjectName(QStringLiteral("anniversary_node_%1").arg(node.days));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 6, 4, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new OvElidedLabel(node.label, 1);  // one line, cut with "…" at the row's width
    title->setFont(uiFont(15));
    const auto date = _state.nodeDate(node);
    auto* subtitle = new QLabel(date.text);
    subtitle->setFont(uiFont(12));
    subtitle->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(date.error ? c.error : c.onSurfaceVariant)));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    h->addLayout(texts, 1);
    auto* days = new QLabel(QString::number(node.days) + QStringLiteral(" 天"));
    days->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(_accent)));
    h->addWidget(days);
    auto* remove = new QToolButton;
    remove->setAutoRaise(true);
    remove->setIcon(ovIconPixmap(OvIcon::close, 18, c.onSurfaceVariant));
    remove->setToolTip(QStringLiteral("移除") + node.label);
    remove->setObjectName(QStringLiteral("anniversary_remove_%1").arg(node.days));
    connect(remove, &QToolButton::clicked, this, [this, days = node.days] {
      Utils::playVibration();
      _state.removeNode(days);
      sync();
    });
    h->addWidget(remove);
    _nodeRows->addWidget(row);
  }
}

void AnniversarySettingsPanel::themeChanged() {
  const ColorScheme& c = scheme();
  _error->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(c.error)));
  _empty->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(c.onSurfaceVariant)));
  // Said outright: a label in the panel's sheet takes no ink from the page (it was black on the dark card).
  if (auto* title = findChild<QLabel*>(QStringLiteral("anniversary_nodes_title")))
    title->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(c.onSurface)));
  if (auto* line = findChild<QFrame*>(QStringLiteral("anniversary_divider")))
    line->setStyleSheet(QStringLiteral("background:%1;").arg(colorops::css(c.outlineVariant)));
  if (!_syncing) rebuildNodes();
}
