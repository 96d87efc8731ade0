#include "arrange/ui/arrange_edit_page.h"

#include "arrange/arrange_manager.h"
#include "arrange/ui/arrange_page_parts.h"
#include "arrange/ui/work_edit_page.h"
#include "calendar/calendar_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_fitting_scroll_area.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "picker/ui/date_picker.h"
#include "picker/ui/picker_presenter.h"
#include "utils/color_ops.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

using colorops::at;

namespace {

QString arrangeEditKey(const ArrangeEditPage::Date& d) { return CalendarManager::formatDate(d.year, d.month, d.day); }

// A tappable row: icon, label, value at the right, chevron.
class ArrangeActionRow final : public OvWidget {
 public:
  ArrangeActionRow(Engine& engine, OvIconSource icon, const QString& label, std::function<void()> onTap)
      : OvWidget(engine), _icon(std::move(icon)), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(30, 0, 28, 0);
    auto* l = new QLabel(label);
    l->setFont(uiFont(14));
    row->addWidget(l, 1);
    value = new QLabel;
    value->setFont(uiFont(14));
    row->addWidget(value);
    new ArrangeRowKeys(this, label, [this] {
      if (_onTap) _onTap();
    });
  }
  QLabel* value;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintOvIcon(p, _icon, QRectF(4, (height() - 18) / 2.0, 18, 18), scheme().onSurfaceVariant);
    paintOvIcon(p, OvIcon::chevronRight, QRectF(width() - 22, (height() - 16) / 2.0, 16, 16), scheme().onSurfaceVariant);
    arrangeFocusRing(p, *this, 8);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && _onTap) _onTap();
  }

 private:
  OvIconSource _icon;
  std::function<void()> _onTap;
};

// One shift kind: drag handle, colour dot, name and status, the cycle switch.
class ArrangeWorkRow final : public OvWidget {
 public:
  ArrangeWorkRow(Engine& engine, ArrangeEditPage* page, int index, const WorkItem& work)
      : OvWidget(engine), _page(page), _index(index), _work(work) {
    setObjectName(QStringLiteral("work-row-%1").arg(work.id));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(48, 6, 10, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new QLabel(work.name);
    name->setFont(uiFont(14, 600));
    auto* status = new QLabel(ArrangeEditPage::workStatus(work));
    status->setObjectName(QStringLiteral("status"));
    status->setFont(uiFont(12));
    const QColor kind = QColor::fromRgba(QRgb(work.color));
    status->setStyleSheet(QStringLiteral("color: %1;").arg(work.skip ? scheme().onSurfaceVariant.name() : kind.name()));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(scheme().onSurface.name()));
    name->setMinimumWidth(0);
    texts->addWidget(name);
    texts->addWidget(status);
    row->addLayout(texts, 1);
    auto* toggle = new OvBoolControl(engine, work.index > 0, [page, index](bool on) { page->setInCycle(index, on); });
    toggle->setActiveColor(kind);
    toggle->setSemanticLabel(QStringLiteral("加入") + work.name + QStringLiteral("循环"));
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    new ArrangeRowKeys(this, work.name, [page, index] { page->openWorkEditor(index); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    const QColor kind = QColor::fromRgba(QRgb(_work.color));
    const bool hovered = underMouse();
    if (_work.index > 0 || hovered)
      ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, at(kind, hovered ? 0.16 : 0.08),
                           hovered ? at(kind, 0.5) : QColor(), hovered ? 1 : 0);
    // The drag handle: two columns of three dots.
    p.setPen(Qt::NoPen);
    p.setBrush(s.onSurfaceVariant);
    for (int c = 0; c < 2; ++c)
      for (int r = 0; r < 3; ++r) p.drawEllipse(QPointF(12 + c * 6, height() / 2.0 - 6 + r * 6), 1.6, 1.6);
    p.setBrush(kind);
    p.drawEllipse(QPointF(34, height() / 2.0), 6, 6);
    arrangeFocusRing(p, *this);
  }
  void mousePressEvent(QMouseEvent* e) override { _dragging = e->position().x() < 26; }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    if (_dragging) {
      _dragging = false;
      // The drop position: the rows whose middle lies above the pointer.
      int drop = 0;
      const int y = e->globalPosition().toPoint().y();
      // By dynamic type: without a meta-object of its own, findChildren<ArrangeWorkRow*>
      // would answer every OvWidget beside the rows.
      for (QWidget* sibling : parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!dynamic_cast<ArrangeWorkRow*>(sibling)) continue;
        const QPoint top = sibling->mapToGlobal(QPoint(0, 0));
        if (top.y() + sibling->height() / 2 < y) ++drop;
      }
      if (drop != _index && drop != _index + 1) _page->moveWork(_index, drop);
      return;
    }
    if (rect().contains(e->position().toPoint())) _page->openWorkEditor(_index);
  }

 private:
  ArrangeEditPage* _page;
  int _index;
  WorkItem _work;
  bool _dragging = false;
};

