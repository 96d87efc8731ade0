#include "entry_editor/ui/create_event_widget.h"

#include "accounts/kinds/calendar_kind_facts.h"
#include "entry_editor/ui/category_picker_button.h"

#include "app/theme/theme_provider.h"

#include "calendar/event/calendar_registry.h"
#include "calendar/event/ui/long_span_repeat_hint.h"
#include "calendar/event/ui/recurrence_scope_dialog.h"
#include "common/linkified_url.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_chevron_value_button.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/single_line_title_field.h"
#include "engine/engine.h"
#include "entry_editor/ui/schedule_title_field.h"
#include "picker/ui/calendar/event_recurrence_picker.h"
#include "picker/ui/calendar/event_reminder_picker.h"
#include "picker/ui/date_picker_service.h"
#include "picker/ui/picker_presenter.h"
#include "picker/ui/quick_date_picker.h"
#include "picker/ui/time_picker.h"
#include "time/time_zone_catalog.h"
#include "time/utils_labels.h"
#include "utils/color_ops.h"
#include "utils/digits.h"
#include "utils/utils_app.h"
#include "utils/text_line_height.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <vector>

namespace createeventui {
QFrame* line(const ColorScheme& s) {
  auto* l = new QFrame;
  l->setFixedHeight(1);
  l->setStyleSheet(QStringLiteral("background:%1;").arg(colorops::css(s.outlineVariant)));
  return l;
}


// The reminders of the form as small chips, right-aligned and wrapping; "无提醒" without any.
class EventReminderChips final : public QWidget {
 public:
  EventReminderChips(Engine& engine) : _engine(engine) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void setChips(const QStringList& chips) {
    if (chips == _chips) return;
    _chips = chips;
    updateGeometry();
    update();
  }
  [[nodiscard]] const QStringList& chips() const { return _chips; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return int(std::ceil(layoutFor(width).second)); }
  QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }
  QSize minimumSizeHint() const override { return QSize(40, kChipHeight); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    if (_chips.isEmpty()) {
      p.setFont(_engine.get<ThemeProvider>().font(12));
      p.setPen(s.onSurfaceVariant);
      p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("无提醒"));
      return;
    }
    p.setFont(_engine.get<ThemeProvider>().font(11));
    const auto [boxes, height] = layoutFor(width());
    const double top = (this->height() - height) / 2;
    for (int i = 0; i < int(boxes.size()); ++i) {
      const QRectF box = boxes[size_t(i)].translated(0, top);
      p.setPen(Qt::NoPen);
      const QColor fill = colorops::at(s.primary, 0.10);
      p.setBrush(fill);
      p.drawRoundedRect(box, 6, 6);
      // The primary's tone that reads on the chip over the form's card.
      const QColor card = s.isDark() ? s.surfaceContainerLow : s.surfaceContainerLowest;
      p.setPen(colorops::readableOn(s.primary, colorops::over(fill, colorops::opaque(card))));
      p.drawText(box, Qt::AlignCenter, _chips[i]);
    }
  }

 private:
  static constexpr int kChipHeight = 22;
  // Chip boxes laid out from the right edge, 6 apart, lines 4 apart; and the height they take.
  std::pair<std::vector<QRectF>, double> layoutFor(int width) const {
    std::vector<QRectF> boxes;
    if (_chips.isEmpty()) return {boxes, double(kChipHeight)};
    const QFontMetricsF fm(_engine.get<ThemeProvider>().font(11));
    std::vector<std::vector<double>> lines(1);
    double used = 0;
    for (const QString& chip : _chips) {
      const double w = std::min<double>(width, fm.horizontalAdvance(chip) + 16);
      if (!lines.back().empty() && used + 6 + w > width) {
        lines.emplace_back();
        used = 0;
      }
      used += (lines.back().empty() ? 0 : 6) + w;
      lines.back().push_back(w);
    }
    double y = 0;
    for (const auto& line : lines) {
      double total = -6;
      for (double w : line) total += w + 6;
      double x = width - total;
      for (double w : line) {
        boxes.emplace_back(x, y, w, kChipHeight);
        x += w + 6;
      }
      y += kChipHeight + 4;
    }
    return {boxes, y - 4};
  }

  Engine& _engine;
  QStringList _chips;
};

}  // namespace createeventui

