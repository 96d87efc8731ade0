#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Plain text of note HTML, read with a standard HTML parser (a body fragment).
class RichEdit2HTMLHandler final {
 public:
  RichEdit2HTMLHandler() = delete;
  // Text nodes as written, a line break around blocks and for "br", "[图片]"
  // for a network image; untrimmed.
  [[nodiscard]] static QString extractPlainTextFromHTML(const QString& html);
};

// Which images a note may hold: network images only (http or https).
class NoteImages final {
 public:
  NoteImages() = delete;
  // The trimmed source when it is an http(s) address with a host and no user
  // information, at most 32,768 characters, without white space, control
  // characters, "<", ">", '"' or "\".
  [[nodiscard]] static std::optional<QString> networkSource(const QString& value);
  // The distinct accepted sources of every "img", in document order.
  [[nodiscard]] static QStringList sources(const QString& html);
  // An "img" without src or with a source that is not accepted.
  [[nodiscard]] static bool hasUnsupportedImages(const QString& html);
  // <img src="…" alt="…"> with both values escaped.
  [[nodiscard]] static QString imageHtml(const QString& source, const QString& alt);
  // The HTML escape of attribute values: & < > " ' and /.
  [[nodiscard]] static QString escape(const QString& text);
};
