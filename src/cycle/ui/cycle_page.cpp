#include "cycle/ui/cycle_page.h"

#include "common/app_foreground.h"
#include "common/ui/material_qicon.h"

#include "app/theme/theme_provider.h"
#include "calendar/holiday/holiday_manager.h"
#include "common/ui/accessible_role.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_fitting_scroll_area.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ov_spinner.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "cycle/cycle_layout.h"
#include "cycle/cycle_manager.h"
#include "cycle/cycle_period_reminder.h"
#include "cycle/ui/cycle_calendar_paint.h"
#include "cycle/ui/cycle_editor.h"
#include "cycle/ui/cycle_month_grid.h"
#include "cycle/ui/cycle_settings_page.h"
#include "cycle/ui/cycle_statistics_page.h"
#include "cycle/ui/cycle_theme.h"
#include "engine/engine.h"
#include "utils/utils_app.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"

#include <QScopeGuard>
#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int cycleAnswerDialogWidth = 400;

QLabel* cycleMuted(const QString& text, const ColorScheme& s, int size, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;").arg(s.onSurfaceVariant.name()).arg(size));
  return label;
}

}  // namespace

// The flow and pain of a day record as wrapping chips: each the level glyph in
// the primary colour beside its label ("经量：中", "疼痛：轻微").
class CycleLevelChips final : public QWidget {
 public:
  struct Chip {
    CycleMeasure measure;
    int level = 0;
    QString label;
  };
  static constexpr double kHeight = 26, kGlyph = 14, kPad = 9, kGap = 4, kSpacing = 6;

  explicit CycleLevelChips(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cycle-record-levels"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void setMarks(const QList<CycleDayMark>& marks, const QColor& primary, const QColor& text) {
    _chips.clear();
    for (const CycleDayMark& m : marks)
      if (m.measure) _chips.push_back({*m.measure, m.level, m.label});
    _primary = primary;
    _text = text;
    setVisible(!_chips.isEmpty());
    updateGeometry();
    update();
  }
  [[nodiscard]] const QList<Chip>& chips() const { return _chips; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const auto boxes = layoutChips(width);
    return boxes.isEmpty() ? 0 : int(std::ceil(boxes.last().bottom()));
  }
  QSize sizeHint() const override { return {200, heightForWidth(200)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    const auto boxes = layoutChips(width());
    for (qsizetype i = 0; i < _chips.size(); ++i) {
      const QRectF box = boxes[i];
      QColor fill = _primary;
      fill.setAlphaF(0.08);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(box, kHeight / 2, kHeight / 2);
      const QRectF glyph(box.left() + kPad, box.center().y() - kGlyph / 2, kGlyph, kGlyph);
      paintCycleLevelMark(p, glyph, _chips[i].measure, _chips[i].level, _primary);
      p.setPen(_text);
      p.drawText(QRectF(glyph.right() + kGap, box.top(), box.right() - glyph.right() - kGap - kPad, box.height()),
                 Qt::AlignVCenter | Qt::AlignLeft, _chips[i].label);
    }
  }

 private:
  [[nodiscard]] QList<QRectF> layoutChips(int width) const {
    QList<QRectF> boxes;
    const QFontMetricsF fm(font());
    double x = 0, y = 0;
    for (const Chip& chip : _chips) {
      const double w = std::min<double>(width, kPad + kGlyph + kGap + fm.horizontalAdvance(chip.label) + kPad + 1);
      if (x > 0 && x + w > width) {
        x = 0;
        y += kHeight + kSpacing;
      }
      boxes << QRectF(x, y, w, kHeight);
      x += w + kSpacing;
    }
    return boxes;
  }

  QList<Chip> _chips;
  QColor _primary, _text;
};

CyclePage::CyclePage(Engine& engine, std::optional<QDate> date, QWidget* parent)
    : QWidget(parent), _engine(engine), _manager(engine.get<CycleManager>()) {
  _selected = date.value_or(_manager.today());
  _month = QDate(_selected.year(), _selected.month(), 1);
  const ColorScheme s = cycleScheme(engine.get<ThemeProvider>().scheme());
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, s.surfaceContainerLowest);
  pal.setColor(QPalette::WindowText, s.onSurface);
  setPalette(pal);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(16, 8, 12, 8);
  auto* title = new QLabel(QStringLiteral("生理周期"), this);
  title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:600;color:%1;").arg(s.onSurface.name()));
  titleRow->addWidget(title);
  titleRow->addStretch();
  OvAppBarActionOptions actionLook;
  actionLook.foregroundColor = s.primary;
  _statsButton = OvAppBarActionButton::icon(engine, OvIcon::list, [this] { openStatistics(); },
                                            QStringLiteral("记录与统计"), actionLook, this);
  _statsButton->setObjectName(QStringLiteral("cycle-statistics-action"));
  _settingsButton = OvAppBarActionButton::icon(engine, OvIcon::gear, [this] { openSettings(); },
                                               QStringLiteral("周期设置"), actionLook, this);
  _settingsButton->setObjectName(QStringLiteral("cycle-settings-action"));
  titleRow->addWidget(_statsButton);
  titleRow->addWidget(_settingsButton);
  // The tool dialog's close (the desktop layout only hosts the page in one).
  QWidget* close = cycleDialogCloseButton(engine, this, QStringLiteral("关闭"));
  close->setObjectName(QStringLiteral("cycle-page-close"));
  titleRow->addWidget(close);
  outer->addLayout(titleRow);

