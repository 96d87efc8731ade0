#include "entry_editor/ui/create_schedule.h"

#include "calendar/event/todo_item.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/styled_tab_bar.h"
#include "engine/engine.h"
#include "entry_editor/ui/create_event_widget.h"
#include "picker/ui/calendar/picker_option_row.h"
#include "picker/ui/picker_presenter.h"
#include "utils/color_ops.h"

#include <algorithm>
#include <cmath>

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QEasingCurve>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>

namespace create_schedule_detail {

// Drawn over the editors while a tab change cross-fades: the old editor's
// picture fades out sliding one way, the new one's fades in from the other.
// Clicks go through to the new editor underneath.
class TabSwitchOverlay final : public QWidget {
 public:
  TabSwitchOverlay(QWidget* over, QPixmap from, QPixmap to, int direction, int durationMs)
      : QWidget(over->parentWidget()), _from(std::move(from)), _to(std::move(to)), _direction(direction) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(over->geometry());
    _progress.setStartValue(0.0);
    _progress.setEndValue(1.0);
    _progress.setDuration(durationMs);
    _progress.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_progress, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&_progress, &QVariantAnimation::finished, this, &QObject::deleteLater);
    raise();
    show();
    _progress.start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const double t = _progress.currentValue().toDouble();
    const double shift = 0.18 * width();
    QPainter p(this);
    p.setOpacity(1 - t);
    p.drawPixmap(QPointF(-_direction * shift * t, 0), _from);
    p.setOpacity(t);
    p.drawPixmap(QPointF(_direction * shift * (1 - t), 0), _to);
  }

 private:
  QPixmap _from, _to;
  int _direction;
  QVariantAnimation _progress;
};

// Tab changes cross-fade over this long (none while animations are off).
constexpr int kTabSwitchMs = 220;

}  // namespace create_schedule_detail

CreateScheduleTabContainer::CreateScheduleTabContainer(Engine& engine, EventManager& store, CreateScheduleInputs inputs,
                                                       int width, bool showHeaderSaveButton, QWidget* parent)
    : OvWidget(engine, parent), _store(store), _inputs(std::move(inputs)) {
  const QStringList titles = CreateScheduleRules::tabTitles(_inputs.showSpecialTabs);
  _currentIndex = CreateScheduleRules::initialTab(_inputs);
  _canSave = CreateScheduleRules::initialCanSave(_inputs, _currentIndex);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(0);

  auto* header = new QWidget;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 12, 0, 12);
  _controller = new OvTabController(int(titles.size()), _currentIndex, this);
  QList<OvIconSource> icons;
  for (const QString& name : CreateScheduleRules::tabIcons(_inputs.showSpecialTabs)) icons << OvIconSource(name);
  _tabBar = new StyledTabBar(engine, _controller, titles, icons, /*fitContent=*/true);
  _tabBar->setEnabled(!CreateScheduleRules::isSpecialEditMode(_inputs));
  headerRow->addWidget(_tabBar, 1);
  _tabBar->setMinimumWidth(std::min(int(titles.size()) * 64, 380));
  if (showHeaderSaveButton) {
    _headerSave = new OvButton(engine, OvButton::Kind::filled, QString());
    _headerSave->setIcon(ovIconImage(OvIcon::check, 20, scheme().onPrimary));
    _headerSave->setToolTip(QStringLiteral("保存"));
    _headerSave->setFixedSize(36, 36);
    connect(_headerSave, &QPushButton::clicked, this, &CreateScheduleTabContainer::_onSave);
    headerRow->addSpacing(8);
    headerRow->addWidget(_headerSave);
  }
  header->setVisible(CreateScheduleRules::showsHeader(_inputs));
  column->addWidget(header);

  _stack = new QStackedWidget;
  CreateEventWidgetState::Inputs eventInputs;
  eventInputs.eventManager = &_store;
  eventInputs.event = _inputs.initEvent;
  eventInputs.initTime = _inputs.initTime;
  eventInputs.initialTitle = _inputs.initialTitle;
  eventInputs.onCommitted = _inputs.onCommitted;
  if (showHeaderSaveButton) eventInputs.onCanSaveChanged = [this](bool can) { setCanSave(can); };
  _event = new CreateEventWidget(engine, std::move(eventInputs), width);
  connect(_event, &CreateEventWidget::closeRequested, this, &CreateScheduleTabContainer::closeRequested);
  auto* eventScroll = pickerScrollArea(this->engine(), _event);
  _stack->addWidget(eventScroll);
  _others.resize(size_t(titles.size()));
  const auto& editors = engine.get<CreateScheduleEditors>();
  for (int tab = 1; tab < titles.size(); ++tab) {
    _others[tab] = editors.make(engine, _inputs, CreateScheduleTab(tab),
                                showHeaderSaveButton ? std::function<void(bool)>([this](bool can) { setCanSave(can); })
                                                     : std::function<void(bool)>());
    _stack->addWidget(_others[tab] ? _others[tab]->widget() : new QWidget);
  }
  _stack->setCurrentIndex(_currentIndex);
  column->addWidget(_stack, 1);
  connect(_controller, &OvTabController::indexChanged, this, &CreateScheduleTabContainer::selectTab);
  setCanSave(_canSave);
}

CreateScheduleTabContainer::~CreateScheduleTabContainer() = default;

void CreateScheduleTabContainer::setCornerRadius(double radius) {
  _cornerRadius = radius;
  update();
}

void CreateScheduleTabContainer::setPadding(const QMargins& padding) { layout()->setContentsMargins(padding); }

