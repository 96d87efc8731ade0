#include "overview/ui/overview_card.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_segmented_control.h"
#include "engine/engine.h"
#include "home_widgets/ui/almanac_paper.h"
#include "overview/overview_almanac_days.h"
#include "overview/overview_style.h"
#include "picker/ui/date_picker_service.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>

using colorops::at;

namespace {

// Where the action bar sits outside edit mode.
bool overviewBarAtBottom(OverviewKind kind) {
  return kind == OverviewKind::calendar || kind == OverviewKind::almanac || kind == OverviewKind::arrange;
}

// The raised panel behind the action buttons.
class OverviewActionBar final : public OvWidget {
 public:
  explicit OverviewActionBar(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(at(s.shadow.isValid() ? s.shadow : QColor(Qt::black), 0.15));
    p.drawRoundedRect(r.translated(0, 1), 12, 12);
    p.setBrush(at(s.surface, 0.97));
    p.drawRoundedRect(r, 12, 12);
  }
};

}  // namespace

QIcon overviewIcon(const QString& name, const QColor& color, int size) {
  QPixmap pm(size * 2, size * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paintMaterialIcon(p, name, QRectF(0, 0, size, size), color);
  return QIcon(pm);
}

void overviewLabelColor(QLabel* label, const QColor& color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}

OverviewWidgetCard::OverviewWidgetCard(Engine& engine, OverviewCardInputs inputs, QWidget* parent)
    : OvWidget(engine, parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("overview-card-") + _in.item.id());
  setMouseTracking(true);
  installPaintedElementsAccessible<OverviewWidgetCard>();
  setAccessibleName(OverviewKinds::title(_in.item.kind));
  _date = _in.date ? _in.date->startOfDay() : _in.snapshot.time().startOfDay();
  _arrangeDate = _in.snapshot.time().startOfDay();
  _clockNow = _in.snapshot.time();
  _bar = new OverviewActionBar(engine, this);
  _bar->setObjectName(QStringLiteral("overview-actions-") + _in.item.id());
  _barRow = new QHBoxLayout(_bar);
  _barRow->setContentsMargins(6, 4, 6, 4);
  _barRow->setSpacing(2);
  _barOpacity = new QGraphicsOpacityEffect(_bar);
  _barOpacity->setEnabled(false);
  _bar->setGraphicsEffect(_barOpacity);
  _bar->hide();
  _barFade = new QVariantAnimation(this);
  _barFade->setDuration(180);
  connect(_barFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setActionsOpacity(v.toDouble()); });
  _selection = new QVariantAnimation(this);
  _selection->setStartValue(0.0);
  _selection->setEndValue(1.0);
  connect(_selection, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _selectionValue = v.toDouble();
    update();
  });
  _clockTimer = new QTimer(this);
  _clockTimer->setSingleShot(true);
  connect(_clockTimer, &QTimer::timeout, this, [this] {
    _clockNow = DateTime::now(this->engine().clock());
    syncFlipTiles();
    update();
    scheduleClock();
  });
  rebuildActions();
  scheduleClock();
  syncFlipTiles();
  syncAlmanac();
  // The focus inside the card (on its buttons, on its content's controls) shows
  // the bar; the card itself never takes the focus.
  _focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    const bool focused = now && isAncestorOf(now);
    if (focused == _focused) return;
    _focused = focused;
    placeActions();
  });
}

// Its buttons give up the focus as they go, after the card has stopped being one.
OverviewWidgetCard::~OverviewWidgetCard() { disconnect(_focusWatch); }

void OverviewWidgetCard::setInputs(OverviewCardInputs inputs) {
  const DateTime oldTime = _in.snapshot.time();
  const std::optional<DateTime> oldDate = _in.date;
  const QString oldAccount = _in.snapshot.data().shiftAccount;
  _in = std::move(inputs);
  if (_in.date && _in.date != oldDate) _date = _in.date->startOfDay();
  if (!oldTime.isSameDate(_in.snapshot.time())) {
    // A new day: a card that showed today follows it; the quote starts over.
    if (_date.isSameDate(oldTime)) _date = _in.snapshot.time().startOfDay();
    if (_arrangeDate.isSameDate(oldTime)) _arrangeDate = _in.snapshot.time().startOfDay();
    _quoteOffset = 0;
  }
  if (oldAccount != _in.snapshot.data().shiftAccount) _arrangeDate = _in.snapshot.time().startOfDay();
  if (!_in.live || _in.editing) _clockNow = _in.snapshot.time();
  // The buttons are made again only when what they show or do changed.
  if (actionsKey() != _actionsKey) rebuildActions();
  scheduleClock();
  syncFlipTiles();
  syncAlmanac();
  syncHighlightShadow();
  update();
}

