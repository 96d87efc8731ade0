#include "note/utils/note_nesting.h"

#include <gumbo.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace note_nesting {
namespace {

bool isVoid(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_BR:
    case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_FRAME: case GUMBO_TAG_HR: case GUMBO_TAG_IMG:
    case GUMBO_TAG_IMAGE: case GUMBO_TAG_INPUT: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
    // Merged into the one html, head or body element the parser keeps.
    case GUMBO_TAG_HTML: case GUMBO_TAG_HEAD: case GUMBO_TAG_BODY: case GUMBO_TAG_FRAMESET:
      return true;
    default:
      return false;
  }
}

// Elements whose content is text up to their own end tag.
bool isRawText(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_TITLE: case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME: case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_PLAINTEXT:
      return true;
    default:
      return false;
  }
}

// Where a search for an open element to close stops ("in scope").
bool isScopeMarker(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_APPLET: case GUMBO_TAG_CAPTION: case GUMBO_TAG_HTML: case GUMBO_TAG_TABLE: case GUMBO_TAG_TD:
    case GUMBO_TAG_TH: case GUMBO_TAG_MARQUEE: case GUMBO_TAG_OBJECT: case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_SVG: case GUMBO_TAG_MATH:
      return true;
    default:
      return false;
  }
}

bool isHeading(GumboTag t) { return t >= GUMBO_TAG_H1 && t <= GUMBO_TAG_H6; }

// Start tags that close an open "p".
bool closesParagraph(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_HR:
    case GUMBO_TAG_MAIN: case GUMBO_TAG_MENU: case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_P:
    case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_UL: case GUMBO_TAG_LI: case GUMBO_TAG_DD: case GUMBO_TAG_DT:
    case GUMBO_TAG_XMP: case GUMBO_TAG_PLAINTEXT:
      return true;
    default:
      return isHeading(t);
  }
}

// The elements an end tag of an ordinary inline element cannot reach past.
bool isSpecial(GumboTag t) { return closesParagraph(t) || isScopeMarker(t) || isVoid(t) || isRawText(t) ||
                                    t == GUMBO_TAG_BUTTON || t == GUMBO_TAG_SELECT || t == GUMBO_TAG_TBODY ||
                                    t == GUMBO_TAG_THEAD || t == GUMBO_TAG_TFOOT || t == GUMBO_TAG_TR ||
                                    t == GUMBO_TAG_COLGROUP; }

bool isFormatting(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_A: case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_CODE: case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT: case GUMBO_TAG_I: case GUMBO_TAG_NOBR: case GUMBO_TAG_S: case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG: case GUMBO_TAG_TT: case GUMBO_TAG_U:
      return true;
    default:
      return false;
  }
}

// QChar::isSpace, with the ASCII test written out: the scan asks it of every
// character of every tag.
bool isSpaceChar(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || (c > 127 && QChar::isSpace(c)); }
bool isNameChar(char16_t c) { return c != u'/' && c != u'>' && !isSpaceChar(c); }

struct Open {
  GumboTag tag;
  QString name;  // lower case; kept for the elements the parser has no tag for
  bool kept;
};

class Bounder {
 public:
  explicit Bounder(const QString& html) : _html(html), _text(reinterpret_cast<const char16_t*>(html.utf16())) {}

  QString run() {
    const qsizetype n = _html.size();
    qsizetype i = 0;
    while (i < n) {
      const qsizetype lt = _html.indexOf(u'<', i);
      if (lt < 0 || lt + 1 >= n) break;
      const char16_t next = _text[lt + 1];
      if (next == u'!' || next == u'?') {
        i = skipMarkupDeclaration(lt);
        continue;
      }
      const bool closing = next == u'/';
      const qsizetype nameStart = lt + 1 + (closing ? 1 : 0);
      if (nameStart >= n || !isAsciiLetter(_text[nameStart])) {
        i = lt + 1;  // a "<" that opens no tag is text
        continue;
      }
      qsizetype nameEnd = nameStart;
      while (nameEnd < n && isNameChar(_text[nameEnd])) ++nameEnd;
      const qsizetype tagEnd = endOfTag(nameEnd);
      if (tagEnd < 0) break;  // cut short: the parser drops it
      const QStringView written = QStringView(_html).mid(nameStart, nameEnd - nameStart);
      const GumboTag tag = tagOf(written);
      // The name itself serves only an element the parser has no tag for and a text-only one.
      const QString name = tag == GUMBO_TAG_UNKNOWN || isRawText(tag) ? written.toString().toLower() : QString();
      const bool selfClosing = _text[tagEnd - 2] == u'/';
      i = closing ? endTag(lt, tagEnd, tag, name) : startTag(lt, tagEnd, tag, name, selfClosing);
    }
    if (!_changed) return _html;
    _out += QStringView(_html).mid(_copied);
    return _out;
  }

