// Network images in notes: fetched from a server on 127.0.0.1, decoded within
// 1600 × 1600, shown within the text, a failure view with "重试" after the time limit.

#include "app/theme/theme_provider.h"
#include "common/ui/ov_buttons.h"
#include "note/note_image_loader.h"
#include "note/note_rich_editor_state.h"
#include "note/note_test_support.h"
#include "note/ui/note_image_export_panel.h"
#include "note/ui/note_image_failure_view.h"
#include "note/ui/note_image_object.h"
#include "note/ui/note_rich_editor.h"
#include "support/maker_services/scripted_server.h"
#include "support/screenshots.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QBuffer>
#include <QPlainTextEdit>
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

// The names of the images a screen reader finds under `root`, in its order.
void collectImageNames(QAccessibleInterface* node, QStringList& out) {
  if (!node) return;
  if (node->role() == QAccessible::Graphic && !node->state().invisible) out << node->text(QAccessible::Name);
  for (int i = 0; i < node->childCount(); ++i) collectImageNames(node->child(i), out);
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
  // The failed picture stands as its failure view, laid over the room the text left it.
  QTextCursor toSlow(doc);
  toSlow.setPosition(doc->findBlockByNumber(3).position());
  editor->textEdit()->setTextCursor(toSlow);
  editor->textEdit()->ensureCursorVisible();
  drainEvents(50);
  const QList<NoteImageFailureView*> failures = editor->imageObject()->failureViews();
  ASSERT_EQ(failures.size(), 1);
  NoteImageFailureView* failure = failures.front();
  EXPECT_EQ(failure->source(), slow);
  EXPECT_EQ(failure->sourceText()->toPlainText(), slow);  // whole, not cut in its middle
  // It starts where the image's line does (the tallest thing on it), at the image's place.
  QTextCursor atSlow(doc);
  atSlow.setPosition(doc->findBlockByNumber(3).position());
  const QRect line = editor->textEdit()->cursorRect(atSlow);
  EXPECT_NEAR(failure->geometry().top(), line.top(), 1);
  EXPECT_NEAR(failure->geometry().left(), line.left(), 2);
  EXPECT_EQ(failure->height(), NoteImageFailureView::heightFor(failure->width(), slow));
  EXPECT_GT(line.height(), failure->height() - 1);
  saveScreenshot(editor->grab(), QStringLiteral("note_editor_image_failed_light"));
  // A click beside "重试" (on the title, on the address) loads nothing; the address can be selected.
  hold = false;
  QTest::mouseClick(failure, Qt::LeftButton, {}, QPoint(failure->width() / 2, NoteImageFailureView::padding + 4));
  QPlainTextEdit* address = failure->sourceText();
  QTest::mousePress(address->viewport(), Qt::LeftButton, {}, QPoint(2, 4));
  QTest::mouseMove(address->viewport(), QPoint(address->viewport()->width() - 4, 4));
  QTest::mouseRelease(address->viewport(), Qt::LeftButton, {}, QPoint(address->viewport()->width() - 4, 4));
  drainEvents(50);
  EXPECT_EQ(loader.state(slow), NoteImageLoader::State::failed);
  EXPECT_TRUE(address->textCursor().hasSelection());
  EXPECT_TRUE(address->isReadOnly());
  // "重试" fetches it again; now the server answers.
  QTest::mouseClick(failure->retryButton(), Qt::LeftButton);
  EXPECT_NE(loader.state(slow), NoteImageLoader::State::failed);
  ASSERT_TRUE(waitUntil([&] { return loader.state(slow) == NoteImageLoader::State::loaded; }, 10000));
  EXPECT_EQ(loader.image(slow).size(), QSize(400, 200));
  drainEvents(50);
  EXPECT_TRUE(editor->imageObject()->failureViews().isEmpty());
  Q_UNUSED(imagePosition);
}

// The address of a failed image takes at most 3 lines, whole in its text; the view
// is as high as its content, and so as the room the text leaves it.
TEST(NoteNetworkImage, TheFailureViewShowsTheAddressInAtMostThreeLines) {
  NoteStore store;
  const QString base = un("http://127.0.0.1:9/");
  struct Case {
    QString source;
    int lines;  // shown
  };
  const int width = 400;
  for (const Case& c : {Case{base + un("a.png"), 1}, Case{base + QString(45, QLatin1Char('b')) + un(".png"), 2},
                        Case{base + QString(400, QLatin1Char('c')) + un(".png"), 3},
                        Case{base + QString(2000, QLatin1Char('d')) + un(".png"), 3}}) {
    NoteImageFailureView view(*store.engine);
    view.setSource(c.source);
    view.resize(width, NoteImageFailureView::heightFor(width, c.source));
    view.show();
    const int all = NoteImageFailureView::sourceLines(width, c.source);
    EXPECT_EQ(std::min(all, NoteImageFailureView::maxSourceLines), c.lines) << c.source.size();
    const QFontMetricsF metrics(view.sourceText()->font());
    EXPECT_NEAR(view.sourceText()->height(), c.lines * metrics.height(), c.lines * 2.0) << c.source.size();
    EXPECT_EQ(view.sourceText()->toPlainText(), c.source);
    EXPECT_EQ(view.height(), 2 * NoteImageFailureView::padding + NoteImageFailureView::titleHeight +
                                 2 * NoteImageFailureView::gap + view.sourceText()->height() +
                                 NoteImageFailureView::buttonHeight);
    // Nothing of it lies past its box: "重试" stands whole under the address.
    EXPECT_TRUE(view.rect().contains(view.retryButton()->geometry())) << c.source.size();
    EXPECT_GE(view.retryButton()->geometry().top(), view.sourceText()->geometry().bottom());
  }
}

