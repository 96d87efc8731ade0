#include "app/theme/ui/image_theme_background.h"

#include "app/theme/image_theme_style.h"
#include "app/theme/theme_provider.h"
#include "engine/engine.h"

#include <QCoreApplication>
#include <QPainter>
#include <QVBoxLayout>

ImageThemeBackground::ImageThemeBackground(Engine& engine, QWidget* child, bool enabled,
                                           std::optional<ImageThemeFit> portraitFit, QWidget* parent)
    : QWidget(parent), _engine(engine), _child(child), _enabled(enabled), _portraitFit(portraitFit) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child) layout->addWidget(child);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &ImageThemeBackground::refresh);
  refresh();
}

void ImageThemeBackground::setImageThemeEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  refresh();
}

void ImageThemeBackground::setAssetRoot(const QString& root) {
  _assetRoot = root.endsWith(u'/') ? root : root + u'/';
  _shownAsset.clear();
  refresh();
}

const ImageThemeBackground* ImageThemeBackground::scopeOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* background = qobject_cast<const ImageThemeBackground*>(w); background && w != widget)
      return background->isDrawing() ? background : nullptr;
    if (w->isWindow()) break;  // dialogs and menus are windows of their own: opaque
  }
  return nullptr;
}

QSize ImageThemeBackground::windowSize() const { return window()->size(); }

double ImageThemeBackground::scrimAlpha() const { return _preset ? imageThemeScrimAlpha(*_preset, windowSize()) : 0; }

void ImageThemeBackground::refresh() {
  const ThemeProvider& themes = _engine.get<ThemeProvider>();
  const AppImageThemePreset* preset = _enabled ? themes.imageTheme() : nullptr;
  const bool changedScope = (preset != nullptr) != (_preset != nullptr);
  _preset = preset;
  _phoneLayout = AppImageThemePreset::isPhoneLayout(windowSize());
  if (_preset) {
    _theme = buildImageThemeTranslucentTheme(themes.theme(), _phoneLayout);
    loadPicture();
  } else {
    _picture = {};
    _scaled = {};
    _shownAsset.clear();
  }
  setAttribute(Qt::WA_OpaquePaintEvent, _preset != nullptr);
  if (changedScope || _preset) repaintPage();
  update();
}

void ImageThemeBackground::loadPicture() {
  const QSize window = windowSize();
  const QString wanted = _preset->assetFor(window);
  const bool portrait = wanted == _preset->portraitAsset;
  const ImageThemeFit fit = portrait ? _portraitFit.value_or(ImageThemeFit::cover) : ImageThemeFit::cover;
  if (wanted == _shownAsset && fit == _fit && !_picture.isNull()) {
    // The scrim follows the layout: the ground's tone with it.
    if (_groundScrim != scrimAlpha()) {
      _groundScrim = scrimAlpha();
      _groundTone = imageThemeGroundTone(_picture, _preset->tintColor, _groundScrim);
    }
    return;
  }
  _scaled = {};
  _fit = fit;
  // A missing or unreadable picture falls back to the landscape one, then to the tint alone.
  _picture = QImage(_assetRoot + wanted);
  _shownAsset = wanted;
  if (_picture.isNull() && wanted != _preset->landscapeAsset) {
    _picture = QImage(_assetRoot + _preset->landscapeAsset);
    _shownAsset = _preset->landscapeAsset;
    _fit = ImageThemeFit::cover;
  }
  if (_picture.isNull()) _shownAsset.clear();
  _groundScrim = scrimAlpha();
  _groundTone = imageThemeGroundTone(_picture, _preset->tintColor, _groundScrim);
}

// Controls below pick the translucent theme up through `scopeOf`; tell them to redraw.
void ImageThemeBackground::repaintPage() {
  for (QWidget* w : findChildren<QWidget*>()) {
    QEvent changed(pageThemeChange());
    if (!QCoreApplication::sendEvent(w, &changed)) w->update();
  }
}

QEvent::Type ImageThemeBackground::pageThemeChange() {
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

void ImageThemeBackground::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _scaled = {};
  if (!_preset) return;
  // Crossing into or out of the phone layout changes the page's colours; within one
  // layout only the picture may change (portrait or landscape).
  if (AppImageThemePreset::isPhoneLayout(windowSize()) != _phoneLayout) {
    refresh();
  } else {
    loadPicture();
    update();
  }
}

void ImageThemeBackground::paintEvent(QPaintEvent*) {
  if (!_preset) return;
  QPainter p(this);
  p.fillRect(rect(), _preset->tintColor);
  if (!_picture.isNull()) {
    if (_scaled.size() != size() * devicePixelRatioF()) {
      const QSize target = size() * devicePixelRatioF();
      if (_fit == ImageThemeFit::fill) {
        _scaled = QPixmap::fromImage(_picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      } else {
        // Cover: scale to fill, crop the overflow around the centre.
        const QImage big = _picture.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRect crop(QPoint((big.width() - target.width()) / 2, (big.height() - target.height()) / 2), target);
        _scaled = QPixmap::fromImage(big.copy(crop));
      }
      _scaled.setDevicePixelRatio(devicePixelRatioF());
    }
    p.drawPixmap(0, 0, _scaled);
  }
  QColor scrim = _preset->tintColor;
  scrim.setAlphaF(scrimAlpha());
  p.fillRect(rect(), scrim);
}