// A located card glows in the primary colour beyond its border; the effect
// goes with the highlight, so other cards paint without one.
void OverviewWidgetCard::syncHighlightShadow() {
  if (!_in.highlighted) {
    if (_highlightShadow) setGraphicsEffect(nullptr);
    return;
  }
  if (!_highlightShadow) {
    _highlightShadow = new QGraphicsDropShadowEffect(this);
    _highlightShadow->setOffset(0, 0);
    _highlightShadow->setBlurRadius(10);
    setGraphicsEffect(_highlightShadow);
  }
  _highlightShadow->setColor(at(scheme().primary, 0.3));
}

QString OverviewWidgetCard::actionsKey() const {
  return QStringLiteral("%1|%2|%3|%4|%5|%6|%7%8%9%10%11%12")
      .arg(_in.item.id())
      .arg(_in.editing)
      .arg(_in.live)
      .arg(_in.snapshot.data().agendaCount)
      .arg(_in.snapshot.data().todoCount)
      .arg(_date.year() * 100 + _date.month())
      .arg(bool(_in.onOpen))
      .arg(bool(_in.onMenu))
      .arg(bool(_in.onRemove))
      .arg(bool(_in.onConfigure))
      .arg(bool(_in.onNewNote))
      .arg(bool(_in.onOpenCalendarDate)) +
         QLatin1Char(_in.onOpenAlmanac ? '1' : '0');
}

void OverviewWidgetCard::setDate(const DateTime& date) {
  const DateTime previous = _date;
  _date = date.startOfDay();
  animateSelection(previous);
  if (_in.onDateChanged) _in.onDateChanged(_date);
  if (actionsKey() != _actionsKey) rebuildActions();
  syncAlmanac();
  update();
}

QRectF OverviewWidgetCard::bodyRect() const {
  QRectF body = QRectF(rect()).adjusted(16, 16, -16, -16);
  if (_in.editing) body.setTop(body.top() + OverviewStyle::actionSize + 8);
  return body;
}

std::function<void()> OverviewWidgetCard::openAction() const {
  if (_in.item.kind == OverviewKind::almanac && _in.onOpenAlmanac) {
    QPointer<const OverviewWidgetCard> self(this);
    return [self] {
      if (self) self->_in.onOpenAlmanac(self->_date);
    };
  }
  return _in.onOpen;
}

void OverviewWidgetCard::syncAlmanac() {
  if (_in.item.kind != OverviewKind::almanac) return;
  const OverviewSize size = _in.item.size;
  AlmanacPaperConfig c;
  c.date = _date;
  c.shape = size == OverviewSize::small    ? HomeWidgetShape::small
            : size == OverviewSize::medium ? HomeWidgetShape::medium
            : size == OverviewSize::large  ? HomeWidgetShape::large
                                           : HomeWidgetShape::extraLarge;
  c.isDark = scheme().isDark();
  c.foreground = scheme().onSurface;
  c.now = _in.snapshot.time();
  c.showMetadata = _in.options.flag(QStringLiteral("metadata"), size != OverviewSize::medium);
  c.showHours = _in.options.flag(QStringLiteral("hours"));
  c.showGods = _in.options.flag(QStringLiteral("gods"));
  c.showDirections = _in.options.flag(QStringLiteral("directions"));
  c.showActivities = _in.options.flag(QStringLiteral("activities"));
  // In edit mode the content ignores the pointer: the board's long press owns it.
  c.interactive = !_in.editing;
  QPointer<OverviewWidgetCard> self(this);
  // A date that arrives after the card went is dropped.
  const auto step = [self](int days) {
    if (self) self->setDate(self->_date.addDays(days));
  };
  c.onPreviousDay = [step] { step(-1); };
  c.onNextDay = [step] { step(1); };
  c.onPickDate = [self] {
    if (!self) return;
    DatePickerService::showSolar(self->engine(), self, self->_date, [self](int year, int month, int day) {
      if (self) self->setDate(DateTime::local(year, month, day));
    });
  };
  c.onShowAllActivities = openAction();
  c.onFindGoodDays = _in.onOpenActivity;
  c.day = engine().get<OverviewAlmanacDays>().day(_date);

  const QRect body = bodyRect().toRect();
  if (size == OverviewSize::extraLarge) {
    // A shorter card scrolls a paper of at least 568.
    if (!_almanacScroll) {
      _almanacScroll = new QScrollArea(this);
      styleOvScrollBars(engine(), _almanacScroll);
      _almanacScroll->setObjectName(QStringLiteral("overview-almanac-scroll"));
      _almanacScroll->setFrameShape(QFrame::NoFrame);
      _almanacScroll->setWidgetResizable(true);
      _almanacScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      _almanacScroll->viewport()->setAutoFillBackground(false);
      _almanacScroll->setAutoFillBackground(false);
    }
    if (!_almanac) {
      _almanac = new AlmanacPaper(engine(), c);
      _almanac->setMinimumHeight(568);
      _almanacScroll->setWidget(_almanac);
      _almanac->setAutoFillBackground(false);  // the scroll area turned it on: the card's surface shows
    } else {
      _almanac->setConfig(c);
    }
    _almanacScroll->setGeometry(body);
    _almanacScroll->show();
  } else {
    if (!_almanac) _almanac = new AlmanacPaper(engine(), c, this);
    else _almanac->setConfig(c);
    _almanac->setGeometry(body);
    _almanac->show();
  }
  _almanac->setObjectName(QStringLiteral("overview-content-") + _in.item.id());
  if (_bar) _bar->raise();
}

