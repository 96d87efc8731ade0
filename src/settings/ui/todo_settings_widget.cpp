#include "settings/ui/todo_settings_widget.h"

#include "common/ui/ov_paint.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_ripple.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "picker/ui/tag_item_grid.h"
#include "settings/settings_manager.h"
#include "settings/ui/settings_popup_position.h"
#include "todo/account/todo_account_manager.h"
#include "todo/list/todo_list_item.h"
#include "todo/tag/todo_tag.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_completion_sound.h"
#include "utils/color_ops.h"
#include "utils/json.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace todo_settings_detail {

struct Choice {
  const char* key;
  const char* label;
};
constexpr Choice kTitleLines[] = {{"1", "单行"}, {"2", "两行"}, {"full", "完整"}};
constexpr Choice kSounds[] = {
    {"ding", "叮"}, {"success", "成功"}, {"click", "点击"}, {"correct", "正确"}, {"notification", "通知"}};
constexpr Choice kPriorities[] = {{"__last__", "上次使用"}, {"0", "无"}, {"1", "低"}, {"2", "中"}, {"3", "高"}};

// The Material palette's shade-500 colours the priority flags use.
const QColor kGrey(0xFF9E9E9E);
const QColor kLightBlue(0xFF03A9F4);
const QColor kBlue(0xFF2196F3);
const QColor kRed(0xFFF44336);

OvIcon priorityIcon(const QString& value) {
  if (value == u"__last__") return OvIcon::none;
  return value == u"0" ? OvIcon::flagOutline : OvIcon::flag;
}

// The first row of the tag panel: "上次使用" with a check while it is in force.
class LastUsedRow final : public OvWidget {
 public:
  LastUsedRow(Engine& engine, std::function<bool()> checked, std::function<void()> onTap)
      : OvWidget(engine), _checked(std::move(checked)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("todo_tags_last_used"));
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    _splash = new OvRipple(this);
  }
  [[nodiscard]] bool splashing() const { return _splash->isActive(); }
  // The splash stays inside the panel's rounded top: its top corners only.
  [[nodiscard]] static QPainterPath splashShape(const QRectF& r) { return ovpaint::roundedCornersPath(r, 12, 12, 0, 0); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(uiFont(14));
    p.setPen(scheme().onSurface);
    p.drawText(QRectF(14, 0, width() - 50, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("上次使用"));
    if (_splash->isActive()) _splash->paint(p, splashShape(QRectF(rect())), colorops::at(scheme().onSurface, 0.10));
    if (_checked()) paintOvIcon(p, OvIcon::check, QRectF(width() - 30, (height() - 16) / 2.0, 16, 16), scheme().primary);
    if (showFocusRing()) {
      p.setPen(QPen(colorops::at(scheme().primary, 0.6), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) _splash->press(e->position());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const bool tap = e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    tap ? _splash->release() : _splash->cancel();
    if (tap) _onTap();
  }
  void keyPressEvent(QKeyEvent* e) override {
    const bool press = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (!press || e->modifiers() & ~Qt::KeypadModifier) return OvWidget::keyPressEvent(e);
    if (!e->isAutoRepeat()) _onTap();
  }

 private:
  std::function<bool()> _checked;
  std::function<void()> _onTap;
  OvRipple* _splash = nullptr;
};

// The thin line between "上次使用" and the tags: 8 high, 0.5 thick, 10 in from either side.
class TagsDivider final : public OvWidget {
 public:
  explicit TagsDivider(Engine& engine) : OvWidget(engine) {
    setObjectName(QStringLiteral("todo_tags_divider"));
    setFixedHeight(8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(10, (height() - 0.5) / 2, width() - 20, 0.5), scheme().outlineVariant);
  }
};

// The full-window layer under the tag panel: a tap on it, or Escape, closes
// both. Tab walks the panel's rows and stays inside it.
class TagsOverlayLayer final : public QWidget {
 public:
  TagsOverlayLayer(QWidget* window, std::function<void()> onEscape) : QWidget(window) {
    setObjectName(QStringLiteral("todo_tags_overlay"));
    setGeometry(window->rect());
    // Whichever of the panel's rows has the keys.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, this, [onEscape = std::move(onEscape)] {
      if (onEscape) onEscape();
    });
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    deleteLater();
  }
  bool focusNextPrevChild(bool next) override {
    QList<QWidget*> stops;
    for (QWidget* w : findChildren<QWidget*>())
      if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(this) && w->isEnabled()) stops << w;
    if (stops.isEmpty()) return false;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : stops.size() - 1)) % stops.size();
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }

};

}  // namespace todo_settings_detail

