#include "picker/ui/time_zone_picker.h"

#include "common/ov_panel_colors.h"
#include "common/ui/item_view_keys.h"
#include "common/ui/material_icon.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "picker/ui/picker_presenter.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QAction>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

namespace {

QIcon timeZoneFieldIcon(const QString& name, const QColor& color) { return materialQIcon(name, 20, color, 18); }

}  // namespace

void timeZoneFieldDecoration(Engine& engine, QWidget* context, QLineEdit* field, const QString& hint,
                             const QString& prefixIcon, const QString& suffixIcon) {
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
  field->setPlaceholderText(hint);
  field->setFont(engine.get<ThemeProvider>().font(13));
  field->setMinimumHeight(PickerPresenter::isPhoneLayout(context) ? 44 : 40);
  const QColor fill = OvPanelColors::inputSurface(s, std::nullopt, 1.02);
  field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 10px; background: %2;"
                                      " padding: 0px 12px; selection-background-color: %4; }"
                                      "QLineEdit:focus { border: 1.2px solid %3; }")
                           .arg(css(colorops::at(s.outlineVariant, 0.65)), css(fill), css(s.primary),
                                css(colorops::at(s.primary, 0.3))));
  setOvFieldInk(field, s, fill);
  if (!prefixIcon.isEmpty()) field->addAction(timeZoneFieldIcon(prefixIcon, s.onSurfaceVariant), QLineEdit::LeadingPosition);
  if (!suffixIcon.isEmpty()) field->addAction(timeZoneFieldIcon(suffixIcon, s.onSurfaceVariant), QLineEdit::TrailingPosition);
}

// Keeps a control at the end of a field, centred in its height, as the field resizes.
class TimeZoneFieldEndSlot final : public QObject {
 public:
  TimeZoneFieldEndSlot(QLineEdit* field, QWidget* control) : QObject(field), _field(field), _control(control) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _field && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
      const QSize size = _control->sizeHint();
      _control->setGeometry(_field->width() - size.width() - 4, (_field->height() - size.height()) / 2, size.width(),
                            size.height());
    }
    return false;
  }

 private:
  QLineEdit* _field;
  QWidget* _control;
};

// The painted list of matching zones; rows exist only as they are painted.
class TimeZoneListView final : public QAbstractScrollArea {
 public:
  static constexpr int kRowHeight = 56;

  TimeZoneListView(Engine& engine, TimeZonePickerContent& owner, std::function<void(const QString&)> onPick)
      : _engine(engine), _owner(owner), _onPick(std::move(onPick)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    styleOvScrollBars(engine, this);
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
    // The keys walk the zones and Return picks one, as a click does; a screen
    // reader hears each row by what it shows.
    ItemViewKeys::Rows keys;
    keys.count = [this] { return int(_owner.model().filtered().size()); };
    keys.rect = [this](int row) { return rowRect(row); };
    keys.name = [this](int row) {
      const TimeZonePickerModel& model = _owner.model();
      const int index = model.filtered()[size_t(row)];
      const TimeZoneChoice& choice = model.choices()[size_t(index)];
      QString name = choice.cityName() + u' ' + choice.id() + u' ' + model.offsetText(index);
      if (model.isDst(index)) name += QStringLiteral(" 夏令时");
      return name;
    };
    keys.activate = [this](int row) {
      const TimeZonePickerModel& model = _owner.model();
      _onPick(model.choices()[size_t(model.filtered()[size_t(row)])].id());
    };
    new ItemViewKeys(this, std::move(keys));
  }

