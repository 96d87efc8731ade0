#include "record/ui/record_form.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "app/theme/theme_provider.h"
#include "common/ov_menu.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_segmented_control.h"
#include "engine/engine.h"
#include "picker/tag_item.h"
#include "picker/time_info.h"
#include "picker/ui/date_picker_service.h"
#include "picker/ui/time_picker.h"
#include "record/record_manager.h"
#include "record/record_store_ports.h"
#include "record/record_templates.h"
#include "record/ui/record_dialogs.h"
#include "record/ui/record_ui_common.h"
#include "utils/color_ops.h"

#include <QAbstractTextDocumentLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QIcon recordFormIcon(const QString& name, const QColor& color, double tint = 0) {
  QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  if (tint > 0)
    paintRecordIconTile(p, QRectF(0, 0, 48, 48), name, color, 12, 30, tint);
  else
    paintMaterialIcon(p, name, QRectF(0, 0, 48, 48), 40, color);
  return QIcon(QPixmap::fromImage(img));
}

QWidget* recordFormCard(const ColorScheme& s, QLayout* content) {
  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("recordFormCard"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#recordFormCard{background:%1;border:1px solid %2;border-radius:12px}")
                          .arg(colorops::css(OvPanelColors::tonalCard(s)), colorops::css(OvPanelColors::tonalCardBorder(s))));
  card->setLayout(content);
  return card;
}

}  // namespace

