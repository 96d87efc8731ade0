#pragma once

#include "accounts/transfer/event_transfer_provider.h"

#include <QList>
#include <QStringList>

// A Google calendar in a move between accounts: the rights from the calendar
// list's entry, the series as its master and its instances (the calendar's
// default reminders spelled out), the copy under an event id made from the
// move's key and marked as the move's own, its changed occurrences patched one
// by one.
class GoogleEventTransfer final : public EventTransferProvider {
 public:
  using EventTransferProvider::EventTransferProvider;

  [[nodiscard]] QCoro::Task<> requireAccess(bool create, bool remove) override;
  [[nodiscard]] QCoro::Task<std::optional<TransferSeries>> read(const CalendarEvent& event, bool allowMissing = false) override;
  [[nodiscard]] QCoro::Task<> discardCopy(const QString& key, const Json& state) override;

  // The Google event id of the copy a move makes under `key`.
  [[nodiscard]] static QString copyId(const QString& key);
  // The id of an occurrence of a Google series: the copy id, "_", and the
  // original start (the day's digits for an all-day series, else compact UTC).
  [[nodiscard]] static QString instanceId(const QString& seriesId, const CalendarEvent& master, const QString& day);

 protected:
  [[nodiscard]] QCoro::Task<TransferSeries> _createCopy(const TransferSeries& series, Json& state, const Save& save) override;
  [[nodiscard]] QUrl _sourceAddress(const CalendarEvent& master) const override { return _event(master.remoteId); }

 private:
  // The calendar's event collection, one event, the calendar-list entry.
  [[nodiscard]] QUrl _events(const QList<std::pair<QString, QString>>& query = {}) const;
  [[nodiscard]] QUrl _event(const QString& id, const QStringList& more = {},
                            const QList<std::pair<QString, QString>>& query = {}) const;
  [[nodiscard]] QUrl _calendarEntry() const;
  [[nodiscard]] QString _calendarId() const;
  // Refuses what a move cannot carry over of a Google event.
  static void _personal(const Json& object);
  [[nodiscard]] QCoro::Task<TransferSeries> _readSeries(const Json& object);
  [[nodiscard]] QCoro::Task<QList<Json>> _defaults();
  // The master body of a series: its cancelled days as EXDATE values, the marker.
  [[nodiscard]] static Json _masterBody(const TransferSeries& series, const QString& key);
  // The series as the calendar would give it back after the first write.
  [[nodiscard]] TransferSeries _roundTrip(const TransferSeries& series) const;
};
