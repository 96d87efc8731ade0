#include "ai/panel/ui/ai_pending_images.h"

#include "ai/panel/ui/ai_side_scroller.h"

#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/cards/ai_card_kit.h"
#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_qicon.h"
#include "engine/engine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace {

// A chip that reports a press outside its close mark.
class AiPendingChip final : public QFrame {
 public:
  std::function<void()> onPressed;
  using QFrame::QFrame;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onPressed) onPressed();
  }
};

}  // namespace

AiPendingImageStrip::AiPendingImageStrip(Engine& engine, QWidget* parent)
    : QWidget(parent), _engine(engine), _session(engine.get<AiPanelSession>()) {
  setObjectName(QStringLiteral("ai_pending_images"));
  setFixedHeight(34);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The chips scroll sideways, with the panel's arrows where more lie beyond an edge.
  auto* content = new QWidget;
  _row = new QHBoxLayout(content);
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(8);
  _scroller = new AiSideScroller(engine, content, QMargins(14, 0, 14, 0), 24, this);
  _scroller->setObjectName(QStringLiteral("ai_pending_images_scroller"));
  outer->addWidget(_scroller);
  connect(&_session, &AiPanelSession::pendingImagesChanged, this, &AiPendingImageStrip::rebuild);
  rebuild();
}

void AiPendingImageStrip::rebuild() {
  AiCardKit::clearLayout(_row);  // a chip may be the one whose close mark is being pressed
  const auto& images = _session.pendingImages();
  setVisible(!images.isEmpty());
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  auto& themes = _engine.get<ThemeProvider>();
  for (int i = 0; i < images.size(); ++i) {
    auto* chip = new AiPendingChip;
    chip->setObjectName(QStringLiteral("ai_image_chip"));
    chip->setFixedHeight(32);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral("QFrame#ai_image_chip { background: %1; border: 1px solid %2; border-radius: 16px; }")
                            .arg(s.secondaryContainer.name(), s.outlineVariant.name()));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(chip);
    icon->setPixmap(materialQIcon(QStringLiteral("image_outlined"), 16, s.onSecondaryContainer).pixmap(16, 16));
    auto* label = new QLabel(QStringLiteral("已选图片"), chip);
    label->setFont(themes.font(12, 500));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(s.onSecondaryContainer.name()));
    auto* close = new QToolButton(chip);
    close->setObjectName(QStringLiteral("ai_image_chip_close"));
    close->setIcon(materialQIcon(QStringLiteral("close"), 14, s.onSecondaryContainer));
    close->setIconSize(QSize(14, 14));
    close->setFixedSize(22, 22);
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("移除"));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    row->addWidget(icon);
    row->addWidget(label);
    row->addWidget(close);
    for (QLabel* l : {icon, label}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Positions change as chips go: each chip finds its picture by its path at the press.
    const QString path = json::getString(images[i], "imagePath");
    const auto position = [this, path, i] {
      const auto& now = _session.pendingImages();
      if (i < now.size() && json::getString(now[i], "imagePath") == path) return i;
      return -1;
    };
    connect(close, &QToolButton::clicked, this, [this, position] { _session.removePendingImage(position()); });
    chip->onPressed = [this, position] {
      if (const int at = position(); at >= 0) preview(at);
    };
    _row->addWidget(chip);
  }
  _scroller->contentChanged();
}

OvModalDialog* AiPendingImageStrip::preview(int position) {
  const auto& images = _session.pendingImages();
  if (position < 0 || position >= images.size()) return nullptr;
  return openAiImagePreview(_engine, this, json::getString(images[position], "imagePath"));
}

OvModalDialog* openAiImagePreview(Engine& engine, QWidget* over, const QString& path) {
  auto* view = new AiImagePreview(QPixmap(path));
  view->setObjectName(QStringLiteral("ai_image_preview"));
  auto* dialog = new OvModalDialog(engine, over, view, {});
  dialog->setBarrierColor(QColor(0, 0, 0, 150));
  dialog->setCardBounds(QMargins(24, 24, 24, 24), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  dialog->open();
  return dialog;
}

AiImagePreview::AiImagePreview(const QPixmap& picture, QWidget* parent) : QWidget(parent), _picture(picture) {
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::OpenHandCursor);
  setMinimumSize(120, 90);
}

double AiImagePreview::fitScale() const {
  if (_picture.isNull()) return 1;
  return std::min({1.0, double(width()) / _picture.width(), double(height()) / _picture.height()});
}

void AiImagePreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (_picture.isNull()) {
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("无法显示图片"));
    return;
  }
  const double scale = fitScale() * _zoom;
  const QSizeF size(_picture.width() * scale, _picture.height() * scale);
  const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + _offset;
  p.drawPixmap(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), _picture, _picture.rect());
}

void AiImagePreview::wheelEvent(QWheelEvent* event) {
  const double before = _zoom;
  _zoom = std::clamp(_zoom * std::pow(1.0015, event->angleDelta().y()), 1.0, 8.0);
  // The point under the pointer stays under it.
  const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + _offset;
  const QPointF fromCentre = event->position() - centre;
  _offset += fromCentre - fromCentre * (_zoom / before);
  if (_zoom == 1.0) _offset = {};
  update();
  event->accept();
}

void AiImagePreview::mousePressEvent(QMouseEvent* event) { _dragFrom = event->position(); }

void AiImagePreview::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  _offset += event->position() - _dragFrom;
  _dragFrom = event->position();
  update();
}

void AiImagePreview::resizeEvent(QResizeEvent*) { update(); }
