#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTextObjectInterface>

#include <functional>

class NoteImageLoader;
class QTextDocument;

// How a note's image shows in the editor: "图片加载中…" while it loads, the
// picture within the text width (320 at most among text, 600 high at most,
// never enlarged), or "图片暂时无法加载" with its address and "重试".
class NoteImageObject final : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  static constexpr double loadingHeight = 100;
  static constexpr double failureHeight = 104;
  static constexpr double inlineMaxWidth = 320;
  static constexpr double maxHeight = 600;

  struct Colors {
    QColor text;
    QColor surface;  // the failure view's fill
    QColor accent;   // "重试"
  };

  // Draws the images of `document` (replacing Qt's own image drawing there).
  NoteImageObject(NoteImageLoader& loader, QTextDocument* document, std::function<Colors()> colors);

  QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                  const QTextFormat& format) override;

  // The address of the image at a document position; empty when none is there.
  [[nodiscard]] static QString sourceAt(const QTextDocument& document, int position);
  // The picture's shown size for an available width.
  [[nodiscard]] static QSizeF shownSize(const QSize& picture, double availableWidth, bool inlineImage);

 private:
  [[nodiscard]] double availableWidth(QTextDocument* doc, int position) const;

  NoteImageLoader& _loader;
  QPointer<QTextDocument> _document;
  std::function<Colors()> _colors;
};