QIcon ovIconImage(OvIcon icon, int size, const QColor& color) { return QIcon(ovIconPixmap(icon, size, color)); }

namespace {

// The small icon in front of a field of the form.
QLabel* eventFormFieldIcon(const QString& name, const QColor& color) {
  auto* icon = new QLabel;
  icon->setPixmap(materialQIcon(name, 18, color).pixmap(18, 18));
  icon->setFixedSize(18, 18);
  return icon;
}

}  // namespace

QScrollArea* transferConfirmationBody(Engine& engine, const QString& text, int windowHeight) {
  const ThemeProvider& themes = engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  auto* label = new QLabel;
  label->setObjectName(QStringLiteral("transferConfirmationText"));
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setContentsMargins(20, 0, 20, 0);
  label->setFont(themes.font(14));
  // Line height 1.5: a rich text block, its lines the text's own.
  label->setText(QStringLiteral("<div style=\"%1; color:%2;\">%3</div>")
                     .arg(ovLineHeightCss(150, label->font()), s.onSurface.name(),
                          text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("transferConfirmationBody"));
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(label);
  styleOvScrollArea(engine, scroll);
  const int most = std::max(1, windowHeight / 2);
  scroll->setMaximumHeight(most);
  scroll->setMinimumHeight(std::min(label->heightForWidth(360) > 0 ? label->heightForWidth(360) : label->sizeHint().height(), most));
  return scroll;
}

void askEventTransfer(Engine& engine, QWidget* parent, const CreateEventWidgetState::TransferQuestion& q,
                      std::function<void(CreateEventWidgetState::TransferAnswer)> answer, const QString& reason) {
  using Answer = CreateEventWidgetState::TransferAnswer;
  QString text = QStringLiteral("从：") + q.sourceLabel + QStringLiteral("\n到：") + q.targetLabel +
                 QStringLiteral("\n\n移动后，原日历中将不再显示此日程。");
  if (q.sourceRepeats) text += QStringLiteral("\n所有重复日程将一起移动，已修改或取消的日期也会保留。");
  if (q.pending) text += QStringLiteral("\n将按上次确认的内容继续移动。");
  if (!reason.isEmpty()) text = reason + QStringLiteral("\n\n") + text;
  auto* body = transferConfirmationBody(engine, text, parent->window() ? parent->window()->height() : 760);
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(20, 16, 20, 0);
  row->setSpacing(8);
  row->addStretch(1);
  auto* no = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  auto* yes = new OvButton(engine, OvButton::Kind::filled, q.pending ? QStringLiteral("继续移动") : QStringLiteral("移动"));
  // A move that cannot finish (its copy removed by hand) must have a way out.
  OvButton* giveUp = q.pending ? new OvButton(engine, OvButton::Kind::text, QStringLiteral("放弃上次移动")) : nullptr;
  if (giveUp) row->insertWidget(0, giveUp);
  row->addWidget(no);
  row->addWidget(yes);
  CommonDialog::ShowOptions o;
  o.titleText = q.pending ? QStringLiteral("继续移动日程？") : QStringLiteral("移动日程？");
  o.titlePadding = 12;
  o.width = 360;
  o.bottom = buttons;
  auto* dialog = CommonDialog::show(engine, parent, body, o, [answer](std::optional<QVariant> r) {
    answer(r ? Answer(r->toInt()) : Answer::cancel);
  });
  QObject::connect(no, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(std::nullopt); });
  QObject::connect(yes, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QVariant(int(Answer::move))); });
  if (giveUp)
    QObject::connect(giveUp, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QVariant(int(Answer::discard))); });
}

namespace createeventui {
}  // namespace createeventui

