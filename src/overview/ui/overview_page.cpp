#include "overview/ui/overview_page.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "arrange/arrange_manager.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/todo_item.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/month_view/event.h"
#include "calendar/ui/popup_event_info.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ov_spinner.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "entry_editor/ui/create_schedule.h"
#include "note/note_manager.h"
#include "note/ui/note_editor_hosts.h"
#include "overview/overview_style.h"
#include "overview/ui/overview_board.h"
#include "overview/ui/overview_card.h"
#include "overview/ui/overview_gallery.h"
#include "record/record_manager.h"
#include "record/ui/record_detail_page.h"
#include "todo/todo_manager.h"
#include "todo/ui/popup_todo_info.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"
#include "weather/weather_manager.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#include <mutex>

using colorops::at;

namespace {


// The header's weather: the day's picture and its low–high range.
class OverviewWeatherSummary final : public OvWidget {
 public:
  OverviewWeatherSummary(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {}

  void setWeather(const std::optional<WeatherInfo>& info, const DateTime& now) {
    _range.clear();
    _icon.clear();
    if (info)
      for (const WeatherDay& day : info->days) {
        const QDate d = QDate::fromString(day.date.left(10), Qt::ISODate);
        if (!d.isValid() || d != QDate(now.year(), now.month(), now.day())) continue;
        const QString lo = overviewTemperatureDegrees(day.tem2);
        const QString hi = overviewTemperatureDegrees(day.tem1);
        if (day.tem1.isEmpty() || day.tem2.isEmpty() || lo == QStringLiteral("—") || hi == QStringLiteral("—")) break;
        _range = lo + QStringLiteral("–") + hi;
        _icon = day.getWeaImgByTime(now);
        setToolTip(info->city + QStringLiteral(" · ") + day.getWeaByTime(now) + QStringLiteral(" · ") + _range);
        break;
      }
    setVisible(!_range.isEmpty());
    setFixedSize(24 + 6 + QFontMetrics(uiFont(12)).horizontalAdvance(_range) + 2, 24);
    update();
  }
  [[nodiscard]] const QString& range() const { return _range; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPixmap pm;
    if (pm.load(QStringLiteral(":/assets/images/weather/") + _icon + QStringLiteral(".png")))
      p.drawPixmap(QRect(0, 0, 24, 24), pm);
    else
      paintMaterialIcon(p, QStringLiteral("cloud_outlined"), QRectF(0, 0, 24, 24), 20, OverviewStyle::accent(scheme()));
    p.setFont(uiFont(12));
    p.setPen(scheme().onSurfaceVariant);
    p.drawText(QRectF(30, 0, width() - 30, 24), Qt::AlignVCenter, _range);
  }

 private:
  QString _range;
  QString _icon;
};

// The framed quick-input box.
class OverviewQuickBox final : public OvWidget {
 public:
  using OvWidget::OvWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(path, scheme().surface);
    p.setPen(QPen(at(scheme().outlineVariant, 0.7), 1));
    p.drawPath(path);
  }
};

// The undo feedback at the window's bottom right.
class OverviewUndoToast final : public OvWidget {
 public:
  using OvWidget::OvWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(at(Qt::black, 0.12));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, 0), 12, 12);
    p.setBrush(scheme().inverseSurface);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -2), 12, 12);
  }

  bool event(QEvent* e) override {
    // Announced as it appears, as a live region is.
    if (e->type() == QEvent::Show) {
      QAccessibleEvent alert(this, QAccessible::Alert);
      QAccessible::updateAccessibility(&alert);
    }
    return OvWidget::event(e);
  }
};

// A screen reader hears the feedback as an alert, by its text.
QAccessibleInterface* undoToastAccessible(const QString&, QObject* object) {
  if (auto* toast = dynamic_cast<OverviewUndoToast*>(object)) return new QAccessibleWidget(toast, QAccessible::AlertMessage);
  return nullptr;
}

}  // namespace

QString OverviewPage::greeting(int hour) {
  if (hour <= 4) return QStringLiteral("深夜好");
  if (hour <= 10) return QStringLiteral("早上好");
  if (hour <= 13) return QStringLiteral("中午好");
  if (hour <= 17) return QStringLiteral("下午好");
  return QStringLiteral("晚上好");
}

int OverviewPage::undoSeconds() { return QAccessible::isActive() ? 10 : 5; }

