#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <memory>

// What the system's printing service can do, asked without blocking the GUI thread.
class PrintingService {
 public:
  struct Capabilities {
    bool canPrint = false;
    bool canListPrinters = false;
  };
  struct Printer {
    QString name;
    bool available = false;
  };

  virtual ~PrintingService() = default;
  [[nodiscard]] virtual QFuture<Capabilities> capabilities() = 0;
  [[nodiscard]] virtual QFuture<QList<Printer>> printers() = 0;

  // The system's printers (CUPS through Qt's print support), queried on a worker thread.
  [[nodiscard]] static std::shared_ptr<PrintingService> system();
};
