#include "record/ui/record_detail_page.h"

#include "common/ui/ov_tooltip.h"
#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "calendar/ui/year_view/mini_calendar.h"
#include "common/ov_menu.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/material_icon.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "picker/tag_item.h"
#include "record/record_ai_actions.h"
#include "record/record_chart_model.h"
#include "record/record_list_rules.h"
#include "record/record_manager.h"
#include "record/record_store_ports.h"
#include "record/record_templates.h"
#include "record/ui/record_ai_panel.h"
#include "record/ui/record_chart_page.h"
#include "record/ui/record_dialogs.h"
#include "record/ui/record_form.h"
#include "record/ui/record_ui_common.h"
#include "record/utils/record_stats.h"
#include "remote_config/remote_config_manager.h"
#include "settings/settings_manager.h"
#include "todo/todo_completion_sound.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kDetailMargin = 16;

// A chip of the header row: an icon of 14 and a bold label of 12 in `color`, on a
// tint of it inside an edge of it.
OvButton* miniActionButton(Engine& engine, const QColor& color, const QString& icon, const QString& label) {
  auto* button = new OvButton(engine, OvButton::Kind::tonal, label);
  button->setColors(colorops::at(color, 0.1), color);
  button->setBorderColor(colorops::at(color, 0.3));
  button->setFontSize(12);
  button->setFontWeight(700);
  button->setIcon(materialQIcon(icon, 14, color));
  button->setIconSize(QSize(14, 14));
  return button;
}

// A rounded square of the header row: an icon of 14 in `color` on a fainter tint
// of it inside an edge of it.
OvAppBarActionButton* miniIconButton(Engine& engine, const QColor& color, const QString& icon,
                                     std::function<void()> onTap, const QString& tooltip) {
  OvAppBarActionOptions options;
  options.circle = false;
  options.buttonSize = 30;
  options.iconSize = 14;
  options.foregroundColor = color;
  options.backgroundColor = colorops::at(color, 0.08);
  options.borderColor = colorops::at(color, 0.2);
  return OvAppBarActionButton::icon(engine, icon, std::move(onTap), tooltip, options);
}

// The app bar of the page of its own, on the page ground of the image theme.
class RecordDetailAppBar final : public QWidget {
 public:
  explicit RecordDetailAppBar(Engine& engine) : _engine(engine) { setObjectName(QStringLiteral("recordDetailAppBar")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    QPainter p(this);
    p.fillRect(rect(), ImageThemeMaterial::pageBackground(this, s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary));
  }

 private:
  Engine& _engine;
};
constexpr double kMonthCellSize = 18;
constexpr double kMonthCardHeight = 8 + 16 + 4 + 7 * kMonthCellSize + 8;  // title, weekdays, six weeks

double recordTimelineCardHeight(const RecordItem& r) {
  double h = 11 + 20 + 11;
  if (!r.type.isEmpty() || !r.value.isEmpty()) h += 7 + 24;
  if (!r.desc.isEmpty()) h += 5 + 18;
  return h;
}

QString recordDateText(const RecordItem& r) {
  return QString::number(r.year) + QStringLiteral("年") + QString::number(r.month) + QStringLiteral("月") +
         QString::number(r.day) + QStringLiteral("日");
}

}  // namespace

// --- the content ---

RecordDetailView::RecordDetailView(Engine& engine, QWidget* parent) : QAbstractScrollArea(parent), _engine(engine) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(30);
  styleOvScrollBars(engine, this);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
}

RecordDetailLayout RecordDetailView::computeLayout(double width) const {
  RecordDetailLayout l;
  if (records.isEmpty()) return l;
  const Json stats = calculateRecordStats(records, DateTime::now(_engine.clock()));
  const bool numeric = stats.value("canShowNumericStats", false);
  const bool mixed = stats.value("hasMixedUnits", false);
  const double inner = width - 2 * kDetailMargin;
  double y = 20;
  double statsH = 20 + 10 + 58 + (mixed ? 8 + 18 : 0) + 16 + (30 + 3 * 32) + (numeric ? 12 + 30 + 3 * 32 : 0);
  l.stats = QRectF(kDetailMargin, y, inner, statsH);
  y += statsH + 24;
  l.heatHeader = QRectF(kDetailMargin, y, inner, 32);
  l.heatToggle = QRectF(l.heatHeader.right() - 32, y, 32, 32);
  l.heatForward = QRectF(l.heatToggle.left() - 32, y + 2, 28, 28);
  l.heatBack = QRectF(l.heatForward.left() - 180, y + 2, 28, 28);
  y += 32;
  if (heatmapExpanded) {
    y += 10;
    const double cardW = (inner - 8) / 2;
    for (int i = 0; i < 6; ++i)
      l.months << QRectF(kDetailMargin + (i % 2) * (cardW + 8), y + (i / 2) * (kMonthCardHeight + 8), cardW,
                         kMonthCardHeight);
    y += 3 * (kMonthCardHeight + 8) - 8;
  }
  y += 24;
  l.timelineHeader = QRectF(kDetailMargin, y, inner, 20);
  y += 20 + 12;
  const int n = int(records.size());
  for (int i = 0; i < n; ++i) {
    RecordDetailLayout::Entry e;
    e.focus = focusRecordId && records[i].id == *focusRecordId;
    e.opacity = (i == 0 || e.focus) ? 1.0 : std::clamp(1 - 0.45 * i / n, 0.55, 1.0);
    const double h = recordTimelineCardHeight(records[i]);
    e.card = QRectF(kDetailMargin + 34, y, inner - 34, h);
    y += h;
    if (i < n - 1) {
      e.connector = QRectF(kDetailMargin, y, 24, 28);
      y += 28;
    }
    l.entries << e;
  }
  l.height = y + 100;
  return l;
}

QHash<qint64, int> RecordDetailView::recordsPerDay(const QList<RecordItem>& records) {
  QHash<qint64, int> counts;
  for (const RecordItem& r : records) ++counts[DateTime::daysFromCivil(r.year, r.month, r.day)];
  return counts;
}

void RecordDetailView::refresh() {
  _layout = computeLayout(viewport()->width());
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(_layout.height)) - viewport()->height()));
  viewport()->update();
}

void RecordDetailView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  refresh();
}

QString RecordDetailView::toolTipAt(QPointF contentPos) const {
  if (!records.isEmpty() && _layout.heatToggle.contains(contentPos))
    return heatmapExpanded ? QStringLiteral("收起日历") : QStringLiteral("展开日历");
  return {};
}

bool RecordDetailView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = toolTipAt(help->pos() + QPointF(0, verticalScrollBar()->value()));
    if (tip.isEmpty()) OvTooltip::hideText(viewport());
    else OvTooltip::showText(_engine, viewport(), help->globalPos(), tip);
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void RecordDetailView::scrollContentsBy(int, int) { viewport()->update(); }