namespace tsd = todo_settings_detail;

// ---- Tag panel ------------------------------------------------------------------------------------

TagsPickerOverlayWidget::TagsPickerOverlayWidget(Engine& engine, const QList<TodoTag>& tags, QStringList selectedTagIds,
                                                 bool isLastUsed, std::function<void(const QStringList&)> onChanged,
                                                 std::function<void()> onSelectLastUsed, QWidget* parent)
    : OvWidget(engine, parent),
      _selected(std::move(selectedTagIds)),
      _isLastUsed(isLastUsed),
      _onChanged(std::move(onChanged)),
      _onSelectLastUsed(std::move(onSelectLastUsed)) {
  setObjectName(QStringLiteral("todo_tags_panel"));
  setFixedWidth(panelWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 6, 0, 6);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _lastUsedRow = new tsd::LastUsedRow(engine, [this] { return _isLastUsed; }, [this] { selectLastUsed(); });
  column->addWidget(_lastUsedRow);
  if (tags.isEmpty()) {
    auto* empty = new QLabel(QStringLiteral("暂无标签"));
    empty->setObjectName(QStringLiteral("todo_tags_empty"));
    empty->setFont(uiFont(13));
    QPalette pal = empty->palette();
    pal.setColor(QPalette::WindowText, colorops::at(scheme().onSurface, 0.45));
    empty->setPalette(pal);
    empty->setContentsMargins(14, 6, 14, 10);
    column->addWidget(empty);
  } else {
    column->addWidget(new tsd::TagsDivider(engine));
    std::vector<TagItemPtr> items;
    for (const auto& t : tags)
      items.push_back(makeTagItem(t.name, {.id = t.id, .color = QColor::fromRgba(t.color)}));
    TagItemGrid::Config config;
    config.columns = 3;
    config.spacing = 6;
    config.runSpacing = 6;
    config.showColor = true;
    config.textAlign = Qt::AlignCenter;
    config.onTap = [this](const TagItemPtr& item) { toggle(item->id()); };
    config.keys = true;
    _grid = new TagItemGrid(engine, std::move(items), config);
    auto* gridBox = new QWidget;
    auto* gridLayout = new QVBoxLayout(gridBox);
    gridLayout->setContentsMargins(10, 4, 10, 8);
    gridLayout->addWidget(_grid);
    column->addWidget(gridBox);
  }
  column->addStretch(1);
  QScrollArea* scroll = makeSettingsScroll(engine, content);
  outer->addWidget(scroll);
  refreshMarks();
  const int natural = content->sizeHint().height() + 12 +
                      (_grid ? _grid->heightForWidth(panelWidth - 20) - _grid->sizeHint().height() : 0);
  setFixedHeight(std::clamp(natural, 60, panelMaxHeight));
}

void TagsPickerOverlayWidget::refreshMarks() {
  if (_grid) {
    for (const auto& item : _grid->items()) item->select = _selected.contains(item->id());
    _grid->update();
  }
  _lastUsedRow->update();
}

void TagsPickerOverlayWidget::toggle(const QString& tagId) {
  _isLastUsed = false;
  if (_selected.contains(tagId))
    _selected.removeAll(tagId);
  else
    _selected << tagId;
  refreshMarks();
  if (_onChanged) _onChanged(_selected);
}

void TagsPickerOverlayWidget::selectLastUsed() {
  if (_onSelectLastUsed) _onSelectLastUsed();
}

void TagsPickerOverlayWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, scheme().surfaceContainerHighest.isValid() ? scheme().surfaceContainerHighest : scheme().surface);
  p.setPen(QPen(colorops::at(scheme().outlineVariant, 0.6), 1));
  p.drawPath(path);
}

// ---- Section --------------------------------------------------------------------------------------

TodoSettingsWidget::TodoSettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent)
    : OvWidget(engine, parent) {
  const auto& s = engine.get<SettingsManager>();
  _completionSoundEnabled = s.get(Setting::todoCompletionSoundEnabled);
  _completionSound = s.get(Setting::todoCompletionSound);
  _expandSubtasks = s.get(Setting::todoExpandSubtasksDefault);
  _titleLines = s.get(Setting::todoItemTitleLines);
  _priorityMode = s.get(Setting::formPriorityMode);
  _tagsMode = s.get(Setting::formTagsMode);
  _listMode = s.get(Setting::formListMode);
  _rows = makeSettingsSectionRows(engine, this, isStandalonePage);
  rebuild();
}

TodoSettingsWidget::~TodoSettingsWidget() { closeTagsOverlay(); }

QStringList TodoSettingsWidget::rowTitles() const { return settingRowTitles(_rows); }
QWidget* TodoSettingsWidget::row(const QString& title) const { return settingRowTitled(_rows, title); }

QString TodoSettingsWidget::_priorityLabel(const QString& value) {
  for (const auto& c : tsd::kPriorities)
    if (value == QLatin1String(c.key)) return QString::fromUtf8(c.label);
  return QStringLiteral("上次使用");
}

QColor TodoSettingsWidget::_priorityIconColor(const QString& value) {
  if (value == u"3") return tsd::kRed;
  if (value == u"2") return tsd::kBlue;
  if (value == u"1") return tsd::kLightBlue;
  return tsd::kGrey;
}

QString TodoSettingsWidget::titleLinesLabel(const QString& value) {
  if (value == u"1") return QStringLiteral("单行");
  if (value == u"2") return QStringLiteral("两行");
  return QStringLiteral("完整");
}

QString TodoSettingsWidget::soundLabel(const QString& value) {
  for (const auto& c : tsd::kSounds)
    if (value == QLatin1String(c.key)) return QString::fromUtf8(c.label);
  return QStringLiteral("叮");
}

QStringList TodoSettingsWidget::decodeTagIds(const QString& value) {
  if (value.isEmpty() || value == u"__last__" || value == u"default") return {};
  const Json decoded = Json::parse(json::toStd(value), nullptr, false);
  if (!decoded.is_array()) return {};
  QStringList ids;
  for (const auto& v : decoded) {
    if (!v.is_string()) return {};
    ids << json::toQ(v.get<std::string>());
  }
  return ids;
}

QString TodoSettingsWidget::_tagsLabel(const QString& value) const {
  if (value == u"__last__") return QStringLiteral("上次使用");
  const QStringList ids = decodeTagIds(value);
  if (ids.isEmpty()) return QStringLiteral("不保留");
  const QList<TodoTag> tags = engine().get<TodoTagManager>().getAllTags();
  QStringList names;
  for (const QString& id : ids) {
    auto it = std::find_if(tags.begin(), tags.end(), [&](const TodoTag& t) { return t.id == id; });
    names << (it != tags.end() ? it->name : id);
  }
  return names.join(QStringLiteral(", "));
}

QString TodoSettingsWidget::_listLabel(const QString& value) const {
  if (value == u"__last__") return QStringLiteral("上次使用");
  if (!value.isEmpty())
    for (const auto& list : engine().get<TodoAccountManager>().getAllLists())
      if (list.id == value) return list.name;
  return QStringLiteral("默认清单");
}

std::optional<QColor> TodoSettingsWidget::_listColor(const QString& value) const {
  if (value.isEmpty() || value == u"__last__") return std::nullopt;
  for (const auto& list : engine().get<TodoAccountManager>().getAllLists())
    if (list.id == value) return QColor::fromRgba(list.color);
  return std::nullopt;
}

