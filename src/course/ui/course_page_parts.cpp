#include "course/ui/course_page_parts.h"

#include "common/ui/accessible_role.h"

#include "analytics/feature_tracking.h"

#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "calendar/event/event_store_ports.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_spinner.h"
#include "course/course_grid_geometry.h"
#include "course/ui/course_chips.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using colorops::at;

namespace {

// The dialog's card: as large as the page asked, within the window.
class CourseDialogFrame final : public QWidget {
 public:
  CourseDialogFrame(Engine& engine, QWidget* page, QSize requested) : _requested(requested) {
    auto* card = new OvDialogCard(engine, 20, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(page);
  }
  QSize sizeHint() const override { return _requested; }

 private:
  QSize _requested;
};

}  // namespace

void courseUsage(Engine& engine, const QString& action, const QString& scope, const QString& format) {
  const auto orNone = [](const QString& text) { return text.isEmpty() ? QStringLiteral("none") : text; };
  FeatureTracking::course(engine, action, orNone(format), orNone(scope));
}

void courseViewUsage(Engine& engine, const QString& action) { FeatureTracking::view(engine, QStringLiteral("course"), action); }

QDate courseLocalToday(Engine& engine) {
  const DateTime now = DateTime::now(engine.clock());
  return QDate(now.year(), now.month(), now.day());
}

OvModalDialog* openCourseDialog(Engine& engine, QWidget* context, QWidget* page, QSize requested,
                                std::function<void()> closed) {
  auto* frame = new CourseDialogFrame(engine, page, requested);
  auto* dialog = new OvModalDialog(engine, context, frame, [closed](std::optional<QVariant>) {
    if (closed) closed();
  });
  dialog->setBarrierColor(QColor(0, 0, 0, 71));
  dialog->setCardBounds(QMargins(24, 24, 24, 24), requested);
  dialog->open();
  return dialog;
}

CourseRebuildKeeper::CourseRebuildKeeper(QWidget* page) : _page(page) {
  QWidget* focused = QApplication::focusWidget();
  if (focused && page->isAncestorOf(focused) && !focused->objectName().isEmpty()) {
    _focus = focused->objectName();
    if (auto* chips = qobject_cast<CourseChips*>(focused)) _chip = chips->current();
    if (auto* control = qobject_cast<OvWidget*>(focused)) _keys = control->showFocusRing();
    else _keys = focused->property("ovKeyboardFocus").toBool();
  }
  for (QAbstractScrollArea* scroll : page->findChildren<QAbstractScrollArea*>())
    if (!scroll->objectName().isEmpty())
      _scrolls.append({scroll->objectName(), {scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value()}});
}

CourseRebuildKeeper::~CourseRebuildKeeper() {
  if (!_page) return;
  if (QLayout* layout = _page->layout()) layout->activate();
  const auto restoreScrolls = [page = _page, scrolls = _scrolls] {
    if (!page) return;
    for (const auto& [name, at] : scrolls)
      for (QAbstractScrollArea* scroll : page->findChildren<QAbstractScrollArea*>(name))
        if (scroll->parent()) {
          scroll->horizontalScrollBar()->setValue(at.first);
          scroll->verticalScrollBar()->setValue(at.second);
        }
  };
  restoreScrolls();
  // The new contents may take their heights on the next turn: once more then.
  if (!_scrolls.isEmpty()) QTimer::singleShot(0, _page, restoreScrolls);
  if (_focus.isEmpty()) return;
  QWidget* next = _page->findChild<QWidget*>(_focus);
  if (!next || next->hasFocus()) return;
  next->setFocus(_keys ? Qt::TabFocusReason : Qt::OtherFocusReason);
  if (auto* chips = qobject_cast<CourseChips*>(next)) chips->setCurrent(_chip);
}

void clearCourseLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->setParent(nullptr);
      w->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      clearCourseLayout(inner);
    }
    delete item;
  }
}

void clearCourseWidget(QWidget* widget) {
  if (QLayout* layout = widget->layout()) {
    clearCourseLayout(layout);
    delete layout;
  }
  for (QWidget* w : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    w->setParent(nullptr);
    w->deleteLater();
  }
}

