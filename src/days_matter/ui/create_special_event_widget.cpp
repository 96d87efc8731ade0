#include "days_matter/ui/create_special_event_widget.h"

#include "common/ui/ov_tap_row.h"

#include "calendar/event/event_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_side_scroll_area.h"
#include "common/ui/single_line_title_field.h"
#include "days_matter/special_event_cover.h"
#include "days_matter/ui/anniversary_settings_panel.h"
#include "days_matter/ui/countdown_repeat_panel.h"
#include "days_matter/ui/special_event_cover_cache.h"
#include "engine/engine.h"
#include "picker/calendar/reminder_picker_model.h"
#include "picker/ui/calendar/event_reminder_picker.h"
#include "picker/ui/date_picker.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>

namespace special_editor_detail {

QString typeIcon(SpecialEventType type) {
  switch (type) {
    case SpecialEventType::birthday: return QStringLiteral("cake_outlined");
    case SpecialEventType::anniversary: return QStringLiteral("favorite_border");
    case SpecialEventType::countdown: return QStringLiteral("timer_outlined");
    case SpecialEventType::none: break;
  }
  return QStringLiteral("star_outline");
}

// One cover choice: the picture (or the accent gradient for "简洁") with its name.
class CoverTile final : public QAbstractButton {
 public:
  CoverTile(Engine& engine, std::optional<SpecialEventCoverPreset> cover, QString name, QColor accent)
      : _engine(engine), _cover(std::move(cover)), _name(std::move(name)), _accent(std::move(accent)) {
    setFixedSize(92, 62);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_name);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    p.save();
    p.setClipPath(path);
    if (!_cover) {
      QLinearGradient g(r.topLeft(), r.bottomRight());
      g.setColorAt(0, _accent);
      g.setColorAt(1, colorops::at(_accent, 0.72));
      p.fillRect(r, g);
    } else {
      const QImage picture = _engine.get<SpecialEventCoverCache>().picture(*_cover, 280);
      if (!picture.isNull()) {
        const QSizeF scaled = QSizeF(picture.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        double x = r.left() + (r.width() - scaled.width()) / 2;
        if (_cover->alignment == CoverAlignment::topLeft) x = r.left();
        if (_cover->alignment == CoverAlignment::topRight) x = r.right() - scaled.width();
        const double y = _cover->alignment == CoverAlignment::center ? r.top() + (r.height() - scaled.height()) / 2 : r.top();
        p.drawImage(QRectF(QPointF(x, y), scaled), picture);
      }
      QLinearGradient shade(r.topLeft(), r.bottomLeft());
      shade.setColorAt(0, Qt::transparent);
      shade.setColorAt(1, QColor(0, 0, 0, int(0.58 * 255)));
      p.fillRect(r, shade);
    }
    QFont font = _engine.get<ThemeProvider>().font(10.5, 500);
    p.setFont(font);
    p.setPen(Qt::white);
    const QRectF text = r.adjusted(6, 0, -6, -4);
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, QFontMetricsF(font).elidedText(_name, Qt::ElideRight, text.width()));
    p.restore();
    const ColorScheme& c = _engine.get<ThemeProvider>().scheme();
    if (isChecked()) {
      p.setPen(QPen(_accent, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(r, 10, 10);
      const QRectF mark(r.right() - 22, r.top() + 4, 18, 18);
      p.setPen(Qt::NoPen);
      p.setBrush(_accent);
      p.drawEllipse(mark);
      paintOvIcon(p, OvIcon::check, mark.adjusted(3, 3, -3, -3), Qt::white);
    } else {
      p.setPen(QPen(c.outlineVariant, 0.8));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(r, 10, 10);
    }
  }

 private:
  Engine& _engine;
  std::optional<SpecialEventCoverPreset> _cover;
  QString _name;
  QColor _accent;
};

QLabel* mutedLabel(const QString& text, const ColorScheme& c, const QFont& font) {
  auto* l = new QLabel(text);
  l->setFont(font);
  l->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(c.onSurfaceVariant)));
  return l;
}

}  // namespace special_editor_detail

QColor CreateSpecialEventWidget::typeColor(SpecialEventType type) {
  switch (type) {
    case SpecialEventType::birthday: return QColor(0xFFE91E63u);
    case SpecialEventType::anniversary: return QColor(0xFFEF5350u);
    case SpecialEventType::countdown: return QColor(0xFF009688u);
    case SpecialEventType::none: break;
  }
  return {};
}

