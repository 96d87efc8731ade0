#include "common/ui/ov_scroll_bar_style.h"

#include "app/theme/theme_provider.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QAbstractScrollArea>
#include <QStyle>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

void apply(const ColorScheme& s, QAbstractScrollArea* area) {
  const QString handle = rgba(colorops::at(s.onSurface, 0.22));
  const QString hover = rgba(colorops::at(s.onSurface, 0.36));
  const QString sheet = QStringLiteral(
                            "QScrollBar { background: transparent; border: none; margin: 0; }"
                            "QScrollBar:vertical { width: 10px; }"
                            "QScrollBar:horizontal { height: 10px; }"
                            "QScrollBar::handle { background: %1; border-radius: 3px; border: 2px solid transparent; }"
                            "QScrollBar::handle:vertical { min-height: 32px; margin: 2px 2px; }"
                            "QScrollBar::handle:horizontal { min-width: 32px; margin: 2px 2px; }"
                            "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
                            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
                            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
                            "QScrollBar[ovThumbIdle=\"true\"]::handle { background: transparent; }")
                            .arg(handle, hover);
  area->verticalScrollBar()->setStyleSheet(sheet);
  area->horizontalScrollBar()->setStyleSheet(sheet);
}

}  // namespace

void styleOvScrollBars(Engine& engine, QAbstractScrollArea* area) {
  auto& themes = engine.get<ThemeProvider>();
  apply(themes.scheme(), area);
  QObject::connect(&themes, &ThemeProvider::themeChanged, area, [&themes, area] { apply(themes.scheme(), area); });
}

void styleOvScrollArea(Engine& engine, QScrollArea* area) {
  area->setFrameShape(QFrame::NoFrame);
  area->viewport()->setAutoFillBackground(false);
  // The area fills its content widget when it takes it.
  if (QWidget* content = area->widget()) {
    content->setAutoFillBackground(false);
    // A scroll area of controls is no stop of its own for Tab, where it would show
    // nothing: Tab goes from control to control and the area follows the focus.
    const auto children = content->findChildren<QWidget*>();
    if (std::any_of(children.begin(), children.end(), [](QWidget* w) { return w->focusPolicy() & Qt::TabFocus; }))
      area->setFocusPolicy(Qt::NoFocus);
  }
  styleOvScrollBars(engine, area);
}

namespace {

constexpr const char* kThumbIdle = "ovThumbIdle";
constexpr int kThumbLingerMs = 900;

void setThumbIdle(QScrollBar* bar, bool idle) {
  if (bar->property(kThumbIdle).toBool() == idle) return;
  bar->setProperty(kThumbIdle, idle);
  bar->style()->unpolish(bar);
  bar->style()->polish(bar);
  bar->update();
}

}  // namespace

void showScrollThumbOnlyWhileScrolling(QScrollBar* bar, bool onlyWhileScrolling) {
  auto* linger = bar->findChild<QTimer*>(QStringLiteral("ov_thumb_linger"), Qt::FindDirectChildrenOnly);
  if (!onlyWhileScrolling) {
    delete linger;
    setThumbIdle(bar, false);
    return;
  }
  if (!linger) {
    linger = new QTimer(bar);
    linger->setObjectName(QStringLiteral("ov_thumb_linger"));
    linger->setSingleShot(true);
    linger->setInterval(kThumbLingerMs);
    QObject::connect(linger, &QTimer::timeout, bar, [bar] {
      if (!bar->isSliderDown()) setThumbIdle(bar, true);
    });
    const auto wake = [bar, linger] {
      setThumbIdle(bar, false);
      linger->start();
    };
    QObject::connect(bar, &QScrollBar::valueChanged, linger, wake);
    QObject::connect(bar, &QScrollBar::sliderPressed, linger, [bar, linger] {
      setThumbIdle(bar, false);
      linger->stop();
    });
    QObject::connect(bar, &QScrollBar::sliderReleased, linger, [linger] { linger->start(); });
  }
  if (!linger->isActive()) setThumbIdle(bar, true);
}

bool scrollThumbShown(const QScrollBar* bar) { return !bar->property(kThumbIdle).toBool(); }

void glideScrollBarToEnd(QScrollBar* bar, int durationMs, const QString& name) {
  auto* glide = new QVariantAnimation(bar);
  glide->setObjectName(name);
  glide->setDuration(durationMs);
  glide->setEasingCurve(QEasingCurve::OutCubic);
  glide->setStartValue(0.0);
  glide->setEndValue(1.0);
  QObject::connect(glide, &QVariantAnimation::valueChanged, bar, [bar, from = bar->value()](const QVariant& t) {
    bar->setValue(from + int(std::lround((bar->maximum() - from) * t.toDouble())));
  });
  glide->start(QAbstractAnimation::DeleteWhenStopped);
}
