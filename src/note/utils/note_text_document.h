#pragma once

#include "note/utils/note_document.h"

#include <QString>
#include <QTextCharFormat>

#include <optional>

class QTextBlock;
class QTextCursor;
class QTextDocument;
class QTextList;

// The editor document as a QTextDocument: one block per line, one object
// character per image (so offsets are positions), lists as QTextList,
// links as anchors. Reads back into the operation list the note is stored as;
// what the editor styles only for show (heading sizes, link colour) is not
// read back as the user's own formatting.
class NoteTextDocument final {
 public:
  NoteTextDocument() = delete;

  // Properties the editor keeps on its formats.
  enum Property {
    originalAttributes = QTextFormat::UserProperty + 1,  // JSON text of the attributes as loaded
    styledKeys = QTextFormat::UserProperty + 2,          // attribute keys whose look comes from the block or link style
    imageSource = QTextFormat::UserProperty + 3,
  };

  static constexpr int indentWidth = 42;  // pixels per indent level
  static constexpr int imagePlaceholderWidth = 160;

  // Replaces the content (the undo history is cleared).
  static void load(QTextDocument& document, const NoteDocument& delta);
  [[nodiscard]] static NoteDocument toDelta(const QTextDocument& document);
  // The document's plain text as the note's word count reads it (an image as "[图片]").
  [[nodiscard]] static QString plainText(const QTextDocument& document);
  // Trimmed plain text length in UTF-16 units.
  [[nodiscard]] static int wordCount(const QTextDocument& document);

  // Formats of inline attributes, and the attributes a format stands for.
  [[nodiscard]] static QTextCharFormat charFormat(const Json& attributes, int headingLevel = 0);
  // Bold text's weight, heavier than the font's plain bold.
  static constexpr int boldWeight = 800;
  [[nodiscard]] static Json inlineAttributes(const QTextCharFormat& format);
  [[nodiscard]] static Json blockAttributes(const QTextBlock& block);

  // Block formatting used by the toolbar: heading level (0: body), list kind
  // ("bullet", "ordered", empty: none), alignment and indent.
  static void setHeading(QTextCursor& cursor, int level);
  static void setList(QTextCursor& cursor, const QString& kind);
  static void setIndent(QTextCursor& cursor, int delta);
  // The list marker style of a nesting level: 1. a. i. then again. The
  // layout draws none of them: list lines carry a mark that keeps its own
  // marker away, and the views draw theirs (NoteListMarkers).
  [[nodiscard]] static int listStyleFor(const QString& kind, int indent);
  // "bullet" or "ordered"; empty without a list.
  [[nodiscard]] static QString listKind(const QTextList* list);
  // A check-list line's state: true "checked", false "unchecked"; none for any other line.
  [[nodiscard]] static std::optional<bool> checkState(const QTextBlock& block);
  // Ticks or unticks the check-list line at the cursor (one undo step); other lines stay as they are.
  static void setCheckState(QTextCursor& cursor, bool checked);
  // Inserts an image object at the cursor; `attributes` are the embed's own
  // ("image-alt"), kept for saving.
  static void insertImage(QTextCursor& cursor, const QString& source, const Json& attributes = Json::object());
  // The "image-alt" of an image object's format; empty without one.
  [[nodiscard]] static QString imageAlt(const QTextFormat& format);
  // Sets ("size" a pixel number, "color" or "background" a colour text) or,
  // with no value, removes one inline attribute over the cursor's selection;
  // a collapsed cursor gets it as its typing format.
  static void setInlineAttribute(QTextCursor& cursor, const QString& key, const Json& value);
  // A link style over the cursor's selection (empty address: removes the link).
  static void setLink(QTextCursor& cursor, const QString& address);
};