// The calendar card's selection moves: on the large card its copy glides to the
// new cell of the same month (420 ms, overshooting); on the medium card the two
// cells of the same week cross-fade (200 ms). Another grid, or no animations:
// the selection stands at once.
void OverviewWidgetCard::animateSelection(const DateTime& previous) {
  if (_in.item.kind != OverviewKind::calendar || _in.item.size == OverviewSize::small) return;
  const QPointF from = _selectionAt;
  _selection->stop();
  if (previous.isSameDate(_date) || !themes().animationsEnabled() || !isVisible()) return;
  const int w = std::clamp(engine().get<SettingsManager>().get(Setting::weekStart), 1, 7);
  const bool large = _in.item.size == OverviewSize::large;
  auto gridFirst = [&](const DateTime& d) {
    const DateTime first = large ? DateTime::local(d.year(), d.month()) : d.startOfDay();
    return first.addDays(-((first.weekday() - w + 7) % 7));
  };
  if (!gridFirst(previous).isSameDate(gridFirst(_date))) return;
  _selectionPrevious = previous;
  _selectionFrom = from;
  _selectionValue = 0;
  _selection->setDuration(large ? 420 : 200);
  QEasingCurve curve(QEasingCurve::Linear);
  if (large) curve.setCustomType(&OverviewStyle::selectionCurve);
  _selection->setEasingCurve(curve);
  _selection->start();
}

// The large shift card's background moves from the day it leaves to the day it
// takes over 200 ms, the two cells cross-fading; without animations at once.
void OverviewWidgetCard::setArrangeDate(const DateTime& date) {
  const DateTime previous = _arrangeDate;
  _arrangeDate = date.startOfDay();
  _selection->stop();
  if (_in.item.size == OverviewSize::large && !previous.isSameDate(_arrangeDate) && themes().animationsEnabled() &&
      isVisible()) {
    _selectionPrevious = previous;
    _selectionValue = 0;
    _selection->setDuration(200);
    _selection->setEasingCurve(QEasingCurve::Linear);
    _selection->start();
  }
  update();
}

double OverviewWidgetCard::selectionOf(const DateTime& day, const DateTime& selected) const {
  const bool fading = _selection->state() == QAbstractAnimation::Running;
  if (day.isSameDate(selected)) return fading ? _selectionValue : 1.0;
  if (fading && day.isSameDate(_selectionPrevious)) return 1.0 - _selectionValue;
  return 0;
}

DailyQuote OverviewWidgetCard::quote() const {
  const DateTime& t = _in.snapshot.time();
  return DailyQuotes::entryForDate(QDate(t.year(), t.month(), t.day()), _quoteOffset);
}

void OverviewWidgetCard::copyQuote() {
  QApplication::clipboard()->setText(quote().fullText());
  engine().get<AdaptiveOperationFeedback>().success(this, QStringLiteral("格言已复制"));
}

