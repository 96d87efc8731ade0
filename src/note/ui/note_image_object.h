#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTextObjectInterface>

#include <QTimer>

#include <functional>
#include <vector>

class Engine;
class NoteImageFailureView;
class NoteImageLoader;
class QTextDocument;
class QTextEdit;
class QWidget;

// How a note's image shows in the editor: "图片加载中…" while it loads, the
// picture within the text width (320 at most among text, 600 high at most,
// never enlarged), or, for one that failed, a `NoteImageFailureView` laid over
// the room the text leaves it: "图片暂时无法加载", its address as selectable
// text and "重试". Each image reads to a screen reader as an image named by
// its "image-alt", or "网络图片" without one.
class NoteImageObject final : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  static constexpr double loadingHeight = 100;
  static constexpr double inlineMaxWidth = 320;
  static constexpr double maxHeight = 600;

  struct Colors {
    QColor text;
    QColor surface;         // the loading box's fill
    QColor failureSurface;  // the failure view's fill
  };

  // Draws the images of `view`'s document (replacing Qt's own image drawing there).
  NoteImageObject(Engine& engine, QTextEdit* view, std::function<Colors()> colors);
  ~NoteImageObject() override;

  QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                  const QTextFormat& format) override;

  // The address of the image at a document position; empty when none is there.
  [[nodiscard]] static QString sourceAt(const QTextDocument& document, int position);
  // The picture's shown size for an available width.
  [[nodiscard]] static QSizeF shownSize(const QSize& picture, double availableWidth, bool inlineImage);
  // The failure views now shown over the view, in the document's order.
  [[nodiscard]] QList<NoteImageFailureView*> failureViews() const;
  // What a screen reader calls an image: its alt text, or "网络图片".
  [[nodiscard]] static QString accessibleLabel(const QTextFormat& format);

 private:
  [[nodiscard]] double availableWidth(QTextDocument* doc, int position) const;
  [[nodiscard]] double boxWidth(QTextDocument* doc, int position) const;
  // The room an image takes in the text now: its picture, its loading box or its failure view.
  [[nodiscard]] QSizeF roomOf(QTextDocument* doc, int position, const QString& source) const;
  // Lays the failure views over the failed images' room and an image's
  // accessible stand-in over each other one, on the next turn of the loop.
  void queuePlacement();
  void placeImageViews();

  Engine& _engine;
  NoteImageLoader& _loader;
  QPointer<QTextEdit> _view;
  QPointer<QTextDocument> _document;
  std::function<Colors()> _colors;
  std::vector<QPointer<NoteImageFailureView>> _failureViews;
  std::vector<QPointer<QWidget>> _imageStandIns;
  QTimer _placement;
};
