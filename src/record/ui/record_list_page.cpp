#include "record/ui/record_list_page.h"

#include "common/ui/item_view_keys.h"

#include "app/theme/theme_provider.h"
#include "common/ov_menu.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_filter_active_banner.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_view_mode_toggle.h"
#include "common/ui/sidebar_menu_icon.h"
#include "desktop/ui/desktop_list_detail.h"
#include "desktop/ui/desktop_list_header_layout.h"
#include "engine/engine.h"
#include "record/record_manager.h"
#include "record/record_templates.h"
#include "common/ui/ov_side_scroll_area.h"
#include "common/ui/ov_template_strip.h"
#include "record/ui/record_csv_import.h"
#include "record/ui/record_detail_page.h"
#include "record/ui/record_dialogs.h"
#include "record/ui/record_form.h"
#include "record/ui/record_tracker_list.h"
#include "record/ui/record_ui_common.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <cmath>

namespace {

// The six templates of the overview strip and the quick start.
QList<RecordTemplate> recordQuickTemplates() {
  const auto& checkIns = RecordTemplates::checkInTemplates();
  const auto& values = RecordTemplates::recordTemplates();
  return checkIns.mid(0, 4) + values.mid(0, 2);
}

struct RecordHelpItem {
  const char* icon;
  const char* title;
  const char* text;
};

const RecordHelpItem kRecordHelpItems[] = {
    {"check_circle_outlined", "习惯打卡", "每天坚持，养成好习惯"}, {"show_chart", "数值追踪", "自动绘制变化趋势"},
    {"timer_outlined", "间隔提醒", "距今多久一目了然"},           {"calendar_month_outlined", "日历联动", "在日历上直观查看"},
    {"lock_outline", "私密加锁", "保护敏感数据"},                 {"bar_chart", "趋势图表", "记录可视化分析"},
};

}  // namespace

// --- overview and quick start ---

RecordOverviewView::RecordOverviewView(Engine& engine, Kind kind, QWidget* parent)
    : QAbstractScrollArea(parent), _engine(engine), _kind(kind) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(30);
  styleOvScrollBars(engine, this);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
  if (kind == Kind::overview) {
    QList<OvTemplateChip> chips;
    for (const RecordTemplate& t : recordQuickTemplates()) {
      const QColor color = QColor::fromRgba(t.colorValue);
      chips.append({t.name, color, [color, icon = resolveRecordIconData(t.iconCodePoint)](QPainter& p, const QRectF& box, bool) {
                      paintRecordIconTile(p, box, icon, color, 12, 24);
                    }});
    }
    _strip = makeOvTemplateStrip(engine, chips, [this](int i) {
      const QList<RecordTemplate> templates = recordQuickTemplates();
      if (onTarget && i < templates.size()) onTarget(QStringLiteral("template:") + templates[i].name);
    }, viewport());
    _strip->setObjectName(QStringLiteral("record_template_strip"));
  }
  // The keys walk the chips and tiles in the order they are laid out (the template
  // strip takes the keys of its own).
  ItemViewKeys::Rows keys;
  keys.count = [this] { return int(_targets.size()); };
  keys.rect = [this](int row) {
    return _targets[row].rect.translated(0, -verticalScrollBar()->value()).toAlignedRect();
  };
  keys.name = [this](int row) { return _targets[row].label.isEmpty() ? _targets[row].id : _targets[row].label; };
  keys.rowRole = QAccessible::Button;
  keys.activate = [this](int row) {
    if (onTarget) onTarget(QString(_targets[row].id));
  };
  new ItemViewKeys(this, std::move(keys));
}

void RecordOverviewView::placeStrip() {
  if (!_strip) return;
  _strip->setGeometry(QRectF(_stripRect.translated(0, -verticalScrollBar()->value())).toRect());
  _strip->setVisible(!_stripRect.isEmpty());
}

void RecordOverviewView::refresh() {
  const double height = layout(nullptr);
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - viewport()->height()));
  placeStrip();
  viewport()->update();
}

bool RecordOverviewView::activate(const QString& id) {
  if (_targets.isEmpty()) layout(nullptr);
  if (id.startsWith(QLatin1String("template:")))
    for (const RecordTemplate& t : recordQuickTemplates())
      if (QStringLiteral("template:") + t.name == id) {
        if (onTarget) onTarget(id);
        return true;
      }
  for (const Target& t : _targets)
    if (t.id == id) {
      if (onTarget) onTarget(t.id);
      return true;
    }
  return false;
}

void RecordOverviewView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  refresh();
}

void RecordOverviewView::scrollContentsBy(int, int) {
  placeStrip();
  viewport()->update();
}

void RecordOverviewView::mouseReleaseEvent(QMouseEvent* e) {
  const QPointF at = e->position() + QPointF(0, verticalScrollBar()->value());
  if (e->button() == Qt::LeftButton)
    for (const Target& t : _targets)
      if (t.rect.contains(at)) {
        if (onTarget) onTarget(t.id);
        break;
      }
  QAbstractScrollArea::mouseReleaseEvent(e);
}

void RecordOverviewView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(0, -verticalScrollBar()->value());
  layout(&p);
}