 private:
  static bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

  // The tag of a name as written (in any case). An ASCII name of the length
  // of a tag's is looked up lower-cased in place; any other by its Latin-1
  // form lower-cased, as every name once was.
  static GumboTag tagOf(QStringView written) {
    char lower[16];
    const qsizetype size = written.size();
    bool ascii = size <= qsizetype(sizeof lower);
    for (qsizetype k = 0; ascii && k < size; ++k) {
      const char16_t c = written[k].unicode();
      ascii = c < 128;
      lower[k] = char(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
    }
    if (ascii) return gumbo_tagn_enum(lower, unsigned(size));
    const QByteArray latin = written.toString().toLower().toLatin1();
    return gumbo_tagn_enum(latin.constData(), unsigned(latin.size()));
  }

  // Past a comment, doctype or processing instruction.
  qsizetype skipMarkupDeclaration(qsizetype lt) const {
    if (QStringView(_html).mid(lt, 4) == QLatin1String("<!--")) {
      const qsizetype end = _html.indexOf(QLatin1String("-->"), lt + 4);
      return end < 0 ? _html.size() : end + 3;
    }
    const qsizetype end = _html.indexOf(u'>', lt);
    return end < 0 ? _html.size() : end + 1;
  }

  // Just past the tag's ">", stepping over quoted attribute values; -1 when none.
  qsizetype endOfTag(qsizetype p) const {
    const qsizetype n = _html.size();
    bool afterEquals = false;
    while (p < n) {
      const char16_t c = _text[p];
      if (c == u'>') return p + 1;
      if (afterEquals && (c == u'"' || c == u'\'')) {
        const qsizetype close = _html.indexOf(c, p + 1);
        if (close < 0) return -1;
        p = close + 1;
        afterEquals = false;
        continue;
      }
      if (c == u'=') afterEquals = true;
      else if (!isSpaceChar(c)) afterEquals = false;
      ++p;
    }
    return -1;
  }

  // The index of the nearest open element `wanted` accepts, searched from
  // the top through at most the depth, stopping where `stops` says; -1: none.
  template <class Wanted, class Stops>
  qsizetype find(Wanted wanted, Stops stops) const {
    const qsizetype bottom = std::max<qsizetype>(0, qsizetype(_open.size()) - maxDepth);
    for (qsizetype k = qsizetype(_open.size()) - 1; k >= bottom; --k) {
      if (wanted(_open[size_t(k)])) return k;
      if (stops(_open[size_t(k)].tag)) return -1;
    }
    return -1;
  }

  void push(Open open) {
    if (open.tag == GUMBO_TAG_P) ++_paragraphs;
    if (open.tag == GUMBO_TAG_SVG || open.tag == GUMBO_TAG_MATH) ++_foreign;
    _open.push_back(std::move(open));
  }
  void pop() {
    if (_open.back().tag == GUMBO_TAG_P) --_paragraphs;
    if (_open.back().tag == GUMBO_TAG_SVG || _open.back().tag == GUMBO_TAG_MATH) --_foreign;
    _open.pop_back();
  }
  // Closes the open element at `k` and every one above it.
  void closeFrom(qsizetype k) {
    if (k < 0) return;
    while (qsizetype(_open.size()) > k) pop();
  }

  // The open elements a start tag closes by the HTML rules.
  void closeImplied(GumboTag tag) {
    const auto is = [](std::initializer_list<GumboTag> tags) {
      return [tags](const Open& o) { return std::find(tags.begin(), tags.end(), o.tag) != tags.end(); };
    };
    const auto within = [](std::initializer_list<GumboTag> extra) {
      return [extra](GumboTag t) { return isScopeMarker(t) || std::find(extra.begin(), extra.end(), t) != extra.end(); };
    };
    if (closesParagraph(tag) && _paragraphs > 0) closeFrom(find(is({GUMBO_TAG_P}), within({GUMBO_TAG_BUTTON})));
    if (isHeading(tag) && !_open.empty() && isHeading(_open.back().tag)) pop();
    const auto tableStops = [](std::initializer_list<GumboTag> extra) {
      return [extra](GumboTag t) {
        return t == GUMBO_TAG_TABLE || t == GUMBO_TAG_HTML || t == GUMBO_TAG_TEMPLATE ||
               std::find(extra.begin(), extra.end(), t) != extra.end();
      };
    };
    const auto listItemStops = [](GumboTag t) {
      return isSpecial(t) && t != GUMBO_TAG_ADDRESS && t != GUMBO_TAG_DIV && t != GUMBO_TAG_P;
    };
    switch (tag) {
      case GUMBO_TAG_LI:
        closeFrom(find(is({GUMBO_TAG_LI}), listItemStops));
        break;
      case GUMBO_TAG_DD: case GUMBO_TAG_DT:
        closeFrom(find(is({GUMBO_TAG_DD, GUMBO_TAG_DT}), listItemStops));
        break;
      // A row closes the row (and its cells) before it, a cell the cell before it,
      // a table section the section before it: up to their table.
      case GUMBO_TAG_TR:
        closeFrom(find(is({GUMBO_TAG_TR}), tableStops({GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT})));
        break;
      case GUMBO_TAG_TD: case GUMBO_TAG_TH:
        closeFrom(find(is({GUMBO_TAG_TD, GUMBO_TAG_TH}), tableStops({GUMBO_TAG_TR})));
        break;
      case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT:
        closeFrom(find(is({GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT}), tableStops({})));
        break;
      case GUMBO_TAG_OPTION:
        if (!_open.empty() && _open.back().tag == GUMBO_TAG_OPTION) pop();
        break;
      case GUMBO_TAG_OPTGROUP:
        closeFrom(find(is({GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP}), [](GumboTag t) { return t != GUMBO_TAG_OPTION; }));
        break;
      case GUMBO_TAG_A: case GUMBO_TAG_NOBR: case GUMBO_TAG_BUTTON: case GUMBO_TAG_SELECT:
        closeFrom(find(is({tag}), within({})));  // these do not nest in themselves
        break;
      default:
        break;
    }
  }

  void dropTag(qsizetype lt, qsizetype tagEnd) {
    _out += QStringView(_html).mid(_copied, lt - _copied);
    _copied = tagEnd;
    _changed = true;
  }

  qsizetype startTag(qsizetype lt, qsizetype tagEnd, GumboTag tag, const QString& name, bool selfClosing) {
    if (isVoid(tag)) return tagEnd;
    if (selfClosing && (_foreign > 0 || tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH)) return tagEnd;
    closeImplied(tag);
    // Text-only elements stay even past the depth: their text is no markup.
    const bool kept = qsizetype(_open.size()) < maxDepth || isRawText(tag);
    if (!kept) dropTag(lt, tagEnd);
    push(Open{tag, tag == GUMBO_TAG_UNKNOWN ? name : QString(), kept});
    if (!isRawText(tag)) return tagEnd;
    if (tag == GUMBO_TAG_PLAINTEXT) return _html.size();
    // On to its own end tag, which the next step reads.
    const QString end = QStringLiteral("</") + name;
    const qsizetype close = _html.indexOf(end, tagEnd, Qt::CaseInsensitive);
    return close < 0 ? _html.size() : close;
  }

  qsizetype endTag(qsizetype lt, qsizetype tagEnd, GumboTag tag, const QString& name) {
    if (tag == GUMBO_TAG_BR) return tagEnd;  // read as a line break
    const auto same = [&](const Open& o) { return o.tag == tag && (tag != GUMBO_TAG_UNKNOWN || o.name == name); };
    qsizetype k = -1;
    if (tag == GUMBO_TAG_P)
      k = find(same, [](GumboTag t) { return isScopeMarker(t) || t == GUMBO_TAG_BUTTON; });
    else if (tag == GUMBO_TAG_LI)
      k = find(same, [](GumboTag t) { return isScopeMarker(t) || t == GUMBO_TAG_OL || t == GUMBO_TAG_UL; });
    else if (isSpecial(tag) || isFormatting(tag))
      k = find(same, [&](GumboTag t) { return isScopeMarker(t) && t != tag; });
    else
      k = find(same, [](GumboTag t) { return isSpecial(t); });
    if (k < 0) return tagEnd;  // nothing to close: the parser ignores it
    if (!_open[size_t(k)].kept) dropTag(lt, tagEnd);
    closeFrom(k);
    return tagEnd;
  }

  const QString& _html;
  const char16_t* const _text;  // its characters
  QString _out;
  qsizetype _copied = 0;
  bool _changed = false;
  int _foreign = 0;     // open svg and math elements
  int _paragraphs = 0;  // open p elements
  std::vector<Open> _open;
};

}  // namespace

QString boundedHtml(const QString& html) {
  // Fewer tags than the depth cannot nest past it.
  if (html.count(u'<') <= maxDepth) return html;
  return Bounder(html).run();
}

}  // namespace note_nesting