CreateEventWidget::CreateEventWidget(Engine& engine, CreateEventWidgetState::Inputs inputs, int width, QWidget* parent)
    : OvWidget(engine, parent) {
  using namespace createeventui;
  _state = std::make_unique<CreateEventWidgetState>(engine, std::move(inputs), hooks());
  if (width > 0) setFixedWidth(width);
  const ColorScheme& s = scheme();
  setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(colorops::css(s.onSurface)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _banner = new QWidget;
  auto* bannerBox = new QVBoxLayout(_banner);
  bannerBox->setContentsMargins(0, 0, 0, 0);
  auto* progress = _bannerProgress = new QProgressBar;
  progress->setRange(0, 0);
  progress->setFixedHeight(3);
  progress->setTextVisible(false);
  _bannerText = new QLabel;
  _bannerText->setContentsMargins(0, 8, 0, 8);
  _bannerText->setAlignment(Qt::AlignCenter);
  bannerBox->addWidget(progress);
  bannerBox->addWidget(_bannerText);
  column->addWidget(_banner);

  _body = new QWidget;
  auto* body = new QVBoxLayout(_body);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(4);
  column->addWidget(_body);

  // Main card: title, summary, date section.
  auto* main = new QVBoxLayout;
  main->setSpacing(0);
  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(12, 6, 8, 6);
  _title = new ScheduleTitleField(s, _state->titleHighlighter());
  _title->setText(_state->titleText);
  _title->setObjectName(QStringLiteral("event_title"));
  _title->setPlaceholderText(QStringLiteral("日程标题"));
  _title->setFont(uiFont(13));
  _title->setFrame(false);
  _title->setStyleSheet(QStringLiteral("background:transparent;"));
  connect(_title, &ScheduleTitleField::valueEdited, this, [this](const TitleFieldValue& value) {
    if (_syncing) return;
    if (!value.isComposing() && flattenTitleField(_title)) return;
    _state->setTitleValue(value);
    sync();
  });
  connect(_title, &QLineEdit::returnPressed, this, [this] {
    if (_state->canSave()) onSave();
  });
  titleRow->addWidget(eventFormFieldIcon(QStringLiteral("title"), s.onSurfaceVariant));
  titleRow->addSpacing(6);
  titleRow->addWidget(_title, 1);
  if (_state->isNewEvent()) {
    _smart = new QToolButton;
    _smart->setObjectName(QStringLiteral("event_smart_date"));
    _smart->setIconSize(QSize(16, 16));
    _smart->setAutoRaise(true);
    connect(_smart, &QToolButton::clicked, this, [this] { _state->toggleSmartParse(); });
    titleRow->addWidget(_smart);
  }
  main->addLayout(titleRow);
  main->addWidget(line(s));
  _summary = new QPushButton;
  _summary->setObjectName(QStringLiteral("event_summary_row"));
  _summary->setFlat(true);
  _summary->setCursor(Qt::PointingHandCursor);
  _summary->setFont(uiFont(12));
  _summary->setStyleSheet(QStringLiteral("border:none;"));
  _summary->setMinimumHeight(40);
  // A clock, the range on the right and a chevron that says whether the dates are open.
  auto* summaryRow = new QHBoxLayout(_summary);
  summaryRow->setContentsMargins(12, 8, 10, 8);
  summaryRow->setSpacing(6);
  summaryRow->addWidget(eventFormFieldIcon(QStringLiteral("schedule"), s.onSurfaceVariant));
  _summaryText = new QLabel;
  _summaryText->setObjectName(QStringLiteral("event_summary_text"));
  _summaryText->setFont(uiFont(12));
  _summaryText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _summaryText->setWordWrap(true);  // a long repeat rule takes a second line
  _summaryText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _summaryText->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurfaceVariant)));
  _summaryText->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Its lines are known only at the width the row gives it: the row is fitted again then.
  _summaryText->installEventFilter(this);
  summaryRow->addWidget(_summaryText, 1);
  _summaryChevron = new QLabel;
  _summaryChevron->setFixedSize(18, 18);
  summaryRow->addWidget(_summaryChevron);
  connect(_summary, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    _state->toggleDateExpanded();
  });
  main->addWidget(_summary);

  _dateSection = new QWidget;
  auto* dates = new QVBoxLayout(_dateSection);
  dates->setContentsMargins(0, 0, 0, 6);
  dates->setSpacing(0);
  _allDay = new OvBoolControl(engine, _state->_isAllDay, [this](bool on) { _state->setAllDay(on); });
  dates->addWidget(row(QStringLiteral("全天"), _allDay));
  _zones = new OvBoolControl(engine, _state->_showTimezonePicker, [this](bool on) { _state->_setTimezoneEnabled(on); });
  _zoneRow = row(QStringLiteral("时区"), _zones);
  dates->addWidget(_zoneRow);
  auto makeTimeButtons = [this, &engine](bool start) {
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    if (start) {
      _quick = makeQuickDateButton(engine);
      connect(_quick, &QPushButton::clicked, this, [this] {
        Utils::playVibration();
        QPointer<CreateEventWidget> self(this);
        showQuickDatePicker(this->engine(), this, _state->_startTime, [self](std::optional<QuickDatePickerResult> r) {
          if (!self || !r || r->cleared || !r->date) return;
          self->_state->applyQuickDate(*r->date);
        });
      });
      h->addWidget(_quick);
    }
    auto* date = new OvButton(engine, OvButton::Kind::text, QString());
    auto* time = new OvButton(engine, OvButton::Kind::text, QString());
    for (auto* b : {date, time}) b->setFontSize(12);
    // A long date (another year's, beside two zone drop-downs) is cut with "…",
    // never clipped at its edges.
    date->setElidesText(true);
    connect(date, &QPushButton::clicked, this, [this, start] { pickDate(start); });
    connect(time, &QPushButton::clicked, this, [this, start] { pickTime(start); });
    auto* zone = new QComboBox;
    connect(zone, &QComboBox::activated, this, [this, zone, start](int index) {
      const QString id = zone->itemData(index).toString();
      if (start)
        _state->setStartTimezone(id);
      else
        _state->setEndTimezone(id);
    });
    h->addWidget(date);
    h->addWidget(time);
    auto* zoneShell = new OvDropdownShell(engine, zone);
    // The chosen zone at 11 px, the list's entries at 12 px.
    zone->setFont(uiFont(11));
    zoneShell->setFieldSize(142, 32);
    zoneShell->setObjectName(start ? QStringLiteral("start_zone") : QStringLiteral("end_zone"));
    h->addWidget(zoneShell);
    (start ? _startDate : _endDate) = date;
    (start ? _startTime : _endTime) = time;
    (start ? _startZone : _endZone) = zone;
    return box;
  };
  dates->addWidget(row(QStringLiteral("开始"), makeTimeButtons(true)));
  dates->addWidget(row(QStringLiteral("结束"), makeTimeButtons(false)));
  _spanHintSlot = new QVBoxLayout;
  _spanHintSlot->setContentsMargins(0, 0, 0, 0);
  dates->addLayout(_spanHintSlot);
  _repeat = new OvChevronValueButton(engine);
  _repeat->setObjectName(QStringLiteral("event_repeat_row"));
  _repeat->setFont(uiFont(12));
  connect(_repeat, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    if (!_state->_canEditRecurrence()) return;
    QPointer<CreateEventWidget> self(this);
    RecurrencePicker::show(this->engine(), this, [self](std::optional<EventRecurrence> rule) {
      if (self) self->_state->_applyRecurrenceSelection(rule);
    }, _state->_recurrence, _state->_startTime, _state->supportsRecurrenceSkip(_state->_categoryId));
  });
  dates->addWidget(row(QStringLiteral("重复"), _repeat));
  main->addWidget(_dateSection);
  body->addWidget(card(main));

  // Reminder card.
  auto* reminderBox = new QHBoxLayout;
  reminderBox->setContentsMargins(0, 0, 0, 0);
  _reminders = new QPushButton;
  _reminders->setObjectName(QStringLiteral("event_reminder_card"));
  _reminders->setFlat(true);
  _reminders->setFont(uiFont(12));
  _reminders->setStyleSheet(QStringLiteral("border:none;"));
  // A bell, the reminders as chips, and a chevron.
  auto* reminderRow = new QHBoxLayout(_reminders);
  reminderRow->setContentsMargins(20, 9, 10, 9);
  reminderRow->setSpacing(6);
  reminderRow->addWidget(eventFormFieldIcon(QStringLiteral("notifications_outlined"), s.onSurfaceVariant), 0, Qt::AlignVCenter);
  _reminderChips = new EventReminderChips(engine);
  reminderRow->addWidget(_reminderChips, 1);
  reminderRow->addWidget(eventFormFieldIcon(QStringLiteral("chevron_right"), s.onSurfaceVariant), 0, Qt::AlignVCenter);
  connect(_reminders, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    QPointer<CreateEventWidget> self(this);
    ReminderPicker::showMulti(this->engine(), this, _state->_reminders, [self](QList<EventReminder> list) {
      if (self) self->_state->applyReminders(list);
    }, _state->reminderPickerIsFullDay() ? ReminderPickerType::fullDay : ReminderPickerType::day);
  });
  reminderBox->addWidget(_reminders);
  body->addWidget(card(reminderBox));

  // Details card.
  auto* details = new QVBoxLayout;
  details->setSpacing(0);
  _location = new QLineEdit(_state->_location);
  _location->setPlaceholderText(QStringLiteral("地点"));
  _location->setFont(uiFont(12));
  _location->setFrame(false);
  _location->setStyleSheet(QStringLiteral("background:transparent;padding:8px 12px 8px 6px;color:%1;").arg(colorops::css(s.onSurface)));
  connect(_location, &QLineEdit::textEdited, this, [this](const QString& t) { _state->_location = t; });
  auto* locationRow = new QHBoxLayout;
  locationRow->setContentsMargins(12, 0, 0, 0);
  locationRow->setSpacing(0);
  locationRow->addWidget(eventFormFieldIcon(QStringLiteral("place_outlined"), s.onSurfaceVariant));
  locationRow->addWidget(_location, 1);
  details->addLayout(locationRow);
  details->addWidget(line(s));
  auto* descRow = new QHBoxLayout;
  descRow->setContentsMargins(12, 0, 0, 0);
  descRow->setSpacing(0);
  auto* descIcon = eventFormFieldIcon(QStringLiteral("description_outlined"), s.onSurfaceVariant);
  descIcon->setContentsMargins(0, 0, 0, 0);
  descRow->addWidget(descIcon, 0, Qt::AlignTop);
  _description = new QPlainTextEdit(_state->_description);
  _description->setPlaceholderText(QStringLiteral("描述"));
  makeFormTextArea(_description);
  styleOvScrollBars(this->engine(), _description);
  _description->setFont(uiFont(12));
  _description->setFrameShape(QFrame::NoFrame);
  _description->setStyleSheet(QStringLiteral("background:transparent;padding:4px 8px 4px 2px;color:%1;").arg(colorops::css(s.onSurface)));
  // One line at first, growing with the text up to 120 px, then scrolling.
  fitOvTextAreaToLines(_description, 1, 1000, 0, 120);
  connect(_description, &QPlainTextEdit::textChanged, this, [this] {
    if (_syncing) return;
    _state->_description = _description->toPlainText();
    _openLink->setVisible(LinkifiedUrl::hasUrl(_state->_description));
  });
  _openLink = new QToolButton;
  _openLink->setObjectName(QStringLiteral("event_open_link"));
  _openLink->setIcon(materialQIcon(QStringLiteral("open_in_new"), 16, s.primary));
  _openLink->setIconSize(QSize(16, 16));
  _openLink->setToolTip(QStringLiteral("打开描述中的链接"));
  _openLink->setAutoRaise(true);
  // Descriptions come from imported files too: only web addresses open.
  connect(_openLink, &QToolButton::clicked, this, [this] { LinkifiedUrl::openFirst(_state->_description); });
  _openLink->setVisible(LinkifiedUrl::hasUrl(_state->_description));
  descRow->addWidget(_description, 1);
  descRow->addWidget(_openLink, 0, Qt::AlignTop);
  details->addLayout(descRow);
  details->addWidget(line(s));
  auto* saveRow = new QHBoxLayout;
  saveRow->setContentsMargins(12, 12, 4, 12);
  CategoryPickerButton::Options pickerOptions;
  pickerOptions.accounts = CategoryPickerButton::allAccounts(engine);
  pickerOptions.categoryFilter = categoryFilter();
  pickerOptions.width = 100;
  pickerOptions.height = 28;
  pickerOptions.fontSize = 13;
  _category = new CategoryPickerButton(engine, CategoryPickerButton::categoryOf(engine, _state->_categoryId),
                                       pickerOptions, [this](const CalendarCategory& c) { _state->setCategory(c.id); });
  _save = new OvButton(engine, OvButton::Kind::filled, _state->isNewEvent() ? QString() : QStringLiteral("保存"));
  // Disabled it is drawn black at 25 % with a white icon or text.
  _save->setDisabledColors(QColor(0, 0, 0, 64), QColor(Qt::white));
  if (_state->isNewEvent()) {
    QIcon arrow = materialQIcon(QStringLiteral("arrow_upward"), 20, s.onPrimary);
    arrow.addPixmap(materialQIcon(QStringLiteral("arrow_upward"), 20, Qt::white).pixmap(20, 20), QIcon::Disabled);
    _save->setIcon(arrow);
    _save->setRadius(14);  // nearly round: the style drops a radius of half the side
    _save->setPadding(0, 0);
  }
  _save->setObjectName(QStringLiteral("event_save"));
  _save->setToolTip(_state->isNewEvent() ? QStringLiteral("发送") : QStringLiteral("保存"));
  if (_state->isNewEvent()) _save->setFixedSize(32, 32);
  connect(_save, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    onSave();
  });
  saveRow->addWidget(_category);
  saveRow->addStretch(1);
  saveRow->addWidget(_save);
  details->addLayout(saveRow);
  body->addWidget(card(details));
  // Tab runs down the card to the save button, last: the picker and the button
  // joined the window's Tab order ahead of the fields above them.
  QWidget::setTabOrder(_description, _openLink);
  QWidget::setTabOrder(_openLink, _category);
  QWidget::setTabOrder(_category, _save);
  column->addStretch(1);

  connect(_state.get(), &CreateEventWidgetState::changed, this, &CreateEventWidget::sync);
  sync();
}

