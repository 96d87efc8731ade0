#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// What a tag item is made with besides its name.
struct TagItemOptions {
  std::optional<QString> id;  // the name when absent
  QStringList selectionIds;
  int count = 0;
  bool select = false;
  std::optional<QColor> color;
};

// One tag as a chooser shows it. The name and the selected flag may change while
// it is shown; the id and the selection keys are fixed.
class TagItem final {
 public:
  using Options = TagItemOptions;
  explicit TagItem(QString name, Options options = {});

  QString name;
  int count = 0;
  bool select = false;
  std::optional<QColor> color;

  [[nodiscard]] const QString& id() const { return _id; }
  // The keys under which the tag counts as selected: the id first, each key once.
  [[nodiscard]] const QStringList& selectionIds() const { return _selectionIds; }

 private:
  QString _id;
  QStringList _selectionIds;
};

// Tags are shared between a chooser and its owner: the chooser renames and marks
// the same objects.
using TagItemPtr = std::shared_ptr<TagItem>;
[[nodiscard]] inline TagItemPtr makeTagItem(QString name, TagItem::Options options = {}) {
  return std::make_shared<TagItem>(std::move(name), std::move(options));
}

// Where the chips of a tag grid go for a width.
class TagGridLayout final {
 public:
  // Columns: by the minimum chip width when given (> 0), else 3 above 560 wide
  // and `columns` otherwise; at least 1.
  [[nodiscard]] static int columnCount(double width, std::optional<double> minItemWidth, int columns, double spacing);
  [[nodiscard]] static double chipWidth(double width, int columnCount, double spacing);
};
