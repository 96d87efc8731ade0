#pragma once

#include <QLabel>

// A label of at most `maxLines` lines of its text, wrapped to its width, the
// last one cut with "…" when text is left over. It asks for the height of
// the lines it shows and never for the width of its whole text, so a long
// text cuts rather than widens its row. The full text stays in fullText().
class OvElidedLabel final : public QLabel {
  Q_OBJECT

 public:
  OvElidedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  void setMaxLines(int maxLines);
  [[nodiscard]] const QString& fullText() const { return _fullText; }
  [[nodiscard]] int maxLines() const { return _maxLines; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  [[nodiscard]] QStringList linesFor(int width) const;
  void showLines();

  QString _fullText;
  int _maxLines;
};