// ---- the action bar ------------------------------------------------------------------------

void OverviewWidgetCard::rebuildActions() {
  _actionsKey = actionsKey();
  for (OvAppBarActionButton* b : _actions) b->deleteLater();
  _actions.clear();
  // The range switch is built again with the card's bar; it still slides to the range chosen.
  if (_agendaSelector) OvSegmentedControl::handOverToSuccessors(this, {_agendaSelector});
  if (_agendaSelector) _agendaSelector->deleteLater();
  _agendaSelector = nullptr;
  while (QLayoutItem* item = _barRow->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const OverviewKind kind = _in.item.kind;
  const QString title = OverviewKinds::title(kind);
  const ColorScheme& s = scheme();
  OvAppBarActionButton::Options options;
  options.buttonSize = OverviewStyle::actionSize;
  options.iconSize = 16;
  options.density = OvAppBarActionDensity::compact;
  QPointer<OverviewWidgetCard> self(this);
  auto add = [&](const QString& icon, const QString& label, std::function<void(OvAppBarActionButton*)> onPressed) {
    OvAppBarActionButton* button = nullptr;
    std::function<void()> pressed;
    if (onPressed)
      pressed = [self, onPressed, label] {
        if (!self) return;
        if (auto* b = self->action(label)) onPressed(b);
      };
    button = new OvAppBarActionButton(engine(), OvIconSource(icon), pressed, label, options, _bar);
    button->setObjectName(QStringLiteral("overview-action"));
    button->setAccessibleName(label);
    _actions << button;
    _barRow->addWidget(button);
  };
  if (_in.editing) {
    auto* handle = new QLabel(_bar);
    handle->setFixedSize(18, 18);
    QPixmap pm(18 * devicePixelRatioF(), 18 * devicePixelRatioF());
    pm.setDevicePixelRatio(devicePixelRatioF());
    pm.fill(Qt::transparent);
    {
      QPainter ip(&pm);
      paintMaterialIcon(ip, QStringLiteral("drag_indicator"), QRectF(0, 0, 18, 18), s.onSurfaceVariant);
    }
    handle->setPixmap(pm);
    _barRow->addSpacing(8);
    _barRow->addWidget(handle);
    _barRow->addSpacing(4);
    QString editTitle = title;
    if (kind == OverviewKind::calendar && _in.item.size != OverviewSize::small)
      editTitle = QStringLiteral("%1年 %2月").arg(_date.year()).arg(_date.month());
    auto* label = new QLabel(editTitle, _bar);
    label->setObjectName(QStringLiteral("overview-edit-title"));
    label->setFont(uiFont(12, 600));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, s.onSurface);
    label->setPalette(pal);
    _barRow->addWidget(label, 1);
    std::function<void(OvAppBarActionButton*)> menu;
    if (_in.onMenu)
      menu = [this](OvAppBarActionButton* b) { _in.onMenu(b->mapToGlobal(QPoint(0, b->height()))); };
    add(QStringLiteral("more_horiz"), QStringLiteral("调整") + title, menu);
    if (_in.item.size != OverviewSize::small) {
      std::function<void(OvAppBarActionButton*)> remove;
      if (_in.onRemove) remove = [this](OvAppBarActionButton*) { _in.onRemove(); };
      add(QStringLiteral("remove_circle_outline"), QStringLiteral("移除") + title, remove);
    }
  } else if (kind == OverviewKind::motto) {
    // Quote actions work in previews too only when the card is live.
    const bool interactive = _in.live;
    if (_in.item.size == OverviewSize::small) {
      add(QStringLiteral("more_horiz"), QStringLiteral("格言操作"),
          interactive ? std::function<void(OvAppBarActionButton*)>([this, self](OvAppBarActionButton* b) {
            // The icons of the medium card's two buttons.
            QList<OvMenuItem> items{{QStringLiteral("refresh"), OvIconSource(QStringLiteral("refresh")), std::nullopt, QStringLiteral("换一句")},
                                    {QStringLiteral("copy"), OvIconSource(QStringLiteral("content_copy")), std::nullopt, QStringLiteral("复制格言")}};
            ContextMenuHelper::showStyledMenu(engine(), this, {OvMenuSection{QString(), items}},
                                              b->mapToGlobal(QPoint(0, b->height())), [self](std::optional<QVariant> v) {
                                                if (!self || !v) return;
                                                if (v->toString() == QLatin1String("refresh")) {
                                                  ++self->_quoteOffset;
                                                  self->update();
                                                } else {
                                                  self->copyQuote();
                                                }
                                              });
          })
                      : nullptr);
    } else {
      add(QStringLiteral("refresh"), QStringLiteral("换一句"),
          interactive ? std::function<void(OvAppBarActionButton*)>([this](OvAppBarActionButton*) {
            ++_quoteOffset;
            update();
          })
                      : nullptr);
      add(QStringLiteral("content_copy"), QStringLiteral("复制格言"),
          interactive ? std::function<void(OvAppBarActionButton*)>([this](OvAppBarActionButton*) { copyQuote(); }) : nullptr);
    }
  } else {
    if (kind == OverviewKind::agenda && _in.item.size != OverviewSize::small) {
      OvSegmentedControl::Config config;
      config.height = OverviewStyle::actionSize - 6;
      config.padding = QMarginsF(3, 3, 3, 3);
      config.style = OvSegmentedStyle::tonal;
      config.fontSize = 12;
      auto* selector = new OvSegmentedControl(
          engine(), {{0, QStringLiteral("今天")}, {1, QStringLiteral("7天")}}, _agendaToday ? 0 : 1,
          [self](const QVariant& v) {
            if (!self) return;
            self->_agendaToday = v.toInt() == 0;
            // The selector is rebuilt with the card; do it after this call returns.
            QTimer::singleShot(0, self, [self] {
              if (!self) return;
              self->rebuildActions();
              self->update();
            });
          },
          config, _bar);
      selector->setObjectName(QStringLiteral("overview-agenda-range"));
      _agendaSelector = selector;
      _barRow->addWidget(selector);
    }
    if (kind == OverviewKind::notes)
      add(QStringLiteral("add"), QStringLiteral("新建便签"),
          _in.onNewNote ? std::function<void(OvAppBarActionButton*)>([this](OvAppBarActionButton*) { _in.onNewNote(); })
                        : nullptr);
    if (OverviewKinds::isConfigurable(kind))
      add(QStringLiteral("settings_outlined"), title + QStringLiteral("设置"),
          _in.onConfigure ? std::function<void(OvAppBarActionButton*)>([this](OvAppBarActionButton*) { _in.onConfigure(); })
                          : nullptr);
    if (!OverviewKinds::isClock(kind)) {
      QString label = QStringLiteral("查看") + title;
      if (kind == OverviewKind::agenda)
        label = QStringLiteral("查看近期安排，共%1项").arg(_in.snapshot.data().agendaCount);
      else if (kind == OverviewKind::todo)
        label = QStringLiteral("查看待办聚焦，共%1项").arg(_in.snapshot.data().todoCount);
      std::function<void(OvAppBarActionButton*)> open;
      if (kind == OverviewKind::calendar && _in.onOpenCalendarDate)
        open = [this](OvAppBarActionButton*) { _in.onOpenCalendarDate(_date); };
      else if (kind == OverviewKind::almanac && _in.onOpenAlmanac)
        open = [this](OvAppBarActionButton*) { _in.onOpenAlmanac(_date); };
      else if (_in.onOpen)
        open = [this](OvAppBarActionButton*) { _in.onOpen(); };
      // A live card whose target is not offered shows no open button at all.
      if (open || !_in.live)
        add(kind == OverviewKind::calendar ? QStringLiteral("calendar_month_outlined") : QStringLiteral("open_in_new"), label,
            open);
    }
  }
  // Children made under a shown bar stay hidden until shown.
  for (int i = 0; i < _barRow->count(); ++i)
    if (QWidget* w = _barRow->itemAt(i)->widget()) w->show();
  placeActions();
}

