#include "course/ui/course_editor_page.h"

#include "app/theme/theme_provider.h"
#include "common/ov_menu.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/custom_color_picker_dialog.h"
#include "common/ui/key_press.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_segmented_control.h"
#include "course/course_subject_catalog.h"
#include "course/ui/course_chips.h"
#include "course/ui/course_page_parts.h"
#include "engine/engine.h"
#include "picker/ui/color_picker.h"
#include "picker/ui/date_picker_service.h"
#include "utils/color_ops.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QAbstractButton>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using colorops::at;

namespace {

// Lays a row's fields side by side while the card's content is at least `minWidth`
// wide, else one above the other.
class SideBySideFromWidth final : public QObject {
 public:
  SideBySideFromWidth(QWidget* card, QBoxLayout* row, int inset, int minWidth)
      : QObject(card), _row(row), _inset(inset), _minWidth(minWidth) {
    card->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      const int available = static_cast<QWidget*>(watched)->width() - _inset;
      _row->setDirection(available >= _minWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
    return false;
  }

 private:
  QBoxLayout* _row;
  int _inset, _minWidth;
};

// A slot card at least 620 wide has two columns: the weekdays over the weeks on
// the left (at most 420 wide), the period on the right (40 % of the card, 240 to
// 280, its field 42 high); narrower, the weekdays, the period (48 high) and the
// weeks stand one under the other.
class SlotColumns final : public QObject {
 public:
  SlotColumns(QWidget* card, QGridLayout* grid, QWidget* days, QWidget* weeks, QWidget* period,
              OvPickerButton* field, OvPickerButton::Options options)
      : QObject(card), _grid(grid), _days(days), _weeks(weeks), _period(period), _field(field), _options(options) {
    _days->setMaximumWidth(420);
    _weeks->setMaximumWidth(420);
    card->installEventFilter(this);
    place(card->width());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) place(static_cast<QWidget*>(watched)->width());
    return false;
  }

 private:
  void place(int width) {
    const bool wide = width >= 620;
    const int periodWidth = std::clamp(int(width * 0.4), 240, 280);
    if (_wide == wide && (!wide || periodWidth == _period->maximumWidth())) return;
    _wide = wide;
    for (QWidget* w : {_days, _weeks, _period}) _grid->removeWidget(w);
    if (wide) {
      _grid->addWidget(_days, 0, 0, Qt::AlignTop);
      _grid->addWidget(_weeks, 1, 0, Qt::AlignTop);
      _grid->addWidget(_period, 0, 1, 2, 1, Qt::AlignTop | Qt::AlignRight);
      _grid->setColumnStretch(0, 1);
      _period->setFixedWidth(periodWidth);
      _options.minWidth = _options.maxWidth = periodWidth;
      _options.height = 42;
    } else {
      _grid->addWidget(_days, 0, 0);
      _grid->addWidget(_period, 1, 0);
      _grid->addWidget(_weeks, 2, 0);
      _grid->setColumnStretch(0, 1);
      _period->setMinimumWidth(0);
      _period->setMaximumWidth(QWIDGETSIZE_MAX);
      _options.minWidth = 200;
      _options.maxWidth = 280;
      _options.height = 48;
    }
    _field->setOptions(_options);
  }

  QGridLayout* _grid;
  QWidget *_days, *_weeks, *_period;
  OvPickerButton* _field;
  OvPickerButton::Options _options;
  std::optional<bool> _wide;
};

const QStringList kWeekdayLabels{"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
const char* const kModes[] = {"every", "odd", "even", "custom"};

QString modeLabel(const QString& mode) {
  if (mode == QLatin1String("every")) return QStringLiteral("每周");
  if (mode == QLatin1String("odd")) return QStringLiteral("单周");
  if (mode == QLatin1String("even")) return QStringLiteral("双周");
  return QStringLiteral("自定义");
}

QString periodLabel(const CoursePeriod& p) {
  return p.hasTime() ? p.name + QStringLiteral(" · ") + p.start + u'–' + p.end : p.name;
}

// A clickable row: leading icon, caption and title, trailing widget or chevron.
class EntryRow final : public OvWidget {
 public:
  EntryRow(Engine& engine, std::function<void(QPainter&, const QRectF&)> paint, std::function<void()> onTap)
      : OvWidget(engine), _paint(std::move(paint)), _onTap(std::move(onTap)) {
    setMinimumHeight(52);
    if (_onTap) {
      setCursor(Qt::PointingHandCursor);
      pressWithKeys(this, [this] { _onTap(); });
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _paint(p, QRectF(rect()));
    if (showFocusRing()) ovpaint::roundedRect(p, QRectF(rect()).adjusted(1, 1, -1, -1), 10, QColor(), scheme().primary, 2);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && _onTap) _onTap();
  }

 private:
  std::function<void(QPainter&, const QRectF&)> _paint;
  std::function<void()> _onTap;
};

QLineEdit* formField(Engine& engine, const QString& hint, const QString& text, QWidget* parent) {
  auto* field = new QLineEdit(text, parent);
  field->setPlaceholderText(hint);
  field->setMinimumHeight(40);
  styleOvLineEdit(engine, field);
  return field;
}

// A drop-down arrow whose menu lists earlier values.
OvAppBarActionButton* suggestionButton(Engine& engine, const QString& key, const QString& tooltip,
                                       const QStringList& options, std::function<void(const QString&)> chosen) {
  auto* button = OvAppBarActionButton::icon(engine, QStringLiteral("expand_more"), {}, tooltip);
  button->setObjectName(key + QStringLiteral("_button"));
  QPointer<OvAppBarActionButton> b(button);
  button->setOnPressed([&engine, b, options, chosen] {
    if (!b) return;
    QList<OvMenuItem> items;
    for (const QString& o : options) items << OvMenuItem{.value = o, .label = o, .maxLines = 1, .height = 48};
    ContextMenuHelper::showStyledMenu(
        engine, b, {OvMenuSection{.items = items}}, b->mapToGlobal(QPoint(0, b->height())),
        [chosen](std::optional<QVariant> v) {
          if (v) chosen(v->toString());
        },
        {.minWidth = 180, .maxWidth = 320});
  });
  return button;
}

}  // namespace

// ---------------------------------------------------------------------------
// Course editor

CourseEditorPage::CourseEditorPage(Engine& engine, Inputs inputs, QWidget* parent)
    : OvWidget(engine, parent), _inputs(std::move(inputs)), _timetable(_inputs.timetable) {
  setObjectName(QStringLiteral("course_editor_page"));
  if (const auto& c = _inputs.course) {
    _colorArgb = c->colorArgb;
    _reminders = QSet<int>(c->remindersMinutesBefore.begin(), c->remindersMinutesBefore.end());
    _skipHolidays = c->skipHolidays;
    _slots = courseCollapseMeetingGroups(c->meetings);
  } else {
    _colorArgb = QString::fromLatin1(CourseEntity::defaultColor);
    _reminders = {15};
    _slots = courseInitialSlots(_timetable, _inputs.weekday, _inputs.startPeriod, newCourseUuid());
  }
  build();
}

QList<TimetableEntity> CourseEditorPage::availableTimetables() const {
  QList<TimetableEntity> list = _inputs.timetables.value_or(engine().get<CourseManager>().timetables());
  if (std::none_of(list.begin(), list.end(), [&](const auto& t) { return t.uuid == _timetable.uuid; }))
    list << _timetable;
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.termStart > b.termStart; });
  return list;
}

