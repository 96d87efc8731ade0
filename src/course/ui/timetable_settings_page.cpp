#include "course/ui/timetable_settings_page.h"

#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/search/text_search.h"
#include "common/search/ui/search_highlighted_text.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/item_view_keys.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_divider.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_paragraph_field.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/setting_rows.h"
#include "course/course_manager.h"
#include "course/ui/course_page_parts.h"
#include "engine/engine.h"
#include "picker/ui/date_picker_service.h"
#include "picker/ui/time_picker.h"
#include "time/time_zone_catalog.h"
#include "time/time_zone_helper.h"
#include "utils/color_ops.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

using colorops::at;

namespace {

QString localZone(Engine& engine) { return engine.get<TimeZoneHelper>().getLocalTimezone(); }

// One period: its name field and delete button on a line, and its time range
// beside them on a row 660 wide or more, else on a line of its own below.
class PeriodRow final : public QWidget {
 public:
  static constexpr int kWideWidth = 660;

  // The row's tile: the input surface over the tonal card, told apart from it by 1.04.
  static QColor tile(const ColorScheme& s) { return OvPanelColors::inputSurface(s, OvPanelColors::tonalCard(s), 1.04); }

  PeriodRow(Engine& engine, QWidget* name, QWidget* range, QWidget* remove)
      : _engine(engine), _name(name), _range(range), _remove(remove) {
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(10, 6, 6, 6);
    _grid->setHorizontalSpacing(8);
    _grid->setVerticalSpacing(4);
    name->setParent(this);
    remove->setParent(this);
    if (range) range->setParent(this);
    arrange(false);
  }
  [[nodiscard]] bool wide() const { return _wide; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if ((width() >= kWideWidth) != _wide) arrange(width() >= kWideWidth);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    ovpaint::roundedRect(p, QRectF(rect()), 12, tile(_engine.get<ThemeProvider>().scheme()));
  }

 private:
  // Tab goes along the row as it reads: wide, the name, the times and the delete
  // button on one line; narrow, the name and the delete button, then the times below.
  void orderTabs() {
    QList<QWidget*> order{_name};
    if (!_wide) order << _remove;
    if (_range)
      for (QWidget* w : _range->findChildren<QAbstractButton*>()) order << w;
    if (_wide) order << _remove;
    for (int i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  }

  void arrange(bool wide) {
    _wide = wide;
    for (QWidget* w : {static_cast<QWidget*>(_name), _range, _remove})
      if (w) _grid->removeWidget(w);
    for (int c = 0; c < 3; ++c) _grid->setColumnStretch(c, 0);
    if (wide) {
      _name->setFixedWidth(240);
      _grid->addWidget(_name, 0, 0);
      if (_range) _grid->addWidget(_range, 0, 1);
      _grid->setColumnStretch(1, 1);
      _grid->addWidget(_remove, 0, 2);
    } else {
      _name->setMinimumWidth(0);
      _name->setMaximumWidth(QWIDGETSIZE_MAX);
      _grid->addWidget(_name, 0, 0, 1, 2);
      _grid->setColumnStretch(0, 1);
      _grid->addWidget(_remove, 0, 2);
      if (_range) _grid->addWidget(_range, 1, 0, 1, 3);
    }
    orderTabs();
  }

  Engine& _engine;
  QWidget* _name;
  QWidget* _range;
  QWidget* _remove;
  QGridLayout* _grid = nullptr;
  bool _wide = true;
};

QScrollArea* timetableScroll(Engine& engine, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  styleOvScrollBars(engine, scroll);
  return scroll;
}

// A settings row: the title (and subtitle) at the left, the value control at the
// right; with `onTap` the whole row opens what its button opens.
QWidget* settingRow(Engine& engine, const QString& key, const QString& title, const QString& subtitle, QWidget* value,
                    int height, bool divider, std::function<void()> onTap = {}) {
  SettingRowStyle style;
  style.minHeight = height;
  style.showDivider = divider;
  style.dividerSpacingTop = 0;
  style.dividerSpacingBottom = 0;
  auto* row = new SettingOptionTile(engine, title, subtitle, value, std::move(onTap), style);
  row->setObjectName(key);
  if (!subtitle.isEmpty()) row->subtitleLabel()->setObjectName(key + QStringLiteral("_subtitle"));
  return row;
}

OvPickerButton* valueButton(Engine& engine, const QString& label, QList<OvPickerItem> items, const QString& key,
                            std::function<void(const QString&)> chosen, double menuWidth = 160) {
  auto* button = new OvPickerButton(engine, label, std::move(items), key, std::move(chosen));
  OvPickerButton::Options o;
  o.menuWidth = menuWidth;
  o.minWidth = 144;
  o.maxWidth = 144;
  o.height = 36;
  button->setOptions(o);
  return button;
}

}  // namespace

TimetableSettingsPage::TimetableSettingsPage(Engine& engine, Inputs inputs, QWidget* parent)
    : OvWidget(engine, parent), _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("timetable_settings_page"));
  auto& manager = engine.get<CourseManager>();
  std::optional<TimetableEntity> term = _inputs.createNew ? std::nullopt : _inputs.timetable;
  if (!term && !_inputs.createNew) term = manager.currentTimetable();
  _value = term ? *term
                : courseNewTimetable(courseLocalToday(engine), localZone(engine), newCourseUuid());
  _draft = std::make_unique<CoursePeriodDraft>(_value.periods);
  build();
}