  _stack = new QStackedLayout;
  outer->addLayout(_stack, 1);
  // Loading and load-error view.
  auto* messageView = new QWidget(this);
  auto* messageColumn = new QVBoxLayout(messageView);
  messageColumn->addStretch();
  _loadingIndicator = new OvSpinner(32, s.primary, messageView);
  _loadingIndicator->setObjectName(QStringLiteral("cycle-loading"));
  messageColumn->addWidget(_loadingIndicator, 0, Qt::AlignHCenter);
  _errorIcon = new QLabel(messageView);
  _errorIcon->setObjectName(QStringLiteral("cycle-load-error-icon"));
  _errorIcon->setPixmap(materialQIcon(QStringLiteral("error"), 40, s.error).pixmap(40, 40));
  messageColumn->addWidget(_errorIcon, 0, Qt::AlignHCenter);
  _message = new QLabel(messageView);
  _message->setAlignment(Qt::AlignCenter);
  _message->setWordWrap(true);
  messageColumn->addWidget(_message);
  _retry = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("重试"), messageView);
  messageColumn->addWidget(_retry, 0, Qt::AlignHCenter);
  messageColumn->addStretch();
  _stack->addWidget(messageView);
  connect(_retry, &QPushButton::clicked, this, [this] {
    run([this](auto done) { _manager.init([done] { done(std::nullopt); }); });
  });
  buildContent();

  connect(&_manager, &CycleManager::changed, this, [this] { rebuild(); });
  // Back in the foreground: another device's records and a permission changed
  // in the desktop's settings meanwhile come in; neither is waited for.
  onAppForeground(this, [this] {
    rebuild();
    _manager.sync();
    _engine.get<CyclePeriodReminder>().refresh();
  });
  QPointer<CyclePage> self(this);
  _manager.init([self] {
    if (self) self->_manager.sync();
  });
  rebuild();
}

CyclePage::~CyclePage() = default;

QWidget* CyclePage::card(QWidget* content) {
  const ColorScheme s = cycleScheme(_engine.get<ThemeProvider>().scheme());
  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("cycleCard"));
  frame->setStyleSheet(QStringLiteral("#cycleCard{background:%1;border:1px solid %2;border-radius:16px;}")
                           .arg(s.surface.name(), s.outlineVariant.name()));
  auto* l = new QVBoxLayout(frame);
  l->setContentsMargins(14, 12, 14, 12);
  l->addWidget(content);
  return frame;
}