void CourseEditorPage::build() {
  const auto& s = scheme();
  const bool isNew = !_inputs.course;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 12);
  outer->setSpacing(0);
  _save = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("保存"), this);
  _save->setObjectName(QStringLiteral("course_editor_save"));
  _save->setMinimumWidth(64);
  connect(_save, &QPushButton::clicked, this, &CourseEditorPage::save);
  outer->addLayout(coursePageHeader(engine(), this, isNew ? QStringLiteral("新建课程") : QStringLiteral("编辑课程"),
                                    _save, [this] { closeCourseDialog(this); }));

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  styleOvScrollBars(engine(), scroll);
  auto* body = new QWidget;
  body->setMaximumWidth(920);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 8, 20, 12);
  column->setSpacing(16);

  // Course information.
  auto* info = new CourseSectionCard(engine(), QStringLiteral("course_information_card"), body);
  info->body()->addWidget(courseLabel(engine(), QStringLiteral("课程信息"), 15, 600, s.onSurface, info));
  _termBox = new QVBoxLayout;
  info->body()->addLayout(_termBox);
  _name = formField(engine(), QStringLiteral("例如：高等数学"), _inputs.course ? _inputs.course->name : QString(), info);
  _name->setObjectName(QStringLiteral("course_name_field"));
  _name->setMaxLength(120);
  if (isNew) {
    auto* preset = new OvButton(engine(), OvButton::Kind::tonal, QStringLiteral("选模板"), info);
    preset->setObjectName(QStringLiteral("course_subject_template_button"));
    preset->setToolTip(QStringLiteral("选择预设学科"));
    // A small pill on the primary container, its text in the primary colour.
    preset->setColors(at(s.primaryContainer, 0.54), s.primary);
    preset->setFontSize(13);
    preset->setPadding(4, 12);
    preset->setFixedHeight(32);
    preset->setRadius(16);
    connect(preset, &QPushButton::clicked, this, &CourseEditorPage::choosePresetSubject);
    setOvLineEditSuffix(_name, preset);
    QTimer::singleShot(0, _name, [n = QPointer(_name)] {
      if (n) n->setFocus();
    });
  }
  info->body()->addWidget(_name);
  _nameError = courseLabel(engine(), QStringLiteral("请输入课程名称"), 12, 400, s.error, info);
  _nameError->setObjectName(QStringLiteral("course_name_error"));
  _nameError->hide();
  info->body()->addWidget(_nameError);
  connect(_name, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!t.trimmed().isEmpty()) _nameError->hide();
  });
  // Checked as the user types: a name edited down to blanks says so at once.
  connect(_name, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t.trimmed().isEmpty()) _nameError->show();
  });

  const auto courses = engine().get<CourseManager>().coursesFor(_timetable.uuid);
  auto* people = new QBoxLayout(QBoxLayout::LeftToRight);
  people->setObjectName(QStringLiteral("course_people_row"));
  new SideBySideFromWidth(info, people, 32, 520);  // inside the card's 16 on each side
  _teacher = formField(engine(), QStringLiteral("任课教师（可选）"), _inputs.course ? _inputs.course->teacher : QString(), info);
  _teacher->setObjectName(QStringLiteral("course_teacher_field"));
  _location = formField(engine(), QStringLiteral("默认教室 / 地点（可选）"),
                        _inputs.course ? _inputs.course->defaultLocation : QString(), info);
  _location->setObjectName(QStringLiteral("course_location_field"));
  auto withSuggestions = [&](QLineEdit* field, const QString& key, const QString& tip, const QStringList& list) {
    if (!list.isEmpty())
      setOvLineEditSuffix(field, suggestionButton(engine(), key, tip, list, [field](const QString& text) {
                            field->setText(text);
                            field->setCursorPosition(int(text.size()));
                          }));
    return field;
  };
  people->addWidget(withSuggestions(_teacher, QStringLiteral("course_teacher_suggestion"), QStringLiteral("选择已有教师"),
                                    courseTeacherSuggestions(courses, _timetable.uuid)),
                    1);
  people->addWidget(withSuggestions(_location, QStringLiteral("course_location_suggestion"),
                                    QStringLiteral("选择已有教室或地点"), courseLocationSuggestions(courses, _timetable.uuid)),
                    1);
  info->body()->addLayout(people);
  _colorEntry = new EntryRow(
      engine(),
      [this](QPainter& p, const QRectF& r) {
        const auto& sc = scheme();
        paintMaterialIcon(p, QStringLiteral("palette_outlined"), QRectF(r.left(), r.center().y() - 10, 20, 20), 20,
                          sc.primary);
        p.setFont(uiFont(14));
        p.setPen(sc.onSurface);
        p.drawText(r.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("课程颜色"));
        const QRectF dot(r.right() - 56, r.center().y() - 12, 24, 24);
        p.setPen(QPen(sc.outlineVariant, 1));
        p.setBrush(QColor::fromRgba(courseParseColor(_colorArgb).value_or(0xFF4C8EE8)));
        p.drawEllipse(dot);
        paintMaterialIcon(p, QStringLiteral("chevron_right"), QRectF(r.right() - 24, r.center().y() - 11, 22, 22), 20,
                          sc.onSurfaceVariant);
      },
      [this] { chooseColor(); });
  _colorEntry->setObjectName(QStringLiteral("course_color_picker_entry"));
  _colorEntry->setAccessibleName(QStringLiteral("选择课程颜色"));
  info->body()->addWidget(_colorEntry);
  column->addWidget(info);

  // Class times.
  auto* schedule = new CourseSectionCard(engine(), QStringLiteral("course_schedule_card"), body);
  auto* scheduleHead = new QHBoxLayout;
  scheduleHead->addWidget(courseLabel(engine(), QStringLiteral("上课时间"), 15, 600, s.onSurface, schedule), 1);
  auto* add = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("添加时段"), schedule);
  add->setObjectName(QStringLiteral("course_add_meeting"));
  connect(add, &QPushButton::clicked, this, &CourseEditorPage::addSlot);
  scheduleHead->addWidget(add);
  schedule->body()->addLayout(scheduleHead);
  auto* skip = new OvBoolTile(engine(), QStringLiteral("智能跳过节假日"), _skipHolidays, {}, schedule);
  skip->setObjectName(QStringLiteral("course_skip_holidays_toggle"));
  skip->setSubtitle(QStringLiteral("法定节假日停课，保留手动调课"));
  QPointer<OvBoolTile> skipTile(skip);
  skip->setOnChanged([this, skipTile](bool on) {
    _skipHolidays = on;
    if (skipTile) skipTile->setValue(on);
  });
  schedule->body()->addWidget(skip);
  _slotList = new QVBoxLayout;
  _slotList->setSpacing(12);
  schedule->body()->addLayout(_slotList);
  column->addWidget(schedule);

  // Reminders and notes.
  auto* reminders = new CourseSectionCard(engine(), QStringLiteral("course_reminder_notes_card"), body);
  reminders->body()->addWidget(courseLabel(engine(), QStringLiteral("课程提醒"), 15, 600, s.onSurface, reminders));
  _reminderBox = new QVBoxLayout;
  reminders->body()->addLayout(_reminderBox);
  _notes = new QPlainTextEdit(_inputs.course ? _inputs.course->notes : QString(), reminders);
  _notes->setObjectName(QStringLiteral("course_notes_field"));
  styleOvScrollBars(engine(), _notes);
  _notes->setPlaceholderText(QStringLiteral("课程备注（可选）"));
  makeFormTextArea(_notes);
  _notes->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 10px; padding: 6px; }")
                            .arg(s.surfaceContainerHighest.name(), s.outlineVariant.name()));
  setOvFieldInk(_notes, s, s.surfaceContainerHighest);
  fitOvTextAreaToLines(_notes, 1, 4);
  reminders->body()->addWidget(_notes);
  column->addWidget(reminders);
  column->addStretch(1);

  scroll->setWidget(body);
  outer->addWidget(scroll, 1);
  selectTimetable(_timetable);  // fills the term entry
  rebuildSlots();
  rebuildReminders();
}