CreateRecordWidget::CreateRecordWidget(Engine& engine, std::optional<RecordItem> record, const RecordFormPresets& presets,
                                       bool showActions, QWidget* parent)
    : OvWidget(engine, parent),
      _records(engine.get<RecordManager>()),
      _state(engine.get<RecordManager>(), std::move(record), presets, DateTime::now(engine.clock())),
      _showActions(showActions) {
  const ColorScheme& s = scheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  // Mode, tag and template.
  auto* tools = new QHBoxLayout;
  tools->setSpacing(8);
  _mode = new OvSegmentedControl(engine,
                                 {OvSegmentedOption{false, QStringLiteral("记录数值"), QStringLiteral("sell_outlined")},
                                  OvSegmentedOption{true, QStringLiteral("打卡模式"), OvIcon::checkCircle}},
                                 _state.isCheckIn(), [this](const QVariant& v) {
                                   _state.chooseCheckIn(v.toBool());
                                   syncFromState();
                                 });
  tools->addWidget(_mode);
  tools->addStretch(1);
  auto* tagButton = new OvButton(engine, OvButton::Kind::outlined, QString());
  tagButton->setElidesText(true);  // a long tag is cut with "…" within its 120 pixels
  _tagButton = tagButton;
  _tagButton->setMaximumWidth(120);
  _tagButton->setObjectName(QStringLiteral("recordFormTag"));
  connect(_tagButton, &QPushButton::clicked, this, [this] { _showTagPicker(); });
  tools->addWidget(_tagButton);
  auto* templateButton = new OvButton(engine, OvButton::Kind::text, QStringLiteral("模板"));
  templateButton->setObjectName(QStringLiteral("recordFormTemplate"));
  // Unavailable, it keeps its look at 35 % opacity (and takes no taps).
  const QColor faded = colorops::at(s.primary, 0.35);
  templateButton->setDisabledColors(std::nullopt, faded);
  QIcon templateIcon;
  templateIcon.addPixmap(recordFormIcon(QStringLiteral("history"), s.primary).pixmap(48, 48), QIcon::Normal);
  templateIcon.addPixmap(recordFormIcon(QStringLiteral("history"), faded).pixmap(48, 48), QIcon::Disabled);
  templateButton->setIcon(templateIcon);
  _templateButton = templateButton;
  connect(_templateButton, &QPushButton::clicked, this, [this] { _openRecordPicker(); });
  tools->addWidget(_templateButton);
  column->addLayout(tools);

  // Name with its icon tile.
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(8);
  _iconTile = new QPushButton;
  _iconTile->setFlat(true);
  _iconTile->setObjectName(QStringLiteral("recordFormIconTile"));
  _iconTile->setFixedSize(24, 24);
  _iconTile->setIconSize(QSize(20, 20));
  _iconTile->setCursor(Qt::PointingHandCursor);
  _iconTile->setToolTip(QStringLiteral("外观设置"));
  connect(_iconTile, &QPushButton::clicked, this, [this] { _openIconColorPicker(); });
  nameRow->addWidget(_iconTile);
  _name = new QLineEdit;
  _name->setObjectName(QStringLiteral("recordFormName"));
  styleOvLineEdit(engine, _name);
  _name->setMinimumHeight(40);
  connect(_name, &QLineEdit::textEdited, this, [this](const QString& t) { onNameEdited(t); });
  connect(_name, &QLineEdit::cursorPositionChanged, this, [this] {
    if (onCanSaveChanged && !_syncing) onCanSaveChanged(_state.canSave());
  });
  nameRow->addWidget(_name, 1);
  column->addLayout(nameRow);
  _nameError = new QLabel(QStringLiteral("请输入名称"));
  _nameError->setStyleSheet(QStringLiteral("color:%1").arg(colorops::css(s.error)));
  _nameError->setFont(uiFont(12));
  _nameError->hide();
  column->addWidget(_nameError);
  _inheritedBanner = new QLabel;
  _inheritedBanner->setObjectName(QStringLiteral("recordFormInherited"));
  _inheritedBanner->setFont(uiFont(12, 500));
  _inheritedBanner->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:8px;padding:6px 10px")
                                      .arg(colorops::css(s.primary), colorops::css(colorops::at(s.primary, 0.08))));
  // The lock stands before the text, which is indented past it.
  _inheritedBanner->setIndent(22);
  auto* bannerRow = new QHBoxLayout(_inheritedBanner);
  bannerRow->setContentsMargins(0, 0, 0, 0);
  auto* lock = new QLabel(_inheritedBanner);
  lock->setObjectName(QStringLiteral("recordFormInheritedLock"));
  lock->setPixmap(ovIconPixmap(QStringLiteral("lock"), 14, s.primary));
  lock->setStyleSheet(QStringLiteral("background:transparent;padding:0"));
  bannerRow->addWidget(lock, 0, Qt::AlignVCenter);
  bannerRow->addStretch(1);
  column->addWidget(_inheritedBanner);

  // Value and unit, 3 : 2.
  auto* valueRow = new QHBoxLayout;
  valueRow->setContentsMargins(10, 6, 10, 6);
  _value = new QLineEdit;
  _value->setObjectName(QStringLiteral("recordFormValue"));
  _value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  _unit = new QLineEdit;
  _unit->setObjectName(QStringLiteral("recordFormUnit"));
  _unit->setPlaceholderText(QStringLiteral("单位（可选）"));
  _value->addAction(recordFormIcon(QStringLiteral("numbers"), s.onSurfaceVariant), QLineEdit::LeadingPosition);
  _unit->addAction(recordFormIcon(QStringLiteral("straighten"), s.onSurfaceVariant), QLineEdit::LeadingPosition);
  for (QLineEdit* e : {_value, _unit}) {
    styleOvLineEdit(engine, e, 8, OvPanelColors::tonalCard(s));
    e->setMinimumHeight(36);
  }
  auto* divider = new QFrame;
  divider->setObjectName(QStringLiteral("recordFormValueDivider"));
  divider->setFixedWidth(1);
  divider->setStyleSheet(QStringLiteral("background:%1").arg(colorops::css(colorops::at(s.outlineVariant, 0.6))));
  valueRow->addWidget(_value, 3);
  valueRow->addWidget(divider);
  valueRow->addWidget(_unit, 2);
  column->addWidget(recordFormCard(s, valueRow));

  // Type (with its quick picks) and description.
  auto* typeCard = new QVBoxLayout;
  typeCard->setContentsMargins(10, 6, 10, 6);
  auto* typeRow = new QHBoxLayout;
  _type = new QLineEdit;
  _type->setObjectName(QStringLiteral("recordFormType"));
  _type->setPlaceholderText(QStringLiteral("类别（可选，例如：户外跑）"));
  styleOvLineEdit(engine, _type, 8, OvPanelColors::tonalCard(s));
  _type->setMinimumHeight(36);
  typeRow->addWidget(_type, 1);
  auto* history = new OvButton(engine, OvButton::Kind::tonal, QStringLiteral("历史"));
  history->setToolTip(QStringLiteral("快选类别"));
  history->setFontSize(12);
  history->setIcon(recordFormIcon(QStringLiteral("history"), s.primary));
  _history = history;
  connect(_history, &QPushButton::clicked, this, [this] {
    QList<ContextMenuItem> items;
    for (const QString& t : _state.historyTypes())
      items << ContextMenuItem{OvIcon::none, std::nullopt, t, [this, t] { _type->setText(t); }};
    ContextMenuHelper::show(this->engine(), this, _history->mapToGlobal(QPoint(0, 36)), {ContextMenuSection{items}});
  });
  typeRow->addWidget(_history);
  typeCard->addLayout(typeRow);
  _desc = new QPlainTextEdit;
  styleOvScrollBars(engine, _desc);
  _desc->setObjectName(QStringLiteral("recordFormDesc"));
  _desc->setPlaceholderText(QStringLiteral("描述（可选）"));
  makeFormTextArea(_desc);
  // From one line it grows with its text up to 120 pixels, then scrolls.
  fitOvTextAreaToLines(_desc, 1, 1000, 0, 120);
  _desc->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;border:none}"));
  setOvFieldInk(_desc, s, colorops::opaque(colorops::over(OvPanelColors::tonalCard(s), s.surface)));
  typeCard->addWidget(_desc);
  column->addWidget(recordFormCard(s, typeCard));

  // Date and time.
  auto* when = new QHBoxLayout;
  when->setContentsMargins(6, 4, 6, 4);
  _dateButton = new OvButton(engine, OvButton::Kind::text, QString());
  _dateButton->setObjectName(QStringLiteral("recordFormDate"));
  _dateButton->setIcon(recordFormIcon(QStringLiteral("calendar_today"), s.primary));
  connect(_dateButton, &QPushButton::clicked, this, [this] { _selectDate(); });
  _timeButton = new OvButton(engine, OvButton::Kind::text, QString());
  _timeButton->setObjectName(QStringLiteral("recordFormTime"));
  _timeButton->setIcon(recordFormIcon(QStringLiteral("access_time"), s.primary));
  connect(_timeButton, &QPushButton::clicked, this, [this] { _selectTime(); });
  when->addWidget(_dateButton, 1);
  when->addWidget(_timeButton, 1);
  column->addWidget(recordFormCard(s, when));

  if (_showActions) {
    auto* actions = new QHBoxLayout;
    if (_state.isEditing()) {
      auto* remove = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("删除"));
      remove->setColors(std::nullopt, s.error);
      remove->setObjectName(QStringLiteral("recordFormDelete"));
      remove->setIcon(recordFormIcon(QStringLiteral("delete_outline"), s.error));
      _delete = remove;
      connect(_delete, &QPushButton::clicked, this, [this] { _deleteRecord(); });
      actions->addWidget(_delete);
    }
    _save = new OvButton(engine, OvButton::Kind::filled, _state.isEditing() ? QStringLiteral("保存") : QStringLiteral("创建"));
    _save->setObjectName(QStringLiteral("recordFormSave"));
    _save->setMinimumHeight(40);
    connect(_save, &QPushButton::clicked, this, [this] { onSave(true); });
    actions->addWidget(_save, 1);
    column->addLayout(actions);
  }
  _value->setText(_state.value);
  _unit->setText(_state.unit);
  _type->setText(_state.type);
  _desc->setPlainText(_state.desc);
  connect(_value, &QLineEdit::textChanged, this, [this](const QString& t) { _state.value = t; });
  connect(_unit, &QLineEdit::textChanged, this, [this](const QString& t) { _state.unit = t; });
  connect(_type, &QLineEdit::textChanged, this, [this](const QString& t) { _state.type = t; });
  connect(_desc, &QPlainTextEdit::textChanged, this, [this] { _state.desc = _desc->toPlainText(); });
  syncFromState();
}

