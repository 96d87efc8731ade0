#include "calendar/search/ui/calendar_event_search_page.h"

#include "app/theme/theme_provider.h"
#include "calendar/create_schedule_port.h"
#include "calendar/event/event_manager.h"
#include "calendar/search/note_search_source.h"
#include "calendar/search/ui/event_search_runner.h"
#include "calendar/search/ui/search_range_dialog.h"
#include "calendar/search/ui/search_result_list.h"
#include "calendar/ui/calendar_page.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_side_scroll_area.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"
#include "user/ui/auth_helper.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

// The centred icon, title and message of the idle and empty bodies.
class SearchEmptyState final : public QWidget {
 public:
  SearchEmptyState(Engine& engine, QString icon, bool crossed, QString title, QString message)
      : _engine(engine), _icon(std::move(icon)), _crossed(crossed), _title(std::move(title)),
        _message(std::move(message)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& theme = _engine.get<ThemeProvider>();
    const ColorScheme& s = theme.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(28, 28, -28, -28);
    const double top = area.center().y() - 60;
    const QRectF icon(area.center().x() - 21, top, 42, 42);
    paintMaterialIcon(p, _icon, icon, 42, s.outlineVariant);
    if (_crossed) {
      p.setPen(QPen(s.outlineVariant, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(icon.topLeft() + QPointF(4, 4), icon.bottomRight() - QPointF(4, 4));
    }
    p.setFont(theme.font(17, 600));
    p.setPen(s.onSurface);
    p.drawText(QRectF(area.left(), icon.bottom() + 14, area.width(), 26), Qt::AlignCenter, _title);
    p.setFont(theme.font(13));
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(area.left(), icon.bottom() + 46, area.width(), 60), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               _message);
  }

 private:
  Engine& _engine;
  QString _icon;
  bool _crossed;
  QString _title;
  QString _message;
};

namespace event_search_page_detail {

// The small circular progress indicator of a search with nothing shown yet.
class SearchSpinner final : public QWidget {
 public:
  explicit SearchSpinner(Engine& engine) : _engine(engine) {
    _timer.setInterval(16);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] {
      _angle = (_angle + 8) % 360;
      update();
    });
  }

 protected:
  void showEvent(QShowEvent*) override { _timer.start(); }
  void hideEvent(QHideEvent*) override { _timer.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_engine.get<ThemeProvider>().scheme().primary, 2, Qt::SolidLine, Qt::RoundCap));
    const QRectF r(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
    p.drawArc(r, -_angle * 16, 270 * 16);
  }

 private:
  Engine& _engine;
  QTimer _timer;
  int _angle = 0;
};

constexpr int kDebounceMs = 220;

struct ChipSpec {
  SearchRangePreset preset;
  const char16_t* label;
};
constexpr ChipSpec kChips[] = {{SearchRangePreset::custom, u"自定义"},          {SearchRangePreset::recent6Months, u"近6个月"},
                               {SearchRangePreset::thisWeek, u"本周"},          {SearchRangePreset::thisMonth, u"本月"},
                               {SearchRangePreset::recent3Months, u"3个月"},    {SearchRangePreset::thisYear, u"今年"}};

}  // namespace event_search_page_detail