CreateEventWidgetState::Hooks CreateEventWidget::hooks() {
  CreateEventWidgetState::Hooks h;
  QPointer<CreateEventWidget> self(this);
  h.toast = [self](const QString& m) {
    if (self) self->engine().get<AdaptiveOperationFeedback>().error(self, m);
  };
  h.success = [self](const QString& m) {
    if (self) self->engine().get<AdaptiveOperationFeedback>().success(self, m);
  };
  h.showTimeError = [self] {
    if (!self) return;
    auto* text = new QLabel(QStringLiteral("结束时间不能早于开始时间，请检查时区和时间设置。"));
    text->setWordWrap(true);
    text->setContentsMargins(20, 0, 20, 0);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->addStretch(1);
    auto* ok = new OvButton(self->engine(), OvButton::Kind::filled, QStringLiteral("确定"));
    row->addWidget(ok);
    CommonDialog::ShowOptions o;
    o.titleText = QStringLiteral("时间错误");
    o.width = 320;
    o.bottom = buttons;
    auto* dialog = CommonDialog::show(self->engine(), self, text, o);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(std::nullopt); });
  };
  h.askScope = [self](std::function<void(std::optional<SeriesScope>)> answer) {
    if (!self) return answer(std::nullopt);
    RecurrenceEditHelper::showScopeDialog(self, QStringLiteral("日程"), std::move(answer));
  };
  using Answer = CreateEventWidgetState::TransferAnswer;
  h.confirmTransfer = [self](const CreateEventWidgetState::TransferQuestion& q, std::function<void(Answer)> answer) {
    if (!self) return answer(Answer::cancel);
    askEventTransfer(self->engine(), self, q, std::move(answer));
  };
  h.close = [self] {
    if (self) Q_EMIT self->closeRequested();
  };
  return h;
}

