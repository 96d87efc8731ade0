#pragma once

#include <QString>

// A note as Markdown or plain text, with its title in front unless the body
// already starts with it.
namespace NoteExport {

enum class Format { markdown, plainText };

[[nodiscard]] QString formatName(Format format);  // "markdown", "plainText"
// The export of note HTML (unsaved edits included by the caller) under a title.
[[nodiscard]] QString buildExportText(const QString& noteHtml, const QString& title, Format format);
[[nodiscard]] QString prependTitle(const QString& body, Format format, const QString& title);

}  // namespace NoteExport