void OverviewWidgetCard::placeActions() {
  if (!_bar) return;
  _bar->adjustSize();
  QSize size = _bar->sizeHint();
  size.setHeight(std::max(size.height(), int(OverviewStyle::actionSize) + 8));
  if (_in.editing) {
    _bar->setGeometry(16, 16, std::max(0, width() - 32), size.height());
  } else {
    const int w = std::min(size.width(), std::max(0, width() - 32));
    const int y = overviewBarAtBottom(_in.item.kind) ? height() - 16 - size.height() : 16;
    _bar->setGeometry(width() - 16 - w, y, w, size.height());
  }
  fadeActions(actionBarVisible());
  _bar->raise();
}

void OverviewWidgetCard::fadeActions(bool visible) {
  // The bar fades in and out over 180 ms (at once without animations) and
  // ignores the pointer while it is fading out or gone.
  const double target = visible ? 1.0 : 0.0;
  _barWanted = visible;
  _bar->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
  if (_barFade->state() == QAbstractAnimation::Running && _barFade->endValue().toDouble() == target) return;
  _barFade->stop();
  const double from = _bar->isVisible() ? _barOpacity->opacity() : 0.0;
  if (from == target || !themes().animationsEnabled() || !isVisible()) {
    setActionsOpacity(target);
    return;
  }
  setActionsOpacity(from);
  _barFade->setStartValue(from);
  _barFade->setEndValue(target);
  _barFade->start();
}

