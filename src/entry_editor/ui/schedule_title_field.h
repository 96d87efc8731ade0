#pragma once

#include "entry_editor/schedule_highlight_controller.h"
#include "app/theme/color_scheme.h"

#include <QLineEdit>
#include <QPointer>
#include <QTextLayout>

// The single-line title field of the event editor, the to-do editor and the
// to-do page's quick input. It reports every change of its value (text,
// selection, an input method's composition) through `valueEdited`, and paints
// the words its controller recognised: semibold, dates and times in the
// primary colour, repeats in the error colour. An input method's composition
// is never disturbed: the colours wait until it ends.
class ScheduleTitleField final : public QLineEdit {
  Q_OBJECT

 public:
  // `controller` may be null (an existing item's plain title).
  ScheduleTitleField(const ColorScheme& scheme, ScheduleHighlightController* controller, QWidget* parent = nullptr);

  // The runs of recognised words over the field's base style: weight 600,
  // `datetime` primary and `recurrence` error, at 0.92 opacity (0.96 dark).
  // Empty tokens and tokens past the text's end are left out.
  [[nodiscard]] static QList<QTextLayout::FormatRange> buildTextSpan(const QString& text,
                                                                     const QList<HighlightToken>& tokens,
                                                                     const ColorScheme& scheme);

  void setColorScheme(const ColorScheme& scheme);
  [[nodiscard]] bool isComposing() const { return !_preedit.isEmpty(); }
  // The value as the controller sees it: the composition stands in the text.
  [[nodiscard]] TitleFieldValue currentValue() const;

 Q_SIGNALS:
  void valueEdited(const TitleFieldValue& value);

 protected:
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void reportValue();
  void showHighlights();

  ColorScheme _scheme;
  QPointer<ScheduleHighlightController> _controller;
  QString _preedit;
  bool _applyingFormats = false;
  std::optional<TitleFieldValue> _lastReported;
};
