// Pasting into a note, the visible space at a soft wrap, typed addresses that
// become links, and which links open.

#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "note/note_rich_editor_state.h"
#include "note/note_test_support.h"
#include "note/ui/note_rich_editor.h"

#include "support/screenshots.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>

namespace {

QString up(const char* s) { return QString::fromUtf8(s); }

// One embedded editor over a stored note.
struct PasteBench {
  NoteStore store;
  NoteItem note;
  QWidget window;
  NoteRichEditor* editor = nullptr;

  explicit PasteBench(const QString& content, QSize size = QSize(900, 600)) {
    store.engine->get<ThemeProvider>().setAnimationsEnabled(false);
    EXPECT_EQ(store.load(), QString());
    note = store.create(store.make(up("粘贴"), content));
    window.resize(size);
    editor = new NoteRichEditor(*store.engine, {.noteId = note.id, .embedded = true}, &window);
    editor->setGeometry(0, 0, size.width(), size.height());
    window.show();
    EXPECT_TRUE(waitUntil([this] { return !editor->state().isLoading(); }));
    toEnd();
  }
  void toEnd() {
    QTextCursor end = editor->textEdit()->textCursor();
    end.movePosition(QTextCursor::End);
    editor->textEdit()->setTextCursor(end);
  }
  QString message() { return store.engine->get<AdaptiveOperationFeedback>().currentMessage(); }
  QString html() { return editor->state().currentHtml(); }
  QString shot(const QString& name) {
    return saveScreenshot(editor->grab(), name);
  }
};

// Types any text, as a keyboard with an input method would deliver it.
void typeText(QWidget* target, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &release);
  }
}

QMimeData* mime(const QString& html, const QString& text) {
  auto* data = new QMimeData;
  if (!html.isNull()) data->setHtml(html);
  if (!text.isNull()) data->setText(text);
  return data;
}

}  // namespace

TEST(NoteEditorPaste, ClipboardKindsTakeTheNoteWay) {
  struct Case {
    const char* name;
    std::function<QMimeData*()> data;
    QString contains;     // in the note's HTML afterwards; empty: nothing new
    QString notContains;  // never in the HTML
    QString message;      // the notice shown; empty: none
  };
  const QString kRefused = up("暂不支持粘贴本地图片，请使用网络图片");
  const QList<Case> cases = {
      {"h2 heading", [] { return mime(up("<h2>小标题</h2>"), up("小标题")); },
       up("<span style=\"font-size:19px\"><strong>小标题</strong></span>"), up("<h2>"), {}},
      {"h6 heading", [] { return mime(up("<h6>六级</h6>"), up("六级")); }, up("<strong>六级</strong>"), up("font-size"), {}},
      {"local image and text",
       [] { return mime(up("<p>图文</p><img src=\"file:///tmp/a.png\">"), up("图文")); }, up("图文"), up("a.png"),
       kRefused},
      {"screenshot",
       [] {
         auto* data = mime({}, {});
         QImage image(4, 4, QImage::Format_ARGB32);
         image.fill(Qt::red);
         data->setImageData(image);
         return data;
       },
       {}, {}, kRefused},
      {"png file in uri-list",
       [] {
         auto* data = mime({}, up("/home/me/Pictures/shot.PNG"));
         data->setUrls({QUrl::fromLocalFile(up("/home/me/Pictures/shot.PNG"))});
         return data;
       },
       {}, up("shot"), kRefused},
      {"markdown fence",
       [] { return mime({}, up("说明：\n```\ncode line\n```\n- 一\n- 二")); }, up("<li>一</li>"), up("```"),
       up("已按 Markdown 导入，正在自动保存")},
      {"two heading lines stay text", [] { return mime({}, up("# 标题\n# 另一个")); }, up("# 标题"), {}, {}},
      {"empty html", [] { return mime(up("<p></p><p><br></p>"), up("")); }, {}, {}, {}},
  };
  for (const Case& c : cases) {
    PasteBench bench(up("<p>开头</p>"));
    const QString before = bench.html();
    std::unique_ptr<QMimeData> data(c.data());
    bench.editor->textEdit()->insertFromMimeData(data.get());
    drainEvents(20);
    const QString after = bench.html();
    if (c.contains.isEmpty()) EXPECT_EQ(after, before) << c.name;
    else EXPECT_TRUE(after.contains(c.contains)) << c.name << ": " << after.toStdString();
    if (!c.notContains.isEmpty()) { EXPECT_FALSE(after.contains(c.notContains)) << c.name << ": " << after.toStdString(); }
    EXPECT_EQ(bench.message(), c.message) << c.name;
  }
}

