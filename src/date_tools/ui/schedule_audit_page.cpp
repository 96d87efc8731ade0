#include "date_tools/ui/schedule_audit_page.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_manager.h"
#include "calendar/month_view/event.h"
#include "calendar/ui/popup_event_info.h"
#include "common/ov_selector_style.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/key_press.h"
#include "common/ui/material_icon.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_progress_ring.h"
#include "common/ui/ov_tween.h"
#include "date_tools/schedule_audit_rules.h"
#include "engine/engine.h"
#include "picker/ui/date_picker_service.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

constexpr int kAuditCardBatch = 24;  // cards built per step as the list scrolls
// A candidate row: its check box, its calendar badge and the gaps after each; the
// dividers between rows start where the rows' text does.
constexpr int kCandidateCheck = 28;
constexpr int kCandidateBadge = 30;
constexpr int kCandidateGap = 10;
constexpr int kCandidateTextIndent = kCandidateCheck + kCandidateGap + kCandidateBadge + kCandidateGap;

QColor auditAlpha(QColor c, double opacity) {
  c.setAlphaF(float(opacity));
  return c;
}

// The tertiary colour (secondary when none), darkened toward the text colour
// where it is too pale to read on the surface (presets derive it from a light secondary).
QColor auditTertiary(const ColorScheme& s) {
  const QColor base = s.tertiary.isValid() ? s.tertiary : s.secondary;
  QColor c = base;
  for (int step = 1; step <= 10 && colorops::contrast(c, s.surface) < 3; ++step)
    c = colorops::mix(base, s.onSurface, step / 10.0);
  return c;
}
QColor auditGreen(const ColorScheme& s) { return s.isDark() ? QColor(0x81C784) : QColor(0x2E7D32); }

QLabel* auditLabel(OvWidget* owner, const QString& text, double size, int weight, const QColor& color) {
  auto* label = new QLabel(text);
  label->setFont(owner->uiFont(size, weight));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  return label;
}

// A label cut with an ellipsis to its width.
class AuditElidedLabel final : public OvWidget {
 public:
  AuditElidedLabel(Engine& engine, QString text, double size, int weight, QColor color)
      : OvWidget(engine), _text(std::move(text)), _size(size), _weight(weight), _color(std::move(color)) {
    setMinimumWidth(20);
    setFixedHeight(int(size * 1.5));
  }
  QSize sizeHint() const override {
    return {QFontMetrics(uiFont(_size, _weight)).horizontalAdvance(_text) + 2, int(_size * 1.5)};
  }
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(uiFont(_size, _weight));
    p.setPen(_color);
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(_text, Qt::ElideRight, width()));
  }

 private:
  QString _text;
  double _size;
  int _weight;
  QColor _color;
};

// A small pill of text in one colour (the badges of candidates and groups).
class AuditStatusBadge final : public OvWidget {
 public:
  AuditStatusBadge(Engine& engine, QString text, QColor color)
      : OvWidget(engine), _text(std::move(text)), _color(std::move(color)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(_text);
  }
  QSize sizeHint() const override {
    return {QFontMetrics(uiFont(11, 600)).horizontalAdvance(_text) + 16, 20};
  }
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(auditAlpha(_color, 0.11));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setFont(uiFont(11, 600));
    p.setPen(_color);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
  QColor _color;
};

// A bordered card with rounded corners around its layout.
class AuditCard final : public OvWidget {
 public:
  explicit AuditCard(Engine& engine) : OvWidget(engine) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(scheme().outlineVariant, 1));
    p.setBrush(scheme().surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }
};

// A hairline divider.
class AuditDivider final : public OvWidget {
 public:
  explicit AuditDivider(Engine& engine, int indent = 0) : OvWidget(engine), _indent(indent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect().adjusted(_indent, 0, 0, 0), scheme().outlineVariant);
  }

 private:
  int _indent;
};

// The check box of a candidate: a checkable button, so that screen readers
// tell its state.
class AuditCheckBox final : public QAbstractButton {
 public:
  AuditCheckBox(Engine& engine, const QString& name) : _themes(engine.get<ThemeProvider>()) {
    setCheckable(true);
    setFixedSize(kCandidateCheck, kCandidateCheck);
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _themes.scheme();
    const QRectF box(6, 6, 16, 16);
    QColor accent = isEnabled() ? s.primary : auditAlpha(s.onSurface, 0.38);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(accent);
      p.drawRoundedRect(box, 4, 4);
      paintOvIcon(p, OvIcon::check, box.adjusted(1, 1, -1, -1), isEnabled() ? s.onPrimary : s.surface);
    } else {
      p.setPen(QPen(isEnabled() ? s.onSurfaceVariant : auditAlpha(s.onSurface, 0.38), 1.6));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box.adjusted(0.8, 0.8, -0.8, -0.8), 3, 3);
    }
  }

 private:
  ThemeProvider& _themes;
};

// A row that opens something when clicked, or by Return or Space once Tab
// stops on it; a screen reader hears a button named `name`.
class AuditClickRow : public OvWidget {
 public:
  AuditClickRow(Engine& engine, const QString& name, std::function<void()> onTap)
      : OvWidget(engine), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(name);
    pressWithKeys(this, [this] { tap(); });
    ovpaint::trackKeyboardFocus(this);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) p.fillRect(rect(), auditAlpha(scheme().onSurface, 0.04));
    ovpaint::focusMark(p, *this, QRectF(rect()), 8, scheme().primary);
  }

 private:
  void tap() {
    if (_onTap) _onTap();
  }
  std::function<void()> _onTap;
};

// The overlapping members of a conflict group as bars along its span.
class AuditConflictTimeline final : public OvWidget {
 public:
  AuditConflictTimeline(Engine& engine, ScheduleConflictGroup group,
                        std::function<QColor(const ScheduleAuditOccurrence&)> color)
      : OvWidget(engine), _group(std::move(group)), _color(std::move(color)) {
    setFixedHeight(kHeader + 5 + 30 * int(_group.occurrences.size()));
  }

