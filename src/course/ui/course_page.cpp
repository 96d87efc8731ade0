#include "course/ui/course_page.h"

#include "app/theme/theme_provider.h"
#include "common/ov_menu.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "course/course_editor_model.h"
#include "course/course_grid_geometry.h"
#include "course/course_manager.h"
#include "course/ui/course_calendar_details.h"
#include "course/ui/course_editor_page.h"
#include "course/ui/course_file_port.h"
#include "course/ui/course_page_parts.h"
#include "course/ui/course_week_grid.h"
#include "course/ui/timetable_settings_page.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

using colorops::at;

namespace {

const char* const kSwitchKeys[] = {CoursePage::showWeekendsKey, CoursePage::showTeacherKey,
                                   CoursePage::showLocationKey, CoursePage::showNotesKey};
const SettingField<std::optional<bool>> kSwitchSettings[] = {Setting::courseViewShowWeekends, Setting::courseViewShowTeacher,
                                                             Setting::courseViewShowLocation, Setting::courseViewShowNotes};

// One row of the term picker: a school badge, the name, the span and a check on the shown term.

int minutesOfDay(const DateTime& wall) { return wall.hour() * 60 + wall.minute(); }

}  // namespace

CoursePage::CoursePage(Engine& engine, QWidget* parent)
    : OvWidget(engine, parent), _manager(engine.get<CourseManager>()) {
  setObjectName(QStringLiteral("course_page"));
  // The page takes the focus for its keys when it shows; Tab goes on to its controls
  // rather than stopping on the page, where it would say nothing.
  setFocusPolicy(Qt::ClickFocus);
  const QDate today = courseLocalToday(engine);
  _position = {courseStartOfWeek(today, 1), today};
  _stack = new QStackedLayout(this);
  _welcome = new CourseEmptyWelcome(
      engine,
      {.image = engine.get<CourseFilePorts>().files && engine.get<CourseFilePorts>().files->hasPhotoImport()
                    ? std::function<void()>([this] { startPhotoImport(); })
                    : std::function<void()>(),
       .file = engine.get<CourseFilePorts>().files ? std::function<void()>([this, &engine] {
         engine.get<CourseFilePorts>().files->importFile(
             this, shownTerm(), [self = QPointer(this)](const CourseImportOutcome& o) {
               if (self) self->showImportOutcome(o, true);
             });
       })
                                                   : std::function<void()>(),
       .createTerm = [this] { openTimetableSettings(true); }},
      this);
  _stack->addWidget(_welcome);
  buildDesktop();
  _stack->addWidget(_desktop);

  connect(&_manager, &CourseManager::changed, this, &CoursePage::onManagerChanged);
  restoreSelection();
  restorePreferences();
  engine.get<CoursePageHost>().page = this;

  auto bind = [this](QKeySequence keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, this, std::move(action));
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    shortcut->setAutoRepeat(true);
  };
  bind(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { createCourse(); });
  bind(QKeySequence(Qt::META | Qt::Key_N), [this] { createCourse(); });
  bind(QKeySequence(Qt::Key_Left), [this] { changeWeek(-1); });
  bind(QKeySequence(Qt::Key_Right), [this] { changeWeek(1); });
  bind(QKeySequence(Qt::Key_T), [this] { jumpToToday(); });

  _clock.setInterval(30'000);
  connect(&_clock, &QTimer::timeout, this, [this] {
    refreshSidebar();
    if (const auto term = shownTerm())
      _grid->setNow(todayFor(*term), minutesOfDay(_manager.wallClockNowFor(*term)));
  });
  _clock.start();
  refresh();
}

CoursePage::~CoursePage() {
  // A zoom made just before the page goes is stored all the same.
  if (_grid) _grid->settleZoomNow();
  auto& host = engine().get<CoursePageHost>();
  if (host.page == this) host.page = nullptr;
}

// ---------------------------------------------------------------------------
// Building

