#pragma once

#include "support/maker_services/maker_services.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// The maker's telemetry service: POST "/1.0/report/event" takes batches of
// usage events, GET "/1.0/report/action" numbered actions; both want the
// "X-Report-Token" header. A batch must begin with the envelope in its order and
// carry at most 50 events and 98,304 bytes. Batches are kept by id: a resend of
// a known id counts as a duplicate and is compared byte for byte with the first.
class TelemetryServiceEmulator final : public emu::ServiceFamily {
 public:
  enum class Fault {
    none,
    empty204,      // 204 with no body
    errcode1,      // 200 {"errcode": 1}
    status500,
    stall,         // reads the request, answers 16 s later
    resetAfterRead,  // reads the request, then closes without an answer
  };
  static inline const QByteArray defaultToken = QByteArray("0123456789abcdef0123456789abcdef0123456789abcdef");

  explicit TelemetryServiceEmulator(MakerServices* shared = nullptr);

  QByteArray token = defaultToken;
  // Faults for the next event batches, in order; then `eventFault` for all others.
  QList<Fault> nextEventFaults;
  Fault eventFault = Fault::none;
  Fault actionFault = Fault::none;

  struct Batch {
    QString batchId;
    QByteArray body;
    int events = 0;
  };
  QList<Batch> batches;              // every accepted batch, resends included
  QHash<QString, QByteArray> firstBodies;  // the first body of each batch id
  int duplicateBatches = 0;          // resends of a known batch id
  int resendMismatches = 0;          // resends whose bytes differ from the first
  QList<QString> refusals;           // why batches were refused (bad token, order, size)
  QList<EmuRequest> actions;         // the action requests, in order

  // Every event of the acknowledged batches, each batch id counted once.
  [[nodiscard]] QList<Json> uniqueEvents() const;
  [[nodiscard]] QList<int> actionNumbers() const;
  // The keys an event batch begins with, in order.
  [[nodiscard]] static const QStringList& envelopeKeys();

 private:
  void answerEvents(const EmuRequest& request, EmuReply& reply);
  void answerAction(const EmuRequest& request, EmuReply& reply);
  void answerFault(Fault fault, EmuReply& reply);
  QList<QString> _acknowledged;  // batch ids in order of first acknowledgement
};