OverviewPage::OverviewPage(Engine& engine, EventManager& events, TodoManager& todos, OverviewPagePorts ports,
                           QWidget* parent)
    : OvWidget(engine, parent),
      _events(events),
      _todos(todos),
      _ports(std::move(ports)),
      _model(new OverviewDashboard(engine, events, todos, this)) {
  setObjectName(QStringLiteral("overview-page"));
  build();
  connect(_model, &OverviewDashboard::changed, this, [this] { rebuild(); });
  connect(_model, &OverviewDashboard::locateRequested, this, [this](const QString& id) { locate(id); });
  connect(_model, &OverviewDashboard::undoOffered, this, [this](const OverviewDashboard::UndoOffer& o) { showUndo(o); });

  // The nine sources: any notification asks for one capture in this turn.
  auto refresh = [this] { _model->requestRefresh(); };
  connect(&events, &EventManager::changeCounterChanged, this, refresh);
  connect(&todos.changeCounter, &ChangeCounter::changed, this, refresh);
  connect(&engine.get<NoteManager>(), &NoteManager::changed, this, refresh);
  connect(&engine.get<RecordManager>(), &RecordManager::changed, this, refresh);
  connect(&engine.get<CourseManager>(), &CourseManager::changed, this, refresh);
  connect(&engine.get<WeatherManager>(), &WeatherManager::weatherRevisionChanged, this, refresh);
  connect(&engine.get<HolidayManager>(), &HolidayManager::versionChanged, this, refresh);
  // A birthday set or cleared elsewhere reaches the life ring.
  connect(&engine.get<UserManager>().birthdayVersion, &ChangeCounter::changed, this, [this] { _model->loadProgress(); });
  connect(&engine.get<ArrangeManager>(), &ArrangeManager::changed, this, refresh);
  connect(&engine.get<UserManager>().authStateVersion, &ChangeCounter::changed, this, [this] {
    _model->requestRefresh();
    // Options of the settings sheet belong to the account it opened with.
    if (_settingsDialog && OverviewSnapshot::shiftAccountOf(this->engine()) != _settingsAccount)
      if (auto* d = OvModalDialog::of(_settingsDialog)) d->closeWith(std::nullopt);
  });

  _clockTimer = new QTimer(this);
  _clockTimer->setSingleShot(true);
  connect(_clockTimer, &QTimer::timeout, this, [this] {
    if (!_model->active() || !_resumed) return;
    _model->minuteTick();
    scheduleClock();
  });
  _undoTimer = new QTimer(this);
  _undoTimer->setSingleShot(true);
  connect(_undoTimer, &QTimer::timeout, this, [this] { dismissUndo(); });

  _model->loadProgress();
  _model->load();
}

OverviewPage::~OverviewPage() {
  // Nothing is rebuilt while the page goes.
  disconnect(_model, nullptr, this, nullptr);
  dismissUndo();
}