void closeCourseDialog(QWidget* page) {
  if (auto* dialog = OvModalDialog::of(page)) dialog->closeWith(QVariant(true));
}

OvAppBarActionButton* courseToolbarIcon(Engine& engine, const QString& icon, const QString& tooltip,
                                        std::function<void()> action) {
  OvAppBarActionButton::Options options;
  options.buttonSize = 36;
  options.circle = false;
  options.iconSize = 20;
  options.backgroundColor = engine.get<ThemeProvider>().scheme().surfaceContainerLow;
  return OvAppBarActionButton::icon(engine, icon, std::move(action), tooltip, options);
}

void addCourseButtonSpinner(OvButton* button, int size, const QColor& color) {
  auto* spinner = new OvSpinner(size, color);
  spinner->setObjectName(QStringLiteral("course_button_spinner"));
  auto* inside = new QHBoxLayout(button);
  inside->setContentsMargins(12, 0, 0, 0);
  inside->addWidget(spinner, 0, Qt::AlignVCenter);
  inside->addStretch(1);
  button->setStyleSheet(button->styleSheet() + QStringLiteral("QPushButton { padding-left: %1px; }").arg(12 + size + 6));
}

QLabel* courseLabel(Engine& engine, const QString& text, double size, int weight, const QColor& color,
                    QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(engine.get<ThemeProvider>().font(size, weight));
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
  return label;
}

QHBoxLayout* coursePageHeader(Engine& engine, QWidget* page, const QString& title, QWidget* trailing,
                              std::function<void()> close, bool centredTitle) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(14, 12, 16, 8);
  row->setSpacing(10);
  auto* closeButton = OvAppBarActionButton::icon(engine, OvIcon::close, std::move(close), QStringLiteral("关闭"));
  closeButton->setObjectName(QStringLiteral("course_page_close"));
  // Tab goes along the header as it reads: the close button, then what trails it
  // (made before it by the page, so it goes behind the close button again).
  closeButton->setParent(page);
  if (trailing) {
    QWidget* holder = trailing->parentWidget();
    trailing->setParent(nullptr);
    trailing->setParent(holder ? holder : page);
  }
  auto* label = courseLabel(engine, title, 17, 700, engine.get<ThemeProvider>().scheme().onSurface, page);
  label->setObjectName(QStringLiteral("course_page_title"));
  if (!centredTitle) {
    row->addWidget(closeButton);
    row->addWidget(label, 1);
    if (trailing) row->addWidget(trailing);
    return row;
  }
  // Both sides take the width of the wider one, so that the title's cell is centred.
  const int side = std::max(closeButton->sizeHint().width(), trailing ? trailing->sizeHint().width() : 0);
  auto* leading = new QHBoxLayout;
  leading->setContentsMargins(0, 0, 0, 0);
  leading->addWidget(closeButton);
  leading->addStretch();
  auto* leadingBox = new QWidget(page);
  leadingBox->setLayout(leading);
  leadingBox->setFixedWidth(side);
  row->addWidget(leadingBox);
  label->setAlignment(Qt::AlignCenter);
  row->addWidget(label, 1);
  auto* trailingBox = new QWidget(page);
  auto* trailingRow = new QHBoxLayout(trailingBox);
  trailingRow->setContentsMargins(0, 0, 0, 0);
  trailingRow->addStretch();
  if (trailing) trailingRow->addWidget(trailing);
  trailingBox->setFixedWidth(side);
  row->addWidget(trailingBox);
  return row;
}

// ---------------------------------------------------------------------------

CourseSectionCard::CourseSectionCard(Engine& engine, const QString& key, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(key);
  _body = new QVBoxLayout(this);
  _body->setContentsMargins(16, 16, 16, 16);
  _body->setSpacing(10);
}

void CourseSectionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& s = scheme();
  if (_tint) {
    ovpaint::roundedRect(p, QRectF(rect()), 12, *_tint);
    return;
  }
  ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, OvPanelColors::tonalCard(s),
                       OvPanelColors::tonalCardBorder(s), 0.8);
}

