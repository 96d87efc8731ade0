#include "calendar/event/calendar_csv.h"
#include "ics/format/ics_text.h"
#include "ics/ics_parser.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <random>

// Seeded mutations of the corpus (flipped bytes, cuts, duplicated and
// dropped lines): the readers must answer every one without crashing.
TEST(CalendarFilesRobustness, MutatedCorpusNeverCrashes) {
  const QString dir = QStringLiteral(TEST_DATA_DIR "/ics/events");
  std::mt19937 rng(424242);
  int parsed = 0, rejected = 0;
  for (const QString& name : QDir(dir).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
    QFile f(dir + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    for (int round = 0; round < 60; ++round) {
      QByteArray b = original;
      const int edits = 1 + int(rng() % 6);
      for (int k = 0; k < edits && !b.isEmpty(); ++k) {
        const qsizetype at = qsizetype(rng() % quint32(b.size()));
        switch (rng() % 5) {
          case 0: b[at] = char(rng() % 256); break;
          case 1: b.truncate(at); break;
          case 2: b.insert(at, b.mid(at, qsizetype(rng() % 80))); break;
          case 3: b.remove(at, qsizetype(rng() % 40)); break;
          default: b.insert(at, "\r\n ;:,\\\""[rng() % 9]); break;
        }
      }
      const QString text = ics::decodeBytes(b);
      try {
        for (const CalendarEvent& e : IcsParser::parse(text)) (void)e.calendarEvent2Ics();
        ++parsed;
      } catch (const IcsParseException&) {
        ++rejected;
      }
      try {
        (void)CalendarCsv::parse(text, QStringLiteral("c"));
      } catch (const CalendarCsvParseException&) {
      }
    }
  }
  EXPECT_GT(parsed, 0);
  EXPECT_GT(parsed + rejected, 300);
}