double RecordOverviewView::layout(QPainter* p) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  _targets.clear();
  const double width = viewport()->width();
  if (p) p->fillRect(QRectF(0, 0, width, 1e6), _kind == Kind::overview ? OvPanelColors::desktopMainPanel(s) : s.surface);
  const QFont sectionFont = theme.font(13, 600);
  const auto addTarget = [this](QRectF r, QString id, QString label = {}, QString icon = {}) {
    _targets << Target{r, std::move(id), {}, std::move(label), std::move(icon)};
  };
  const auto chip = [&](double x, double y, const QString& id, const QString& icon, const QString& label, int count,
                        bool selected, std::optional<QColor> iconColor) {
    const QFont f = theme.font(13, selected ? 600 : 400);
    const QFont cf = theme.font(11);
    const QString countText = count >= 0 ? QString::number(count) : QString();
    const double w = 12 + 16 + 6 + recordTextWidth(f, label) + (countText.isEmpty() ? 0 : 6 + recordTextWidth(cf, countText)) + 14;
    const QRectF r(x, y, w, 32);
    if (p) {
      p->setPen(QPen(selected ? colorops::at(s.primary, 0.6) : colorops::at(s.outlineVariant, 0.6), 1));
      p->setBrush(selected ? colorops::at(s.primary, 0.1) : colorops::at(s.surfaceContainerHighest, 0.5));
      p->drawRoundedRect(r, 16, 16);
      const QColor pane = colorops::opaque(OvPanelColors::desktopMainPanel(s));
      const QColor chipGround = colorops::over(
          selected ? colorops::at(s.primary, 0.1) : colorops::at(s.surfaceContainerHighest, 0.5), pane);
      const QColor fg = colorops::readableOn(selected ? s.primary : colorops::at(s.onSurface, 0.7), chipGround);
      paintMaterialIcon(*p, icon, QRectF(x + 12, y + 8, 16, 16), 16, iconColor.value_or(fg));
      p->setFont(f);
      p->setPen(fg);
      p->drawText(QRectF(x + 34, y, 400, 32), Qt::AlignLeft | Qt::AlignVCenter, label);
      if (!countText.isEmpty()) {
        p->setFont(cf);
        p->setPen(colorops::readableOn(colorops::at(fg, 0.7), chipGround));
        p->drawText(QRectF(x + 34 + recordTextWidth(f, label) + 6, y, 60, 32), Qt::AlignLeft | Qt::AlignVCenter, countText);
      }
    }
    addTarget(r, id, countText.isEmpty() ? label : label + QLatin1Char(' ') + countText, icon);
    return w;
  };
  const QList<RecordTemplate> templates = recordQuickTemplates();

  if (_kind == Kind::overview) {
    const RecordOverviewCounts c = counts ? counts() : RecordOverviewCounts{};
    const RecordListFilters f = filters ? filters() : RecordListFilters{};
    double y = 16;
    const double left = 24;
    const double inner = width - 48;
    // Stat tiles.
    struct Tile {
      const char* label;
      QColor color;
      const char* icon;
      int value;
    };
    const Tile tiles[] = {{"总追踪", s.primary, "list", c.total},
                          {"今日", QColor(0xFF26A69A), "today", c.today},
                          {"近7天", QColor(0xFF5C6BC0), "date_range", c.last7Days}};
    const double tileW = (inner - 2 * 12) / 3;
    for (int i = 0; i < 3; ++i) {
      const QRectF r(left + i * (tileW + 12), y, tileW, 104);
      if (!p) continue;
      p->setPen(QPen(colorops::at(tiles[i].color, 0.25), 1));
      p->setBrush(colorops::at(tiles[i].color, 0.07));
      p->drawRoundedRect(r, 14, 14);
      paintMaterialIcon(*p, QString::fromLatin1(tiles[i].icon), QRectF(r.left() + 16, r.top() + 14, 20, 20), 20, tiles[i].color);
      p->setFont(theme.font(28, 800));
      p->setPen(tiles[i].color);
      p->drawText(QRectF(r.left() + 16, r.top() + 38, r.width() - 32, 36), Qt::AlignLeft | Qt::AlignVCenter,
                  QString::number(tiles[i].value));
      p->setFont(theme.font(12));
      p->setPen(colorops::at(s.onSurface, 0.6));
      p->drawText(QRectF(r.left() + 16, r.top() + 76, r.width() - 32, 18), Qt::AlignLeft | Qt::AlignVCenter,
                  QString::fromUtf8(tiles[i].label));
    }
    y += 104 + 24;
    // "分类": five chips.
    if (p) paintRecordSectionTitle(*p, QPointF(left, y), QStringLiteral("分类"), s, sectionFont);
    y += 30;
    double x = left;
    const auto place = [&](double w) {
      if (x + w > left + inner && x > left) {
        x = left;
        y += 40;
      }
    };
    struct ChipDef {
      QString id, icon, label;
      int count;
      bool selected;
      std::optional<QColor> iconColor;
    };
    const QList<ChipDef> chips{
        {"chip:all", "list", QStringLiteral("全部"), c.total,
         f.time == RecordTimeFilter::all && !f.starredOnly && !f.lockedOnly && f.tag.isEmpty(), std::nullopt},
        {"chip:today", "today_outline", QStringLiteral("今日"), c.today, f.time == RecordTimeFilter::today, std::nullopt},
        {"chip:last7", "date_range", QStringLiteral("近7天"), c.last7Days, f.time == RecordTimeFilter::last7Days,
         std::nullopt},
        {"chip:star", "star", QStringLiteral("星标"), c.starred, f.starredOnly, QColor(0xFFFFA000)},
        {"chip:lock", "lock_outline", QStringLiteral("加锁"), c.locked, f.lockedOnly, std::nullopt}};
    for (const ChipDef& d : chips) {
      const QFont fm = theme.font(13, 600);
      place(60 + recordTextWidth(fm, d.label));
      x += chip(x, y, d.id, d.icon, d.label, d.count, d.selected, d.iconColor) + 8;
    }
    y += 32 + 24;
    if (!c.tags.isEmpty()) {
      if (p) paintRecordSectionTitle(*p, QPointF(left, y), QStringLiteral("标签"), s, sectionFont);
      y += 30;
      x = left;
      for (const QString& tag : c.tags) {
        place(50 + recordTextWidth(theme.font(13, 600), tag));
        x += chip(x, y, QStringLiteral("tag:") + tag, QStringLiteral("label_outline"), tag, -1, f.tag == tag, std::nullopt) + 8;
      }
      y += 32 + 24;
    }
    // "快速新建" with "新建追踪" at the end of its title row.
    if (p) paintRecordSectionTitle(*p, QPointF(left, y), QStringLiteral("快速新建"), s, sectionFont);
    {
      const QFont pf = theme.font(12, 600);
      const double w = recordTextWidth(pf, QStringLiteral("新建追踪")) + 40;
      const QRectF r(left + inner - w, y - 4, w, 28);
      if (p) {
        p->setPen(QPen(colorops::at(s.primary, 0.5), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(r, 14, 14);
        paintMaterialIcon(*p, QStringLiteral("add"), QRectF(r.left() + 10, r.top() + 6, 16, 16), 16, s.primary);
        p->setFont(pf);
        p->setPen(s.primary);
        p->drawText(r.adjusted(30, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("新建追踪"));
      }
      addTarget(r, QStringLiteral("new"), QStringLiteral("新建追踪"));
    }
    y += 34;
    // The template strip is a row of its own that scrolls sideways (placeStrip).
    _stripRect = QRectF(left, y, inner, 84);
    y += 84 + 24;
    if (p) paintRecordSectionTitle(*p, QPointF(left, y), QStringLiteral("功能速览"), s, sectionFont);
    y += 30;
    x = left;
    for (const RecordHelpItem& h : kRecordHelpItems) {
      if (x + 160 > left + inner && x > left) {
        x = left;
        y += 64;
      }
      if (p) {
        const QRectF r(x, y, 160, 54);
        paintRecordIconTile(*p, QRectF(r.left(), r.top() + 8, 36, 36), QString::fromLatin1(h.icon), s.primary, 9, 18, 0.1);
        p->setFont(theme.font(13, 600));
        p->setPen(s.onSurface);
        p->drawText(QRectF(r.left() + 44, r.top() + 8, 116, 18), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(h.title));
        p->setFont(theme.font(11));
        p->setPen(colorops::at(s.onSurface, 0.55));
        p->drawText(QRectF(r.left() + 44, r.top() + 28, 116, 16), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(theme.font(11)).elidedText(QString::fromUtf8(h.text), Qt::ElideRight, 116));
      }
      x += 170;
    }
    return y + 64 + 24;
  }

  // Quick start: centred, at most 720 wide.
  const double contentW = std::min(720.0, width - 64);
  const double left = (width - contentW) / 2;
  double y = 40;
  if (p) {
    p->setPen(Qt::NoPen);
    p->setBrush(colorops::at(s.primary, 0.12));
    p->drawEllipse(QRectF(width / 2 - 36, y, 72, 72));
    paintMaterialIcon(*p, QStringLiteral("show_chart"), QRectF(width / 2 - 36, y, 72, 72), 36, s.primary);
    p->setFont(theme.font(26, 800));
    p->setPen(s.onSurface);
    p->drawText(QRectF(0, y + 84, width, 36), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("追踪"));
    p->setFont(theme.font(14));
    p->setPen(colorops::at(s.onSurface, 0.6));
    p->drawText(QRectF(0, y + 122, width, 22), Qt::AlignHCenter | Qt::AlignVCenter,
                QStringLiteral("打卡、记录数值、追踪间隔——让每件事都有迹可循"));
    const QList<std::pair<QString, QString>> pills{{"check_circle_outlined", QStringLiteral("习惯打卡")},
                                                   {"show_chart", QStringLiteral("数值追踪")},
                                                   {"timer_outlined", QStringLiteral("间隔提醒")},
                                                   {"bar_chart", QStringLiteral("趋势图表")}};
    const QFont pf = theme.font(12, 500);
    double total = -8;
    for (const auto& [icon, label] : pills) total += recordTextWidth(pf, label) + 40 + 8;
    double px = width / 2 - total / 2;
    for (const auto& [icon, label] : pills) {
      const double w = recordTextWidth(pf, label) + 40;
      const QRectF r(px, y + 156, w, 28);
      p->setPen(Qt::NoPen);
      p->setBrush(colorops::at(s.primary, 0.08));
      p->drawRoundedRect(r, 14, 14);
      paintMaterialIcon(*p, icon, QRectF(r.left() + 10, r.top() + 6, 16, 16), 16, s.primary);
      p->setFont(pf);
      p->setPen(s.primary);
      p->drawText(r.adjusted(30, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
      px += w + 8;
    }
  }
  y += 156 + 28 + 36;
  if (p) paintRecordSectionTitle(*p, QPointF(left, y), QStringLiteral("快速开始"), s, theme.font(15, 700));
  {
    const QFont bf = theme.font(13, 600);
    const double w = recordTextWidth(bf, QStringLiteral("新建追踪")) + 34;
    const QRectF r(left + contentW - w, y - 4, w, 28);
    if (p) {
      paintMaterialIcon(*p, QStringLiteral("add"), QRectF(r.left() + 4, r.top() + 6, 16, 16), 16, s.primary);
      p->setFont(bf);
      p->setPen(s.primary);
      p->drawText(r.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("新建追踪"));
    }
    addTarget(r, QStringLiteral("new"), QStringLiteral("新建追踪"));
  }
  y += 26;
  if (p) {
    p->setFont(theme.font(12));
    p->setPen(colorops::at(s.onSurface, 0.55));
    p->drawText(QRectF(left + 10, y, contentW, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("选择模板，一键开始追踪"));
  }
  y += 30;
  const int columns = recordQuickStartColumns(contentW);
  const double cellW = (contentW - (columns - 1) * 10) / columns;
  const double cellH = cellW / 1.35;
  for (int i = 0; i < templates.size(); ++i) {
    const RecordTemplate& t = templates[i];
    const QRectF r(left + (i % columns) * (cellW + 10), y + (i / columns) * (cellH + 10), cellW, cellH);
    if (p) {
      const QColor color = QColor::fromRgba(t.colorValue);
      // Light: a white card over a faint shadow in the template's colour; dark: outlined, no shadow.
      if (!s.isDark()) ovpaint::shadow(*p, r, 14, colorops::at(color, 0.16), 3, 10);
      p->setPen(s.isDark() ? QPen(colorops::at(color, 0.4), 1) : QPen(Qt::NoPen));
      p->setBrush(s.isDark() ? colorops::at(s.surfaceContainerHighest, 0.5) : QColor(Qt::white));
      p->drawRoundedRect(r, 14, 14);
      paintRecordIconTile(*p, QRectF(r.left() + 14, r.top() + 14, 40, 40), resolveRecordIconData(t.iconCodePoint), color,
                          10, 22);
      p->setFont(theme.font(14, 600));
      p->setPen(s.onSurface);
      p->drawText(QRectF(r.left() + 14, r.bottom() - 50, r.width() - 28, 20), Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetricsF(theme.font(14, 600)).elidedText(t.name, Qt::ElideRight, r.width() - 28));
      p->setFont(theme.font(11));
      p->setPen(colorops::at(s.onSurface, 0.55));
      p->drawText(QRectF(r.left() + 14, r.bottom() - 28, r.width() - 28, 18), Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetricsF(theme.font(11)).elidedText(t.description, Qt::ElideRight, r.width() - 28));
    }
    addTarget(r, QStringLiteral("template:") + t.name, t.name);
  }
  const int rows = int((templates.size() + columns - 1) / columns);
  return y + rows * (cellH + 10) + 40;
}

// --- the page ---

RecordListPage::RecordListPage(Engine& engine, QWidget* parent)
    : OvWidget(engine, parent), _records(engine.get<RecordManager>()) {
  _stack = new QStackedLayout(this);
  _stack->setContentsMargins(0, 0, 0, 0);

  _quickStart = new RecordOverviewView(engine, RecordOverviewView::Kind::quickStart);
  _stack->addWidget(_quickStart);

  _listPane = new QWidget;
  _listPane->installEventFilter(this);  // the header follows the pane's width
  _listPaneLayout = new QVBoxLayout(_listPane);
  _listPaneLayout->setContentsMargins(0, 0, 0, 0);
  _listPaneLayout->setSpacing(0);
  _list = new RecordTrackerList(engine);
  _listPaneLayout->addWidget(_list, 1);

  _detailStack = new QStackedWidget;
  _overviewPane = new QWidget;
  auto* overviewLayout = new QVBoxLayout(_overviewPane);
  overviewLayout->setContentsMargins(0, 0, 0, 0);
  overviewLayout->setSpacing(0);
  auto* overviewHeader = new QWidget;
  auto* headerRow = new QHBoxLayout(overviewHeader);
  headerRow->setContentsMargins(16, 10, 16, 6);
  headerRow->setSpacing(SidebarMenuIcon::trailingGap(false));
  headerRow->addWidget(makeSidebarToggle(overviewHeader));
  auto* title = new QLabel(QStringLiteral("数据概览"));
  title->setObjectName(QStringLiteral("recordOverviewTitle"));
  title->setFont(uiFont(17, 700));
  title->setStyleSheet(QStringLiteral("color:%1").arg(colorops::css(scheme().onSurface)));
  headerRow->addWidget(title, 1);
  overviewLayout->addWidget(overviewHeader);
  _overview = new RecordOverviewView(engine, RecordOverviewView::Kind::overview);
  overviewLayout->addWidget(_overview, 1);
  _detailStack->addWidget(_overviewPane);

  auto& settings = engine.get<SettingsManager>();
  DesktopListDetail::Config config;
  config.listWidth = settings.get(Setting::recordListWidth);
  config.listCollapsed = settings.get(Setting::recordListCollapsed);
  config.onListWidthChanged = [this](double w) {
    auto& st = this->engine().get<SettingsManager>();
    st.set(Setting::recordListWidth, w);
  };
  _split = new DesktopListDetail(engine, _listPane, _detailStack, config);
  _stack->addWidget(_split);

  _overview->counts = [this] { return recordOverviewCounts(_records, DateTime::now(this->engine().clock())); };
  _overview->filters = [this] { return _filters; };
  const auto onTarget = [this](const QString& id) {
    RecordListFilters f = _filters;
    if (id == QLatin1String("chip:all")) {
      const QString keyword = f.keyword;
      f.clearAll();
      f.keyword = keyword;
    } else if (id == QLatin1String("chip:today")) {
      f.chooseTime(RecordTimeFilter::today, true);
    } else if (id == QLatin1String("chip:last7")) {
      f.chooseTime(RecordTimeFilter::last7Days, true);
    } else if (id == QLatin1String("chip:star")) {
      f.toggleStarred();
    } else if (id == QLatin1String("chip:lock")) {
      f.toggleLocked();
    } else if (id.startsWith(QLatin1String("tag:"))) {
      f.toggleTag(id.mid(4));
    } else if (id == QLatin1String("new")) {
      openNewRecordForm(std::nullopt);
      return;
    } else if (id.startsWith(QLatin1String("template:"))) {
      const QString name = id.mid(9);
      for (const RecordTemplate& t : recordQuickTemplates())
        if (t.name == name) openNewRecordForm(t);
      return;
    }
    setFilters(f);
  };
  _overview->onTarget = onTarget;
  _quickStart->onTarget = onTarget;

  connect(_list, &RecordTrackerList::trackerActivated, this,
          [this](const QString& name, std::optional<qint64> id) { _onRecordTap(name, id); });
  connect(_list, &RecordTrackerList::contextMenuRequested, this,
          [this](const QString& name, QPoint at) { _showDesktopRecordContextMenu(at, name); });
  // Every change of the store or the settings redraws the page (one rebuild per turn).
  const auto queue = [this] {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
      _rebuildQueued = false;
      rebuild();
    });
  };
  connect(&_records, &RecordManager::changed, this, queue);
  connect(&settings, &SettingsManager::changed, this, queue);
  rebuild();
}

RecordListPage::~RecordListPage() = default;

RecordDetailPage* RecordListPage::detailPage() const { return _detail; }

void RecordListPage::themeChanged() { rebuild(); }

bool RecordListPage::showsQuickStart() const { return _stack->currentWidget() == _quickStart; }

QWidget* RecordListPage::makeSidebarToggle(QWidget* parent) {
  auto& settings = engine().get<SettingsManager>();
  return new SidebarMenuIcon(engine(), false, settings.get(Setting::recordListCollapsed), [this] {
    auto& st = engine().get<SettingsManager>();
    st.set(Setting::recordListCollapsed, !st.get(Setting::recordListCollapsed));
    st.notifyChanged();
  }, parent);
}

void RecordListPage::updateSearchKeyword(const QString& keyword) {
  RecordListFilters f = _filters;
  f.keyword = keyword.trimmed();
  setFilters(f);
}

void RecordListPage::setFilters(const RecordListFilters& filters) {
  _filters = filters;
  rebuild();
}

void RecordListPage::clearFilters() {
  const bool hadKeyword = !_filters.keyword.isEmpty();
  setFilters({});
  if (hadKeyword && onSearchCleared) onSearchCleared();
}

void RecordListPage::rebuild() {
  const QList<RecordItem> trackers = _records.getRecordList();
  // A selected tracker that lost its last record: back to the overview.
  if (_selectedRecordName) {
    bool found = false;
    for (const RecordItem& r : trackers) found = found || r.name == *_selectedRecordName;
    if (!found) _selectedRecordName.reset();
  }
  if (trackers.isEmpty()) {
    _stack->setCurrentWidget(_quickStart);
    _quickStart->refresh();
    return;
  }
  _stack->setCurrentWidget(_split);
  auto& settings = engine().get<SettingsManager>();
  _split->setListWidth(settings.get(Setting::recordListWidth));
  _split->setListCollapsed(settings.get(Setting::recordListCollapsed));
  rebuildListPane();
  rebuildDetail();
}

void RecordListPage::rebuildListPane() {
  const ColorScheme& s = scheme();
  const DateTime now = DateTime::now(engine().clock());
  auto& settings = engine().get<SettingsManager>();
  rebuildHeader();

  // Filter bar: time, star and lock chips, the tags, "清除".
  // A row that overflows a narrow pane: a plain wheel turn moves it sideways,
  // and the edge buttons page it.
  const int keptScroll = _filterBar ? static_cast<OvSideScrollArea*>(_filterBar)->scrollTarget() : 0;
  delete _filterBar;
  _filterBar = new OvSideScrollArea;
  auto* scroll = static_cast<OvSideScrollArea*>(_filterBar);
  scroll->setObjectName(QStringLiteral("record_filter_bar"));
  scroll->setFixedHeight(44);
  // The list pane's ground shows through. No style sheet: it would give the chips
  // a palette of their own that no theme change reaches.
  scroll->viewport()->setAutoFillBackground(false);
  auto* chips = new QWidget;
  auto* chipRow = new QHBoxLayout(chips);
  chipRow->setContentsMargins(12, 4, 12, 6);
  chipRow->setSpacing(6);
  const auto addChip = [&](const QString& label, bool active, const QString& icon, std::optional<QColor> color,
                           std::function<void(RecordListFilters&)> change) {
    auto* c = new OvFilterChipButton(engine(), label, active, [this, change] {
      RecordListFilters f = _filters;
      change(f);
      setFilters(f);
    });
    if (color) c->setColor(color);
    if (!icon.isEmpty()) c->setIcon(icon);
    c->setCompact(true);
    chipRow->addWidget(c);
    return c;
  };
  const auto divider = [&] {
    auto* line = new QWidget;
    line->setFixedSize(1, 16);
    line->setStyleSheet(QStringLiteral("background:%1").arg(colorops::css(colorops::at(s.outlineVariant, 0.6))));
    chipRow->addWidget(line);
  };
  addChip(QStringLiteral("全部"),
          _filters.time == RecordTimeFilter::all && !_filters.starredOnly && !_filters.lockedOnly && _filters.tag.isEmpty(),
          QStringLiteral("apps_outlined"), std::nullopt, [](RecordListFilters& f) {
            const QString keyword = f.keyword;
            f.clearAll();
            f.keyword = keyword;
          });
  addChip(QStringLiteral("今日"), _filters.time == RecordTimeFilter::today, QStringLiteral("today"), std::nullopt,
          [](RecordListFilters& f) { f.chooseTime(RecordTimeFilter::today, true); });
  addChip(QStringLiteral("近7天"), _filters.time == RecordTimeFilter::last7Days, QStringLiteral("date_range"), std::nullopt,
          [](RecordListFilters& f) { f.chooseTime(RecordTimeFilter::last7Days, true); });
  divider();
  addChip(QStringLiteral("星标"), _filters.starredOnly,
          _filters.starredOnly ? QStringLiteral("star") : QStringLiteral("star_outline"), QColor(0xFFFFA000),
          [](RecordListFilters& f) { f.toggleStarred(); });
  addChip(QStringLiteral("加锁"), _filters.lockedOnly, _filters.lockedOnly ? QStringLiteral("lock") : QStringLiteral("lock_outline"),
          std::nullopt, [](RecordListFilters& f) { f.toggleLocked(); });
  const QStringList tags = _records.getAllCategoryTags();
  if (!tags.isEmpty()) {
    divider();
    for (const QString& tag : tags)
      addChip(QStringLiteral("#") + tag, _filters.tag == tag, {}, std::nullopt,
              [tag](RecordListFilters& f) { f.toggleTag(tag); });
  }
  if (_filters.hasFilters()) {
    divider();
    auto* clear = new OvButton(engine(), OvButton::Kind::tonal, QStringLiteral("清除"));
    clear->setColors(s.errorContainer, s.onErrorContainer);
    clear->setFontSize(12);
    clear->setIcon(QIcon(ovIconPixmap(QStringLiteral("close"), 14, s.onErrorContainer)));
    connect(clear, &QPushButton::clicked, this, [this] { clearFilters(); });
    chipRow->addWidget(clear);
  }
  chipRow->addStretch(1);
  scroll->setWidget(chips);
  chips->setAutoFillBackground(false);  // after setWidget, which switches it on
  scroll->setEdgeButtons(true);
  scroll->restoreScroll(keptScroll);
  _listPaneLayout->insertWidget(1, _filterBar);
  // A hairline between the filter bar and what follows it.
  delete _filterHairline;
  _filterHairline = new QWidget;
  _filterHairline->setObjectName(QStringLiteral("recordFilterHairline"));
  _filterHairline->setFixedHeight(1);
  _filterHairline->setAttribute(Qt::WA_StyledBackground);
  _filterHairline->setStyleSheet(QStringLiteral("background:%1").arg(colorops::css(colorops::at(s.outlineVariant, 0.5))));
  _listPaneLayout->insertWidget(2, _filterHairline);

  delete _banner;
  _banner = nullptr;
  if (_filters.hasFilters()) {
    _banner = new OvFilterActiveBanner(engine(), _filters.activeText(), [this] { clearFilters(); });
    _listPaneLayout->insertWidget(3, _banner);
  }

  // The list body.
  if (!_filters.keyword.isEmpty()) {
    const RecordSearchResults results = searchRecordTrackers(_records, _filters, now);
    QList<RecordSearchLine> lines;
    for (const RecordSearchGroup& g : results.groups) {
      const RecordCategory c = _records.getCategoryMeta(g.name);
      const QColor color = recordTrackerColor(c.colorValue);
      const QString icon = recordTrackerIcon(c.iconCodePoint);
      lines << RecordSearchLine{RecordSearchLine::header, g.name, color, icon, g.locked, int(g.records.size()), {}};
      if (g.locked) lines << RecordSearchLine{RecordSearchLine::lockedRow, g.name, color, icon, true, 0, {}};
      for (const RecordItem& r : g.records) lines << RecordSearchLine{RecordSearchLine::hit, g.name, color, icon, false, 0, r};
    }
    if (lines.isEmpty())
      _list->setEmpty(QStringLiteral("search_off"), QStringLiteral("没有匹配的追踪记录"));
    else
      _list->setSearch(lines, _filters.keyword);
    return;
  }
  const QList<RecordItem> shown = recordListTrackers(_records, _filters, now);
  if (shown.isEmpty()) {
    if (_filters.hasFilters())
      _list->setEmpty(QStringLiteral("search_off"), QStringLiteral("没有符合条件的追踪项"), _filters.activeText());
    else
      _list->setEmpty(QStringLiteral("inbox"), QStringLiteral("还没有任何追踪"));
    return;
  }
  QList<RecordTrackerItem> items;
  items.reserve(shown.size());
  for (const RecordItem& latest : shown) {
    const RecordCategory c = _records.getCategoryMeta(latest.name);
    RecordTrackerItem item;
    item.name = latest.name;
    item.latest = latest;
    item.count = int(_records.getRecordListByName(latest.name).size());
    item.color = recordTrackerColor(c.colorValue);
    item.icon = recordTrackerIcon(c.iconCodePoint);
    item.tag = c.tag;
    item.starred = c.isStar;
    item.locked = c.isLock;
    item.daysText = formatRecordDaysAgo(recordWholeDaysSince(latest, now));
    items << item;
  }
  _list->setTrackers(items, settings.get(Setting::recordDisplayMode) == QLatin1String("grid"), _selectedRecordName.value_or(QString()));
}

RecordListPage::HeaderShape RecordListPage::headerShape() const {
  DesktopListHeaderLayout::Args args;
  args.hasBackButton = bool(_selectedRecordName);
  args.showViewToggle = _filters.keyword.isEmpty();
  args.title = QStringLiteral("追踪");
  args.actionsWidth = 80;
  args.availableWidth = _listPane->width() > 0 ? _listPane->width()
                                               : engine().get<SettingsManager>().get(Setting::recordListWidth);
  const DesktopListHeaderLayout layout(engine(), args);
  return {layout.wrapViews, layout.compactViews, layout.leadingWidth};
}

bool RecordListPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _listPane && event->type() == QEvent::Resize && _header) {
    if (headerShape() != _headerShape) rebuildHeader();
  }
  return OvWidget::eventFilter(watched, event);
}

void RecordListPage::rebuildHeader() {
  const ColorScheme& s = scheme();
  auto& settings = engine().get<SettingsManager>();
  // Back to the overview and the title, the view toggle, "新建" and the import. A
  // narrow pane gives the toggle its compact form, or a row of its own under the bar.
  _headerShape = headerShape();
  // The view toggle built anew takes up the slide of the one going.
  std::unique_ptr<QWidget> going(_header);
  const auto* goingToggle = going ? going->findChild<OvViewModeToggle*>(QStringLiteral("record_view_toggle")) : nullptr;
  _header = new QWidget;
  _header->setObjectName(QStringLiteral("record_list_header"));
  auto* column = new QVBoxLayout(_header);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(12, 8, 8, 6);
  row->setSpacing(4);
  column->addLayout(row);
  if (_selectedRecordName)
    row->addWidget(OvAppBarActionButton::icon(engine(), QStringLiteral("chevron_left"), [this] {
      _selectedRecordName.reset();
      rebuild();
    }, QStringLiteral("返回概览")));
  // The page title's style, on one line cut with "…" to the room the layout leaves it.
  const QFont titleFont = engine().get<ThemeProvider>().font(18, 600);
  const double titleRoom = std::max(24.0, _headerShape.leadingWidth - 32 - (_selectedRecordName ? 36 : 0));
  auto* title = new QLabel(QFontMetricsF(titleFont).elidedText(QStringLiteral("追踪"), Qt::ElideRight, titleRoom));
  title->setObjectName(QStringLiteral("record_list_title"));
  title->setFont(titleFont);
  title->setStyleSheet(QStringLiteral("color:%1").arg(colorops::css(s.onSurface)));
  title->setMinimumWidth(0);
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title, 1);
  OvViewModeToggle* toggle = nullptr;
  if (_filters.keyword.isEmpty()) {
    toggle = new OvViewModeToggle(engine(), settings.get(Setting::recordDisplayMode) == QLatin1String("grid") ? "grid" : "list",
                                  [this](const QString& mode) {
                                    auto& st = engine().get<SettingsManager>();
                                    st.set(Setting::recordDisplayMode, mode);
                                    st.notifyChanged();  // the list here follows at once
                                  },
                                  _headerShape.compactViews);
    toggle->setObjectName(QStringLiteral("record_view_toggle"));
    if (goingToggle) toggle->continueSlideFrom(*goingToggle);
    if (!_headerShape.wrapViews) row->addWidget(toggle);
  }
  const QString newTip = _selectedRecordName ? QStringLiteral("新建「") + *_selectedRecordName + QStringLiteral("」追踪")
                                             : QStringLiteral("新建追踪");
  OvAppBarActionOptions plusOptions;
  plusOptions.foregroundColor = s.primary;
  row->addWidget(OvAppBarActionButton::icon(engine(), QStringLiteral("add_circle_outline"), [this] {
    if (_selectedRecordName) {
      const QList<RecordItem> records = _records.getRecordListByName(*_selectedRecordName);
      if (!records.isEmpty()) {
        const RecordCategory c = _records.getCategoryMeta(*_selectedRecordName);
        RecordFormPresets presets;
        presets.name = *_selectedRecordName;
        presets.iconCodePoint = c.iconCodePoint == 0 ? kRecordDefaultIconCodePoint : c.iconCodePoint;
        presets.colorValue = c.colorValue;
        presets.unit = records.first().unit;
        showRecordForm(engine(), this, std::nullopt, presets);
        return;
      }
    }
    openNewRecordForm(std::nullopt);
  }, newTip, plusOptions));
  OvAppBarActionOptions importOptions;
  importOptions.density = OvAppBarActionDensity::compact;
  row->addWidget(OvAppBarActionButton::icon(engine(), QStringLiteral("upload"), [this] { _handleImportCsv(); },
                                            QStringLiteral("导入追踪记录"), importOptions));
  if (toggle && _headerShape.wrapViews) {
    auto* wrapped = new QWidget;
    wrapped->setObjectName(QStringLiteral("record_view_toggle_row"));
    wrapped->setFixedHeight(44);
    auto* line = new QHBoxLayout(wrapped);
    line->setContentsMargins(12, 0, 8, 0);
    line->addWidget(toggle, 0, Qt::AlignLeft | Qt::AlignVCenter);
    line->addStretch(1);
    column->addWidget(wrapped);
  }
  _listPaneLayout->insertWidget(0, _header);
}