void CyclePage::buildContent() {
  const ColorScheme s = cycleScheme(_engine.get<ThemeProvider>().scheme());
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("cycle-calendar-scroll"));
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  styleOvScrollBars(_engine, _scroll);
  auto* holder = new QWidget;
  holder->setAutoFillBackground(false);
  auto* centre = new QHBoxLayout(holder);
  auto* columnWidget = new QWidget(holder);
  columnWidget->setMaximumWidth(680);
  centre->addWidget(columnWidget);
  auto* column = new QVBoxLayout(columnWidget);
  column->setContentsMargins(8, 4, 8, 16);
  column->setSpacing(12);

  // A failed sync pass; the records stay usable here.
  auto* sync = new QWidget;
  auto* syncRow = new QHBoxLayout(sync);
  syncRow->setContentsMargins(0, 0, 0, 0);
  auto* syncIcon = new QLabel(sync);
  syncIcon->setPixmap(materialQIcon(QStringLiteral("cloud_off_outlined"), 20, s.error).pixmap(20, 20));
  syncRow->addWidget(syncIcon, 0, Qt::AlignTop);
  _syncText = new QLabel(sync);
  _syncText->setObjectName(QStringLiteral("cycle-sync-error"));
  _syncText->setWordWrap(true);
  _syncText->setStyleSheet(QStringLiteral("color:%1;").arg(s.onSurface.name()));
  syncRow->addWidget(_syncText, 1);
  _syncRetry = new OvButton(_engine, OvButton::Kind::text, QStringLiteral("重试"), sync);
  syncRow->addWidget(_syncRetry, 0, Qt::AlignVCenter);
  connect(_syncRetry, &QPushButton::clicked, this, [this] {
    run([this](auto done) { _manager.sync([done] { done(std::nullopt); }); });
  });
  _syncCard = card(sync);
  column->addWidget(_syncCard);

  // Records made before sign-in, waiting to be merged into the account.
  auto* guest = new QWidget;
  auto* g = new QVBoxLayout(guest);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(4);
  _guestTitle = new QLabel(guest);
  _guestTitle->setObjectName(QStringLiteral("cycle-guest-title"));
  _guestTitle->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:%1;").arg(s.onSurface.name()));
  g->addWidget(_guestTitle);
  g->addWidget(cycleMuted(QStringLiteral("记录仍保留在本机，可查看并合并到当前账号。"), s, 13, guest));
  _guestReview = new OvButton(_engine, OvButton::Kind::text, QStringLiteral("查看并合并"), guest);
  _guestReview->setObjectName(QStringLiteral("cycle-guest-review"));
  g->addWidget(_guestReview, 0, Qt::AlignLeft);
  connect(_guestReview, &QPushButton::clicked, this, [this] { reviewGuestRecords(); });
  _guestCard = card(guest);
  _guestCard->setAccessibleName(QStringLiteral("cycle-guest-records"));
  column->addWidget(_guestCard);

  // The month calendar.
  auto* calendar = new QWidget;
  auto* cal = new QVBoxLayout(calendar);
  cal->setContentsMargins(0, 0, 0, 0);
  auto* header = new QHBoxLayout;
  _monthTitle = new QLabel(calendar);
  _monthTitle->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:%1;").arg(s.onSurface.name()));
  header->addWidget(_monthTitle);
  header->addStretch();
  OvAppBarActionOptions chevronLook;
  chevronLook.foregroundColor = s.onSurfaceVariant;
  auto* prev = OvAppBarActionButton::icon(_engine, QStringLiteral("chevron_left"), [this] { changeMonth(-1); },
                                          QStringLiteral("上个月"), chevronLook, calendar);
  prev->setObjectName(QStringLiteral("cycle-previous-month"));
  auto* todayButton = new OvButton(_engine, OvButton::Kind::text, QStringLiteral("今天"), calendar);
  auto* next = OvAppBarActionButton::icon(_engine, QStringLiteral("chevron_right"), [this] { changeMonth(1); },
                                          QStringLiteral("下个月"), chevronLook, calendar);
  next->setObjectName(QStringLiteral("cycle-next-month"));
  header->addWidget(prev);
  header->addWidget(todayButton);
  header->addWidget(next);
  cal->addLayout(header);
  _grid = new CycleMonthGrid(_engine, _manager, calendar);
  _grid->setObjectName(QStringLiteral("cycle-month-swipe"));
  _grid->onSelect = [this](const QDate& day) { selectDate(day); };
  _grid->onStep = [this](int step) { changeMonth(step); };
  cal->addWidget(_grid);
  connect(todayButton, &QPushButton::clicked, this, [this] { selectDate(_manager.today()); });
  QWidget* calendarCard = card(calendar);
  calendarCard->setObjectName(QStringLiteral("cycle-month-calendar"));
  calendarCard->setStyleSheet(calendarCard->styleSheet().replace(QStringLiteral("#cycleCard"),
                                                                 QStringLiteral("#cycle-month-calendar")));
  column->addWidget(calendarCard);

  // The selected day.
  auto* panel = new QWidget;
  auto* p = new QVBoxLayout(panel);
  p->setContentsMargins(0, 0, 0, 0);
  p->setSpacing(8);
  auto* head = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  _dayTitle = new QLabel(panel);
  _dayTitle->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:%1;").arg(s.onSurface.name()));
  _context = cycleMuted({}, s, 12, panel);
  _context->setObjectName(QStringLiteral("cycle-date-context"));
  titles->addWidget(_dayTitle);
  titles->addWidget(_context);
  head->addLayout(titles, 1);
  _detailAction = new OvButton(_engine, OvButton::Kind::text, QStringLiteral("记录感受"), panel);
  _detailAction->setObjectName(QStringLiteral("cycle-detail-action"));
  head->addWidget(_detailAction, 0, Qt::AlignTop);
  p->addLayout(head);
  auto* question = new QHBoxLayout;
  auto* drop = new QLabel(panel);
  drop->setObjectName(QStringLiteral("cycle-question-icon"));
  drop->setPixmap(materialQIcon(QStringLiteral("water_drop_outlined"), 18, s.primary).pixmap(18, 18));
  question->addWidget(drop);
  auto* ask = new QLabel(QStringLiteral("这一天来月经了吗？"), panel);
  ask->setStyleSheet(QStringLiteral("color:%1;").arg(s.onSurface.name()));
  question->addWidget(ask);
  question->addStretch();
  _answer = new OvSegmentedControl(
      _engine,
      {OvSegmentedOption{true, QStringLiteral("是"), OvIcon::none, QStringLiteral("这一天来月经了"), s.primary, s.onPrimary},
       OvSegmentedOption{false, QStringLiteral("否"), OvIcon::none, QStringLiteral("这一天没有来月经"),
                         s.primaryContainer, s.onPrimaryContainer}},
      false, [this](const QVariant& v) { recordMenstruation(v.toBool()); }, panel);
  _answer->setObjectName(QStringLiteral("cycle-primary-action"));
  _answer->setAllowReselect(true);
  question->addWidget(_answer);
  p->addLayout(question);
  auto* statusRow = new QHBoxLayout;
  _status = new QLabel(panel);
  _status->setObjectName(QStringLiteral("cycle-day-status"));
  markLiveRegion(_status);
  _status->setWordWrap(true);
  markLiveRegion(_status);
  _status->setStyleSheet(QStringLiteral("color:%1;").arg(s.onSurfaceVariant.name()));
  statusRow->addWidget(_status, 1);
  _dates = new OvButton(_engine, OvButton::Kind::outlined, QStringLiteral("补记经期"), panel);
  _dates->setObjectName(QStringLiteral("cycle-edit-dates"));
  statusRow->addWidget(_dates);
  p->addLayout(statusRow);
  connect(_detailAction, &QPushButton::clicked, this, [this] { editDay(); });
  connect(_dates, &QPushButton::clicked, this, [this] { editPeriodDates(); });
  QWidget* panelCard = card(panel);
  panelCard->setAccessibleName(QStringLiteral("cycle-record-panel"));
  column->addWidget(panelCard);

  // The day's record.
  auto* record = new QWidget;
  auto* r = new QVBoxLayout(record);
  r->setContentsMargins(0, 0, 0, 0);
  auto* recordHead = new QHBoxLayout;
  auto* flower = new QLabel(record);
  flower->setObjectName(QStringLiteral("cycle-record-icon"));
  flower->setPixmap(materialQIcon(QStringLiteral("local_florist"), 18, s.primary).pixmap(18, 18));
  recordHead->addWidget(flower);
  _recordTitle = new QLabel(record);
  _recordTitle->setStyleSheet(QStringLiteral("font-weight:600;color:%1;").arg(s.onSurface.name()));
  recordHead->addWidget(_recordTitle, 1);
  OvAppBarActionOptions recordLook;
  recordLook.foregroundColor = s.primary;
  _recordEdit = OvAppBarActionButton::icon(_engine, QStringLiteral("edit_outlined"), [this] { editDay(); },
                                           QStringLiteral("编辑当天记录"), recordLook, record);
  _recordEdit->setObjectName(QStringLiteral("cycle-record-edit"));
  _recordDelete = OvAppBarActionButton::icon(_engine, QStringLiteral("delete_outline"), [this] { clearDay(); },
                                             QStringLiteral("删除当天记录"), recordLook, record);
  _recordDelete->setObjectName(QStringLiteral("cycle-record-delete"));
  recordHead->addWidget(_recordEdit);
  recordHead->addWidget(_recordDelete);
  r->addLayout(recordHead);
  _recordLevels = new CycleLevelChips(record);
  r->addWidget(_recordLevels);
  _recordBody = new QLabel(record);
  _recordBody->setWordWrap(true);
  _recordBody->setStyleSheet(QStringLiteral("color:%1;").arg(s.onSurface.name()));
  r->addWidget(_recordBody);
  _recordNotes = new OvElidedLabel({}, 3, record);
  _recordNotes->setObjectName(QStringLiteral("cycle-record-notes"));
  _recordNotes->setStyleSheet(_recordBody->styleSheet());
  r->addWidget(_recordNotes);
  _recordLegacy = cycleMuted(QStringLiteral("这天保存了早期版本的扩展记录。"), s, 13, record);
  _recordLegacy->setObjectName(QStringLiteral("cycle-record-legacy"));
  r->addWidget(_recordLegacy);
  _recordCard = card(record);
  _recordCard->setAccessibleName(QStringLiteral("cycle-day-record"));
  column->addWidget(_recordCard);

  auto* hint = cycleMuted(QStringLiteral("预计仅供日程安排参考，不能用于避孕或诊断。"), s, 12, columnWidget);
  hint->setAlignment(Qt::AlignCenter);
  column->addWidget(hint);
  column->addStretch();
  _scroll->setWidget(holder);
  _stack->addWidget(_scroll);
}

