#include "calendar/ui/year_view/year_export_panel.h"

#include "app/theme/theme_provider.h"
#include "common/export/ui/export_choice_cards.h"
#include "common/ov_selector_style.h"
#include "common/ui/accessible_role.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_segmented_control.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace year_export_panel_detail {

// The page canvas, drawn at a scale of its logical size.
class PagePreview final : public QWidget {
 public:
  PagePreview(const YearCalendarData* data, const YearPrintAppearance& appearance, const YearPageAssets& assets,
              double scale, QWidget* parent)
      : QWidget(parent), _data(data), _appearance(appearance), _assets(assets), _scale(scale) {
    setObjectName(QStringLiteral("year_export_canvas"));
    setFixedSize(int(appearance.canvasWidth() * scale), int(appearance.canvasHeight() * scale));
    // The painted code is a picture of its own for assistive technology.
    const QRectF qr = yearExportQrRect(appearance, assets);
    if (!qr.isEmpty()) {
      auto* code = new QWidget(this);
      code->setObjectName(QStringLiteral("year_export_qr"));
      code->setAccessibleName(QStringLiteral("Oruvelia官网二维码"));
      code->setGeometry(QRectF(qr.topLeft() * scale, qr.size() * scale).toRect());
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!_data) return;
    p.scale(_scale, _scale);
    paintYearExportPage(p, *_data, _appearance, _assets);
  }

 private:
  const YearCalendarData* _data;
  YearPrintAppearance _appearance;
  const YearPageAssets& _assets;
  double _scale;
};

// The preview's and the settings' panels: a rounded, bordered surface of the theme,
// drawn behind their children.
class BorderedPanel final : public QFrame {
 public:
  BorderedPanel(Engine& engine, const QString& name, QWidget* parent) : QFrame(parent), _engine(engine) {
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(s.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  }

 private:
  static constexpr double kRadius = 14;
  Engine& _engine;
};

QLabel* themedLabel(Engine& engine, const QString& text, QWidget* parent, double size, int weight, bool variant) {
  auto* label = new QLabel(text, parent);
  auto& themes = engine.get<ThemeProvider>();
  label->setFont(themes.font(size, weight));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, variant ? themes.scheme().onSurfaceVariant : themes.scheme().onSurface);
  label->setPalette(palette);
  return label;
}

QLabel* sectionTitle(Engine& engine, const QString& text, QWidget* parent) {
  return themedLabel(engine, text, parent, 13, 600, false);
}

QLabel* caption(Engine& engine, const QString& text, QWidget* parent) {
  return themedLabel(engine, text, parent, 12, 400, false);
}

}  // namespace year_export_panel_detail

using namespace year_export_panel_detail;

YearExportPanel::YearExportPanel(Engine& engine, int year, Services services, QWidget* parent)
    : OvWidget(engine, parent), _engine(engine), _year(year), _services(std::move(services)) {
  setObjectName(QStringLiteral("year_export_panel"));
  auto built = YearCalendarData::build(engine, year);
  _calendar = built.data;
  _dataError = built.error;
  _assets = YearPageAssets::standard(engine.get<ThemeProvider>().font(12).family());
  _appearance = YearPrintAppearance::fromJson(engine.get<SettingsManager>().yearPrintAppearance());
  _root = new QVBoxLayout(this);
  _root->setContentsMargins(0, 0, 0, 0);
  _root->setSpacing(0);
  if (!_calendar) _status = _dataError;
  rebuild();
}

YearExportPanel::~YearExportPanel() { _closing = true; }

OvModalDialog* YearExportPanel::show(Engine& engine, QWidget* context, int year, std::function<void()> closed,
                                     Services services) {
  auto* panel = new YearExportPanel(engine, year, std::move(services));
  CommonDialog::ShowOptions options;
  options.titleText = QStringLiteral("年历预览");
  const QWidget* window = context ? context->window() : nullptr;
  // 1180 wide, narrower inside a small window (the panel then stacks its parts).
  options.width = std::min(1180, (window ? window->width() : 1228) - 48);
  options.height = std::min((window ? window->height() : 828) - 48, 780);
  return CommonDialog::show(engine, context, panel, options, [closed](std::optional<QVariant>) {
    if (closed) closed();
  });
}

OvModalDialog* YearExportPanel::show(Engine& engine, QWidget* context, int year, std::function<void()> closed) {
  return show(engine, context, year, std::move(closed), Services{});
}

bool YearExportPanel::closed() const { return _closing || !isVisible(); }

