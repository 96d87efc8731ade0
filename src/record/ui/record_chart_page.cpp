#include "record/ui/record_chart_page.h"

#include "common/ov_selector_style.h"

#include "calendar/search/event_search_query.h"
#include "calendar/search/ui/search_range_dialog.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_tween.h"
#include "engine/engine.h"
#include "picker/date_info.h"
#include "picker/ui/calendar/calendar_picker.h"
#include "record/record_manager.h"
#include "record/ui/record_ui_common.h"
#include "record/utils/record_stats.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"

#include <QFontMetricsF>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace {

constexpr double kChartCardPad = 16;

const char* const kChartPresetLabels[] = {"全部", "近一年", "近半年", "近三月", "近一月"};
const char* const kChartGranularityLabels[] = {"全部", "按日", "按周", "按月", "按年"};

}  // namespace

RecordChartBody::RecordChartBody(Engine& engine, QString name, bool inDialog, QWidget* parent)
    : OvWidget(engine, parent),
      _name(std::move(name)),
      _inDialog(inDialog),
      _sliceTween(new OvTween(this, [this] { update(); })),
      _legendTween(new OvTween(this, [this] { update(); })),
      _trendTween(new OvTween(this, [this] { update(); })),
      _pieTween(new OvTween(this, [this] { update(); })) {
  setMouseTracking(true);
  _sliceTween->jumpTo(1);
  _legendTween->jumpTo(1);
  _trendTween->jumpTo(1);
  _pieTween->jumpTo(1);
}

double RecordChartBody::trendProgress() const { return _trendTween->value(); }

double RecordChartBody::pieProgress() const { return _pieTween->value(); }

QList<RecordPieEntry> RecordChartBody::shownPie() {
  const auto between = [](const QList<RecordPieEntry>& from, const QList<RecordPieEntry>& to, double t) {
    if (t >= 1 || from.size() != to.size()) return to;
    QList<RecordPieEntry> out = to;
    for (qsizetype i = 0; i < out.size(); ++i) out[i].value = from[i].value + (to[i].value - from[i].value) * t;
    return out;
  };
  const QList<RecordPieEntry>& target = derived().pie;
  if (target != _pieTarget) {
    const QList<RecordPieEntry> now = between(_pieFrom, _pieTarget, _pieTween->value());
    const bool move = engine().get<ThemeProvider>().animationsEnabled() && !now.isEmpty() && now.size() == target.size();
    _pieFrom = now;
    _pieTarget = target;
    _pieTween->jumpTo(move ? 0 : 1);
    if (move) _pieTween->animateTo(1, 150);
  }
  return between(_pieFrom, _pieTarget, _pieTween->value());
}

QList<RecordChartPoint> RecordChartBody::shownTrend() {
  const auto between = [](const QList<RecordChartPoint>& from, const QList<RecordChartPoint>& to, double t) {
    if (t >= 1 || from.size() != to.size()) return to;
    QList<RecordChartPoint> out = to;
    for (qsizetype i = 0; i < out.size(); ++i) out[i].value = from[i].value + (to[i].value - from[i].value) * t;
    return out;
  };
  const QList<RecordChartPoint>& target = derived().series;
  if (target != _trendTarget) {
    // From wherever the drawing stands now, also in the middle of a move.
    const QList<RecordChartPoint> now = between(_trendFrom, _trendTarget, _trendTween->value());
    const bool move = engine().get<ThemeProvider>().animationsEnabled() && !now.isEmpty() && now.size() == target.size();
    _trendFrom = now;
    _trendTarget = target;
    _trendTween->jumpTo(move ? 0 : 1);
    if (move) _trendTween->animateTo(1, 150);
  }
  return between(_trendFrom, _trendTarget, _trendTween->value());
}

double RecordChartBody::sliceLift(int index) const {
  if (_touchedSlice == index) return _sliceTween->value();
  if (_previousTouched == index) return 1 - _sliceTween->value();
  return 0;
}

double RecordChartBody::legendLook(int index) const {
  if (_touchedSlice == index) return _legendTween->value();
  if (_previousTouched == index) return 1 - _legendTween->value();
  return 0;
}

void RecordChartBody::relayout() {
  setMinimumHeight(int(std::ceil(layout(nullptr))));
  update();
}

void RecordChartBody::resizeEvent(QResizeEvent* e) {
  OvWidget::resizeEvent(e);
  relayout();
}

void RecordChartBody::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  layout(&p);
}

const RecordChartBody::Derived& RecordChartBody::derived() {
  const RecordChartMetric metric = scope.metric();
  if (!_derived || _derived->revision != scope.revision() || _derived->granularity != scope.granularity ||
      _derived->metric != metric || _derived->selectedType != scope.selectedType) {
    Derived d;
    d.revision = scope.revision();
    d.granularity = scope.granularity;
    d.metric = metric;
    d.selectedType = scope.selectedType;
    d.types = scope.types();
    d.series = scope.series();
    d.showPie = scope.shouldShowPie();
    if (d.showPie) d.pie = scope.pieEntries();
    d.heat = recordHeatCounts(scope.scopeRecords());
    _derived = std::move(d);
  }
  return *_derived;
}

void RecordChartBody::hoverAt(std::optional<QPointF> pos) {
  _hover = pos;
  std::optional<int> touched;
  if (pos && _pieArea.contains(*pos)) {
    const QPointF centre(_pieArea.left() + _pieArea.width() / 2, _pieArea.center().y());
    touched = recordPieHitTest(derived().pie, *pos - centre, std::nullopt);
  }
  if (touched != _touchedSlice) {
    // The slice that was lifted sinks back while the new one rises.
    _previousTouched = _touchedSlice;
    _touchedSlice = touched;
    const bool animate = engine().get<ThemeProvider>().animationsEnabled();
    _sliceTween->jumpTo(animate ? 0 : 1);
    _legendTween->jumpTo(animate ? 0 : 1);
    if (animate) {
      _sliceTween->animateTo(1, 150);
      _legendTween->animateTo(1, 180);
    }
  }
  update();
}

