#include "utils/text_case.h"

#include <QString>

#include <gtest/gtest.h>

// The readers' case-blind prefix test answers as Qt's does, for ASCII text
// and for characters that Qt folds to ASCII letters (the Kelvin sign to k,
// the long s to s) or that only look alike (dotless ı).
TEST(TextCase, StartsWithIgnoringCaseAnswersAsQtDoes) {
  const QString texts[] = {
      QStringLiteral("BEGIN:VEVENT"), QStringLiteral("begin:vevent"),   QStringLiteral("Begin:"),
      QStringLiteral("BEGIN"),        QStringLiteral("BEGIN;X=1:A"),    QStringLiteral(" BEGIN:"),
      QStringLiteral("END:VALARM"),   QStringLiteral("eNd:x"),          QStringLiteral("ENDX:"),
      QStringLiteral(""),             QStringLiteral("BEGİN:"),         QStringLiteral("BEGıN:"),
      QStringLiteral("\u212Aey:"),    QStringLiteral("\u017FUMMARY:"),  QStringLiteral("SUMMARY:会议"),
      QStringLiteral("TRIGGER;RELATED=END:-PT5M"),
  };
  const char* prefixes[] = {"BEGIN:", "END:", "KEY:", "SUMMARY:", "TRIGGER", "S"};
  for (const QString& text : texts) {
    for (const char* p : prefixes) {
      const QLatin1String prefix(p);
      EXPECT_EQ(startsWithIgnoringCase(text, prefix), text.startsWith(prefix, Qt::CaseInsensitive))
          << text.toStdString() << " / " << p;
      const QString wide = QString::fromLatin1(p);
      EXPECT_EQ(startsWithIgnoringCase(text, QStringView(wide)), text.startsWith(wide, Qt::CaseInsensitive))
          << text.toStdString() << " / " << p;
    }
  }
  // A folding that reaches ASCII is found (Qt folds these; they are no ASCII themselves).
  EXPECT_EQ(startsWithIgnoringCase(QStringLiteral("\u212AEY:"), QLatin1String("KEY:")),
            QStringLiteral("\u212AEY:").startsWith(QLatin1String("KEY:"), Qt::CaseInsensitive));
}