void CyclePage::run(std::function<void(std::function<void(std::optional<CycleError>)> done)> operation) {
  if (_busy) return;
  _busy = true;
  rebuild();
  QPointer<CyclePage> self(this);
  operation([self](std::optional<CycleError> error) {
    if (!self) return;
    if (error) self->_engine.get<AdaptiveOperationFeedback>().error(self, cycleErrorMessage(*error));
    self->_busy = false;
    self->_saving = false;
    self->rebuild();
  });
}

void CyclePage::selectDate(const QDate& day) {
  Utils::playVibration();
  _selected = day;
  // A day beyond the pager's first or last month is selected where it is shown.
  const QDate month(day.year(), day.month(), 1);
  if (const int page = cyclePageForMonth(month); page >= 0 && page < cycleMonthPageCount) {
    _month = month;
    _grid->setMonth(_month, true);  // slides there
  }
  rebuild();
}

void CyclePage::changeMonth(int step) {
  Utils::playVibration();
  const QDate target = _month.addMonths(step);
  if (const int page = cyclePageForMonth(target); page < 0 || page >= cycleMonthPageCount) return;
  _month = target;
  _grid->setMonth(_month, true);
  rebuild();
}

QString CyclePage::dateContext() const {
  static const QStringList weekdays{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                    QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                    QStringLiteral("日")};
  QStringList parts{QStringLiteral("周") + weekdays.at(_selected.dayOfWeek() - 1)};
  // The lunar engine and the holiday table reach from 1900 to 2100 only.
  if (_selected.year() < 1900 || _selected.year() > 2100) return parts.join(QStringLiteral(" · "));
  const Solar solar = Solar::fromYmd(_selected.year(), _selected.month(), _selected.day());
  const Lunar lunar = solar.getLunar();
  parts << QStringLiteral("农历") + lunar.getMonthInChinese() + QStringLiteral("月") + lunar.getDayInChinese();
  QStringList names = solar.getFestivals();
  names << lunar.getFestivals();
  if (const QString term = lunar.getJieQi(); !term.isEmpty()) names << term;
  if (const auto holiday = _engine.get<HolidayManager>().getHolidayNameForDate(_selected.year(), _selected.month(),
                                                                               _selected.day()))
    names << *holiday;
  for (const QString& name : names)
    if (!parts.contains(name)) parts << name;
  return parts.join(QStringLiteral(" · "));
}

