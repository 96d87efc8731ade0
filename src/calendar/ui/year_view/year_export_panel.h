#pragma once

#include "calendar/year_view/year_calendar_data.h"
#include "calendar/year_view/year_export_canvas.h"
#include "calendar/year_view/year_print_appearance.h"
#include "common/export/ui/document_output.h"
#include "common/ui/ov_widget.h"

#include <QPointer>

#include <functional>
#include <memory>

class OvButton;
class OvModalDialog;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The dialog that prints a year calendar or saves it as PDF or PNG, beside a live
// preview of the page and the controls of its appearance. The page file is painted
// and encoded on a worker thread; the panel stays responsive meanwhile.
class YearExportPanel final : public OvWidget {
  Q_OBJECT

 public:
  // The outside services a run uses (tests give fakes).
  struct Services {
    SystemDocumentPrintAdapter printAdapter = SystemDocumentPrintAdapter();
    std::function<void(QWidget*, SystemExportDocumentSaver::Request,
                       std::function<void(const SystemExportDocumentSaver::Outcome&)>)>
        save = &SystemExportDocumentSaver::save;
    std::function<void(QWidget*, std::function<void(bool exportPdf)>)> askExportPdf = &showNoPrinterPdfDialog;
    // Hands the PDF to the system print dialog; none: the adapter's.
    std::function<void(QWidget*, const QByteArray& pdf, const QString& jobName,
                       const SystemDocumentPrintAdapter::PageFormat&, std::function<void(const QString& error)>)>
        print;
  };

  YearExportPanel(Engine& engine, int year, Services services, QWidget* parent = nullptr);
  ~YearExportPanel() override;

  // Opens the panel for a year in the window of `context`; `closed` runs when it closes.
  static OvModalDialog* show(Engine& engine, QWidget* context, int year, std::function<void()> closed,
                             Services services);
  static OvModalDialog* show(Engine& engine, QWidget* context, int year, std::function<void()> closed);

  [[nodiscard]] YearOutputMode mode() const { return _mode; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const QString& status() const { return _status; }
  [[nodiscard]] const YearPrintAppearance& appearance() const { return _appearance; }
  [[nodiscard]] bool zoomed() const { return _zoomed; }
  [[nodiscard]] double previewScale() const { return _previewScale; }
  [[nodiscard]] QString previewCaption() const;
  void setMode(YearOutputMode mode);
  void setZoomed(bool zoomed);
  // Every control's change: the preview redraws and the stored appearance follows.
  void change(const YearPrintAppearance& appearance);
  // The action button: print, export PDF or export the image.
  void output();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  QWidget* buildPreview();
  QWidget* buildSettings();
  QWidget* buildBottomBar();
  void layoutPreview();
  void setBusy(bool busy, const QString& status = {});
  void setStatus(const QString& status);
  void produce(bool printing);
  void finishRun();
  void fail(bool printing, const QString& error, bool timeout = false);
  [[nodiscard]] bool closed() const;

  Engine& _engine;
  int _year;
  Services _services;
  std::shared_ptr<const YearCalendarData> _calendar;
  QString _dataError;
  YearPageAssets _assets;
  YearPrintAppearance _appearance;
  YearOutputMode _mode = YearOutputMode::print;
  bool _zoomed = false;
  bool _busy = false;
  bool _wide = true;
  bool _closing = false;
  QString _status;
  double _previewScale = 1;
  QVBoxLayout* _root = nullptr;
  QWidget* _body = nullptr;
  QScrollArea* _previewArea = nullptr;
  QWidget* _page = nullptr;
  QLabel* _statusLabel = nullptr;
};