 protected:
  static constexpr int kHeader = 16;
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(uiFont(11));
    p.setPen(scheme().onSurfaceVariant);
    const auto clock = [](const DateTime& t) {
      return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
    };
    p.drawText(QRect(0, 0, width(), kHeader), Qt::AlignLeft | Qt::AlignVCenter, clock(_group.start()));
    p.drawText(QRect(0, 0, width(), kHeader), Qt::AlignRight | Qt::AlignVCenter, clock(_group.end()));
    const QList<QRectF> bars = conflictTimelineBars(_group, width());
    for (qsizetype i = 0; i < bars.size(); ++i) {
      const auto& o = _group.occurrences[i];
      const QRectF bar = bars[i].translated(0, kHeader + 5);
      const QColor c = _color(o);
      p.setPen(QPen(auditAlpha(c, 0.35), 1));
      p.setBrush(auditAlpha(c, 0.16));
      p.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
      p.setFont(uiFont(12, 600));
      p.setPen(c);
      const QString title = o.event->title.trimmed().isEmpty() ? QStringLiteral("无标题") : o.event->title;
      const QRectF text = bar.adjusted(8, 0, -6, 0);
      p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                 p.fontMetrics().elidedText(title, Qt::ElideRight, int(std::max(0.0, text.width()))));
    }
  }

 private:
  ScheduleConflictGroup _group;
  std::function<QColor(const ScheduleAuditOccurrence&)> _color;
};

// The block shown in place of results: icon in a tinted circle, title, message
// and an optional outlined action.
class AuditEmptyState final : public OvWidget {
 public:
  AuditEmptyState(Engine& engine, const QString& icon, const QString& title, const QString& message,
                  std::optional<QColor> accent, const QString& actionLabel = {}, std::function<void()> action = {})
      : OvWidget(engine), _icon(icon), _accent(accent.value_or(scheme().primary)) {
    setObjectName(QStringLiteral("audit-empty-state"));
    setProperty("iconName", icon);  // the symbol in its circle, for who looks at the state
    setMaximumWidth(460);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(28, 28 + 64, 28, 24);
    col->setSpacing(8);
    auto* t = auditLabel(this, title, 16, 600, scheme().onSurface);
    t->setAlignment(Qt::AlignCenter);
    t->setObjectName(QStringLiteral("audit-empty-title"));
    col->addWidget(t);
    auto* m = auditLabel(this, message, 13, 400, scheme().onSurfaceVariant);
    m->setAlignment(Qt::AlignCenter);
    m->setWordWrap(true);
    col->addWidget(m);
    if (!actionLabel.isEmpty() && action) {
      auto* button = new OvButton(engine, OvButton::Kind::outlined, actionLabel);
      button->setObjectName(QStringLiteral("audit-empty-action"));
      QObject::connect(button, &QPushButton::clicked, this, [action] { action(); });
      col->addSpacing(6);
      col->addWidget(button, 0, Qt::AlignHCenter);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(2, 2, -2, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(auditAlpha(scheme().shadow, 0.05));
    p.drawRoundedRect(card.translated(0, 1.5), 18, 18);
    p.setPen(QPen(scheme().outlineVariant, 1));
    p.setBrush(scheme().surface);
    p.drawRoundedRect(card, 18, 18);
    const QRectF circle(width() / 2.0 - 26, 26, 52, 52);
    p.setPen(Qt::NoPen);
    p.setBrush(auditAlpha(_accent, 0.1));
    p.drawEllipse(circle);
    if (!paintMaterialIcon(p, _icon, circle, 26, _accent)) paintOvIcon(p, OvIcon::error, circle.adjusted(13, 13, -13, -13), _accent);
  }

 private:
  QString _icon;
  QColor _accent;
};

// The two result tabs, each with its count in a pill.
class AuditTabSelector final : public OvWidget {
 public:
  // `from`: the tab chosen before, from which the selection slides to `tab`.
  AuditTabSelector(Engine& engine, AuditTab tab, std::optional<AuditTab> from, int duplicates, int conflicts,
                   std::function<void(AuditTab)> onTap)
      : OvWidget(engine), _tab(tab), _counts{duplicates, conflicts}, _onTap(std::move(onTap)),
        _slide(this, [this] { update(); }, ovEaseOutCubic()) {
    setObjectName(QStringLiteral("audit-tabs"));
    setFixedSize(260, 34);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("疑似重复 %1，时间冲突 %2").arg(duplicates).arg(conflicts));
    _slide.jumpTo(int(from.value_or(tab)));
    _slide.animateTo(int(tab), OvSelectorStyle::duration(themes().animationsEnabled()));
  }
  // Where the selection stands: 0 on the first segment, 1 on the second.
  [[nodiscard]] double selectionPosition() const { return _slide.value(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(OvSelectorStyle::trackBorder(s), 1));
    p.setBrush(OvSelectorStyle::track(s));
    p.drawRoundedRect(track, 9, 9);
    const double half = width() / 2.0;
    static const QString labels[] = {QStringLiteral("疑似重复"), QStringLiteral("时间冲突")};
    p.setPen(QPen(OvSelectorStyle::selectionBorder(s), 1));
    p.setBrush(OvSelectorStyle::selection(s));
    p.drawRoundedRect(QRectF(_slide.value() * half + 2, 2, half - 4, height() - 4), 7, 7);
    for (int i = 0; i < 2; ++i) {
      const QRectF seg(i * half + 2, 2, half - 4, height() - 4);
      const bool on = int(_tab) == i;
      const QFont font = uiFont(13, on ? 600 : 400);
      const QString count = QString::number(_counts[i]);
      const QFontMetricsF fm(font);
      const QFontMetricsF small(uiFont(11, 600));
      const double pillW = std::max(18.0, small.horizontalAdvance(count) + 10);
      const double total = fm.horizontalAdvance(labels[i]) + 6 + pillW;
      const double x = seg.center().x() - total / 2;
      const QColor fg = on ? OvSelectorStyle::foreground(s, OvSelectorStyle::selection(s)) : s.onSurfaceVariant;
      p.setFont(font);
      p.setPen(fg);
      p.drawText(QRectF(x, seg.top(), total, seg.height()), Qt::AlignVCenter | Qt::AlignLeft, labels[i]);
      const QRectF pill(x + total - pillW, seg.center().y() - 9, pillW, 18);
      p.setPen(Qt::NoPen);
      p.setBrush(auditAlpha(fg, 0.12));
      p.drawRoundedRect(pill, 9, 9);
      p.setFont(uiFont(11, 600));
      p.setPen(fg);
      p.drawText(pill, Qt::AlignCenter, count);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const AuditTab hit = e->position().x() < width() / 2.0 ? AuditTab::duplicates : AuditTab::conflicts;
    if (hit != _tab && _onTap) _onTap(hit);
  }

 private:
  AuditTab _tab;
  int _counts[2];
  std::function<void(AuditTab)> _onTap;
  OvTween _slide;
};

// A 2-pixel bar of indeterminate progress.
class AuditProgressBar final : public OvWidget {
 public:
  explicit AuditProgressBar(Engine& engine) : OvWidget(engine) {
    setFixedHeight(2);
    _timer.setInterval(16);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] {
      _phase = (_phase + 1) % 90;
      update();
    });
    _timer.start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), auditAlpha(scheme().primary, 0.18));
    const double w = width() * 0.35;
    const double x = (width() + w) * (_phase / 90.0) - w;
    p.fillRect(QRectF(x, 0, w, height()), scheme().primary);
  }

 private:
  QTimer _timer;
  int _phase = 0;
};