CreateSpecialEventWidget::CreateSpecialEventWidget(Engine& engine, EventManager& store,
                                                   CreateSpecialEventWidgetState::Inputs inputs, QWidget* parent)
    : OvWidget(engine, parent) {
  _state = std::make_unique<CreateSpecialEventWidgetState>(engine, store, std::move(inputs), hooks());
  const SpecialEventType type = _state->_type;
  _accent = typeColor(type).isValid() ? typeColor(type) : scheme().primary;
  setObjectName(QStringLiteral("create_special_event_widget"));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 12);
  column->setSpacing(12);
  _card = new QWidget;
  _card->setObjectName(QStringLiteral("special_event_card"));
  auto* card = new QVBoxLayout(_card);
  card->setContentsMargins(4, 6, 4, 10);
  card->setSpacing(4);
  card->addWidget(buildNameRow());
  card->addWidget(buildDateRow());
  card->addWidget(buildCoverPicker());
  if (type != SpecialEventType::anniversary) card->addWidget(buildReminderRow());
  if (type == SpecialEventType::anniversary) {
    // The yearly reminder row sits in the milestone panel, under its yearly switch.
    auto* footer = new QWidget;
    auto* h = new QHBoxLayout(footer);
    h->setContentsMargins(12, 4, 12, 4);
    auto* title = new QLabel(QStringLiteral("周年提醒"));
    title->setObjectName(QStringLiteral("anniversary_reminder_title"));
    title->setFont(uiFont(15));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(scheme().onSurface)));
    h->addWidget(title);
    h->addStretch(1);
    _anniversaryReminder = new OvPickerButton(engine, _state->anniversaryReminderText(), {}, QString(), {});
    OvPickerButton::Options o;
    o.minWidth = 160;
    o.maxWidth = 160;
    _anniversaryReminder->setOptions(o);
    _anniversaryReminder->setObjectName(QStringLiteral("anniversary_reminder_button"));
    _anniversaryReminder->setOnTapDown([this](QPoint) {
      Utils::playVibration();
      openReminderPicker(false);
    });
    h->addWidget(_anniversaryReminder);
    _anniversary = new AnniversarySettingsPanel(engine, _state->_anniversarySettings, _state->_date, footer, _accent,
                                                [this](const AnniversarySettings& s) {
                                                  _state->setAnniversarySettings(s);
                                                  syncDate();
                                                });
    card->addWidget(_anniversary);
  }
  if (type == SpecialEventType::countdown) {
    _repeat = new CountdownRepeatPanel(engine, *_state, _accent);
    connect(_repeat, &CountdownRepeatPanel::changed, this, &CreateSpecialEventWidget::syncDate);
    card->addWidget(_repeat);
  }
  if (type == SpecialEventType::birthday) {
    _noYear = new OvBoolTile(engine, QStringLiteral("不知道出生年份"), _state->_noYear, [this](bool on) {
      _state->setNoYear(on);
      _noYear->setValue(on);
      syncDate();
    });
    _noYear->setSubtitle(QStringLiteral("开启后仅记录月日，不参与年龄计算"));
    _noYear->control()->setActiveColor(_accent);
    _noYear->setObjectName(QStringLiteral("special_event_no_year"));
    card->addWidget(_noYear);
  }
  column->addWidget(_card);
  _save = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("保存") + _state->typeName());
  _save->setObjectName(QStringLiteral("special_event_save"));
  _save->setColors(_accent, Qt::white);
  _save->setMinimumHeight(44);
  connect(_save, &QPushButton::clicked, this, [this] { onSave(); });
  column->addWidget(_save);
  column->addStretch(1);
  syncDate();
  syncReminders();
  syncCovers();
}

CreateSpecialEventWidget::~CreateSpecialEventWidget() = default;

CreateSpecialEventWidgetState::Hooks CreateSpecialEventWidget::hooks() {
  CreateSpecialEventWidgetState::Hooks h;
  QPointer<CreateSpecialEventWidget> self(this);
  h.toast = [self](const QString& message) {
    if (self) self->engine().get<AdaptiveOperationFeedback>().show(self, message);
  };
  h.close = [self] {
    if (!self) return;
    if (auto* dialog = OvModalDialog::of(self)) dialog->closeWith(QVariant(true));
  };
  h.commitPendingNode = [self] { return !self || !self->_anniversary || self->_anniversary->commitPendingNode(); };
  return h;
}