void OverviewPage::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  _header = new QWidget(this);
  _header->setObjectName(QStringLiteral("overview-header"));
  _dateLine = new QLabel(_header);
  _dateLine->setObjectName(QStringLiteral("overview-date"));
  _weather = new OverviewWeatherSummary(engine(), _header);
  _weather->setObjectName(QStringLiteral("overview-weather-summary"));
  _subLine = new QLabel(_header);
  _subLine->setObjectName(QStringLiteral("overview-greeting"));
  _reset = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("恢复默认"), _header);
  _reset->setObjectName(QStringLiteral("overview-reset"));
  connect(_reset, &QPushButton::clicked, this, [this] { _model->reset(); });
  _gallery = new OvButton(engine(), OvButton::Kind::outlined, QStringLiteral("组件"), _header);
  _gallery->setObjectName(QStringLiteral("overview-gallery-button"));
  connect(_gallery, &QPushButton::clicked, this, [this] { openGallery(); });
  _edit = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("编辑"), _header);
  _edit->setObjectName(QStringLiteral("overview-edit-button"));
  connect(_edit, &QPushButton::clicked, this, [this] {
    _model->toggleEditing();
    if (!_model->editing() && _board) _board->cancelDrag();
  });

  _quick = new OverviewQuickBox(engine(), _header);
  _quick->setObjectName(QStringLiteral("overview-quick-input"));
  _quickText = new QLineEdit(_quick);
  _quickText->setObjectName(QStringLiteral("overview-quick-text"));
  _quickText->setPlaceholderText(QStringLiteral("记下一个安排，例如：明天下午三点开会"));
  _quickText->setFrame(false);
  _quickText->setAttribute(Qt::WA_MacShowFocusRect, false);
  connect(_quickText, &QLineEdit::returnPressed, this, [this] { create(); });
  _mode = new OvSegmentedControl(
      engine(), {{0, QStringLiteral("日程")}, {1, QStringLiteral("待办")}}, 0,
      [this](const QVariant& v) {
        _quickMode = v.toInt();
        _mode->setValue(_quickMode);
      },
      _quick);
  _mode->setObjectName(QStringLiteral("overview-quick-mode"));
  OvAppBarActionButton::Options round;
  round.buttonSize = 34;
  round.iconSize = 18;
  _submit = new OvAppBarActionButton(engine(), OvIconSource(QStringLiteral("arrow_upward")), [this] { create(); },
                                     QStringLiteral("打开编辑器"), round, _quick);
  _submit->setObjectName(QStringLiteral("overview-quick-submit"));
  outer->addWidget(_header);

  _banner = new QWidget(this);
  _banner->setObjectName(QStringLiteral("overview-banner"));
  auto* bannerRow = new QHBoxLayout(_banner);
  bannerRow->setContentsMargins(24, 0, 24, 12);
  auto* mark = new QLabel(_banner);
  mark->setObjectName(QStringLiteral("overview-banner-mark"));
  mark->setFixedSize(18, 18);
  bannerRow->addWidget(mark);
  _bannerText = new QLabel(_banner);
  _bannerText->setObjectName(QStringLiteral("overview-banner-text"));
  bannerRow->addWidget(_bannerText, 1);
  auto* retry = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("重试"), _banner);
  retry->setObjectName(QStringLiteral("overview-retry"));
  connect(retry, &QPushButton::clicked, this, [this] { _model->retry(); });
  bannerRow->addWidget(retry);
  outer->addWidget(_banner);

  _boardArea = new QWidget(this);
  _boardArea->setObjectName(QStringLiteral("overview-board-area"));
  _areaStack = new QStackedLayout(_boardArea);
  _loadingView = new QWidget(_boardArea);
  _loadingView->setObjectName(QStringLiteral("overview-loading"));
  auto* loadingColumn = new QVBoxLayout(_loadingView);
  loadingColumn->addWidget(new OvSpinner(28, scheme().primary, _loadingView), 0, Qt::AlignCenter);
  _areaStack->addWidget(_loadingView);

  _emptyView = new QWidget(_boardArea);
  _emptyView->setObjectName(QStringLiteral("overview-empty"));
  auto* emptyColumn = new QVBoxLayout(_emptyView);
  emptyColumn->setAlignment(Qt::AlignCenter);
  auto* emptyIcon = new QLabel(_emptyView);
  emptyIcon->setObjectName(QStringLiteral("overview-empty-icon"));
  emptyIcon->setAlignment(Qt::AlignCenter);
  auto* emptyTitle = new QLabel(QStringLiteral("把今天，布置成你的样子"), _emptyView);
  emptyTitle->setObjectName(QStringLiteral("overview-empty-title"));
  emptyTitle->setAlignment(Qt::AlignCenter);
  auto* emptyHint = new QLabel(QStringLiteral("选择日历、待办或喜欢的组件，搭建自己的主页"), _emptyView);
  emptyHint->setObjectName(QStringLiteral("overview-empty-hint"));
  emptyHint->setAlignment(Qt::AlignCenter);
  auto* first = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("添加第一个组件"), _emptyView);
  first->setObjectName(QStringLiteral("overview-add-first"));
  connect(first, &QPushButton::clicked, this, [this] { openGallery(); });
  emptyColumn->addWidget(emptyIcon);
  emptyColumn->addWidget(emptyTitle);
  emptyColumn->addWidget(emptyHint);
  emptyColumn->addSpacing(16);
  emptyColumn->addWidget(first, 0, Qt::AlignCenter);
  _areaStack->addWidget(_emptyView);

  _scroll = new QScrollArea(_boardArea);
  _scroll->setObjectName(QStringLiteral("overview-scroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  styleOvScrollBars(engine(), _scroll);
  auto* content = new QWidget;
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(24, 0, 24, 32);
  _board = new OverviewBoard(
      engine(), _scroll, _boardArea,
      [this](const OverviewItem& item, bool feedback, QWidget* parent) { return makeCard(item, feedback, parent); },
      [this](OverviewWidgetCard* card, const OverviewItem& item) { updateCard(card, item); }, content);
  _board->onCommit = [this](const QList<OverviewItem>& order) { _model->save(order); };
  _board->onDragStart = [] {};
  _board->onDragChanged = [this](bool dragging) { _model->setDragging(dragging); };
  contentColumn->addWidget(_board);
  contentColumn->addStretch(1);
  _scroll->setWidget(content);
  content->setAutoFillBackground(false);  // the area fills what it takes: the page's ground shows through
  _areaStack->addWidget(_scroll);
  outer->addWidget(_boardArea, 1);

  // Keyboard: the shortcuts act while the focus is inside the page.
  auto* toggle = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
  toggle->setContext(Qt::WidgetWithChildrenShortcut);
  connect(toggle, &QShortcut::activated, this, [this] {
    _model->toggleEditing();
    if (!_model->editing()) _board->cancelDrag();
  });
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  esc->setContext(Qt::WidgetWithChildrenShortcut);
  connect(esc, &QShortcut::activated, this, [this] { escape(); });

  themeChanged();
  rebuild();
}

void OverviewPage::themeChanged() {
  const ColorScheme& s = scheme();
  QFont date = uiFont(24, 600);
  date.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
  _dateLine->setFont(date);
  overviewLabelColor(_dateLine, s.onSurface);
  _subLine->setFont(uiFont(12));
  overviewLabelColor(_subLine, s.onSurfaceVariant);
  _bannerText->setFont(uiFont(12));
  overviewLabelColor(_bannerText, s.onSurface);
  if (auto* mark = _banner->findChild<QLabel*>(QStringLiteral("overview-banner-mark")))
    mark->setPixmap(overviewIcon(QStringLiteral("info_outline"), s.error).pixmap(18, 18));
  _gallery->setIcon(overviewIcon(QStringLiteral("widgets_outlined"), s.primary));
  // The quick input's round button is filled: the primary under an on-primary arrow.
  OvAppBarActionButton::Options round;
  round.buttonSize = 34;
  round.iconSize = 18;
  round.backgroundColor = s.primary;
  round.foregroundColor = s.onPrimary;
  round.hoverColor = colorops::at(s.onPrimary, 0.12);
  _submit->setOptions(round);
  QPalette qp = _quickText->palette();
  qp.setColor(QPalette::Base, Qt::transparent);
  qp.setColor(QPalette::Text, s.onSurface);
  qp.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
  _quickText->setPalette(qp);
  _quickText->setFont(uiFont(14));
  if (auto* spinner = _loadingView->findChild<OvSpinner*>()) spinner->setColor(s.primary);
  if (auto* icon = _emptyView->findChild<QLabel*>(QStringLiteral("overview-empty-icon")))
    icon->setPixmap(overviewIcon(QStringLiteral("widgets_outlined"), at(OverviewStyle::accent(s), 0.55), 28).pixmap(28, 28));
  if (auto* t = _emptyView->findChild<QLabel*>(QStringLiteral("overview-empty-title"))) {
    t->setFont(uiFont(13, 500));
    overviewLabelColor(t, s.onSurface);
  }
  if (auto* h = _emptyView->findChild<QLabel*>(QStringLiteral("overview-empty-hint"))) {
    h->setFont(uiFont(11));
    overviewLabelColor(h, s.onSurfaceVariant);
  }
  update();
}

// ---- state to screen -----------------------------------------------------------------------

QString OverviewPage::greetingLine() const {
  if (_model->editing()) return QStringLiteral("长按拖动组件，或通过菜单调整尺寸与顺序");
  const DateTime& t = _model->snapshot().time();
  return greeting(t.hour()) + QStringLiteral(" · 农历") + OverviewCalendarDay(engine(), t).fullLunar();
}

void OverviewPage::rebuild() {
  const OverviewDashboard& m = *_model;
  const DateTime& t = m.snapshot().time();
  _dateLine->setText(QStringLiteral("%1月%2日  星期").arg(t.month()).arg(t.day()) + overviewWeekdayChar(t.weekday()));
  static_cast<OverviewWeatherSummary*>(_weather)->setWeather(m.snapshot().data().weather, t);
  _subLine->setText(greetingLine());
  const bool readFailed = m.readFailed();
  _reset->setVisible(m.editing());
  _reset->setEnabled(!m.dragging());
  _gallery->setEnabled(!m.loading() && !m.dragging() && !readFailed);
  _edit->setEnabled(!m.loading() && !readFailed);
  _edit->setText(m.editing() ? QStringLiteral("完成") : QStringLiteral("编辑"));
  _edit->setIcon(overviewIcon(m.editing() ? QStringLiteral("check") : QStringLiteral("edit_outlined"), scheme().onPrimary));
  const std::optional<QString> banner = m.layoutError() ? m.layoutError() : m.refreshError();
  _banner->setVisible(banner.has_value());
  if (banner) _bannerText->setText(*banner);
  _quickText->setEnabled(!_creating);
  _submit->setOnPressed(_creating ? std::function<void()>() : [this] { create(); });

  if (m.loading())
    _areaStack->setCurrentWidget(_loadingView);
  else if (m.items().isEmpty())
    _areaStack->setCurrentWidget(_emptyView);
  else
    _areaStack->setCurrentWidget(_scroll);
  _board->setItems(m.items(), m.editing(), !readFailed);
  layoutHeader();
}

void OverviewPage::resizeEvent(QResizeEvent*) { layoutHeader(); }

// The page stands on the theme's page background; over a picture theme the picture shows.
void OverviewPage::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(e->rect(), ImageThemeMaterial::pageBackground(this, engine().get<ThemeProvider>().theme().pageBackground));
}