void CreateEventWidget::onSave(bool close, std::function<void(bool)> done) { _state->onSave(close, std::move(done)); }

QWidget* CreateEventWidget::card(QLayout* content) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("createEventCard"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#createEventCard{background:%1;border-radius:12px;}")
                         .arg(colorops::css(scheme().isDark() ? scheme().surfaceContainerLow : scheme().surfaceContainerLowest)));
  box->setLayout(content);
  return box;
}

QWidget* CreateEventWidget::row(const QString& label, QWidget* trailing) {
  auto* box = new QWidget;
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(12, 2, 12, 2);
  auto* text = new QLabel(label);
  text->setFont(uiFont(12));
  text->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(scheme().onSurface)));
  text->setBuddy(trailing);  // names a switch for a screen reader
  h->addWidget(text);
  h->addStretch(1);
  h->addWidget(trailing);
  return box;
}

CategoryPickerLayout::Filter CreateEventWidget::categoryFilter() const {
  // A saved event moves only to a calendar that can take it: shown, writable, of
  // an account that exists and whose kind can receive a moved event.
  if (_state->isNewEvent() || _state->inputs().event->isDraft) return {};
  Engine* e = &engine();
  return [e](const CalendarCategory& c) {
    if (!c.isWritable || !c.isEnabled || c.accountId == CalendarRegistry::specialAccountId) return false;
    const auto account = calendarRegistry(*e).getAccount(c.accountId);
    if (!account) return false;
    return calendarKindFacts(account->type).movesEvents;
  };
}