  void relayout() {
    const int count = int(_owner.model().filtered().size());
    verticalScrollBar()->setRange(0, std::max(0, count * kRowHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    viewport()->update();
  }

  [[nodiscard]] QRect rowRect(int row) const {
    return QRect(0, row * kRowHeight - verticalScrollBar()->value(), viewport()->width(), kRowHeight);
  }

  [[nodiscard]] int rowAt(int y) const {
    const int row = (y + verticalScrollBar()->value()) / kRowHeight;
    return row >= 0 && row < int(_owner.model().filtered().size()) ? row : -1;
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    auto& themes = _engine.get<ThemeProvider>();
    const TimeZonePickerModel& model = _owner.model();
    const auto& filtered = model.filtered();
    const int first = verticalScrollBar()->value() / kRowHeight;
    const int last = std::min(int(filtered.size()) - 1, (verticalScrollBar()->value() + viewport()->height()) / kRowHeight);
    const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
    const QFont figures = themes.font(13, 500);
    for (int row = first; row <= last; ++row) {
      const int index = filtered[size_t(row)];
      const TimeZoneChoice& choice = model.choices()[size_t(index)];
      const QRect r = rowRect(row);
      const bool selected = choice.id() == _owner.selectedZoneId();
      if (selected) ovpaint::roundedRect(p, QRectF(r).adjusted(4, 2, -4, -2), 10, colorops::at(s.primary, 0.06));
      else if (underMouse() && r.contains(mouse)) ovpaint::roundedRect(p, QRectF(r).adjusted(4, 2, -4, -2), 10, colorops::at(s.onSurface, 0.04));
      const QRectF check(r.right() - 34, r.center().y() - 10, 20, 20);
      if (selected) paintMaterialIcon(p, QStringLiteral("check"), check, s.primary);
      const double rightEdge = check.left() - 8;
      const bool dst = model.isDst(index);
      p.setFont(figures);
      const QString offset = model.offsetText(index);
      const double offsetWidth = ovpaint::tabularTextWidth(figures, offset);
      p.setPen(s.onSurfaceVariant);
      const QRectF offsetRect(rightEdge - offsetWidth - 2, r.top() + (dst ? 9 : 0), offsetWidth + 2, dst ? 20 : r.height());
      ovpaint::drawTabularText(p, offsetRect, offset, true);
      if (dst) {
        p.setFont(themes.font(11, 500));
        p.setPen(s.primary);
        p.drawText(QRectF(rightEdge - 80, r.top() + 29, 80, 18), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("夏令时"));
      }
      const double textRight = offsetRect.left() - 12;
      const QRectF textBox(r.left() + 16, r.top() + 8, textRight - r.left() - 16, r.height() - 16);
      QFont title = themes.font(14.5, selected ? 600 : 500);
      p.setFont(title);
      p.setPen(s.onSurface);
      p.drawText(QRectF(textBox.left(), textBox.top(), textBox.width(), 21), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(title).elidedText(choice.cityName(), Qt::ElideRight, textBox.width()));
      const QFont sub = themes.font(12);
      p.setFont(sub);
      p.setPen(s.onSurfaceVariant);
      p.drawText(QRectF(textBox.left(), textBox.top() + 21, textBox.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(sub).elidedText(choice.id(), Qt::ElideRight, textBox.width()));
    }
  }

  void mousePressEvent(QMouseEvent* e) override {
    // Touching the list takes the keyboard away from the search field.
    if (_owner.searchField()->hasFocus()) _owner.searchField()->clearFocus();
    QAbstractScrollArea::mousePressEvent(e);
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    const int row = rowAt(e->position().toPoint().y());
    if (row < 0) return;
    const int index = _owner.model().filtered()[size_t(row)];
    _onPick(_owner.model().choices()[size_t(index)].id());
  }

  void mouseMoveEvent(QMouseEvent*) override { viewport()->update(); }
  void leaveEvent(QEvent*) override { viewport()->update(); }

 private:
  Engine& _engine;
  TimeZonePickerContent& _owner;
  std::function<void(const QString&)> _onPick;
};

TimeZonePickerContent::TimeZonePickerContent(Engine& engine, QString selectedZoneId,
                                             std::function<void(const QString&)> onSelected, QWidget* parent)
    : OvWidget(engine, parent), _selectedZoneId(std::move(selectedZoneId)), _onSelected(std::move(onSelected)) {
  const ColorScheme& s = scheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* searchRow = new QHBoxLayout;
  searchRow->setSpacing(4);
  _search = new QLineEdit;
  _search->setObjectName(QStringLiteral("time-zone-search"));
  timeZoneFieldDecoration(engine, this, _search, QStringLiteral("搜索城市、时区或 UTC 偏移"), QStringLiteral("search"));
  searchRow->addWidget(_search, 1);
  OvAppBarActionOptions dense;
  dense.density = OvAppBarActionDensity::dense;
  dense.iconSize = 16;
  _clear = OvAppBarActionButton::icon(
      engine, OvIcon::close,
      [this] {
        Utils::playVibration();
        _search->clear();
        queryChanged({});
        _search->setFocus(Qt::OtherFocusReason);
      },
      QStringLiteral("清除时区搜索"), dense);
  // The clear button stands inside the field, at its end.
  _clear->setParent(_search);
  _clear->hide();
  _search->installEventFilter(new TimeZoneFieldEndSlot(_search, _clear));
  column->addLayout(searchRow);

  _list = new TimeZoneListView(engine, *this, [this](const QString& id) { select(id); });
  _list->setObjectName(QStringLiteral("time-zone-list"));
  column->addWidget(_list, 1);
  _empty = new QLabel;
  _empty->setAlignment(Qt::AlignCenter);
  _empty->setFont(uiFont(13));
  QPalette pal = _empty->palette();
  pal.setColor(QPalette::WindowText, s.onSurfaceVariant);
  _empty->setPalette(pal);
  column->addWidget(_empty, 1);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(6);
  auto* clock = new QLabel;
  clock->setPixmap(timeZoneFieldIcon(QStringLiteral("schedule"), s.onSurfaceVariant).pixmap(QSize(20, 20)));
  clock->setFixedSize(20, 20);
  auto* dstNote = new QLabel(QStringLiteral("夏令时自动调整"));
  _count = new QLabel;
  for (QLabel* l : {dstNote, _count}) {
    l->setFont(uiFont(12));
    l->setPalette(pal);
  }
  footer->addWidget(clock);
  footer->addWidget(dstNote);
  footer->addStretch(1);
  footer->addWidget(_count);
  column->addLayout(footer);

  connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) { queryChanged(text); });
  connect(_search, &QLineEdit::returnPressed, this, [this] {
    ensureChoices();
    if (const auto id = _model->enterPick(_search->text(), _selectedZoneId)) select(*id);
  });
}

TimeZonePickerContent::~TimeZonePickerContent() = default;

const TimeZonePickerModel& TimeZonePickerContent::model() const {
  const_cast<TimeZonePickerContent*>(this)->ensureChoices();
  return *_model;
}

QAbstractScrollArea* TimeZonePickerContent::list() const { return _list; }

void TimeZonePickerContent::ensureChoices() {
  if (_model) return;
  // Built once, at first use, for the present moment.
  _model = std::make_unique<TimeZonePickerModel>(TimeZonePickerModel::atInstant(DateTime::now(engine().clock())));
  _model->setQuery(_search->text());
  refresh();
}

void TimeZonePickerContent::showEvent(QShowEvent* event) {
  OvWidget::showEvent(event);
  ensureChoices();
}

void TimeZonePickerContent::queryChanged(const QString& text) {
  ensureChoices();
  _model->setQuery(text);
  refresh();
}

void TimeZonePickerContent::select(const QString& zoneId) {
  Utils::playVibration();
  if (_onSelected) _onSelected(zoneId);
}

void TimeZonePickerContent::refresh() {
  if (!_model) return;
  _clear->setVisible(!_model->query().isEmpty());
  // The text keeps clear of the button while it shows.
  _search->setTextMargins(0, 0, _clear->isVisible() ? _clear->sizeHint().width() : 0, 0);
  const bool none = _model->filtered().empty();
  _list->setVisible(!none);
  _empty->setVisible(none);
  _empty->setText(_model->choices().empty() ? QStringLiteral("时区数据尚未就绪") : QStringLiteral("没有匹配的城市或时区"));
  _count->setText(_model->countText());
  _list->verticalScrollBar()->setValue(0);
  _list->relayout();
}

QRect TimeZonePickerContent::rowRect(const QString& zoneId) const {
  const auto& filtered = model().filtered();
  for (int row = 0; row < int(filtered.size()); ++row)
    if (_model->choices()[size_t(filtered[size_t(row)])].id() == zoneId) return _list->rowRect(row);
  return {};
}