void RecordListPage::rebuildDetail() {
  if (!_selectedRecordName) {
    _detailKey.clear();
    if (_detail) {
      _detailStack->removeWidget(_detail);
      _detail->deleteLater();
    }
    _detailStack->setCurrentWidget(_overviewPane);
    _overview->refresh();
    return;
  }
  // Another tracker or another focus record: a fresh history page.
  const QString key = *_selectedRecordName + u'-' + QString::number(_selectedRecordId.value_or(0));
  if (key == _detailKey && _detail) return;
  _detailKey = key;
  if (_detail) {
    _detailStack->removeWidget(_detail);
    _detail->deleteLater();
  }
  _detail = new RecordDetailPage(engine(), *_selectedRecordName, true, _selectedRecordId);
  _detail->setLeading(makeSidebarToggle(_detail));
  _detailStack->addWidget(_detail);
  _detailStack->setCurrentWidget(_detail);
}

void RecordListPage::_onRecordTap(const QString& name, std::optional<qint64> targetRecordId) {
  const auto open = [this, name, targetRecordId] {
    _selectedRecordName = name;
    _selectedRecordId = targetRecordId;
    rebuild();
  };
  if (!_records.getCategoryMeta(name).isLock) {
    open();
    return;
  }
  QPointer<RecordListPage> self(this);
  authenticateRecord(engine(), this, QStringLiteral("解锁「") + name + QStringLiteral("」追踪"), QStringLiteral("解锁追踪"),
                     [self, open](bool ok) {
                       if (ok && self) open();
                     });
}