// The shortcuts' keys when no shortcut took them (a window that is not active).
void OverviewPage::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    escape();
    e->accept();
  } else if (e->key() == Qt::Key_E && (e->modifiers() & Qt::ControlModifier)) {
    _model->toggleEditing();
    if (!_model->editing()) _board->cancelDrag();
    e->accept();
  } else {
    OvWidget::keyPressEvent(e);
  }
}

void OverviewPage::layoutHeader() {
  const int w = width();
  const int inner = std::max(0, w - 48);
  const int x0 = 24;
  int y = 28;
  // Buttons in a row, 8 apart.
  QList<QWidget*> buttons;
  if (_reset->isVisible() || _model->editing()) buttons << _reset;
  buttons << _gallery << _edit;
  int buttonsW = 0;
  for (QWidget* b : buttons) buttonsW += b->sizeHint().width() + (buttonsW ? 8 : 0);
  const int buttonH = 36;
  const int titleH = 32 + 6 + 18;
  const int quickH = 52;
  auto placeButtons = [&](int right, int top) {
    int x = right - buttonsW;
    for (QWidget* b : buttons) {
      b->setGeometry(x, top, b->sizeHint().width(), buttonH);
      x += b->sizeHint().width() + 8;
    }
  };
  auto placeTitle = [&](int left, int top, int width) {
    const int dateW = std::min(width, _dateLine->sizeHint().width());
    _dateLine->setGeometry(left, top, dateW, 32);
    const bool weather = dateW >= 340 && !static_cast<OverviewWeatherSummary*>(_weather)->range().isEmpty();
    _weather->setVisible(weather);
    if (weather) _weather->move(left + dateW + 12, top + 4);
    _subLine->setGeometry(left, top + 38, width, 18);
  };
  int quickTop = 0;
  int quickLeft = x0;
  int quickW = inner;
  if (w >= 1160) {
    placeTitle(x0, y, 360);
    placeButtons(x0 + inner, y + 10);
    quickLeft = x0 + 360 + 20;
    quickW = inner - 360 - 20 - 20 - buttonsW;
    quickTop = y + 2;
    y += std::max(titleH, quickH);
  } else if (w >= 660) {
    placeTitle(x0, y, inner - 20 - buttonsW);
    placeButtons(x0 + inner, y + 10);
    y += titleH + 16;
    quickTop = y;
    y += quickH;
  } else {
    placeTitle(x0, y, inner);
    y += titleH + 16;
    placeButtons(x0 + std::min(inner, buttonsW), y);
    y += buttonH + 16;
    quickTop = y;
    y += quickH;
  }
  // The quick input: one row at 360 px or more, else the field over the controls.
  quickW = std::max(quickW, 1);
  // The toggle at its own height, centred on the submit button's row: a box
  // lower than the control cut its bottom edge off.
  const QSize mode = _mode->sizeHint();
  const int modeH = std::min(mode.height(), quickH - 8);
  if (quickW >= 360) {
    _quick->setGeometry(quickLeft, quickTop, quickW, quickH);
    _quickText->setGeometry(14, 8, quickW - 14 - mode.width() - 8 - 34 - 8 - 8, 36);
    _mode->setGeometry(quickW - 8 - 34 - 8 - mode.width(), 9 + (34 - modeH) / 2, mode.width(), modeH);
    _submit->setGeometry(quickW - 8 - 34, 9, 34, 34);
  } else {
    _quick->setGeometry(quickLeft, quickTop, quickW, 92);
    _quickText->setGeometry(14, 8, quickW - 28, 36);
    _mode->setGeometry(quickW - 8 - 34 - 8 - mode.width(), 49 + (34 - modeH) / 2, mode.width(), modeH);
    _submit->setGeometry(quickW - 8 - 34, 49, 34, 34);
    y += 40;
  }
  _header->setFixedHeight(y + 20);
}