// ---------------------------------------------------------------------------
// Welcome

namespace {

// One large tappable tile of the welcome.
class WelcomeTile final : public OvWidget {
 public:
  WelcomeTile(Engine& engine, QString icon, QString title, QString subtitle, bool emphasized,
              std::function<void()> onTap)
      : OvWidget(engine),
        _icon(std::move(icon)),
        _title(std::move(title)),
        _subtitle(std::move(subtitle)),
        _emphasized(emphasized),
        _onTap(std::move(onTap)) {
    setFixedHeight(70);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(_title);
    setAccessibleDescription(_subtitle);
    setAccessibleRole(this, QAccessible::Button, [this] {
      if (_onTap) _onTap();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& s = scheme();
    const QColor fill = _emphasized ? s.primary : s.surfaceContainerLow;
    ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, fill,
                         _emphasized ? QColor() : s.outlineVariant, _emphasized ? 0 : 1);
    const QRectF box(16, 13, 44, 44);
    ovpaint::roundedRect(p, box, 13, _emphasized ? at(s.onPrimary, 0.16) : at(s.primaryContainer, 0.72));
    paintMaterialIcon(p, _icon, box, 24, _emphasized ? s.onPrimary : s.primary);
    const double left = box.right() + 13;
    const double width = this->width() - left - 40;
    p.setPen(_emphasized ? s.onPrimary : s.onSurface);
    const QFont title = uiFont(15, 800);
    p.setFont(title);
    p.drawText(QRectF(left, 14, width, 22), Qt::AlignLeft | Qt::AlignVCenter, ovpaint::elided(title, _title, width));
    p.setPen(colorops::readableOn(_emphasized ? at(s.onPrimary, 0.82) : s.onSurfaceVariant, colorops::opaque(fill)));
    const QFont sub = uiFont(12);
    p.setFont(sub);
    p.drawText(QRectF(left, 38, width, 18), Qt::AlignLeft | Qt::AlignVCenter, ovpaint::elided(sub, _subtitle, width));
    paintMaterialIcon(p, QStringLiteral("chevron_right"), QRectF(this->width() - 36, 23, 24, 24), 22,
                      _emphasized ? at(s.onPrimary, 0.86) : s.onSurfaceVariant);
    if (showFocusRing())
      ovpaint::roundedRect(p, QRectF(rect()).adjusted(1, 1, -1, -1), 18, QColor(), _emphasized ? s.onPrimary : s.primary, 2);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && _onTap) return _onTap();
    OvWidget::keyPressEvent(e);
  }

 private:
  QString _icon, _title, _subtitle;
  bool _emphasized;
  std::function<void()> _onTap;
};

// The 82 × 82 tile with the school icon.
class WelcomeBadge final : public OvWidget {
 public:
  explicit WelcomeBadge(Engine& engine) : OvWidget(engine) { setFixedSize(82, 82); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ovpaint::roundedRect(p, QRectF(rect()), 27, at(scheme().primary, 0.10));
    paintMaterialIcon(p, QStringLiteral("school_outlined"), QRectF(rect()), 40, scheme().primary);
  }
};

}  // namespace

CourseEmptyWelcome::CourseEmptyWelcome(Engine& engine, Actions actions, QWidget* parent)
    : OvWidget(engine, parent), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("course_empty_welcome"));
  build();
}

void CourseEmptyWelcome::themeChanged() { build(); }