bool TimetableSettingsPage::isStored() const {
  return engine().get<CourseManager>().liveTimetable(_value.uuid) != nullptr;
}

void TimetableSettingsPage::build() {
  const auto& s = scheme();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 12);
  outer->setSpacing(0);
  auto* actions = new QWidget(this);
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  if (isStored()) {
    auto* remove = OvAppBarActionButton::icon(engine(), QStringLiteral("delete_outline"), [this] { deleteCurrent(); },
                                              QStringLiteral("删除学期"));
    remove->setObjectName(QStringLiteral("timetable_delete"));
    _delete = remove;
    actionRow->addWidget(remove);
  }
  _save = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("保存"), actions);
  _save->setObjectName(QStringLiteral("timetable_save"));
  _save->setMinimumWidth(64);
  connect(_save, &QPushButton::clicked, this, &TimetableSettingsPage::save);
  actionRow->addWidget(_save);
  outer->addLayout(coursePageHeader(engine(), this, isStored() ? QStringLiteral("编辑学期") : QStringLiteral("新建学期"),
                                    actions, [this] { closeCourseDialog(this); }));
  _scroll = timetableScroll(engine(), this);
  auto* body = new QWidget;
  body->setMaximumWidth(920);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 8, 20, 12);
  column->setSpacing(16);

  auto* info = new CourseSectionCard(engine(), QStringLiteral("timetable_settings_card_学期信息"), body);
  info->body()->addWidget(courseLabel(engine(), QStringLiteral("学期信息"), 15, 600, s.onSurface, info));
  info->body()->addWidget(courseLabel(engine(), QStringLiteral("学期名称"), 13, 500, s.onSurfaceVariant, info));
  _name = new QLineEdit(_value.name, info);
  _name->setObjectName(QStringLiteral("timetable_name_field"));
  _name->setPlaceholderText(QStringLiteral("例如：2026 秋季学期"));
  _name->setMinimumHeight(40);
  _name->addAction(QIcon(ovIconPixmap(QStringLiteral("edit_outlined"), 18, s.onSurfaceVariant)), QLineEdit::TrailingPosition);
  styleOvLineEdit(engine(), _name);
  info->body()->addWidget(_name);
  _termRows = new QVBoxLayout;
  _termRows->setSpacing(0);
  info->body()->addLayout(_termRows);
  column->addWidget(info);

  auto* reminder = new CourseSectionCard(engine(), QStringLiteral("timetable_settings_card_课程提醒"), body);
  _reminderBox = new QVBoxLayout;
  reminder->body()->addLayout(_reminderBox);
  column->addWidget(reminder);

  auto* periods = new CourseSectionCard(engine(), QStringLiteral("timetable_settings_card_节次时间"), body);
  auto* head = new QHBoxLayout;
  head->addWidget(courseLabel(engine(), QStringLiteral("节次时间"), 15, 600, s.onSurface, periods), 1);
  auto* add = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("添加节次"), periods);
  add->setObjectName(QStringLiteral("timetable_add_period"));
  add->setIcon(QIcon(ovIconPixmap(QStringLiteral("add"), 18, s.primary)));
  connect(add, &QPushButton::clicked, this, &TimetableSettingsPage::addPeriod);
  head->addWidget(add);
  periods->body()->addLayout(head);
  _periodBox = new QVBoxLayout;
  _periodBox->setSpacing(0);
  periods->body()->addLayout(_periodBox);
  column->addWidget(periods);
  column->addStretch(1);
  _scroll->setWidget(body);
  outer->addWidget(_scroll, 1);
  rebuildPeriods();
}

