#pragma once

#include <QString>

#include <algorithm>

// Short texts written side by side into heap blocks that they share, each a
// share of its block that spans that text alone: texts made together and kept
// about as long (the ids of a series' occurrences, the texts of a load's
// events) cost one allocation per block instead of one each.
//
// Each text is a text of its own all the same: it ends in a null as any text
// does, a change to it copies it out first while its block is shared, and a
// block lives as long as any text written into it. Not for use from two
// threads at once.
class TextBlocks final {
 public:
  // `unitsPerBlock`: the UTF-16 units of a block, the texts' nulls counted.
  // At least a unit and its null: a QString of no units has no block to share.
  explicit TextBlocks(qsizetype unitsPerBlock) : _unitsPerBlock(std::max<qsizetype>(unitsPerBlock, 2)) {}

  // Where the next text of at most `units` units goes: write it there, then
  // take() it. A text longer than a block gets a block of its own.
  [[nodiscard]] char16_t* room(qsizetype units) {
    if (units + 1 > _roomLeft) {
      const qsizetype size = std::max(_unitsPerBlock, units + 1);
      // The block's own null is the room of its last text's.
      _block = QString(size - 1, Qt::Uninitialized);
      _next = reinterpret_cast<char16_t*>(_block.data());
      _roomLeft = size;
    }
    return _next;
  }

  // The `size` units written at room()'s place, as a text.
  [[nodiscard]] QString take(qsizetype size) {
    char16_t* const begin = _next;
    begin[size] = u'\0';
    _next += size + 1;
    _roomLeft -= size + 1;
    QString::DataPointer part = std::as_const(_block).data_ptr();
    part.setBegin(begin);
    part.size = size;
    return QString(std::move(part));
  }

 private:
  qsizetype _unitsPerBlock;
  // The block being filled (this writer's share of it), where its next text
  // goes and the units left after it.
  QString _block;
  char16_t* _next = nullptr;
  qsizetype _roomLeft = 0;
};