// Every image reads as an image named by its alt text, or "网络图片" without one,
// whether it is shown, still loading or failed; the stand-ins take no clicks.
TEST(NoteNetworkImage, ImagesReadAsImagesNamedByTheirAltText) {
  const QByteArray png = pngOf(300, 150, QColor(0x4B, 0xA3, 0xD9));
  ScriptedServer server([&](const EmuRequest& request) {
    ScriptedServer::Response response;
    if (request.path == "/a.png") {
      response.body = png;
      response.contentType = "image/png";
    } else if (request.path == "/held.png") {
      response.hold = true;
    } else {
      response.status = 404;
    }
    return response;
  });
  const QString shown = server.baseUrl() + un("/a.png"), held = server.baseUrl() + un("/held.png"),
                missing = server.baseUrl() + un("/missing.png");
  NoteStore store;
  store.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  EXPECT_EQ(store.load(), QString());
  auto& loader = store.engine->get<NoteImageLoader>();
  const NoteItem note = store.create(store.make(
      un("图片"), un("<p><img src=\"") + shown + un("\" alt=\"示意图\"></p><p>文字<img src=\"") + held +
                      un("\"></p><p><img src=\"") + missing + un("\" alt=\"坏图\"></p><p><img src=\"") + shown +
                      un("\"></p>")));
  QWidget window;
  window.resize(900, 700);
  auto* editor = new NoteRichEditor(*store.engine, {.noteId = note.id, .embedded = true}, &window);
  editor->setGeometry(0, 0, 900, 700);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return !editor->state().isLoading(); }));
  ASSERT_TRUE(waitUntil([&] {
    return loader.state(shown) == NoteImageLoader::State::loaded &&
           loader.state(missing) == NoteImageLoader::State::failed;
  }, 10000));
  drainEvents(50);
  EXPECT_EQ(loader.state(held), NoteImageLoader::State::loading);
  QStringList names;
  collectImageNames(QAccessible::queryAccessibleInterface(editor), names);
  EXPECT_EQ(names, (QStringList{un("示意图"), un("网络图片"), un("坏图"), un("网络图片")}));
  // A click on a shown picture reaches the text, which puts its caret there.
  QTextDocument* doc = editor->textEdit()->document();
  QTextCursor atFirst(doc);
  atFirst.setPosition(doc->findBlockByNumber(0).position());
  const QRect first = editor->textEdit()->cursorRect(atFirst);
  QWidget* viewport = editor->textEdit()->viewport();
  QWidget* hit = viewport->childAt(first.center() + QPoint(40, 0));
  EXPECT_TRUE(hit == nullptr || hit->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The alt text stays with the note when it is saved.
  EXPECT_NE(store.manager().getNoteById(note.id)->content.indexOf(un("alt=\"示意图\"")), -1);
  QTextCursor end(doc);
  end.movePosition(QTextCursor::End);
  end.insertText(un("再写"));
  editor->state().saveContent();
  ASSERT_TRUE(waitUntil([&] { return store.manager().getNoteById(note.id)->content.contains(un("再写")); }));
  EXPECT_NE(store.manager().getNoteById(note.id)->content.indexOf(un("alt=\"示意图\"")), -1);
}

// "另存为" waits for the note's images still on their way before it takes the
// picture: a held image is waited for until the loader gives it up, an image
// that arrives is in the picture.
TEST(NoteNetworkImage, TheSavedCardWaitsForItsImages) {
  const QByteArray redPng = pngOf(300, 200, QColor(0xE5, 0x39, 0x35));
  bool hold = true;
  ScriptedServer server([&](const EmuRequest& request) {
    ScriptedServer::Response response;
    response.hold = request.path == "/held.png" && hold;
    response.body = redPng;
    response.contentType = "image/png";
    return response;
  });
  const QString held = server.baseUrl() + un("/held.png");
  NoteStore store;
  EXPECT_EQ(store.load(), QString());
  auto& loader = store.engine->get<NoteImageLoader>();
  loader.setTimeoutMs(1500);  // the limit, shortened from 15 s
  const NoteItem note =
      store.create(store.make(un("图片"), un("<p>图</p><p><img src=\"") + held + un("\"></p>")));
  QWidget window;
  window.resize(900, 700);
  auto* panel = new NoteImageExportPanel(*store.engine, note, {}, &window);
  panel->resize(400, 640);
  window.show();
  int asked = 0;
  panel->saver = [&asked](QWidget*, SystemExportDocumentSaver::Request,
                          std::function<void(const SystemExportDocumentSaver::Outcome&)> done) {
    ++asked;
    done({false, {}, {}});  // cancelled
  };
  EXPECT_EQ(loader.state(held), NoteImageLoader::State::loading);
  panel->saveImage();
  EXPECT_TRUE(panel->isSaving());
  QTest::qWait(300);
  EXPECT_EQ(asked, 0);  // still waiting for the image
  ASSERT_TRUE(waitUntil([&] { return asked == 1; }, 5000));
  EXPECT_EQ(loader.state(held), NoteImageLoader::State::failed);
  EXPECT_FALSE(panel->isSaving());
}