void TimetableSettingsPage::rebuildPeriods() {
  const auto& s = scheme();
  // Term rows.
  clearCourseLayout(_termRows);
  auto* start = valueButton(engine(), courseDateKey(_value.termStart), {}, {}, {});
  start->setObjectName(QStringLiteral("timetable_start_button"));
  start->setOnTapDown([this](QPoint) { pickStartDate(); });
  _termRows->addWidget(settingRow(engine(), QStringLiteral("timetable_start_row"), QStringLiteral("开学日期"), {}, start, 52,
                                  true, [this] { pickStartDate(); }));
  QList<OvPickerItem> weeks;
  for (int w = 1; w <= 60; ++w) weeks << OvPickerItem{QString::number(w), QStringLiteral("%1 周").arg(w)};
  auto* weekButton = valueButton(engine(), QStringLiteral("%1 周").arg(_value.totalWeeks), weeks,
                                 QString::number(_value.totalWeeks), [this](const QString& k) { setTotalWeeks(k.toInt()); });
  weekButton->setObjectName(QStringLiteral("timetable_weeks_button"));
  _termRows->addWidget(settingRow(engine(), QStringLiteral("timetable_weeks_row"), QStringLiteral("学期周数"),
                                  QStringLiteral("结束于 ") + courseDateKey(_value.termEnd), weekButton, 64, true));
  auto* weekStart = valueButton(engine(), _value.weekStart == 7 ? QStringLiteral("周日") : QStringLiteral("周一"),
                                {{QStringLiteral("1"), QStringLiteral("周一")}, {QStringLiteral("7"), QStringLiteral("周日")}},
                                QString::number(_value.weekStart), [this](const QString& k) { setWeekStart(k.toInt()); });
  weekStart->setObjectName(QStringLiteral("timetable_week_start_button"));
  _termRows->addWidget(settingRow(engine(), QStringLiteral("timetable_week_start_row"), QStringLiteral("每周开始"), {},
                                  weekStart, 52, true));
  auto* zone = valueButton(engine(), courseTimezoneSettingDisplay(_value.timezone, localZone(engine())), {}, {}, {});
  zone->setObjectName(QStringLiteral("timetable_zone_button"));
  zone->setToolTip(courseTimezoneDisplay(engine(), _value.timezone));
  zone->setOnTapDown([this](QPoint) { pickTimezone(); });
  _termRows->addWidget(settingRow(engine(), QStringLiteral("timetable_zone_row"), QStringLiteral("课程时区"), {}, zone, 52,
                                  false, [this] { pickTimezone(); }));

  // Reminder card.
  clearCourseLayout(_reminderBox);
  QList<OvPickerItem> options;
  for (int m : courseReminderOptions(_value.reminderMinutesBefore)) {
    TimetableEntity t;
    t.reminderMinutesBefore = m;
    options << OvPickerItem{QString::number(m), t.reminderSettingLabel()};
  }
  auto* reminder = valueButton(engine(), courseReminderButtonText(_value.reminderMinutesBefore), options,
                               QString::number(_value.reminderMinutesBefore),
                               [this](const QString& k) { setReminder(k.toInt()); }, 200);
  reminder->setObjectName(QStringLiteral("timetable_reminder_button"));
  auto* reminderRow = new QHBoxLayout;
  reminderRow->addWidget(courseLabel(engine(), QStringLiteral("课程提醒"), 15, 600, s.onSurface), 1);
  reminderRow->addWidget(reminder);
  _reminderBox->addLayout(reminderRow);
  _reminderBox->addWidget(
      courseLabel(engine(), courseReminderExplanation(_value.reminderMinutesBefore), 13, 400, s.onSurfaceVariant));
  // The rows above are made again after the periods' head below them: Tab comes
  // to its "添加节次" after them, as it stands.
  if (auto* add = findChild<QWidget*>(QStringLiteral("timetable_add_period")); add && reminder->window() == add->window())
    QWidget::setTabOrder(reminder, add);

  // Periods.
  clearCourseLayout(_periodBox);
  const bool timed = _draft->usesTimes();
  auto* toggle = new OvBoolTile(engine(), QStringLiteral("设置上课时间"), timed, [this](bool on) { setUsesPeriodTimes(on); });
  toggle->setObjectName(QStringLiteral("timetable_period_time_toggle"));
  toggle->setSubtitle(timed ? QStringLiteral("显示在日历中，提醒遵循学期设置")
                            : QStringLiteral("仅按节次排列，不显示在日历中或触发提醒"));
  _periodBox->addWidget(toggle);
  auto* toggleDivider = ovDivider(s);
  toggleDivider->setObjectName(QStringLiteral("timetable_period_time_divider"));
  _periodBox->addWidget(toggleDivider);
  const auto& list = _draft->periods();
  for (int i = 0; i < list.size(); ++i) {
    const CoursePeriod& p = list[i];
    const QString n = QString::number(p.index);
    // The name wraps onto a second line rather than scrolling out of its 240.
    auto* surface = new QWidget;
    surface->setObjectName(QStringLiteral("period_name_surface_") + n);
    auto* name = new OvParagraphField(p.name, surface);
    name->setObjectName(QStringLiteral("period_name_field_") + n);
    name->setPlaceholderText(QStringLiteral("节次名称"));
    name->setAccessibleName(QStringLiteral("第 %1 节名称，可编辑").arg(p.index));
    name->setLeadingIcon(ovIconPixmap(QStringLiteral("edit_outlined"), 18, s.onSurfaceVariant));
    styleOvTextArea(engine(), name, 10, PeriodRow::tile(s));
    fitOvTextAreaToLines(name, 1, 2, 44);
    auto* surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    surfaceLayout->addWidget(name);
    surface->setFocusProxy(name);
    connect(name, &QPlainTextEdit::textChanged, this, [this, i, name] { _draft->setName(i, name->text()); });
    QWidget* range = nullptr;
    if (p.hasTime()) {
      range = new QWidget;
      auto timeButton = [&](bool isStart) {
        auto* b = new OvButton(engine(), OvButton::Kind::text, isStart ? p.start : p.end, range);
        b->setObjectName(QStringLiteral("period_%1_").arg(isStart ? "start" : "end") + n);
        const QString label =
            QStringLiteral("第 %1 节%2时间 %3").arg(p.index).arg(isStart ? "开始" : "结束", isStart ? p.start : p.end);
        b->setToolTip(label);
        b->setAccessibleName(label);
        b->setMinimumSize(44, 44);
        b->setTabularFigures(true);
        // The primary toned towards the text colour, more in the dark look.
        b->setColors(std::nullopt, colorops::mix(s.primary, s.onSurface, s.isDark() ? 0.5 : 0.22));
        connect(b, &QPushButton::clicked, this, [this, i, isStart] { editPeriodTime(i, isStart); });
        return b;
      };
      range->setObjectName(QStringLiteral("period_time_range_") + n);
      auto* r = new QHBoxLayout(range);
      r->setContentsMargins(0, 0, 0, 0);
      r->setSpacing(2);
      auto* clock = new QLabel(range);
      clock->setObjectName(QStringLiteral("period_time_icon_") + n);
      clock->setPixmap(ovIconPixmap(QStringLiteral("schedule"), 18, s.onSurfaceVariant));
      r->addWidget(clock);
      r->addSpacing(4);
      r->addWidget(timeButton(true));
      r->addWidget(courseLabel(engine(), QStringLiteral("–"), 14, 400, s.onSurfaceVariant, range));
      r->addWidget(timeButton(false));
      const int minutes = std::clamp(*courseClockMinutes(p.end) - *courseClockMinutes(p.start), 0, 1440);
      auto* badge = courseLabel(engine(), QStringLiteral("%1 分钟").arg(minutes), 12, 500, s.onSurfaceVariant, range);
      badge->setObjectName(QStringLiteral("period_duration_badge_") + n);
      // The duration on the far side of the row.
      r->addStretch(1);
      r->addWidget(badge);
    }
    auto* remove = OvAppBarActionButton::icon(engine(), OvIcon::close,
                                              list.size() > 1 ? std::function<void()>([this, i] { removePeriod(i); })
                                                              : std::function<void()>(),
                                              QStringLiteral("删除第 %1 节").arg(p.index));
    remove->setObjectName(QStringLiteral("period_delete_") + n);
    auto* row = new PeriodRow(engine(), surface, range, remove);
    row->setObjectName(QStringLiteral("period_header_row_") + n);
    _periodBox->addWidget(row);
    if (i + 1 < list.size()) {
      const QString hint = courseBreakText(p.end, list[i + 1].start);
      if (hint.isEmpty() && !_inputs.allowPeriodInsert) {
        _periodBox->addSpacing(12);
        continue;
      }
      auto* gap = new QHBoxLayout;
      gap->addStretch(1);
      if (!hint.isEmpty()) gap->addWidget(courseLabel(engine(), hint, 12, 400, s.onSurfaceVariant));
      if (_inputs.allowPeriodInsert) {
        auto* insert = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("插入节次"));
        insert->setObjectName(QStringLiteral("period_insert_after_") + n);
        insert->setIcon(QIcon(ovIconPixmap(QStringLiteral("add"), 18, s.primary)));
        insert->setMinimumHeight(44);
        connect(insert, &QPushButton::clicked, this, [this, i] { insertPeriodAfter(i); });
        gap->addWidget(insert);
      }
      _periodBox->addLayout(gap);
    }
  }
}

