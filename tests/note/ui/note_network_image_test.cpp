// Network images in notes: fetched from a server on 127.0.0.1, decoded within
// 1600 × 1600, shown within the text, a failure view with "重试" after the time limit.

#include "app/theme/theme_provider.h"
#include "note/note_image_loader.h"
#include "note/note_rich_editor_state.h"
#include "note/note_test_support.h"
#include "note/ui/note_image_object.h"
#include "note/ui/note_rich_editor.h"
#include "support/maker_services/scripted_server.h"
#include "support/screenshots.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QTest>
#include <QScrollBar>
#include <QTextBlock>

namespace {

QString un(const char* s) { return QString::fromUtf8(s); }

QByteArray pngOf(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

TEST(NoteNetworkImage, DecodeSizesAndShownSizes) {
  struct Decode {
    QSize in, out;
  };
  for (const Decode& c : {Decode{{3000, 4000}, {1200, 1600}}, Decode{{1600, 1600}, {1600, 1600}},
                          Decode{{4000, 1000}, {1600, 400}}, Decode{{200, 100}, {200, 100}}})
    EXPECT_EQ(NoteImageLoader::decodeSize(c.in), c.out) << c.in.width() << "x" << c.in.height();
  struct Shown {
    QSize picture;
    double available;
    bool inlineImage;
    QSizeF shown;
  };
  for (const Shown& c : {Shown{{1200, 1600}, 900, false, {450, 600}}, Shown{{1000, 500}, 900, true, {320, 160}},
                         Shown{{1000, 500}, 900, false, {900, 450}}, Shown{{100, 50}, 900, false, {100, 50}}})
    EXPECT_EQ(NoteImageObject::shownSize(c.picture, c.available, c.inlineImage), c.shown)
        << c.picture.width() << " in " << c.available;
}

TEST(NoteNetworkImage, LoadsShowsTimesOutAndRetries) {
  bool hold = true;
  const QByteArray bigPng = pngOf(3000, 4000, QColor(0x4B, 0xA3, 0xD9));
  const QByteArray slowPng = pngOf(400, 200, QColor(0xFF, 0x6E, 0x5E));
  ScriptedServer server([&](const EmuRequest& request) {
    ScriptedServer::Response response;
    if (request.path == "/big.png") {
      response.body = bigPng;
      response.contentType = "image/png";
    } else if (request.path == "/slow.png") {
      response.hold = hold;
      response.body = slowPng;
      response.contentType = "image/png";
    } else {
      response.status = 404;
    }
    return response;
  });
  const QString big = server.baseUrl() + un("/big.png");
  const QString slow = server.baseUrl() + un("/slow.png");
  NoteStore store;
  store.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  EXPECT_EQ(store.load(), QString());
  auto& loader = store.engine->get<NoteImageLoader>();
  loader.setTimeoutMs(2000);  // the limit, shortened from 15 s
  const NoteItem note = store.create(store.make(
      un("图片"), un("<p>大图</p><p><img src=\"") + big + un("\"></p><p>慢图</p><p><img src=\"") + slow +
                      un("\"></p><p><img src=\"file:///etc/passwd\"></p>")));
  QWidget window;
  window.resize(900, 700);
  auto* editor = new NoteRichEditor(*store.engine, {.noteId = note.id, .embedded = true}, &window);
  editor->setGeometry(0, 0, 900, 700);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return !editor->state().isLoading(); }));
  ASSERT_TRUE(waitUntil([&] {
    return loader.state(big) == NoteImageLoader::State::loaded && loader.state(slow) == NoteImageLoader::State::failed;
  }, 10000));
  EXPECT_EQ(loader.image(big).size(), QSize(1200, 1600));
  // A local file never reaches the document, and the loader refuses it at once.
  EXPECT_EQ(loader.state(un("file:///etc/passwd")), NoteImageLoader::State::none);
  loader.load(un("file:///etc/passwd"));
  EXPECT_EQ(loader.state(un("file:///etc/passwd")), NoteImageLoader::State::failed);
  loader.load(un("http://user:pw@127.0.0.1/x.png"));
  EXPECT_EQ(loader.state(un("http://user:pw@127.0.0.1/x.png")), NoteImageLoader::State::failed);
  // The big picture stands at most 600 high in the text.
  QTextDocument* doc = editor->textEdit()->document();
  const int imagePosition = doc->findBlockByNumber(1).position();
  drainEvents(50);
  const QRectF shown = doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(1));
  EXPECT_LE(shown.height(), 600 + 40);
  EXPECT_GE(shown.height(), 590);
  saveScreenshot(editor->grab(), QStringLiteral("note_editor_images_light"));
  // "重试" on the failed picture fetches it again; now the server answers.
  hold = false;
  const int slowPosition = doc->findBlockByNumber(3).position();
  editor->textEdit()->ensureCursorVisible();
  QTextCursor at(doc);
  at.setPosition(slowPosition);
  editor->textEdit()->setTextCursor(at);
  editor->textEdit()->ensureCursorVisible();
  drainEvents(50);
  const QRectF slowRect = doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(3));
  const QPoint click = (slowRect.center() - QPointF(editor->textEdit()->horizontalScrollBar()->value(),
                                                    editor->textEdit()->verticalScrollBar()->value()))
                           .toPoint();
  saveScreenshot(editor->grab(), QStringLiteral("note_editor_image_failed_light"));
  QTest::mouseClick(editor->textEdit()->viewport(), Qt::LeftButton, {}, click);
  EXPECT_NE(loader.state(slow), NoteImageLoader::State::failed);
  ASSERT_TRUE(waitUntil([&] { return loader.state(slow) == NoteImageLoader::State::loaded; }, 10000));
  EXPECT_EQ(loader.image(slow).size(), QSize(400, 200));
  Q_UNUSED(imagePosition);
}