void CourseEditorPage::rebuildSlots() {
  const CourseRebuildKeeper keep(this);
  // A week cycle chosen builds the cards again; the card's switch still slides there.
  QList<QWidget*> going;
  for (int i = 0; i < _slotList->count(); ++i)
    if (QWidget* w = _slotList->itemAt(i)->widget()) going << w;
  OvSegmentedControl::handOverToSuccessors(this, going);
  clearCourseLayout(_slotList);
  const QStringList locations = slotLocations();
  for (int i = 0; i < _slots.rules.size(); ++i) appendSlotCard(i, locations);
  // The cards are made after the cards below them: Tab goes through them right
  // after the class times' head, as they stand, and on to the reminders after.
  QWidget* previous = findChild<QWidget*>(QStringLiteral("course_skip_holidays_toggle"));
  if (previous)  // its switch is the stop
    for (QWidget* w : previous->findChildren<QWidget*>())
      if (w->focusPolicy() & Qt::TabFocus) previous = w;
  for (int i = 0; previous && i < _slotList->count(); ++i) {
    QWidget* card = _slotList->itemAt(i)->widget();
    if (!card) continue;
    QList<QWidget*> stops;
    for (QWidget* w = card->nextInFocusChain(); w != card && card->isAncestorOf(w); w = w->nextInFocusChain())
      if (w->focusPolicy() & Qt::TabFocus) stops << w;
    for (QWidget* w : stops) {
      QWidget::setTabOrder(previous, w);
      previous = w;
    }
  }
}

QStringList CourseEditorPage::slotLocations() const {
  return courseLocationSuggestions(engine().get<CourseManager>().coursesFor(_timetable.uuid), _timetable.uuid);
}

