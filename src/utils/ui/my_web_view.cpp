#include "utils/ui/my_web_view.h"

#include "app/theme/theme_provider.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_progress_ring.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/log.h"
#include "utils/ui/light_web_view.h"
#include "utils/ui/web_engine_module.h"

#include <QAbstractScrollArea>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A small action button of the title bar, in the bar's text colour.
OvAppBarActionButton* actionButton(Engine& engine, const QString& icon, const QString& tooltip, const char* name,
                                   const QColor& color) {
  OvAppBarActionButton::Options options;
  options.buttonSize = 28;
  options.iconSize = 18;
  options.foregroundColor = color;
  auto* button = new OvAppBarActionButton(engine, icon, {}, tooltip, options);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

MyWebView::MyWebView(Engine& engine, Options options, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("myWebView"));
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Title bar: title centred, refresh and close at the right.
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("webTitleBar"));
  bar->setAutoFillBackground(true);
  QPalette barPalette = bar->palette();
  barPalette.setColor(QPalette::Window, s.secondaryContainer);
  barPalette.setColor(QPalette::WindowText, s.onSecondaryContainer);
  bar->setPalette(barPalette);
  auto* barLayout = new QGridLayout(bar);
  barLayout->setContentsMargins(8, 4, 8, 4);
  auto* title = new QLabel(options.title, bar);
  title->setObjectName(QStringLiteral("webTitle"));
  title->setAlignment(Qt::AlignCenter);
  auto* refreshButton = actionButton(engine, QStringLiteral("refresh"), QStringLiteral("刷新"), "refreshButton",
                                     s.onSecondaryContainer);
  auto* closeButton = actionButton(engine, QStringLiteral("close"), QStringLiteral("关闭"), "closeButton",
                                   s.onSecondaryContainer);
  auto* actions = new QHBoxLayout;
  actions->addWidget(refreshButton);
  actions->addWidget(closeButton);
  barLayout->addWidget(title, 0, 0, 1, 3);
  barLayout->addLayout(actions, 0, 2, Qt::AlignRight);
  layout->addWidget(bar);

  _strip = new QProgressBar(this);
  _strip->setObjectName(QStringLiteral("loadingStrip"));
  _strip->setRange(0, 0);  // indeterminate
  _strip->setTextVisible(false);
  _strip->setFixedHeight(2);
  // Its 2 px stay while nothing loads, so the page under it never moves.
  QSizePolicy keepRoom = _strip->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  _strip->setSizePolicy(keepRoom);
  layout->addWidget(_strip);

  _body = new QStackedWidget(this);
  layout->addWidget(_body, 1);

  // The web view: the full engine where it can run, else the light one.
  auto* webHolder = new QWidget(_body);
  auto* webLayout = new QGridLayout(webHolder);
  webLayout->setContentsMargins(0, 0, 0, 0);
  if (WebEngineModule::usable()) _cannotStart = WebEngineModule::startRefusal();
  if (!_cannotStart.isEmpty()) {
    // Loading the engine would end the app: the page says it cannot load instead.
    logLine(QStringLiteral("[WebView] 网页引擎无法启动: ") + _cannotStart);
  } else if (WebEngineModule::usable()) {
    const WebEngineModule::View view = WebEngineModule::create(webHolder);
    if (view.backend) {
      _usesWebEngine = true;
      _backend = view.backend;
      _webWidget = view.widget;
    } else {
      logLine(QStringLiteral("[WebView] 网页引擎模块无法加载，改用轻量视图: ") + view.error);
    }
  }
  if (!_backend) {
    auto* view = new LightWebView(webHolder);
    _backend = view;
    _webWidget = view->widget();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(_webWidget)) styleOvScrollBars(engine, area);
  }
  webLayout->addWidget(_webWidget, 0, 0);
  _ring = new OvProgressRing(engine, 36, 3, webHolder);
  _ring->setObjectName(QStringLiteral("loadingRing"));
  webLayout->addWidget(_ring, 0, 0, Qt::AlignCenter);
  _body->addWidget(webHolder);

  _errorView = new QWidget(_body);
  _errorView->setObjectName(QStringLiteral("errorView"));
  auto* errorLayout = new QVBoxLayout(_errorView);
  errorLayout->addStretch();
  // The app's red error icon, "加载失败" in red at 18, the reason in grey, and the app's button.
  auto* errorIcon = new QLabel(_errorView);
  errorIcon->setObjectName(QStringLiteral("errorIcon"));
  errorIcon->setPixmap(materialQIcon(QStringLiteral("error"), 48, s.error).pixmap(48, 48));
  errorIcon->setAlignment(Qt::AlignCenter);
  auto* failed = new QLabel(QStringLiteral("加载失败"), _errorView);
  failed->setObjectName(QStringLiteral("errorTitle"));
  failed->setAlignment(Qt::AlignCenter);
  failed->setFont(engine.get<ThemeProvider>().font(18));
  QPalette failedPalette = failed->palette();
  failedPalette.setColor(QPalette::WindowText, s.error);
  failed->setPalette(failedPalette);
  _errorText = new QLabel(_errorView);
  _errorText->setObjectName(QStringLiteral("errorText"));
  _errorText->setAlignment(Qt::AlignCenter);
  _errorText->setWordWrap(true);
  QPalette textPalette = _errorText->palette();
  textPalette.setColor(QPalette::WindowText, s.onSurfaceVariant);
  _errorText->setPalette(textPalette);
  auto* retry = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("重试"), _errorView);
  retry->setObjectName(QStringLiteral("retryButton"));
  errorLayout->addWidget(errorIcon);
  errorLayout->addWidget(failed);
  errorLayout->addWidget(_errorText);
  errorLayout->addWidget(retry, 0, Qt::AlignCenter);
  errorLayout->addStretch();
  _body->addWidget(_errorView);

  WebPageController::Options controllerOptions;
  controllerOptions.url = options.url;
  controllerOptions.interceptNavigation = options.interceptNavigation;
  controllerOptions.fallbackUrl = options.fallbackUrl;
  controllerOptions.hosts = options.hosts.value_or(engine.get<SettingsManager>().webLookupHosts());
  _controller = new WebPageController(std::move(controllerOptions), _backend, this);
  connect(_controller, &WebPageController::stateChanged, this, &MyWebView::refresh);
  connect(_controller, &WebPageController::closeRequested, this, &MyWebView::closeRequested);
  refreshButton->setOnPressed([controller = _controller] { controller->safeReload(); });
  connect(retry, &QPushButton::clicked, _controller, &WebPageController::safeReload);
  closeButton->setOnPressed([this] { Q_EMIT closeRequested(); });
  refresh();
}

MyWebView::~MyWebView() { _controller->setShown(false); }

void MyWebView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _controller->setShown(true);
  if (_cannotStart.isEmpty() && !std::exchange(_started, true)) _controller->start();
}

void MyWebView::refresh() {
  const bool loading = _controller->loading();
  _strip->setVisible(loading);
  _ring->setVisible(loading && !_controller->errorShown());
  if (!_cannotStart.isEmpty()) {
    _strip->hide();
    _ring->hide();
    _errorText->setText(_cannotStart);
    _body->setCurrentWidget(_errorView);
    return;
  }
  _errorText->setText(_controller->errorText());
  _body->setCurrentWidget(_controller->errorShown() ? _errorView : _body->widget(0));
}