// One override: calendar icon, the date, the kind's pill, a clear button.
class ArrangeDateRow final : public OvWidget {
 public:
  ArrangeDateRow(Engine& engine, ArrangeEditPage* page, const QString& key, const WorkItem* work)
      : OvWidget(engine), _page(page), _key(key), _work(work ? std::optional<WorkItem>(*work) : std::nullopt) {
    setObjectName(QStringLiteral("date-row-") + key);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(42);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(36, 4, 6, 4);
    auto* label = new QLabel(ArrangeEditPage::dateKeyText(key));
    label->setFont(uiFont(14));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(scheme().onSurface.name()));
    row->addWidget(label, 1);
    // At most 140 wide (padding 10 each side): a longer name ends in an ellipsis.
    auto* pill = new QLabel;
    pill->setObjectName(QStringLiteral("pill"));
    pill->setFont(uiFont(12, 600));
    pill->setText(pill->fontMetrics().elidedText(_work ? _work->name : QStringLiteral("未选择"), Qt::ElideRight, 140 - 20));
    const QColor c = _work ? QColor::fromRgba(QRgb(_work->color)) : scheme().outline;
    pill->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2,%3,%4,40); border-radius: 9px; padding: 2px 10px;")
                            .arg(c.name())
                            .arg(c.red())
                            .arg(c.green())
                            .arg(c.blue()));
    pill->setMaximumWidth(140);
    row->addWidget(pill);
    row->addWidget(OvAppBarActionButton::icon(engine, OvIcon::close, [page, key] { page->setOverride(key, std::nullopt); },
                                              QStringLiteral("清除")));
    new ArrangeRowKeys(this, ArrangeEditPage::dateKeyText(key) + QStringLiteral("，") + (_work ? _work->name : QStringLiteral("未选择")),
                       [page, key] { page->showWorkPicker(key); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    const bool hovered = underMouse();
    ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, at(s.primary, hovered ? 0.12 : 0.05),
                         hovered ? at(s.primary, 0.4) : QColor(), hovered ? 1 : 0);
    paintOvIcon(p, QStringLiteral("calendar_today"), QRectF(10, (height() - 18) / 2.0, 18, 18), s.onSurfaceVariant);
    arrangeFocusRing(p, *this);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _page->showWorkPicker(_key);
  }

 private:
  ArrangeEditPage* _page;
  QString _key;
  std::optional<WorkItem> _work;
};

