#include "note/utils/note_document.h"

void NoteDocument::insert(const QString& text, const Json& attributes) {
  if (text.isEmpty()) return;
  push(NoteDeltaOp{text, Json(), attributes.is_object() ? attributes : Json::object()});
}

void NoteDocument::insertEmbed(const Json& embed, const Json& attributes) {
  push(NoteDeltaOp{QString(), embed, attributes.is_object() ? attributes : Json::object()});
}

void NoteDocument::push(const NoteDeltaOp& op) {
  if (!op.isEmbed() && op.text.isEmpty()) return;
  if (!op.isEmbed() && !_ops.isEmpty()) {
    NoteDeltaOp& last = _ops.last();
    if (!last.isEmbed() && last.attributes == op.attributes) {
      last.text += op.text;
      return;
    }
  }
  _ops << op;
}

void NoteDocument::ensureFinalNewline() {
  if (_ops.isEmpty() || !_ops.last().dataText().endsWith(u'\n')) insert(QStringLiteral("\n"));
}

Json NoteDocument::toJson() const {
  Json out = Json::array();
  for (const NoteDeltaOp& op : _ops) {
    Json entry(Json::value_t::object);
    entry["insert"] = op.isEmbed() ? op.embed : Json(op.text.toStdString());
    if (!op.attributes.empty()) entry["attributes"] = op.attributes;
    out.push_back(std::move(entry));
  }
  return out;
}

NoteDocument NoteDocument::fromJson(const Json& operations) {
  NoteDocument doc;
  if (!operations.is_array()) return doc;
  for (const Json& entry : operations) {
    if (!entry.is_object()) continue;
    const auto insert = entry.find("insert");
    if (insert == entry.end()) continue;
    const auto attrs = entry.find("attributes");
    const Json attributes = attrs != entry.end() && attrs->is_object() ? *attrs : Json::object();
    if (insert->is_string()) doc.insert(QString::fromStdString(insert->get<std::string>()), attributes);
    else if (insert->is_object()) doc.insertEmbed(*insert, attributes);
  }
  return doc;
}
