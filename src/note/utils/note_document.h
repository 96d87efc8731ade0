#pragma once

#include "utils/json.h"

#include <QList>
#include <QString>

// One insert of the editor document: a text, or an embed map such as
// {"image": source}, with an attributes map (empty: none).
struct NoteDeltaOp {
  QString text;
  Json embed;  // null for a text insert
  Json attributes = Json::object();

  [[nodiscard]] bool isEmbed() const { return !embed.is_null(); }
  // The embed's text form for line-end tests (an embed is never a newline).
  [[nodiscard]] QString dataText() const { return isEmbed() ? QString::fromStdString(embed.dump()) : text; }
  bool operator==(const NoteDeltaOp& other) const = default;
};

// The editor's document: a list of inserts ending with a newline. Appending
// a text next to a text with equal attributes merges the two, as the editor's
// own document model does. Its JSON form is the operation list
// [{"insert": …, "attributes": {…}}], attribute order kept.
class NoteDocument final {
 public:
  NoteDocument() = default;

  void insert(const QString& text, const Json& attributes = Json::object());
  void insertEmbed(const Json& embed, const Json& attributes = Json::object());
  void push(const NoteDeltaOp& op);

  [[nodiscard]] const QList<NoteDeltaOp>& ops() const { return _ops; }
  [[nodiscard]] bool isEmpty() const { return _ops.isEmpty(); }
  // Appends a plain "\n" when the document is empty or does not end with one.
  void ensureFinalNewline();

  [[nodiscard]] Json toJson() const;
  // Inserts only; retain and delete operations and malformed entries are skipped.
  [[nodiscard]] static NoteDocument fromJson(const Json& operations);

  bool operator==(const NoteDocument& other) const = default;

 private:
  QList<NoteDeltaOp> _ops;
};