// A row of the override sheet: a kind, or the clearing entry.
class ArrangeSheetRow final : public OvWidget {
 public:
  ArrangeSheetRow(Engine& engine, const QString& text, QColor color, const QString& note, bool danger,
                  std::function<void()> onTap)
      : OvWidget(engine), _text(text), _color(color), _note(note), _danger(danger), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("sheet-row-") + text);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    setAttribute(Qt::WA_Hover);
    new ArrangeRowKeys(this, note.isEmpty() ? text : text + QStringLiteral("，") + note, [this] {
      if (_onTap) _onTap();
    });
  }
  QSize sizeHint() const override { return QSize(320, 44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    const QColor base = _danger ? s.error : _color;
    ovpaint::roundedRect(p, QRectF(rect()).adjusted(1, 2, -1, -2), 10, at(base, underMouse() ? 0.18 : 0.08));
    if (_danger) {
      paintOvIcon(p, OvIcon::close, QRectF(14, (height() - 16) / 2.0, 16, 16), s.error);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(_color);
      p.drawEllipse(QPointF(22, height() / 2.0), 6, 6);
    }
    p.setFont(uiFont(14, 500));
    p.setPen(_danger ? s.error : s.onSurface);
    p.drawText(QRectF(40, 0, width() - 110, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    if (!_note.isEmpty()) {
      p.setFont(uiFont(12));
      p.setPen(s.onSurfaceVariant);
      p.drawText(QRectF(0, 0, width() - 14, height()), Qt::AlignVCenter | Qt::AlignRight, _note);
    }
    arrangeFocusRing(p, *this);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && _onTap) _onTap();
  }

 private:
  QString _text;
  QColor _color;
  QString _note;
  bool _danger;
  std::function<void()> _onTap;
};

// The drag handle at the top of the override sheet.
class ArrangeSheetHandle final : public OvWidget {
 public:
  static constexpr int kHeight = 8;
  explicit ArrangeSheetHandle(Engine& engine) : OvWidget(engine) {
    setObjectName(QStringLiteral("arrange-work-sheet-handle"));
    setFixedHeight(kHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ovpaint::roundedRect(p, QRectF(width() / 2.0 - 18, 2, 36, 4), 2, at(scheme().onSurfaceVariant, 0.4));
  }
};

}  // namespace

QList<WorkItem> ArrangeEditPage::defaultWorks() {
  return {WorkItem(1, QStringLiteral("早班"), 0xFF3B82F6, -1, -1, -1, -1, 1),
          WorkItem(2, QStringLiteral("白班"), 0xFF22C55E, -1, -1, -1, -1, 2),
          WorkItem(3, QStringLiteral("夜班"), 0xFF8B5CF6, -1, -1, -1, -1, 3),
          WorkItem(4, QStringLiteral("休息"), 0xFF10B981, -1, -1, -1, -1, 4),
          WorkItem(5, QStringLiteral("跳过"), 0xFFE0E0E0, -1, -1, -1, -1, 0, true)};
}

QString ArrangeEditPage::dateKeyText(const QString& key) {
  if (key.size() != 8) return key;
  bool a = false, b = false, c = false;
  const int y = key.left(4).toInt(&a);
  const int m = key.mid(4, 2).toInt(&b);
  const int d = key.mid(6, 2).toInt(&c);
  if (!a || !b || !c) return key;
  return QStringLiteral("%1年%2月%3日").arg(y).arg(m).arg(d);
}

QString ArrangeEditPage::workStatus(const WorkItem& work) {
  if (work.skip) return QStringLiteral("跳过");
  return work.index > 0 ? QStringLiteral("第 %1 位").arg(work.index) : QStringLiteral("未加入循环");
}

ArrangeEditPage::ArrangeEditPage(Engine& engine, std::optional<ArrangeItem> plan, QWidget* parent)
    : OvWidget(engine, parent), _plan(std::move(plan)) {
  auto& calendar = engine.get<CalendarManager>();
  if (calendar.currentYear() == 0) calendar.refreshToday();
  QString name = QStringLiteral("我的排班");
  if (_plan) {
    name = _plan->name;
    _start = {_plan->startYear, _plan->startMonth, _plan->startDay};
    _end = {_plan->endYear, _plan->endMonth, _plan->endDay};
    _works = _plan->workList;
    _overrides = _plan->dateWorkMap;
  } else {
    _start = {calendar.currentYear(), calendar.currentMonth(), calendar.currentDay()};
    const DateTriple end = CalendarManager::addMonths(_start.year, _start.month, _start.day, 6);
    _end = {end.year, end.month, end.day};
    _works = defaultWorks();
  }

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* bar = arrangePageBar(this, arrangePageTitle(this, _plan ? QStringLiteral("编辑排班") : QStringLiteral("新建排班"), QStringLiteral("arrange-edit-title")));
  if (_plan) bar->addWidget(OvAppBarActionButton::icon(engine, QStringLiteral("delete_outline"), [this] { askDelete(); },
                                                       QStringLiteral("删除")));
  bar->addWidget(OvAppBarActionButton::icon(engine, OvIcon::check, [this] { save(); }, QStringLiteral("保存")));
  root->addLayout(bar);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 4, 16, 16);
  column->setSpacing(12);

  auto* nameSection = new ArrangeSectionCard(engine, QStringLiteral("排班名称"), nullptr, 14, QStringLiteral("edit_outlined"));
  _nameField = new QLineEdit(name);
  _nameField->setObjectName(QStringLiteral("arrange-name"));
  _nameField->setPlaceholderText(QStringLiteral("输入排班名称"));
  _nameField->setFont(uiFont(15));
  styleOvLineEdit(engine, _nameField);
  nameSection->body->addWidget(_nameField);
  column->addWidget(nameSection);

  auto* dateSection = new ArrangeSectionCard(engine, QStringLiteral("日期范围"), nullptr, 14, QStringLiteral("date_range"));
  auto* startRow = new ArrangeActionRow(engine, QStringLiteral("event_outlined"), QStringLiteral("开始日期"), [this] { selectDate(true); });
  auto* endRow = new ArrangeActionRow(engine, QStringLiteral("event_available"), QStringLiteral("结束日期"), [this] { selectDate(false); });
  startRow->setObjectName(QStringLiteral("arrange-start"));
  endRow->setObjectName(QStringLiteral("arrange-end"));
  _startValue = startRow->value;
  _endValue = endRow->value;
  dateSection->body->addWidget(startRow);
  dateSection->body->addWidget(endRow);
  auto* help = new QLabel(QStringLiteral("日期范围内会按循环班次依次轮换；自定义日期优先覆盖当天结果。调整日期范围后，范围外的"
                                         "自定义排班日期将会被自动清理。"));
  help->setObjectName(QStringLiteral("help"));
  help->setWordWrap(true);
  help->setFont(uiFont(12));
  dateSection->body->addWidget(help);
  column->addWidget(dateSection);

  auto* addWork = new OvButton(engine, OvButton::Kind::text, QStringLiteral("新建"));
  addWork->setObjectName(QStringLiteral("arrange-new-work"));
  connect(addWork, &QPushButton::clicked, this, [this] { openWorkEditor(std::nullopt); });
  auto* cycleSection = new ArrangeSectionCard(engine, QStringLiteral("循环班次"), addWork, 14, QStringLiteral("swap_horiz"));
  _workRows = cycleSection->body;
  column->addWidget(cycleSection);

  auto* addDate = new OvButton(engine, OvButton::Kind::text, QStringLiteral("添加"));
  addDate->setObjectName(QStringLiteral("arrange-add-date"));
  connect(addDate, &QPushButton::clicked, this, [this] { startAddCustomDate(); });
  auto* dateOverrides = new ArrangeSectionCard(engine, QStringLiteral("自定义日期"), addDate, 14, QStringLiteral("event_outlined"));
  _dateRows = dateOverrides->body;
  column->addWidget(dateOverrides);

  auto* saveButton = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("保存"));
  saveButton->setObjectName(QStringLiteral("arrange-save"));
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  column->addWidget(saveButton);
  column->addStretch();
  scroll->setWidget(content);
  // The page shows the surface behind it, under the app's scroll bars.
  styleOvScrollArea(engine, scroll);
  root->addWidget(scroll, 1);
  themeChanged();
  rebuild();
}

