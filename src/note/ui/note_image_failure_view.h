#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class Engine;
class OvButton;
class QLabel;
class QPlainTextEdit;

// What stands in a note's text where an image could not be loaded: "图片暂时无法加载",
// the image's address as selectable text of at most 3 lines, and "重试", the one
// control that loads it again. Its height follows from its width and the address
// alone (`heightFor`), so the text layout can leave it exactly its room.
class NoteImageFailureView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int padding = 12;
  static constexpr int titleHeight = 20;
  static constexpr int gap = 4;
  static constexpr int buttonHeight = 32;
  static constexpr int maxSourceLines = 3;

  NoteImageFailureView(Engine& engine, QWidget* parent = nullptr);

  void setSource(const QString& source);
  [[nodiscard]] const QString& source() const { return _source; }
  void setColors(const QColor& text, const QColor& fill);
  // The whole view's height at `width` for `source`.
  [[nodiscard]] static int heightFor(int width, const QString& source);
  // The lines the address takes at the text width of a view `width` wide (before the cut at 3).
  [[nodiscard]] static int sourceLines(int width, const QString& source);

  [[nodiscard]] QPlainTextEdit* sourceText() const { return _sourceText; }
  [[nodiscard]] OvButton* retryButton() const { return _retry; }

  std::function<void()> onRetry;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitSource();

  QString _source;
  QColor _fill;
  QLabel* _title;
  QPlainTextEdit* _sourceText;
  OvButton* _retry;
};