QString CyclePage::statusText() const {
  const QDate today = _manager.today();
  if (_selected > today) return QStringLiteral("未来日期，暂时不能记录");
  if (_saving) return QStringLiteral("正在保存…");
  std::optional<CyclePeriod> containing;
  for (const CyclePeriod& p : _manager.periods())
    if (p.contains(_selected, today)) {
      containing = p;
      break;
    }
  if (!containing) {
    return _manager.menstruationFor(_selected) == false ? QStringLiteral("已记录：这一天没来")
                                                        : QStringLiteral("尚未记录，点击“是”或“否”保存");
  }
  QString text = QStringLiteral("经期第 %1 天").arg(cycleDaysBetween(containing->start, _selected) + 1);
  const auto projected = _manager.prediction().currentEnd;
  if (!containing->end && projected)
    text += QStringLiteral(" · 预计") + cycleMonthDayText(*projected) + QStringLiteral("结束");
  return text;
}

void CyclePage::rebuild() {
  // Buttons made on the way take the cycle look, on every road out.
  const auto cycleLook = qScopeGuard([this] { useCycleButtons(this); });
  if (_manager.loading()) {
    _loadingIndicator->show();
    _message->hide();
    _errorIcon->hide();
    _retry->hide();
    _stack->setCurrentIndex(0);
  } else if (_manager.loadError()) {
    _loadingIndicator->hide();
    _message->setText(*_manager.loadError());
    _message->show();
    _errorIcon->show();
    _retry->show();
    _retry->setEnabled(!_busy);
    _stack->setCurrentIndex(0);
  } else {
    _stack->setCurrentIndex(1);
  }
  _statsButton->setEnabled(!_busy);
  _settingsButton->setEnabled(!_busy);
  // Only a pass that really failed shows; without cloud sync nothing claims to sync.
  const bool syncFailed = _manager.syncAvailable() && _manager.syncError();
  _syncCard->setVisible(syncFailed);
  if (syncFailed) _syncText->setText(*_manager.syncError() + QStringLiteral("\n本机记录已保存。"));
  _syncRetry->setEnabled(!_manager.syncing() && !_busy);
  // The merge first checks the account's cloud records, so the card waits for
  // the sync transport; the user's own sync switch is the merge's to explain.
  const qsizetype guests = _manager.guestRecords().size();
  const bool offerMerge = guests > 0;
  _guestCard->setVisible(offerMerge);
  if (offerMerge) _guestTitle->setText(QStringLiteral("还有 %1 条登录前的本机记录").arg(guests));
  _guestReview->setText(_busy ? QStringLiteral("正在处理…") : QStringLiteral("查看并合并"));
  _guestReview->setEnabled(!_busy);
  const QDate today = _manager.today();
  _monthTitle->setText(QStringLiteral("%1年 %2月").arg(_month.year()).arg(_month.month()));
  _grid->setMonth(_month);
  _grid->setSelected(_selected);
  _grid->update();

  const bool future = _selected > today;
  const bool canEdit = !_busy && !future;
  _dayTitle->setText(QStringLiteral("%1年 ").arg(_selected.year()) + cycleMonthDayText(_selected) +
                     (_selected == today ? QStringLiteral(" · 今天") : QString()));
  _context->setText(dateContext());
  const auto record = _manager.dayFor(_selected);
  _detailAction->setText(record && record->hasFeelings() ? QStringLiteral("编辑感受") : QStringLiteral("记录感受"));
  _detailAction->setEnabled(canEdit);
  _answer->setValue(_manager.menstruationFor(_selected).value_or(false));
  _answer->setControlEnabled(canEdit);
  const QString status = statusText();
  if (_status->text() != status) {
    _status->setText(status);
    _status->setAccessibleName(status);
    announceLiveRegion(_status);
  }
  bool inPeriod = false;
  for (const CyclePeriod& p : _manager.periods()) inPeriod = inPeriod || p.contains(_selected, today);
  _dates->setText(inPeriod ? QStringLiteral("修改日期") : QStringLiteral("补记经期"));
  _dates->setToolTip(inPeriod ? QStringLiteral("修改这次经期") : QStringLiteral("记录经期起止日期"));
  _dates->setEnabled(canEdit);

  _recordCard->setVisible(record && record->hasFeelings());
  if (record && record->hasFeelings()) {
    _recordTitle->setText(cycleMonthDayText(record->date) + QStringLiteral("的小记"));
    // Flow and pain as chips with their level glyphs; symptoms and notes below.
    const QList<CycleDayMark> marks = cycleDayMarks(*record);
    _recordLevels->setMarks(marks, cycleScheme(_engine.get<ThemeProvider>().scheme()).primary,
                            cycleScheme(_engine.get<ThemeProvider>().scheme()).onSurface);
    QStringList symptoms;
    for (const QString& key : record->symptoms) symptoms << cycleSymptomLabel(key);
    // The notes: at most three lines as wrapped, a longer text ends in an ellipsis.
    _recordNotes->setFullText(record->notes);
    _recordNotes->setVisible(!record->notes.isEmpty());
    // A record of only entries no mark shows (a mood, a temperature) says so, muted.
    _recordLegacy->setVisible(marks.isEmpty());
    _recordBody->setText(symptoms.join(QStringLiteral(" · ")));
    _recordBody->setVisible(!symptoms.isEmpty());
    _recordEdit->setEnabled(!_busy);
    _recordDelete->setEnabled(!_busy);
  }
}

