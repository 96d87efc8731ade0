#include "note/utils/note_html_helpers.h"

#include <QSet>
#include <QUrl>

#include "note/utils/gumbo_fragment.h"

#include <functional>
#include <memory>

namespace {

QString gumboAttribute(const GumboNode* element, const char* name, bool* present = nullptr) {
  const GumboAttribute* a = gumbo_get_attribute(&element->v.element.attributes, name);
  if (present) *present = a != nullptr;
  return a ? QString::fromUtf8(a->value) : QString();
}

void noteVisitImages(const GumboNode* node, const std::function<void(const GumboNode*)>& visit) {
  if (!node || node->type != GUMBO_NODE_ELEMENT) return;
  if (node->v.element.tag == GUMBO_TAG_IMG) visit(node);
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) noteVisitImages(static_cast<const GumboNode*>(children.data[i]), visit);
}

bool isNotePlainTextBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
    case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_LI:
      return true;
    default:
      return false;
  }
}

struct NotePlainTextWriter {
  QString out;
  bool atLineStart = true;

  void walk(const GumboNode* node) {
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        const QString text = QString::fromUtf8(node->v.text.text);
        if (text.isEmpty()) return;
        out += text;
        atLineStart = text.endsWith(u'\n');
        return;
      }
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        element(node);
        return;
      case GUMBO_NODE_DOCUMENT:
        children(node->v.document.children);
        return;
      default:
        return;  // comments
    }
  }

  void children(const GumboVector& list) {
    for (unsigned i = 0; i < list.length; ++i) walk(static_cast<const GumboNode*>(list.data[i]));
  }

  void element(const GumboNode* node) {
    const GumboTag tag = node->v.element.tag;
    if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) return;
    if (tag == GUMBO_TAG_IMG) {
      if (NoteImages::networkSource(gumboAttribute(node, "src"))) {
        out += QStringLiteral("[图片]");
        atLineStart = false;
      }
      return;
    }
    if (tag == GUMBO_TAG_BR) {
      out += u'\n';
      atLineStart = true;
      return;
    }
    if (!isNotePlainTextBlock(tag)) {
      children(node->v.element.children);
      return;
    }
    if (!atLineStart) {
      out += u'\n';
      atLineStart = true;
    }
    const qsizetype before = out.size();
    children(node->v.element.children);
    const bool wrote = out.size() != before;
    if (!(wrote && atLineStart)) {
      out += u'\n';
      atLineStart = true;
    }
  }
};

}  // namespace

QString RichEdit2HTMLHandler::extractPlainTextFromHTML(const QString& html) {
  if (html.isEmpty()) return {};
  // Markup-free text (most titles and many bodies) needs no parser.
  // (The parser turns "\r\n" into "\n" and drops NUL, so those take the parser.)
  if (!html.contains(u'<') && !html.contains(u'&') && !html.contains(u'\r') && !html.contains(QChar(0))) return html;
  GumboFragment fragment(html);
  NotePlainTextWriter writer;
  if (const GumboNode* root = fragment.root()) writer.walk(root);
  return writer.out;
}

std::optional<QString> NoteImages::networkSource(const QString& value) {
  const QString text = value.trimmed();
  if (text.isEmpty() || text.size() > 32768) return std::nullopt;
  for (const QChar c : text) {
    if (c.isSpace() || c.unicode() < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'\\') return std::nullopt;
  }
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
  if (url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
  return text;
}

QStringList NoteImages::sources(const QString& html) {
  QStringList out;
  if (html.isEmpty()) return out;
  GumboFragment fragment(html);
  QSet<QString> seen;
  noteVisitImages(fragment.root(), [&](const GumboNode* img) {
    const auto source = networkSource(gumboAttribute(img, "src"));
    if (source && !seen.contains(*source)) {
      seen.insert(*source);
      out << *source;
    }
  });
  return out;
}

bool NoteImages::hasUnsupportedImages(const QString& html) {
  if (html.isEmpty()) return false;
  GumboFragment fragment(html);
  bool unsupported = false;
  noteVisitImages(fragment.root(), [&](const GumboNode* img) {
    bool present = false;
    const QString src = gumboAttribute(img, "src", &present);
    if (!present || !networkSource(src)) unsupported = true;
  });
  return unsupported;
}

QString NoteImages::escape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QStringLiteral("&amp;"); break;
      case '<': out += QStringLiteral("&lt;"); break;
      case '>': out += QStringLiteral("&gt;"); break;
      case '"': out += QStringLiteral("&quot;"); break;
      case '\'': out += QStringLiteral("&#39;"); break;
      case '/': out += QStringLiteral("&#47;"); break;
      default: out += c;
    }
  }
  return out;
}

QString NoteImages::imageHtml(const QString& source, const QString& alt) {
  return QStringLiteral("<img src=\"") + escape(source) + QStringLiteral("\" alt=\"") + escape(alt) +
         QStringLiteral("\">");
}