QString ArrangeEditPage::nameText() const { return _nameField->text(); }

bool ArrangeEditPage::hasValidDateRange() const {
  return CalendarManager::getPassedDaysBetweenDate(_start.year, _start.month, _start.day, _end.year, _end.month,
                                                   _end.day) >= 0;
}

bool ArrangeEditPage::isDateKeyInCurrentRange(const QString& key) const {
  const QString start = arrangeEditKey(_start);
  const QString end = arrangeEditKey(_end);
  return key.size() == 8 && !start.isEmpty() && !end.isEmpty() && start <= key && key <= end;
}

int ArrangeEditPage::pruneCustomDatesOutsideRange() {
  if (!hasValidDateRange()) return 0;
  int removed = 0;
  for (auto it = _overrides.begin(); it != _overrides.end();) {
    if (isDateKeyInCurrentRange(it.key())) {
      ++it;
    } else {
      it = _overrides.erase(it);
      ++removed;
    }
  }
  return removed;
}

void ArrangeEditPage::setDate(bool start, const Date& date) {
  (start ? _start : _end) = date;
  const int removed = pruneCustomDatesOutsideRange();
  rebuild();
  if (removed > 0)
    engine().get<AdaptiveOperationFeedback>().show(
        this, QStringLiteral("已清理 ") + QString::number(removed) + QStringLiteral(" 个范围外的自定义排班日期"));
}