void CourseEmptyWelcome::build() {
  clearCourseWidget(this);
  const auto& s = scheme();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  auto* title = courseLabel(engine(), QStringLiteral("课程表"), 20, 700, s.onSurface, this);
  outer->addWidget(title);
  outer->addStretch(1);
  auto* column = new QWidget(this);
  column->setMaximumWidth(420);
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(new WelcomeBadge(engine()), 0, Qt::AlignHCenter);
  col->addSpacing(20);
  auto* heading = courseLabel(engine(), QStringLiteral("开始你的第一张课程表"), 22, 700, s.onSurface, column);
  heading->setAlignment(Qt::AlignCenter);
  col->addWidget(heading);
  col->addSpacing(8);
  auto* text = courseLabel(engine(), QStringLiteral("选择课程表图片，也可以导入文件或手动创建。识别后仍可调整节次、教室和单双周。"),
                           14, 400, s.onSurfaceVariant, column);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  col->addWidget(text);
  if (_actions.image) {
    col->addSpacing(24);
    auto* tile = new WelcomeTile(engine(), QStringLiteral("photo_library_outlined"), QStringLiteral("从图片识别"),
                                 QStringLiteral("选择已有课程表图片并自动识别"), true, _actions.image);
    tile->setObjectName(QStringLiteral("course_empty_image_import_action"));
    col->addWidget(tile);
  }
  if (_actions.file) {
    col->addSpacing(12);
    auto* tile = new WelcomeTile(engine(), QStringLiteral("table_chart_outlined"), QStringLiteral("从文件导入"),
                                 QStringLiteral("导入由Oruvelia导出的 Excel 或 CSV 文件"), false, _actions.file);
    tile->setObjectName(QStringLiteral("course_empty_file_import_action"));
    col->addWidget(tile);
  }
  col->addSpacing(_actions.image || _actions.file ? 10 : 24);
  auto* create = new OvButton(engine(), _actions.image || _actions.file ? OvButton::Kind::text : OvButton::Kind::filled,
                              QStringLiteral("手动创建学期"), column);
  create->setIcon(QIcon(ovIconPixmap(QStringLiteral("add"), 20,
                                     _actions.image || _actions.file ? s.primary : s.onPrimary)));
  create->setObjectName(QStringLiteral("course_empty_create_timetable_action"));
  connect(create, &QPushButton::clicked, this, [this] {
    if (_actions.createTerm) _actions.createTerm();
  });
  col->addWidget(create, 0, Qt::AlignHCenter);
  // As wide as the page allows up to 420, centred: the tiles' lines are not cut where there is room.
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  centre->addWidget(column, 1000);
  centre->addStretch(1);
  outer->addLayout(centre);
  outer->addStretch(1);
}

// ---------------------------------------------------------------------------
// Side panel

namespace {
constexpr double kPad = 16;
constexpr double kRowHeight = 52;
}  // namespace

CourseSidebar::CourseSidebar(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("course_desktop_sidebar"));
  setCursor(Qt::PointingHandCursor);
}

void CourseSidebar::setContent(QList<CourseOccurrence> lessons, QList<CourseEntity> courses, const DateTime& now,
                               bool teacher, bool location, bool notes) {
  _lessons = std::move(lessons);
  _courses = std::move(courses);
  _now = now;
  _teacher = teacher;
  _location = location;
  _notes = notes;
  _next = CourseGrid::nextLessonIndex(_lessons, now);
  updateGeometry();
  update();
}

double CourseSidebar::listTop() const {
  const double cardHeight = _next >= 0 ? (_notes && !_lessons[_next].course.notes.isEmpty() ? 112 : 96) : 20;
  return kPad + 22 + 10 + cardHeight + 22 + 22 + 8;
}

QSize CourseSidebar::sizeHint() const { return QSize(284, int(listTop() + _courses.size() * kRowHeight + kPad)); }

QRectF CourseSidebar::courseRowRect(int i) const {
  return QRectF(kPad, listTop() + i * kRowHeight, width() - 2 * kPad, kRowHeight);
}