QString YearExportPanel::previewCaption() const {
  return QString::number(_year) + QStringLiteral(" 年 · ") +
         (_appearance.paper == YearPaperSize::a4 ? QStringLiteral("A4") : QStringLiteral("A3")) +
         QStringLiteral(" · ") + (_appearance.portrait ? QStringLiteral("纵向") : QStringLiteral("横向"));
}

void YearExportPanel::setMode(YearOutputMode mode) {
  if (_busy) return;
  _mode = mode;
  rebuild();
}

void YearExportPanel::setZoomed(bool zoomed) {
  _zoomed = zoomed;
  rebuild();
}

void YearExportPanel::change(const YearPrintAppearance& appearance) {
  if (_busy) return;
  _appearance = appearance;
  _engine.get<SettingsManager>().setYearPrintAppearance(appearance.toJson());
  rebuild();
}

void YearExportPanel::resizeEvent(QResizeEvent* event) {
  OvWidget::resizeEvent(event);
  const bool wide = width() >= 780;
  if (wide != _wide) {
    _wide = wide;
    rebuild();
  } else {
    layoutPreview();
  }
}

bool YearExportPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && _previewArea && watched == _previewArea->viewport())
    QMetaObject::invokeMethod(this, [this] { layoutPreview(); }, Qt::QueuedConnection);
  return OvWidget::eventFilter(watched, event);
}