// The confirmation before a bulk deletion.
QWidget* auditConfirmationPanel(Engine& engine, int count, int recurring, int series,
                                const AuditRange& range, bool canManageSeries) {
  auto* card = new OvDialogCard(engine, 16);
  card->setObjectName(QStringLiteral("audit-confirm-panel"));
  card->setMinimumWidth(500);
  card->setMaximumWidth(500);
  auto& themes = engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(24, 22, 24, 20);
  col->setSpacing(12);
  const auto label = [&](const QString& text, double size, int weight, const QColor& color) {
    auto* l = new QLabel(text);
    l->setFont(themes.font(size, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setWordWrap(true);
    return l;
  };
  col->addWidget(label(QStringLiteral("确认删除重复日程"), 18, 600, s.onSurface));
  auto* statement = label(ScheduleAuditText::deleteStatement(count, recurring, series), 14, 400, s.onSurface);
  statement->setObjectName(QStringLiteral("audit-confirm-statement"));
  col->addWidget(statement);
  // A rounded box tinted from the text colour: the container roles of these themes
  // equal the card's surface and would leave it invisible.
  auto* info = new QWidget;
  info->setObjectName(QStringLiteral("audit-confirm-info"));
  info->setAttribute(Qt::WA_StyledBackground);
  info->setStyleSheet(QStringLiteral("#audit-confirm-info { background: %1; border-radius: 10px; }")
                          .arg(colorops::css(colorops::at(s.onSurfaceVariant, s.isDark() ? 0.14 : 0.08))));
  auto* infoRow = new QHBoxLayout(info);
  infoRow->setContentsMargins(12, 10, 12, 10);
  auto* icon = new QLabel;
  icon->setPixmap(ovIconPixmap(OvIcon::info, 16, s.onSurfaceVariant));
  infoRow->addWidget(icon, 0, Qt::AlignTop);
  auto* scope = label(ScheduleAuditText::deleteScope(range), 13, 400, s.onSurfaceVariant);
  scope->setObjectName(QStringLiteral("audit-confirm-scope"));
  infoRow->addWidget(scope, 1);
  col->addWidget(info);
  if (canManageSeries) {
    auto* manage = new OvButton(engine, OvButton::Kind::text, QStringLiteral("管理整个循环系列"));
    manage->setObjectName(QStringLiteral("audit-confirm-manage"));
    QObject::connect(manage, &QPushButton::clicked, card, [card] {
      if (auto* dialog = OvModalDialog::of(card)) dialog->closeWith(QVariant(int(AuditDeleteDecision::manageSeries)));
    });
    col->addWidget(manage, 0, Qt::AlignHCenter);
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* cancel = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("取消"));
  auto* confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("删除选中的实例"));
  confirm->setObjectName(QStringLiteral("audit-confirm-delete"));
  confirm->setColors(s.error, s.onError);
  QObject::connect(cancel, &QPushButton::clicked, card, [card] {
    if (auto* dialog = OvModalDialog::of(card)) dialog->closeWith(std::nullopt);
  });
  QObject::connect(confirm, &QPushButton::clicked, card, [card] {
    if (auto* dialog = OvModalDialog::of(card)) dialog->closeWith(QVariant(int(AuditDeleteDecision::deleteSelected)));
  });
  row->addWidget(cancel, 1);
  row->addWidget(confirm, 2);
  col->addLayout(row);
  return card;
}

// Our own range picker: two day buttons over the help text.
class AuditRangePickerCard final : public OvWidget {
 public:
  AuditRangePickerCard(Engine& engine, AuditRange initial, std::function<void(std::optional<AuditRange>)> done)
      : OvWidget(engine), _range(initial), _done(std::move(done)) {
    setObjectName(QStringLiteral("audit-range-picker"));
    setMinimumWidth(360);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 20);
    col->setSpacing(12);
    col->addWidget(auditLabel(this, QStringLiteral("选择检查范围（最多一年）"), 15, 600, scheme().onSurface));
    auto* row = new QHBoxLayout;
    _start = new OvButton(engine, OvButton::Kind::tonal, {});
    _end = new OvButton(engine, OvButton::Kind::tonal, {});
    row->addWidget(_start, 1);
    row->addWidget(auditLabel(this, QStringLiteral("—"), 14, 400, scheme().onSurfaceVariant));
    row->addWidget(_end, 1);
    col->addLayout(row);
    QObject::connect(_start, &QPushButton::clicked, this, [this] { pick(true); });
    QObject::connect(_end, &QPushButton::clicked, this, [this] { pick(false); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
    auto* ok = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    QObject::connect(ok, &QPushButton::clicked, this, [this] { finish(_range); });
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    col->addLayout(buttons);
    relabel();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme().surface);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
  }

 private:
  void relabel() {
    const auto text = [](const DateTime& d) { return QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day()); };
    _start->setText(text(_range.start));
    _end->setText(text(_range.end));
  }
  void pick(bool start) {
    QPointer<AuditRangePickerCard> self(this);
    DatePickerService::showSolar(engine(), this, start ? _range.start : _range.end, [self, start](int y, int m, int d) {
      if (!self) return;
      if (y < 1900 || y > 2100) return;
      (start ? self->_range.start : self->_range.end) = DateTime::local(y, m, d);
      self->relabel();
    });
  }
  void finish(std::optional<AuditRange> range) {
    if (auto* dialog = OvModalDialog::of(this)) dialog->closeWith(std::nullopt);
    if (auto done = std::exchange(_done, {})) done(range);
  }

  AuditRange _range;
  std::function<void(std::optional<AuditRange>)> _done;
  OvButton* _start = nullptr;
  OvButton* _end = nullptr;
};

QString auditClockText(const DateTime& t) {
  return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

}  // namespace

// --- the page and its state ---