CalendarEventSearchPage::CalendarEventSearchPage(Engine& engine, const QString& initialQuery, QWidget* parent)
    : QWidget(parent), _engine(engine) {
  using namespace event_search_page_detail;
  _runner = new EventSearchRunner(engine, engine.get<EventManager>(), engine.get<TodoManager>(), this);
  _range = searchRangeForPreset(_preset, DateTime::now(engine.clock()));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget;
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(12, 12, 16, 10);
  headerColumn->setSpacing(0);

  auto* fieldRow = new QHBoxLayout;
  fieldRow->setSpacing(8);
  _close = new QToolButton;
  _close->setObjectName(QStringLiteral("searchClose"));
  _close->setToolTip(QStringLiteral("关闭"));
  _close->setAutoRaise(true);
  _close->setFixedSize(36, 36);
  connect(_close, &QToolButton::clicked, this, [this] {
    Utils::playVibration();
    Q_EMIT closeRequested();
  });
  fieldRow->addWidget(_close);
  _field = new QLineEdit(initialQuery);
  _field->setObjectName(QStringLiteral("searchField"));
  _field->setPlaceholderText(QStringLiteral("搜索标题、描述、地点"));
  _field->setMinimumHeight(38);
  _searchIcon = _field->addAction(QIcon(), QLineEdit::LeadingPosition);
  _clearAction = _field->addAction(QIcon(), QLineEdit::TrailingPosition);
  _clearAction->setToolTip(QStringLiteral("清空"));
  _clearAction->setVisible(!initialQuery.isEmpty());
  connect(_clearAction, &QAction::triggered, _field, [this] {
    Utils::playVibration();
    _field->clear();
  });
  connect(_field, &QLineEdit::textChanged, this, &CalendarEventSearchPage::onQueryChanged);
  connect(_field, &QLineEdit::returnPressed, this, [this] { scheduleSearch(true); });
  fieldRow->addWidget(_field, 1);
  headerColumn->addLayout(fieldRow);
  headerColumn->addSpacing(10);

  auto* chipRow = new QWidget;
  auto* chips = new QHBoxLayout(chipRow);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->setSpacing(8);
  for (size_t i = 0; i < std::size(kChips); ++i) {
    const SearchRangePreset preset = kChips[i].preset;
    auto* chip = new OvFilterChipButton(engine, QString::fromUtf16(kChips[i].label), false, [this, preset] {
      if (preset == SearchRangePreset::custom) pickRange();
      else applyPreset(preset);
    });
    if (preset == SearchRangePreset::custom) chip->setIcon(OvIcon::calendar);
    _chips[i] = chip;
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  // A row that overflows a narrow page (a long custom range on its first chip):
  // a plain wheel turn moves it sideways, and the edge buttons page it.
  auto* chipScroll = new OvSideScrollArea;
  chipScroll->setObjectName(QStringLiteral("searchChipRow"));
  chipScroll->setWidget(chipRow);
  chipScroll->setFixedHeight(32);
  chipScroll->setEdgeButtons(true);
  chipScroll->viewport()->setAutoFillBackground(false);
  chipRow->setAutoFillBackground(false);
  headerColumn->addWidget(chipScroll);
  headerColumn->addSpacing(8);
  _status = new OvElidedLabel(QString(), 1);
  _status->setObjectName(QStringLiteral("searchStatus"));
  headerColumn->addWidget(_status);
  column->addWidget(header);

  auto* divider = new QWidget;
  divider->setObjectName(QStringLiteral("searchDivider"));
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  column->addWidget(divider);

  _body = new QStackedWidget;
  _idle = new SearchEmptyState(engine, QStringLiteral("manage_search"), false, QStringLiteral("搜索日程"),
                               QStringLiteral("搜索当前日期范围内的日程、待办、便签和追踪记录"));
  _spinner = new SearchSpinner(engine);
  _results = new SearchResultList(engine);
  _empty = new SearchEmptyState(engine, QStringLiteral("search"), true, QStringLiteral("没有结果"),
                                QStringLiteral("可以换个关键词，或在顶部调整日期范围。"));
  _body->addWidget(_idle);
  _body->addWidget(_spinner);
  _body->addWidget(_results);
  _body->addWidget(_empty);
  column->addWidget(_body, 1);
  connect(_results, &SearchResultList::entryActivated, this, &CalendarEventSearchPage::openEntry);
  connect(_results, &SearchResultList::entryContextMenuRequested, this, [this](int index, const QPoint& pos) {
    // Dated results open as everywhere in the calendar: through its page.
    if (auto* calendar = _engine.get<CalendarPageKey>().page.data())
      calendar->openEntryMenu(_results->entries().at(index).event, _results, pos);
  });
  connect(_results, &SearchResultList::entryDeleteRequested, this, [this](int index) {
    if (auto* calendar = _engine.get<CalendarPageKey>().page.data())
      calendar->deleteEntry(_results->entries().at(index).event, _results);
  });

  _borderAnimation.setDuration(160);
  _borderAnimation.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_borderAnimation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { styleField(v.value<QColor>()); });
  // The steps are 8-bit blends: settle on the target itself.
  connect(&_borderAnimation, &QVariantAnimation::finished, this,
          [this] { styleField(_borderAnimation.endValue().value<QColor>()); });
  _debounce.setSingleShot(true);
  _debounce.setInterval(kDebounceMs);
  connect(&_debounce, &QTimer::timeout, this, [this] { _runner->run(_field->text(), _range); });
  connect(_runner, &EventSearchRunner::stateChanged, this, &CalendarEventSearchPage::onSearchState);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &CalendarEventSearchPage::applyTheme);
  applyTheme();
  updateChips();
  updateStatus();
  _field->setFocus();
  if (!initialQuery.trimmed().isEmpty()) scheduleSearch(true);
}