void CyclePage::recordMenstruation(bool answer) {
  // A tap on the segment already shown saves again only while nothing is stored.
  const auto stored = _manager.menstruationFor(_selected);
  if (stored && *stored == answer) return;
  const QDate day = _selected;
  run([this, answer, day](auto done) {
    const QString account = _manager.currentAccount();
    const auto plan = _manager.planMenstruation(day, answer);
    if (const auto* e = std::get_if<CycleError>(&plan)) return done(*e);
    const CycleDayChange change = std::get<CycleDayChange>(plan);
    QPointer<CyclePage> self(this);
    auto write = [self, change, account, done] {
      if (!self) return;
      self->_saving = true;
      self->rebuild();
      self->_manager.recordMenstruation(change, account, done);
    };
    if (!change.message) return write();
    auto* text = new QLabel(*change.message);
    text->setObjectName(QStringLiteral("cycle-answer-message"));
    text->setWordWrap(true);
    text->setContentsMargins(0, 0, 0, 8);
    styleCycleDialogText(_engine, text);
    // The message scrolls within two fifths of the window's height.
    auto* body = new OvFittingScrollArea(_engine, text);
    const QWidget* top = window();
    // The text is the dialog's width less the card's padding of 20 on either side.
    body->setFixedHeight(std::min(text->heightForWidth(cycleAnswerDialogWidth - 40), int((top ? top->height() : 800) * 0.4)));
    showCycleQuestion(_engine, this, body, change.title.value_or(QString()), cycleAnswerDialogWidth, QStringLiteral("取消"),
                      change.confirmLabel, true, [write, done](bool yes) {
                        if (yes) return write();
                        done(std::nullopt);
                      });
  });
  rebuild();
}