// ---- activity and the minute clock ---------------------------------------------------------

void OverviewPage::showEvent(QShowEvent* e) {
  OvWidget::showEvent(e);
  if (QWidget* w = window(); w && w != this) w->installEventFilter(this);
  updateActivity();
}

void OverviewPage::hideEvent(QHideEvent* e) {
  OvWidget::hideEvent(e);
  updateActivity();
}

bool OverviewPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window() && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Hide ||
                              event->type() == QEvent::Show))
    QTimer::singleShot(0, this, [self = QPointer<OverviewPage>(this)] {
      if (self) self->updateActivity();
    });
  return OvWidget::eventFilter(watched, event);
}

// Two inputs kept apart: the tab showing (the page shown within its window)
// is the dashboard's activity — off, refreshes wait, the undo message goes
// and a drag is cancelled; the window shown and not minimised is the
// application's life cycle — off, only the clock stops and a drag is
// cancelled, and data refreshes still run while the tab is showing.
void OverviewPage::updateActivity() {
  QWidget* w = window();
  const bool tabShowing = w && (w == this || isVisibleTo(w));
  // Focus elsewhere keeps clocks running.
  const bool resumed = w && w->isVisible() && !(w->windowState() & Qt::WindowMinimized);
  bool refreshed = false;
  if (tabShowing != _model->active()) {
    _clockTimer->stop();
    _model->setActive(tabShowing);  // turning on refreshes
    refreshed = tabShowing;
    if (!tabShowing) {
      dismissUndo();
      _board->cancelDrag();
    }
  }
  if (resumed != _resumed) {
    _resumed = resumed;
    _clockTimer->stop();
    if (!resumed) _board->cancelDrag();
    else if (tabShowing && !refreshed) _model->refresh();
  }
  const bool ticking = tabShowing && resumed;
  _board->setClocksAllowed(ticking);
  if (!ticking) _clockTimer->stop();
  else if (!_clockTimer->isActive()) scheduleClock();
}

int OverviewPage::clockDelayMs() const {
  const qint64 nowMs = engine().clock().nowMillis();
  const DateTime now = DateTime::now(engine().clock());
  const DateTime next = now.withTime(now.hour(), now.minute()).addMinutes(1);
  return int(std::max<qint64>(0, next.millisecondsSinceEpoch() - nowMs) + 50);
}

bool OverviewPage::clockArmed() const { return _clockTimer->isActive(); }

void OverviewPage::scheduleClock() {
  _clockTimer->stop();
  if (!_model->active() || !_resumed) return;
  _clockTimer->start(clockDelayMs());
}

