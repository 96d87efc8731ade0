#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <gumbo.h>

#include <functional>
#include <memory>
#include <vector>

// An HTML body fragment parsed by the HTML5 parser; the tree lives as long as
// this object. Element names are tags, texts come decoded. The tree is never
// deeper than the note nesting depth (note_nesting.h) plus a text level:
// deeper elements are flattened into their ancestor at that depth, so the
// recursive walks over it stay shallow.
class GumboFragment final {
 public:
  explicit GumboFragment(const QString& html);
  ~GumboFragment();
  GumboFragment(const GumboFragment&) = delete;
  GumboFragment& operator=(const GumboFragment&) = delete;

  // The fragment's root (an "html" element holding the parsed nodes).
  [[nodiscard]] const GumboNode* root() const { return _output ? _output->root : nullptr; }

  [[nodiscard]] static bool isElement(const GumboNode* n) {
    return n && (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE);
  }
  [[nodiscard]] static bool isText(const GumboNode* n) {
    return n && (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA);
  }
  [[nodiscard]] static GumboTag tag(const GumboNode* n) { return isElement(n) ? n->v.element.tag : GUMBO_TAG_UNKNOWN; }
  // The lower-case element name ("" for other nodes).
  [[nodiscard]] static QString name(const GumboNode* n) {
    if (!isElement(n)) return {};
    if (n->v.element.tag != GUMBO_TAG_UNKNOWN) return QString::fromUtf8(gumbo_normalized_tagname(n->v.element.tag));
    GumboStringPiece piece = n->v.element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, int(piece.length)).toLower();
  }
  [[nodiscard]] static QString text(const GumboNode* n) { return isText(n) ? QString::fromUtf8(n->v.text.text) : QString(); }
  [[nodiscard]] static QString attribute(const GumboNode* n, const char* attr, bool* present = nullptr) {
    const GumboAttribute* a = isElement(n) ? gumbo_get_attribute(&n->v.element.attributes, attr) : nullptr;
    if (present) *present = a != nullptr;
    return a ? QString::fromUtf8(a->value) : QString();
  }
  [[nodiscard]] static const GumboVector* children(const GumboNode* n) {
    if (isElement(n)) return &n->v.element.children;
    if (n && n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
    return nullptr;
  }
  static void forEachChild(const GumboNode* n, const std::function<void(const GumboNode*)>& f) {
    if (const GumboVector* list = children(n))
      for (unsigned i = 0; i < list->length; ++i) f(static_cast<const GumboNode*>(list->data[i]));
  }
  // The concatenated text below the node.
  [[nodiscard]] static QString textContent(const GumboNode* n);
  // Every element with the tag below the node, in document order.
  static void collect(const GumboNode* n, GumboTag wanted, QList<const GumboNode*>& out);

 private:
  // Every block the parser allocates, linked, so that the tree is freed in one
  // sweep: the parser's own release walks the tree recursively.
  struct Block {
    Block* previous;
    Block* next;
  };
  static void* allocate(void* userdata, size_t size);
  static void release(void* userdata, void* pointer);
  void flattenPastTheDepth();

  QByteArray _utf8;
  GumboOutput* _output = nullptr;
  Block _blocks{&_blocks, &_blocks};
  // Child lists of the elements at the depth that were flattened.
  std::vector<std::unique_ptr<void*[]>> _flatChildren;
};