void CreateEventWidget::pickTime(bool start) {
  Utils::playVibration();
  const DateTime t = start ? _state->_startTime : _state->_endTime;
  QPointer<CreateEventWidget> self(this);
  TimePicker::show(engine(), this, TimeInfo{t.hour(), t.minute()}, [self, start](const TimeInfo& picked) {
    if (!self) return;
    if (start)
      self->_state->setStartTimeOfDay(picked.hour, picked.minute);
    else
      self->_state->setEndTimeOfDay(picked.hour, picked.minute);
  });
}

void CreateEventWidget::pickDate(bool start) {
  Utils::playVibration();
  QPointer<CreateEventWidget> self(this);
  DatePickerService::showAll(engine(), this, start ? _state->_startDateInfo() : _state->_endDateInfo(),
                             [self, start](const DateInfo& picked) {
                               if (!self) return;
                               if (start)
                                 self->_state->_applyStartDateSelection(picked);
                               else
                                 self->_state->_applyEndDateSelection(picked);
                             });
}

QLineEdit* CreateEventWidget::titleField() const { return _title; }

void CreateEventWidget::syncSpanHint() {
  const auto hint = _state->spanHint();
  if (hint == _shownSpanHint) return;
  _shownSpanHint = hint;
  if (_spanHint) {
    _spanHint->hide();
    _spanHint->deleteLater();
    _spanHint = nullptr;
  }
  if (!hint) return;
  QPointer<CreateEventWidget> self(this);
  auto action = [self, converted = hint->converted] {
    if (!self) return;
    Utils::playVibration();
    auto& st = self->_state;
    if (!converted) return st->_applySuggestedDailyRepeat();
    if (!st->_canEditRecurrence()) return;
    self->setFocus(Qt::OtherFocusReason);
    RecurrencePicker::showCustom(
        self->engine(), self, st->_recurrence, st->_startTime,
        [self](std::optional<EventRecurrence> rule) {
          if (self) self->_state->applyRecurrenceCount(rule);
        },
        st->supportsRecurrenceSkip(st->_categoryId), /*preferCount=*/true);
  };
  _spanHint = new LongSpanRepeatHint(engine(), hint->message, hint->converted, action);
  _spanHint->setObjectName(QStringLiteral("event_span_hint"));
  _spanHintSlot->addWidget(_spanHint);
  // Shown now, so that the form's size, worked out at the end of this sync,
  // already makes room for it.
  if (_dateSection->isVisible()) _spanHint->show();
}

