#include "almanac/ui/auspicious_day_page.h"

#include "almanac/ui/almanac_page_bar.h"
#include "almanac/ui/almanac_paper_palette.h"
#include "almanac/ui/auspicious_day_detail_page.h"
#include "app/theme/theme_provider.h"
#include "common/ui/item_view_keys.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace auspicious_catalog_view_detail {

constexpr double kSide = 16;
constexpr double kHeading = 40;
constexpr double kBoxPad = 12;
constexpr double kChipHeight = 36;
constexpr double kGap = 8;
constexpr double kSectionGap = 8;

}  // namespace auspicious_catalog_view_detail

AuspiciousCatalogView::AuspiciousCatalogView(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
  // The painted catalog, for a screen reader: each category with its activities.
  QStringList lines;
  for (const AuspiciousActivityCategory& c : auspiciousActivityCatalog()) {
    QStringList items;
    for (const AuspiciousActivity& a : c.items) items << a.name;
    lines << c.name + QStringLiteral("：") + items.join(QLatin1Char(' '));
  }
  setAccessibleName(lines.join(QLatin1Char('\n')));
}

AuspiciousCatalogView::Layout AuspiciousCatalogView::layoutFor(double width) const {
  using namespace auspicious_catalog_view_detail;
  Layout l;
  double y = 8;
  const auto& catalog = auspiciousActivityCatalog();
  for (int c = 0; c < int(catalog.size()); ++c) {
    l.headings.emplace_back(kSide, y, width - 2 * kSide, kHeading);
    y += kHeading;
    const double inner = width - 2 * kSide - 2 * kBoxPad;
    const int n = auspiciousChipColumns(inner);
    const double chipW = (inner - (n - 1) * kGap) / n;
    const int count = int(catalog[c].items.size());
    const int rows = (count + n - 1) / n;
    const double boxH = 2 * kBoxPad + rows * kChipHeight + (rows - 1) * kGap;
    l.boxes.emplace_back(kSide, y, width - 2 * kSide, boxH);
    for (int i = 0; i < count; ++i)
      l.chips.push_back({c, i,
                         QRectF(kSide + kBoxPad + (i % n) * (chipW + kGap), y + kBoxPad + (i / n) * (kChipHeight + kGap),
                                chipW, kChipHeight)});
    y += boxH + kSectionGap;
  }
  l.height = y + 16;
  return l;
}

int AuspiciousCatalogView::heightForWidth(int width) const { return int(std::ceil(layoutFor(width).height)); }

QRectF AuspiciousCatalogView::chipRect(int category, int item) const {
  for (const Chip& chip : layoutFor(width()).chips)
    if (chip.category == category && chip.item == item) return chip.rect;
  return {};
}

int AuspiciousCatalogView::chipCount() const {
  int n = 0;
  for (const AuspiciousActivityCategory& c : auspiciousActivityCatalog()) n += int(c.items.size());
  return n;
}

QRectF AuspiciousCatalogView::chipRectAt(int index) const {
  const Layout l = layoutFor(width());
  return index >= 0 && index < int(l.chips.size()) ? l.chips[size_t(index)].rect : QRectF();
}

const AuspiciousActivity& AuspiciousCatalogView::activityAt(int index) const {
  const auto& catalog = auspiciousActivityCatalog();
  for (const AuspiciousActivityCategory& c : catalog) {
    if (index < int(c.items.size())) return c.items[index];
    index -= int(c.items.size());
  }
  return catalog.back().items.back();
}

int AuspiciousCatalogView::chipColumns() const {
  using namespace auspicious_catalog_view_detail;
  return auspiciousChipColumns(width() - 2 * kSide - 2 * kBoxPad);
}

void AuspiciousCatalogView::choose(int index) {
  if (index >= 0 && index < chipCount()) Q_EMIT activityChosen(activityAt(index));
}

std::optional<AuspiciousCatalogView::Chip> AuspiciousCatalogView::chipAt(const QPointF& pos) const {
  for (const Chip& chip : layoutFor(width()).chips)
    if (chip.rect.contains(pos)) return chip;
  return std::nullopt;
}