void RecordListPage::openNewRecordForm(const std::optional<RecordTemplate>& preset) {
  RecordFormPresets presets;
  if (preset) {
    presets.name = preset->name;
    presets.unit = preset->unit;
    presets.iconCodePoint = preset->iconCodePoint;
    presets.colorValue = preset->colorValue;
  }
  showRecordForm(engine(), this, std::nullopt, presets);
}

void RecordListPage::_handleImportCsv() {
  QPointer<RecordListPage> self(this);
  importRecordCsv(engine(), this, [self](bool stored) {
    if (stored && self) self->rebuild();
  });
}

void RecordListPage::_showDesktopRecordContextMenu(QPoint globalPos, const QString& name) {
  const RecordCategory c = _records.getCategoryMeta(name);  // the snapshot the entries show
  QPointer<RecordListPage> self(this);
  ContextMenuSection first;
  first.items << ContextMenuItem{c.tag.isEmpty() ? QStringLiteral("label_outline") : QStringLiteral("label"), std::nullopt,
                                 c.tag.isEmpty() ? QStringLiteral("标签") : QStringLiteral("标签「") + c.tag + QStringLiteral("」"),
                                 [self, name, tag = c.tag] {
                                   if (self) self->_showSetTagDialog(name, tag);
                                 }};
  first.items << ContextMenuItem{c.isStar ? QStringLiteral("star") : QStringLiteral("star_outline"),
                                 c.isStar ? std::optional<QColor>(QColor(0xFFFFA000)) : std::nullopt,
                                 c.isStar ? QStringLiteral("取消星标") : QStringLiteral("星标"),
                                 [self, name] {
                                   if (self) self->_records.toggleStar(name);
                                 }};
  first.items << ContextMenuItem{c.isLock ? QStringLiteral("lock_open") : QStringLiteral("lock_outline"), std::nullopt,
                                 c.isLock ? QStringLiteral("解除锁定") : QStringLiteral("锁定"),
                                 [self, name, lock = !c.isLock] {
                                   if (self) self->_setLockFromMenu(name, lock);
                                 }};
  first.items << ContextMenuItem{QStringLiteral("palette_outlined"), QColor(0xFF2196F3), QStringLiteral("外观"), [self, name] {
                                   if (self) self->_showRecordAppearanceEditor(name);
                                 }};
  ContextMenuSection second;
  second.items << ContextMenuItem{OvIcon::edit, std::nullopt, QStringLiteral("编辑"), [self, name] {
                                    if (self) self->_onRecordTap(name);
                                  }};
  second.items << ContextMenuItem{OvIcon::deleteOutline, std::nullopt, QStringLiteral("删除"),
                                  [self, name] {
                                    if (self) self->_deleteRecordCategory(name);
                                  },
                                  true};
  ContextMenuHelper::show(engine(), this, globalPos, {first, second});
}