void CyclePage::editPeriodDates() {
  const QDate today = _manager.today();
  std::optional<CyclePeriod> containing;
  for (const CyclePeriod& p : _manager.periods())
    if (p.contains(_selected, today)) {
      containing = p;
      break;
    }
  const QDate start = _selected > today ? today : _selected;
  run([this, start, containing](auto done) {
    showCyclePeriodEditor(_engine, this, start, containing, [done] { done(std::nullopt); });
  });
}

void CyclePage::editDay() {
  const QDate day = _selected;
  run([this, day](auto done) {
    showCycleDayEditor(_engine, this, day, _manager.dayFor(day), [done] { done(std::nullopt); });
  });
}

void CyclePage::clearDay() {
  const auto record = _manager.dayFor(_selected);
  if (!record) return;
  const QDate day = record->date;
  run([this, day](auto done) {
    const QString account = _manager.currentAccount();
    QPointer<CyclePage> self(this);
    CommonDialog::confirmDelete(
        _engine, this,
        QStringLiteral("删除 ") + cycleDateKey(day) + QStringLiteral(" 的经量、疼痛、感受和备注。经期起止日期会保留。"),
        QStringLiteral("删除当天记录？"), [self, account, day, done](bool confirmed) {
          if (!self || !confirmed) return done(std::nullopt);
          if (self->_manager.currentAccount() != account)
            return done(CycleError::state(QStringLiteral("账号已切换，请重新确认")));
          self->_manager.clearDayFeelings(day, done);
        });
  });
}

