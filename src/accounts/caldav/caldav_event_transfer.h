#pragma once

#include "accounts/caldav/caldav_client.h"
#include "accounts/transfer/event_transfer_provider.h"

// A CalDAV calendar in a move between accounts: the rights from the
// collection's privilege set, the series as its one resource (the master and
// its exceptions), the copy as one resource named by the move's key, written
// only where none is, every request in the move's own session.
class CalDavEventTransfer final : public EventTransferProvider {
 public:
  CalDavEventTransfer(Engine& engine, const CalendarAccount& account, const CalendarCategory& category,
                      StopTest shouldAbort);

  [[nodiscard]] QCoro::Task<> requireAccess(bool create, bool remove) override;
  [[nodiscard]] QCoro::Task<std::optional<TransferSeries>> read(const CalendarEvent& event, bool allowMissing = false) override;
  [[nodiscard]] QCoro::Task<> discardCopy(const QString& key, const Json& state) override;
  void close() override { _davSession.close(); }
  [[nodiscard]] bool preparedDisabledAlarmsAsDisplay() const override { return true; }

  // The resource reference of the copy on a CalDAV calendar.
  [[nodiscard]] static QString davCopyReference(const QString& calendarReference, const QString& key);
  // The series as one iCalendar resource (the master, then its exceptions).
  [[nodiscard]] static QString seriesIcs(const TransferSeries& series);

 protected:
  [[nodiscard]] QCoro::Task<TransferSeries> _createCopy(const TransferSeries& series, Json& state, const Save& save) override;
  [[nodiscard]] QUrl _sourceAddress(const CalendarEvent& master) const override { return _dav(master.remoteId); }
  [[nodiscard]] CalDavTransferSession* _session() override { return &_davSession; }

 private:
  [[nodiscard]] QUrl _dav(const QString& reference) const;
  // The series one CalDAV resource holds, as the reader takes it.
  [[nodiscard]] QCoro::Task<TransferSeries> _seriesOfResource(const QString& raw, const QString& etag,
                                                              const QString& reference);

  CalDavTransferSession _davSession;
};