ScheduleAuditPage::ScheduleAuditPage(Engine& engine, EventManager& events, TodoManager* todos, QWidget* parent)
    : OvWidget(engine, parent), _events(events), _todos(todos) {
  setObjectName(QStringLiteral("schedule-audit-page"));
  _range = ScheduleAuditRun::rangeForPreset(_preset, DateTime::now(engine.clock()));
  _refreshTimer.setSingleShot(true);
  _refreshTimer.setInterval(180);
  connect(&_refreshTimer, &QTimer::timeout, this, [this] { runAudit(false); });
  connect(&_events, &EventManager::changeCounterChanged, this, [this] { onEventsChanged(); });
  _root = new QVBoxLayout(this);
  _root->setContentsMargins(0, 0, 0, 0);
  _root->setSpacing(0);
  rebuild();
  // The first run after the first frame: the progress state shows first.
  QTimer::singleShot(0, this, [this] { runAudit(false); });
}

ScheduleAuditPage::~ScheduleAuditPage() { _closed = true; }

OvModalDialog* ScheduleAuditPage::show(Engine& engine, QWidget* context, EventManager& events, TodoManager* todos,
                                       std::function<void()> closed) {
  auto* page = new ScheduleAuditPage(engine, events, todos);
  auto* dialog = new OvModalDialog(engine, context, page, [closed](std::optional<QVariant>) {
    if (closed) closed();
  });
  dialog->setObjectName(QStringLiteral("schedule_audit_dialog"));
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  dialog->setBarrierColor(auditAlpha(s.scrim.isValid() ? s.scrim : QColor(Qt::black), 0.42));
  dialog->setCardBounds(QMargins(32, 32, 32, 32), QSize(800, 660));
  // Raised well above the page: the shadow of an elevation of 24.
  dialog->setCardShadow(OvModalDialog::CardShadow{.radius = 20,
                                                  .color = auditAlpha(s.shadow.isValid() ? s.shadow : QColor(Qt::black),
                                                                      s.isDark() ? 0.5 : 0.28),
                                                  .offsetY = 11,
                                                  .blur = 38});
  dialog->open();
  return dialog;
}

void ScheduleAuditPage::close() {
  _closed = true;
  _refreshTimer.stop();
  if (auto* dialog = OvModalDialog::of(this)) dialog->closeWith(std::nullopt);
}

void ScheduleAuditPage::onEventsChanged() { _refreshTimer.start(); }

QList<ScheduleConflictGroup> ScheduleAuditPage::visibleConflictGroups() const {
  QList<ScheduleConflictGroup> out;
  for (const auto& g : _report.conflictGroups)
    if (!_ignoredConflictKeys.contains(g.key)) out.append(g);
  return out;
}

QList<ScheduleAuditOccurrence> ScheduleAuditPage::selectedOccurrences() const {
  return ScheduleAuditRules::selectedOccurrences(_report, _selectedCandidateKeys);
}

void ScheduleAuditPage::runAudit(bool clearResults) {
  const int generation = ++_auditGeneration;
  const AuditRange range = _range;
  _loading = true;
  _errorText.reset();
  if (clearResults) {
    _report = {};
    _selectedCandidateKeys.clear();
  }
  rebuild();
  QPointer<ScheduleAuditPage> self(this);
  QTimer::singleShot(0, this, [self, generation, range] {
    if (!self || self->_closed) return;
    std::optional<ScheduleAuditReport> report;
    QString error;
    try {
      if (auto fail = std::exchange(self->failNextRunForTest, {})) fail();
      report = ScheduleAuditService::analyze(ScheduleAuditRun::gather(self->engine(), self->_events, range));
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    } catch (...) {
      error = QStringLiteral("unknown error");
    }
    if (self->_closed || generation != self->_auditGeneration) return;
    ++self->_runsFinished;
    self->_loading = false;
    if (!report) {
      logLine(QStringLiteral("Schedule audit failed: ") + error + QLatin1Char('\n'));
      self->_errorText = QStringLiteral("检查失败，请稍后重试");
      self->_selectedCandidateKeys.clear();
    } else {
      self->_report = std::move(*report);
      self->_selectedCandidateKeys = ScheduleAuditRules::proposedSelection(self->_report);
    }
    self->rebuild();
  });
}

void ScheduleAuditPage::refreshAudit() {
  _ignoredConflictKeys.clear();
  runAudit(true);
}

void ScheduleAuditPage::applyPreset(AuditRangePreset preset) {
  if (_loading || preset == AuditRangePreset::custom) return;
  _preset = preset;
  _range = ScheduleAuditRun::rangeForPreset(preset, DateTime::now(engine().clock()));
  _ignoredConflictKeys.clear();
  runAudit(true);
}

void ScheduleAuditPage::applyCustomRange(const DateTime& start, const DateTime& end) {
  if (_closed) return;
  if (!ScheduleAuditPolicy::isCustomRangeAllowed(start, end)) {
    toast(QStringLiteral("单次最多检查 366 天"));
    return;
  }
  _preset = AuditRangePreset::custom;
  _range = {DateTime::local(start.year(), start.month(), start.day()), DateTime::local(end.year(), end.month(), end.day())};
  _ignoredConflictKeys.clear();
  runAudit(true);
}

void ScheduleAuditPage::pickCustomRange() {
  if (_loading) return;
  QPointer<ScheduleAuditPage> self(this);
  auto* card = new AuditRangePickerCard(engine(), _range, [self](std::optional<AuditRange> picked) {
    if (!self || !picked) return;
    // Leave the picker's own closing behind before the page changes.
    QTimer::singleShot(0, self, [self, r = *picked] {
      if (self) self->applyCustomRange(r.start, r.end);
    });
  });
  auto* dialog = new OvModalDialog(engine(), this, card, {});
  dialog->setCardBounds(QMargins(24, 24, 24, 24), QSize(420, 400));
  dialog->open();
}

void ScheduleAuditPage::setTab(AuditTab tab) {
  if (tab == _tab) return;
  _tabSlideFrom = _tab;
  _tab = tab;
  rebuild();
}

void ScheduleAuditPage::toggleCandidate(const ScheduleDuplicateGroup& group, const ScheduleDuplicateCandidate& candidate,
                                        bool selected) {
  if (_loading) return;
  if (!candidate.canDelete()) {
    if (const auto restriction = candidate.deletionRestriction()) toast(*restriction);
    return;
  }
  const QString key = group.candidateKey(candidate);
  if (selected) {
    QSet<QString> chosen{key};
    for (const auto& c : group.candidates)
      if (_selectedCandidateKeys.contains(group.candidateKey(c))) chosen.insert(group.candidateKey(c));
    if (chosen.size() >= group.candidates.size()) {
      toast(QStringLiteral("每组重复日程至少需要保留一条"));
      rebuild();  // the box goes back to what the state holds
      return;
    }
    _selectedCandidateKeys.insert(key);
  } else {
    _selectedCandidateKeys.remove(key);
  }
  rebuild();
}