// ---- quick input ---------------------------------------------------------------------------

void OverviewPage::focusQuickInput() {
  _quickText->setFocus(Qt::ShortcutFocusReason);
  _quickText->selectAll();
}

void OverviewPage::create() {
  if (_creating) return;
  const QString text = _quickText->text();
  _creating = true;
  rebuild();
  CreateScheduleInputs in;
  in.initialTitle = text;
  in.initTabIndex = _quickMode;
  QPointer<OverviewPage> self(this);
  in.onCommitted = [self, text] {
    if (self && self->_quickText->text() == text) self->_quickText->clear();
  };
  in.onClosed = [self] {
    if (!self) return;
    self->_creating = false;
    self->rebuild();
  };
  CreateSchedule::show(engine(), this, ShowStyle::dialog, _events, std::move(in));
}

// ---- edit mode -----------------------------------------------------------------------------

void OverviewPage::escape() {
  if (_model->dragging())
    _board->cancelDrag();
  else if (_model->editing())
    _model->toggleEditing();
}

void OverviewPage::showUndo(const OverviewDashboard::UndoOffer& offer) {
  dismissUndo();
  QWidget* top = window();
  if (!top) return;
  static std::once_flag accessible;  // a one-time registration, no state
  std::call_once(accessible, [] { QAccessible::installFactory(&undoToastAccessible); });
  auto* toast = new OverviewUndoToast(engine(), top);
  toast->setObjectName(QStringLiteral("overview-undo"));
  toast->setAccessibleName(offer.text);
  auto* row = new QHBoxLayout(toast);
  row->setContentsMargins(16, 4, 8, 6);
  row->setSpacing(12);
  auto* label = new QLabel(offer.text, toast);
  label->setObjectName(QStringLiteral("overview-undo-text"));
  label->setFont(uiFont(13));
  overviewLabelColor(label, scheme().onInverseSurface);
  row->addWidget(label, 1);
  auto* undo = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("撤销"), toast);
  undo->setObjectName(QStringLiteral("overview-undo-button"));
  undo->setColors(std::nullopt, scheme().inversePrimary);
  std::function<void()> action = offer.undo;
  connect(undo, &QPushButton::clicked, this, [this, action] {
    dismissUndo();
    if (action) action();
  });
  row->addWidget(undo);
  toast->setMaximumWidth(400);
  toast->adjustSize();
  toast->resize(std::min(400, toast->sizeHint().width()), std::max(44, toast->sizeHint().height()));
  toast->move(top->width() - 24 - toast->width(), top->height() - 24 - toast->height());
  toast->show();
  toast->raise();
  _undo = toast;
  _undoTimer->start(undoSeconds() * 1000);
}

void OverviewPage::dismissUndo() {
  _undoTimer->stop();
  if (_undo) _undo->deleteLater();
  _undo = nullptr;
}

