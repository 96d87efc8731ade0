#pragma once

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QTextEdit>

class NoteLinkHighlighter;

// A text view over a note's document, drawn as notes look: list markers in
// the size of each line's first text on its first row's baseline (see
// NoteListMarkers), links in the link colour (the theme's accent) with an
// underline of the same colour. Links the user coloured keep their colour.
// Colours change without touching the document: no edit, no undo step.
class NoteTextView : public QTextEdit {
  Q_OBJECT

 public:
  explicit NoteTextView(QWidget* parent = nullptr);
  ~NoteTextView() override;

  void setLinkColor(const QColor& color);
  [[nodiscard]] QColor linkColor() const { return _linkColor; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A press on a check-list line's box ticks or unticks it (not in a read-only view).
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The highlighter follows the view's current document (it may be replaced).
  NoteLinkHighlighter* highlighter();
  void paintListMarkers(QPainter& painter, const QRect& area);
  void paintCheckBox(QPainter& painter, const QRectF& box, bool checked);

  QColor _linkColor;
  QPointer<NoteLinkHighlighter> _highlighter;
};