void CourseEditorPage::appendSlotCard(int i, const QStringList& locations) {
  const auto& s = scheme();
  const int periodCount = int(_timetable.periods.size());
  const CourseMeetingRule& rule = _slots.rules[i];
  const QString n = QString::number(i + 1);
  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("course_meeting_") + rule.uuid + u'_' + _timetable.uuid);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(0, 4, 0, 4);
  col->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->addWidget(courseLabel(engine(), QStringLiteral("时段 ") + n, 14, 600, s.onSurface, card), 1);
  if (_slots.rules.size() > 1) {
    auto* remove = OvAppBarActionButton::icon(engine(), QStringLiteral("delete_outline"), [this, i] { removeSlot(i); },
                                              QStringLiteral("删除时段"));
    remove->setObjectName(QStringLiteral("course_meeting_delete_") + n);
    head->addWidget(remove);
  }
  col->addLayout(head);
  // A field's label stands in a row 44 high, its text centred in it.
  const auto fieldLabel = [&](const QString& text) {
    QLabel* label = courseLabel(engine(), text, 13, 500, s.onSurfaceVariant, card);
    label->setObjectName(QStringLiteral("course_meeting_field_label"));
    label->setMinimumHeight(44);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
  };
  // The weekdays and the weeks on the left, the period on the right (stacked when narrow).
  auto* daysBlock = new QWidget(card);
  auto* daysColumn = new QVBoxLayout(daysBlock);
  daysColumn->setContentsMargins(0, 0, 0, 0);
  daysColumn->setSpacing(8);
  auto* dayHead = new QHBoxLayout;
  dayHead->addWidget(fieldLabel(QStringLiteral("上课日 · 可多选")), 1);
  auto* quick = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("快捷选择"), card);
  quick->setObjectName(QStringLiteral("course_weekday_quick_") + n);
  quick->setToolTip(QStringLiteral("快捷选择上课日"));
  connect(quick, &QPushButton::clicked, this, [this, i, quick] {
    ContextMenuHelper::showAnchoredMenu(
        engine(), quick,
        {OvMenuSection{.items = {OvMenuItem{.value = 5, .label = QStringLiteral("工作日（周一至周五）")},
                                 OvMenuItem{.value = 7, .label = QStringLiteral("全周（周一至周日）")}}}},
        [this, i](std::optional<QVariant> v) {
          if (!v) return;
          QSet<int> days;
          for (int d = 1; d <= v->toInt(); ++d) days.insert(d);
          setSlotWeekdays(i, days);
        });
  });
  dayHead->addWidget(quick);
  daysColumn->addLayout(dayHead);
  QSet<int> selected;
  for (int d : _slots.daysOf(i)) selected.insert(d - 1);
  auto* days = new CourseChips(engine(), kWeekdayLabels, selected, CourseChips::Style::bar, [this, i](int index) {
    QSet<int> set = _slots.daysOf(i);
    const int day = index + 1;
    if (set.contains(day)) {
      if (set.size() == 1) return;  // the last day stays
      set.remove(day);
    } else {
      set.insert(day);
    }
    setSlotWeekdays(i, set);
  });
  days->setObjectName(QStringLiteral("course_weekday_") + n);
  daysColumn->addWidget(days);

  auto* periodBlock = new QWidget(card);
  auto* periodColumn = new QVBoxLayout(periodBlock);
  periodColumn->setContentsMargins(0, 0, 0, 0);
  periodColumn->setSpacing(8);
  periodColumn->addWidget(fieldLabel(QStringLiteral("上课节次")));
  QList<OvPickerItem> items;
  for (const auto& p : _timetable.periods) items << OvPickerItem{QString::number(p.index), periodLabel(p)};
  const int shown = periodCount ? std::clamp(rule.startPeriod, 1, periodCount) : 0;
  QString shownLabel = shown ? periodLabel(_timetable.periods[shown - 1]) : QString();
  if (rule.endPeriod > rule.startPeriod)  // a lesson over several periods shows its range
    shownLabel = describeTimetablePeriodRange(_timetable, rule.startPeriod, rule.endPeriod);
  auto* period = new OvPickerButton(engine(), shownLabel, items, QString::number(shown),
                                    [this, i](const QString& key) { setSlotPeriod(i, key.toInt()); });
  OvPickerButton::Options po;
  po.minWidth = 200;
  po.maxWidth = 280;
  po.height = 48;
  po.dropDown = true;  // the list stays by its field, inside the dialog
  po.menuMaxHeight = 360;
  period->setOptions(po);
  period->setObjectName(QStringLiteral("course_period_") + n);
  periodColumn->addWidget(period, 0, Qt::AlignLeft);
  periodColumn->addStretch(1);

  auto* weeksBlock = new QWidget(card);
  auto* weeksColumn = new QVBoxLayout(weeksBlock);
  weeksColumn->setContentsMargins(0, 0, 0, 0);
  weeksColumn->setSpacing(8);
  weeksColumn->addWidget(fieldLabel(QStringLiteral("生效周次")));
  const QString mode = _weekModes.value(rule.uuid, courseDetectWeekMode(rule.weekMask));
  QList<OvSegmentedOption> modes;
  for (const char* m : kModes) modes << OvSegmentedOption{QString::fromLatin1(m), modeLabel(QString::fromLatin1(m))};
  auto* cycle = new OvSegmentedControl(engine(), modes, mode,
                                       [this, i](const QVariant& v) { setSlotWeekMode(i, v.toString()); });
  cycle->setObjectName(QStringLiteral("course_cycle_") + n);
  cycle->setFixedHeight(36);
  weeksColumn->addWidget(cycle);
  auto* split = new QGridLayout;
  split->setContentsMargins(0, 0, 0, 0);
  split->setHorizontalSpacing(20);
  split->setVerticalSpacing(8);
  col->addLayout(split);
  new SlotColumns(card, split, daysBlock, weeksBlock, periodBlock, period, po);
  if (mode == QLatin1String("custom")) {
    QStringList weeks;
    QSet<int> on;
    for (int w = 0; w < _timetable.totalWeeks; ++w) {
      weeks << QString::number(w + 1);
      if (w < rule.weekMask.size() && rule.weekMask[w] == u'1') on.insert(w);
    }
    auto* chips = new CourseChips(engine(), weeks, on, CourseChips::Style::pills, [this, i](int w) {
      const QString& mask = _slots.rules[i].weekMask;
      toggleSlotWeek(i, w, !(w < mask.size() && mask[w] == u'1'));
    });
    chips->setObjectName(QStringLiteral("course_custom_weeks_") + n);
    col->addWidget(chips);
  }
  col->addWidget(fieldLabel(QStringLiteral("本时段教室（可选）")));
  auto* location = formField(engine(), QStringLiteral("留空使用默认教室"), rule.location, card);
  location->setObjectName(QStringLiteral("course_meeting_location_") + n);
  location->addAction(QIcon(ovIconPixmap(QStringLiteral("place_outlined"), 18, s.onSurfaceVariant)),
                      QLineEdit::LeadingPosition);
  connect(location, &QLineEdit::textEdited, this, [this, i](const QString& t) { setSlotLocation(i, t); });
  if (!locations.isEmpty())
    setOvLineEditSuffix(location, suggestionButton(engine(), QStringLiteral("course_meeting_location_suggestion_") + n,
                                                   QStringLiteral("选择已有教室或地点"), locations,
                                                   [this, i, location](const QString& text) {
                                                     location->setText(text);
                                                     setSlotLocation(i, text);
                                                   }));
  col->addWidget(location);
  if (i > 0) {
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(at(s.outlineVariant, 0.55).name(QColor::HexArgb)));
    _slotList->addWidget(divider);
  }
  _slotList->addWidget(card);
}