void ScheduleAuditPage::ignoreConflict(const ScheduleConflictGroup& group) {
  _ignoredConflictKeys.insert(group.key);
  hideNotice();
  const QString key = group.key;
  QPointer<ScheduleAuditPage> self(this);
  rebuild();
  showNotice(QStringLiteral("已在本次检查中忽略"), QStringLiteral("撤销"), [self, key] {
    if (!self || self->_closed) return;
    self->_ignoredConflictKeys.remove(key);
    self->rebuild();
  });
}

void ScheduleAuditPage::restoreIgnoredConflicts() {
  _ignoredConflictKeys.clear();
  rebuild();
}

void ScheduleAuditPage::confirmAndDelete() {
  const QList<ScheduleAuditOccurrence> selected = selectedOccurrences();
  if (selected.isEmpty() || _deleting || _loading) return;
  const int generation = _auditGeneration;
  QSet<QString> series;
  int recurring = 0;
  for (const auto& o : selected)
    if (o.isRecurring) {
      ++recurring;
      series.insert(o.seriesId);
    }
  const bool manage = series.size() == 1 && recurring == selected.size();
  QWidget* panel = auditConfirmationPanel(engine(), int(selected.size()), recurring, int(series.size()),
                                          _range, manage);
  QPointer<ScheduleAuditPage> self(this);
  auto* dialog = new OvModalDialog(engine(), this, panel, [self, generation](std::optional<QVariant> r) {
    if (!self) return;
    self->decide(r ? std::optional(AuditDeleteDecision(r->toInt())) : std::nullopt, generation);
  });
  dialog->setObjectName(QStringLiteral("audit_confirm_dialog"));
  dialog->setCardBounds(QMargins(24, 24, 24, 24), QSize(500, 600));
  dialog->open();
}

void ScheduleAuditPage::decide(std::optional<AuditDeleteDecision> decision, int generation) {
  if (_closed || !decision) return;
  if (_loading || generation != _auditGeneration) {
    toast(QStringLiteral("日程数据已变化，请重新确认"));
    return;
  }
  const QList<ScheduleAuditOccurrence> selected = selectedOccurrences();
  if (*decision == AuditDeleteDecision::manageSeries) {
    for (const auto& o : selected)
      if (o.isRecurring) return openOccurrence(o);
    return;
  }
  deleteSelected(selected);
}

void ScheduleAuditPage::deleteSelected(const QList<ScheduleAuditOccurrence>& occurrences) {
  _deleting = true;
  rebuild();
  QPointer<ScheduleAuditPage> self(this);
  ScheduleAuditDeletion::run(engine(), _events, occurrences, [self](const ScheduleAuditDeletion::Outcome& outcome) {
    if (!self) return;
    self->_deleting = false;
    const bool partial = outcome.error.isEmpty() && outcome.deleted > 0 && outcome.unprocessed > 0;
    self->toast(outcome.message(), outcome.failed() ? 3 : partial ? 2 : 1);
    if (self->_closed) return;
    if (outcome.error.isEmpty()) self->runAudit(true);
    else self->rebuild();
  });
}

void ScheduleAuditPage::openOccurrence(const ScheduleAuditOccurrence& occurrence) {
  if (_loading) return;
  const Event shown = EventConverter::toEvent(engine(), *occurrence.event);
  QPointer<ScheduleAuditPage> self(this);
  ShowPopupEventInfo(engine(), this, shown, _events, _todos, [self] {
    if (self && !self->_closed) self->runAudit(false);
  });
}

void ScheduleAuditPage::toast(const QString& message, int type) {
  engine().get<AdaptiveOperationFeedback>().show(this, message, AdaptiveOperationFeedbackType(type));
}

QColor ScheduleAuditPage::sourceColor(const ScheduleAuditOccurrence& occurrence) const {
  if (const auto calendar = calendarRegistry(engine()).getCategory(occurrence.event->categoryId))
    return QColor::fromRgba(calendar->color);
  return scheme().primary;
}

// --- the screen ---

void ScheduleAuditPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
  p.fillPath(clip, scheme().surface);
  p.setPen(QPen(scheme().outlineVariant, 1));
  p.drawPath(clip);
}

void ScheduleAuditPage::themeChanged() { rebuild(); }

void ScheduleAuditPage::rebuild() {
  const int scrollValue = _scroll ? _scroll->verticalScrollBar()->value() : 0;
  if (_body) {
    // The old body leaves the layout at once; it goes on a later turn (a click may be running in it).
    _root->removeWidget(_body);
    _body->hide();
    _body->setParent(nullptr);
    _body->deleteLater();
  }
  _body = new QWidget(this);
  auto* col = new QVBoxLayout(_body);
  col->setContentsMargins(1, 1, 1, 12);
  col->setSpacing(0);
  col->addWidget(buildHeader());
  col->addWidget(buildControls());
  col->addWidget(buildTabs());
  if (_loading) col->addWidget(new AuditProgressBar(engine()));
  else col->addSpacing(2);

  auto* results = new QWidget;
  results->setAutoFillBackground(true);
  QPalette rp = results->palette();
  rp.setColor(QPalette::Window,
              scheme().surfaceContainerLowest.isValid() ? scheme().surfaceContainerLowest : scheme().surface);
  results->setPalette(rp);
  auto* resultsLayout = new QVBoxLayout(results);
  resultsLayout->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea;
  styleOvScrollBars(engine(), _scroll);
  _scroll->setObjectName(QStringLiteral("audit-results"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAttribute(Qt::WA_TransparentForMouseEvents, _loading);
  auto* centre = new QHBoxLayout(content);
  centre->setContentsMargins(0, 16, 0, 16);
  auto* column = new QWidget;
  column->setMaximumWidth(720);
  _list = new QVBoxLayout(column);
  _list->setContentsMargins(0, 0, 0, 0);
  _list->setSpacing(12);
  centre->addStretch(1);
  centre->addWidget(column, 1000);
  centre->addStretch(1);
  content->setContentsMargins(20, 0, 20, 0);
  _scroll->setWidget(content);
  resultsLayout->addWidget(_scroll);
  col->addWidget(results, 1);
  _cardsBuilt = 0;
  rebuildResults();
  connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    if (v >= _scroll->verticalScrollBar()->maximum() - 200) appendCards();
  });
  if (_tab == AuditTab::duplicates && !_report.duplicateGroups.isEmpty()) col->addWidget(buildDeleteBar());
  _root->addWidget(_body);
  _body->show();
  if (scrollValue > 0) {
    while (_cardsBuilt < (_tab == AuditTab::duplicates ? _report.duplicateGroups.size() : visibleConflictGroups().size()) &&
           _cardsBuilt * 120 < scrollValue + height())
      appendCards();
    _scroll->widget()->adjustSize();
    _scroll->verticalScrollBar()->setValue(scrollValue);
  }
  if (_notice) _notice->raise();
  Q_EMIT stateChanged();
}