void TimetableSettingsPage::commitDraft() { _value.periods = _draft->periods(); }

// --- term fields ---

void TimetableSettingsPage::setTotalWeeks(int weeks) {
  _value.totalWeeks = std::clamp(weeks, 1, 60);
  // The end a save will keep: the last day of the last teaching week.
  _value.termEnd = _value.lastTeachingDay();
  rebuildPeriods();
}

void TimetableSettingsPage::setWeekStart(int weekday) {
  _value.weekStart = weekday == 7 ? 7 : 1;
  _value.termEnd = _value.lastTeachingDay();
  rebuildPeriods();
}

void TimetableSettingsPage::setStartDate(const QDate& date) {
  _value.termStart = date;
  _value.termEnd = _value.lastTeachingDay();
  rebuildPeriods();
}

void TimetableSettingsPage::setTimezone(const QString& zone) {
  if (zone == _value.timezone) return;
  _value.timezone = zone;
  rebuildPeriods();
}

void TimetableSettingsPage::setReminder(int minutes) {
  _value.reminderMinutesBefore = minutes;
  rebuildPeriods();
}

void TimetableSettingsPage::pickStartDate() {
  QPointer<TimetableSettingsPage> self(this);
  DatePickerService::showSolar(engine(), this,
                               DateTime::local(_value.termStart.year(), _value.termStart.month(), _value.termStart.day()),
                               [self](int y, int m, int d) {
                                 if (self) self->setStartDate(QDate(y, m, d));
                               });
}

