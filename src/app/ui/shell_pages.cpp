#include "app/ui/shell_pages.h"

#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A page's title on its 56-high bar: 18 above a 32-high line, 24 in from each side.
void paintPageTitle(Engine& engine, QWidget& page, const QString& title) {
  auto& themes = engine.get<ThemeProvider>();
  const TextStyle style = OvUiStyle::pageTitleStyle(themes.scheme());
  QPainter p(&page);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(themes.font(style));
  p.setPen(style.color);
  p.drawText(QRectF(24, 18, page.width() - 48, 32), Qt::AlignLeft | Qt::AlignVCenter, title);
}

}  // namespace

EmptyTitledPage::EmptyTitledPage(Engine& engine, QString title, QWidget* parent)
    : QWidget(parent), _engine(engine), _title(std::move(title)) {
  setObjectName(QStringLiteral("EmptyTitledPage"));
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

void EmptyTitledPage::paintEvent(QPaintEvent*) {
  paintPageTitle(_engine, *this, _title);
}

TitledToolPage::TitledToolPage(Engine& engine, QString title, QWidget* page, QWidget* parent)
    : QWidget(parent), _engine(engine), _title(std::move(title)) {
  setObjectName(QStringLiteral("TitledToolPage"));
  setAccessibleName(_title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 56, 0, 0);  // the title's bar: 18 above a 32-high line, 6 below
  layout->addWidget(page, 1);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

void TitledToolPage::paintEvent(QPaintEvent*) {
  paintPageTitle(_engine, *this, _title);
}

DialogNavHost::DialogNavHost(Engine& engine, QWidget* child, int width, int height, double radius, QWidget* parent)
    : QWidget(parent), _engine(engine), _child(child), _radius(radius) {
  // The tool's size at most: in a smaller window the dialog's card gets what fits.
  _preferred = QSize(width, height);
  setMaximumSize(_preferred);
  resize(_preferred);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Pages the tool opens are pushed inside the dialog.
  layout->addWidget(new OvNavigator(child));
  ovpaint::clipToRoundedCorners(this, radius);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

void DialogNavHost::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), _radius, _radius);
  p.fillPath(path, OvPanelColors::embeddedWorkspace(_engine.get<ThemeProvider>().scheme()));
}