CalendarEventSearchPage::~CalendarEventSearchPage() {
  _debounce.stop();
  _runner->cancel();
}

OvModalDialog* CalendarEventSearchPage::show(Engine& engine, QWidget* context) {
  auto* card = new OvDialogCard(engine, 22);
  auto* page = new CalendarEventSearchPage(engine, QString(), card);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  auto* dialog = new OvModalDialog(engine, context, card, {});
  const QWidget* window = context ? context->window() : nullptr;
  if (window && Utils::isPhoneLayout(window->width())) {
    // A page of its own: the whole window.
    dialog->fillWindow();
  } else {
    const QSize size = window ? searchDialogSize(window->size()) : QSize(560, 560);
    dialog->setCardBounds(QMargins(72, 56, 72, 56), QSize(560, 560));
    card->setMinimumSize(size);
    card->setMaximumSize(size);
  }
  connect(page, &CalendarEventSearchPage::closeRequested, dialog, [dialog] { dialog->closeWith(std::nullopt); });
  dialog->open();
  page->_field->setFocus();
  return dialog;
}

void CalendarEventSearchPage::scheduleSearch(bool immediate) {
  _debounce.stop();
  if (immediate) _runner->run(_field->text(), _range);
  else _debounce.start();
}

void CalendarEventSearchPage::applyPreset(SearchRangePreset preset) {
  _preset = preset;
  _range = searchRangeForPreset(preset, DateTime::now(_engine.clock()));
  updateChips();
  updateStatus();
  scheduleSearch(true);
}

void CalendarEventSearchPage::applyCustomRange(const SearchDateRange& range) {
  _preset = SearchRangePreset::custom;
  _range = clampSearchRange(range);
  updateChips();
  updateStatus();
  scheduleSearch(true);
}

void CalendarEventSearchPage::pickRange() {
  QPointer<CalendarEventSearchPage> self(this);
  showSearchRangeDialog(_engine, this, _range, [self](std::optional<SearchDateRange> range) {
    if (self && range) self->applyCustomRange(*range);
  });
}

void CalendarEventSearchPage::onQueryChanged() {
  applyTheme();
  scheduleSearch(false);
}

void CalendarEventSearchPage::onSearchState() {
  const EventSearchState& st = _runner->state();
  _results->setEntries(buildSearchEntries(st.events, st.undatedResults), st.activeQuery);
  const bool rowsShown = !st.events.isEmpty() || !st.undatedResults.isEmpty();
  _results->setSearching(st.isSearching && rowsShown);
  if (st.activeQuery.isEmpty()) _bodyState = BodyState::idle;
  else if (rowsShown) _bodyState = BodyState::results;
  else _bodyState = st.isSearching ? BodyState::searching : BodyState::noResults;
  _body->setCurrentIndex(int(_bodyState));
  updateStatus();
}