void RecordChartBody::mouseMoveEvent(QMouseEvent* e) { hoverAt(e->position()); }

void RecordChartBody::leaveEvent(QEvent*) { hoverAt(std::nullopt); }

void RecordChartBody::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  for (const Target& t : _targets)
    if (t.rect.contains(e->position())) {
      if (onTarget) onTarget(t.id);
      return;
    }
}

double RecordChartBody::layout(QPainter* p) {
  const ColorScheme& s = scheme();
  const Derived& data = derived();
  _targets.clear();
  const double width = this->width();
  const double left = 16;
  const double inner = width - 32;
  const QColor color = recordTrackerColor(engine().get<RecordManager>().getCategoryMeta(_name).colorValue);
  if (p) p->fillRect(rect(), _inDialog ? s.surface : s.secondaryContainer);
  double y = 12;
  if (scope.allRecords().isEmpty()) {
    if (p) {
      const QPointF c(width / 2, std::max(160.0, height() / 2.0));
      paintMaterialIcon(*p, QStringLiteral("bar_chart"), QRectF(c.x() - 32, c.y() - 70, 64, 64), 64,
                        colorops::at(s.onSurface, 0.3));
      p->setFont(uiFont(15, 700));
      p->setPen(s.onSurface);
      p->drawText(QRectF(0, c.y(), width, 22), Qt::AlignCenter, QStringLiteral("暂无数据"));
      p->setFont(uiFont(12));
      p->setPen(colorops::at(s.onSurface, 0.55));
      p->drawText(QRectF(0, c.y() + 26, width, 20), Qt::AlignCenter, QStringLiteral("追踪一些数据后，这里会展示统计图表"));
    }
    if (_inDialog) _targets << Target{QRectF(width - 52, 12, 36, 36), QStringLiteral("close")};
    return 320;
  }
  const auto card = [&](double top, double h) {
    const QRectF r(left, top, inner, h);
    if (p) {
      p->setPen(QPen(OvPanelColors::tonalCardBorder(s), 1));
      p->setBrush(OvPanelColors::tonalCard(s));
      p->drawRoundedRect(r, 16, 16);
    }
    return r;
  };
  const auto label = [&](double x, double top, const QString& text) {
    if (!p) return;
    p->setFont(uiFont(11, 600));
    p->setPen(colorops::at(s.onSurface, 0.65));
    p->drawText(QRectF(x, top, 200, 20), Qt::AlignLeft | Qt::AlignVCenter, text);
  };
  // Pills that wrap; returns the bottom.
  // `icons` names the Material icon before a pill's text, by the pill's id.
  const auto pills = [&](double x0, double top, double right, const QList<std::pair<QString, QString>>& items,
                         const QString& selectedId, const QHash<QString, QString>& icons = {}) {
    double x = x0, yy = top;
    const QFont f = uiFont(12, 500);
    for (const auto& [id, text] : items) {
      const QString icon = icons.value(id);
      const double iconW = icon.isEmpty() ? 0 : 14 + 4;
      const double w = recordTextWidth(f, text) + 24 + iconW;
      if (x + w > right && x > x0) {
        x = x0;
        yy += 36;
      }
      const QRectF r(x, yy, w, 30);
      const bool on = id == selectedId;
      if (p) {
        p->setPen(QPen(on ? colorops::at(color, 0.6) : colorops::at(s.outlineVariant, 0.6), 1));
        p->setBrush(on ? colorops::at(color, 0.14) : Qt::transparent);
        p->drawRoundedRect(r, 15, 15);
        p->setFont(uiFont(12, on ? 600 : 500));
        const QColor ink = on ? color : colorops::at(s.onSurface, 0.75);
        if (!icon.isEmpty()) paintMaterialIcon(*p, icon, QRectF(r.left() + 12, r.center().y() - 7, 14, 14), 14, ink);
        p->setPen(ink);
        p->drawText(r.adjusted(iconW, 0, 0, 0), Qt::AlignCenter, text);
      }
      _targets << Target{r, id};
      x += w + 6;
    }
    return yy + 30;
  };
  const auto divider = [&](double top) {
    if (p) {
      p->setPen(QPen(colorops::at(s.outlineVariant, 0.18), 1));
      p->drawLine(QPointF(left + kChartCardPad, top), QPointF(left + inner - kChartCardPad, top));
    }
  };

  if (_inDialog) {
    if (p) {
      paintMaterialIcon(*p, QStringLiteral("bar_chart"), QRectF(left, y + 8, 20, 20), 20, color);
      p->setFont(uiFont(17, 700));
      p->setPen(s.onSurface);
      p->drawText(QRectF(left + 28, y, 200, 36), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("数据统计"));
      p->setPen(Qt::NoPen);
      p->setBrush(colorops::at(s.surfaceContainerHighest, 0.6));
      p->drawEllipse(QRectF(left + inner - 36, y, 36, 36));
      paintMaterialIcon(*p, QStringLiteral("close"), QRectF(left + inner - 36, y, 36, 36), 18, s.onSurface);
    }
    _targets << Target{QRectF(left + inner - 36, y, 36, 36), QStringLiteral("close")};
    y += 36 + 16;
  }

  // Filter card: measured first, then drawn over its own height.
  const auto filterContent = [&](double top) {
    const double x0 = left + kChartCardPad;
    const double right = left + inner - kChartCardPad;
    double yy = top + kChartCardPad;
    label(x0, yy, QStringLiteral("时间范围"));
    yy += 24;
    QList<std::pair<QString, QString>> presets;
    for (int i = 0; i < 5; ++i) presets << std::pair{QStringLiteral("preset:%1").arg(i), QString::fromUtf8(kChartPresetLabels[i])};
    const bool custom = scope.preset == RecordChartRangePreset::custom;
    presets << std::pair{QStringLiteral("custom"),
                         custom && scope.customRange ? scope.customRangeLabel() : QStringLiteral("自定义")};
    yy = pills(x0, yy, right, presets, custom ? QStringLiteral("custom") : QStringLiteral("preset:%1").arg(int(scope.preset)),
               {{QStringLiteral("custom"), QStringLiteral("date_range")}});
    const QStringList& types = data.types;
    if (!types.isEmpty()) {
      yy += 14;
      divider(yy);
      yy += 14;
      label(x0, yy, QStringLiteral("类别"));
      yy += 24;
      QList<std::pair<QString, QString>> items{{QStringLiteral("type:") + RecordChartScope::allTypes, QStringLiteral("全部")}};
      for (const QString& t : types) items << std::pair{QStringLiteral("type:") + t, t};
      yy = pills(x0, yy, right, items, QStringLiteral("type:") + scope.selectedType);
    }
    if (scope.scopeUnits().size() > 1 || scope.selectedUnit) {
      yy += 14;
      divider(yy);
      yy += 14;
      label(x0, yy, QStringLiteral("单位"));
      yy += 24;
      QStringList units(scope.scopeUnits().begin(), scope.scopeUnits().end());
      std::sort(units.begin(), units.end());
      QList<std::pair<QString, QString>> items{{QStringLiteral("unit-all"), QStringLiteral("全部单位")}};
      for (const QString& u : units) items << std::pair{QStringLiteral("unit:") + u, u.isEmpty() ? QStringLiteral("无单位") : u};
      yy = pills(x0, yy, right, items, scope.selectedUnit ? QStringLiteral("unit:") + *scope.selectedUnit : QStringLiteral("unit-all"));
      if (scope.hasMixedUnits()) {
        if (p) {
          p->setFont(uiFont(11));
          p->setPen(colorops::at(s.onSurface, 0.5));
          p->drawText(QRectF(x0, yy + 6, right - x0, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("当前范围含多种单位，按次数统计。选择单个单位可查看数值。"));
        }
        yy += 24;
      }
    }
    yy += 14;
    divider(yy);
    yy += 14;
    label(x0, yy, QStringLiteral("粒度"));
    if (scope.canShowNumericStats()) {
      label(right - 150, yy, QStringLiteral("统计"));
      // The two-way choice of what the series counts: the app's segmented control,
      // a track with the chosen half raised on it.
      const QRectF track(right - 110, yy - 4, 110, 30);
      const int metric = int(scope.metric());
      if (p) {
        p->setPen(QPen(OvSelectorStyle::trackBorder(s), 1));
        p->setBrush(OvSelectorStyle::track(s));
        p->drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
      }
      const QString metricLabels[] = {QStringLiteral("次数"), QStringLiteral("数值")};
      for (int i = 0; i < 2; ++i) {
        const QRectF half(track.left() + 3 + i * (track.width() - 6) / 2, track.top() + 3, (track.width() - 6) / 2,
                          track.height() - 6);
        const bool on = i == metric;
        if (p) {
          if (on) {
            p->setPen(QPen(OvSelectorStyle::selectionBorder(s), 1));
            p->setBrush(OvSelectorStyle::selection(s));
            p->drawRoundedRect(half, 7, 7);
          }
          p->setFont(uiFont(12, on ? 600 : 500));
          p->setPen(on ? OvSelectorStyle::foreground(s, OvSelectorStyle::selection(s)) : colorops::at(s.onSurface, 0.65));
          p->drawText(half, Qt::AlignCenter, metricLabels[i]);
        }
        _targets << Target{half, QStringLiteral("metric:%1").arg(i)};
      }
    }
    yy += 24;
    QList<std::pair<QString, QString>> gran;
    for (int i = 0; i < 5; ++i) gran << std::pair{QStringLiteral("granularity:%1").arg(i), QString::fromUtf8(kChartGranularityLabels[i])};
    yy = pills(x0, yy, right, gran, QStringLiteral("granularity:%1").arg(int(scope.granularity)));
    return yy + kChartCardPad;
  };
  {
    QPainter* saved = p;
    p = nullptr;
    const QList<Target> before = _targets;
    const double bottom = filterContent(y);
    _targets = before;
    p = saved;
    card(y, bottom - y);
    filterContent(y);
    y = bottom + 14;
  }

  const QList<RecordItem>& records = scope.scopeRecords();
  // Overview.
  if (!records.isEmpty()) {
    const DateTime now = DateTime::now(engine().clock());
    const qint64 today = DateTime::daysFromCivil(now.year(), now.month(), now.day());
    if (_derived->overviewDay != today) {
      _derived->overview = recordChartOverview(scope, now);
      _derived->overviewDay = today;
    }
    RecordChartOverview o = _derived->overview;
    o.sinceLast = formatRecordTimeSince(records.first(), now);
    const QString unit = scope.unit();
    const double rows = o.numeric ? 3 : 1;
    const QRectF r = card(y, kChartCardPad * 2 + 20 + 84 + 10 + rows * 56);
    if (p) {
      label(r.left() + kChartCardPad, r.top() + kChartCardPad, QStringLiteral("概览"));
      const double tileW = (r.width() - 2 * kChartCardPad - 10) / 2;
      const double ty = r.top() + kChartCardPad + 24;
      const auto big = [&](double x, const QString& value, const QString& caption, const QString& u, const QColor& c) {
        const QRectF t(x, ty, tileW, 80);
        p->setPen(Qt::NoPen);
        p->setBrush(colorops::at(c, 0.07));
        p->drawRoundedRect(t, 12, 12);
        p->setFont(uiFont(11, 500));
        p->setPen(colorops::at(c, 0.7));
        p->drawText(QRectF(t.left() + 14, t.top() + 10, t.width() - 28, 16), Qt::AlignLeft | Qt::AlignVCenter, caption);
        const QFont vf = uiFont(28, 800);
        p->setFont(vf);
        p->setPen(c);
        p->drawText(QRectF(t.left() + 14, t.top() + 30, t.width() - 28, 38), Qt::AlignLeft | Qt::AlignVCenter, value);
        if (!u.trimmed().isEmpty()) {
          p->setFont(uiFont(12, 600));
          p->setPen(colorops::at(c, 0.55));
          p->drawText(QRectF(t.left() + 18 + recordTextWidth(vf, value), t.top() + 38, 80, 24), Qt::AlignLeft | Qt::AlignVCenter, u);
        }
      };
      const QColor streakColor = o.streak == 0 ? s.outline : QColor(0xFFFF7043);
      if (o.numeric) {
        big(r.left() + kChartCardPad, formatRecordChartNumber(o.sum),
            QStringLiteral("累计") + (unit.trimmed().isEmpty() ? QStringLiteral("数值") : unit), unit, color);
        big(r.left() + kChartCardPad + tileW + 10, QString::number(o.count), QStringLiteral("累计次数"), QStringLiteral("次"),
            colorops::at(color, 0.75));
      } else {
        big(r.left() + kChartCardPad, QString::number(o.count), QStringLiteral("累计次数"), QStringLiteral("次"), color);
        big(r.left() + kChartCardPad + tileW + 10, QString::number(o.streak), QStringLiteral("连续天数"), QStringLiteral("天"),
            streakColor);
      }
      const auto small = [&](int index, const QString& icon, const QString& caption, const QString& value, const QColor& c) {
        const QRectF t(r.left() + kChartCardPad + (index % 2) * (tileW + 10), ty + 90 + (index / 2) * 56, tileW, 48);
        p->setPen(Qt::NoPen);
        p->setBrush(colorops::at(s.surfaceContainerHighest, 0.5));
        p->drawRoundedRect(t, 10, 10);
        paintRecordIconTile(*p, QRectF(t.left() + 10, t.top() + 10, 28, 28), icon, c, 7, 14, 0.1);
        p->setFont(uiFont(10));
        p->setPen(colorops::at(s.onSurface, 0.6));
        p->drawText(QRectF(t.left() + 46, t.top() + 6, t.width() - 56, 16), Qt::AlignLeft | Qt::AlignVCenter, caption);
        p->setFont(uiFont(13, 700));
        p->setPen(c);
        p->drawText(QRectF(t.left() + 46, t.top() + 22, t.width() - 56, 20), Qt::AlignLeft | Qt::AlignVCenter, value);
      };
      const auto withUnit = [&unit](double v) -> QString {
        return formatRecordChartNumber(v) + (unit.trimmed().isEmpty() ? QString() : u' ' + unit);
      };
      const QString streakText = QString::number(o.streak) + QStringLiteral(" 天");
      if (o.numeric) {
        small(0, QStringLiteral("trending_up"), QStringLiteral("均值"), withUnit(o.average), color);
        small(1, QStringLiteral("arrow_upward"), QStringLiteral("最大"), withUnit(o.max), color);
        small(2, QStringLiteral("arrow_downward"), QStringLiteral("最小"), withUnit(o.min), color);
        small(3, QStringLiteral("local_fire_department"), QStringLiteral("连续天数"), streakText, streakColor);
        small(4, QStringLiteral("access_time"), QStringLiteral("最近追踪"), o.sinceLast, color);
      } else {
        small(0, QStringLiteral("local_fire_department"), QStringLiteral("连续天数"), streakText, streakColor);
        small(1, QStringLiteral("access_time"), QStringLiteral("最近追踪"), o.sinceLast, color);
      }
    }
    y = r.bottom() + 14;
  }

  // Trend.
  {
    const QList<RecordChartPoint>& points = data.series;
    const QRectF r = card(y, kChartCardPad * 2 + 34 + 16 + 220);
    label(r.left() + kChartCardPad, r.top() + kChartCardPad + 6,
          scope.metric() == RecordChartMetric::count ? QStringLiteral("次数趋势") : QStringLiteral("数值趋势"));
    // The chart's kind: the app's segmented control (a track, the chosen option
    // raised on it), both options in the page colour.
    {
      const QString kindLabels[] = {QStringLiteral("折线图"), QStringLiteral("柱状图")};
      const QString kindIcons[] = {QStringLiteral("show_chart"), QStringLiteral("bar_chart")};
      const QFont f = uiFont(12, 600);
      double half = 0;
      for (const QString& text : kindLabels) half = std::max(half, recordTextWidth(f, text) + 14 + 4 + 24);
      const QRectF track(r.right() - kChartCardPad - (2 * half + 6), r.top() + kChartCardPad, 2 * half + 6, 34);
      if (p) {
        p->setPen(QPen(OvSelectorStyle::trackBorder(s), 1));
        p->setBrush(OvSelectorStyle::track(s));
        p->drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
      }
      for (int i = 0; i < 2; ++i) {
        const QRectF option(track.left() + 3 + i * half, track.top() + 3, half, track.height() - 6);
        const bool on = i == int(chartType);
        if (p) {
          if (on) {
            p->setPen(QPen(colorops::at(color, 0.45), 1));
            p->setBrush(colorops::over(colorops::at(color, 0.16), OvSelectorStyle::selection(s)));
            p->drawRoundedRect(option, 8, 8);
          }
          const QColor ink = on ? color : colorops::at(color, 0.7);
          const double textW = recordTextWidth(uiFont(12, on ? 600 : 500), kindLabels[i]);
          const double x = option.center().x() - (14 + 4 + textW) / 2;
          paintMaterialIcon(*p, kindIcons[i], QRectF(x, option.center().y() - 7, 14, 14), 14, ink);
          p->setFont(uiFont(12, on ? 600 : 500));
          p->setPen(ink);
          p->drawText(QRectF(x + 18, option.top(), textW + 2, option.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      kindLabels[i]);
        }
        _targets << Target{option, QStringLiteral("chart:%1").arg(i)};
      }
    }
    const QRectF area(r.left() + kChartCardPad, r.top() + kChartCardPad + 50, r.width() - 2 * kChartCardPad, 220);
    _trendPlot = area;
    if (p) {
      if (points.isEmpty()) {
        paintMaterialIcon(*p, QStringLiteral("inbox"), QRectF(area.center().x() - 18, area.center().y() - 30, 36, 36), 36,
                          colorops::at(s.onSurface, 0.3));
        p->setFont(uiFont(12));
        p->setPen(colorops::at(s.onSurface, 0.55));
        p->drawText(QRectF(area.left(), area.center().y() + 10, area.width(), 20), Qt::AlignCenter,
                    QStringLiteral("当前筛选条件下暂无数据"));
      } else {
        paintTrend(*p, area, shownTrend(), color);
      }
    }
    y = r.bottom() + 14;
  }

  // Pie.
  _pieArea = {};
  _legendItems.clear();
  _pieTooltip.reset();
  if (data.showPie) {
    const QList<RecordPieEntry>& entries = data.pie;
    if (!entries.isEmpty()) {
      double total = 0;
      for (const RecordPieEntry& e : entries) total += e.value;
      const bool wide = inner - 2 * kChartCardPad > 520;
      const double contentW = inner - 2 * kChartCardPad;
      const double pieW = wide ? contentW * 0.42 : contentW;
      const double legendLeft = wide ? pieW + 16 : 0;
      const double legendW = wide ? contentW - pieW - 16 : contentW;
      // Legend items: 8 by 4 inside each (the swatch, 6, the text), 12 between items and 8
      // between lines. Measured in the bold of a touched item, so touching one moves nothing.
      const QFont measured = uiFont(11, 700);
      constexpr double itemPad = 8, itemHeight = 22, itemGap = 12, lineGap = 8;
      double lx = 0, ly = 0;
      QList<QRectF> legend;
      for (const RecordPieEntry& e : entries) {
        const QString text = e.label + QStringLiteral(" · ") + scope.formatValueWithUnit(e.value);
        const double w = std::min(legendW, itemPad + 10 + 6 + std::ceil(recordTextWidth(measured, text)) + itemPad);
        if (lx + w > legendW && lx > 0) {
          lx = 0;
          ly += itemHeight + lineGap;
        }
        legend << QRectF(lx, ly, w, itemHeight);
        lx += w + itemGap;
      }
      const double legendH = ly + itemHeight;
      const double bodyH = wide ? std::max(200.0, legendH) : 200 + 12 + legendH;
      const QRectF r = card(y, kChartCardPad * 2 + 24 + bodyH);
      label(r.left() + kChartCardPad, r.top() + kChartCardPad, QStringLiteral("类别占比"));
      const double top = r.top() + kChartCardPad + 24;
      _pieArea = QRectF(r.left() + kChartCardPad, top, pieW, 200);
      _legendItems.clear();
      for (const QRectF& item : legend)
        _legendItems << item.translated(r.left() + kChartCardPad + legendLeft, wide ? top : top + 212);
      const QPointF centre(_pieArea.left() + pieW / 2, _pieArea.center().y());
      const auto sweeps = recordPieSweeps(p ? shownPie() : entries);
      if (p) {
        for (int i = 0; i < entries.size(); ++i) {
          const double radius = RecordPieGeometry::radius +
                                (RecordPieGeometry::touchedRadius - RecordPieGeometry::radius) * sliceLift(i);
          const QColor slice = recordChartPalette(color, i);
          QPainterPath path;
          const QRectF outer(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
          const double hole = RecordPieGeometry::holeRadius;
          const QRectF innerRect(centre.x() - hole, centre.y() - hole, 2 * hole, 2 * hole);
          // Qt's angles run counter-clockwise from three o'clock; ours clockwise from twelve.
          const double start = 90 - sweeps[i].first - 1;
          const double sweep = -(std::max(0.0, sweeps[i].second - 2));
          path.arcMoveTo(outer, start);
          path.arcTo(outer, start, sweep);
          path.arcTo(innerRect, start + sweep, -sweep);
          path.closeSubpath();
          p->setPen(Qt::NoPen);
          p->setBrush(slice);
          p->drawPath(path);
          if (sweeps[i].second >= 18) {
            const double mid = (sweeps[i].first + sweeps[i].second / 2) * std::numbers::pi / 180;
            const double rr = (hole + radius) / 2;
            const QPointF at(centre.x() + rr * std::sin(mid), centre.y() - rr * std::cos(mid));
            p->setFont(uiFont(_touchedSlice == i ? 13 : 11, 600));
            p->setPen(s.onPrimary);
            p->drawText(QRectF(at.x() - 30, at.y() - 10, 60, 20), Qt::AlignCenter, formatRecordPieShare(entries[i].value, total));
          }
        }
        for (int i = 0; i < entries.size(); ++i) {
          const QRectF item = _legendItems[i];
          const QColor slice = recordChartPalette(color, i);
          if (const double look = legendLook(i); look > 0) {
            p->setPen(QPen(colorops::at(slice, 0.3 * look), 1));
            p->setBrush(colorops::at(slice, 0.1 * look));
            p->drawRoundedRect(item.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
          }
          p->setPen(Qt::NoPen);
          p->setBrush(slice);
          p->drawRoundedRect(QRectF(item.left() + itemPad, item.center().y() - 5, 10, 10), 3, 3);
          const QFont f = uiFont(11, _touchedSlice == i ? 700 : 500);
          const QRectF textBox = item.adjusted(itemPad + 10 + 6, 0, -itemPad, 0);
          p->setFont(f);
          p->setPen(s.onSurface);
          p->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(f).elidedText(entries[i].label + QStringLiteral(" · ") + scope.formatPieValue(entries[i].value),
                                                  Qt::ElideRight, textBox.width()));
        }
      }
      if (_touchedSlice && _hover && *_touchedSlice < entries.size()) {
        const int i = *_touchedSlice;
        const QFont titleFont = uiFont(13, 700);
        const QRectF tip(recordPieTooltipPosition(*_hover - _pieArea.topLeft()) + _pieArea.topLeft(), QSizeF(200, 70));
        const QRectF title(tip.left() + 26, tip.top() + 8, 166, 20);
        _pieTooltip = PieTooltip{tip, QFontMetricsF(titleFont).elidedText(entries[i].label, Qt::ElideRight, title.width())};
        if (p) {
          const QColor slice = recordChartPalette(color, i);
          ovpaint::shadow(*p, tip, 8, colorops::at(s.shadow, s.isDark() ? 0.3 : 0.12), 2, 8);
          p->setPen(QPen(slice, 2));
          p->setBrush(colorops::at(s.surfaceContainerHighest, 0.95));
          p->drawRoundedRect(tip, 8, 8);
          p->setPen(Qt::NoPen);
          p->setBrush(slice);
          p->drawEllipse(QRectF(tip.left() + 10, tip.top() + 13, 10, 10));
          p->setFont(titleFont);
          p->setPen(s.onSurface);
          p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter, _pieTooltip->label);
          p->setFont(uiFont(12, 600));
          p->setPen(slice);
          p->drawText(QRectF(tip.left() + 10, tip.top() + 30, 180, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      scope.formatPieValue(entries[i].value));
          p->setFont(uiFont(11));
          p->setPen(colorops::at(s.onSurface, 0.55));
          p->drawText(QRectF(tip.left() + 10, tip.top() + 48, 180, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      formatRecordPieShare(entries[i].value, total));
        }
      }
      y = r.bottom() + 14;
    }
  }

  // Time distribution.
  if (!records.isEmpty()) {
    const RecordHeatCounts& counts = data.heat;
    const QRectF r = card(y, kChartCardPad * 2 + 20 + 16 + 50 + 12 + 5 * 40 + 4 * 4);
    label(r.left() + kChartCardPad, r.top() + kChartCardPad, QStringLiteral("时间分布"));
    if (p) {
      const double x0 = r.left() + kChartCardPad;
      const double w = r.width() - 2 * kChartCardPad;
      const auto cell = [&](const QRectF& c, const QString& text, int count, int max) {
        const double intensity = recordHeatIntensity(count, max);
        QColor bg = count < 1 ? colorops::at(s.surfaceContainerHighest, 0.4) : colorops::at(color, intensity);
        p->setPen(Qt::NoPen);
        p->setBrush(bg);
        p->drawRoundedRect(c, 9, 9);
        const QColor composed = colorops::over(bg, OvPanelColors::tonalCard(s));
        const QColor fg = count < 1 ? colorops::at(s.onSurface, 0.35)
                                    : (colorops::luminance(composed) > 0.55 ? colorops::at(color, 0.85) : QColor(Qt::white));
        p->setFont(uiFont(13, 700));
        p->setPen(fg);
        p->drawText(QRectF(c.left(), c.center().y() - (count ? 15 : 9), c.width(), 18), Qt::AlignCenter, text);
        if (count >= 1) {
          p->setFont(uiFont(9, 600));
          p->setPen(colorops::at(fg, 0.75));
          p->drawText(QRectF(c.left(), c.center().y() + 3, c.width(), 12), Qt::AlignCenter, QString::number(count));
        }
      };
      const double top = r.top() + kChartCardPad + 36;
      const QString weekdays = QStringLiteral("一二三四五六日");
      const double cw = w / 7;
      for (int i = 0; i < 7; ++i)
        cell(QRectF(x0 + i * cw + 2, top, cw - 4, 50), weekdays.mid(i, 1), counts.weekdays[i], counts.weekdayMax);
      for (int row = 0; row < 5; ++row)
        for (int c = 0; c < 7; ++c) {
          const int d = 7 * row + c + 1;
          if (d > 31) continue;
          cell(QRectF(x0 + c * cw + 2, top + 62 + row * 44, cw - 4, 40), QString::number(d), counts.monthDays[d - 1],
               counts.monthDayMax);
        }
    }
    y = r.bottom() + 14;
  }
  return y + 18;
}

void RecordChartBody::paintTrend(QPainter& p, const QRectF& area, const QList<RecordChartPoint>& points,
                                 const QColor& color) {
  const ColorScheme& s = scheme();
  const bool line = chartType == RecordChartType::line;
  const bool valueMetric = scope.metric() == RecordChartMetric::value;
  QList<RecordChartPoint> drawn;
  for (const RecordChartPoint& pt : points)
    if (!line || !valueMetric || pt.hasData) drawn << pt;
  QList<double> values;
  for (const RecordChartPoint& pt : drawn) values << pt.value;
  const RecordChartYRange range = recordChartYRange(values);
  const double labelWidth = recordChartXAxisLabelWidth(scope.granularity);
  const RecordChartXAxisLayout axis = calculateRecordChartXAxisLayout(int(points.size()), area.width(), labelWidth);
  const QRectF plot(area.left() + 42, area.top() + 6, area.width() - 42 - 8, area.height() - 6 - axis.labelAreaHeight);
  const int n = int(points.size());
  const auto xOf = [&](double x) {
    if (line) return n <= 1 ? plot.center().x() : plot.left() + plot.width() * x / (n - 1);
    return plot.left() + plot.width() * (x + 0.5) / std::max(1, n);
  };
  const auto yOf = [&](double v) { return plot.bottom() - plot.height() * (v - range.min) / (range.max - range.min); };
  // Grid and y labels.
  p.setFont(uiFont(10));
  for (int i = 0; i <= 4; ++i) {
    const double v = range.min + (range.max - range.min) * i / 4;
    const double yy = yOf(v);
    p.setPen(QPen(colorops::at(s.outlineVariant, 0.25), 0.8));
    p.drawLine(QPointF(plot.left(), yy), QPointF(plot.right(), yy));
    p.setPen(colorops::at(s.onSurface, 0.55));
    // In the 42 reserved at the left: 4 from the axis for the line, 8 for the bars.
    p.drawText(QRectF(area.left(), yy - 8, 42 - (line ? 4 : 8), 16), Qt::AlignRight | Qt::AlignVCenter,
               formatRecordChartYAxis(v));
  }
  // X labels.
  for (int i = 0; i < n; ++i) {
    if (!axis.labelIndices.contains(i)) continue;
    const QString text = formatRecordChartXAxis(points[i].time, scope.granularity);
    p.save();
    p.setPen(colorops::at(s.onSurface, 0.55));
    if (axis.labelAngle != 0) {
      p.translate(xOf(i) + axis.horizontalLabelOffset(labelWidth) + labelWidth / 2, plot.bottom() + axis.labelGap);
      p.rotate(axis.labelAngle * 180 / std::numbers::pi);
      p.drawText(QRectF(-labelWidth - 10, 0, labelWidth + 10, 14), Qt::AlignRight | Qt::AlignVCenter, text);
    } else {
      p.drawText(QRectF(xOf(i) - labelWidth / 2 - 6, plot.bottom() + axis.labelGap, labelWidth + 12, 14), Qt::AlignCenter, text);
    }
    p.restore();
  }
  std::optional<int> hovered;
  if (_hover && plot.adjusted(-10, 0, 10, 0).contains(*_hover)) {
    double best = 1e9;
    for (const RecordChartPoint& pt : drawn) {
      const double d = std::abs(xOf(pt.index) - _hover->x());
      if (d < best && (line ? d <= 10 : d <= std::max(6.0, plot.width() / std::max(1, n) / 2))) {
        best = d;
        hovered = pt.index;
      }
    }
  }
  if (line) {
    QPainterPath path, fill;
    for (int i = 0; i < drawn.size(); ++i) {
      const QPointF at(xOf(drawn[i].index), yOf(drawn[i].value));
      if (i == 0) {
        path.moveTo(at);
        fill.moveTo(at.x(), plot.bottom());
        fill.lineTo(at);
      } else {
        path.lineTo(at);
        fill.lineTo(at);
      }
    }
    if (!drawn.isEmpty()) {
      fill.lineTo(xOf(drawn.last().index), plot.bottom());
      fill.closeSubpath();
      QLinearGradient gradient(plot.topLeft(), plot.bottomLeft());
      gradient.setColorAt(0, colorops::at(color, 0.25));
      gradient.setColorAt(1, colorops::at(color, 0.03));
      p.setPen(Qt::NoPen);
      p.setBrush(gradient);
      p.drawPath(fill);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(path);
      if (drawn.size() <= kRecordChartMaxDots)
        for (const RecordChartPoint& pt : drawn) {
          p.setPen(QPen(Qt::white, 1.5));
          p.setBrush(color);
          p.drawEllipse(QPointF(xOf(pt.index), yOf(pt.value)), 3.5, 3.5);
        }
    }
  } else {
    const double barWidth = calculateRecordChartBarWidth(n, area.width());
    const double radius = std::min(barWidth / 2, 4.0);
    for (const RecordChartPoint& pt : points) {
      const double top = yOf(std::max(0.0, pt.value));
      const double bottom = yOf(std::min(0.0, pt.value));
      QRectF bar(xOf(pt.index) - barWidth / 2, top, barWidth, bottom - top);
      // Rounded top corners, square bottom ones.
      p.setPen(Qt::NoPen);
      p.setBrush(hovered == pt.index ? color.darker(115) : color);
      p.drawRoundedRect(bar, radius, radius);
      if (bar.height() > radius) p.drawRect(bar.adjusted(0, radius, 0, 0));
    }
  }
  if (hovered) {
    const RecordChartPoint& pt = points[*hovered];
    const QString time = formatRecordChartTooltipTime(pt.time, scope.granularity);
    const QString value = scope.formatValueWithUnit(pt.value);
    const QRectF tip(std::clamp(xOf(pt.index) - 60, area.left(), area.right() - 120), std::max(area.top(), yOf(pt.value) - 66), 120, 50);
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.surfaceContainerHighest, 0.95));
    p.drawRoundedRect(tip, 8, 8);
    p.setFont(uiFont(11, 600));
    p.setPen(s.onSurface);
    p.drawText(QRectF(tip.left(), tip.top() + 6, tip.width(), 18), Qt::AlignCenter, time);
    // The line's tooltip is one text at 11, semi-bold; the bar's value is bold.
    p.setFont(line ? uiFont(11, 600) : uiFont(12, 700));
    p.setPen(color);
    p.drawText(QRectF(tip.left(), tip.top() + 25, tip.width(), 18), Qt::AlignCenter, value);
  }
}

// --- the page ---

namespace {

// The app bar of the chart as a page of its own, on the page's ground.
class RecordChartAppBar final : public OvWidget {
 public:
  explicit RecordChartAppBar(Engine& engine) : OvWidget(engine) { setObjectName(QStringLiteral("recordChartAppBar")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = scheme();
    QPainter(this).fillRect(rect(), s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary);
  }
};

}  // namespace

RecordChartPage::RecordChartPage(Engine& engine, QString recordName, bool inDialog, QWidget* parent)
    : OvWidget(engine, parent), _records(engine.get<RecordManager>()), _recordName(std::move(recordName)), _inDialog(inDialog) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!inDialog) {
    // A page of its own: an app bar with the way back and the tracker's name, on
    // the page's ground.
    auto* bar = new RecordChartAppBar(engine);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);
    row->addWidget(OvAppBarActionButton::icon(engine, QStringLiteral("arrow_back"), [this] { choose(QStringLiteral("close")); },
                                              QStringLiteral("返回")));
    auto* title = new QLabel(_recordName);
    title->setFont(uiFont(17, 700));
    row->addWidget(title, 1);
    column->addWidget(bar);
  }
  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  styleOvScrollBars(engine, _scroll);
  _body = new RecordChartBody(engine, _recordName, inDialog);
  _body->chartType = engine.get<SettingsManager>().get(Setting::recordDefaultChartType) == QLatin1String("bar") ? RecordChartType::bar
                                                                                                   : RecordChartType::line;
  _body->onTarget = [this](const QString& id) { choose(id); };
  _scroll->setWidget(_body);
  column->addWidget(_scroll);
  connect(&_records, &RecordManager::changed, this, [this] { refreshRecords(); });
  refreshRecords();
}