TEST(NoteEditorPaste, OwnCopyPastesBackWithItsFormatting) {
  // Looks like Markdown, but it is the editor's own copy: its bold stays, nothing is imported.
  PasteBench bench(up("<p><strong># 粗体</strong></p><p>- 项</p>"));
  QTextCursor all(bench.editor->textEdit()->document());
  all.select(QTextCursor::Document);
  bench.editor->textEdit()->setTextCursor(all);
  bench.editor->textEdit()->copy();
  bench.toEnd();
  std::unique_ptr<QMimeData> data(mime({}, {}));
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  for (const QString& format : copied->formats()) data->setData(format, copied->data(format));
  bench.editor->textEdit()->insertFromMimeData(data.get());
  EXPECT_EQ(bench.html().count(up("<strong># 粗体</strong>")), 2) << bench.html().toStdString();
  EXPECT_NE(bench.message(), up("已按 Markdown 导入，正在自动保存"));
}

TEST(NoteEditorPaste, TheLimitCountsWhatIsThereAndWhatComes) {
  struct Case {
    int pasted;
    bool accepted;
  };
  for (const Case& c : {Case{10, true}, Case{11, false}}) {
    PasteBench bench(up("<p>") + QString(2990, QLatin1Char('a')) + up("</p>"));
    std::unique_ptr<QMimeData> html(mime(up("<p>") + QString(c.pasted, QLatin1Char('b')) + up("</p>"), {}));
    bench.editor->textEdit()->insertFromMimeData(html.get());
    EXPECT_EQ(bench.editor->state().currentPlainText().size(), c.accepted ? 3000 : 2990) << c.pasted;
    if (!c.accepted) { EXPECT_EQ(bench.message(), up("内容超出字数限制（3000 字），部分内容未能导入")); }
    // Plain text comes in and the limit takes back what goes past it.
    PasteBench plain(up("<p>") + QString(2990, QLatin1Char('a')) + up("</p>"));
    std::unique_ptr<QMimeData> text(mime({}, QString(c.pasted, QLatin1Char('b'))));
    plain.editor->textEdit()->insertFromMimeData(text.get());
    drainEvents(20);
    EXPECT_EQ(plain.editor->state().currentPlainText().size(), c.accepted ? 3000 : 2990) << c.pasted;
  }
}