void CalendarEventSearchPage::openEntry(int index) {
  const SearchEntry& entry = _results->entries().at(index);
  auto& ports = _engine.get<EventSearchPorts>();
  QPointer<CalendarEventSearchPage> self(this);
  const auto searchAgain = [self] {
    if (self) self->scheduleSearch(true);
  };
  if (entry.undatedIndex < 0) {
    if (auto* calendar = _engine.get<CalendarPageKey>().page.data()) {
      const QPoint anchor = _results->entryRect(index).center().toPoint();
      calendar->openEntry(entry.event, _results, _results->viewport()->mapToGlobal(anchor));
    }
    return;
  }
  const UndatedSearchResult& result = _runner->state().undatedResults.at(entry.undatedIndex);
  if (result.kind == UndatedSearchResult::Kind::todo) {
    if (ports.openTodo) {
      ports.openTodo(this, result.sourceId, searchAgain);
      return;
    }
    // Without a to-do screen of its own the to-do opens in the creation
    // sheet's to-do tab, as it does from the calendar; the search runs again
    // when the sheet closes.
    const auto stored = _engine.get<TodoManager>().getTodoById(result.sourceId);
    if (!stored) return;
    CreateScheduleOptions options;
    options.initTodo = std::make_shared<TodoItem>(*stored);
    options.initTabIndex = 1;
    options.onClosed = searchAgain;
    _engine.get<CreateSchedulePort>().show(this, std::move(options));
    return;
  }
  auto notes = ports.notes;
  if (!notes) return;
  const qint64 id = result.sourceId.toLongLong();
  if (!result.isLocked) {
    notes->openNote(id, this, searchAgain);
    return;
  }
  AuthHelper::authenticate(_engine, this, QStringLiteral("验证后打开笔记"), QStringLiteral("解锁笔记"),
                           [self, notes, id, searchAgain](bool passed) {
                             if (!passed || !self) return;
                             notes->openNote(id, self, searchAgain);
                           });
}

QString CalendarEventSearchPage::statusText() const {
  const EventSearchState& st = _runner->state();
  return searchStatusText({st.activeQuery, st.isSearching, int(st.events.size()), int(st.undatedResults.size()),
                           st.totalCount, searchRangeLabel(_preset, _range)});
}

void CalendarEventSearchPage::updateStatus() {
  const QString text = statusText();
  _status->setToolTip(text);
  _status->setFullText(text);
}

void CalendarEventSearchPage::updateChips() {
  using namespace event_search_page_detail;
  for (size_t i = 0; i < std::size(kChips); ++i) {
    _chips[i]->setActive(_preset == kChips[i].preset);
    if (kChips[i].preset == SearchRangePreset::custom)
      _chips[i]->setLabel(_preset == SearchRangePreset::custom ? customSearchRangeLabel(_range)
                                                                : QString::fromUtf16(kChips[i].label));
  }
}

QColor CalendarEventSearchPage::fieldBorder() const {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  return _field->text().isEmpty() ? colorops::at(s.outlineVariant, 0.34) : colorops::at(s.primary, 0.24);
}

void CalendarEventSearchPage::styleField(const QColor& border) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  _shownBorder = border;
  const QColor fill = colorops::at(s.onSurface, s.isDark() ? 0.06 : 0.035);
  _field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px; "
                                       "padding: 0 6px; } ")
                            .arg(colorops::css(fill), colorops::css(border)));
  setOvFieldInk(_field, s, colorops::opaque(colorops::over(fill, s.surface)));
}

void CalendarEventSearchPage::applyTheme() {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  // The dialog's card paints the surface under the page, inside its rounded corners.
  setAutoFillBackground(false);
  const bool hasText = !_field->text().isEmpty();
  _field->setFont(theme.font(Utils::isPhoneLayout(window()->width()) ? 16 : 13.5));
  // The box's border follows the text over 160 ms.
  const QColor border = fieldBorder();
  const bool running = _borderAnimation.state() == QAbstractAnimation::Running;
  if (!theme.animationsEnabled() || !_shownBorder.isValid()) {
    _borderAnimation.stop();
    styleField(border);
  } else if (running ? _borderAnimation.endValue().value<QColor>() != border : _shownBorder != border) {
    _borderAnimation.stop();
    _borderAnimation.setStartValue(_shownBorder);
    _borderAnimation.setEndValue(border);
    _borderAnimation.start();
  }
  _close->setIcon(materialQIcon(QStringLiteral("close"), 20, s.onSurfaceVariant));
  _close->setIconSize(QSize(20, 20));
  _clearAction->setIcon(materialQIcon(QStringLiteral("close"), 16, s.onSurfaceVariant));
  _clearAction->setVisible(hasText);
  _searchIcon->setIcon(materialQIcon(QStringLiteral("search"), 18, hasText ? s.primary : s.onSurfaceVariant));
  _status->setFont(theme.font(12));
  QPalette pal = _status->palette();
  pal.setColor(QPalette::WindowText, s.onSurfaceVariant);
  _status->setPalette(pal);
  if (auto* divider = findChild<QWidget*>(QStringLiteral("searchDivider"))) {
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, colorops::at(s.outlineVariant, 0.45));
    divider->setPalette(dp);
  }
  update();
}