void RecordDetailView::scrollToFocus() {
  for (const auto& e : _layout.entries)
    if (e.focus) {
      const int target = std::clamp(int(e.card.top() - 0.12 * viewport()->height()), 0, verticalScrollBar()->maximum());
      auto* animation = new QPropertyAnimation(verticalScrollBar(), "value", this);
      animation->setDuration(350);
      animation->setEasingCurve(QEasingCurve::InOutCubic);
      animation->setEndValue(target);
      animation->start(QAbstractAnimation::DeleteWhenStopped);
      return;
    }
}

void RecordDetailView::click(QPointF at) {
  if (_layout.heatToggle.contains(at) || QRectF(_layout.heatHeader.left(), _layout.heatHeader.top(), 120, 32).contains(at)) {
    if (onToggleHeatmap) onToggleHeatmap();
    return;
  }
  if (heatmapExpanded) {
    const RecordHeatmapWindow w = recordHeatmapWindow(currentMonth, records);
    if (_layout.heatBack.contains(at) && w.canGoBack) {
      if (onMoveHeatmap) onMoveHeatmap(recordHeatmapBack(currentMonth));
      return;
    }
    if (_layout.heatForward.contains(at) && w.canGoForward) {
      if (onMoveHeatmap) onMoveHeatmap(recordHeatmapForward(currentMonth, records));
      return;
    }
  }
  for (int i = 0; i < _layout.entries.size(); ++i)
    if (_layout.entries[i].card.contains(at)) {
      if (onEditRecord) onEditRecord(records[i]);
      return;
    }
}

void RecordDetailView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) click(e->position() + QPointF(0, verticalScrollBar()->value()));
  QAbstractScrollArea::mouseReleaseEvent(e);
}

const std::array<mini_calendar::DayMarks, 42>& RecordDetailView::monthMarks(int year, int month) {
  const qint64 key = qint64(year) * 12 + month - 1;
  auto it = _monthMarks.find(key);
  if (it == _monthMarks.end()) it = _monthMarks.insert(key, mini_calendar::monthMarks(_engine, year, month));
  return *it;
}