void CoursePage::buildDesktop() {
  _desktop = new QWidget(this);
  auto* column = new QVBoxLayout(_desktop);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* toolbar = new QWidget(_desktop);
  toolbar->setObjectName(QStringLiteral("course_desktop_toolbar"));
  toolbar->setFixedHeight(68);
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(18, 0, 18, 0);
  row->setSpacing(0);
  // The left group takes what the right group leaves; its gaps shrink when it is narrow.
  _leftGroup = new QWidget(toolbar);
  _leftGroup->setObjectName(QStringLiteral("course_toolbar_left_group"));
  auto* left = new QHBoxLayout(_leftGroup);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  _termButton = new OvButton(engine(), OvButton::Kind::text, QString(), _leftGroup);
  _termButton->setObjectName(QStringLiteral("course_timetable_selector"));
  _termButton->setLayoutDirection(Qt::RightToLeft);  // the arrow after the name
  connect(_termButton, &QPushButton::clicked, this, &CoursePage::chooseTimetable);
  left->addWidget(_termButton);
  _leftGaps[0] = new QSpacerItem(18, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  left->addSpacerItem(_leftGaps[0]);
  auto* previous = courseToolbarIcon(engine(), QStringLiteral("chevron_left"), QStringLiteral("上一周（←）"),
                                     [this] { changeWeek(-1); });
  previous->setObjectName(QStringLiteral("course_previous_week"));
  left->addWidget(previous);
  _leftGaps[1] = new QSpacerItem(10, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  left->addSpacerItem(_leftGaps[1]);
  _titleSlot = new QWidget(_leftGroup);
  auto* titleRow = new QHBoxLayout(_titleSlot);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->setSpacing(10);
  _weekTitle = new QLabel(_titleSlot);
  _weekTitle->setObjectName(QStringLiteral("course_week_title"));
  _weekTitle->setMinimumWidth(1);  // elided to its slot: its text must not widen the page
  _weekPill = new QLabel(_titleSlot);
  _weekPill->setObjectName(QStringLiteral("course_week_lesson_count"));
  _weekPill->setFixedHeight(24);
  titleRow->addWidget(_weekTitle, 0, Qt::AlignVCenter);
  titleRow->addWidget(_weekPill, 0, Qt::AlignVCenter);
  titleRow->addStretch(1);
  left->addWidget(_titleSlot, 1);
  _leftGaps[2] = new QSpacerItem(10, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  left->addSpacerItem(_leftGaps[2]);
  auto* next = courseToolbarIcon(engine(), QStringLiteral("chevron_right"), QStringLiteral("下一周（→）"),
                                 [this] { changeWeek(1); });
  next->setObjectName(QStringLiteral("course_next_week"));
  left->addWidget(next);
  _leftGroup->installEventFilter(this);
  row->addWidget(_leftGroup, 1);
  row->addSpacing(12);
  _returnButton = new OvButton(engine(), OvButton::Kind::outlined, QString(), toolbar);
  _returnButton->setObjectName(QStringLiteral("course_return_to_current"));
  connect(_returnButton, &QPushButton::clicked, this, &CoursePage::jumpToToday);
  row->addWidget(_returnButton);
  row->addSpacing(12);
  auto* add = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("添加课程"), toolbar);
  add->setObjectName(QStringLiteral("course_add_course"));
  add->setIcon(QIcon(ovIconPixmap(QStringLiteral("add"), 18, scheme().onPrimary)));
  connect(add, &QPushButton::clicked, this, [this] { createCourse(); });
  row->addWidget(add);
  if (engine().get<CourseFilePorts>().files && engine().get<CourseFilePorts>().files->hasPhotoImport()) {
    row->addSpacing(12);
    _recognizeLabelled = new OvButton(engine(), OvButton::Kind::outlined, QStringLiteral("图片识别"), toolbar);
    _recognizeLabelled->setObjectName(QStringLiteral("course_recognize_action"));
    _recognizeLabelled->setIcon(QIcon(ovIconPixmap(QStringLiteral("document_scanner_outlined"), 18, scheme().primary)));
    connect(_recognizeLabelled, &QPushButton::clicked, this, &CoursePage::startPhotoImport);
    // Its label must not widen the page: below 1000 the icon takes its place.
    _recognizeLabelled->setMinimumWidth(1);
    row->addWidget(_recognizeLabelled);
    _recognizeIcon = courseToolbarIcon(engine(), QStringLiteral("document_scanner_outlined"), QStringLiteral("图片识别"),
                                       [this] { startPhotoImport(); });
    _recognizeIcon->setObjectName(QStringLiteral("course_recognize_icon_action"));
    row->addWidget(_recognizeIcon);
  }
  row->addSpacing(6);
  auto* display = courseToolbarIcon(engine(), QStringLiteral("tune"), QStringLiteral("显示设置"),
                                    [this] { showDisplaySettings(); });
  display->setObjectName(QStringLiteral("course_desktop_display_action"));
  row->addWidget(display);
  // Import and export belong to the timetable files: offered once those are installed.
  if (engine().get<CourseFilePorts>().files) {
    row->addSpacing(6);
    auto* more = courseToolbarIcon(engine(), QStringLiteral("more_horiz"), QStringLiteral("更多操作"), {});
    more->setObjectName(QStringLiteral("course_more_actions"));
    more->setOnPressed([this, more] {
      QList<OvMenuItem> items{
          OvMenuItem{.value = 0, .icon = QStringLiteral("download"), .label = QStringLiteral("导入文件"), .height = 48, .iconSize = 21},
          OvMenuItem{.value = 1, .icon = QStringLiteral("share_outlined"), .label = QStringLiteral("导出课表"), .height = 48, .iconSize = 21}};
      ContextMenuHelper::showAnchoredMenu(engine(), more, {OvMenuSection{.items = items}},
                                          [this](std::optional<QVariant> v) {
                                            auto files = engine().get<CourseFilePorts>().files;
                                            const auto term = shownTerm();
                                            if (!v || !files) return;
                                            if (v->toInt() == 0)
                                              files->importFile(this, term, [self = QPointer(this)](const CourseImportOutcome& o) {
                                                if (self) self->showImportOutcome(o, true);
                                              });
                                            else if (term)
                                              files->exportWeek(this, {*term, _position.weekStart, weekLessons()});
                                          });
    });
    row->addWidget(more);
  }
  column->addWidget(toolbar);
  auto* hairline = new QWidget(_desktop);
  hairline->setFixedHeight(1);
  hairline->setObjectName(QStringLiteral("course_toolbar_border"));
  column->addWidget(hairline);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  _grid = new CourseWeekGrid(engine(), [this](const QDate& first) -> const QList<CourseOccurrence>& {
    static const QList<CourseOccurrence> none;
    const auto term = shownTerm();
    return term ? occurrencesForRange(*term, first, first.addDays(6)) : none;
  });
  styleOvScrollBars(engine(), _grid);
  connect(_grid, &CourseWeekGrid::lessonClicked, this, &CoursePage::showOccurrenceDetails);
  connect(_grid, &CourseWeekGrid::lessonDoubleClicked, this,
          [this](const CourseOccurrence& lesson) { editCourse(lesson.course); });
  connect(_grid, &CourseWeekGrid::lessonMenuRequested, this, &CoursePage::showLessonMenu);
  connect(_grid, &CourseWeekGrid::cellDoubleClicked, this,
          [this](const QDate& date, int period) { createCourse(date, date.dayOfWeek(), period); });
  connect(_grid, &CourseWeekGrid::pageSettled, this, &CoursePage::onPageSettled);
  connect(_grid, &CourseWeekGrid::zoomSettled, this, [this](double zoom) {
    auto& settings = engine().get<SettingsManager>();
    if (settings.set(Setting::courseDesktopGridZoom, zoom)) settings.saveKeys({desktopZoomKey});
  });
  body->addWidget(_grid, 1);
  _sidebar = new CourseSidebar(engine());
  connect(_sidebar, &CourseSidebar::lessonClicked, this, &CoursePage::showOccurrenceDetails);
  connect(_sidebar, &CourseSidebar::courseClicked, this, &CoursePage::editCourse);
  auto* scroll = new QScrollArea(_desktop);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(_sidebar);
  // The sidebar paints its own ground, which a picture theme lets through.
  _sidebar->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setFixedWidth(284);
  styleOvScrollBars(engine(), scroll);
  scroll->setObjectName(QStringLiteral("course_sidebar_area"));
  _sidebarArea = scroll;
  body->addWidget(scroll);
  // The sidebar comes and goes with the body's width as the window is resized.
  _desktop->installEventFilter(this);
  column->addLayout(body, 1);
  themeChanged();
}

void CoursePage::themeChanged() {
  const auto& s = scheme();
  if (_termButton) {
    auto& themes = engine().get<ThemeProvider>();
    _termButton->setIcon(QIcon(ovIconPixmap(QStringLiteral("expand_more"), 18, s.primary)));
    _weekTitle->setFont(themes.font(17, 700));
    _weekTitle->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurface.name()));
    _weekPill->setFont(themes.font(12, 600));
    _weekPill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px; padding: 0px 10px;")
                                 .arg(s.primary.name(), at(s.primaryContainer, 0.6).name(QColor::HexArgb)));
  }
  if (_desktop) {
    _desktop->setStyleSheet(QString());
    if (auto* bar = _desktop->findChild<QWidget*>(QStringLiteral("course_desktop_toolbar")))
      bar->setStyleSheet(QStringLiteral("#course_desktop_toolbar { background: %1; }").arg(theme().pageBackground.name()));
    if (auto* line = _desktop->findChild<QWidget*>(QStringLiteral("course_toolbar_border")))
      line->setStyleSheet(QStringLiteral("background: %1;").arg(s.outlineVariant.name()));
  }
  refresh();
  update();
}

