#pragma once

#include "time/date_time.h"

#include <QList>
#include <QString>

#include <optional>

class NoteItem;

// One built-in note template: the name becomes the note's title, the body its
// content (with "{{date}}" and "{{weekday}}" filled in), the colour is the
// card accent in the template picker.
struct NoteTemplateData {
  QString id;
  QString name;
  QString description;
  QString iconKey;
  QString html;
  quint32 colorValue = 0;

  // The body with today's date ("2025-03-09") and weekday ("星期日").
  [[nodiscard]] QString createHtml(const DateTime& today) const;

  // The ten templates, in the picker's order.
  [[nodiscard]] static const QList<NoteTemplateData>& all();
};

// The text a note list shows under a note's title.
class NotePreview final {
 public:
  NotePreview() = delete;
  // The plain text without what the title already shows (a first line equal
  // to the title, or the 50 units a derived title cut off with "..." or "…").
  [[nodiscard]] static QString summary(const NoteItem& note, const std::optional<QString>& plainText = std::nullopt);
};