void RecordChartPage::refreshRecords() {
  _body->scope.setRecords(_records.getRecordListByName(_recordName));
  _body->relayout();
}

OvModalDialog* showRecordChartRangePicker(Engine& engine, QWidget* context, const QColor& color,
                                          std::pair<DateTime, DateTime> initial,
                                          std::function<void(std::optional<std::pair<DateTime, DateTime>>)> done) {
  const auto& theme = engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  auto draft = std::make_shared<SearchRangeDraft>(SearchRangeDraft{initial.first, initial.second});
  auto* card = new OvDialogCard(engine, 20);
  card->setObjectName(QStringLiteral("record_chart_range_picker"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(22, 22, 22, 18);
  column->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("选择日期范围"));
  title->setFont(theme.font(17, 600));
  QPalette titlePal = title->palette();
  titlePal.setColor(QPalette::WindowText, s.onSurface);
  title->setPalette(titlePal);
  column->addWidget(title);
  auto* startTile = new SearchRangeDateTile(engine, QStringLiteral("开始日期"));
  auto* endTile = new SearchRangeDateTile(engine, QStringLiteral("结束日期"));
  startTile->setObjectName(QStringLiteral("record_chart_range_start"));
  endTile->setObjectName(QStringLiteral("record_chart_range_end"));
  startTile->setAccent(color);
  endTile->setAccent(color);
  column->addSpacing(4);
  column->addWidget(startTile);
  column->addWidget(endTile);
  auto* summary = new QLabel;
  summary->setObjectName(QStringLiteral("record_chart_range_summary"));
  summary->setFont(theme.font(13.5, 500));
  summary->setAlignment(Qt::AlignCenter);
  summary->setMinimumHeight(36);
  summary->setAutoFillBackground(true);
  QPalette summaryPal = summary->palette();
  summaryPal.setColor(QPalette::WindowText, color);
  summaryPal.setColor(QPalette::Window, colorops::at(color, 0.10));
  summary->setPalette(summaryPal);
  column->addWidget(summary);
  column->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  auto* confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  cancel->setObjectName(QStringLiteral("record_chart_range_cancel"));
  confirm->setObjectName(QStringLiteral("record_chart_range_confirm"));
  cancel->setColors(std::nullopt, color);
  confirm->setColors(color, QColor(Qt::white));
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  column->addLayout(buttons);
  const auto refresh = [draft, startTile, endTile, summary] {
    startTile->setDate(draft->start);
    endTile->setDate(draft->end);
    summary->setText(formatRecordDate(draft->start) + QStringLiteral(" – ") + formatRecordDate(draft->end));
  };
  refresh();

  auto* dialog = new OvModalDialog(engine, context, card, [done = std::move(done)](std::optional<QVariant> result) {
    if (!result) return done(std::nullopt);
    done(result->value<std::pair<DateTime, DateTime>>());
  });
  const QWidget* window = context ? context->window() : nullptr;
  const int windowWidth = window ? window->width() : 1024;
  const int windowHeight = window ? window->height() : 768;
  const int width = windowWidth > 768 ? 480 : int(windowWidth * 0.92);
  dialog->setCardBounds(QMargins(0, 0, 0, 0), QSize(width, int(windowHeight * 0.78)));
  QPointer<OvModalDialog> open(dialog);
  const PickerDateRange selectable{DateInfo{2000, 1, 1}, DateInfo{2100, 12, 31}};
  const auto pick = [&engine, open, draft, refresh, selectable](bool start) {
    if (!open) return;
    CalendarPicker::show(
        engine, open, start ? draft->start : draft->end, false,
        [open, draft, refresh, start](int y, int m, int d) {
          // A day picked after the range dialog closed changes nothing.
          if (!open) return;
          if (start) draft->pickStart(DateTime::local(y, m, d));
          else draft->pickEnd(DateTime::local(y, m, d));
          refresh();
        },
        {}, PickerDateType::solar, selectable);
  };
  QObject::connect(startTile, &QAbstractButton::clicked, dialog, [pick] { pick(true); });
  QObject::connect(endTile, &QAbstractButton::clicked, dialog, [pick] { pick(false); });
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(std::nullopt); });
  QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, draft] {
    dialog->closeWith(QVariant::fromValue(std::pair<DateTime, DateTime>{draft->start, draft->end}));
  });
  dialog->open();
  return dialog;
}