void CreateSpecialEventWidget::onSave(bool close, std::function<void(bool)> done) {
  Utils::playVibration();
  QPointer<CreateSpecialEventWidget> self(this);
  _state->onSave(close, [self, done = std::move(done)](bool ok) {
    if (ok && self && self->onCommitted) self->onCommitted();
    if (done) done(ok);
  });
}

QWidget* CreateSpecialEventWidget::buildNameRow() {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(12, 6, 12, 6);
  auto* icon = new QLabel;
  icon->setPixmap(ovIconPixmap(OvIconSource(special_editor_detail::typeIcon(_state->_type)), 22, _accent));
  h->addWidget(icon);
  _title = new QLineEdit(_state->_title);
  _title->setObjectName(QStringLiteral("special_event_title"));
  _title->setPlaceholderText(CreateSpecialEventWidgetState::titleHint(_state->_type));
  _title->setFont(uiFont(16));
  _title->setFrame(false);
  _title->setStyleSheet(QStringLiteral("background:transparent;"));
  connect(_title, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Titles stay on one line (a pasted line break becomes a blank).
    if (flattenTitleField(_title)) return;
    _state->setTitle(text);
  });
  h->addWidget(_title, 1);
  return row;
}

QWidget* CreateSpecialEventWidget::buildDateRow() {
  _dateRow = new OvTapRow([this] { pickDate(); });
  _dateRow->setObjectName(QStringLiteral("special_event_date_row"));
  auto* h = new QHBoxLayout(_dateRow);
  h->setContentsMargins(12, 8, 12, 8);
  auto* icon = new QLabel;
  icon->setPixmap(ovIconPixmap(OvIconSource(QStringLiteral("calendar_today")), 20, _accent));
  h->addWidget(icon);
  _dateText = new QLabel;
  _dateText->setObjectName(QStringLiteral("special_event_date_text"));
  _dateText->setWordWrap(true);
  _dateText->setFont(uiFont(15));
  h->addWidget(_dateText, 1);
  _badge = new QLabel;
  _badge->setObjectName(QStringLiteral("special_event_badge"));
  _badge->setFont(uiFont(12, 600));
  _badge->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:10px;padding:2px 8px;")
                            .arg(colorops::css(_accent), colorops::css(colorops::at(_accent, 0.12))));
  h->addWidget(_badge);
  _chevron = new QLabel;
  _chevron->setPixmap(ovIconPixmap(OvIcon::chevronRight, 18, scheme().onSurfaceVariant));
  h->addWidget(_chevron);
  return _dateRow;
}

QWidget* CreateSpecialEventWidget::buildCoverPicker() {
  using namespace special_editor_detail;
  auto* box = new QWidget;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(12, 8, 12, 8);
  v->setSpacing(8);
  auto* header = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(ovIconPixmap(OvIconSource(QStringLiteral("image_outlined")), 18, _accent));
  header->addWidget(icon);
  auto* title = new QLabel(QStringLiteral("详情封面"));
  title->setFont(uiFont(15));
  header->addWidget(title);
  header->addStretch(1);
  v->addLayout(header);
  auto* strip = new QWidget;
  auto* tiles = new QHBoxLayout(strip);
  tiles->setContentsMargins(0, 0, 0, 0);
  tiles->setSpacing(8);
  auto addTile = [&](const QString& key, std::optional<SpecialEventCoverPreset> cover, const QString& name) {
    auto* tile = new CoverTile(engine(), std::move(cover), name, _accent);
    tile->setObjectName(QStringLiteral("special_event_cover_option_") + key);
    tile->setProperty("coverKey", key);
    connect(tile, &QAbstractButton::clicked, this, [this, key] {
      Utils::playVibration();
      _state->_coverPresetKey = key;
      syncCovers();
    });
    tiles->addWidget(tile);
    _coverTiles << tile;
  };
  addTile(QString::fromUtf16(SpecialEventCovers::noneKey), std::nullopt, QStringLiteral("简洁"));
  for (const SpecialEventCoverPreset& cover : specialEventCoversForType(_state->_type)) addTile(cover.key, cover, cover.name);
  tiles->addStretch(1);
  // Wider than the editor: a plain wheel turn moves the covers sideways, and
  // the edge buttons page them.
  auto* scroll = new OvSideScrollArea;
  scroll->setObjectName(QStringLiteral("special_event_covers"));
  scroll->setWidget(strip);
  scroll->setFixedHeight(62 + 12);
  scroll->viewport()->setAutoFillBackground(false);
  strip->setAutoFillBackground(false);
  scroll->setEdgeButtons(true);
  v->addWidget(scroll);
  return box;
}