void OverviewWidgetCard::setActionsOpacity(double opacity) {
  _barOpacity->setOpacity(opacity);
  // Fully shown, the bar paints directly (the effect would draw it through a pixmap).
  _barOpacity->setEnabled(opacity < 1.0);
  // Unseen, the bar still stands (painted at no opacity, the pointer passing
  // through): Tab reaches its buttons, and the focus coming in shows it.
  _bar->show();
}

bool OverviewWidgetCard::selectionMoving() const { return _selection->state() == QAbstractAnimation::Running; }

bool OverviewWidgetCard::actionBarShown() const { return _bar && _bar->isVisible() && _barOpacity->opacity() >= 1.0; }

bool OverviewWidgetCard::actionBarVisible() const {
  return _in.editing || _hovered || _focused || QAccessible::isActive();
}

QStringList OverviewWidgetCard::actionLabels() const {
  QStringList out;
  for (OvAppBarActionButton* b : _actions) out << b->accessibleName();
  return out;
}

OvAppBarActionButton* OverviewWidgetCard::action(const QString& label) const {
  for (OvAppBarActionButton* b : _actions)
    if (b->accessibleName() == label) return b;
  return nullptr;
}

QList<PaintedElement> OverviewWidgetCard::accessibleElements() const {
  QList<PaintedElement> out;
  for (const Target& t : _targets) {
    const QString name = t.label.isEmpty() ? t.tooltipText() : t.label;
    if (name.isEmpty() || t.rect.isEmpty()) continue;
    PaintedElement e;
    e.role = t.tap ? QAccessible::Button : QAccessible::StaticText;
    e.name = name;
    e.rect = t.rect.toAlignedRect();
    e.selected = t.selected;
    if (t.tap) e.press = t.tap;
    out << e;
  }
  return out;
}

const OverviewWidgetCard::Target* OverviewWidgetCard::target(const QString& name) const {
  for (const Target& t : _targets)
    if (t.name == name) return &t;
  return nullptr;
}

// ---- the clock -----------------------------------------------------------------------------

bool OverviewWidgetCard::clockTicking() const { return _clockTimer->isActive(); }

void OverviewWidgetCard::setClockAllowed(bool allowed) {
  if (_clockAllowed == allowed) return;
  _clockAllowed = allowed;
  scheduleClock();
  syncFlipTiles();
}

void OverviewWidgetCard::scheduleClock() {
  _clockTimer->stop();
  if (!OverviewKinds::isClock(_in.item.kind) || !_in.live || _in.editing || !_clockAllowed) return;
  _clockNow = DateTime::now(engine().clock());
  const bool smooth = _in.item.kind == OverviewKind::analogClock && _in.options.flag(QStringLiteral("seconds")) &&
                      _in.options.flag(QStringLiteral("smooth"), false) && themes().animationsEnabled();
  if (smooth) {
    _clockTimer->start(16);
    return;
  }
  // One tick on each boundary of the system clock, never more often.
  const qint64 period = _in.options.flag(QStringLiteral("seconds")) ? 1000 : 60000;
  const qint64 ms = engine().clock().nowMillis();
  const qint64 m = ((ms % period) + period) % period;
  _clockTimer->start(int(period - m));
}