void RecordChartPage::choose(const QString& id) {
  RecordChartScope& scope = _body->scope;
  if (id == QLatin1String("close")) {
    if (_inDialog) {
      if (auto* dialog = OvModalDialog::of(this)) dialog->closeWith(std::nullopt);
    } else if (auto* nav = OvNavigator::of(this)) {
      nav->pop();
    }
    return;
  }
  if (id.startsWith(QLatin1String("preset:"))) {
    scope.preset = RecordChartRangePreset(id.mid(7).toInt());
    scope.refresh();
  } else if (id == QLatin1String("custom")) {
    const DateTime now = DateTime::now(engine().clock());
    const std::pair<DateTime, DateTime> initial =
        scope.customRange.value_or(std::pair{DateTime::local(now.year(), now.month(), now.day() - 30), now});
    const QColor color = recordTrackerColor(_records.getCategoryMeta(_recordName).colorValue);
    QPointer<RecordChartPage> self(this);
    showRecordChartRangePicker(engine(), this, color, initial, [self](std::optional<std::pair<DateTime, DateTime>> range) {
      // A range confirmed after the page closed changes nothing.
      if (!self || !range) return;
      RecordChartScope& sc = self->_body->scope;
      sc.preset = RecordChartRangePreset::custom;
      sc.customRange = *range;
      sc.refresh();
      self->_body->relayout();
    });
    return;
  } else if (id.startsWith(QLatin1String("type:"))) {
    scope.selectedType = id.mid(5);
    scope.refresh();
  } else if (id == QLatin1String("unit-all")) {
    scope.selectedUnit.reset();
    scope.refresh();
  } else if (id.startsWith(QLatin1String("unit:"))) {
    scope.selectedUnit = id.mid(5);
    scope.refresh();
  } else if (id.startsWith(QLatin1String("granularity:"))) {
    scope.chooseGranularity(RecordChartGranularity(id.mid(12).toInt()));
  } else if (id.startsWith(QLatin1String("metric:"))) {
    scope.selectedMetric = RecordChartMetric(id.mid(7).toInt());
  } else if (id.startsWith(QLatin1String("chart:"))) {
    _body->chartType = RecordChartType(id.mid(6).toInt());
  }
  _body->relayout();
}
