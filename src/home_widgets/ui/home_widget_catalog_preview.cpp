#include "home_widgets/ui/home_widget_catalog_preview.h"

#include "app/theme/theme_provider.h"
#include "engine/engine.h"
#include "home_widgets/appearance/widget_appearance_manager.h"
#include "home_widgets/ui/almanac_paper.h"
#include "settings/settings_manager.h"
#include "time/date_time.h"

#include <QLineF>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace hp = home_widget_preview;

HomeWidgetCatalogPreview::HomeWidgetCatalogPreview(Engine& engine, QString groupId, HomeWidgetShape shape,
                                                   Appearance appearance, QWidget* parent)
    : QWidget(parent), _engine(engine) {
  _inputs.groupId = std::move(groupId);
  _inputs.shape = shape;
  setAccessibleName(_inputs.groupId + u' ' + homeWidgetShapeLabel(shape));
  installPaintedElementsAccessible<HomeWidgetCatalogPreview>();
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  rebuild(appearance);
}

void HomeWidgetCatalogPreview::setAppearance(Appearance appearance) {
  rebuild(appearance);
  update();
}

void HomeWidgetCatalogPreview::rebuild(Appearance appearance) {
  const hp::PreviewInputs before = _inputs;
  _inputs.theme = appearance.theme;
  _inputs.opacity = appearance.opacity;
  _inputs.systemDark = appearance.systemDark;
  const DateTime now = DateTime::now(_engine.clock());
  // To the minute: the drawings show no seconds, and the cached ink lasts the minute.
  _inputs.now = QDateTime(QDate(now.year(), now.month(), now.day()), QTime(now.hour(), now.minute()));
  _inputs.fontFamilies = _engine.get<ThemeProvider>().fontFamilies();
  auto& settings = _engine.get<SettingsManager>();
  _inputs.daySelectionShape = settings.get(Setting::daySelectionShape);
  _inputs.weekStart = settings.get(Setting::weekStart);
  _inputs.showOtherMonth = _engine.get<WidgetAppearanceManager>().showOtherMonth;
  // Everything but the opacity shapes the ink.
  if (before.theme != _inputs.theme || before.systemDark != _inputs.systemDark || before.now != _inputs.now ||
      before.fontFamilies != _inputs.fontFamilies || before.daySelectionShape != _inputs.daySelectionShape ||
      before.weekStart != _inputs.weekStart || before.showOtherMonth != _inputs.showOtherMonth)
    _inkScale = 0;
  if (_inputs.groupId == u"almanac") {
    AlmanacPaperConfig config;
    config.date = now;
    config.shape = _inputs.shape;
    config.isDark = widgetThemeIsDarkForSystem(_inputs.theme, _inputs.systemDark);
    config.landscape = hp::usesMacLandscape(_inputs.groupId, _inputs.shape);
    config.foreground = hp::palette(_inputs.theme, _inputs.systemDark).primary;
    config.showActions = config.showMetadata = config.showHours = true;
    config.showGods = config.showDirections = config.showActivities = true;
    config.interactive = false;
    if (!_paper) {
      _paper = new AlmanacPaper(_engine, config, this);
      _paper->hide();
    } else {
      const AlmanacPaperConfig& shown = _paper->config();
      const bool sameDay = shown.date.year() == now.year() && shown.date.month() == now.month() && shown.date.day() == now.day();
      // An opacity step leaves the paper as it is; a new look keeps the day's almanac.
      if (!sameDay || shown.isDark != config.isDark || shown.foreground != config.foreground) {
        if (sameDay) config.day = _paper->day();
        _paper->setConfig(config);
        _inkScale = 0;
      }
    }
    // The paper is drawn, not shown: its activity rows are read out from here.
    setAccessibleDescription(QStringLiteral("宜：") + _paper->day().yi().join(QStringLiteral("、")) +
                             QStringLiteral("；忌：") + _paper->day().ji().join(QStringLiteral("、")));
    const QSizeF box = QRectF(QPointF(), designSize()).marginsRemoved(hp::contentPadding(_inputs.groupId, _inputs.shape)).size();
    _paper->resize(box.toSize());
    QPointer<AlmanacPaper> paper = _paper;
    _inputs.almanac = [paper](QPainter& painter, const QRectF& area) {
      if (!paper) return;
      // Only what the paper paints: the frame below is the background.
      paper->render(&painter, area.topLeft().toPoint(), QRegion(), QWidget::DrawChildren);
    };
  }
}

QSizeF HomeWidgetCatalogPreview::designSize() const { return hp::designSize(_inputs.groupId, _inputs.shape); }

double HomeWidgetCatalogPreview::scale() const {
  return hp::scaleFor(width() - 2 * kShadowMargin, designSize().width());
}

// Its design's size; in a narrower box (where it paints the design scaled down)
// that box's width and the height the scaled design takes.
QSize HomeWidgetCatalogPreview::sizeHint() const {
  const QSizeF d = designSize();
  const int full = int(std::ceil(d.width())) + 2 * kShadowMargin;
  const int w = width() > 2 * kShadowMargin && width() < full ? width() : full;
  return {w, heightForWidth(w)};
}

int HomeWidgetCatalogPreview::heightForWidth(int width) const {
  const QSizeF d = designSize();
  return int(std::ceil(d.height() * hp::scaleFor(width - 2 * kShadowMargin, d.width()))) + 2 * kShadowMargin;
}

void HomeWidgetCatalogPreview::paintDesign(QPainter& painter) const {
  home_widget_preview::PreviewInputs inputs = _inputs;
  inputs.shadowCache = &_shadow;
  auto& data = _engine.get<HomeWidgetPreviewData>();
  // Device pixels per design unit: the ink is drawn at that grain, so it lands pixel for pixel.
  const QTransform& toDevice = painter.deviceTransform();
  const double deviceScale = QLineF(toDevice.map(QPointF(0, 0)), toDevice.map(QPointF(1, 0))).length();
  if (deviceScale <= 0) return;
  // A painter zoomed far in (no screen does this) draws straight rather than cache a huge image.
  if (deviceScale > 8) return hp::PreviewPainter(painter, data, inputs).paintFrame();
  if (std::abs(_inkScale - deviceScale) > 1e-6) {
    _ink = hp::makePreviewInk(data, inputs, deviceScale);
    _inkScale = deviceScale;
  }
  hp::PreviewPainter(painter, data, inputs).paintFrame(&_ink);
}

void HomeWidgetCatalogPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double s = scale();
  p.translate(frameOrigin());
  p.scale(s, s);
  paintDesign(p);
}

QPointF HomeWidgetCatalogPreview::frameOrigin() const {
  const QSizeF d = designSize();
  const double s = scale();
  // Centred in whatever box the layout gave, on whole pixels so the cached ink stays sharp.
  return {std::round((width() - d.width() * s) / 2), std::round((height() - d.height() * s) / 2)};
}

QList<PaintedElement> HomeWidgetCatalogPreview::accessibleElements() const {
  QList<PaintedElement> elements;
  const QPointF origin = frameOrigin();
  const double s = scale();
  for (const hp::AccessibleMark& mark : _ink.marks) {
    const QRectF r(origin + mark.rect.topLeft() * s, mark.rect.size() * s);
    elements.push_back({.role = QAccessible::StaticText, .name = mark.name, .rect = r.toAlignedRect()});
  }
  return elements;
}