void CreateRecordWidget::showEvent(QShowEvent* event) {
  OvWidget::showEvent(event);
  if (_focusedOnce) return;
  _focusedOnce = true;
  // Here and not in the constructor: a focus set before the form stands in its
  // dialog is left behind in the window it was made in.
  if (!_state.isEditing() && !_state.inherited()) _name->setFocus(Qt::OtherFocusReason);
}

CreateRecordWidget::~CreateRecordWidget() { *_alive = false; }

void CreateRecordWidget::syncFromState() {
  _syncing = true;
  const ColorScheme& s = scheme();
  const bool checkIn = _state.isCheckIn();
  if (_name->text() != _state.name) _name->setText(_state.name);
  if (_unit->text() != _state.unit) _unit->setText(_state.unit);
  if (_type->text() != _state.type) _type->setText(_state.type);
  if (_value->text() != _state.value) _value->setText(_state.value);
  _name->setReadOnly(_state.isEditing() || _state.inherited());
  _name->setPlaceholderText(checkIn ? QStringLiteral("打卡名称，例如：背单词") : QStringLiteral("记录名称，例如：跑步"));
  _value->setPlaceholderText(checkIn ? QStringLiteral("数量（可选）") : QStringLiteral("数值（可选）"));
  _mode->setValue(checkIn);
  _mode->setControlEnabled(_state.canChooseMode());
  _templateButton->setEnabled(_state.canChooseMode());
  _tagButton->setVisible(!_state.inherited());
  const QString tag = _state.tag.trimmed();
  _tagButton->setText(tag.isEmpty() ? QStringLiteral("标签") : tag);
  _tagButton->setIcon(recordFormIcon(tag.isEmpty() ? QStringLiteral("label_outline") : QStringLiteral("label"), s.primary));
  _inheritedBanner->setVisible(_state.inherited());
  _inheritedBanner->setText(QStringLiteral("已继承：") + (checkIn ? QStringLiteral("打卡模式") : QStringLiteral("数值记录")));
  const QColor iconColor = _state.colorValue() == 0 ? s.primary : QColor::fromRgba(quint32(_state.colorValue()));
  _iconTile->setIcon(recordFormIcon(resolveRecordIconData(_state.iconCodePoint()), iconColor, 0.14));
  _history->setVisible(!_state.historyTypes().isEmpty());
  const DateTime& d = _state.selectedDate;
  _dateButton->setText(QString::number(d.year()) + u'/' + QString::number(d.month()) + u'/' + QString::number(d.day()));
  _timeButton->setText(TimeInfo{_state.hour, _state.minute}.toString());
  _syncing = false;
}

