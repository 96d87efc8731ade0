#pragma once

#include "common/tag_match_mode.h"

#include <QString>
#include <QStringList>

#include <optional>

// A value for TodoFilter::copyWith: absent (leave as is), a value, or an explicit none.
template <class T>
struct TodoFilterChange {
  bool given = false;
  std::optional<T> value;
  TodoFilterChange() = default;
  TodoFilterChange(T v) : given(true), value(std::move(v)) {}  // NOLINT: a change to a value
  TodoFilterChange(std::nullopt_t) : given(true) {}            // NOLINT: a change to none
};

// What the to-do tab shows: a view ("all", "today", "plan", "star",
// "completed", "inbox"), optionally one list and a set of tags matched all
// or any. A value: changes make a new filter through `copyWith`.
class TodoFilter final {
 public:
  TodoFilter(QString id, std::optional<QString> listId, QStringList tagIds, TagMatchMode tagMatchMode);

  [[nodiscard]] const QString& id() const { return _id; }
  [[nodiscard]] const std::optional<QString>& listId() const { return _listId; }
  [[nodiscard]] const QStringList& tagIds() const { return _tagIds; }
  [[nodiscard]] TagMatchMode tagMatchMode() const { return _tagMatchMode; }

  [[nodiscard]] TodoFilter copyWith(TodoFilterChange<QString> listId = {}, TodoFilterChange<QStringList> tagIds = {},
                                    std::optional<TagMatchMode> tagMatchMode = std::nullopt) const;
  // An empty selection passes everything; `all` needs every selected tag, `any` one of them.
  [[nodiscard]] bool matchesSelectedTags(const QStringList& todoTagIds) const;

  // "star|L:inbox|T:a,b": the view cache's written form (the match mode is not part of it).
  [[nodiscard]] QString serialize() const;

  // Empty strings and repeats dropped, first occurrences kept in place.
  [[nodiscard]] static QStringList normalizeTagIds(const QStringList& ids);
  // Content equality (the filter itself has none).
  [[nodiscard]] static bool isSameFilter(const TodoFilter& a, const TodoFilter& b);

  // The view cache read back: the current form, or the legacy "kind/value"
  // form. None when the text reads as nothing (the filter stays as it was).
  struct Restored {
    QString id;
    std::optional<QString> listId;
    QStringList tagIds;
  };
  [[nodiscard]] static std::optional<Restored> parseViewCache(const QString& text);

 private:
  QString _id;
  std::optional<QString> _listId;
  QStringList _tagIds;
  TagMatchMode _tagMatchMode;
};

// The title of a view: "今天", "计划", "星标", "全部", "已完成", "收集箱", else "待办".
[[nodiscard]] QString todoViewTitle(const QString& viewId);