QString CyclePage::guestRecordSummary(const CycleRow& row) {
  if (row.entityType() == QLatin1String("period")) {
    const auto p = CyclePeriod::fromJson(row.data, nullptr);
    if (!p) return row.entityKey;
    QString text = QStringLiteral("经期：") + cycleDateKey(p->start) + QStringLiteral(" — ") +
                   (p->end ? cycleDateKey(*p->end) : QStringLiteral("进行中"));
    if (!p->notes.isEmpty()) text += QLatin1Char('\n') + p->notes;
    return text;
  }
  const auto d = CycleDay::fromJson(row.data, nullptr);
  if (!d) return row.entityKey;
  QStringList parts;
  if (d->details.menstruating)
    parts << (*d->details.menstruating ? QStringLiteral("来月经了") : QStringLiteral("没来月经"));
  if (const auto flow = d->flowDescription()) parts << QStringLiteral("经量") + *flow;
  if (const auto pain = d->painDescription()) parts << QStringLiteral("疼痛") + *pain;
  for (const QString& key : d->symptoms) parts << cycleSymptomLabel(key);
  if (!d->notes.isEmpty()) parts << d->notes;
  return cycleDateKey(d->date) + QStringLiteral("：") + parts.join(QStringLiteral(" · "));
}

void CyclePage::reviewGuestRecords() {
  run([this](auto done) {
    const QString account = _manager.currentAccount();
    auto* lines = new QWidget;
    auto* list = new OvFittingScrollArea(_engine, lines);
    list->setObjectName(QStringLiteral("cycle-guest-list"));
    const QWidget* top = window();
    list->setFixedHeight(std::min(320, int((top ? top->height() : 800) * 0.4)));
    auto* column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 8);
    QStringList texts{QStringLiteral(
        "先核对当前账号已有记录，再合并本机记录。重叠的经期或同一天的记录会保留在本机，不覆盖账号已有内容。")};
    for (const CycleRow& row : _manager.guestRecords()) texts << guestRecordSummary(row);
    for (const QString& text : texts) {
      auto* label = new QLabel(text, lines);
      label->setWordWrap(true);
      styleCycleDialogText(_engine, label);
      column->addWidget(label);
    }
    column->addStretch();
    QPointer<CyclePage> self(this);
    showCycleQuestion(_engine, this, list, QStringLiteral("合并登录前的本机记录"), 480, QStringLiteral("暂不合并"),
                      QStringLiteral("确认合并"), true, [self, account, done](bool yes) {
                        if (!self || !yes) return done(std::nullopt);
                        self->_manager.importGuestRecords(
                            account, [self, done](int imported, int retained, std::optional<CycleError> error) {
                              if (self && !error)
                                self->_engine.get<AdaptiveOperationFeedback>().show(
                                    self, retained ? QStringLiteral("已合并 %1 条，%2 条重叠记录仍保留在本机")
                                                         .arg(imported)
                                                         .arg(retained)
                                                   : QStringLiteral("已合并 %1 条记录").arg(imported));
                              done(error);
                            });
                      });
  });
}

QSize cycleStatisticsDialogSize(int windowHeight) { return {480, std::clamp(windowHeight - 64, 200, 720)}; }

QSize cycleSettingsDialogSize(int windowHeight) { return {480, std::clamp(windowHeight - 96, 360, 680)}; }

// The page in a card of a fixed size over the window; a click outside closes it.
static OvModalDialog* showCycleDialogPage(Engine& engine, QWidget* context, QWidget* page, QSize size) {
  auto* card = new OvDialogCard(engine);
  // No layout: the size is fixed, and a layout would let the page's contents ask
  // the dialog for another height.
  card->setFixedSize(size);
  page->setParent(card);
  page->setGeometry(QRect(QPoint(0, 0), size));
  ovpaint::clipToRoundedCorners(page, card->radius());  // the page's ground fills the card up to its corners
  auto* dialog = new OvModalDialog(engine, context, card, {});
  dialog->setCardBounds(QMargins(0, 0, 0, 0), size);
  dialog->open();
  return dialog;
}

OvModalDialog* CyclePage::openStatistics() {
  if (_busy) return nullptr;
  // Sized once from the window as it is now; later resizes keep it.
  const QSize size = cycleStatisticsDialogSize(window()->height());
  auto* page = new CycleStatisticsPage(_engine, true);
  page->setObjectName(QStringLiteral("cycle-statistics-dialog-content"));
  return showCycleDialogPage(_engine, this, page, size);
}

OvModalDialog* CyclePage::openSettings() {
  if (_busy) return nullptr;
  // This page follows setting changes through the manager's notification.
  return showCycleDialogPage(_engine, this, new CycleSettingsPage(_engine, true),
                             cycleSettingsDialogSize(window()->height()));
}
