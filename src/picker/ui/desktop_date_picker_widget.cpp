#include "picker/ui/desktop_date_picker_widget.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/styled_tab_bar.h"
#include "engine/engine.h"
#include "utils/utils_app.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QBoxLayout>
#include <QBrush>
#include <QComboBox>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QLabel>

#include <algorithm>

namespace {

// How high a drop-down list may grow before it scrolls.
constexpr int kListMaxHeight = 260;

// Paints an entry that carries its own colour (the shown one) in that colour;
// the list's style sheet would paint every entry's text in the list's colour.
class ShownEntryDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (!foreground.isValid()) return QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The text where the style puts it: inside its margin of the text area.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
    const QString text = opt.text;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);  // the row's ground and selection
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(foreground.value<QBrush>().color());
    painter->drawText(textRect, int(opt.displayAlignment | Qt::AlignVCenter),
                      QFontMetrics(opt.font).elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
  }
};

QComboBox* desktopPickerCombo(const QString& name) {
  auto* box = new QComboBox;
  box->setObjectName(name);
  box->setItemDelegate(new ShownEntryDelegate(box));
  box->view()->setTextElideMode(Qt::ElideRight);
  return box;
}

// The drop-down list as wide as its longest entry, however narrow the box
// ("10日" in a narrow day box is read whole, not as "…"), and as many rows
// high as fit in 260, scrolling beyond.
void fitListToEntries(QComboBox* box) {
  QAbstractItemView* view = box->view();
  const int entries = view->sizeHintForColumn(0);
  const int scrollBar = view->verticalScrollBar()->sizeHint().width();
  view->setMinimumWidth(entries + scrollBar + 2 * view->frameWidth());
  const int row = box->count() > 0 ? std::max(1, view->sizeHintForRow(0)) : 1;
  box->setMaxVisibleItems(std::max(1, (kListMaxHeight - 2 * view->frameWidth()) / row));
  // Styles that open the list as a pop-up over the box ignore the count: the
  // list's window itself is kept within the height.
  view->window()->setMaximumHeight(kListMaxHeight);
}

// The shown entry stands out in the list: bold, in the primary colour.
void markShownEntry(QComboBox* box, const QColor& primary) {
  QFont bold = box->font();
  bold.setBold(true);
  for (int i = 0; i < box->count(); ++i) {
    const bool shown = i == box->currentIndex();
    box->setItemData(i, shown ? QVariant(bold) : QVariant(), Qt::FontRole);
    box->setItemData(i, shown ? QVariant(QBrush(primary)) : QVariant(), Qt::ForegroundRole);
  }
}

}  // namespace