void YearExportPanel::rebuild() {
  if (_body) {
    // A choice that builds the panel again still slides in its control.
    OvSegmentedControl::handOverToSuccessors(this, {_body});
    _root->removeWidget(_body);
    _body->hide();
    _body->deleteLater();
  }
  _body = new QWidget(this);
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  QWidget* preview = buildPreview();
  QWidget* settings = buildSettings();
  if (_wide) {
    auto* row = new QHBoxLayout();
    row->setSpacing(14);
    row->addWidget(preview, 1);
    auto* scroll = new QScrollArea(_body);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(settings);
    styleOvScrollArea(_engine, scroll);
    scroll->setFixedWidth(300);
    row->addWidget(scroll);
    column->addLayout(row, 1);
  } else {
    auto* scroll = new QScrollArea(_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* stack = new QWidget(scroll);
    auto* stackColumn = new QVBoxLayout(stack);
    stackColumn->setContentsMargins(0, 0, 0, 0);
    stackColumn->setSpacing(14);
    preview->setFixedHeight(340);
    stackColumn->addWidget(preview);
    stackColumn->addWidget(settings);
    scroll->setWidget(stack);
    styleOvScrollArea(_engine, scroll);
    column->addWidget(scroll, 1);
  }
  column->addWidget(buildBottomBar());
  _root->addWidget(_body);
  if (isVisible()) _body->show();
  layoutPreview();
}

QWidget* YearExportPanel::buildPreview() {
  auto* panel = new BorderedPanel(_engine, QStringLiteral("year_preview_panel"), _body);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(12, 10, 12, 12);
  column->setSpacing(8);
  auto* header = new QHBoxLayout();
  auto* title = caption(_engine, previewCaption(), panel);
  title->setObjectName(QStringLiteral("year_preview_caption"));
  header->addWidget(title, 1);
  header->addSpacing(6);
  OvSegmentedControl::Config zoomConfig;
  zoomConfig.height = OvSelectorStyle::formHeight;
  zoomConfig.expand = true;
  auto* zoom = new OvSegmentedControl(
      _engine, {{false, QStringLiteral("整页")}, {true, QStringLiteral("放大查看")}}, _zoomed,
      [this](const QVariant& v) { setZoomed(v.toBool()); }, zoomConfig, panel);
  zoom->setObjectName(QStringLiteral("year_preview_zoom"));
  zoom->setFixedWidth(156);
  header->addWidget(zoom);
  column->addLayout(header);
  _previewArea = new QScrollArea(panel);
  _previewArea->setObjectName(QStringLiteral("year_preview_area"));
  _previewArea->setFrameShape(QFrame::NoFrame);
  _previewArea->setAlignment(Qt::AlignCenter);
  styleOvScrollBars(_engine, _previewArea);
  _previewArea->setHorizontalScrollBarPolicy(_zoomed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  _previewArea->setVerticalScrollBarPolicy(_zoomed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  column->addWidget(_previewArea, 1);
  // The page's scale follows the area's size.
  _previewArea->viewport()->installEventFilter(this);
  _page = nullptr;
  return panel;
}

void YearExportPanel::layoutPreview() {
  if (!_previewArea) return;
  const QSize room = _previewArea->viewport()->size();
  double scale = std::min(room.width() / _appearance.canvasWidth(), room.height() / _appearance.canvasHeight());
  if (_zoomed) scale = std::max(scale, 1.0);
  scale = std::max(scale, 0.05);
  if (_page && std::abs(scale - _previewScale) < 1e-3) return;
  _previewScale = scale;
  auto* page = new PagePreview(_calendar.get(), _appearance, _assets, scale, nullptr);
  if (QWidget* old = _previewArea->takeWidget()) old->deleteLater();
  _previewArea->setWidget(page);
  _page = page;
}

QWidget* YearExportPanel::buildSettings() {
  auto* panel = new BorderedPanel(_engine, QStringLiteral("year_settings_panel"), nullptr);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(0);
  const bool enabled = !_busy && _calendar;
  column->addWidget(sectionTitle(_engine, QStringLiteral("输出方式"), panel));
  column->addSpacing(8);
  auto* formats = new QWidget(panel);
  formats->setObjectName(QStringLiteral("year_export_format_selector"));
  formats->setFixedHeight(40);
  auto* formatRow = new QHBoxLayout(formats);
  formatRow->setContentsMargins(2, 2, 2, 2);
  formatRow->setSpacing(4);
  struct Mode {
    YearOutputMode mode;
    const char* icon;
    QString label;
  };
  const Mode modes[] = {{YearOutputMode::print, "print_outlined", QStringLiteral("打印")},
                        {YearOutputMode::pdf, "picture_as_pdf_outlined", QStringLiteral("PDF")},
                        {YearOutputMode::image, "image_outlined", QStringLiteral("图片")}};
  for (const auto& [mode, icon, label] : modes) {
    const YearOutputMode m = mode;
    std::function<void()> tap;
    if (enabled) tap = [this, m] { setMode(m); };
    auto* card = new ExportFormatChoice(_engine, materialQIcon(QString::fromLatin1(icon), 16, Qt::black), label, _mode == mode, tap, formats);
    formatRow->addWidget(card, 1);
  }
  column->addWidget(formats);
  column->addSpacing(14);

  column->addWidget(sectionTitle(_engine, QStringLiteral("显示内容"), panel));
  column->addSpacing(8);
  auto tile = [&](const QString& title, bool value, const QString& key, std::function<void(bool)> changed) {
    auto* t = new OvBoolTile(_engine, title, value, enabled ? std::move(changed) : std::function<void(bool)>(), panel);
    t->setObjectName(key);
    column->addWidget(t);
  };
  tile(QStringLiteral("农历 / 节日 / 节气"), _appearance.showLunar, QStringLiteral("year_export_lunar"), [this](bool on) {
    auto a = _appearance;
    a.showLunar = on;
    change(a);
  });
  tile(QStringLiteral("休 / 班角标"), _appearance.showWorkBadges, QStringLiteral("year_export_badges"), [this](bool on) {
    auto a = _appearance;
    a.showWorkBadges = on;
    change(a);
  });
  column->addSpacing(16);
  column->addWidget(sectionTitle(_engine, QStringLiteral("页面排版"), panel));
  column->addSpacing(8);
  auto field = [&](const QString& label, QList<OvSegmentedOption> options, QVariant value, const QString& key,
                   std::function<void(const QVariant&)> changed) {
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    auto* name = caption(_engine, label, panel);
    name->setFixedWidth(40);
    row->addWidget(name);
    OvSegmentedControl::Config config;
    config.height = OvSelectorStyle::formHeight;
    config.expand = true;
    config.enabled = enabled;
    auto* control = new OvSegmentedControl(_engine, std::move(options), std::move(value), std::move(changed), config,
                                           panel);
    control->setObjectName(key);
    row->addWidget(control, 1);
    column->addLayout(row);
    column->addSpacing(8);
  };
  field(QStringLiteral("纸张"), {{0, QStringLiteral("A4")}, {1, QStringLiteral("A3")}}, int(_appearance.paper),
        QStringLiteral("year_export_paper"), [this](const QVariant& v) {
          auto a = _appearance;
          a.paper = YearPaperSize(v.toInt());
          change(a);
        });
  field(QStringLiteral("方向"), {{false, QStringLiteral("横向 · 4 × 3")}, {true, QStringLiteral("纵向 · 3 × 4")}},
        _appearance.portrait, QStringLiteral("year_export_orientation"), [this](const QVariant& v) {
          auto a = _appearance;
          a.portrait = v.toBool();
          change(a);
        });
  column->addWidget(caption(_engine, QStringLiteral("页眉"), panel));
  column->addSpacing(8);
  field(QStringLiteral("年份"), {{false, QStringLiteral("仅公历")}, {true, QStringLiteral("公历 + 农历")}},
        _appearance.lunarInHeader(), QStringLiteral("year_export_header_year"), [this](const QVariant& v) {
          auto a = _appearance;
          a.headerStyle = (a.headerStyle & 1) | (v.toBool() ? 2 : 0);
          change(a);
        });
  field(QStringLiteral("对齐"), {{false, QStringLiteral("左对齐")}, {true, QStringLiteral("居中")}},
        _appearance.centeredHeader(), QStringLiteral("year_export_header_align"), [this](const QVariant& v) {
          auto a = _appearance;
          a.headerStyle = (a.headerStyle & 2) | (v.toBool() ? 1 : 0);
          change(a);
        });
  column->addSpacing(8);
  column->addWidget(sectionTitle(_engine, QStringLiteral("外观"), panel));
  column->addSpacing(8);
  field(QStringLiteral("背景"),
        {{0, QStringLiteral("白纸")}, {1, QStringLiteral("纸色")}, {2, QStringLiteral("卡片")}},
        int(_appearance.background), QStringLiteral("year_export_background"), [this](const QVariant& v) {
          auto a = _appearance;
          a.background = YearPaperBackground(v.toInt());
          change(a);
        });
  column->addWidget(caption(_engine, QStringLiteral("配色"), panel));
  column->addSpacing(8);
  auto* palettes = new QWidget(panel);
  palettes->setObjectName(QStringLiteral("year_export_palette"));
  auto* grid = new QGridLayout(palettes);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(7);
  for (int i = 0; i < 5; ++i) {
    const YearPaperPalette& palette = YearPaperPalette::at(i);
    std::function<void()> tap;
    if (enabled) tap = [this, i] {
      auto a = _appearance;
      a.theme = i;
      change(a);
    };
    auto* choice = new ExportColorChoice(_engine, palette.accent, palette.name, _appearance.theme == i, tap, palettes);
    choice->setFixedHeight(52);
    grid->addWidget(choice, i / 3, i % 3);
  }
  column->addWidget(palettes);
  column->addSpacing(8);
  field(QStringLiteral("字号"), {{0, QStringLiteral("小")}, {1, QStringLiteral("标准")}, {2, QStringLiteral("大")}},
        _appearance.fontSize, QStringLiteral("year_export_font_size"), [this](const QVariant& v) {
          auto a = _appearance;
          a.fontSize = v.toInt();
          change(a);
        });
  column->addStretch(1);
  return panel;
}

QWidget* YearExportPanel::buildBottomBar() {
  auto* bar = new QWidget(_body);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _statusLabel = themedLabel(_engine, _status, bar, 12, 400, true);
  _statusLabel->setObjectName(QStringLiteral("year_output_status"));
  _statusLabel->setAccessibleDescription(_status);
  markLiveRegion(_statusLabel);  // each step is read out
  row->addWidget(_statusLabel, 1);
  auto* close = new OvButton(_engine, OvButton::Kind::text, QStringLiteral("关闭"), bar);
  close->setObjectName(QStringLiteral("year_output_close"));
  close->setFixedSize(88, 36);
  close->setEnabled(!_busy);
  connect(close, &QPushButton::clicked, this, [this] {
    if (_busy) return;
    if (auto* dialog = OvModalDialog::of(this)) dialog->closeWith(std::nullopt);
  });
  row->addWidget(close);
  row->addSpacing(10);
  const QString label = _mode == YearOutputMode::print ? QStringLiteral("打印…")
                        : _mode == YearOutputMode::pdf ? QStringLiteral("导出 PDF…")
                                                        : QStringLiteral("导出图片…");
  auto* action = new OvButton(_engine, OvButton::Kind::filled, label, bar);
  action->setObjectName(QStringLiteral("year_output_action"));
  action->setFixedSize(126, 36);
  action->setEnabled(!_busy && _calendar);
  connect(action, &QPushButton::clicked, this, [this] { output(); });
  row->addWidget(action);
  return bar;
}

void YearExportPanel::setStatus(const QString& status) {
  _status = status;
  if (_statusLabel) {
    _statusLabel->setText(status);
    _statusLabel->setAccessibleDescription(status);
    if (!status.isEmpty()) announceLiveRegion(_statusLabel);
  }
}

void YearExportPanel::setBusy(bool busy, const QString& status) {
  _busy = busy;
  _status = status;
  if (auto* dialog = OvModalDialog::of(this)) dialog->setDismissible(!busy);
  rebuild();
  if (_statusLabel && !status.isEmpty()) announceLiveRegion(_statusLabel);
}

void YearExportPanel::output() {
  if (_busy || !_calendar) return;
  Utils::playVibration();
  const bool printing = _mode == YearOutputMode::print;
  setBusy(true, printing ? QStringLiteral("正在读取打印机…") : QStringLiteral("正在生成文件…"));
  if (!printing) return produce(false);
  QPointer<YearExportPanel> self(this);
  _services.printAdapter.hasAvailablePrinter(this, [self](const SystemDocumentPrintAdapter::PrinterAnswer& answer) {
    if (!self || self->closed()) return;
    if (!answer.error.isEmpty()) {
      logLine(QStringLiteral("YearOutput timeout: ") + answer.error + QStringLiteral("\n"));
      return self->fail(true, answer.error, true);
    }
    if (answer.available) return self->produce(true);
    self->_services.askExportPdf(self, [self](bool exportPdf) {
      if (!self || self->closed()) return;
      if (!exportPdf) return self->finishRun();
      // Printing goes on as a PDF export: the selector shows PDF.
      self->_mode = YearOutputMode::pdf;
      self->produce(false);
    });
  });
}

void YearExportPanel::produce(bool printing) {
  const bool asPdf = printing || _mode == YearOutputMode::pdf;
  setBusy(true, printing                        ? QStringLiteral("正在生成打印文件…")
                : _mode == YearOutputMode::pdf ? QStringLiteral("正在生成 PDF…")
                                               : QStringLiteral("正在生成图片…"));
  // Painting and encoding up to 4961 × 3508 pixels happens on a worker.
  auto future = QtConcurrent::run([data = _calendar, appearance = _appearance, assets = _assets, asPdf] {
    return encodeYearExportPage(*data, appearance, assets, asPdf);
  });
  auto* watcher = new QFutureWatcher<YearPageFile>(this);
  QPointer<YearExportPanel> self(this);
  connect(watcher, &QFutureWatcher<YearPageFile>::finished, this, [self, watcher, printing, asPdf] {
    watcher->deleteLater();
    if (!self || self->closed()) return;
    const YearPageFile file = watcher->result();
    if (!file.ok()) return self->fail(printing, file.error);
    const QString name = yearExportFileName(self->_year, asPdf);
    if (printing) {
      self->setStatus(QStringLiteral("正在打开系统打印…"));
      SystemDocumentPrintAdapter::PageFormat format;
      const YearPrintAppearance& a = self->_appearance;
      format.size = QPageSize(a.paper == YearPaperSize::a4 ? QPageSize::A4 : QPageSize::A3);
      format.orientation = a.portrait ? QPageLayout::Portrait : QPageLayout::Landscape;
      format.marginsPoints = QMarginsF();
      auto done = [self](const QString& error) {
        if (!self || self->closed()) return;
        if (!error.isEmpty()) return self->fail(true, error);
        self->finishRun();
      };
      if (self->_services.print) self->_services.print(self, file.bytes, name, format, done);
      else self->_services.printAdapter.layoutPdf(self, file.bytes, name, format, done);
      return;
    }
    SystemExportDocumentSaver::Request request{file.bytes, asPdf ? QStringLiteral("保存年历 PDF") : QStringLiteral("保存年历图片"),
                                               asPdf ? QStringLiteral("pdf") : QStringLiteral("png"), name};
    self->_services.save(self, std::move(request), [self](const SystemExportDocumentSaver::Outcome& outcome) {
      if (!self || self->closed()) return;
      if (!outcome.error.isEmpty()) return self->fail(false, outcome.error);
      if (outcome.written) self->_engine.get<AdaptiveOperationFeedback>().success(self, QStringLiteral("年历已保存"));
      self->finishRun();
    });
  });
  watcher->setFuture(future);
}

void YearExportPanel::fail(bool printing, const QString& error, bool timeout) {
  if (timeout) {
    _engine.get<AdaptiveOperationFeedback>().error(this, QStringLiteral("读取打印机状态超时，请稍后重试或导出 PDF"));
  } else {
    logLine(QStringLiteral("YearOutput: ") + error + QStringLiteral("\n"));
    _engine.get<AdaptiveOperationFeedback>().error(
        this, (printing ? QStringLiteral("打印") : QStringLiteral("导出")) + QStringLiteral("失败，请重试：") + error);
  }
  finishRun();
}

void YearExportPanel::finishRun() { setBusy(false); }