void RecordDetailView::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(viewport()->rect(), OvPanelColors::desktopMainPanel(s));
  if (records.isEmpty()) {
    const QPointF c = QRectF(viewport()->rect()).center();
    paintMaterialIcon(p, QStringLiteral("inbox"), QRectF(c.x() - 32, c.y() - 70, 64, 64), 64,
                      colorops::at(s.onSurfaceVariant, 0.55));
    p.setFont(theme.font(15, 700));
    p.setPen(s.onSurface);
    p.drawText(QRectF(0, c.y() + 2, viewport()->width(), 22), Qt::AlignCenter, QStringLiteral("还没有追踪"));
    p.setFont(theme.font(12));
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(0, c.y() + 28, viewport()->width(), 20), Qt::AlignCenter, QStringLiteral("使用右下角按钮开始记录吧"));
    return;
  }
  const double scroll = verticalScrollBar()->value();
  const double viewH = viewport()->height();
  p.translate(0, -scroll);
  const auto visible = [&](const QRectF& r) { return r.bottom() >= scroll && r.top() <= scroll + viewH; };
  const auto sectionHeader = [&](QPointF at, const QString& icon, const QString& title) {
    paintMaterialIcon(p, icon, QRectF(at.x(), at.y() + 2, 15, 15), 15, s.onSurfaceVariant);
    p.setFont(theme.font(13, 700));
    p.setPen(s.onSurface);
    p.drawText(QRectF(at.x() + 21, at.y(), 300, 20), Qt::AlignLeft | Qt::AlignVCenter, title);
  };
  const DateTime now = DateTime::now(_engine.clock());

  // Statistics panel.
  if (visible(_layout.stats)) {
    const Json stats = calculateRecordStats(records, now);
    const bool numeric = stats.value("canShowNumericStats", false);
    const QString unit = QString::fromStdString(stats.value("unit", std::string()));
    const auto text = [&stats](const char* key) {
      const Json& v = stats[key];
      return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
    };
    double y = _layout.stats.top();
    sectionHeader(QPointF(kDetailMargin, y), QStringLiteral("bar_chart"), QStringLiteral("数据概览"));
    y += 30;
    struct Chip {
      QString label, value, unit;
      bool total;
    };
    QList<Chip> chips{{QStringLiteral("共追踪"), text("count"), QStringLiteral("次"), false},
                      {QStringLiteral("覆盖天数"), text("recordDays"), QStringLiteral("天"), false},
                      {QStringLiteral("均频率"), text("avgFrequency"), QStringLiteral("天/次"), false}};
    if (numeric) chips << Chip{QStringLiteral("累计总值"), text("totalValue"), unit, true};
    const double chipW = (_layout.stats.width() - 6 * (chips.size() - 1)) / chips.size();
    for (int i = 0; i < chips.size(); ++i) {
      const QRectF r(kDetailMargin + i * (chipW + 6), y, chipW, 58);
      p.setPen(QPen(colorops::at(accent, 0.14), 1));
      p.setBrush(colorops::at(accent, 0.06));
      p.drawRoundedRect(r, 10, 10);
      p.setFont(theme.font(10, 500));
      p.setPen(colorops::at(s.onSurfaceVariant, 0.8));
      p.drawText(QRectF(r.left() + 10, r.top() + 8, r.width() - 20, 14), Qt::AlignLeft | Qt::AlignVCenter, chips[i].label);
      const QFont vf = theme.font(15, 800);
      p.setFont(vf);
      p.setPen(chips[i].total ? accent : s.onSurface);
      const double vw = recordTextWidth(vf, chips[i].value);
      p.drawText(QRectF(r.left() + 10, r.top() + 26, r.width() - 20, 22), Qt::AlignLeft | Qt::AlignVCenter, chips[i].value);
      p.setFont(theme.font(10, 500));
      p.setPen(chips[i].total ? colorops::at(accent, 0.7) : colorops::at(s.onSurface, 0.45));
      p.drawText(QRectF(r.left() + 12 + vw, r.top() + 29, r.width() - 22 - vw, 20), Qt::AlignLeft | Qt::AlignVCenter,
                 chips[i].unit);
    }
    y += 58;
    if (stats.value("hasMixedUnits", false)) {
      y += 8;
      p.setFont(theme.font(12));
      p.setPen(s.onSurfaceVariant);
      p.drawText(QRectF(kDetailMargin, y, _layout.stats.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("记录包含多种单位，可在图表中按单位查看数值统计。"));
      y += 18;
    }
    const auto compareCard = [&](double top, const QString& title, const QList<std::array<QString, 3>>& rows) {
      const QRectF card(kDetailMargin, top, _layout.stats.width(), 30 + rows.size() * 32);
      p.setPen(QPen(OvPanelColors::tonalCardBorder(s), 1));
      p.setBrush(OvPanelColors::tonalCard(s));
      p.drawRoundedRect(card, 14, 14);
      p.setPen(Qt::NoPen);
      p.setBrush(accent);
      p.drawRoundedRect(QRectF(card.left() + 14, top + 9, 3, 13), 2, 2);
      p.setFont(theme.font(12, 700));
      p.setPen(s.onSurface);
      p.drawText(QRectF(card.left() + 24, top, card.width() - 220, 30), Qt::AlignLeft | Qt::AlignVCenter, title);
      p.setFont(theme.font(11));
      p.setPen(colorops::at(s.onSurface, 0.5));
      p.drawText(QRectF(card.right() - 190, top, 90, 30), Qt::AlignCenter, QStringLiteral("本期"));
      p.drawText(QRectF(card.right() - 100, top, 90, 30), Qt::AlignCenter, QStringLiteral("上期"));
      for (int i = 0; i < rows.size(); ++i) {
        const double ry = top + 30 + i * 32;
        p.setPen(QPen(colorops::at(s.outlineVariant, 0.4), 1));
        p.drawLine(QPointF(card.left() + 14, ry), QPointF(card.right() - 14, ry));
        p.setFont(theme.font(13));
        p.setPen(colorops::at(s.onSurface, 0.7));
        p.drawText(QRectF(card.left() + 14, ry, card.width() - 200, 32), Qt::AlignLeft | Qt::AlignVCenter, rows[i][0]);
        p.setFont(theme.font(14, 700));
        p.setPen(s.onSurface);
        p.drawText(QRectF(card.right() - 190, ry, 90, 32), Qt::AlignCenter, rows[i][1]);
        p.setFont(theme.font(13));
        p.setPen(colorops::at(s.onSurface, 0.4));
        p.drawText(QRectF(card.right() - 100, ry, 90, 32), Qt::AlignCenter, rows[i][2]);
      }
      return card.bottom();
    };
    y += 16;
    const QString times = QStringLiteral("次");
    y = compareCard(y, QStringLiteral("次数对比"),
                    {{QStringLiteral("本周 / 上周"), text("thisWeek") + times, text("lastWeek") + times},
                     {QStringLiteral("本月 / 上月"), text("thisMonth") + times, text("lastMonth") + times},
                     {QStringLiteral("本年 / 去年"), text("thisYear") + times, text("lastYear") + times}});
    if (numeric)
      compareCard(y + 12, QStringLiteral("数值对比"),
                  {{QStringLiteral("本周 / 上周"), text("thisWeekValue") + unit, text("lastWeekValue") + unit},
                   {QStringLiteral("本月 / 上月"), text("thisMonthValue") + unit, text("lastMonthValue") + unit},
                   {QStringLiteral("本年 / 去年"), text("thisYearValue") + unit, text("lastYearValue") + unit}});
  }

  // Heat map.
  {
    const RecordHeatmapWindow w = recordHeatmapWindow(currentMonth, records);
    sectionHeader(QPointF(kDetailMargin, _layout.heatHeader.top() + 6), QStringLiteral("calendar_month_outlined"),
                  QStringLiteral("追踪分布"));
    if (heatmapExpanded) {
      paintMaterialIcon(p, QStringLiteral("chevron_left"), _layout.heatBack, 20,
                        colorops::at(s.onSurface, w.canGoBack ? 0.6 : 0.2));
      paintMaterialIcon(p, QStringLiteral("chevron_right"), _layout.heatForward, 20,
                        colorops::at(s.onSurface, w.canGoForward ? 0.6 : 0.2));
      p.setFont(theme.font(11));
      p.setPen(s.onSurfaceVariant);
      p.drawText(QRectF(_layout.heatBack.right(), _layout.heatHeader.top(), _layout.heatForward.left() - _layout.heatBack.right(), 32),
                 Qt::AlignCenter, formatRecordMonthRange(w.start, w.end));
    }
    paintMaterialIcon(p, heatmapExpanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), _layout.heatToggle,
                      20, s.onSurfaceVariant);
    // The months are the app's mini calendar: rest and work days, lunar month
    // starts and today as everywhere, the days with records tinted.
    MiniCalendar::Options mini;
    mini.showHeader = false;
    mini.showNavigation = false;
    mini.showOtherMonthDays = false;
    mini.cellSize = kMonthCellSize;
    mini.weekdayTextSize = 9;
    mini.dayTextSize = 9;
    mini.interactive = false;
    mini.dayCounts = recordsPerDay(records);
    mini.countColor = heatColor;
    const bool roundedRect =
        _engine.get<SettingsManager>().get(Setting::daySelectionShape) == QStringLiteral("roundedRect");
    for (int i = 0; i < _layout.months.size(); ++i) {
      const QRectF card = _layout.months[i];
      if (!visible(card)) continue;
      const DateTime month = DateTime::local(w.end.year(), w.end.month() - i, 1);
      p.setPen(QPen(OvPanelColors::tonalCardBorder(s), 1));
      p.setBrush(OvPanelColors::tonalCard(s));
      p.drawRoundedRect(card, 10, 10);
      p.setFont(theme.font(11, 600));
      p.setPen(s.onSurface);
      p.drawText(QRectF(card.left() + 8, card.top() + 8, card.width() - 16, 16), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::number(month.year()) + QStringLiteral("年") + QString::number(month.month()) + QStringLiteral("月"));
      MiniCalendar::Paint in;
      in.year = month.year();
      in.month = month.month();
      in.options = &mini;
      in.marks = &monthMarks(month.year(), month.month());
      in.today = now;
      in.roundedRectShape = roundedRect;
      MiniCalendar::paintMonth(p, s, theme,
                               QRectF(card.left() + 8, card.top() + 8 + 16 + 4, card.width() - 16,
                                      MiniCalendar::gridHeight(kMonthCellSize)),
                               in);
    }
  }

  // Timeline.
  sectionHeader(_layout.timelineHeader.topLeft(), QStringLiteral("list"), QStringLiteral("追踪明细"));
  for (int i = 0; i < _layout.entries.size(); ++i) {
    const auto& e = _layout.entries[i];
    const QRectF span(0, e.card.top(), 1, e.card.height() + e.connector.height());
    if (!visible(span)) continue;
    const RecordItem& r = records[i];
    const bool first = i == 0;
    const bool last = i == _layout.entries.size() - 1;
    const double railX = kDetailMargin + 12;
    const QColor lineColor = colorops::at(s.outline, 0.28 * e.opacity);
    const RecordTimelineRail rail = RecordTimelineRail::of(railX, e.card, first, last);
    p.setPen(QPen(lineColor, 1.5));
    if (rail.above) p.drawLine(*rail.above);
    if (rail.below) p.drawLine(*rail.below);
    if (rail.ringRadius > 0) {
      p.setPen(QPen(colorops::at(s.primary, 0.55), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(rail.dot, rail.ringRadius - 0.75, rail.ringRadius - 0.75);
      p.setPen(Qt::NoPen);
      p.setBrush(s.primary);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::at(s.primary, 0.55 * e.opacity));
    }
    p.drawEllipse(rail.dot, rail.dotRadius, rail.dotRadius);
    p.save();
    p.setOpacity(e.opacity);
    if (first) ovpaint::shadow(p, e.card, 10, QColor(0, 0, 0, 13), 2, 8);  // black at 5 %, 2 below, blur 8
    p.setPen(e.focus ? QPen(colorops::at(s.primary, 0.65), 1.5) : QPen(OvPanelColors::tonalCardBorder(s), 1));
    p.setBrush(OvPanelColors::tonalCard(s));
    p.drawRoundedRect(e.card, 10, 10);
    const QRectF c = e.card.adjusted(12, 11, -12, -11);
    const QString days = formatRecordRelativeDay(recordWholeDaysSince(r, now));
    const QFont badgeFont = theme.font(11, 500);
    const double badgeW = recordTextWidth(badgeFont, days) + 14;
    paintRecordPill(p, QPointF(c.right() - badgeW, c.top()), 20, days, badgeFont, s.onPrimaryContainer, s.primaryContainer);
    const QString time = QString::number(r.hour).rightJustified(2, u'0') + u':' + QString::number(r.minute).rightJustified(2, u'0');
    const QFont timeFont = theme.font(12);
    const double timeW = recordTextWidth(timeFont, time);
    p.setFont(timeFont);
    p.setPen(colorops::at(s.onSurface, 0.45));
    p.drawText(QRectF(c.right() - badgeW - 8 - timeW, c.top(), timeW, 20), Qt::AlignVCenter | Qt::AlignLeft, time);
    p.setFont(theme.font(14, 600));
    p.setPen(s.onSurface);
    p.drawText(QRectF(c.left(), c.top(), c.width() - badgeW - 16 - timeW, 20), Qt::AlignLeft | Qt::AlignVCenter,
               recordDateText(r));
    double y = c.top() + 20;
    if (!r.type.isEmpty() || !r.value.isEmpty()) {
      y += 7;
      double x = c.left();
      if (!r.type.isEmpty())
        x += paintRecordPill(p, QPointF(x, y + 2), 20, r.type, theme.font(12), colorops::at(s.onSurface, 0.6),
                             colorops::at(s.onSurface, 0.05), 200, colorops::at(s.outlineVariant, 0.5)) +
             8;
      if (!r.value.isEmpty()) {
        p.setFont(theme.font(16, 700));
        p.setPen(s.primary);
        p.drawText(QRectF(x, y, c.right() - x, 24), Qt::AlignLeft | Qt::AlignVCenter, r.value + r.unit);
      }
      y += 24;
    }
    if (!r.desc.isEmpty()) {
      y += 5;
      p.setFont(theme.font(13));
      p.setPen(colorops::at(s.onSurface, 0.5));
      p.drawText(QRectF(c.left(), y, c.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(theme.font(13)).elidedText(r.desc, Qt::ElideRight, c.width()));
    }
    p.restore();
    if (!last) {
      // The dashed connector with the gap to the older record.
      const QRectF box = e.connector;
      p.setPen(QPen(colorops::at(s.outline, 0.22), 1.5, Qt::SolidLine, Qt::RoundCap));
      for (double dy = 0; dy < box.height(); dy += 6.5)
        p.drawLine(QPointF(box.center().x(), box.top() + dy),
                   QPointF(box.center().x(), box.top() + std::min(dy + 3.5, box.height())));
      const RecordItem& older = records[i + 1];
      const QString gap = formatRecordIntervalDays(int(DateTime::daysFromCivil(r.year, r.month, r.day) -
                                                       DateTime::daysFromCivil(older.year, older.month, older.day)));
      const QFont gf = theme.font(10, 500);
      const double gw = recordTextWidth(gf, gap) + 12;
      paintRecordPill(p, QPointF(box.center().x() - gw / 2, box.center().y() - 8), 16, gap, gf,
                      colorops::at(s.onSurface, 0.5), s.surfaceContainerHighest, 200, colorops::at(s.outlineVariant, 0.5));
    }
  }
}

RecordTimelineRail RecordTimelineRail::of(double railX, const QRectF& card, bool newest, bool oldest) {
  // Top to bottom in the rail's column: 13 of line, the dot's box, the line to the bottom.
  constexpr double lead = 13;
  const double box = newest ? 18 : 8;
  RecordTimelineRail rail;
  if (!newest) rail.above = QLineF(railX, card.top(), railX, card.top() + lead);
  rail.dot = QPointF(railX, card.top() + lead + box / 2);
  rail.dotRadius = newest ? 5 : 4;
  rail.ringRadius = newest ? 9 : 0;
  if (!oldest) rail.below = QLineF(railX, card.top() + lead + box, railX, card.bottom());
  return rail;
}

// --- the page ---

RecordDetailPage::RecordDetailPage(Engine& engine, QString recordName, bool embedded,
                                   std::optional<qint64> focusRecordId, QWidget* parent)
    : OvWidget(engine, parent),
      _records(engine.get<RecordManager>()),
      _recordName(std::move(recordName)),
      _embedded(embedded),
      _focusRecordId(focusRecordId) {
  _isHeatmapExpanded = engine.get<SettingsManager>().get(Setting::recordHeatmapExpanded);
  const QList<RecordItem> records = _records.getRecordListByName(_recordName);
  const DateTime now = DateTime::now(engine.clock());
  _currentDate = records.isEmpty() ? now : DateTime::local(records.first().year, records.first().month, 1);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(embedded ? 1 : 0, 0, 0, 0);
  _column->setSpacing(0);
  _view = new RecordDetailView(engine);
  _column->addWidget(_view, 1);
  _view->onEditRecord = [this](const RecordItem& r) {
    showRecordForm(this->engine(), this, r, {});
  };
  _view->onToggleHeatmap = [this] {
    _isHeatmapExpanded = !_isHeatmapExpanded;
    auto& settings = this->engine().get<SettingsManager>();
    settings.set(Setting::recordHeatmapExpanded, _isHeatmapExpanded);
    rebuild();
  };
  _view->onMoveHeatmap = [this](DateTime month) {
    _currentDate = month;
    rebuild();
  };
  connect(&_records, &RecordManager::changed, this, [this] {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
      _rebuildQueued = false;
      rebuild();
    });
  });
  if (engine.get<RecordAiPort>().analyze && engine.get<RemoteConfigManager>().aiEnabled()) {
    _aiButton = makeFloatingButton(QStringLiteral("auto_awesome_outlined"), QStringLiteral("小澜助手"), [this] { _openRecordAiMenu(); });
    _aiButton->setObjectName(QStringLiteral("recordAiButton"));
  }
  rebuild();
  if (_focusRecordId)
    QTimer::singleShot(0, this, [this] {
      _view->refresh();
      _view->scrollToFocus();
    });
}

