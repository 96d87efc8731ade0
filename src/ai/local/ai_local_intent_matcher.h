#pragma once

#include "utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>

// Short, single-purpose requests recognised by their words, so the panel can
// answer them at once without the service's classification: the local time,
// lunar conversion, weather, adjusted working days, leave planning, almanac and
// auspicious days, a quick note, timetable questions.
class AILocalIntentMatcher final {
 public:
  AILocalIntentMatcher() = delete;

  // {"action", "need_data"}, or none.
  [[nodiscard]] static std::optional<Json> match(const QString& input);
  // Whether the text names a clock time ("3点", "10:30", "下午3").
  [[nodiscard]] static bool hasSpecificTimePattern(const QString& text);
  // Lower-cased, every white-space character removed.
  [[nodiscard]] static QString _normalize(const QString& text);
  [[nodiscard]] static qsizetype _compactLength(const QString& text);
  [[nodiscard]] static bool _hasAny(const QString& normalized, const QStringList& keywords);
  [[nodiscard]] static bool looksLikePastedNotice(const QString& input);
};

// Refuses requests on restricted topics before anything reaches the service.
// The words live in one data file (ai_safety_guard.json beside this header).
class AISafetyGuard final {
 public:
  AISafetyGuard() = delete;

  struct Policy {
    QStringList topicWords;
    QStringList restrictedNames;
    QStringList exceptions;  // longer phrases hiding a match ("下注意"), taken out first
    // The shipped policy, read once from the data file.
    [[nodiscard]] static const Policy& shipped();
  };

  [[nodiscard]] static bool containsRestrictedTopic(const QString& text, const Policy& policy = Policy::shipped());
  // The refusal when restricted, else none.
  [[nodiscard]] static std::optional<QString> buildBlockedReply(const QString& text,
                                                                const Policy& policy = Policy::shipped());
};
