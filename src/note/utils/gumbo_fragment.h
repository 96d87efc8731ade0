#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <gumbo.h>

#include <functional>

// An HTML body fragment parsed by the HTML5 parser; the tree lives as long as
// this object. Element names are tags, texts come decoded.
class GumboFragment final {
 public:
  explicit GumboFragment(const QString& html) : _utf8(html.toUtf8()) {
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    _output = gumbo_parse_with_options(&options, _utf8.constData(), size_t(_utf8.size()));
  }
  ~GumboFragment() {
    if (_output) gumbo_destroy_output(&kGumboDefaultOptions, _output);
  }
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
  [[nodiscard]] static QString textContent(const GumboNode* n) {
    if (isText(n)) return text(n);
    QString out;
    forEachChild(n, [&](const GumboNode* c) { out += textContent(c); });
    return out;
  }
  // Every element with the tag below the node, in document order.
  static void collect(const GumboNode* n, GumboTag wanted, QList<const GumboNode*>& out) {
    forEachChild(n, [&](const GumboNode* c) {
      if (tag(c) == wanted) out << c;
      if (isElement(c)) collect(c, wanted, out);
    });
  }

 private:
  QByteArray _utf8;
  GumboOutput* _output = nullptr;
};