void CreateEventWidget::sync() {
  using namespace createeventui;
  _syncing = true;
  const auto& st = *_state;
  _banner->setVisible(st.isLocked());
  _bannerText->setText(st.bannerText());
  _bannerProgress->setAccessibleName(st._transferWaitingForSync ? QStringLiteral("正在同步日程")
                                                                : QStringLiteral("正在移动日程"));
  _body->setEnabled(!st.isLocked());
  // An input method's composition stays as it is until it ends.
  if (!_title->isComposing() && _title->text() != st.titleText) _title->setText(st.titleText);
  if (_smart) {
    _smart->setToolTip(st._smartParseEnabled ? QStringLiteral("已开启智能日期识别，点击关闭")
                                             : QStringLiteral("已关闭智能日期识别，点击开启"));
    _smart->setIcon(materialQIcon(QStringLiteral("auto_fix_high"), 16,
                                  st._smartParseEnabled ? scheme().primary : scheme().outline));
  }
  _summaryText->setText(st._formatScheduleRangeLabel());
  fitSummaryRow();
  _summary->setAccessibleName(st._formatScheduleRangeLabel());
  _summaryChevron->setPixmap(materialQIcon(st._dateExpanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                           18, scheme().onSurfaceVariant)
                                 .pixmap(18, 18));
  _dateSection->setVisible(st._dateExpanded);
  _allDay->setValue(st._isAllDay);
  _zoneRow->setVisible(!st._isAllDay);
  _zones->setValue(st._showTimezonePicker);
  const bool zoned = st._showTimezonePicker && !st._isAllDay;
  _quick->setVisible(!st._showTimezonePicker);
  _startDate->setText(st._formatDateLabel(st._startTime));
  _endDate->setText(st._formatDateLabel(st._endTime, true));
  _startTime->setText(Utils::twoDigits(st._startTime.hour()) + u':' + Utils::twoDigits(st._startTime.minute()));
  _endTime->setText(Utils::twoDigits(st._endTime.hour()) + u':' + Utils::twoDigits(st._endTime.minute()));
  _startTime->setVisible(!st._isAllDay);
  _endTime->setVisible(!st._isAllDay);
  for (auto [box, zone] : {std::pair{_startZone, st._startTimezone}, std::pair{_endZone, st._endTimezone}}) {
    box->parentWidget()->setVisible(zoned);
    if (!zoned) continue;
    if (box->count() == 0) {
      for (const QString& id : Utils::getAllTimezones(engine())) box->addItem(Utils::getTimezoneDisplay(engine(), id), id);
      for (int i = 0; i < box->count(); ++i) box->setItemData(i, uiFont(12), Qt::FontRole);
    }
    if (box->findData(zone) < 0) {
      box->insertItem(0, zone, zone);
      box->setItemData(0, uiFont(12), Qt::FontRole);
    }
    box->setCurrentIndex(box->findData(zone));
  }
  syncSpanHint();
  _repeat->setValueText(st._recurrenceDescription());
  _repeat->setAccessibleName(QStringLiteral("重复：") + st._recurrenceDescription());
  _repeat->setEnabled(st._canEditRecurrence());
  QStringList chips;
  for (const EventReminder& r : st._reminders)
    chips << r.trigger.describe(st._isAllDay) + (r.continuous ? QStringLiteral(" · 持续") : QString());
  static_cast<EventReminderChips*>(_reminderChips)->setChips(chips);
  _reminders->setAccessibleName(chips.isEmpty() ? QStringLiteral("无提醒") : chips.join(QStringLiteral("，")));
  // The button's height follows the chips' lines.
  _reminders->setMinimumHeight(_reminderChips->heightForWidth(std::max(40, _reminderChips->width())) + 18);
  if (_location->text() != st._location) _location->setText(st._location);
  if (_description->toPlainText() != st._description) _description->setPlainText(st._description);
  _category->setAccounts(CategoryPickerButton::allAccounts(engine()));
  _category->setInitialCategory(CategoryPickerButton::categoryOf(engine(), st._categoryId));
  _category->setPickerEnabled(!st._isMoving);
  _save->setEnabled(!st._isMoving && st.canSave());
  _syncing = false;
  if (!parentWidget() || !parentWidget()->layout()) adjustSize();
}