void CreateRecordWidget::onNameEdited(const QString& text) {
  if (_syncing) return;
  _state.setName(text);
  _nameError->hide();
  if (onCanSaveChanged) onCanSaveChanged(_state.canSave());
  syncFromState();
}

std::optional<RecordItem> CreateRecordWidget::buildRecord() {
  const auto record = _state.buildRecord();
  _nameError->setVisible(!record);
  return record;
}

void CreateRecordWidget::writeSettings(const QString& name, RecordFormSettingsWrites writes,
                                       std::function<void(QString)> done) {
  // In order: appearance, check-in mode, tag; each awaited.
  auto& records = _records;
  const auto tagStep = [&records, name, writes, done] {
    if (!writes.tag) return done({});
    records.setCategoryTag(name, *writes.tag, [done](const QString& e) { done(e); });
  };
  const auto checkInStep = [&records, name, writes, done, tagStep] {
    if (!writes.isCheckIn) return tagStep();
    records.setCategoryCheckInConfig(name, *writes.isCheckIn, [done, tagStep](const QString& e) {
      if (!e.isEmpty()) return done(e);
      tagStep();
    });
  };
  if (!writes.appearance) return checkInStep();
  records.setCategoryAppearance(name, writes.appearance->first, writes.appearance->second,
                                [done, checkInStep](const QString& e) {
                                  if (!e.isEmpty()) return done(e);
                                  checkInStep();
                                });
}

void CreateRecordWidget::onSave(bool close, std::function<void(bool)> done) {
  const auto finish = [done](bool ok) {
    if (done) done(ok);
  };
  const auto record = buildRecord();
  if (!record || _saving) return finish(false);
  _saving = true;
  const bool editing = _state.isEditing();
  // A tracker without any record before this save gets every setting the form shows.
  const bool newTracker = !editing && !_records.getRecordProfile(record->name);
  const RecordFormSettingsWrites writes = _state.settingsToWrite(newTracker);
  auto alive = _alive;
  QPointer<CreateRecordWidget> self(this);
  Engine* engine = &this->engine();
  const auto failed = [self, engine, finish](const QString& error) {
    if (self) {
      self->_saving = false;
      showRecordError(*engine, self, QStringLiteral("保存失败: ") + error);
    }
    finish(false);
  };
  const auto stored = [self, engine, writes, close, finish, failed, editing](std::optional<RecordItem> r, QString error) {
    if (!error.isEmpty() || !r) return failed(error.isEmpty() ? QStringLiteral("未知错误") : error);
    if (!self) return finish(true);
    self->writeSettings(r->name, writes, [self, close, finish, failed](const QString& e) {
      if (!e.isEmpty()) return failed(e);
      if (!self) return finish(true);
      self->_saving = false;
      if (self->onSaved) self->onSaved();
      if (close && self->closeRoute) self->closeRoute();
      finish(true);
    });
  };
  if (editing)
    _records.update(*record, stored);
  else
    _records.create(*record, stored);
}

