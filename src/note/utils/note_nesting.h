#pragma once

#include <QString>

// How deep note markup may nest. Every reader of note HTML (the plain-text
// writer, the image scan, the Markdown and plain-text exports, the Markdown
// import and the editor's HTML reader) holds to this one depth: past it the
// nesting is flattened (the elements' tags go, their text stays in order), so
// no walk recurses deeper or costs more than this depth per node, however a
// note came to be nested. The editor document itself is flat (lines with an
// indent of at most 8).
namespace note_nesting {

inline constexpr int maxDepth = 128;

// The HTML with every element that would open past `maxDepth` left out (its
// start and end tags; its content stays where it was). The depth follows the
// HTML rules that close elements implicitly (an open "p" before a block, a
// "li" before the next, table cells and rows), so loosely written markup is
// not taken for deep nesting. Markup within the depth comes back unchanged.
// Linear in the text.
[[nodiscard]] QString boundedHtml(const QString& html);

}  // namespace note_nesting