TEST(NoteEditorPaste, ASpaceAtASoftWrapStaysVisible) {
  PasteBench bench(up("<p>") + QString(40, QLatin1Char('w')).replace(QLatin1String("wwww"), up("word ")) + up("</p>"),
                   QSize(180, 400));
  NoteTextEdit* edit = bench.editor->textEdit();
  // The first position of the paragraph's second line.
  const QTextBlock block = edit->document()->firstBlock();
  QTextLayout* layout = block.layout();
  ASSERT_GE(layout->lineCount(), 2);
  const int wrapStart = block.position() + layout->lineAt(1).textStart();
  struct Case {
    const char* name;
    int position;
    bool select;
    QChar inserted;
  };
  for (const Case& c : {Case{"at the wrap", wrapStart, false, QChar(0x00A0)},
                        Case{"paragraph start", block.position(), false, QLatin1Char(' ')},
                        Case{"before a space", block.position() + 4, false, QLatin1Char(' ')},
                        Case{"over a selection", wrapStart, true, QLatin1Char(' ')}}) {
    QTextCursor cursor(edit->document());
    cursor.setPosition(c.position);
    if (c.select) cursor.setPosition(c.position + 1, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->setFocus();
    const int start = std::min(cursor.anchor(), cursor.position());
    QTest::keyClick(edit, Qt::Key_Space);
    EXPECT_EQ(edit->document()->characterAt(start), c.inserted) << c.name;
    EXPECT_EQ(edit->textCursor().position(), start + 1) << c.name;
    edit->undo();
  }
}

TEST(NoteEditorPaste, TypedAddressesBecomeLinksAfterAPause) {
  PasteBench bench(up("<p>看</p>"));
  NoteTextEdit* edit = bench.editor->textEdit();
  edit->setFocus();
  typeText(edit, up(" www.example.com/a， 再见 http://b.cn/x"));
  EXPECT_TRUE(bench.editor->state().autoLinkPending());
  EXPECT_FALSE(bench.html().contains(up("<a ")));
  ASSERT_TRUE(waitUntil([&] { return bench.html().contains(up("http://b.cn/x</a>")); }, 3000)) << bench.html().toStdString();
  // The trailing "，" is not part of the address; "www." gets "https://".
  EXPECT_TRUE(bench.html().contains(up("<a href=\"https://www.example.com/a\">www.example.com/a</a>， 再见 <a href=\"http://b.cn/x\">")))
      << bench.html().toStdString();
  // What is typed right after a new link is not part of it.
  typeText(edit, up("。完"));
  EXPECT_TRUE(bench.html().contains(up("http://b.cn/x</a>。完</p>"))) << bench.html().toStdString();
  bench.shot(up("note_editor_autolinks_light"));
}

TEST(NoteEditorPaste, ALinkWaitsForTheInputMethod) {
  PasteBench bench(up("<p>x</p>"));
  NoteTextEdit* edit = bench.editor->textEdit();
  edit->setFocus();
  typeText(edit, up(" www.wait.cn"));
  edit->setTextCursor(QTextCursor(edit->document()));  // composing in front of the address
  QInputMethodEvent composing(up("ni"), {});
  QApplication::sendEvent(edit, &composing);
  ASSERT_TRUE(edit->isComposing());
  QTest::qWait(900);  // two passes of 350 ms find the composition open
  EXPECT_FALSE(bench.html().contains(up("<a ")));
  EXPECT_TRUE(bench.editor->state().autoLinkPending());
  QInputMethodEvent commit;
  commit.setCommitString(up("你"));
  QApplication::sendEvent(edit, &commit);
  ASSERT_TRUE(waitUntil([&] { return bench.html().contains(up("href=\"https://www.wait.cn\"")); }, 3000))
      << bench.html().toStdString();
}

TEST(NoteEditorPaste, ASaveCarriesThePendingLinks) {
  PasteBench bench(up("<p>x</p>"));
  bench.editor->textEdit()->setFocus();
  typeText(bench.editor->textEdit(), up(" https://save.cn"));
  bench.editor->state().saveContent();
  ASSERT_TRUE(waitUntil([&] { return !bench.editor->state().isModified(); }, 3000));
  EXPECT_TRUE(bench.store.manager().getNoteById(bench.note.id)->content.contains(up("<a href=\"https://save.cn\"")));
}

TEST(NoteEditorPaste, OnlyWebLinksOpen) {
  struct Case {
    const char* href;
    std::optional<QString> opened;
  };
  for (const Case& c : {Case{"https://a.cn/p", up("https://a.cn/p")}, Case{"www.b.cn", up("https://www.b.cn")},
                        Case{"mailto:me@c.cn", std::nullopt}}) {
    PasteBench bench(up("<p><a href=\"") + up(c.href) + up("\">链接文字链接文字</a></p>"));
    NoteTextEdit* edit = bench.editor->textEdit();
    std::optional<QString> opened;
    edit->linkOpener = [&opened](const QUrl& url) {
      opened = url.toString();
      return true;
    };
    QTextCursor at(edit->document());
    at.setPosition(3);
    const QPoint point = edit->cursorRect(at).center();
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(opened, c.opened) << c.href;
  }
}
