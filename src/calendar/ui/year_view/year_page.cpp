#include "calendar/ui/year_view/year_page.h"

#include "app/theme/theme_provider.h"
#include "calendar/show_date_change_notifier.h"
#include "calendar/titlebar/ui/date_selector_buttons.h"
#include "calendar/ui/year_view/year_export_panel.h"
#include "calendar/ui/year_view/year_view.h"
#include "calendar/year_view/year_view_geometry.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/utils_app.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace year_page_detail {
// The toolbar's text factor (the engine has no text-size setting yet: 100 %).
constexpr double kTextFactor = 1.0;
}  // namespace year_page_detail

YearPage::YearPage(const CalendarViewContext& context, QWidget* parent)
    : QWidget(parent), _engine(context.engine), _showDate(context.showDate), _isDesktop(!context.isPreview) {
  setObjectName(QStringLiteral("year_page"));
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  YearView::Options options;
  options.initialDate = context.initialDate;
  options.isDesktop = _isDesktop;
  QPointer<YearPage> self(this);
  options.onYearChanged = [self](int year) {
    if (self) self->onYearChanged(year);
  };
  _view = new YearView(_engine, std::move(options), this);
  Engine* engine = &_engine;
  openOutput = [engine](QWidget* parent, int year, std::function<void()> closed) {
    YearExportPanel::show(*engine, parent, year, std::move(closed));
  };
  if (_isDesktop) {
    rebuildToolbar();
    connect(&_engine.get<SettingsManager>(), &SettingsManager::changed, this, [this] { rebuildToolbar(); });
  }
  _layout->addWidget(_view, 1);
}

void YearPage::onYearChanged(int year) {
  const DateTime shown = _showDate.value();
  if (shown.year() == year) return;
  _showDate.update(year_view_geometry::sameDayInYear(shown, year));
}

void YearPage::moveYear(int step) {
  if (!_view) return;
  if (step < 0) _view->onPrevious();
  else _view->onNext();
}

void YearPage::onToday() { _view->returnToday(); }
void YearPage::onPrevious() { moveYear(-1); }
void YearPage::onNext() { moveYear(1); }
void YearPage::navigateToDate(const DateTime& date) { _view->jumpToDate(date); }

void YearPage::showOutput() {
  if (_outputInProgress || !openOutput) return;
  Utils::playVibration();
  _outputInProgress = true;
  rebuildToolbar();
  QPointer<YearPage> self(this);
  openOutput(this, _showDate.value().year(), [self] {
    if (!self) return;
    self->_outputInProgress = false;
    self->rebuildToolbar();
  });
}

void YearPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_isDesktop && (width() - 32 >= _neededWidth) != _lastWide) rebuildToolbar();
}

void YearPage::rebuildToolbar() {
  using namespace year_page_detail;
  auto& settings = _engine.get<SettingsManager>();
  auto& themes = _engine.get<ThemeProvider>();
  const double t = std::clamp(kTextFactor, 1.0, 2.0);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("year_page_toolbar"));
  auto makeToggle = [&](const QString& label, bool on, const QString& tip, const QString& key,
                        std::function<void()> tap) {
    auto* chip = new OvFilterChipButton(_engine, label, on, std::move(tap), bar);
    chip->setObjectName(key);
    chip->setToolTip(tip);
    chip->setAccessibleName(label);
    chip->setCentered(true);
    chip->setFixedSize(int(88 * t), 36);
    return chip;
  };
  auto* lunar = makeToggle(QStringLiteral("农历/节日"), settings.get(Setting::yearViewShowLunar), QStringLiteral("显示农历、节日与节气"),
                           QStringLiteral("year_view_lunar"), [this] {
                             auto& s = _engine.get<SettingsManager>();
                             s.set(Setting::yearViewShowLunar, !s.get(Setting::yearViewShowLunar));
                           });
  auto* badges = makeToggle(QStringLiteral("休/班角标"), settings.get(Setting::yearViewShowWorkBadges),
                            QStringLiteral("显示休假与补班角标"), QStringLiteral("year_view_badges"), [this] {
                              auto& s = _engine.get<SettingsManager>();
                              s.set(Setting::yearViewShowWorkBadges, !s.get(Setting::yearViewShowWorkBadges));
                            });
  auto* toggles = new QWidget(bar);
  auto* toggleRow = new QHBoxLayout(toggles);
  toggleRow->setContentsMargins(0, 0, 0, 0);
  toggleRow->setSpacing(10);
  toggleRow->addWidget(lunar);
  toggleRow->addWidget(badges);

  auto* year = new QLabel(QString::number(_showDate.value().year()));
  year->setObjectName(QStringLiteral("year_view_navigation_year"));
  year->setFont(themes.font(14, 500));
  year->setAccessibleName(QString::number(_showDate.value().year()) + QStringLiteral("年"));
  QPalette palette = year->palette();
  palette.setColor(QPalette::WindowText, themes.scheme().onSurface);
  year->setPalette(palette);
  connect(&_showDate, &ShowDateChangeNotifier::changed, year, [year](const DateTime& date) {
    year->setText(QString::number(date.year()));
    year->setAccessibleName(QString::number(date.year()) + QStringLiteral("年"));
  });
  DateSelectorButtons::Options nav;
  nav.middle = year;
  nav.previousLabel = QStringLiteral("上一年");
  nav.nextLabel = QStringLiteral("下一年");
  auto* navigation = new DateSelectorButtons(
      _engine, [this] { moveYear(-1); }, [] {}, [this] { moveYear(1); }, nav, bar);
  navigation->setObjectName(QStringLiteral("year_view_navigation"));

  QWidget* output = nullptr;
  double outputWidth = 0;
  if (openOutput) {
    auto* button = new OvButton(_engine, OvButton::Kind::outlined, QStringLiteral("打印／导出"), bar);
    button->setObjectName(QStringLiteral("year_view_output"));
    button->setIconName(QStringLiteral("print_outlined"), 18);
    button->setFixedHeight(36);
    button->setEnabled(!_outputInProgress);
    connect(button, &QPushButton::clicked, this, [this] { showOutput(); });
    outputWidth = std::max<double>(button->minimumWidth(), button->sizeHint().width());
    output = button;
  }
  const double side =
      std::max(outputWidth, QFontMetricsF(themes.font(14, 500)).horizontalAdvance(QStringLiteral("8888")) + 98);
  const double needed = 176 * t + 10 + 2 * (side + 12);
  const bool wide = width() - 32 >= needed;

  auto* column = new QVBoxLayout(bar);
  column->setContentsMargins(16, 0, 16, 4);
  column->setSpacing(8);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  if (wide) {
    row->addWidget(navigation, 1, Qt::AlignLeft);
    row->addWidget(toggles, 0, Qt::AlignCenter);
    if (output) row->addWidget(output, 1, Qt::AlignRight);
    else row->addStretch(1);
    column->addLayout(row);
  } else {
    row->addWidget(navigation, 0, Qt::AlignLeft);
    row->addStretch(1);
    if (output) row->addWidget(output, 0, Qt::AlignRight);
    column->addLayout(row);
    column->addWidget(toggles, 0, Qt::AlignHCenter);
  }
  _lastWide = wide;
  _neededWidth = needed;
  if (_toolbar) {
    delete _layout->replaceWidget(_toolbar, bar);  // the old toolbar's item, ours to delete
    _toolbar->hide();
    _toolbar->deleteLater();
  } else {
    _layout->insertWidget(0, bar);
  }
  _toolbar = bar;
}