RecordDetailPage::~RecordDetailPage() = default;

void RecordDetailPage::setLeading(QWidget* leading) {
  _leading = leading;
  rebuild();
}

void RecordDetailPage::rebuild() {
  const QList<RecordItem> records = _records.getRecordListByName(_recordName);
  const RecordCategory c = _records.getCategoryMeta(_recordName);
  _view->name = _recordName;
  _view->records = records;
  _view->accent = c.colorValue == 0 ? scheme().primary : QColor::fromRgba(quint32(c.colorValue));
  _view->heatColor = recordTrackerColor(c.colorValue);
  _view->focusRecordId = _focusRecordId;
  _view->currentMonth = _currentDate;
  _view->heatmapExpanded = _isHeatmapExpanded;
  _view->refresh();
  if (_embedded)
    rebuildHeader(records);
  else
    rebuildAppBar(records);
}

bool RecordDetailPage::isPhone() const { return Utils::isPhoneLayout(window() ? window()->width() : width()); }

QWidget* RecordDetailPage::makeFloatingButton(const QString& icon, const QString& tooltip, std::function<void()> onPressed) {
  OvAppBarActionOptions options;
  options.buttonSize = 40;
  options.foregroundColor = scheme().onPrimary;
  options.backgroundColor = scheme().primary;
  options.hoverColor = colorops::at(scheme().primary, 0.85);
  auto* button = OvAppBarActionButton::icon(engine(), icon, std::move(onPressed), tooltip, options, this);
  button->show();
  return button;
}