void CourseEditorPage::rebuildReminders() {
  const CourseRebuildKeeper keep(this);
  clearCourseLayout(_reminderBox);
  const auto& s = scheme();
  if (_timetable.reminderMinutesBefore == -2) {
    QStringList labels{QStringLiteral("不提醒")};
    QSet<int> on;
    if (_reminders.isEmpty()) on.insert(0);
    for (int i = 0; i < 6; ++i) {
      labels << courseReminderChipLabel(courseReminderChoices[i]);
      if (_reminders.contains(courseReminderChoices[i])) on.insert(i + 1);
    }
    auto* chips = new CourseChips(engine(), labels, on, CourseChips::Style::pills, [this](int index) {
      if (index == 0) return toggleNoReminder(!_reminders.isEmpty());
      const int minutes = courseReminderChoices[index - 1];
      toggleReminder(minutes, !_reminders.contains(minutes));
    });
    chips->setObjectName(QStringLiteral("course_reminder_chips"));
    _reminderBox->addWidget(chips);
    // Made again after the notes below it: Tab comes to it before them.
    QWidget::setTabOrder(chips, _notes);
  } else {
    auto* status = courseLabel(engine(), _timetable.reminderSettingLabel(), 14, 600, s.onSurface);
    status->setObjectName(QStringLiteral("course_term_reminder_status"));
    _reminderBox->addWidget(status);
    _reminderBox->addWidget(
        courseLabel(engine(), QStringLiteral("在学期设置中修改，课程原设置已保留。"), 12, 400, s.onSurfaceVariant));
  }
  const bool anyTime = std::any_of(_timetable.periods.begin(), _timetable.periods.end(),
                                   [](const CoursePeriod& p) { return p.hasTime(); });
  if (_timetable.reminderMinutesBefore != -1 && !anyTime)
    _reminderBox->addWidget(
        courseLabel(engine(), QStringLiteral("设置节次时间后，提醒才会生效。"), 12, 400, s.onSurfaceVariant));
}

// --- slots ---

void CourseEditorPage::addSlot() {
  if (!courseAddSlot(_slots, _timetable, newCourseUuid()))
    return engine().get<AdaptiveOperationFeedback>().warning(this, QStringLiteral("一门课程最多支持 32 个上课时段"));
  // The slot joins the end; the first card takes its delete button only when a second comes.
  if (_slots.rules.size() > 2) appendSlotCard(int(_slots.rules.size()) - 1, slotLocations());
  else rebuildSlots();
}

void CourseEditorPage::removeSlot(int slot) {
  if (_slots.rules.size() < 2) return;
  courseRemoveSlot(_slots, slot);
  rebuildSlots();
}

void CourseEditorPage::setSlotWeekdays(int slot, const QSet<int>& days) {
  courseSetSlotWeekdays(_slots, slot, days);
  rebuildSlots();
}

void CourseEditorPage::setSlotPeriod(int slot, int period) {
  if (slot < 0 || slot >= _slots.rules.size() || period < 1) return;
  // The lesson keeps its length: a two-period lesson moved to period 5 takes 5–6.
  _slots.rules[slot] = courseWithStartPeriod(_slots.rules[slot], period, coursePeriodBound(_timetable));
  rebuildSlots();
}

void CourseEditorPage::setSlotWeekMode(int slot, const QString& mode) {
  if (slot < 0 || slot >= _slots.rules.size()) return;
  // "custom" keeps the mask and shows its weeks as chips.
  if (mode != QLatin1String("custom")) _slots.rules[slot].weekMask = buildCourseWeekMask(_timetable.totalWeeks, mode);
  _weekModes.insert(_slots.rules[slot].uuid, mode);
  rebuildSlots();
}

void CourseEditorPage::toggleSlotWeek(int slot, int week, bool on) {
  if (slot < 0 || slot >= _slots.rules.size()) return;
  _slots.rules[slot].weekMask = courseToggleWeek(_slots.rules[slot].weekMask, week, on, _timetable.totalWeeks);
  rebuildSlots();
}