void OverviewWidgetCard::syncFlipTiles() {
  if (_in.item.kind != OverviewKind::flipClock) return;
  auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  QStringList groups{two(_clockNow.hour()), two(_clockNow.minute())};
  if (_in.options.flag(QStringLiteral("seconds"))) groups << two(_clockNow.second());
  QList<std::pair<QString, QString>> wanted;
  const bool unit = _in.options.number(QStringLiteral("flip")) == 1;
  for (int g = 0; g < groups.size(); ++g) {
    if (unit) {
      wanted.append({QStringLiteral("flip-unit-%1").arg(g), groups[g]});
    } else {
      wanted.append({QStringLiteral("flip-digit-%1").arg(2 * g), groups[g].left(1)});
      wanted.append({QStringLiteral("flip-digit-%1").arg(2 * g + 1), groups[g].mid(1, 1)});
    }
  }
  // Tiles turn only on a live, visible card of a shown page with animations on.
  const bool animate = _in.live && !_in.editing && _clockAllowed && isVisible() && themes().animationsEnabled();
  QSet<QString> ids;
  for (const auto& [id, text] : wanted) {
    ids.insert(id);
    FlipTile& tile = _flipTiles[id];
    if (tile.text == text) {
      if (!animate && tile.turn) tile.turn->stop();
      if (!animate) tile.value = 1;
      continue;
    }
    const bool first = tile.text.isEmpty();
    tile.previous = first ? text : tile.text;
    tile.text = text;
    if (first || !animate) {
      if (tile.turn) tile.turn->stop();
      tile.value = 1;
      continue;
    }
    if (!tile.turn) {
      tile.turn = new QVariantAnimation(this);
      tile.turn->setDuration(320);
      tile.turn->setStartValue(0.0);
      tile.turn->setEndValue(1.0);
      connect(tile.turn, &QVariantAnimation::valueChanged, this, [this, id](const QVariant& v) {
        _flipTiles[id].value = v.toDouble();
        update();
      });
    }
    tile.turn->stop();  // a new text restarts a running turn
    tile.value = 0;
    tile.turn->start();
  }
  for (auto it = _flipTiles.begin(); it != _flipTiles.end();) {
    if (ids.contains(it.key())) {
      ++it;
      continue;
    }
    if (it->turn) it->turn->deleteLater();
    it = _flipTiles.erase(it);
  }
}

// ---- frame ---------------------------------------------------------------------------------

void OverviewWidgetCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const ColorScheme& s = scheme();
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = s.surface;
  if (_in.item.kind == OverviewKind::motto) {
    const QColor low = s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface;
    fill = colorops::over(at(s.primary, s.isDark() ? 0.09 : 0.055), low);
  }
  QPainterPath shape;
  shape.addRoundedRect(frame, 20, 20);
  p.fillPath(shape, fill);
  p.setPen(QPen(at(s.outlineVariant, s.isDark() ? 0.45 : 0.6), 1));
  if (_in.highlighted) p.setPen(QPen(s.primary, 2));
  p.drawPath(shape);
  p.setClipPath(shape);

  QRectF body = bodyRect();
  _targets.clear();
  // Only the strips painted this time can be scrolled.
  _hourly.area = _daily.area = QRectF();
  _column.area = QRectF();
  if (!_in.editing && OverviewKinds::needsCategoryLabel(_in.item.kind)) {
    const QString label = _in.item.kind == OverviewKind::agenda && _agendaToday ? QStringLiteral("今日安排")
                                                                                : OverviewKinds::title(_in.item.kind);
    p.setFont(uiFont(14, 600));
    p.setPen(s.onSurface);
    const QRectF line(body.left(), body.top(), body.width(), 18);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(label, Qt::ElideRight, int(line.width())));
    body.setTop(body.top() + 18 + 8);
    // The buttons show over the card's top right while the pointer is on it: what
    // the card lists starts below them, never under them.
    if (_bar && !_actions.isEmpty() && !overviewBarAtBottom(_in.item.kind))
      body.setTop(std::max(body.top(), double(_bar->geometry().bottom() + 1 + 4)));
  }
  paintContent(p, body);
}

void OverviewWidgetCard::resizeEvent(QResizeEvent*) {
  placeActions();
  syncAlmanac();
}

void OverviewWidgetCard::themeChanged() {
  rebuildActions();
  syncAlmanac();
  syncHighlightShadow();
  update();
}

void OverviewWidgetCard::enterEvent(QEnterEvent*) {
  if (_hovered) return;
  _hovered = true;
  placeActions();
}

void OverviewWidgetCard::leaveEvent(QEvent*) {
  if (!_hovered) return;
  _hovered = false;
  placeActions();
}