OvButton* RecordDetailPage::makeTitleTrigger(const RecordCategory& c, int box, int iconSize, double fontSize) {
  const ColorScheme& s = scheme();
  auto* title = new OvButton(engine(), OvButton::Kind::text, _recordName);
  title->setObjectName(QStringLiteral("recordDetailTitle"));
  title->setElidesText(true);  // a long name gives way to the buttons beside it
  title->setPadding(6, 0);      // the tile and the name, no room of their own around them
  // Drawn at twice the size, for sharp edges on dense screens.
  title->setIcon(QIcon(QPixmap::fromImage([&] {
    QImage img(2 * box, 2 * box, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paintRecordIconTile(p, QRectF(0, 0, 2 * box, 2 * box), recordTrackerIcon(c.iconCodePoint), recordTrackerColor(c.colorValue),
                        0.27 * 2 * box, 2 * iconSize, 0.12);
    return img;
  }())));
  title->setIconSize(QSize(box, box));
  title->setFontSize(fontSize);
  title->setToolTip(QStringLiteral("外观设置"));
  title->setStyleSheet(title->styleSheet() + QStringLiteral("QPushButton{color:%1;font-weight:700;text-align:left}")
                                                 .arg(colorops::css(s.onSurface)));
  connect(title, &QPushButton::clicked, this, [this] { _showIconColorEditor(); });
  return title;
}

void RecordDetailPage::showMoreMenu(QWidget* anchor, bool withStarAndLock) {
  QPointer<RecordDetailPage> self(this);
  const RecordCategory c = _records.getCategoryMeta(_recordName);
  // Entries 48 high with 18 icons, the sections apart by 16: star and lock
  // (where asked for), the export, the deletion.
  auto actions = std::make_shared<QList<std::function<void()>>>();
  const auto entry = [&actions](OvIconSource icon, std::optional<QColor> iconColor, const QString& label,
                                std::function<void()> run, bool destructive = false) {
    OvMenuItem item;
    item.value = int(actions->size());
    actions->push_back(std::move(run));
    item.icon = std::move(icon);
    item.iconColor = iconColor;
    item.label = label;
    item.destructive = destructive;
    item.height = 48;
    item.iconSize = 18;
    return item;
  };
  OvMenuSection marks;
  if (withStarAndLock) {
    marks.items << entry(c.isStar ? QStringLiteral("star") : QStringLiteral("star_outline"),
                         c.isStar ? std::optional(QColor(0xFFFFA000)) : std::nullopt,
                         c.isStar ? QStringLiteral("取消星标") : QStringLiteral("添加星标"), [self] {
                           if (self) self->_toggleStar();
                         });
    marks.items << entry(c.isLock ? QStringLiteral("lock") : QStringLiteral("lock_outline"), std::nullopt,
                         c.isLock ? QStringLiteral("解锁") : QStringLiteral("加锁"), [self, locked = c.isLock] {
                           if (self) self->_setLock(!locked);
                         });
  }
  OvMenuSection exportSection;
  exportSection.items << entry(QStringLiteral("upload_file"), std::nullopt, QStringLiteral("导出当前类别"), [self] {
    if (self) self->_handleExportCsv();
  });
  OvMenuSection danger;
  danger.items << entry(OvIcon::deleteOutline, std::nullopt, QStringLiteral("删除"), [self] {
    if (self) self->_deleteCategory();
  }, true);
  OvStyledMenu::Options options;
  options.dividerHeight = 16;
  options.fill = [](const ColorScheme& s) { return s.surfaceContainerHigh.isValid() ? s.surfaceContainerHigh : s.surface; };
  ContextMenuHelper::showStyledMenu(engine(), this, {marks, exportSection, danger},
                                    anchor->mapToGlobal(QPoint(0, anchor->height())),
                                    [actions](std::optional<QVariant> chosen) {
                                      if (!chosen) return;
                                      const auto& run = (*actions)[chosen->toInt()];
                                      if (run) run();
                                    },
                                    options);
}

void RecordDetailPage::pushChart() {
  if (auto* nav = OvNavigator::of(this))
    nav->push(new RecordChartPage(engine(), _recordName, false));
  else
    _openChart();
}

void RecordDetailPage::rebuildAppBar(const QList<RecordItem>& records) {
  delete _appBar;
  _appBar = nullptr;
  delete _fab;
  _fab = nullptr;
  const ColorScheme& s = scheme();
  const RecordCategory c = _records.getCategoryMeta(_recordName);
  const bool phone = isPhone();
  _builtForPhone = phone;
  const std::optional<RecordItem> latest = records.isEmpty() ? std::nullopt : std::optional<RecordItem>(records.first());
  _appBar = new RecordDetailAppBar(engine());
  auto* row = new QHBoxLayout(_appBar);
  row->setContentsMargins(16, 8, 8, 8);
  row->setSpacing(6);
  row->addWidget(makeTitleTrigger(c, 30, 16, 17), 1);
  // The tag: the tag after a filled label in the primary colour on its tint; none, the outlined label alone.
  if (c.tag.isEmpty()) {
    auto* tag = OvAppBarActionButton::icon(engine(), QStringLiteral("label_outline"), [this] { _showTagEditor(); },
                                           QStringLiteral("设置标签"));
    tag->setObjectName(QStringLiteral("recordDetailTag"));
    row->addWidget(tag);
  } else {
    auto* tag = new OvButton(engine(), OvButton::Kind::tonal, c.tag);
    tag->setObjectName(QStringLiteral("recordDetailTag"));
    tag->setColors(colorops::at(s.primary, 0.1), s.primary);
    tag->setFontSize(12);
    tag->setIcon(materialQIcon(QStringLiteral("label"), 16, s.primary));
    connect(tag, &QPushButton::clicked, this, [this] { _showTagEditor(); });
    row->addWidget(tag);
  }
  auto* chart = new OvButton(engine(), OvButton::Kind::tonal, QStringLiteral("图表"));
  chart->setObjectName(QStringLiteral("recordDetailChart"));
  chart->setIcon(materialQIcon(QStringLiteral("bar_chart"), 16, s.onSecondaryContainer));
  chart->setFontSize(13);
  connect(chart, &QPushButton::clicked, this, [this] { pushChart(); });
  row->addWidget(chart);
  if (!phone) {
    auto* create = new OvButton(engine(), OvButton::Kind::tonal, QStringLiteral("新建"));
    create->setObjectName(QStringLiteral("recordDetailNew"));
    create->setIcon(materialQIcon(QStringLiteral("add"), 16, s.onSecondaryContainer));
    create->setFontSize(13);
    connect(create, &QPushButton::clicked, this, [this, checkIn = c.isCheckIn, latest] {
      _openCreateRecordForm(checkIn, latest, true);
    });
    row->addWidget(create);
    OvAppBarActionOptions mark;
    mark.density = OvAppBarActionDensity::compact;
    mark.iconSize = 20;
    mark.foregroundColor = c.isStar ? QColor(0xFFFFA000) : s.onSurfaceVariant;
    auto* star = OvAppBarActionButton::icon(engine(), QString(c.isStar ? "star" : "star_outline"), [this] { _toggleStar(); },
                                            c.isStar ? QStringLiteral("取消星标") : QStringLiteral("添加星标"), mark);
    star->setObjectName(QStringLiteral("recordDetailStar"));
    row->addWidget(star);
    mark.foregroundColor = c.isLock ? s.primary : s.onSurfaceVariant;
    auto* lock = OvAppBarActionButton::icon(engine(), QString(c.isLock ? "lock" : "lock_outline"),
                                            [this, locked = c.isLock] { _setLock(!locked); },
                                            c.isLock ? QStringLiteral("解锁") : QStringLiteral("加锁"), mark);
    lock->setObjectName(QStringLiteral("recordDetailLock"));
    row->addWidget(lock);
  }
  OvAppBarActionOptions compact;
  compact.density = OvAppBarActionDensity::compact;
  auto* more = OvAppBarActionButton::icon(engine(), QStringLiteral("more_vert"), {}, QStringLiteral("更多操作"), compact);
  more->setObjectName(QStringLiteral("recordDetailMore"));
  more->setOnPressed([this, more, phone] { showMoreMenu(more, phone); });
  row->addWidget(more);
  _column->insertWidget(0, _appBar);
  // The floating buttons: quick check-in for a check-in tracker; the add button on a phone.
  if (c.isCheckIn)
    _fab = makeFloatingButton(QStringLiteral("check_circle_outline"), QStringLiteral("快速打卡"), [this] { _quickCheckIn(); });
  else if (phone)
    _fab = makeFloatingButton(QStringLiteral("add"), QString(), [this, latest] { _openCreateRecordForm(false, latest, true); });
  if (_fab) _fab->setObjectName(QStringLiteral("recordDetailFab"));
  placeAiButton();
}

void RecordDetailPage::paintEvent(QPaintEvent*) {
  const ColorScheme& s = scheme();
  QPainter p(this);
  if (_embedded) {  // the pane's border line at its left edge, left free by the layout
    p.fillRect(QRect(0, 0, 1, height()), OvPanelColors::desktopMainPanelBorder(s));
    return;
  }
  p.fillRect(rect(), s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary);
}

void RecordDetailPage::rebuildHeader(const QList<RecordItem>& records) {
  if (_leading) _leading->setParent(this);  // survives the old row
  if (_leading) _leading->hide();
  delete _header;
  _header = nullptr;
  if (records.isEmpty()) return;
  const ColorScheme& s = scheme();
  const RecordCategory c = _records.getCategoryMeta(_recordName);
  const QColor accent = c.colorValue == 0 ? s.primary : QColor::fromRgba(quint32(c.colorValue));
  _header = new QWidget;
  _header->setObjectName(QStringLiteral("recordDetailHeader"));
  auto* row = new QHBoxLayout(_header);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(6);
  if (_leading) {
    row->addWidget(_leading);
    _leading->show();
  }
  // Title: the icon tile and the name; a tap edits icon and colour.
  row->addWidget(makeTitleTrigger(c, 32, 18, 17), 1);
  auto* star = miniIconButton(engine(), c.isStar ? QColor(0xFFFFA000) : colorops::at(s.onSurfaceVariant, 0.5),
                              QString(c.isStar ? "star" : "star_outline"), [this] { _toggleStar(); },
                              c.isStar ? QStringLiteral("取消星标") : QStringLiteral("添加星标"));
  star->setObjectName(QStringLiteral("recordDetailStar"));
  row->addWidget(star);
  auto* lock = miniIconButton(engine(), c.isLock ? s.primary : colorops::at(s.onSurfaceVariant, 0.5),
                              QString(c.isLock ? "lock" : "lock_outline"), [this, locked = c.isLock] { _setLock(!locked); },
                              c.isLock ? QStringLiteral("解锁") : QStringLiteral("加锁"));
  lock->setObjectName(QStringLiteral("recordDetailLock"));
  row->addWidget(lock);
  // The tag in the primary colour; without one, "标签" in the muted colour.
  auto* tag = new OvButton(engine(), OvButton::Kind::outlined, c.tag.isEmpty() ? QStringLiteral("标签") : c.tag);
  tag->setObjectName(QStringLiteral("recordDetailTag"));
  tag->setFontSize(12);
  tag->setColors(std::nullopt, c.tag.isEmpty() ? s.onSurfaceVariant : s.primary);
  tag->setIcon(QIcon(QPixmap::fromImage([&] {
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintMaterialIcon(p, c.tag.isEmpty() ? QStringLiteral("label_outline") : QStringLiteral("label"), QRectF(0, 0, 32, 32), 28,
                      c.tag.isEmpty() ? s.onSurfaceVariant : s.primary);
    return img;
  }())));
  connect(tag, &QPushButton::clicked, this, [this] { _showTagEditor(); });
  row->addWidget(tag);
  if (c.isCheckIn) {
    auto* checkIn = miniActionButton(engine(), accent, QStringLiteral("check_circle_outline"), QStringLiteral("打卡"));
    checkIn->setObjectName(QStringLiteral("recordDetailCheckIn"));
    connect(checkIn, &QPushButton::clicked, this, [this] { _quickCheckIn(); });
    row->addWidget(checkIn);
  }
  auto* chart = miniActionButton(engine(), colorops::at(s.primary, 0.8), QStringLiteral("bar_chart"), QStringLiteral("图表"));
  chart->setObjectName(QStringLiteral("recordDetailChart"));
  connect(chart, &QPushButton::clicked, this, [this] { _openChart(); });
  row->addWidget(chart);
  auto* more = OvAppBarActionButton::icon(engine(), QStringLiteral("more_vert"), {}, QStringLiteral("更多操作"));
  more->setOnPressed([this, more] { showMoreMenu(more, false); });
  row->addWidget(more);
  _column->insertWidget(0, _header);
  _header->setStyleSheet(QStringLiteral("#recordDetailHeader{background:%1;border-bottom:1px solid %2}")
                             .arg(colorops::css(OvPanelColors::desktopMainPanel(s)),
                                  colorops::css(colorops::at(s.outlineVariant, 0.5))));
  _header->setAttribute(Qt::WA_StyledBackground);
}

void RecordDetailPage::_toggleStar() { _records.toggleStar(_recordName); }

void RecordDetailPage::_setLock(bool lock) {
  if (lock) {
    _records.setLock(_recordName, true);
    return;
  }
  QPointer<RecordDetailPage> self(this);
  authenticateRecord(engine(), this, QStringLiteral("解锁「") + _recordName + QStringLiteral("」"), QStringLiteral("解锁追踪"),
                     [self](bool ok) {
                       if (ok && self) self->_records.setLock(self->_recordName, false);
                     });
}

void RecordDetailPage::_showIconColorEditor() {
  const RecordCategory c = _records.getCategoryMeta(_recordName);
  showRecordIconColorEditor(engine(), this, c.colorValue,
                            c.iconCodePoint == 0 ? kRecordDefaultIconCodePoint : c.iconCodePoint,
                            [records = &_records, name = _recordName](qint64 icon, qint64 color, std::function<void()> done) {
                              records->setCategoryAppearance(name, icon == kRecordDefaultIconCodePoint ? 0 : icon, color,
                                                             [done](const QString&) { done(); });
                            });
}

void RecordDetailPage::_showTagEditor() {
  showRecordTagPicker(engine(), this, _records.getAllCategoryTags(), _records.getCategoryMeta(_recordName).tag, false,
                      [records = &_records, name = _recordName](const QString& tag, std::function<void()> done) {
                        records->setCategoryTag(name, tag, [done](const QString&) { done(); });
                      });
}

void RecordDetailPage::_deleteCategory() {
  QPointer<RecordDetailPage> self(this);
  const auto confirm = [self] {
    if (!self) return;
    const int n = int(self->_records.getRecordListByName(self->_recordName).size());
    CommonDialog::confirmDelete(
        self->engine(), self,
        QStringLiteral("确认删除「") + self->_recordName + QStringLiteral("」吗？\n\n这会同时删除该分类下的全部 ") +
            QString::number(n) + QStringLiteral(" 条追踪记录，且不可撤销。"),
        QStringLiteral("删除追踪分类"), [self](bool ok) {
          if (!ok || !self) return;
          self->_records.removeCategoryByName(self->_recordName, [self](QMap<qint64, QString> removed, const QString&) {
            if (!self) return;
            showRecordToast(self->engine(), self, QStringLiteral("已删除 ") + QString::number(removed.size()) + QStringLiteral(" 条记录"));
            if (!self->_embedded)
              if (auto* nav = OvNavigator::of(self)) nav->pop();
          });
        });
  };
  if (!_records.getCategoryMeta(_recordName).isLock) return confirm();
  authenticateRecord(engine(), this, QStringLiteral("删除「") + _recordName + QStringLiteral("」追踪"), QStringLiteral("删除追踪"),
                     [confirm](bool ok) {
                       if (ok) confirm();
                     });
}

void RecordDetailPage::_handleExportCsv() { exportRecordCsv(engine(), this, _recordName); }

void RecordDetailPage::_openCreateRecordForm(bool isCheckIn, std::optional<RecordItem> templateRecord, bool isNewRecord,
                                             std::function<void(bool)> done) {
  const RecordCategory c = _records.getCategoryMeta(_recordName);
  RecordFormPresets presets;
  presets.name = _recordName;
  if (templateRecord) {
    presets.type = templateRecord->type;
    presets.desc = templateRecord->desc;
    presets.unit = templateRecord->unit;
    if (!isNewRecord) presets.value = templateRecord->value;
  }
  presets.isCheckIn = isCheckIn;
  if (c.iconCodePoint != 0) presets.iconCodePoint = c.iconCodePoint;
  if (c.colorValue != 0) presets.colorValue = c.colorValue;
  showRecordForm(engine(), this, std::nullopt, presets, std::move(done));
}

void RecordDetailPage::_quickCheckIn() {
  if (_checkInRunning) return;  // a second click while the first writes
  const DateTime now = DateTime::now(engine().clock());
  // The store as it is now, not the list of the last build.
  const QList<RecordItem> records = _records.getRecordListByName(_recordName);
  for (const RecordItem& r : records)
    if (r.year == now.year() && r.month == now.month() && r.day == now.day()) {
      showRecordToast(engine(), this, QStringLiteral("今天已打卡 ✓"));
      return;
    }
  const RecordCategory c = _records.getCategoryMeta(_recordName);
  const std::optional<RecordItem> latest = records.isEmpty() ? std::nullopt : std::optional<RecordItem>(records.first());
  bool openForm = c.quickCheckInBehavior == RecordQuickCheckInBehavior::prompt;
  if (c.quickCheckInBehavior == RecordQuickCheckInBehavior::autoMode)
    openForm = latest && (!latest->unit.trimmed().isEmpty() || !latest->value.trimmed().isEmpty());
  if (openForm) {
    _openCreateRecordForm(true, latest, false);
    return;
  }
  RecordItem record;
  record.name = _recordName;
  if (latest) {
    record.type = latest->type;
    record.desc = latest->desc;
  }
  record.year = now.year();
  record.month = now.month();
  record.day = now.day();
  record.hour = now.hour();
  record.minute = now.minute();
  _checkInRunning = true;
  QPointer<RecordDetailPage> self(this);
  Engine* engine = &this->engine();
  _records.create(record, [self, engine](std::optional<RecordItem> stored, const QString& error) {
    if (self) self->_checkInRunning = false;
    if (!error.isEmpty() || !stored) return;
    // The sound follows the stored check-in: one that cannot play never costs it.
    engine->get<TodoCompletionSound>().play();
    if (self)
      showRecordToast(*engine, self, QStringLiteral("打卡成功！") + QString::number(stored->hour) + u':' +
                                         QString::number(stored->minute).rightJustified(2, u'0'));
  });
}

void RecordDetailPage::_openChart() {
  auto* page = new RecordChartPage(engine(), _recordName, true);
  CommonDialog::ShowOptions options;
  options.width = 880;
  options.height = 640;
  options.titlePadding = 0;
  options.radius = 20;
  auto* dialog = CommonDialog::show(engine(), this, page, options);
  dialog->setCardBounds(QMargins(24, 24, 24, 24), QSize(880, 640));
}

void RecordDetailPage::resizeEvent(QResizeEvent* e) {
  OvWidget::resizeEvent(e);
  // The app bar differs between the phone layout and wider windows.
  if (!_embedded && isPhone() != _builtForPhone) rebuild();
  placeAiButton();
}

void RecordDetailPage::showEvent(QShowEvent* e) {
  OvWidget::showEvent(e);
  if (!_embedded && isPhone() != _builtForPhone) rebuild();
}

void RecordDetailPage::placeAiButton() {
  // The embedded page floats the assistant 20 from the right and 28 from the bottom;
  // the page of its own stacks it over its check-in or add button, 16 from the edges.
  const int right = _embedded ? 20 : 16;
  int bottom = height() - (_embedded ? 28 : 16);
  if (_fab) {
    _fab->adjustSize();
    _fab->move(width() - right - _fab->width(), bottom - _fab->height());
    _fab->raise();
    bottom -= _fab->height() + 10;
  }
  if (!_aiButton) return;
  _aiButton->adjustSize();
  _aiButton->move(width() - right - _aiButton->width(), bottom - _aiButton->height());
  _aiButton->raise();
  _aiButton->setEnabled(!_isAiRunning);
}

RecordAiResultPanel* RecordDetailPage::aiPanel() const { return _aiPanel; }

void RecordDetailPage::_openRecordAiMenu() {
  if (_isAiRunning) return;
  const bool hasNumeric = hasNumericRecordValues(_records.getRecordListByName(_recordName));
  QPointer<RecordDetailPage> self(this);
  auto* menu = new RecordAiMenuSheet(engine(), hasNumeric, [self](RecordAiActionType action) {
    if (self) self->_handleRecordAiAction(int(action));
  });
  // The sheet keeps its own margins: the card adds none.
  CommonDialog::ShowOptions options;
  options.width = 340;
  options.titlePadding = 0;
  options.padding = QMargins();
  CommonDialog::show(engine(), this, menu, options);
}

void RecordDetailPage::_handleRecordAiAction(int actionIndex) {
  const auto action = RecordAiActionType(actionIndex);
  const QList<RecordItem> records = _records.getRecordListByName(_recordName);
  if (records.isEmpty()) {
    showRecordToast(engine(), this, QStringLiteral("还没有追踪记录，先记录一些数据再使用小澜助手"));
    return;
  }
  auto& port = engine().get<RecordAiPort>();
  if (!port.analyze || _isAiRunning) return;
  const RecordCategory c = _records.getCategoryMeta(_recordName);
  const DateTime now = DateTime::now(engine().clock());
  const bool hasNumeric = hasNumericRecordValues(records);
  const QString unit = hasNumeric ? detectRecordUnit(records) : QString();
  const Json stats = calculateRecordStats(records, now);
  const Json payload = buildRecordAiStatsPayload(records, stats, action, hasNumeric, now);
  const RecordAiPort::Request request{QString::fromUtf8(recordAiActionConfig(action).action), _recordName, c.isCheckIn,
                                     hasNumeric, payload, unit};
  std::optional<DateTime> suggested;
  if (action == RecordAiActionType::nextPredict && records.size() >= 2)
    suggested = suggestNextDate(records, QString::fromStdString(stats.value("avgFrequency", std::string())), now);
  _isAiRunning = true;
  placeAiButton();
  QPointer<RecordDetailPage> self(this);
  auto cancel = std::make_shared<std::function<void()>>();
  auto* panel = new RecordAiResultPanel(engine(), action, _recordName, suggested, [self, cancel] {
    if (*cancel) std::exchange(*cancel, {})();
    if (!self) return;
    if (self->_aiPanel)
      if (auto* dialog = OvModalDialog::of(self->_aiPanel)) dialog->closeWith(std::nullopt);
  });
  _aiPanel = panel;
  // However the panel goes (Escape included), the request goes with it.
  connect(panel, &QObject::destroyed, this, [cancel] {
    if (*cancel) std::exchange(*cancel, {})();
  });
  QPointer<RecordAiResultPanel> target(panel);
  RecordAiPort::Handlers handlers;
  handlers.onChunk = [target](const QString& chunk) {
    if (target) target->appendChunk(chunk);
  };
  handlers.onError = [target](const QString& shownText) {
    if (target) target->fail(shownText);
  };
  handlers.onDone = [target, cancel] {
    *cancel = {};
    if (target) target->finish();
  };
  *cancel = port.analyze(panel, request, handlers);
  // The panel in a box of 52 % × 72 % of the window (at most 560 × 580), on a
  // card of radius 20 that adds no margin of its own.
  CommonDialog::ShowOptions options;
  options.titlePadding = 0;
  options.padding = QMargins();
  options.radius = 20;
  const QSize window = this->window()->size();
  options.width = std::min(560, int(window.width() * 0.52));
  options.height = std::min(580, int(window.height() * 0.72));
  panel->setMinimumSize(*options.width, *options.height);
  auto* dialog = CommonDialog::show(engine(), this, panel, options, [self, cancel](std::optional<QVariant>) {
    if (*cancel) std::exchange(*cancel, {})();
    if (!self) return;
    self->_isAiRunning = false;
    self->placeAiButton();
  });
  dialog->setDismissible(false);
}