DesktopDatePickerWidget::DesktopDatePickerWidget(Engine& engine, const DateInfo& initial, PickerDateType type,
                                                 PickerFormatType format,
                                                 std::function<void(const DateInfo&)> onSelect, QWidget* parent)
    : OvWidget(engine, parent), _model(initial, type, format), _onSelect(std::move(onSelect)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);
  if (type == PickerDateType::all) {
    _tabs = new OvTabController(2, _model.selection().isLunar ? 1 : 0, this);
    _tabBar = new StyledTabBar(engine, _tabs, {QStringLiteral("公历"), QStringLiteral("农历")});
    column->addWidget(_tabBar, 0, Qt::AlignHCenter);
    // Only a settled index counts, not one in the middle of the animation.
    connect(_tabs, &OvTabController::indexChanged, this, [this](int index) { switchCalendarType(index == 1); });
  } else {
    _title = new QLabel(_model.title());
    _title->setFont(uiFont(16, 600));
    QPalette pal = _title->palette();
    pal.setColor(QPalette::WindowText, scheme().onSurface);
    _title->setPalette(pal);
    column->addWidget(_title);
  }

  auto* row = _row = new QHBoxLayout;
  row->setSpacing(10);
  auto addShell = [&](QComboBox* box, int stretch) {
    auto* shell = new OvDropdownShell(engine, box, 8);
    shell->setHeight(42);
    shell->setContentsMargins(10, 0, 10, 0);
    row->addWidget(shell, stretch);
    return shell;
  };
  _month = desktopPickerCombo(QStringLiteral("date_picker_month"));
  _day = desktopPickerCombo(QStringLiteral("date_picker_day"));
  if (_model.showsYear()) {
    _year = desktopPickerCombo(QStringLiteral("date_picker_year"));
    _yearShell = addShell(_year, _model.selection().isLunar ? 5 : 4);
  }
  addShell(_month, 4);
  addShell(_day, 3);
  column->addLayout(row);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  _cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  _confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  actions->addWidget(_cancel);
  actions->addWidget(_confirm);
  column->addLayout(actions);

  if (_year)
    connect(_year, &QComboBox::activated, this, [this](int index) {
      Utils::playVibration();
      _model.chooseYear(_year->itemData(index).toInt());
      redraw();
    });
  connect(_month, &QComboBox::activated, this, [this](int index) {
    Utils::playVibration();
    const auto items = _model.monthItems();
    if (index >= 0 && index < int(items.size())) _model.chooseMonth(items[size_t(index)]);
    redraw();
  });
  connect(_day, &QComboBox::activated, this, [this](int index) {
    Utils::playVibration();
    _model.chooseDay(_day->itemData(index).toInt());
    redraw();
  });
  connect(_cancel, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    if (_closed) return;
    _closed = true;
    if (auto* d = OvModalDialog::of(this)) d->closeWith(std::nullopt);
  });
  connect(_confirm, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    if (_closed) return;
    _closed = true;
    const DateInfo picked = _model.confirm();
    auto onSelect = _onSelect;
    if (auto* d = OvModalDialog::of(this)) d->closeWith(true);  // close first, then report
    if (onSelect) onSelect(picked);
  });
  redraw();
}

void DesktopDatePickerWidget::switchCalendarType(bool lunar) {
  const auto result = _model.switchCalendar(lunar);
  if (result == DesktopDatePickerModel::Switch::outOfRange)
    engine().get<AdaptiveOperationFeedback>().show(this, QStringLiteral("该日期超出目标历法 1900—2100 年的选择范围"));
  const int wanted = _model.selection().isLunar ? 1 : 0;
  if (_tabs && _tabs->index() != wanted) {
    // Refused: back at once; a switch made from outside: animate there.
    if (result == DesktopDatePickerModel::Switch::switched) _tabs->animateTo(wanted);
    else _tabs->setIndex(wanted);
  }
  if (result == DesktopDatePickerModel::Switch::switched) redraw();
}

void DesktopDatePickerWidget::setRange(const PickerDateRange& range) {
  _model.setRange(range);
  redraw();
}

void DesktopDatePickerWidget::redraw() {
  if (_redrawing) return;
  _redrawing = true;
  const QFont entryFont = uiFont(14);
  if (_year) {
    const bool lunar = _model.selection().isLunar;
    _year->clear();
    for (const auto& item : _model.yearItems()) _year->addItem(item.label, item.value);
    _year->setFont(uiFont(lunar ? 12 : 14, 500));
    _year->setCurrentIndex(_model.shownYearIndex());
    // Lunar year labels are longer.
    _row->setStretchFactor(_yearShell, lunar ? 5 : 4);
  }
  _month->clear();
  for (const auto& item : _model.monthItems()) _month->addItem(item.label);
  _month->setCurrentIndex(_model.shownMonthIndex());
  _day->clear();
  for (const auto& item : _model.dayItems()) _day->addItem(item.label, item.value);
  _day->setCurrentIndex(_model.shownDayIndex());
  _month->setFont(entryFont);
  _day->setFont(entryFont);
  for (QComboBox* box : {_year, _month, _day})
    if (box) {
      fitListToEntries(box);
      markShownEntry(box, scheme().primary);
    }
  _redrawing = false;
}