void TimetableSettingsPage::pickTimezone() {
  auto* picker = new TimetableZonePicker(engine(), _value.timezone);
  QPointer<TimetableSettingsPage> self(this);
  auto* dialog = CommonDialog::show(engine(), this, picker,
                                    {.titlePadding = 0, .width = 620, .height = std::min(640, window()->height() - 64)});
  dialog->setObjectName(QStringLiteral("course_timezone_dialog"));
  QPointer<OvModalDialog> d(dialog);
  picker->chosen = [self, d](const QString& zone) {
    if (d) d->closeWith(std::nullopt);
    if (self) self->setTimezone(zone);
  };
  picker->closed = [d] {
    if (d) d->closeWith(std::nullopt);
  };
}

// --- periods ---

void TimetableSettingsPage::addPeriod() {
  if (const QString warning = _draft->add(); !warning.isEmpty())
    return engine().get<AdaptiveOperationFeedback>().warning(this, warning);
  rebuildPeriods();
  // After the new row is laid out, the list glides to its end.
  QPointer<QScrollArea> scroll(_scroll);
  QTimer::singleShot(0, this, [this, scroll] {
    if (!scroll) return;
    glideScrollBarToEnd(scroll->verticalScrollBar(), engine().get<ThemeProvider>().animationsEnabled() ? 280 : 0,
                        QStringLiteral("period_scroll_to_end"));
  });
}

void TimetableSettingsPage::insertPeriodAfter(int row) {
  if (const QString warning = _draft->insertAfter(row); !warning.isEmpty())
    return engine().get<AdaptiveOperationFeedback>().warning(this, warning);
  rebuildPeriods();
}