void OverviewPage::locate(const QString& id) {
  QPointer<OverviewPage> self(this);
  QTimer::singleShot(0, this, [self, id] {
    if (!self) return;
    const double width = std::max(1, self->_boardArea->width() - 48);
    const OverviewGrid grid(self->_model->items(), width);
    if (!grid.rects.contains(id)) return;
    QScrollBar* bar = self->_scroll->verticalScrollBar();
    const int target = std::clamp(int(grid.rects.value(id).top() - 16), 0, bar->maximum());
    // A glide of 260 ms, or a jump without animations.
    if (self->_locateScroll) self->_locateScroll->stop();
    if (!self->themes().animationsEnabled() || bar->value() == target) {
      bar->setValue(target);
      return;
    }
    auto* glide = new QPropertyAnimation(bar, "value", bar);
    glide->setDuration(260);
    glide->setEasingCurve(QEasingCurve::OutCubic);
    glide->setEndValue(target);
    self->_locateScroll = glide;
    glide->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

void OverviewPage::openMenu(const OverviewItem& item, QPoint globalPos) {
  QList<OvMenuItem> sizes;
  for (OverviewSize size : OverviewKinds::sizes(item.kind)) {
    OvMenuItem entry;
    entry.value = OverviewSizes::name(size);
    entry.label = OverviewSizes::label(size);
    entry.checked = size == item.size;
    sizes << entry;
  }
  QList<OvMenuItem> order;
  for (const auto& [value, label] : {std::pair{"before", "向前移动"}, std::pair{"after", "向后移动"}, std::pair{"first", "移到最前"}}) {
    OvMenuItem entry;
    entry.value = QString::fromLatin1(value);
    entry.label = QString::fromUtf8(label);
    order << entry;
  }
  OvMenuItem remove;
  remove.value = QStringLiteral("remove");
  remove.label = QStringLiteral("移除组件");
  remove.destructive = true;
  QPointer<OverviewPage> self(this);
  ContextMenuHelper::showStyledMenu(
      engine(), this,
      {OvMenuSection{QStringLiteral("组件尺寸"), sizes}, OvMenuSection{QStringLiteral("排序"), order},
       OvMenuSection{QString(), {remove}}},
      globalPos, [self, item](std::optional<QVariant> chosen) {
        if (!self || !chosen) return;
        const QString value = chosen->toString();
        OverviewDashboard& m = *self->_model;
        if (value == QLatin1String("remove"))
          m.remove(item);
        else if (const auto size = OverviewSizes::fromName(value))
          m.chooseSize(item, *size);
        else
          m.move(item, value == QLatin1String("first")    ? OverviewDashboard::Move::first
                       : value == QLatin1String("before") ? OverviewDashboard::Move::before
                                                          : OverviewDashboard::Move::after);
      });
}

void OverviewPage::openGallery() {
  if (_model->loading() || _model->readFailed()) return;
  _lastAdded.reset();
  QPointer<OverviewPage> self(this);
  showOverviewGallery(
      engine(), this, _model->snapshot(), _model->items(),
      [self](const OverviewItem& item) {
        if (self && self->_model->add(item)) self->_lastAdded = item;
      },
      [self](std::optional<OverviewItem> result) {
        if (!self) return;
        if (result)
          self->_model->locate(result->id());
        else if (self->_lastAdded)
          self->_model->locate(self->_lastAdded->id());
      });
}

void OverviewPage::configure(const OverviewItem& item) {
  _settingsAccount = _model->snapshot().data().shiftAccount;
  const QString account = _settingsAccount;
  QPointer<OverviewPage> self(this);
  _settingsDialog = showOverviewSettings(engine(), this, item, _model->optionsFor(item.id()),
                                         _model->snapshot().data().shiftPlans, account,
                                         [self, item, account](const OverviewOptions& options) {
                                           if (self) self->_model->applyOptions(item, options, account);
                                         });
}

// ---- cards and their actions ---------------------------------------------------------------

OverviewWidgetCard* OverviewPage::makeCard(const OverviewItem& item, bool isFeedback, QWidget* parent) {
  auto* card = new OverviewWidgetCard(engine(), OverviewCardInputs{item}, parent);
  if (isFeedback) {
    OverviewCardInputs in = card->inputs();
    in.snapshot = _model->snapshot().at(DateTime::now(engine().clock()));
    in.date = _model->cardDate(item.id());
    in.options = _model->optionsFor(item.id());
    in.birthday = _model->birthday();
    in.lifeYears = _model->lifeYears();
    in.refreshCount = _model->revision();
    in.eventsForRange = [this, item](const DateTime& s, const DateTime& e) { return _model->projectCalendar(item, s, e, true); };
    card->setInputs(in);
    return card;
  }
  updateCard(card, item);
  return card;
}

void OverviewPage::updateCard(OverviewWidgetCard* card, const OverviewItem& item) {
  OverviewCardInputs in{item};
  in.snapshot = _model->snapshot();
  in.editing = _model->editing();
  in.live = true;
  in.highlighted = _model->highlightId() == item.id();
  in.date = _model->cardDate(item.id());
  in.birthday = _model->birthday();
  in.lifeYears = _model->lifeYears();
  in.options = _model->optionsFor(item.id());
  in.refreshCount = _model->revision();
  QPointer<OverviewPage> self(this);
  if (item.kind != OverviewKind::progress || _ports.showDateCard)
    in.onOpen = [self, item] {
      if (self) self->openItem(item);
    };
  in.onRemove = [self, item] {
    if (self) self->_model->remove(item);
  };
  in.onConfigure = [self, item] {
    if (self) self->configure(item);
  };
  in.onNewNote = [self] {
    if (self) self->newNote();
  };
  in.onEntry = [self](const OverviewEntry& e) {
    if (self) self->openEntry(e);
  };
  in.onTool = [self](const QString& id) {
    if (!self) return;
    static const QStringList tabs{"calendar", "todo", "note", "record", "course"};
    if (tabs.contains(id)) {
      if (self->_ports.openTab) self->_ports.openTab(id);
    } else if (self->_ports.openTool) {
      self->_ports.openTool(id);
    }
  };
  in.onMenu = [self, item](QPoint pos) {
    if (self) self->openMenu(item, pos);
  };
  in.onDateChanged = [self, item](const DateTime& d) {
    if (self) self->_model->setCardDate(item.id(), d);
  };
  in.onOpenCalendarDate = [self](const DateTime& d) {
    if (self && self->_ports.openCalendarDate) self->_ports.openCalendarDate(d);
  };
  if (_ports.openAlmanac)
    in.onOpenAlmanac = [self](const DateTime& d) {
      if (self && self->_ports.openAlmanac) self->_ports.openAlmanac(d);
    };
  if (_ports.openActivity)
    in.onOpenActivity = [self](const QString& activity) {
      if (self && self->_ports.openActivity) self->_ports.openActivity(activity);
    };
  in.eventsForRange = [self, item](const DateTime& s, const DateTime& e) {
    return self ? self->_model->projectCalendar(item, s, e, false) : QList<std::shared_ptr<CalendarItem>>();
  };
  in.onToggleTodo = [self](const TodoItem& todo) {
    if (!self) return;
    TodoCompleteIcon::toggleTodo(self->engine(), self, todo, std::nullopt, self->_todos, self->_events);
  };
  card->setInputs(std::move(in));
}

void OverviewPage::openItem(const OverviewItem& item) {
  const DateTime now = _model->snapshot().time();
  auto tab = [this](const char* id) {
    if (_ports.openTab) _ports.openTab(QString::fromLatin1(id));
  };
  auto tool = [this](const char* id) {
    if (_ports.openTool) _ports.openTool(QString::fromLatin1(id));
  };
  switch (item.kind) {
    case OverviewKind::calendar:
      if (_ports.openCalendarDate) _ports.openCalendarDate(now.startOfDay());
      break;
    case OverviewKind::weather: tool("weather"); break;
    case OverviewKind::agenda: tab("calendar"); break;
    case OverviewKind::todo: tab("todo"); break;
    case OverviewKind::progress:
      if (_ports.showDateCard) {
        QPointer<OverviewPage> self(this);
        _ports.showDateCard(now, [self] {
          if (self) self->_model->loadProgress();
        });
      }
      break;
    case OverviewKind::motto: tool("almanac"); break;
    case OverviewKind::dates: tool("countdown"); break;
    case OverviewKind::notes: tab("note"); break;
    case OverviewKind::course: tab("course"); break;
    case OverviewKind::records: tab("record"); break;
    case OverviewKind::tools: tool("tools"); break;
    case OverviewKind::almanac:
      if (_ports.openAlmanac) _ports.openAlmanac(now);
      break;
    case OverviewKind::arrange: {
      const auto plan = overviewArrangePlan(_model->snapshot().data().shiftPlans, _model->optionsFor(item.id()),
                                            _model->snapshot().data().shiftAccount);
      if (_ports.openArrange) _ports.openArrange(plan ? std::optional<qint64>(plan->id) : std::nullopt);
      break;
    }
    case OverviewKind::festivals: tool("upcoming_events"); break;
    case OverviewKind::flipClock:
    case OverviewKind::analogClock:
    case OverviewKind::worldClock: configure(item); break;
  }
}

void OverviewPage::openEntry(const OverviewEntry& entry) {
  auto tab = [this](const char* id) {
    if (_ports.openTab) _ports.openTab(QString::fromLatin1(id));
  };
  if (const auto* record = std::get_if<RecordItem>(&entry.source)) {
    auto& records = engine().get<RecordManager>();
    const RecordPtr stored = records.getRecord(record->id);
    if (!stored || stored->isDeleted) return;
    if (records.getCategoryMeta(stored->name).isLock) {
      tab("record");
      return;
    }
    showOverviewFeature(engine(), this, new RecordDetailPage(engine(), stored->name, false, stored->id));
  } else if (const auto* note = std::get_if<NoteItem>(&entry.source)) {
    const NotePtr stored = engine().get<NoteManager>().getNoteById(note->id);
    if (stored && !stored->isDeleted && !stored->isLock)
      openNoteEditorDialog(engine(), this, stored->id, {});
    else
      tab("note");
  } else if (std::holds_alternative<OverviewLockedNote>(entry.source)) {
    tab("note");
  } else if (const TodoItem* todo = entry.todo()) {
    ShowPopupTodoInfo(engine(), this, _events, *todo, _todos);
  } else if (const CalendarItem* item = entry.calendarItem()) {
    ShowPopupEventInfo(engine(), this, EventConverter::toEvent(engine(), *item), _events, &_todos);
  } else if (const auto* date = std::get_if<DateTime>(&entry.source)) {
    if (_ports.openCalendarDate) _ports.openCalendarDate(*date);
  } else if (std::holds_alternative<CourseOccurrence>(entry.source)) {
    tab("course");
  }
}

OvModalDialog* showOverviewFeature(Engine& engine, QWidget* context, QWidget* page) {
  auto* nav = new OvNavigator(page);
  const QWidget* window = context ? context->window() : nullptr;
  const int h = std::min(640, (window ? window->height() : 688) - 48);
  nav->setFixedSize(700, h);
  ovpaint::clipToRoundedCorners(nav, 16);  // the page fills the dialog up to its rounded corners
  auto* dialog = new OvModalDialog(engine, context, nav, {});
  dialog->setObjectName(QStringLiteral("overview-feature"));
  dialog->setCardBounds(QMargins(24, 24, 24, 24), QSize(700, h));
  dialog->open();
  return dialog;
}

void OverviewPage::newNote() {
  if (_creatingNote) return;
  _creatingNote = true;
  NoteItem note;
  note.colorValue = 0;
  QPointer<OverviewPage> self(this);
  engine().get<NoteManager>().create(note, [self](std::optional<NoteItem> created, const QString& error) {
    if (!self) return;
    if (!created || !error.isEmpty()) {
      self->_creatingNote = false;
      self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("创建便签失败，请重试"));
      return;
    }
    openNoteEditorDialog(self->engine(), self, created->id, [self] {
      if (self) self->_creatingNote = false;
    });
  });
}