void CreateScheduleTabContainer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(scheme().secondaryContainer);
  p.drawRoundedRect(QRectF(rect()), _cornerRadius, _cornerRadius);
}

void CreateScheduleTabContainer::setCanSave(bool can) {
  _canSave = can;
  if (_headerSave) _headerSave->setEnabled(can);
}

void CreateScheduleTabContainer::selectTab(int index) {
  if (index == _currentIndex || index < 0 || index >= _stack->count()) return;
  std::optional<EditorFormData> carried;
  if (CreateScheduleRules::carriesFormData(_currentIndex, index)) {
    if (_currentIndex == 0)
      carried = _event->exportFormData();
    else if (_others[1])
      carried = _others[1]->exportFormData();
  }
  _slideDirection = index > _currentIndex ? 1 : -1;
  const bool animate = animationMs(create_schedule_detail::kTabSwitchMs) > 0 && _stack->isVisible();
  const QPixmap from = animate ? _stack->grab() : QPixmap();
  _currentIndex = index;
  if (_controller->index() != index) _controller->setIndex(index);
  _stack->setCurrentIndex(index);
  if (animate) animateTabChange(from);
  setCanSave(index == 0 ? _event->canSave() : (_others[index] && _others[index]->canSave()));
  if (carried && !carried->title.trimmed().isEmpty()) {
    QPointer<CreateScheduleTabContainer> self(this);
    const EditorFormData data = *carried;
    QTimer::singleShot(0, this, [self, data, index] {
      if (!self || self->_currentIndex != index) return;
      if (index == 0)
        self->_event->importFormData(data);
      else if (self->_others[index])
        self->_others[index]->importFormData(data);
    });
  }
}

void CreateScheduleTabContainer::animateTabChange(const QPixmap& from) {
  if (_switchOverlay) _switchOverlay->deleteLater();
  _switchOverlay = new create_schedule_detail::TabSwitchOverlay(
      _stack, from, _stack->grab(), _slideDirection, animationMs(create_schedule_detail::kTabSwitchMs));
}

void CreateScheduleTabContainer::_onSave() {
  QPointer<CreateScheduleTabContainer> self(this);
  auto finished = [self](bool ok) {
    if (ok && self) Q_EMIT self->closeRequested();
  };
  if (_currentIndex == 0) return _event->onSave(false, finished);
  if (_others[_currentIndex]) _others[_currentIndex]->onSave(false, finished);
}


OvModalDialog* CreateSchedule::show(Engine& engine, QWidget* context, ShowStyle style, EventManager& store,
                                    CreateScheduleInputs inputs, std::optional<QPoint> anchor, double popoverDyOffset) {
  const bool bottom = style == ShowStyle::bottom;
  const bool beside = style == ShowStyle::popup && anchor;
  auto* content = new CreateScheduleTabContainer(engine, store, inputs, bottom ? 0 : 360, bottom);
  // A popover's content sits 12 from its sides and bottom, its tab row (12 above) at the top.
  if (beside) content->setPadding(QMargins(12, 0, 12, 12));
  // The content carries its own padding; the card is as wide as the content needs (its tab row may ask more than the form).
  const QMargins padding = content->layout()->contentsMargins();
  const int dialogWidth = std::max(360 + padding.left() + padding.right(), content->minimumSizeHint().width());
  const double radius = beside ? 10 : 12;
  if (!bottom) content->setCornerRadius(radius);
  QPointer<EventManager> storeRef(&store);
  auto closeStep = [storeRef, inputs](std::optional<QVariant>) {
    if (storeRef) CreateScheduleRules::closeStep(*storeRef, inputs);
  };
  OvModalDialog* dialog = bottom ? PickerPresenter::showSheet(engine, context, content, 640, 20, closeStep)
                                 : PickerPresenter::showCard(engine, context, content, dialogWidth, radius, closeStep,
                                                             QMargins());
  QObject::connect(content, &CreateScheduleTabContainer::closeRequested, dialog,
                   [dialog] { dialog->closeWith(QVariant(true)); });
  dialog->guardDraft();
  if (beside) {
    // Beside the range it was made from, to its left, pointing at it over the dimmed window.
    dialog->setCardAnchorStyle({.leftFirst = true, .dy = int(std::lround(popoverDyOffset)), .arrow = 8,
                                .arrowColor = content->scheme().secondaryContainer});
    dialog->setCardAnchor(anchor);
  }
  return dialog;
}

void CreateSchedule::open(Engine& engine, QWidget* context, CreateScheduleOptions options) {
  CreateScheduleInputs in;
  in.initEvent = options.initEvent;
  if (options.initTodo) {
    in.initTodo = options.initTodo;
    in.initTodoTitle = options.initTodo->title;
  }
  in.initTime = options.initTime;
  in.initAllDay = options.initAllDay;
  in.initListId = options.initListId;
  in.initTags = options.initTags;
  if (options.initTabIndex != 0) in.initTabIndex = options.initTabIndex;
  in.showSpecialTabs = options.showSpecialTabs;
  in.initSpecialType = options.initSpecialType;
  in.onClosed = options.onClosed;
  in.onCommitted = options.onCommitted;
  const ShowStyle style = options.style == ShowStyle::dialog && PickerPresenter::isPhoneLayout(context)
                              ? ShowStyle::bottom
                              : options.style;
  show(engine, context, style, engine.get<EventManager>(), std::move(in), options.anchor, options.popoverDyOffset);
}