void TimetableSettingsPage::removePeriod(int row) {
  auto& manager = engine().get<CourseManager>();
  // Only a stored term has lessons that refer to its periods.
  const QSet<int> used = isStored() ? courseUsedPeriods(manager.coursesFor(_value.uuid), manager.exceptionsFor(_value.uuid))
                                    : QSet<int>{};
  if (const QString warning = _draft->remove(row, used); !warning.isEmpty())
    return engine().get<AdaptiveOperationFeedback>().warning(this, warning);
  rebuildPeriods();
}

void TimetableSettingsPage::editPeriodTime(int row, bool start) {
  const CoursePeriod p = _draft->periods().value(row);
  const int minutes = courseLenientClockMinutes(start ? p.start : p.end);
  QPointer<TimetableSettingsPage> self(this);
  TimePicker::show(engine(), this, TimeInfo{minutes / 60, minutes % 60}, [self, row, start](const TimeInfo& t) {
    if (!self) return;
    start ? self->_draft->editStart(row, t.hour, t.minute) : self->_draft->editEnd(row, t.hour, t.minute);
    self->rebuildPeriods();
  });
}

void TimetableSettingsPage::setUsesPeriodTimes(bool on) {
  _draft->setUsesTimes(on);
  rebuildPeriods();
}

// --- save and delete ---

void TimetableSettingsPage::save() {
  if (_saving) return;
  auto& feedback = engine().get<AdaptiveOperationFeedback>();
  const QString name = _name->text().trimmed();
  if (name.isEmpty()) return feedback.warning(this, QStringLiteral("请输入学期名称"));
  commitDraft();
  if (const auto message = validateCoursePeriodTimeline(_value.periods)) return feedback.warning(this, *message);
  const auto* stored = engine().get<CourseManager>().liveTimetable(_value.uuid);
  if (!stored || stored->totalWeeks == _value.totalWeeks || !_inputs.saveOnConfirm) return finishSave(false);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  auto* text = courseLabel(engine(),
                           QStringLiteral("学期由 %1 周调整为 %2 周。新增周次是否延续“每周/单双周”规则？")
                               .arg(stored->totalWeeks)
                               .arg(_value.totalWeeks),
                           14, 400, scheme().onSurface, content);
  text->setWordWrap(true);
  column->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* inactive = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("新增周不上课"), content);
  inactive->setObjectName(QStringLiteral("timetable_weeks_inactive"));
  auto* extend = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("延续原规则"), content);
  extend->setObjectName(QStringLiteral("timetable_weeks_extend"));
  buttons->addWidget(inactive);
  buttons->addWidget(extend);
  column->addLayout(buttons);
  QPointer<TimetableSettingsPage> self(this);
  auto* dialog = CommonDialog::show(engine(), this, content, {.titleText = QStringLiteral("学期周数已变化"), .width = 420},
                                    [self](std::optional<QVariant> answer) {
                                      if (self && answer) self->finishSave(answer->toBool());
                                    });
  dialog->setObjectName(QStringLiteral("timetable_weeks_dialog"));
  connect(inactive, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QVariant(false)); });
  connect(extend, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QVariant(true)); });
}

void TimetableSettingsPage::setSaving(bool saving) {
  _saving = saving;
  _save->setBusy(saving);
  if (_delete) _delete->setOnPressed(saving ? std::function<void()>() : std::function<void()>([this] { deleteCurrent(); }));
}

void TimetableSettingsPage::finishSave(bool extend) {
  setSaving(true);
  _value.name = _name->text().trimmed();
  _value.termEnd = _value.lastTeachingDay();
  if (!_inputs.saveOnConfirm) {
    auto saved = onSaved;
    const TimetableEntity copy = _value;
    closeCourseDialog(this);
    if (saved) saved(copy);
    return;
  }
  QPointer<TimetableSettingsPage> self(this);
  CourseManager::SaveTimetableOptions options;
  options.extendNewWeeksAsActive = extend;
  // Lessons follow their periods when periods were inserted or deleted.
  if (isStored()) options.periodRenumbering = _draft->renumbering();
  engine().get<CourseManager>().saveTimetable(
      _value, options, [self](std::optional<TimetableEntity> saved, const QString& error) {
        if (!self) return;
        if (!saved) {
          self->setSaving(false);
          self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("保存失败：") + error);
          return;
        }
        courseUsage(self->engine(), QStringLiteral("timetable_save"));
        auto onSaved = self->onSaved;
        closeCourseDialog(self);
        if (onSaved) onSaved(*saved);
      });
}

