#pragma once

#include "accounts/transfer/event_transfer_provider.h"

#include <QList>
#include <QStringList>

// An Outlook calendar (Microsoft Graph) in a move between accounts: the rights
// from the calendar's "canEdit", the series as its master and its exception
// occurrences, the copy found again by the move's key in an extended property,
// its changed and cancelled occurrences written one by one, and the source
// deleted under the version Graph gives for it at that moment.
class OutlookEventTransfer final : public EventTransferProvider {
 public:
  using EventTransferProvider::EventTransferProvider;

  [[nodiscard]] QCoro::Task<> requireAccess(bool create, bool remove) override;
  [[nodiscard]] QCoro::Task<std::optional<TransferSeries>> read(const CalendarEvent& event, bool allowMissing = false) override;
  [[nodiscard]] QCoro::Task<> discardCopy(const QString& key, const Json& state) override;

  // A Graph event object as an event of the calendar; throws TransferError.
  [[nodiscard]] static CalendarEvent graphEvent(const Json& object, const QString& categoryId);
  // The day key of the occurrence a Graph instance stands for; throws TransferError (format).
  [[nodiscard]] static QString dateOfGraph(const Json& instance, const CalendarEvent& master);
  // The Graph body the transfer writes for an event (without the create additions).
  [[nodiscard]] Json graphBody(const CalendarEvent& event) const;

 protected:
  [[nodiscard]] QCoro::Task<TransferSeries> _createCopy(const TransferSeries& series, Json& state, const Save& save) override;
  [[nodiscard]] QUrl _sourceAddress(const CalendarEvent& master) const override { return _event(master.remoteId); }
  // Graph deletes under the version it gives now, re-read and checked against the master's.
  [[nodiscard]] QCoro::Task<QString> _sourceVersion(const TransferSeries& fresh) override;

 private:
  // The calendar's event collection, one event, the calendar itself.
  [[nodiscard]] QUrl _events(const QList<std::pair<QString, QString>>& query = {}) const;
  [[nodiscard]] QUrl _event(const QString& id, const QStringList& more = {},
                            const QList<std::pair<QString, QString>>& query = {}) const;
  [[nodiscard]] QUrl _calendarEntry() const;
  // Refuses what a move cannot carry over of a Graph event.
  static void _personal(const Json& object);
  [[nodiscard]] QCoro::Task<TransferSeries> _readSeries(const Json& object);
  // The series as the calendar would give it back after the first write.
  [[nodiscard]] TransferSeries _roundTrip(const TransferSeries& series) const;
  // The copy of a key: its id, or empty when there is none; throws when several.
  [[nodiscard]] QCoro::Task<QString> _findCopy(const QString& key);
};