void CreateRecordWidget::_deleteRecord() {
  if (!_state.isEditing()) return;
  QPointer<CreateRecordWidget> self(this);
  CommonDialog::confirmDelete(engine(), this, QStringLiteral("确认删除此条记录？此操作不可撤销。"), QStringLiteral("删除记录"),
                              [self](bool ok) {
                                if (!ok || !self) return;
                                const RecordItem record = *self->_state.record();
                                Engine* engine = &self->engine();
                                self->_records.remove(record.id, [self, engine, record](const QString& error) {
                                  if (!error.isEmpty()) return;
                                  if (!self) return;
                                  if (self->onSaved) self->onSaved();
                                  if (self->closeRoute) self->closeRoute();
                                });
                              });
}

void CreateRecordWidget::_openIconColorPicker() {
  QPointer<CreateRecordWidget> self(this);
  showRecordIconColorEditor(engine(), this, _state.colorValue(), _state.iconCodePoint(),
                            [self](qint64 icon, qint64 color, std::function<void()> done) {
                              if (self) {
                                self->_state.chooseAppearance(icon, color);
                                self->syncFromState();
                              }
                              done();
                            });
}

void CreateRecordWidget::_openRecordPicker() {
  if (!_state.canChooseMode()) return;
  QPointer<CreateRecordWidget> self(this);
  showRecordPicker(engine(), this, [self](std::optional<RecordPickerItem> item) {
    if (!item || !self) return;
    self->_state.applyPick(item->name, item->type, item->unit, item->colorValue, item->iconCodePoint);
    self->syncFromState();
    if (self->onCanSaveChanged) self->onCanSaveChanged(self->_state.canSave());
  });
}

void CreateRecordWidget::_showTagPicker() {
  QPointer<CreateRecordWidget> self(this);
  showRecordTagPicker(engine(), this, _records.getAllCategoryTags(), _state.tag.trimmed(), true,
                      [self](const QString& tag, std::function<void()> done) {
                        if (self) {
                          self->_state.chooseTag(tag);
                          self->syncFromState();
                        }
                        done();
                      });
}

void CreateRecordWidget::_selectDate() {
  QPointer<CreateRecordWidget> self(this);
  DatePickerService::showSolar(engine(), this, _state.selectedDate, [self](int y, int m, int d) {
    if (!self) return;
    self->_state.selectedDate = DateTime::local(y, m, d);
    self->syncFromState();
  });
}

void CreateRecordWidget::_selectTime() {
  QPointer<CreateRecordWidget> self(this);
  TimePicker::show(engine(), this, TimeInfo{_state.hour, _state.minute}, [self](const TimeInfo& t) {
    if (!self) return;
    self->_state.hour = t.hour;
    self->_state.minute = t.minute;
    self->syncFromState();
  });
}

void showRecordForm(Engine& engine, QWidget* context, std::optional<RecordItem> record, const RecordFormPresets& presets,
                    std::function<void(bool saved)> done) {
  auto saved = std::make_shared<bool>(false);
  auto* form = new CreateRecordWidget(engine, std::move(record), presets, true);
  form->setFixedWidth(360);
  form->onSaved = [saved] { *saved = true; };
  form->closeRoute = [form] {
    if (auto* dialog = OvModalDialog::of(form)) dialog->closeWith(std::nullopt);
  };
  CommonDialog::ShowOptions options;
  options.width = 420;
  options.titlePadding = 0;
  CommonDialog::show(engine, context, form, options, [saved, done](std::optional<QVariant>) {
    if (done) done(*saved);
  });
}
