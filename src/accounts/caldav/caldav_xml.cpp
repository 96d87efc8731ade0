#include "accounts/caldav/caldav_xml.h"

#include <QXmlStreamReader>

namespace {

void davAppendText(const DavNode& node, QString& out) {
  out += node.ownText;
  for (const DavNode& c : node.children) davAppendText(c, out);
}

void davCollect(const DavNode& node, QStringView local, std::vector<const DavNode*>& out, bool firstOnly) {
  for (const DavNode& c : node.children) {
    if (firstOnly && !out.empty()) return;
    if (c.name == local) out.push_back(&c);
    davCollect(c, local, out, firstOnly);
  }
}

}  // namespace

QString DavNode::text() const {
  if (children.empty()) return ownText;
  QString out;
  davAppendText(*this, out);
  return out;
}

const DavNode* DavNode::child(QStringView local) const {
  for (const DavNode& c : children)
    if (c.name == local) return &c;
  return nullptr;
}

std::vector<const DavNode*> DavNode::childrenNamed(QStringView local) const {
  std::vector<const DavNode*> out;
  for (const DavNode& c : children)
    if (c.name == local) out.push_back(&c);
  return out;
}

const DavNode* DavNode::find(QStringView local) const {
  std::vector<const DavNode*> out;
  davCollect(*this, local, out, true);
  return out.empty() ? nullptr : out.front();
}

std::vector<const DavNode*> DavNode::findAll(QStringView local) const {
  std::vector<const DavNode*> out;
  davCollect(*this, local, out, false);
  return out;
}

std::optional<DavNode> DavNode::parse(const QByteArray& xml, QString* error) {
  QXmlStreamReader reader(xml);
  std::optional<DavNode> root;
  std::vector<DavNode*> open;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      DavNode node;
      node.name = reader.name().toString();
      for (const QXmlStreamAttribute& a : reader.attributes()) node.attributes.insert(a.name().toString(), a.value().toString());
      if (open.empty()) {
        if (root) break;  // a second document element: not well-formed
        root = std::move(node);
        open.push_back(&*root);
      } else {
        DavNode* parent = open.back();
        parent->children.push_back(std::move(node));
        open.push_back(&parent->children.back());
      }
    } else if (reader.isEndElement()) {
      if (!open.empty()) open.pop_back();
    } else if (reader.isCharacters() && !open.empty()) {
      open.back()->ownText += reader.text();
    }
  }
  if (reader.hasError() || !root) {
    if (error) *error = reader.hasError() ? reader.errorString() : QStringLiteral("no document element");
    return std::nullopt;
  }
  return root;
}