void CreateEventWidget::fitSummaryRow() {
  // The row grows with a second line (a range across two years, a long repeat
  // rule): a push button's own height knows nothing of the labels laid in it.
  // Before the first layout the label's width is a guess from the form's.
  const int width = _summaryText->isVisible() ? _summaryText->width() : std::max(100, this->width() - 80);
  const QMargins margins = _summary->layout()->contentsMargins();
  const int height = std::max(40, _summaryText->heightForWidth(width) + margins.top() + margins.bottom());
  if (height == _summary->minimumHeight()) return;
  _summary->setMinimumHeight(height);
  // A form that no layout holds sizes itself (sync does so at its end).
  if (!_syncing && (!parentWidget() || !parentWidget()->layout())) adjustSize();
}

bool CreateEventWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _summaryText && event->type() == QEvent::Resize) fitSummaryRow();
  return OvWidget::eventFilter(watched, event);
}

void CreateEventWidget::showEvent(QShowEvent* event) {
  OvWidget::showEvent(event);
  if (_firstShown) return;
  _firstShown = true;
  if (_state->_title.isEmpty()) _title->setFocus(Qt::OtherFocusReason);
  QPointer<CreateEventWidget> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->_state->afterFirstFrame();
  });
}

OvModalDialog* showEventEditBottomSheet(Engine& engine, QWidget* context, CreateEventWidget* form,
                                        std::function<void()> closed) {
  auto* dialog = PickerPresenter::showSheet(engine, context, form, 600, 16, [closed](std::optional<QVariant>) {
    if (closed) closed();
  });
  QObject::connect(form, &CreateEventWidget::closeRequested, dialog, [dialog] { dialog->closeWith(QVariant(true)); });
  return dialog;
}