void ArrangeEditPage::selectDate(bool start) {
  _nameField->clearFocus();
  const Date& current = start ? _start : _end;
  QPointer<ArrangeEditPage> self(this);
  DatePicker::show(
      engine(), this, DateInfo{current.year, current.month, current.day, false, false},
      [self, start](const DateInfo& picked) {
        if (self && !self->_closed) self->setDate(start, Date{picked.year, picked.month, picked.day});
      },
      PickerDateType::solar);
}

void ArrangeEditPage::updateWorkIndex() {
  int counter = 0;
  for (WorkItem& w : _works)
    if (w.index > 0) w.index = ++counter;
}

void ArrangeEditPage::setInCycle(int index, bool on) {
  if (index < 0 || index >= _works.size()) return;
  if (on) {
    qint64 top = 0;
    for (const WorkItem& w : _works) top = std::max(top, w.index);
    _works[index].index = top + 1;
  } else {
    _works[index].index = 0;
  }
  updateWorkIndex();
  rebuild();
}

void ArrangeEditPage::moveWork(int from, int to) {
  if (from < 0 || from >= _works.size()) return;
  if (from < to) --to;
  to = std::clamp(to, 0, int(_works.size()) - 1);
  const WorkItem moved = _works.takeAt(from);
  _works.insert(to, moved);
  updateWorkIndex();
  rebuild();
}

void ArrangeEditPage::applyWorkResult(std::optional<int> index, const WorkItem& work) {
  WorkItem merged = work;
  if (!index) {
    qint64 top = 0;
    for (const WorkItem& w : _works) top = std::max(top, w.id);
    merged.id = top + 1;
    _works.push_back(merged);
  } else if (*index >= 0 && *index < _works.size()) {
    merged.id = _works[*index].id;
    merged.index = _works[*index].index;
    _works[*index] = merged;
  }
  rebuild();
}

void ArrangeEditPage::removeWork(qint64 id) {
  _works.removeIf([id](const WorkItem& w) { return w.id == id; });
  for (auto it = _overrides.begin(); it != _overrides.end();) it = *it == id ? _overrides.erase(it) : std::next(it);
  updateWorkIndex();
  rebuild();
}

void ArrangeEditPage::openWorkEditor(std::optional<int> index) {
  const std::optional<WorkItem> work =
      index && *index >= 0 && *index < _works.size() ? std::optional<WorkItem>(_works[*index]) : std::nullopt;
  QPointer<ArrangeEditPage> self(this);
  auto* page = new WorkEditPage(engine(), work, [self, index](const WorkEditResult& result) {
    if (!self || self->_closed) return;
    if (const auto* id = std::get_if<qint64>(&result)) {
      self->removeWork(*id);
    } else {
      self->applyWorkResult(index, std::get<WorkItem>(result));
    }
  });
  if (auto* nav = OvNavigator::of(this)) nav->push(page);
}

void ArrangeEditPage::addCustomDate(const Date& picked) {
  const QString key = CalendarManager::formatDate(picked.year, picked.month, picked.day);
  if (key.isEmpty()) return;
  auto& feedback = engine().get<AdaptiveOperationFeedback>();
  if (!hasValidDateRange()) {
    feedback.show(this, QStringLiteral("请先设置有效的日期范围"));
    return;
  }
  if (!isDateKeyInCurrentRange(key)) {
    feedback.show(this, QStringLiteral("自定义日期需在日期范围内"));
    return;
  }
  showWorkPicker(key);
}

void ArrangeEditPage::startAddCustomDate() {
  auto& calendar = engine().get<CalendarManager>();
  QPointer<ArrangeEditPage> self(this);
  DatePicker::show(
      engine(), this, DateInfo{calendar.currentYear(), calendar.currentMonth(), calendar.currentDay(), false, false},
      [self](const DateInfo& picked) {
        if (self && !self->_closed) self->addCustomDate(Date{picked.year, picked.month, picked.day});
      },
      PickerDateType::solar);
}