QWidget* ScheduleAuditPage::buildHeader() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(14, 12, 18, 10);
  row->setSpacing(10);
  auto* close = OvAppBarActionButton::icon(engine(), OvIcon::close, [this] { this->close(); }, QStringLiteral("关闭"));
  close->setObjectName(QStringLiteral("audit-close"));
  row->addWidget(close);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(auditLabel(this, QStringLiteral("日程检查"), 17, 700, scheme().onSurface));
  titles->addWidget(auditLabel(this, QStringLiteral("查找重复安排与时间冲突"), 12, 400, scheme().onSurfaceVariant));
  row->addLayout(titles, 1);
  auto* recheck = new OvButton(engine(), OvButton::Kind::outlined, QStringLiteral("重新检查"));
  recheck->setObjectName(QStringLiteral("audit-recheck"));
  recheck->setIcon(materialQIcon(QStringLiteral("refresh"), 16, scheme().primary));
  recheck->setEnabled(!_loading);
  connect(recheck, &QPushButton::clicked, this, [this] { refreshAudit(); });
  row->addWidget(recheck);
  return bar;
}

QWidget* ScheduleAuditPage::buildControls() {
  auto* band = new QWidget;
  band->setObjectName(QStringLiteral("audit-controls"));
  auto* col = new QVBoxLayout(band);
  col->setContentsMargins(20, 10, 20, 10);
  col->setSpacing(8);
  col->addWidget(new AuditDivider(engine()));
  auto* line = new QHBoxLayout;
  line->addWidget(auditLabel(this, QStringLiteral("检查范围"), 13, 600, scheme().onSurface));
  auto* range = auditLabel(this, ScheduleAuditText::rangeLine(_range), 13, 400, scheme().onSurfaceVariant);
  range->setObjectName(QStringLiteral("audit-range-line"));
  line->addWidget(range);
  line->addStretch(1);
  auto* lock = new QLabel;
  lock->setPixmap(ovIconPixmap(QStringLiteral("lock_outline"), 14, scheme().onSurfaceVariant));
  line->addWidget(lock);
  line->addWidget(auditLabel(this, QStringLiteral("仅在本机分析已同步数据"), 12, 400, scheme().onSurfaceVariant));
  col->addLayout(line);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  static const std::pair<AuditRangePreset, const char*> presets[] = {
      {AuditRangePreset::thisWeek, "本周"},   {AuditRangePreset::nextWeek, "下周"},
      {AuditRangePreset::thisMonth, "本月"},  {AuditRangePreset::nextMonth, "下月"},
      {AuditRangePreset::future30Days, "未来30天"}};
  for (const auto& [preset, text] : presets) {
    auto* chip = new OvFilterChipButton(engine(), QString::fromUtf8(text), _preset == preset,
                                        [this, p = preset] { applyPreset(p); });
    chip->setObjectName(QStringLiteral("audit-chip-%1").arg(int(preset)));
    chip->setCompact(true);
    chip->setEnabled(!_loading);
    chips->addWidget(chip);
  }
  const bool custom = _preset == AuditRangePreset::custom;
  auto* customChip = new OvFilterChipButton(engine(),
                                            custom ? ScheduleAuditText::customChipLabel(_range) : QStringLiteral("自定义"),
                                            custom, [this] { pickCustomRange(); });
  customChip->setObjectName(QStringLiteral("audit-chip-custom"));
  customChip->setIcon(OvIcon::calendar);
  customChip->setCompact(true);
  customChip->setEnabled(!_loading);
  chips->addWidget(customChip);
  chips->addStretch(1);
  col->addLayout(chips);
  return band;
}

QWidget* ScheduleAuditPage::buildTabs() {
  auto* band = new QWidget;
  auto* col = new QVBoxLayout(band);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(20, 4, 20, 10);
  row->addWidget(new AuditTabSelector(engine(), _tab, std::exchange(_tabSlideFrom, std::nullopt),
                                      int(_report.duplicateGroups.size()),
                                      int(visibleConflictGroups().size()), [this](AuditTab t) { setTab(t); }));
  row->addStretch(1);
  auto* icon = new QLabel;
  icon->setPixmap(ovIconPixmap(QString::fromLatin1(_loading ? "sync" : "checklist_rtl"), 15, scheme().onSurfaceVariant));
  row->addWidget(icon);
  auto* status = auditLabel(this,
                            _loading ? QStringLiteral("正在分析…")
                                     : QStringLiteral("已分析 %1 个日程实例").arg(_report.occurrenceCount),
                            12, 400, scheme().onSurfaceVariant);
  status->setObjectName(QStringLiteral("audit-status"));
  row->addWidget(status);
  col->addLayout(row);
  col->addWidget(new AuditDivider(engine()));
  return band;
}