QWidget* CreateSpecialEventWidget::coverTile(const QString& key) const {
  for (QWidget* tile : _coverTiles)
    if (tile->property("coverKey").toString() == key) return tile;
  return nullptr;
}

QWidget* CreateSpecialEventWidget::buildReminderRow() {
  _reminderRow = new OvTapRow([this] { openReminderPicker(); });
  _reminderRow->setObjectName(QStringLiteral("special_event_reminder_row"));
  auto* h = new QHBoxLayout(_reminderRow);
  h->setContentsMargins(12, 8, 12, 8);
  auto* icon = new QLabel;
  icon->setPixmap(ovIconPixmap(OvIconSource(QStringLiteral("notifications_outlined")), 20, _accent));
  h->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* title = new QLabel(QStringLiteral("提醒"));
  title->setFont(uiFont(15));
  texts->addWidget(title);
  _reminderChips = new QHBoxLayout;
  _reminderChips->setSpacing(6);
  texts->addLayout(_reminderChips);
  h->addLayout(texts, 1);
  auto* chevron = new QLabel;
  chevron->setPixmap(ovIconPixmap(OvIcon::chevronRight, 18, scheme().onSurfaceVariant));
  h->addWidget(chevron);
  return _reminderRow;
}

void CreateSpecialEventWidget::syncDate() {
  _dateText->setText(_state->dateRowText());
  _dateText->setStyleSheet(QStringLiteral("color:%1;").arg(
      colorops::css(_state->_date ? scheme().onSurface : scheme().onSurfaceVariant)));
  const auto badge = _state->_getInfoBadge();
  _badge->setVisible(badge.has_value());
  _badge->setText(badge.value_or(QString()));
  _chevron->setVisible(!badge);
  if (_anniversary) _anniversary->setOrigin(_state->_date);
}

void CreateSpecialEventWidget::syncReminders() {
  if (_anniversaryReminder) _anniversaryReminder->setLabel(_state->anniversaryReminderText(), QString());
  if (!_reminderChips) return;
  while (QLayoutItem* item = _reminderChips->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const QStringList texts = _state->reminderChipTexts();
  const ColorScheme& c = scheme();
  if (texts.isEmpty()) _reminderChips->addWidget(special_editor_detail::mutedLabel(QStringLiteral("无提醒"), c, uiFont(12)));
  for (const QString& text : texts) {
    auto* chip = new QLabel(text);
    chip->setFont(uiFont(12));
    chip->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:8px;padding:2px 8px;")
                            .arg(colorops::css(_accent), colorops::css(colorops::at(_accent, 0.10))));
    _reminderChips->addWidget(chip);
  }
  _reminderChips->addStretch(1);
}

void CreateSpecialEventWidget::syncCovers() {
  for (QWidget* tile : _coverTiles) {
    auto* button = static_cast<QAbstractButton*>(tile);
    button->setChecked(tile->property("coverKey").toString() == _state->_coverPresetKey);
    button->update();
  }
}

void CreateSpecialEventWidget::pickDate() {
  Utils::playVibration();
  QPointer<CreateSpecialEventWidget> self(this);
  DatePicker::show(
      engine(), this, _state->pickerInitialDate(),
      [self](const DateInfo& picked) {
        if (!self || !self->_state->pickDate(picked)) return;
        if (self->_repeat) self->_repeat->sync();
        self->syncDate();
      },
      PickerDateType::all, _state->pickerMonthDayOnly() ? PickerFormatType::md : PickerFormatType::ymd);
}

void CreateSpecialEventWidget::openReminderPicker(bool vibrate) {
  if (vibrate) Utils::playVibration();
  QPointer<CreateSpecialEventWidget> self(this);
  ReminderPicker::showMulti(
      engine(), this, _state->remindersForPicker(),
      [self](QList<EventReminder> picked) {
        if (!self) return;
        self->_state->setRemindersFromPicker(picked);
        self->syncReminders();
      },
      ReminderPickerType::fullDay);
}

void CreateSpecialEventWidget::showEvent(QShowEvent* event) {
  OvWidget::showEvent(event);
  // A new special day starts in its name field.
  if (!_focusedOnce && !_state->_isEdit()) _title->setFocus();
  _focusedOnce = true;
}

void CreateSpecialEventWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& c = scheme();
  p.setPen(Qt::NoPen);
  p.setBrush(c.isDark() ? c.surfaceContainerLow : c.surfaceContainerLowest);
  p.drawRoundedRect(QRectF(_card->geometry()), 14, 14);
}