void ArrangeEditPage::showWorkPicker(const QString& key) {
  if (_closed) return;
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("arrange-work-sheet-body"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(new ArrangeSheetHandle(engine()));
  auto* title = new QLabel(dateKeyText(key));
  title->setObjectName(QStringLiteral("arrange-work-sheet-title"));
  title->setFont(uiFont(16, 700));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(scheme().onSurface.name()));
  column->addWidget(title);
  auto* rows = new QWidget;
  auto* list = new QVBoxLayout(rows);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(4);
  QPointer<ArrangeEditPage> self(this);
  auto choose = [self, key](std::optional<qint64> id) {
    if (!self) return;
    self->setOverride(key, id);
    if (self->_sheet) self->_sheet->closeWith(std::nullopt);
  };
  for (const WorkItem& w : _works)
    list->addWidget(new ArrangeSheetRow(engine(), w.name, QColor::fromRgba(QRgb(w.color)),
                                        w.skip ? QStringLiteral("不显示") : QString(), false,
                                        [choose, id = w.id] { choose(id); }));
  if (_overrides.contains(key))
    list->addWidget(new ArrangeSheetRow(engine(), QStringLiteral("清除自定义班次"), scheme().error, QString(), true,
                                        [choose] { choose(std::nullopt); }));
  list->addStretch(1);
  // However many kinds there are, the sheet stays within 0.72 of the window's
  // height (the sheet's own 8 px above and below included) and its rows scroll.
  auto* scroll = new OvFittingScrollArea(engine(), rows);
  scroll->setObjectName(QStringLiteral("arrange-work-sheet"));
  column->addWidget(scroll, 1);
  const int natural = ArrangeSheetHandle::kHeight + title->sizeHint().height() + rows->sizeHint().height() +
                      2 * column->spacing();
  const int cap = int(window()->height() * 0.72) - 16;
  _sheet = PickerPresenter::showSheet(engine(), this, content, std::min(natural, cap), 16);
}

void ArrangeEditPage::setOverride(const QString& key, std::optional<qint64> workId) {
  if (workId) {
    _overrides.insert(key, *workId);
  } else {
    _overrides.remove(key);
  }
  rebuild();
}

