#include "common/export/ui/printing_service.h"

#include <QPrinterInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

class SystemPrintingService final : public PrintingService {
 public:
  QFuture<Capabilities> capabilities() override {
    return QtConcurrent::run([] {
      // Without a print backend Qt reports no printers and no default one.
      const bool backend = !QPrinterInfo::availablePrinterNames().isEmpty() || !QPrinterInfo::defaultPrinterName().isEmpty();
      return Capabilities{backend, true};
    });
  }

  QFuture<QList<Printer>> printers() override {
    return QtConcurrent::run([] {
      QList<Printer> out;
      for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        out.append({info.printerName(), !info.isNull() && info.state() != QPrinter::Error});
      }
      return out;
    });
  }
};

}  // namespace

std::shared_ptr<PrintingService> PrintingService::system() { return std::make_shared<SystemPrintingService>(); }