void CourseEditorPage::setSlotLocation(int slot, const QString& location) {
  if (slot >= 0 && slot < _slots.rules.size()) _slots.rules[slot].location = location;
}

// --- term, colour, subject, reminders ---

void CourseEditorPage::selectTimetable(const TimetableEntity& term) {
  if (term.uuid != _timetable.uuid) {
    _timetable = term;
    _weekModes.clear();  // the cards start afresh from the fitted masks
    for (auto& rule : _slots.rules) rule = courseFitRuleToTerm(rule, term);
    rebuildSlots();
    rebuildReminders();
  }
  clearCourseLayout(_termBox);
  const bool switchable = !_inputs.course && availableTimetables().size() > 1;
  auto* entry = new EntryRow(
      engine(),
      [this, switchable](QPainter& p, const QRectF& r) {
        const auto& sc = scheme();
        paintMaterialIcon(p, QStringLiteral("calendar_month_outlined"), QRectF(r.left(), r.center().y() - 10, 20, 20),
                          20, sc.primary);
        const double left = r.left() + 30, w = r.width() - 30 - (switchable ? 60 : 0);
        p.setFont(uiFont(11));
        p.setPen(sc.onSurfaceVariant);
        p.drawText(QRectF(left, r.top() + 2, w, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("所属学期"));
        const QFont name = uiFont(14, 700);
        p.setFont(name);
        p.setPen(sc.onSurface);
        p.drawText(QRectF(left, r.top() + 16, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   ovpaint::elided(name, _timetable.name, w));
        p.setFont(uiFont(12));
        p.setPen(sc.onSurfaceVariant);
        p.drawText(QRectF(left, r.top() + 36, w, 16), Qt::AlignLeft | Qt::AlignVCenter, courseTermSummary(_timetable));
        if (switchable) {
          p.setFont(uiFont(13, 500));
          p.setPen(sc.primary);
          p.drawText(QRectF(r.right() - 60, r.top(), 36, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("切换"));
          paintMaterialIcon(p, QStringLiteral("chevron_right"), QRectF(r.right() - 22, r.center().y() - 11, 22, 22), 20,
                            sc.primary);
        }
      },
      switchable ? std::function<void()>([this] { chooseTimetable(); }) : std::function<void()>());
  entry->setObjectName(QStringLiteral("course_timetable_entry"));
  entry->setMinimumHeight(56);
  entry->setAccessibleName(QStringLiteral("所属学期 ") + _timetable.name);
  if (switchable) entry->setAccessibleDescription(QStringLiteral("可切换学期"));
  _termEntry = entry;
  _termBox->addWidget(entry);
}

void CourseEditorPage::chooseTimetable() {
  const auto terms = availableTimetables();
  if (_inputs.course || terms.size() < 2) return;
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  QList<CourseTermChoice> rows;
  for (const auto& t : terms)
    rows << CourseTermChoice{.value = t.uuid, .title = t.name, .subtitle = courseTermSummary(t),
                             .icon = QStringLiteral("school_outlined"), .selected = t.uuid == _timetable.uuid,
                             .key = QStringLiteral("course_timetable_option_") + t.uuid};
  QPointer<CourseEditorPage> self(this);
  showCourseTermList(engine(), this, QStringLiteral("选择所属学期"), rows, [self, terms](std::optional<QString> v) {
    if (!self || !v) return;
    for (const auto& t : terms)
      if (t.uuid == *v) self->selectTimetable(t);
  });
}

void CourseEditorPage::setColor(quint32 argb) {
  _colorArgb = courseColorText(argb);
  _colorEntry->update();
}

void CourseEditorPage::chooseColor() {
  QPointer<CourseEditorPage> self(this);
  showCourseColorPalette(engine(), this, courseParseColor(_colorArgb).value_or(0xFF4C8EE8), [self](quint32 argb) {
    if (self) self->setColor(argb);
  });
}

void CourseEditorPage::choosePresetSubject() {
  QPointer<CourseEditorPage> self(this);
  showCourseSubjectPresetPicker(engine(), this, _name->text(), [self](std::optional<QString> name) {
    if (!self) return;
    if (!name) return self->_name->setFocus();
    self->_name->setText(*name);
    self->_name->setCursorPosition(int(name->size()));
    self->_name->clearFocus();
  });
}

void CourseEditorPage::toggleReminder(int minutes, bool on) {
  if (on) _reminders.insert(minutes);
  else _reminders.remove(minutes);
  rebuildReminders();
}

void CourseEditorPage::toggleNoReminder(bool selected) {
  _reminders = courseToggleNoReminder(_reminders, selected);
  rebuildReminders();
}

// --- save ---

void CourseEditorPage::save() {
  if (_saving) return;
  auto& feedback = engine().get<AdaptiveOperationFeedback>();
  if (_name->text().trimmed().isEmpty()) {
    _nameError->show();
    return;
  }
  if (const QString refusal = courseSlotsRefusal(_slots); !refusal.isEmpty()) return feedback.warning(this, refusal);
  _saving = true;
  _save->setBusy(true);
  CourseEntity course;
  if (_inputs.course) course = *_inputs.course;  // keeps what the form does not show
  course.uuid = _inputs.course ? _inputs.course->uuid : newCourseUuid();
  course.timetableUuid = _timetable.uuid;
  course.name = _name->text().trimmed();
  course.teacher = _teacher->text().trimmed();
  course.defaultLocation = _location->text().trimmed();
  course.notes = _notes->toPlainText().trimmed();
  course.colorArgb = _colorArgb;
  QList<int> reminders = _reminders.values();
  std::sort(reminders.begin(), reminders.end());
  course.remindersMinutesBefore = reminders;
  course.enabled = _inputs.course ? _inputs.course->enabled : true;
  course.skipHolidays = _skipHolidays;
  course.meetings = courseExpandMeetingSlots(_slots, [] { return newCourseUuid(); });
  QPointer<CourseEditorPage> self(this);
  const bool isNew = !_inputs.course;
  engine().get<CourseManager>().saveCourse(course, [self, course, isNew](std::optional<CourseEntity> saved,
                                                                          const QString& error) {
    if (!self) return;
    if (saved) courseUsage(self->engine(), isNew ? QStringLiteral("create") : QStringLiteral("update"));
    if (!saved) {
      self->_saving = false;
      self->_save->setBusy(false);
      self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("保存失败：") + error);
      return;
    }
    auto onSaved = self->onSaved;
    closeCourseDialog(self);
    if (onSaved) onSaved(course);
  });
}

// ---------------------------------------------------------------------------
// Colour palette

namespace {

// One round swatch: a button, so the keys reach it and a screen reader names it
// "课程颜色" and tells whether it is the current colour.
class CourseSwatch final : public QAbstractButton {
 public:
  CourseSwatch(Engine& engine, quint32 argb, bool current, QWidget* parent)
      : QAbstractButton(parent), _engine(engine), _argb(argb) {
    setObjectName(QStringLiteral("course_color_swatch_") + QString::number(argb));
    setAccessibleName(QStringLiteral("课程颜色"));
    setCheckable(true);
    setChecked(current);
    setFixedSize(38, 38);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
  }
  [[nodiscard]] quint32 argb() const { return _argb; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& s = _engine.get<ThemeProvider>().scheme();
    const bool on = isChecked();
    p.setPen(QPen(on ? s.onSurface : s.outlineVariant, on ? 2 : 1));
    p.setBrush(QColor::fromRgba(_argb));
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (on) paintOvIcon(p, OvIcon::check, QRectF(rect()).adjusted(9, 9, -9, -9), Qt::white);
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
      p.setPen(QPen(s.primary, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
    }
  }

 private:
  Engine& _engine;
  quint32 _argb;
};

// The swatches in rows of six, 10 apart, in a 278-wide area.
class SwatchGrid final : public OvWidget {
 public:
  SwatchGrid(Engine& engine, const QList<quint32>& colors, quint32 current, std::function<void(quint32)> chosen)
      : OvWidget(engine) {
    setObjectName(QStringLiteral("course_color_palette"));
    setFixedWidth(278);
    setFixedHeight(int(std::ceil(colors.size() / 6.0)) * 48 - 10);
    for (int i = 0; i < colors.size(); ++i) {
      auto* swatch = new CourseSwatch(engine, colors[i], colors[i] == current, this);
      swatch->move((i % 6) * 48, (i / 6) * 48);
      // On a later turn: the swatch goes with the dialog.
      connect(swatch, &QAbstractButton::clicked, this,
              [this, chosen, argb = colors[i]] { QTimer::singleShot(0, this, [chosen, argb] { chosen(argb); }); });
    }
  }
};

}  // namespace

void showCourseColorPalette(Engine& engine, QWidget* context, quint32 current, std::function<void(quint32)> chosen) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto dialogHolder = std::make_shared<QPointer<OvModalDialog>>();
  auto* grid = new SwatchGrid(engine, courseColorSwatches(current), current, [dialogHolder](quint32 argb) {
    if (*dialogHolder) (*dialogHolder)->closeWith(QVariant(argb));
  });
  column->addWidget(grid, 0, Qt::AlignHCenter);
  auto* custom = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("自定义颜色"), content);
  custom->setObjectName(QStringLiteral("course_custom_color_entry"));
  column->addWidget(custom);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"), content);
  column->addWidget(cancel, 0, Qt::AlignRight);
  QPointer<QWidget> ctx(context);
  Engine* e = &engine;
  *dialogHolder = CommonDialog::show(engine, context, content, {.titleText = QStringLiteral("选择课程颜色"), .width = 326},
                                     [chosen](std::optional<QVariant> v) {
                                       if (v && v->isValid() && v->canConvert<quint32>()) chosen(v->value<quint32>());
                                     });
  QObject::connect(cancel, &QPushButton::clicked, *dialogHolder, [dialogHolder] {
    if (*dialogHolder) (*dialogHolder)->closeWith(std::nullopt);
  });
  QObject::connect(custom, &QPushButton::clicked, *dialogHolder, [dialogHolder, ctx, e, current, chosen] {
    if (*dialogHolder) (*dialogHolder)->closeWith(std::nullopt);
    // The custom colour dialog opens on the next turn, once the palette has gone.
    QTimer::singleShot(0, [ctx, e, current, chosen] {
      if (!ctx) return;
      showCustomColorPickerDialog(*e, ctx, QColor::fromRgba(current), [chosen](std::optional<QColor> c) {
        if (c) chosen(c->rgba());
      });
    });
  });
}

// ---------------------------------------------------------------------------
// Subject presets

namespace {

// The picker's catalogue: a rounded card on the surface colour that casts a
// soft shadow, with room below it for the shadow; it spans the column's width
// as the stage bar above it does.
class CatalogPanel final : public OvWidget {
 public:
  static constexpr int shadowRoom = 8;
  explicit CatalogPanel(Engine& engine, QWidget* parent = nullptr) : OvWidget(engine, parent) {
    setObjectName(QStringLiteral("course_subject_catalog_panel"));
  }
  [[nodiscard]] QRectF card() const { return QRectF(rect()).adjusted(0.5, 0.5, -0.5, -shadowRoom); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto& s = scheme();
    ovpaint::shadow(p, card(), 18, at(s.shadow, s.isDark() ? 0.28 : 0.10), 3, 12);
    ovpaint::roundedRect(p, card(), 18, s.surface, at(s.outlineVariant, 0.5), 1);
  }
};

}  // namespace

void showCourseSubjectPresetPicker(Engine& engine, QWidget* context, const QString& currentName,
                                   std::function<void(std::optional<QString>)> chosen) {
  auto& prefs = engine.get<CourseSubjectStagePreferences>();
  auto stage = std::make_shared<CourseEducationStage>(CourseSubjectCatalog::initialStage(prefs.load(), currentName));
  auto dialogHolder = std::make_shared<QPointer<OvModalDialog>>();
  const QString typed = currentName.trimmed();
  const auto& s = engine.get<ThemeProvider>().scheme();
  auto* content = new OvWidget(engine);
  content->setObjectName(QStringLiteral("course_subject_picker"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* badge = new QLabel(content);
  badge->setObjectName(QStringLiteral("course_subject_picker_badge"));
  badge->setFixedSize(44, 44);
  badge->setAlignment(Qt::AlignCenter);
  badge->setPixmap(ovIconPixmap(QStringLiteral("school_outlined"), 24, s.primary));
  badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(colorops::css(at(s.primaryContainer, 0.72))));
  header->addWidget(badge, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(courseLabel(engine, QStringLiteral("选择课程模板"), 18, 800, s.onSurface, content));
  titles->addWidget(courseLabel(engine, QStringLiteral("按学段快速填写课程名称，选择后仍可继续修改"), 13, 400,
                                s.onSurfaceVariant, content));
  header->addLayout(titles, 1);
  auto* close = OvAppBarActionButton::icon(
      engine, OvIcon::close,
      [dialogHolder] {
        if (*dialogHolder) (*dialogHolder)->closeWith(std::nullopt);
      },
      QStringLiteral("关闭"));
  close->setObjectName(QStringLiteral("course_subject_picker_close"));
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);
  auto* catalog = new CatalogPanel(engine, content);
  auto* catalogColumn = new QVBoxLayout(catalog);
  catalogColumn->setContentsMargins(16, 14, 16, CatalogPanel::shadowRoom + 14);
  catalogColumn->setSpacing(10);
  auto* heading = courseLabel(engine, QString(), 14, 700, s.onSurface, catalog);
  auto* panel = new QWidget(catalog);
  panel->setObjectName(QStringLiteral("course_subject_catalog_chips"));
  auto* panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(0, 0, 0, 0);
  QStringList stageLabels;
  for (auto st : courseEducationStages) stageLabels << courseEducationStageLabel(st);
  auto showStage = std::make_shared<std::function<void()>>();
  // A stage tab shows its subjects and is remembered at once.
  auto* stages = new CourseChips(engine, stageLabels, {int(*stage)}, CourseChips::Style::stages,
                                 [&engine, stage, showStage](int index) {
                                   const auto next = courseEducationStages[index];
                                   if (next == *stage) return;
                                   *stage = next;
                                   engine.get<CourseSubjectStagePreferences>().save(next);
                                   (*showStage)();
                                 });
  stages->setObjectName(QStringLiteral("course_subject_stages"));
  stages->setBarHeight(54);
  stages->setIcons({QStringLiteral("auto_stories"), QStringLiteral("menu_book_outlined"), QStringLiteral("school_outlined"),
                    QStringLiteral("account_balance_outlined")});
  QPointer<CourseChips> stageBar(stages);
  *showStage = [&engine, stage, heading, panelColumn, typed, dialogHolder, stageBar] {
    const QStringList list = CourseSubjectCatalog::forStage(*stage);
    QSet<int> on;
    if (const int i = int(list.indexOf(typed)); i >= 0) on.insert(i);
    heading->setText(courseEducationStageLabel(*stage) + QStringLiteral("常用课程"));
    if (stageBar) stageBar->setSelected({int(*stage)});
    clearCourseLayout(panelColumn);
    auto* chips = new CourseChips(engine, list, on, CourseChips::Style::pills, [&engine, stage, list, dialogHolder](int i) {
      engine.get<CourseSubjectStagePreferences>().save(*stage);
      if (*dialogHolder) (*dialogHolder)->closeWith(QVariant(list[i]));
    });
    chips->setObjectName(QStringLiteral("course_subject_chips"));
    panelColumn->addWidget(chips);
    panelColumn->addStretch(1);
  };
  column->addWidget(stages);
  auto* head = new QHBoxLayout;
  head->addWidget(heading, 1);
  head->addWidget(courseLabel(engine, QStringLiteral("点击即可填入"), 12, 400, s.onSurfaceVariant, catalog));
  catalogColumn->addLayout(head);
  auto* scroll = new QScrollArea(catalog);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  styleOvScrollBars(engine, scroll);
  scroll->setWidget(panel);
  catalogColumn->addWidget(scroll, 1);
  column->addWidget(catalog, 1);
  auto* custom = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("直接输入自定义课程名"), content);
  custom->setObjectName(QStringLiteral("course_subject_custom"));
  custom->setIcon(QIcon(ovIconPixmap(QStringLiteral("edit_outlined"), 18, s.onSurface)));
  custom->setMinimumHeight(46);
  column->addWidget(custom);
  (*showStage)();
  *dialogHolder = CommonDialog::show(engine, context, content,
                                     {.titlePadding = 0, .width = 680, .height = 600,
                                      .fill = [](const ColorScheme& c) { return c.surfaceContainerLow; }, .radius = 24},
                                     [chosen, showStage](std::optional<QVariant> v) {
                                       *showStage = {};  // the chips' handlers hold the page no longer
                                       if (v && v->typeId() == QMetaType::QString) chosen(v->toString());
                                       else chosen(std::nullopt);
                                     });
  QObject::connect(custom, &QPushButton::clicked, *dialogHolder, [dialogHolder] {
    if (*dialogHolder) (*dialogHolder)->closeWith(std::nullopt);
  });
}
