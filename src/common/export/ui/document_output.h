#pragma once

#include "common/export/ui/printing_service.h"

#include <QByteArray>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Saves produced bytes where the user picks in the system save dialog.
class SystemExportDocumentSaver final {
 public:
  struct Request {
    QByteArray bytes;
    QString dialogTitle;
    QString extension;  // without the dot
    QString fileName;   // suggested name, with its extension
    // Whether a chosen name that ends in the extension in another case
    // (年历.PDF) is taken as it is; otherwise the extension is added to it.
    bool extensionAnyCase = true;
  };
  // ok: written; cancelled: the user closed the dialog; otherwise error says why the write failed.
  struct Outcome {
    bool written = false;
    QString path;
    QString error;
  };

  // Opens the dialog (non-modal to the event loop) and answers on `done`.
  static void save(QWidget* parent, Request request, std::function<void(const Outcome&)> done);

  // The path that gets written for what the user typed: the extension is added unless present
  // (in any case, or as written when `anyCase` is off).
  [[nodiscard]] static QString pathWithExtension(const QString& chosen, const QString& extension, bool anyCase = true);
  // The folder the dialog starts in: the documents folder when it exists.
  [[nodiscard]] static std::optional<QString> startFolder();
};

// Hands a finished PDF to the system print dialog and asks whether a printer exists.
class SystemDocumentPrintAdapter final {
 public:
  // A4 with 2 cm margins on every side.
  struct PageFormat {
    QPageSize size = QPageSize(QPageSize::A4);
    QMarginsF marginsPoints = QMarginsF(56.69291338582677, 56.69291338582677, 56.69291338582677, 56.69291338582677);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
  };

  explicit SystemDocumentPrintAdapter(std::shared_ptr<PrintingService> service = PrintingService::system(),
                                      int timeoutMs = 5000);

  // Shows the print dialog; when accepted, prints the PDF's own pages as they are.
  // `done` gets an empty text on success or cancel, else the error.
  void layoutPdf(QWidget* parent, const QByteArray& pdf, const QString& jobName, const PageFormat& format,
                 std::function<void(const QString& error)> done) const;

  struct PrinterAnswer {
    bool available = false;
    QString error;  // set when the service did not answer in time
  };
  void hasAvailablePrinter(QObject* context, std::function<void(const PrinterAnswer&)> done) const;

 private:
  std::shared_ptr<PrintingService> _service;
  int _timeoutMs;
};

// The alert shown when no printer exists: true when the user chose to export a PDF.
void showNoPrinterPdfDialog(QWidget* parent, std::function<void(bool exportPdf)> done);

// The rendered image of a preview area at `pixelRatio` times its logical size, taken
// after the current frame and 40 ms more; none when the area is gone or not shown.
void captureDocumentCanvas(QPointer<QWidget> area, std::function<void(std::optional<QImage>)> done,
                           double pixelRatio = 2);

class QPrinter;
// Prints a PDF's pages on `printer`, each scaled to fit its printable area; the error, or empty.
[[nodiscard]] QString printPdfPages(QPrinter& printer, const QByteArray& pdf);