QPoint TodoSettingsWidget::tagsPanelPosition(QSize window, QPoint tap) {
  return settingsPopupPosition(window, tap, {TagsPickerOverlayWidget::panelWidth, TagsPickerOverlayWidget::panelMaxHeight});
}

void TodoSettingsWidget::rebuild() {
  clearSettingRows(_rows);
  Engine& e = engine();
  const SettingRowStyle divided{.showDivider = true};
  auto add = [&](QWidget* row, const QString& title) {
    row->setAccessibleDescription(title);
    _rows->addWidget(row);
  };
  auto option = [&](const QString& title, const QString& subtitle, QWidget* control, SettingRowStyle style = {
                                                                                         .showDivider = true}) {
    add(new SettingOptionTile(e, title, subtitle, control, {}, style), title);
  };
  auto items = [](const auto& choices) {
    QList<OvPickerItem> out;
    for (const auto& c : choices) out << OvPickerItem{QString::fromLatin1(c.key), QString::fromUtf8(c.label)};
    return out;
  };

  add(new SettingSwitchTile(e, QStringLiteral("默认展开子任务"), QStringLiteral("列表加载时自动展开包含子任务的待办"),
                            _expandSubtasks, [this](bool v) { setExpandSubtasks(v); }, divided),
      QStringLiteral("默认展开子任务"));
  add(new SettingSwitchTile(e, QStringLiteral("完成提示音"), QStringLiteral("勾选待办时播放提示音"),
                            _completionSoundEnabled, [this](bool v) { setCompletionSound(v); }, divided),
      QStringLiteral("完成提示音"));
  option(QStringLiteral("标题显示行数"), QStringLiteral("列表中每条待办标题的最大显示行数"),
         makeSettingPicker(e, titleLinesLabel(_titleLines), items(tsd::kTitleLines), _titleLines,
                           [this](const QString& v) { chooseTitleLines(v); }));
  option(QStringLiteral("提示音样式"), QStringLiteral("选择完成音效"),
         makeSettingPicker(e, soundLabel(_completionSound), items(tsd::kSounds), _completionSound,
                           [this](const QString& v) { chooseSound(v); }));

  QList<OvPickerItem> priorities;
  for (const auto& c : tsd::kPriorities) {
    const QString key = QString::fromLatin1(c.key);
    priorities << OvPickerItem{key, QString::fromUtf8(c.label), tsd::priorityIcon(key), _priorityIconColor(key)};
  }
  auto* priority = makeSettingPicker(e, _priorityLabel(_priorityMode), priorities, _priorityMode,
                                     [this](const QString& v) { choosePriority(v); });
  OvPickerButton::Options priorityOptions;
  priorityOptions.icon = tsd::priorityIcon(_priorityMode);
  priorityOptions.iconColor = _priorityIconColor(_priorityMode);
  priority->setOptions(priorityOptions);
  option(QStringLiteral("待办优先级"), QStringLiteral("新建待办时的默认优先级"), priority);

  auto* tags = new OvPickerButton(e, _tagsLabel(_tagsMode), {}, {}, {});
  tags->setObjectName(QStringLiteral("todo_tags_button"));
  _tagsButton = tags;
  OvPickerButton::Options tagOptions;
  tagOptions.minWidth = 70;
  tagOptions.maxWidth = 160;
  tags->setOptions(tagOptions);
  tags->setOnTapDown([this](QPoint globalPos) {
    if (QWidget* w = window()) _showTagsPickerOverlay(w->mapFromGlobal(globalPos));
  });
  option(QStringLiteral("待办标签"), QStringLiteral("新建待办时的默认标签"), tags);

  QList<OvPickerItem> lists{{QStringLiteral("__last__"), QStringLiteral("上次使用")}};
  for (const auto& list : e.get<TodoAccountManager>().getAllLists())
    lists << OvPickerItem{list.id, list.name, OvIcon::circle, QColor::fromRgba(list.color)};
  auto* listButton = makeSettingPicker(e, _listLabel(_listMode), lists, _listMode,
                                       [this](const QString& v) { chooseList(v); }, 140, 180);
  OvPickerButton::Options listOptions;
  listOptions.menuWidth = 180;
  listOptions.minWidth = 70;
  listOptions.dotColor = _listColor(_listMode);
  listButton->setOptions(listOptions);
  option(QStringLiteral("待办清单"), QStringLiteral("新建待办时的默认清单"), listButton, {});
  _rows->addStretch(1);
}