void RecordListPage::_setLockFromMenu(const QString& name, bool lock) {
  if (lock) {
    _records.setLock(name, true);
    return;
  }
  QPointer<RecordListPage> self(this);
  authenticateRecord(engine(), this, QStringLiteral("解锁「") + name + QStringLiteral("」"), QStringLiteral("解锁追踪"),
                     [self, name](bool ok) {
                       if (ok && self) self->_records.setLock(name, false);
                     });
}

void RecordListPage::_showSetTagDialog(const QString& name, const QString& currentTag) {
  showRecordTagDialog(engine(), this, name, currentTag, _records.getAllCategoryTags(),
                      [records = &_records, name](const QString& tag) { records->setCategoryTag(name, tag); });
}

void RecordListPage::_deleteRecordCategory(const QString& name, std::function<void()> finished) {
  QPointer<RecordListPage> self(this);
  const auto confirm = [self, name, finished] {
    if (!self) return;
    const int count = int(self->_records.getRecordListByName(name).size());
    CommonDialog::confirmDelete(
        self->engine(), self,
        QStringLiteral("确认删除「") + name + QStringLiteral("」吗？\n\n这会同时删除该分类下的全部 ") +
            QString::number(count) + QStringLiteral(" 条追踪记录，且不可撤销。"),
        QStringLiteral("删除追踪分类"), [self, name, finished](bool ok) {
          if (!ok || !self) {
            if (finished) finished();
            return;
          }
          self->_records.removeCategoryByName(name, [self, name, finished](QMap<qint64, QString>, const QString&) {
            if (self) {
              if (self->_selectedRecordName == name) self->_selectedRecordName.reset();
              self->rebuild();
            }
            if (finished) finished();
          });
        });
  };
  if (!_records.getCategoryMeta(name).isLock) {
    confirm();
    return;
  }
  authenticateRecord(engine(), this, QStringLiteral("删除「") + name + QStringLiteral("」追踪"), QStringLiteral("删除追踪"),
                     [confirm, finished](bool ok) {
                       if (ok)
                         confirm();
                       else if (finished)
                         finished();
                     });
}

void RecordListPage::_showRecordAppearanceEditor(const QString& name) {
  const RecordCategory c = _records.getCategoryMeta(name);
  showRecordIconColorEditor(engine(), this, c.colorValue,
                            c.iconCodePoint == 0 ? kRecordDefaultIconCodePoint : c.iconCodePoint,
                            [records = &_records, name](qint64 icon, qint64 color, std::function<void()> done) {
                              // The placeholder icon means none: it is stored as 0.
                              records->setCategoryAppearance(name, icon == kRecordDefaultIconCodePoint ? 0 : icon, color,
                                                             [done](const QString&) { done(); });
                            });
}