void ScheduleAuditPage::rebuildResults() {
  const auto empty = [this](const QString& icon, const QString& title, const QString& message,
                            std::optional<QColor> accent, const QString& action = {}, std::function<void()> run = {}) {
    _list->addWidget(new AuditEmptyState(engine(), icon, title, message, accent, action, std::move(run)), 0,
                     Qt::AlignHCenter);
    _list->addStretch(1);
  };
  if (_errorText) {
    return empty(QString(), *_errorText, QStringLiteral("没有修改任何日程，可以重新检查。"), scheme().error,
                 QStringLiteral("重新检查"), [this] { refreshAudit(); });
  }
  if (_loading && _report.occurrenceCount == 0) {
    // Only a ring, centred in the result area, until the first report comes.
    auto* waiting = new OvProgressRing(engine());
    waiting->setObjectName(QStringLiteral("audit-spinner"));
    waiting->setAccessibleName(QStringLiteral("正在分析…"));
    _list->addStretch(1);
    _list->addWidget(waiting, 0, Qt::AlignHCenter);
    _list->addStretch(1);
    return;
  }
  if (_tab == AuditTab::duplicates) {
    if (_report.duplicateGroups.isEmpty())
      return empty(QStringLiteral("check_circle_outline"), QStringLiteral("没有发现重复日程"),
                   QStringLiteral("当前范围内的已启用日历没有疑似重复项。"), std::nullopt);
    int items = 0;
    for (const auto& g : _report.duplicateGroups) items += g.totalItemCount();
    auto* summary = auditLabel(this,
                               QStringLiteral("发现 %1 组疑似重复，共 %2 条日程").arg(_report.duplicateGroups.size()).arg(items),
                               12, 400, scheme().onSurfaceVariant);
    summary->setObjectName(QStringLiteral("audit-summary"));
    _list->addWidget(summary);
  } else {
    const auto visible = visibleConflictGroups();
    if (visible.isEmpty() && !_report.conflictGroups.isEmpty())
      return empty(QStringLiteral("visibility_off"), QStringLiteral("本次检查已忽略所有冲突"),
                   QStringLiteral("可以恢复显示，重新逐项确认。"), auditTertiary(scheme()), QStringLiteral("恢复显示"),
                   [this] { restoreIgnoredConflicts(); });
    if (visible.isEmpty())
      return empty(QStringLiteral("event_available"), QStringLiteral("没有发现时间冲突"),
                   QStringLiteral("首尾相接和全天日程不会被计为时间冲突。"), std::nullopt);
    auto* summary = auditLabel(this, QStringLiteral("发现 %1 组时间冲突").arg(visible.size()), 12, 400,
                               scheme().onSurfaceVariant);
    summary->setObjectName(QStringLiteral("audit-summary"));
    _list->addWidget(summary);
  }
  _list->addStretch(1);
  appendCards();
}

void ScheduleAuditPage::appendCards() {
  if (!_list || _errorText || (_loading && _report.occurrenceCount == 0)) return;
  const QList<ScheduleConflictGroup> conflicts = _tab == AuditTab::conflicts ? visibleConflictGroups() : QList<ScheduleConflictGroup>{};
  const int total = _tab == AuditTab::duplicates ? int(_report.duplicateGroups.size()) : int(conflicts.size());
  const int until = std::min(total, _cardsBuilt + kAuditCardBatch);
  for (; _cardsBuilt < until; ++_cardsBuilt) {
    QWidget* card = _tab == AuditTab::duplicates ? buildDuplicateGroup(_report.duplicateGroups[_cardsBuilt])
                                                 : buildConflictGroup(conflicts[_cardsBuilt]);
    _list->insertWidget(_list->count() - 1, card);  // before the stretch
  }
}

