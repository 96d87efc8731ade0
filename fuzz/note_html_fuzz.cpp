// Arbitrary bytes as note HTML and as pasted Markdown: every reader and
// writer answers, never crashes, and what the writer stores reads back.
// Build and run as ics_fuzz (see there), with fuzz/corpus/note_html.
#include "fuzz_setup.h"
#include "note/utils/markdown_import_helper.h"
#include "note/utils/note_html_helpers.h"
#include "note/utils/quill_html_converter.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(fuzzBytes(data, size));
  const NoteDocument document = QuillHtmlConverter::htmlToDelta(text);
  if (document.isEmpty() || !document.ops().last().dataText().endsWith(u'\n')) std::abort();
  const QString html = QuillHtmlConverter::deltaToHtml(document);
  // The stored form is stable: written, read and written again, it stays the same.
  if (QuillHtmlConverter::deltaToHtml(QuillHtmlConverter::htmlToDelta(html)) != html) std::abort();
  (void)QuillHtmlConverter::deltaToPlainText(document);
  (void)RichEdit2HTMLHandler::extractPlainTextFromHTML(text);
  (void)NoteImages::sources(text);
  (void)MarkdownImportHelper::detect(text);
  const QString imported = MarkdownImportHelper::markdownToNoteHtml(text);
  (void)QuillHtmlConverter::htmlToDelta(imported);
  (void)MarkdownImportHelper::noteHtmlToMarkdown(text);
  (void)MarkdownImportHelper::noteHtmlToPlainText(text);
  return 0;
}