// Values read when used: the store's debounced save alone.
void TodoSettingsWidget::setExpandSubtasks(bool value) {
  auto& s = engine().get<SettingsManager>();
  _expandSubtasks = value;
  s.set(Setting::todoExpandSubtasksDefault, value);
  rebuild();
}

void TodoSettingsWidget::setCompletionSound(bool value) {
  auto& s = engine().get<SettingsManager>();
  _completionSoundEnabled = value;
  s.set(Setting::todoCompletionSoundEnabled, value);
  if (value) engine().get<TodoCompletionSound>().play(true);
  rebuild();
}

// Open lists re-lay their rows at once: the one row of the section that notifies.
void TodoSettingsWidget::chooseTitleLines(const QString& value) {
  auto& s = engine().get<SettingsManager>();
  _titleLines = value;
  s.set(Setting::todoItemTitleLines, value);
  rebuild();
}

void TodoSettingsWidget::chooseSound(const QString& value) {
  auto& s = engine().get<SettingsManager>();
  _completionSound = value;
  s.set(Setting::todoCompletionSound, value);
  // A sample plays whatever the switch says.
  if (value != u"none") engine().get<TodoCompletionSound>().play(true);
  rebuild();
}

void TodoSettingsWidget::choosePriority(const QString& value) {
  auto& s = engine().get<SettingsManager>();
  _priorityMode = value;
  s.set(Setting::formPriorityMode, value);
  rebuild();
}

void TodoSettingsWidget::chooseList(const QString& value) {
  auto& s = engine().get<SettingsManager>();
  _listMode = value;
  s.set(Setting::formListMode, value);
  rebuild();
}

void TodoSettingsWidget::storeTags(const QString& value) {
  auto& s = engine().get<SettingsManager>();
  _tagsMode = value;
  s.set(Setting::formTagsMode, value);
  rebuild();
}

void TodoSettingsWidget::_showTagsPickerOverlay(QPoint windowPos) {
  closeTagsOverlay();
  QWidget* win = window();
  if (!win) return;
  QPointer<TodoSettingsWidget> self(this);
  // Escape closes the panel and gives the keys back to the tags button.
  auto* layer = new tsd::TagsOverlayLayer(win, [self] {
    if (!self) return;
    self->closeTagsOverlay();
    if (self->_tagsButton) self->_tagsButton->setFocus(Qt::TabFocusReason);
  });
  _overlayLayer = layer;
  auto* panel = new TagsPickerOverlayWidget(
      engine(), engine().get<TodoTagManager>().getAllTags(), decodeTagIds(_tagsMode), _tagsMode == u"__last__",
      [self](const QStringList& ids) {
        if (!self) return;
        // An empty selection means "no preset tags", never an empty array.
        Json array = Json::array();
        for (const QString& id : ids) array.push_back(json::toStd(id));
        self->storeTags(ids.isEmpty() ? QStringLiteral("default") : json::toQ(array.dump()));
      },
      [self] {
        if (!self) return;
        self->closeTagsOverlay();
        self->storeTags(QStringLiteral("__last__"));
      },
      layer);
  panel->move(tagsPanelPosition(win->size(), windowPos));
  layer->show();
  layer->raise();
  // The keys go into the panel, to its first row.
  if (auto* first = panel->findChild<QWidget*>(QStringLiteral("todo_tags_last_used"))) first->setFocus(Qt::TabFocusReason);
}

TagsPickerOverlayWidget* TodoSettingsWidget::tagsOverlay() const {
  return _overlayLayer ? _overlayLayer->findChild<TagsPickerOverlayWidget*>() : nullptr;
}

void TodoSettingsWidget::closeTagsOverlay() {
  if (_overlayLayer) {
    _overlayLayer->hide();
    _overlayLayer->deleteLater();
    _overlayLayer.clear();
  }
}