void CourseSidebar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& s = scheme();
  p.fillRect(rect(), ImageThemeMaterial::desktopSidebarSurface(
                        this, s.surfaceContainerLowest.isValid() ? s.surfaceContainerLowest : s.surface));
  p.fillRect(QRectF(0, 0, 1, height()), s.outlineVariant);
  const double w = width() - 2 * kPad;
  double y = kPad;
  const QFont titleFont = uiFont(14, 800);
  p.setFont(titleFont);
  p.setPen(s.onSurface);
  p.drawText(QRectF(kPad, y, w, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("下一节课"));
  y += 32;
  _cardRect = {};
  if (_next >= 0) {
    const auto& lesson = _lessons[_next];
    const QColor color = QColor::fromRgba(lesson.course.colorValue());
    const QString detail = CourseGrid::nextLessonDetail(lesson, _teacher, _location, _notes);
    const double h = detail.contains(u'\n') ? 112 : 96;
    _cardRect = QRectF(kPad, y, w, h);
    ovpaint::roundedRect(p, _cardRect, 14, at(color, 0.12));
    const QRectF inner = _cardRect.adjusted(14, 14, -14, -14);
    p.setPen(color);
    p.setFont(uiFont(11, 700));
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
               CourseGrid::nextLessonStatus(lesson, _now));
    const QFont nameFont = uiFont(16, 800);
    p.setFont(nameFont);
    p.setPen(s.onSurface);
    p.drawText(QRectF(inner.left(), inner.top() + 21, inner.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
               ovpaint::elided(nameFont, lesson.course.name, inner.width()));
    const QFont small = uiFont(12);
    p.setFont(small);
    p.setPen(s.onSurfaceVariant);
    const QStringList lines = detail.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
      p.drawText(QRectF(inner.left(), inner.top() + 48 + i * 17, inner.width(), 17), Qt::AlignLeft | Qt::AlignVCenter,
                 ovpaint::elided(small, lines[i], inner.width()));
    y += h;
  } else {
    p.setFont(uiFont(13));
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(kPad, y, w, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("未来 7 天暂无课程"));
    y += 20;
  }
  y += 22;
  p.setFont(titleFont);
  p.setPen(s.onSurface);
  p.drawText(QRectF(kPad, y, w, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("课程管理"));
  p.setFont(engine().get<ThemeProvider>().font(engine().get<ThemeProvider>().theme().labelSmall));
  p.setPen(s.onSurfaceVariant);
  p.drawText(QRectF(kPad, y, w, 22), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("%1 门").arg(_courses.size()));
  for (int i = 0; i < _courses.size(); ++i) {
    const auto& c = _courses[i];
    const QRectF row = courseRowRect(i);
    if (row.top() > height()) break;
    ovpaint::roundedRect(p, QRectF(row.left(), row.center().y() - 16, 10, 32), 6, QColor::fromRgba(c.colorValue()));
    const double textLeft = row.left() + 22;
    const double textWidth = row.width() - 22 - 24;
    const QFont name = uiFont(14, 500);
    p.setFont(name);
    p.setPen(s.onSurface);
    p.drawText(QRectF(textLeft, row.top() + 7, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               ovpaint::elided(name, c.name, textWidth));
    QString subtitle = QStringLiteral("%1 个时段").arg(c.meetings.size());
    if (_teacher && !c.teacher.isEmpty()) subtitle += QStringLiteral(" · ") + c.teacher;
    const QFont small = uiFont(12);
    p.setFont(small);
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(textLeft, row.top() + 27, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               ovpaint::elided(small, subtitle, textWidth));
    paintMaterialIcon(p, QStringLiteral("chevron_right"), QRectF(row.right() - 20, row.center().y() - 9, 18, 18), 18,
                      s.onSurfaceVariant);
  }
}

void CourseSidebar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPointF pos = e->position();
  if (_next >= 0 && _cardRect.contains(pos)) return Q_EMIT lessonClicked(_lessons[_next]);
  for (int i = 0; i < _courses.size(); ++i)
    if (courseRowRect(i).contains(pos)) return Q_EMIT courseClicked(_courses[i]);
}

// ---------------------------------------------------------------------------
// Term list

namespace {

// A row of the term list: a round badge with its icon, the title, the subtitle,
// and a check with the selected tint on the chosen term.
class CourseTermRow final : public QAbstractButton {
 public:
  CourseTermRow(Engine& engine, CourseTermChoice choice, QWidget* parent)
      : QAbstractButton(parent), _engine(engine), _choice(std::move(choice)) {
    setObjectName(_choice.key);
    setFixedHeight(60);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(_choice.title);
    setAccessibleName(_choice.subtitle.isEmpty() ? _choice.title : _choice.title + QStringLiteral(", ") + _choice.subtitle);
    setCheckable(_choice.selected);
    setChecked(_choice.selected);
    ovpaint::trackKeyboardFocus(this);
  }
  [[nodiscard]] const CourseTermChoice& choice() const { return _choice; }
  [[nodiscard]] QSize sizeHint() const override { return {300, 60}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& s = _engine.get<ThemeProvider>().scheme();
    const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
    if (_choice.selected) ovpaint::roundedRect(p, box, 12, at(s.primaryContainer, 0.4));
    else if (underMouse()) ovpaint::roundedRect(p, box, 12, at(s.onSurface, 0.04));
    const QRectF badge(10, 12, 36, 36);
    ovpaint::roundedRect(p, badge, 18, at(s.primaryContainer, 0.8));
    paintMaterialIcon(p, _choice.icon, badge, 20, s.primary);
    const double left = badge.right() + 12, w = width() - left - 40;
    p.setPen(s.onSurface);
    const QFont title = _engine.get<ThemeProvider>().font(14, 600);
    p.setFont(title);
    const bool two = !_choice.subtitle.isEmpty();
    p.drawText(QRectF(left, two ? 10 : 20, w, 20), Qt::AlignLeft | Qt::AlignVCenter, ovpaint::elided(title, _choice.title, w));
    if (two) {
      p.setPen(s.onSurfaceVariant);
      const QFont sub = _engine.get<ThemeProvider>().font(12);
      p.setFont(sub);
      p.drawText(QRectF(left, 31, w, 18), Qt::AlignLeft | Qt::AlignVCenter, ovpaint::elided(sub, _choice.subtitle, w));
    }
    if (_choice.selected) paintOvIcon(p, OvIcon::check, QRectF(width() - 34, 19, 22, 22), s.primary);
    ovpaint::focusMark(p, *this, box, 12, s.primary);
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  Engine& _engine;
  CourseTermChoice _choice;
};

}  // namespace

OvModalDialog* showCourseTermList(Engine& engine, QWidget* context, const QString& title,
                                  const QList<CourseTermChoice>& rows,
                                  std::function<void(std::optional<QString>)> done) {
  const auto& s = engine.get<ThemeProvider>().scheme();
  // The title is the list's first line: title and rows scroll together, and the
  // whole of it stays within 0.72 of the window's height.
  auto* list = new QWidget;
  auto* box = new QVBoxLayout(list);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  box->addWidget(courseLabel(engine, title, 18, 800, s.onSurface, list));
  box->addSpacing(10);
  QList<CourseTermRow*> buttons;
  for (const CourseTermChoice& choice : rows) {
    if (choice.dividerBefore) {
      auto* divider = new QWidget(list);
      divider->setFixedHeight(1);
      divider->setStyleSheet(QStringLiteral("background: %1;").arg(s.outlineVariant.name()));
      box->addSpacing(6);
      box->addWidget(divider);
      box->addSpacing(6);
    }
    auto* row = new CourseTermRow(engine, choice, list);
    box->addWidget(row);
    buttons << row;
  }
  box->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("course_term_list"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  styleOvScrollBars(engine, scroll);
  scroll->setWidget(list);
  const int windowHeight = context->window()->height();
  scroll->setMaximumHeight(int(windowHeight * 0.72));
  auto* dialog = CommonDialog::show(engine, context, scroll,
                                    {.titlePadding = 0, .width = 460, .height = std::min(520, windowHeight - 64)},
                                    [done = std::move(done)](std::optional<QVariant> answer) {
                                      if (done) done(answer ? std::optional<QString>(answer->toString()) : std::nullopt);
                                    });
  QPointer<OvModalDialog> d(dialog);
  for (CourseTermRow* row : buttons)
    QObject::connect(row, &QAbstractButton::clicked, dialog, [d, value = row->choice().value] {
      // On a later turn: the row goes with the dialog.
      QTimer::singleShot(0, d, [d, value] {
        if (d) d->closeWith(QVariant(value));
      });
    });
  // The keys start on the chosen term.
  for (CourseTermRow* row : buttons)
    if (row->choice().selected) {
      row->setFocus(Qt::OtherFocusReason);
      break;
    }
  return dialog;
}
