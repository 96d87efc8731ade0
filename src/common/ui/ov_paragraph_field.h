#pragma once

#include <QPixmap>
#include <QPlainTextEdit>

class QLabel;

// A field for one paragraph that may run long (a name): it wraps onto further
// lines instead of scrolling sideways, yet keys like a one-line field: Return
// and Enter type nothing and go on to the window (a dialog's default button),
// Tab moves on, and pasted line breaks come in as spaces.
class OvParagraphField final : public QPlainTextEdit {
 public:
  explicit OvParagraphField(const QString& text = {}, QWidget* parent = nullptr);
  [[nodiscard]] QString text() const { return toPlainText(); }
  // An icon in front of the text (a pencil), centred on the field's height.
  void setLeadingIcon(const QPixmap& icon);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeIcon();

  QLabel* _icon = nullptr;
};
