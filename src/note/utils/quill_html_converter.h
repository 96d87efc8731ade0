#pragma once

#include "note/utils/note_document.h"

#include <QString>

// Conversion between note HTML (the stored form) and the editor document.
// HTML is read by a small tokenizer of our own that knows the tags written
// here and the common tags of pasted HTML; everything passes the sanitiser,
// which admits only the attributes and embeds the editor shows.
class QuillHtmlConverter final {
 public:
  QuillHtmlConverter() = delete;

  // Never fails; the result ends with a newline.
  [[nodiscard]] static NoteDocument htmlToDelta(const QString& html);
  // The empty text when the conversion fails (the editor then does not save).
  [[nodiscard]] static QString deltaToHtml(const NoteDocument& document);
  [[nodiscard]] static QString deltaToPlainText(const NoteDocument& document);
  [[nodiscard]] static NoteDocument sanitizeDelta(const NoteDocument& document);
  [[nodiscard]] static NoteDocument autoLinkPlainUrls(const NoteDocument& document);

  // "#" and 3, 4, 6 or 8 hex digits: the only colours written into a style.
  [[nodiscard]] static bool isHexColor(const Json& value);
  // http(s), "www." and mailto addresses: the only links a note keeps.
  [[nodiscard]] static bool isAllowedLink(const Json& value);
};