void AuspiciousCatalogView::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const AlmanacPaperPalette pal = AlmanacPaperPalette::of(theme.scheme());
  const Layout l = layoutFor(width());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), pal.paper);
  const auto& catalog = auspiciousActivityCatalog();
  for (size_t c = 0; c < l.headings.size(); ++c) {
    const QRectF h = l.headings[c];
    p.setPen(Qt::NoPen);
    p.setBrush(pal.red);
    p.drawRoundedRect(QRectF(h.left() + 2, h.center().y() - 8, 4, 16), 2, 2);
    p.setPen(pal.text);
    p.setFont(theme.font(16, 700));
    p.drawText(h.adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, catalog[qsizetype(c)].name);
    p.setPen(QPen(pal.border, 1));
    p.setBrush(pal.box);
    p.drawRoundedRect(l.boxes[c].adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
  p.setFont(theme.font(14, 500));
  const QFontMetricsF fm(p.font());
  for (const Chip& chip : l.chips) {
    const bool hot = (_pressed && _pressed == std::make_pair(chip.category, chip.item)) ||
                     (_hovered && _hovered == std::make_pair(chip.category, chip.item));
    p.setPen(QPen(colorops::at(pal.border, pal.dark ? 0.8 : 1.0), 1));
    p.setBrush(hot ? colorops::at(pal.accent, 0.14) : (pal.dark ? pal.paper : QColor(0xFFFFFCF6u)));
    p.drawRoundedRect(chip.rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(pal.dark ? pal.text : QColor(0xFF5A4110u));
    const QString name = catalog[chip.category].items[chip.item].name;
    p.drawText(chip.rect, Qt::AlignCenter, fm.elidedText(name, Qt::ElideRight, chip.rect.width() - 8));
  }
}

void AuspiciousCatalogView::mousePressEvent(QMouseEvent* e) {
  const auto chip = e->button() == Qt::LeftButton ? chipAt(e->position()) : std::nullopt;
  _pressed = chip ? std::optional(std::make_pair(chip->category, chip->item)) : std::nullopt;
  update();
}

void AuspiciousCatalogView::mouseReleaseEvent(QMouseEvent* e) {
  const auto pressed = _pressed;
  _pressed.reset();
  update();
  const auto chip = chipAt(e->position());
  if (!pressed || !chip || *pressed != std::make_pair(chip->category, chip->item)) return;
  Q_EMIT activityChosen(auspiciousActivityCatalog()[chip->category].items[chip->item]);
}

void AuspiciousCatalogView::mouseMoveEvent(QMouseEvent* e) {
  const auto chip = chipAt(e->position());
  const auto hovered = chip ? std::optional(std::make_pair(chip->category, chip->item)) : std::nullopt;
  if (hovered != _hovered) {
    _hovered = hovered;
    update();
  }
}

void AuspiciousCatalogView::leaveEvent(QEvent*) {
  _hovered.reset();
  update();
}

AuspiciousDayPage::AuspiciousDayPage(Engine& engine, std::optional<DateTriple> initialDate, QWidget* parent)
    : QWidget(parent), _engine(engine), _initialDate(initialDate) {
  setObjectName(QStringLiteral("auspicious_day_page"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _bar = new AlmanacPageBar(engine, QStringLiteral("择吉日"));
  column->addWidget(_bar);
  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  styleOvScrollBars(engine, _scroll);
  _catalog = new AuspiciousCatalogView(engine);
  _scroll->setWidget(_catalog);
  // Repainted, not copied, when scrolled: see AlmanacDetailPage.
  _catalog->setAutoFillBackground(false);
  column->addWidget(_scroll, 1);
  connect(_catalog, &AuspiciousCatalogView::activityChosen, this, &AuspiciousDayPage::openSearch);
  // The chips by keys: the arrows move among them, Return and Space open one as a click does.
  ItemViewKeys::Rows chips;
  chips.count = [catalog = _catalog] { return catalog->chipCount(); };
  chips.rect = [catalog = _catalog](int i) { return catalog->chipRectAt(i).translated(catalog->pos()).toAlignedRect(); };
  chips.name = [catalog = _catalog](int i) { return catalog->activityAt(i).name; };
  chips.activate = [catalog = _catalog](int i) { catalog->choose(i); };
  chips.columns = [catalog = _catalog] { return catalog->chipColumns(); };
  chips.rowRole = QAccessible::Button;
  new ItemViewKeys(_scroll, std::move(chips));
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &AuspiciousDayPage::applyTheme);
  applyTheme();
}

void AuspiciousDayPage::applyTheme() {
  const AlmanacPaperPalette pal = AlmanacPaperPalette::of(_engine.get<ThemeProvider>().scheme());
  _bar->setColors(pal.paper, pal.accent, pal.border);
  QPalette palette = _scroll->palette();
  palette.setColor(QPalette::Window, pal.paper);
  _scroll->viewport()->setPalette(palette);
  _scroll->viewport()->setAutoFillBackground(true);
  almanacPaperGround(this, pal);
}

void AuspiciousDayPage::openSearch(const AuspiciousActivity& activity) {
  Utils::playVibration();
  if (auto* nav = OvNavigator::of(this))
    nav->push(new AuspiciousDayDetailPage(_engine, _initialDate, activity.name, activity.description));
}