void TimetableSettingsPage::deleteCurrent() {
  if (!isStored() || _saving) return;
  QPointer<TimetableSettingsPage> self(this);
  const QString uuid = _value.uuid;
  CommonDialog::confirmDelete(engine(), this,
                              QStringLiteral("“") + _value.name + QStringLiteral("”下的课程和调课记录会一并删除。"),
                              QStringLiteral("删除学期？"), [self, uuid](bool yes) {
                                if (!self || !yes) return;
                                self->engine().get<CourseManager>().deleteEntity(uuid, [self](const QString& error) {
                                  if (!self) return;
                                  if (!error.isEmpty())
                                    return self->engine().get<AdaptiveOperationFeedback>().error(
                                        self, QStringLiteral("删除失败：") + error);
                                  courseUsage(self->engine(), QStringLiteral("timetable_delete"));
                                  closeCourseDialog(self);
                                });
                              });
}

// ---------------------------------------------------------------------------
// Zone picker

TimetableZoneList::TimetableZoneList(Engine& engine, QWidget* parent) : QAbstractScrollArea(parent), _engine(engine) {
  setObjectName(QStringLiteral("course_timezone_list"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setCursor(Qt::PointingHandCursor);
  viewport()->setAutoFillBackground(false);
  styleOvScrollBars(engine, this);
  // The zones are reached with the arrows too; Return picks the current one.
  setFocusPolicy(Qt::StrongFocus);
  ItemViewKeys::Rows keys;
  keys.count = [this] { return int(_rows.size()); };
  keys.rect = [this](int row) {
    return QRect(0, row * rowHeight - verticalScrollBar()->value(), viewport()->width(), rowHeight);
  };
  keys.name = [this](int row) { return _rows[row].title + QStringLiteral(", ") + _rows[row].subtitle; };
  keys.activate = [this](int row) {
    if (activated) activated(row);
  };
  new ItemViewKeys(this, std::move(keys));
}

void TimetableZoneList::setRows(QList<Row> rows, const QString& query) {
  _rows = std::move(rows);
  _query = query.trimmed();
  verticalScrollBar()->setValue(0);
  resizeEvent(nullptr);
  viewport()->update();
}

void TimetableZoneList::resizeEvent(QResizeEvent*) {
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(rowHeight / 2);
  verticalScrollBar()->setRange(0, std::max(0, int(_rows.size()) * rowHeight - viewport()->height()));
}

void TimetableZoneList::scrollContentsBy(int, int) { viewport()->update(); }

void TimetableZoneList::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  auto& themes = _engine.get<ThemeProvider>();
  const auto& s = themes.scheme();
  const TextSearch search(_query);
  const QFont titleFont = themes.font(14, 500), subFont = themes.font(12, 400);
  const int offset = verticalScrollBar()->value();
  const int first = offset / rowHeight;
  const int last = std::min(int(_rows.size()) - 1, (offset + viewport()->height()) / rowHeight);
  // The text with the query's matches in bold and underlined, cut with "…" at the box.
  auto highlighted = [&](const QString& text, const QFont& font, const QColor& color, const QRectF& r) {
    paintSearchHighlightedLine(p, r, text, search.ranges(text), font, color);
  };
  for (int i = first; i <= last; ++i) {
    const Row& row = _rows[i];
    const QRectF r(0, i * rowHeight - offset, viewport()->width(), rowHeight);
    if (row.selected) ovpaint::roundedRect(p, r.adjusted(0, 1, 0, -1), 13, at(s.primaryContainer, 0.34));
    paintMaterialIcon(p, row.local ? QStringLiteral("my_location") : QStringLiteral("schedule"),
                      QRectF(14, r.top() + 17, 22, 22), 20, row.selected ? s.primary : s.onSurfaceVariant);
    const double textWidth = r.width() - 48 - 44;
    highlighted(row.title, titleFont, s.onSurface, QRectF(48, r.top() + 8, textWidth, 22));
    highlighted(row.subtitle, subFont, s.onSurfaceVariant, QRectF(48, r.top() + 30, textWidth, 18));
    if (row.selected) paintOvIcon(p, OvIcon::checkCircle, QRectF(r.right() - 36, r.top() + 17, 22, 22), s.primary);
  }
}

void TimetableZoneList::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int row = (int(e->position().y()) + verticalScrollBar()->value()) / rowHeight;
  if (row >= 0 && row < _rows.size() && activated) activated(row);
}