QWidget* ScheduleAuditPage::buildConflictGroup(const ScheduleConflictGroup& group) {
  auto* card = new AuditCard(engine());
  card->setObjectName(QStringLiteral("audit-conflict-card"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 14, 16, 8);
  col->setSpacing(8);
  const DateTime today = DateTime::now(engine().clock());
  col->addWidget(auditLabel(this, ScheduleAuditText::conflictRange(group, today), 14, 700, scheme().onSurface));
  col->addWidget(new AuditConflictTimeline(engine(), group, [this](const auto& o) { return sourceColor(o); }));
  col->addWidget(new AuditDivider(engine()));
  for (const ScheduleAuditOccurrence& o : group.occurrences) {
    const QString title = o.event->title.trimmed().isEmpty() ? QStringLiteral("无标题") : o.event->title;
    const QString times = auditClockText(o.start) + QChar(0x2013) + auditClockText(o.end);
    const QString source = o.calendarName + QStringLiteral(" · ") + o.sourceName;
    auto* row = new AuditClickRow(engine(), title + QLatin1Char(' ') + source + QLatin1Char(' ') + times,
                                  [this, o] { openOccurrence(o); });
    row->setObjectName(QStringLiteral("audit-conflict-row"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 6, 4, 6);
    h->setSpacing(10);
    auto* dot = new QLabel;
    dot->setPixmap(ovIconPixmap(OvIcon::circle, 10, sourceColor(o)));
    h->addWidget(dot);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(new AuditElidedLabel(engine(), title, 14, 500, scheme().onSurface));
    auto* sub = new QHBoxLayout;
    sub->setSpacing(4);
    auto* cal = new QLabel;
    cal->setPixmap(ovIconPixmap(QStringLiteral("calendar_today"), 12, scheme().onSurfaceVariant));
    sub->addWidget(cal);
    sub->addWidget(new AuditElidedLabel(engine(), source, 12, 400, scheme().onSurfaceVariant), 1);
    text->addLayout(sub);
    h->addLayout(text, 1);
    h->addWidget(auditLabel(this, times, 13, 400, scheme().onSurfaceVariant));
    auto* chevron = new QLabel;
    chevron->setPixmap(ovIconPixmap(OvIcon::chevronRight, 16, scheme().onSurfaceVariant));
    h->addWidget(chevron);
    col->addWidget(row);
  }
  auto* foot = new QHBoxLayout;
  foot->addWidget(auditLabel(this, QStringLiteral("点击具体日程可查看或编辑"), 12, 400, scheme().onSurfaceVariant));
  foot->addStretch(1);
  auto* ignore = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("本次忽略"));
  ignore->setObjectName(QStringLiteral("audit-ignore"));
  ignore->setIconName(QStringLiteral("visibility_off"), 14);  // the hidden eye: shown no more in this check
  connect(ignore, &QPushButton::clicked, this, [this, group] { ignoreConflict(group); });
  foot->addWidget(ignore);
  col->addLayout(foot);
  return card;
}

QWidget* ScheduleAuditPage::buildDuplicateGroup(const ScheduleDuplicateGroup& group) {
  auto* card = new AuditCard(engine());
  card->setObjectName(QStringLiteral("audit-duplicate-card"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 14, 16, 6);
  col->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* title = new AuditElidedLabel(engine(), group.title().trimmed().isEmpty() ? QStringLiteral("无标题") : group.title(),
                                     15, 600, scheme().onSurface);
  title->setObjectName(QStringLiteral("audit-duplicate-title"));
  head->addWidget(title, 1);
  if (group.isRecurring()) head->addWidget(new AuditStatusBadge(engine(), QStringLiteral("循环"), auditTertiary(scheme())));
  col->addLayout(head);
  const QString subtitle = group.occurrenceSets.size() < 2
                               ? ScheduleAuditText::occurrenceRange(group.representative())
                               : QStringLiteral("当前范围命中 %1 个重复实例").arg(group.matchedOccurrenceCount());
  auto* sub = auditLabel(this, subtitle, 12, 400, scheme().onSurfaceVariant);
  sub->setObjectName(QStringLiteral("audit-duplicate-subtitle"));
  col->addWidget(sub);
  col->addSpacing(6);
  col->addWidget(new AuditDivider(engine()));
  for (qsizetype i = 0; i < group.candidates.size(); ++i) {
    if (i > 0) {
      auto* divider = new AuditDivider(engine(), kCandidateTextIndent);
      divider->setObjectName(QStringLiteral("audit-candidate-divider"));
      col->addWidget(divider);
    }
    col->addWidget(buildCandidate(group, group.candidates[i]));
  }
  return card;
}

QWidget* ScheduleAuditPage::buildCandidate(const ScheduleDuplicateGroup& group,
                                           const ScheduleDuplicateCandidate& candidate) {
  const ScheduleAuditOccurrence& rep = candidate.representative();
  auto* row = new AuditClickRow(engine(), {}, [this, rep] { openOccurrence(rep); });
  row->setObjectName(QStringLiteral("audit-candidate-row"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 6, 4, 6);
  h->setSpacing(kCandidateGap);
  const QString key = group.candidateKey(candidate);
  const bool selected = _selectedCandidateKeys.contains(key);
  auto* box = new AuditCheckBox(engine(), rep.calendarName);
  box->setObjectName(QStringLiteral("audit-candidate-check"));
  box->setChecked(selected);
  box->setEnabled(candidate.canDelete() && !_loading && !_deleting);
  connect(box, &QAbstractButton::clicked, this, [this, group, candidate](bool on) { toggleCandidate(group, candidate, on); });
  h->addWidget(box);
  auto* badgeIcon = new QLabel;
  badgeIcon->setFixedSize(kCandidateBadge, kCandidateBadge);
  badgeIcon->setAlignment(Qt::AlignCenter);
  const QColor c = sourceColor(rep);
  badgeIcon->setAutoFillBackground(true);
  QPalette bp = badgeIcon->palette();
  bp.setColor(QPalette::Window, auditAlpha(c, 0.12));
  badgeIcon->setPalette(bp);
  badgeIcon->setPixmap(ovIconPixmap(QStringLiteral("calendar_today"), 16, c));
  h->addWidget(badgeIcon);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  auto* calendar = new AuditElidedLabel(engine(), rep.calendarName, 14, 500, scheme().onSurface);
  calendar->setObjectName(QStringLiteral("audit-candidate-calendar"));
  text->addWidget(calendar);
  const QString source = candidate.occurrences.size() == 1
                             ? rep.sourceName
                             : QStringLiteral("%1 个实例 · ").arg(candidate.occurrences.size()) + rep.sourceName;
  text->addWidget(new AuditElidedLabel(engine(), source, 12, 400, scheme().onSurfaceVariant));
  h->addLayout(text, 1);
  AuditStatusBadge* badge = nullptr;
  if (!candidate.isWritable()) {
    badge = new AuditStatusBadge(engine(), QStringLiteral("只读"), scheme().outline);
  } else if (!candidate.canDelete()) {
    badge = new AuditStatusBadge(engine(), QStringLiteral("需单独处理"), auditTertiary(scheme()));
    badge->setToolTip(candidate.deletionRestriction().value_or(QStringLiteral("暂不支持批量删除")));
  } else if (candidate.key == group.recommendedCandidateKey) {
    badge = new AuditStatusBadge(engine(), QStringLiteral("建议保留"), auditGreen(scheme()));
  } else if (selected) {
    badge = new AuditStatusBadge(engine(), QStringLiteral("待删除"), scheme().error);
  }
  if (badge) {
    badge->setObjectName(QStringLiteral("audit-candidate-badge"));
    h->addWidget(badge);
  }
  row->setAccessibleName(rep.calendarName + QLatin1Char(' ') + source + (badge ? QLatin1Char(' ') + badge->text() : QString()));
  auto* chevron = new QLabel;
  chevron->setPixmap(ovIconPixmap(OvIcon::chevronRight, 16, scheme().onSurfaceVariant));
  h->addWidget(chevron);
  return row;
}

QWidget* ScheduleAuditPage::buildDeleteBar() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("audit-delete-bar"));
  auto* col = new QVBoxLayout(bar);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(new AuditDivider(engine()));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(20, 10, 20, 0);
  const int n = int(selectedOccurrences().size());
  auto* text = auditLabel(this, n > 0 ? QStringLiteral("已选择 %1 条").arg(n) : QStringLiteral("请选择要删除的重复项"), 14,
                          600, scheme().onSurface);
  text->setObjectName(QStringLiteral("audit-delete-text"));
  row->addWidget(text);
  row->addStretch(1);
  auto* button = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("删除选中项"));
  button->setObjectName(QStringLiteral("audit-delete-button"));
  button->setColors(scheme().error, scheme().onError);
  button->setIconName(QStringLiteral("delete_outline"), 16);
  // While deleting, a small turning ring stands where the icon does.
  button->setBusyKeepsText(true);
  button->setEnabled(n > 0 && !_deleting && !_loading);
  if (_deleting) button->setBusy(true);
  connect(button, &QPushButton::clicked, this, [this] { confirmAndDelete(); });
  row->addWidget(button);
  col->addLayout(row);
  return bar;
}

void ScheduleAuditPage::showNotice(const QString& text, const QString& action, std::function<void()> onAction) {
  auto* notice = new QWidget(this);
  notice->setObjectName(QStringLiteral("audit-notice"));
  notice->setAutoFillBackground(true);
  QPalette np = notice->palette();
  np.setColor(QPalette::Window, scheme().inverseSurface);
  notice->setPalette(np);
  auto* row = new QHBoxLayout(notice);
  row->setContentsMargins(16, 6, 8, 6);
  row->addWidget(auditLabel(this, text, 13, 400, scheme().onInverseSurface), 1);
  auto* undo = new OvButton(engine(), OvButton::Kind::text, action);
  undo->setObjectName(QStringLiteral("audit-notice-action"));
  undo->setColors(std::nullopt, scheme().inversePrimary);
  connect(undo, &QPushButton::clicked, this, [this, onAction] {
    hideNotice();
    if (onAction) onAction();
  });
  row->addWidget(undo);
  const int w = std::min(width() - 40, 420);
  notice->setGeometry((width() - w) / 2, height() - 64, w, 44);
  notice->show();
  notice->raise();
  _notice = notice;
}

void ScheduleAuditPage::hideNotice() {
  if (_notice) _notice->deleteLater();
  _notice = nullptr;
}
