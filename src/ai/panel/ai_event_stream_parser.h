#pragma once

#include "utils/json.h"

#include <QSet>
#include <QString>

// Reads the event objects of a streamed extraction reply while it arrives:
// the complete objects of the first "events" array, each decoded once, as
// soon as a chunk completes it. Each chunk is scanned once, so a long reply
// costs no more than its length (never a rescan of what came before).
class AiEventStreamParser final {
 public:
  // At most this many entries are added, plus one (as the reply's reader has always done).
  static constexpr int maxEvents = 200;

  void feed(const QString& chunk);
  [[nodiscard]] const QString& buffer() const { return _buffer; }
  // The distinct objects read so far, in reply order.
  [[nodiscard]] const Json& events() const { return _events; }

 private:
  void scan();
  void add(const QString& candidate);

  QString _buffer;
  Json _events = Json::array();
  QSet<QString> _seen;  // the JSON encodings of the entries
  qsizetype _pos = 0;   // where scanning goes on
  enum class Stage { key, bracket, array, done } _stage = Stage::key;
  int _depth = 0;
  qsizetype _objectStart = -1;
};