TimetableZonePicker::TimetableZonePicker(Engine& engine, const QString& selected, QWidget* parent)
    : OvWidget(engine, parent), _selected(selected), _local(localZone(engine)) {
  setObjectName(QStringLiteral("course_timezone_picker"));
  _zones = courseZoneList(_selected, _local, Utils::getAllTimezones(engine));
  const auto& s = scheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  auto* globe = new QLabel(this);
  globe->setObjectName(QStringLiteral("course_timezone_globe"));
  globe->setFixedSize(34, 34);
  globe->setAlignment(Qt::AlignCenter);
  globe->setPixmap(ovIconPixmap(QStringLiteral("public"), 20, s.onPrimaryContainer));
  globe->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(colorops::css(s.primaryContainer)));
  head->addWidget(globe, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->addWidget(courseLabel(engine, QStringLiteral("选择课程时区"), 17, 800, s.onSurface, this));
  auto* line = courseLabel(engine, QStringLiteral("新建学期默认采用设备当前时区，课程时间与提醒按保存的时区计算"), 12,
                           400, s.onSurfaceVariant, this);
  line->setWordWrap(true);
  titles->addWidget(line);
  head->addLayout(titles, 1);
  head->addWidget(OvAppBarActionButton::icon(
      engine, OvIcon::close,
      [this] {
        if (closed) closed();
      },
      QStringLiteral("关闭")));
  column->addLayout(head);
  _search = new QLineEdit(this);
  _search->setObjectName(QStringLiteral("course_timezone_search"));
  _search->setPlaceholderText(QStringLiteral("搜索城市或时区，例如 Shanghai、GMT+08"));
  _search->setMinimumHeight(40);
  _search->addAction(QIcon(ovIconPixmap(QStringLiteral("search"), 18, s.onSurfaceVariant)), QLineEdit::LeadingPosition);
  _clear = _search->addAction(QIcon(ovIconPixmap(QStringLiteral("close"), 18, s.onSurfaceVariant)), QLineEdit::TrailingPosition);
  _clear->setToolTip(QStringLiteral("清除"));
  _clear->setVisible(false);
  connect(_clear, &QAction::triggered, this, [this] { setQuery(QString()); });
  // The search field stands on the tonal card colour.
  styleOvLineEditFilled(engine, _search, [](const ColorScheme& scheme) { return OvPanelColors::tonalCard(scheme); });
  connect(_search, &QLineEdit::textChanged, this, &TimetableZonePicker::setQuery);
  column->addWidget(_search);
  _list = new TimetableZoneList(engine, this);
  _list->activated = [this](int row) { choose(row); };
  column->addWidget(_list, 1);
  _empty = courseLabel(engine, QStringLiteral("没有匹配的时区"), 14, 400, s.onSurfaceVariant, this);
  _empty->setAlignment(Qt::AlignCenter);
  column->addWidget(_empty, 1);
  rebuildList();
}

void TimetableZonePicker::setQuery(const QString& query) {
  _query = query;
  _clear->setVisible(!query.isEmpty());
  if (_search->text() != query) _search->setText(query);
  rebuildList();
}

void TimetableZonePicker::choose(int row) {
  if (row >= 0 && row < _shown.size() && chosen) chosen(_shown[row]);
}

void TimetableZonePicker::rebuildList() {
  Engine& e = engine();
  auto displayOf = [this, &e](const QString& zone) {
    auto it = _display.find(zone);
    if (it == _display.end()) it = _display.insert(zone, courseTimezoneDisplay(e, zone));
    return *it;
  };
  _shown = courseFilterZones(_zones, _query, _local, displayOf);
  QList<TimetableZoneList::Row> rows;
  rows.reserve(_shown.size());
  for (const QString& z : _shown) {
    const bool local = z == _local;
    rows << TimetableZoneList::Row{z, local ? QStringLiteral("系统默认时区") : displayOf(z),
                                   local ? displayOf(z) + QStringLiteral(" · ") + z : z, local, z == _selected};
  }
  _list->setRows(rows, _query);
  _list->setVisible(!_shown.isEmpty());
  _empty->setVisible(_shown.isEmpty());
}