bool OverviewWidgetCard::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    for (const Target& t : _targets)
      if (t.rect.contains(help->pos()) && !t.tooltip.isEmpty()) {
        // The app's card: the title in semi-bold over the message.
        OvTooltip::showText(engine(), this, help->globalPos(), OvTooltipText{.title = t.tooltipTitle, .message = t.tooltip},
                            t.rect.toRect());
        return true;
      }
    OvTooltip::hideText(this);
    e->ignore();
    return true;
  }
  return OvWidget::event(e);
}

OverviewWidgetCard::Strip* OverviewWidgetCard::stripAt(const QPointF& pos) {
  for (Strip* strip : {&_hourly, &_daily})
    if (strip->maxScroll() > 0 && strip->area.contains(pos)) return strip;
  return nullptr;
}

void OverviewWidgetCard::mousePressEvent(QMouseEvent* e) {
  _pressTarget = -1;
  _draggedStrip = nullptr;
  if (e->button() != Qt::LeftButton) return OvWidget::mousePressEvent(e);
  // The card keeps the press (and so the moves) even in edit mode: the board
  // watches them for a long press.
  e->accept();
  if (_in.editing) return;
  // A weather strip wider than its box is dragged sideways with the mouse.
  if (Strip* strip = stripAt(e->position())) {
    _draggedStrip = strip;
    _dragStartScroll = strip->scroll;
    _pressPos = e->position();
  }
  for (int i = int(_targets.size()) - 1; i >= 0; --i)
    if (_targets[i].rect.contains(e->position()) && _targets[i].tap) {
      _pressTarget = i;
      _pressPos = e->position();
      break;
    }
  e->accept();
}

void OverviewWidgetCard::mouseMoveEvent(QMouseEvent* e) {
  if (!_draggedStrip || !(e->buttons() & Qt::LeftButton)) return OvWidget::mouseMoveEvent(e);
  const double dx = e->position().x() - _pressPos.x();
  if (std::abs(dx) > 4) _pressTarget = -1;  // a drag, not a tap
  _draggedStrip->scroll = std::clamp(_dragStartScroll - dx, 0.0, _draggedStrip->maxScroll());
  update();
}

void OverviewWidgetCard::wheelEvent(QWheelEvent* e) {
  Strip* strip = _in.editing ? nullptr : stripAt(e->position());
  const QPoint pixels = e->pixelDelta();
  const QPoint angle = e->angleDelta();
  if (!strip && !_in.editing && _column.maxScroll() > 0 && _column.area.contains(e->position())) {
    // The weather column taller than the card moves up and down.
    const double delta = !pixels.isNull() ? pixels.y() : angle.y() / 120.0 * 48;
    const double next = std::clamp(_column.scroll - delta, 0.0, _column.maxScroll());
    if (next == _column.scroll) return e->ignore();
    _column.scroll = next;
    update();
    return e->accept();
  }
  if (!strip) return e->ignore();  // the board scrolls
  // A sideways swipe, or the wheel turned over the strip.
  double delta = 0;
  if (!pixels.isNull())
    delta = std::abs(pixels.x()) >= std::abs(pixels.y()) ? pixels.x() : pixels.y();
  else
    delta = (std::abs(angle.x()) >= std::abs(angle.y()) ? angle.x() : angle.y()) / 120.0 * 48;
  const double next = std::clamp(strip->scroll - delta, 0.0, strip->maxScroll());
  if (next == strip->scroll) return e->ignore();
  strip->scroll = next;
  update();
  e->accept();
}

void OverviewWidgetCard::mouseReleaseEvent(QMouseEvent* e) {
  _draggedStrip = nullptr;
  const int index = _pressTarget;
  _pressTarget = -1;
  if (index < 0 || index >= _targets.size() || e->button() != Qt::LeftButton) return;
  if (!_targets[index].rect.contains(e->position())) return;
  if (std::function<void()> tap = _targets[index].tap) tap();
}

void OverviewWidgetCard::mouseDoubleClickEvent(QMouseEvent* e) {
  if (_in.editing) return;
  for (const Target& t : _targets)
    if (t.rect.contains(e->position()) && t.doubleTap) {
      t.doubleTap();
      return;
    }
}

void OverviewWidgetCard::contextMenuEvent(QContextMenuEvent* e) {
  if (!_in.onMenu) return;
  _in.onMenu(e->globalPos());
}