void CoursePage::resizeEvent(QResizeEvent* event) {
  OvWidget::resizeEvent(event);
  refreshToolbar();
}

bool CoursePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _leftGroup && event->type() == QEvent::Resize) refreshToolbar();
  if (watched == _desktop && event->type() == QEvent::Resize && _sidebarArea &&
      _sidebarArea->isVisibleTo(_desktop) != (_desktop->width() >= 1080))
    refreshSidebar();
  return OvWidget::eventFilter(watched, event);
}

void CoursePage::showEvent(QShowEvent* event) {
  OvWidget::showEvent(event);
  setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// State

std::optional<TimetableEntity> CoursePage::shownTerm() const {
  if (_selectedUuid)
    if (const auto* t = _manager.liveTimetable(*_selectedUuid)) return *t;
  return _manager.currentTimetable();
}

bool CoursePage::displaySwitch(DisplaySwitch which) const {
  switch (which) {
    case DisplaySwitch::weekends: return _showWeekends;
    case DisplaySwitch::teacher: return _showTeacher;
    case DisplaySwitch::location: return _showLocation;
    case DisplaySwitch::notes: return _showNotes;
  }
  return false;
}

QDate CoursePage::todayFor(const TimetableEntity& term) const { return _manager.todayFor(term); }

const QList<CourseOccurrence>& CoursePage::occurrencesForRange(const TimetableEntity& term, const QDate& from,
                                                               const QDate& to) {
  const QString key = term.uuid + u'|' + courseDateKey(from) + u'|' + courseDateKey(to);
  auto it = _occurrenceCache.find(key);
  if (it == _occurrenceCache.end()) it = _occurrenceCache.insert(key, _manager.occurrences(from, to, term.uuid));
  return *it;
}

const QList<CourseOccurrence>& CoursePage::weekLessons() {
  static const QList<CourseOccurrence> none;
  const auto term = shownTerm();
  return term ? occurrencesForRange(*term, _position.weekStart, _position.weekStart.addDays(6)) : none;
}

void CoursePage::restoreSelection() {
  QPointer<CoursePage> self(this);
  _manager.init([self](const QString&) {
    if (!self) return;
    const auto selected = self->_manager.selectedTimetable();
    self->_selectedUuid = selected ? std::optional(selected->uuid) : std::nullopt;
    if (selected) self->_position = courseCurrentPosition(*selected, self->todayFor(*selected));
    self->refresh();
    self->syncGridToWeek(false);
  });
}

void CoursePage::restorePreferences() {
  const auto& settings = engine().get<SettingsManager>();
  bool* fields[] = {&_showWeekends, &_showTeacher, &_showLocation, &_showNotes};
  for (int i = 0; i < 4; ++i)
    if (const std::optional<bool> v = settings.get(kSwitchSettings[i])) *fields[i] = *v;
  _grid->setZoom(courseNormalizedGridZoom(settings.get(Setting::courseDesktopGridZoom)));
}

void CoursePage::onManagerChanged() {
  _occurrenceCache.clear();
  if (_selectedUuid && !_manager.liveTimetable(*_selectedUuid)) {
    const auto current = _manager.currentTimetable();
    _selectedUuid = current ? std::optional(current->uuid) : std::nullopt;
    if (current) {
      _position = courseCurrentPosition(*current, todayFor(*current));
      selectTimetableForWidget(current->uuid);
    }
  }
  _grid->invalidateLessons();
  refresh();
}

void CoursePage::refresh() {
  if (!_grid || _stack->indexOf(_desktop) < 0) return;  // still being built
  const auto term = shownTerm();
  _stack->setCurrentWidget(term ? _desktop : _welcome);
  if (!term) return;
  _grid->setTerm(*term);
  _grid->setDisplay(_showWeekends, _showTeacher, _showLocation, _showNotes);
  _grid->setNow(todayFor(*term), minutesOfDay(_manager.wallClockNowFor(*term)));
  refreshToolbar();
  refreshSidebar();
}

void CoursePage::refreshToolbar() {
  const auto term = shownTerm();
  if (!term || !_termButton) return;
  const int leftWidth = std::max(0, _leftGroup->width());
  const bool narrow = courseToolbarIsNarrow(leftWidth);
  const int gaps[3] = {narrow ? 10 : 18, narrow ? 6 : 10, narrow ? 6 : 10};
  for (int i = 0; i < 3; ++i)
    if (_leftGaps[i]->sizeHint().width() != gaps[i]) {
      _leftGaps[i]->changeSize(gaps[i], 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
      _leftGroup->layout()->invalidate();
    }
  const int termWidth = courseTermSelectorWidth(leftWidth);
  _termButton->setFixedWidth(termWidth);
  _termButton->setText(ovpaint::elided(_termButton->font(), term->name, termWidth - 44));
  const double slot = std::max(0, _titleSlot->width());
  const bool pill = courseWeekTitleHasPill(slot);
  const QString title = courseWeekTitle(*term, _position.weekStart, slot);
  _weekTitle->setText(ovpaint::elided(_weekTitle->font(), title, pill ? slot - 110 : slot));
  _weekPill->setVisible(pill);
  if (pill) _weekPill->setText(QStringLiteral("本周 %1 节课").arg(weekLessons().size()));
  _returnButton->setText(courseReturnToCurrentLabel(*term, todayFor(*term)));
  if (_recognizeLabelled) {
    const bool labelled = width() - 36 >= 1000;  // the toolbar's content, inside 18 on each side
    _recognizeLabelled->setVisible(labelled);
    _recognizeIcon->setVisible(!labelled);
  }
}

void CoursePage::refreshSidebar() {
  const auto term = shownTerm();
  const bool wide = _desktop && _desktop->width() >= 1080;
  _sidebarArea->setVisible(wide);
  if (!term || !wide) return;
  const QDate today = todayFor(*term);
  _sidebar->setContent(occurrencesForRange(*term, today, today.addDays(7)), _manager.coursesFor(term->uuid),
                       _manager.now(), _showTeacher, _showLocation, _showNotes);
}

// ---------------------------------------------------------------------------
// Weeks

void CoursePage::syncGridToWeek(bool animate) {
  if (const auto term = shownTerm()) _grid->showPage(courseWeekPageFor(*term, _position.weekStart), animate);
}

void CoursePage::changeWeek(int delta) {
  const auto term = shownTerm();
  if (!term) return;
  const auto next = courseChangeWeek(*term, _position, delta);
  if (!next) return;
  courseViewUsage(engine(), QStringLiteral("navigate"));
  _position = *next;
  refreshToolbar();
  syncGridToWeek(true);
}

void CoursePage::jumpToToday() {
  const auto term = shownTerm();
  if (!term) {
    const QDate today = courseLocalToday(engine());
    _position = {courseStartOfWeek(today, 1), today};
    return;
  }
  _position = courseCurrentPosition(*term, todayFor(*term));
  refresh();
  syncGridToWeek(true);
}

void CoursePage::onPageSettled(int page) {
  const auto term = shownTerm();
  if (!term) return;
  if (const auto next = coursePagerSettled(*term, _position, page)) {
    _position = *next;
    refreshToolbar();
  }
}

void CoursePage::selectTimetable(const TimetableEntity& term) {
  // The term shown already: its pages slide to the current week; another term's
  // pages are new and open there.
  const auto shown = shownTerm();
  const bool same = shown && shown->uuid == term.uuid;
  _selectedUuid = term.uuid;
  _position = courseCurrentPosition(term, todayFor(term));
  refresh();
  syncGridToWeek(same);
  selectTimetableForWidget(term.uuid);
}

void CoursePage::selectTimetableForWidget(const QString& uuid) {
  Engine* engine = &this->engine();
  _manager.selectTimetable(uuid, [engine](const QString&) {
    // The widget pipeline is a service of the main engine only.
    if (auto* widgets = engine->find<WidgetManager>()) widgets->updateCourseWidgetNow();
  });
}

// ---------------------------------------------------------------------------
// Display settings and term picker

void CoursePage::toggleDisplay(DisplaySwitch which) {
  bool* fields[] = {&_showWeekends, &_showTeacher, &_showLocation, &_showNotes};
  bool& field = *fields[int(which)];
  field = !field;
  refresh();
  _grid->viewport()->update();
  // Written at once: the switch is the page's own, and a later page reads it.
  auto& settings = engine().get<SettingsManager>();
  if (settings.set(kSwitchSettings[int(which)], field)) settings.saveKeys({kSwitchKeys[int(which)]});
}

void CoursePage::showDisplaySettings() {
  const auto& s = scheme();
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("course_display_settings"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->addWidget(courseLabel(engine(), QStringLiteral("显示设置"), 17, 700, s.onSurface, content), 1);
  auto* done = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("完成"), content);
  head->addWidget(done);
  column->addLayout(head);
  const struct {
    DisplaySwitch which;
    const char16_t* label;
    const char* icon;
  } rows[] = {{DisplaySwitch::weekends, u"周六周日", "weekend"},
              {DisplaySwitch::teacher, u"任课教师", "person_outline"},
              {DisplaySwitch::location, u"教室 / 地点", "place_outlined"},
              {DisplaySwitch::notes, u"课程备注", "sticky_note_2_outlined"}};
  for (const auto& r : rows) {
    auto* tile = new OvBoolTile(engine(), QString::fromUtf16(r.label), displaySwitch(r.which), {}, content);
    tile->setObjectName(QStringLiteral("course_display_") + QString::number(int(r.which)));
    tile->setLeadingIcon(QString::fromLatin1(r.icon));
    QPointer<OvBoolTile> t(tile);
    tile->setOnChanged([this, t, which = r.which](bool) {
      toggleDisplay(which);
      if (t) t->setValue(displaySwitch(which));
    });
    column->addWidget(tile);
  }
  auto* dialog = CommonDialog::show(engine(), this, content, {.titlePadding = 0, .width = 400});
  connect(done, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(std::nullopt); });
}

void CoursePage::chooseTimetable() {
  const auto shown = shownTerm();
  const auto terms = _manager.timetables();
  QList<CourseTermChoice> rows;
  for (const auto& t : terms)
    rows << CourseTermChoice{.value = t.uuid, .title = t.name,
                             .subtitle = courseDateKey(t.termStart) + QStringLiteral(" — ") + courseDateKey(t.termEnd),
                             .icon = QStringLiteral("school_outlined"), .selected = shown && shown->uuid == t.uuid,
                             .key = QStringLiteral("course_timetable_option_") + t.uuid};
  rows << CourseTermChoice{.value = QStringLiteral("edit"), .title = QStringLiteral("当前学期设置"),
                           .subtitle = shown ? shown->name : QString(), .icon = QStringLiteral("settings_outlined"),
                           .dividerBefore = true, .key = QStringLiteral("course_timetable_edit")};
  rows << CourseTermChoice{.value = QStringLiteral("create"), .title = QStringLiteral("新建学期"),
                           .icon = QStringLiteral("add"), .key = QStringLiteral("course_timetable_create")};
  QPointer<CoursePage> self(this);
  auto* dialog = showCourseTermList(engine(), this, QStringLiteral("选择课程表"), rows,
                                    [self, terms](std::optional<QString> v) {
                                      if (!self || !v) return;
                                      if (*v == QLatin1String("edit")) return self->openTimetableSettings(false);
                                      if (*v == QLatin1String("create")) return self->openTimetableSettings(true);
                                      for (const auto& t : terms)
                                        if (t.uuid == *v) return self->selectTimetable(t);
                                    });
  dialog->findChild<QWidget*>(QStringLiteral("course_term_list"))->setObjectName(QStringLiteral("course_timetable_picker"));
}

// ---------------------------------------------------------------------------
// Pages

void CoursePage::openTimetableSettings(bool createNew) {
  QPointer<CoursePage> self(this);
  _manager.init([self, createNew](const QString&) {
    if (!self) return;
    auto* page = new TimetableSettingsPage(
        self->engine(), {.timetable = createNew ? std::nullopt : self->shownTerm(), .createNew = createNew});
    page->onSaved = [self](const TimetableEntity& saved) {
      if (!self) return;
      self->selectTimetable(saved);
      self->engine().get<AdaptiveOperationFeedback>().success(self, QStringLiteral("课表设置已保存"));
    };
    openCourseDialog(self->engine(), self, page, QSize(820, 860));
  });
}

void CoursePage::createCourse(std::optional<QDate> requestedDate, std::optional<int> weekday,
                              std::optional<int> startPeriod) {
  const auto term = shownTerm();
  if (!term) return openTimetableSettings(true);
  if (requestedDate) {
    const QString refusal = courseNewCourseDateRefusal(*term, *requestedDate);
    if (!refusal.isEmpty()) return engine().get<AdaptiveOperationFeedback>().warning(this, refusal);
  }
  auto* page = new CourseEditorPage(engine(), {.timetable = *term,
                                               .weekday = weekday.value_or(_position.selectedDate.dayOfWeek()),
                                               .startPeriod = startPeriod,
                                               .timetables = _manager.timetables()});
  QPointer<CoursePage> self(this);
  page->onSaved = [self, term = *term](const CourseEntity& course) {
    if (!self) return;
    TimetableEntity target = term;
    if (const auto* t = self->_manager.liveTimetable(course.timetableUuid)) target = *t;
    if (target.uuid != (self->shownTerm() ? self->shownTerm()->uuid : QString())) self->selectTimetable(target);
    self->revealSavedCourse(target, course);
  };
  openCourseDialog(engine(), this, page, QSize(720, 850));
}

void CoursePage::revealSavedCourse(const TimetableEntity& term, const CourseEntity& course) {
  // The course's lesson in the shown week, else its first of the term: the
  // page moves to that lesson's week and selects its day.
  const QDate weekEnd = _position.weekStart.addDays(6);
  std::optional<CourseOccurrence> first;
  for (const auto& range : {std::pair(_position.weekStart, weekEnd), std::pair(term.termStart, term.termEnd)}) {
    if (range.first > range.second) continue;
    for (const auto& o : _manager.occurrences(range.first, range.second, term.uuid))
      if (o.course.uuid == course.uuid) {
        first = o;
        break;
      }
    if (first) break;
  }
  auto& feedback = engine().get<AdaptiveOperationFeedback>();
  if (!first) return feedback.show(this, QStringLiteral("课程已保存，但本学期没有符合当前周次规则的上课日期"));
  _position = {courseStartOfWeek(first->date, term.weekStart), first->date};
  refresh();
  syncGridToWeek(false);
  feedback.success(this, courseRevealMessage(course, *first));
}

void CoursePage::editCourse(const CourseEntity& course) {
  const auto term = shownTerm();
  if (!term) return;
  auto* page = new CourseEditorPage(engine(), {.timetable = *term, .course = course, .timetables = _manager.timetables()});
  openCourseDialog(engine(), this, page, QSize(720, 850));
}

void CoursePage::adjust(const CourseOccurrence& lesson) {
  const auto term = shownTerm();
  if (!term) return;
  openCourseDialog(engine(), this, new CourseExceptionPage(engine(), lesson, *term), QSize(680, 720));
}

void CoursePage::deleteCourse(const CourseEntity& course) {
  QPointer<CoursePage> self(this);
  const QString uuid = course.uuid;
  CommonDialog::confirmDelete(engine(), this,
                              QStringLiteral("“") + course.name + QStringLiteral("”的上课规则和调课记录会一并删除。"),
                              QStringLiteral("删除课程？"), [self, uuid](bool yes) {
                                if (!self || !yes) return;
                                self->_manager.deleteEntity(uuid, [self](const QString& error) {
                                  if (self && error.isEmpty()) courseUsage(self->engine(), QStringLiteral("delete"));
                                  if (self && !error.isEmpty())
                                    self->engine().get<AdaptiveOperationFeedback>().error(
                                        self, QStringLiteral("删除课程失败：") + error);
                                });
                              });
}

void CoursePage::showOccurrenceDetails(const CourseOccurrence& lesson) {
  const auto term = shownTerm();
  if (!term) return;
  courseViewUsage(engine(), QStringLiteral("detail"));
  auto* details = new CourseCalendarDetails(engine(), lesson, *term, {.offerDelete = true});
  QPointer<CoursePage> self(this);
  auto* dialog = CommonDialog::show(engine(), this, details, {.titlePadding = 0, .width = 440},
                                    [self, lesson](std::optional<QVariant> answer) {
                                      if (!self || !answer) return;
                                      switch (CourseCalendarAction(answer->toInt())) {
                                        case CourseCalendarAction::edit: return self->editCourse(lesson.course);
                                        case CourseCalendarAction::adjust: return self->adjust(lesson);
                                        case CourseCalendarAction::remove: return self->deleteCourse(lesson.course);
                                      }
                                    });
  connect(details, &CourseCalendarDetails::answered, dialog,
          [dialog](CourseCalendarAction action) { dialog->closeWith(QVariant(int(action))); });
}

void CoursePage::showLessonMenu(const CourseOccurrence& lesson, QPoint globalPos) {
  QPointer<CoursePage> self(this);
  ContextMenuHelper::showStyledMenu(
      engine(), this,
      {OvMenuSection{.items = {OvMenuItem{.value = 0, .label = QStringLiteral("查看详情")},
                               OvMenuItem{.value = 1, .label = QStringLiteral("编辑课程")},
                               OvMenuItem{.value = 2, .label = QStringLiteral("调课 / 停课")}}},
       OvMenuSection{.items = {OvMenuItem{.value = 3, .label = QStringLiteral("删除课程"), .destructive = true}}}},
      globalPos, [self, lesson](std::optional<QVariant> v) {
        if (!self || !v) return;
        switch (v->toInt()) {
          case 0: return self->showOccurrenceDetails(lesson);
          case 1: return self->editCourse(lesson.course);
          case 2: return self->adjust(lesson);
          case 3: return self->deleteCourse(lesson.course);
        }
      });
}

void CoursePage::startPhotoImport() {
  const auto files = engine().get<CourseFilePorts>().files;
  if (!files) return;
  files->importPhoto(this, shownTerm(), [self = QPointer(this)](const CourseImportOutcome& o) {
    if (self) self->showImportOutcome(o, false);
  });
}

void CoursePage::showImportOutcome(const CourseImportOutcome& o, bool fromFile) {
  selectTimetable(o.timetable);
  QString text = QStringLiteral("已导入 %1 门课程").arg(fromFile ? o.created : o.created + o.updated);
  if (fromFile) {
    if (o.updated) text += QStringLiteral("，更新 %1 门").arg(o.updated);
    if (o.exceptionsImported) text += QStringLiteral("，导入 %1 条调停课").arg(o.exceptionsImported);
    if (o.skipped) text += QStringLiteral("，跳过 %1 条重复数据").arg(o.skipped);
  } else if (o.skipped) {
    text += QStringLiteral("，%1 门重复或无有效节次已跳过").arg(o.skipped);
  }
  engine().get<AdaptiveOperationFeedback>().success(this, text);
}