void ArrangeEditPage::rebuild() {
  _startValue->setText(CalendarManager::getDateChineseString(_start.year, _start.month, _start.day, false, false, true,
                                                             false));
  _endValue->setText(CalendarManager::getDateChineseString(_end.year, _end.month, _end.day, false, false, true, false));
  for (QVBoxLayout* layout : {_workRows, _dateRows})
    while (QLayoutItem* item = layout->takeAt(0)) {
      if (QWidget* w = item->widget()) w->deleteLater();
      delete item;
    }
  auto* workBox = new QWidget;
  auto* workLayout = new QVBoxLayout(workBox);
  workLayout->setContentsMargins(0, 0, 0, 0);
  workLayout->setSpacing(6);
  for (int i = 0; i < _works.size(); ++i) workLayout->addWidget(new ArrangeWorkRow(engine(), this, i, _works[i]));
  _workRows->addWidget(workBox);
  if (_overrides.isEmpty()) {
    // An event icon above the text.
    auto* emptyIcon = new QLabel;
    emptyIcon->setObjectName(QStringLiteral("arrange-no-dates-icon"));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyIcon->setPixmap(materialQIcon(QStringLiteral("event_outlined"), 22, scheme().onSurfaceVariant).pixmap(22, 22));
    _dateRows->addWidget(emptyIcon);
    auto* empty = new QLabel(QStringLiteral("未添加自定义日期"));
    empty->setObjectName(QStringLiteral("arrange-no-dates"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setFont(uiFont(13));
    empty->setMinimumHeight(28);
    empty->setStyleSheet(QStringLiteral("color: %1;").arg(scheme().onSurfaceVariant.name()));
    _dateRows->addWidget(empty);
  } else {
    for (auto it = _overrides.cbegin(); it != _overrides.cend(); ++it) {
      const WorkItem* work = nullptr;
      for (const WorkItem& w : _works)
        if (w.id == *it) {
          work = &w;
          break;
        }
      _dateRows->addWidget(new ArrangeDateRow(engine(), this, it.key(), work));
    }
  }
}

void ArrangeEditPage::close() {
  if (_closed) return;
  _closed = true;
  if (auto* nav = OvNavigator::of(this)) nav->pop();
}

void ArrangeEditPage::save() {
  if (_saving || _closed) return;
  auto& feedback = engine().get<AdaptiveOperationFeedback>();
  const QString name = _nameField->text().trimmed();
  if (name.isEmpty()) {
    feedback.error(this, QStringLiteral("排班名称不能为空"));
    return;
  }
  if (!hasValidDateRange()) {
    feedback.error(this, QStringLiteral("结束日期不能早于开始日期"));
    return;
  }
  pruneCustomDatesOutsideRange();
  auto& manager = engine().get<ArrangeManager>();
  QPointer<ArrangeEditPage> self(this);
  auto finished = [self](const QString& error) {
    if (!self) return;
    self->_saving = false;
    if (!error.isEmpty()) {
      self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("保存失败"));
      return;
    }
    self->close();
  };
  _saving = true;
  if (!_plan) {
    ArrangeItem plan;
    plan.name = name;
    plan.startYear = _start.year, plan.startMonth = _start.month, plan.startDay = _start.day;
    plan.endYear = _end.year, plan.endMonth = _end.month, plan.endDay = _end.day;
    plan.workList = _works;
    plan.dateWorkMap = _overrides;
    manager.create(plan, [finished](const ArrangeItem&, const QString& error) { finished(error); });
    return;
  }
  // The plan as it is held now (an upload or a change from another window may
  // have come in while the editor was open), with the fields edited here.
  std::optional<ArrangeItem> held = manager.getById(_plan->id);
  if (!held) {
    finished(QStringLiteral("the plan is gone"));
    return;
  }
  if (name != _plan->name) held->name = name;
  if (_start != Date{_plan->startYear, _plan->startMonth, _plan->startDay})
    held->startYear = _start.year, held->startMonth = _start.month, held->startDay = _start.day;
  if (_end != Date{_plan->endYear, _plan->endMonth, _plan->endDay})
    held->endYear = _end.year, held->endMonth = _end.month, held->endDay = _end.day;
  if (_works != _plan->workList) held->workList = _works;
  if (_overrides != _plan->dateWorkMap) held->dateWorkMap = _overrides;
  // Overrides outside the saved range go, whoever set them.
  const QString start = held->startKey();
  const QString end = held->endKey();
  for (auto it = held->dateWorkMap.begin(); it != held->dateWorkMap.end();)
    it = it.key() < start || it.key() > end ? held->dateWorkMap.erase(it) : std::next(it);
  manager.update(*held, finished);
}

void ArrangeEditPage::askDelete() {
  if (!_plan) return;
  QPointer<ArrangeEditPage> self(this);
  CommonDialog::confirmDelete(engine(), this, QStringLiteral("删除后，这个排班将不再显示在日历日期上。"),
                              QStringLiteral("删除排班"), [self](bool yes) {
                                if (!yes || !self || self->_closed) return;
                                self->engine().get<ArrangeManager>().remove(self->_plan->id, [self](const QString& error) {
                                  if (!self) return;
                                  if (!error.isEmpty()) {
                                    self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("删除失败"));
                                    return;
                                  }
                                  self->close();
                                });
                              });
}

void ArrangeEditPage::themeChanged() {
  const ColorScheme& s = scheme();
  // The section actions carry a plus, the save button its check mark.
  for (const char* name : {"arrange-new-work", "arrange-add-date"})
    if (auto* b = findChild<QPushButton*>(QString::fromLatin1(name))) b->setIcon(ovIconPixmap(OvIcon::plus, 16, s.primary));
  if (auto* b = findChild<QPushButton*>(QStringLiteral("arrange-save"))) b->setIcon(materialQIcon(QStringLiteral("check"), 18, s.onPrimary));
  for (QLabel* l : findChildren<QLabel*>()) {
    if (l->objectName() == QLatin1String("status") || l->objectName() == QLatin1String("pill")) continue;
    if (l->objectName() == QLatin1String("arrange-no-dates-icon")) {
      l->setPixmap(materialQIcon(QStringLiteral("event_outlined"), 22, s.onSurfaceVariant).pixmap(22, 22));
      continue;
    }
    l->setStyleSheet(QStringLiteral("color: %1;").arg(
        l->objectName() == QLatin1String("help") ? s.onSurfaceVariant.name() : s.onSurface.name()));
  }
  update();
}

void ArrangeEditPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), scheme().surface);
}
