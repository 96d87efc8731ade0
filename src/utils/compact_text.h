#pragma once

#include "utils/json.h"

#include <QString>
#include <QStringBuilder>
#include <QStringView>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

// A text one pointer wide, for fields that most items leave empty and few
// read (an event's iCalendar UID, its ETag, its recurrence id): a QString
// costs three words even when empty. The characters sit behind their count
// in one block that copies share (a count, not a copy, for the occurrence
// copies of a series); the text never changes in place, only by assignment.
//
// Reads as a QString where one is asked for (it converts), and compares with
// texts directly.
class CompactText final {
 public:
  CompactText() = default;
  CompactText(QStringView text) : _block(make(text)) {}
  CompactText(const QString& text) : CompactText(QStringView(text)) {}
  CompactText(const char* utf8) : CompactText(QString::fromUtf8(utf8)) {}
  template <class A, class B>
  CompactText(const QStringBuilder<A, B>& text) : CompactText(QString(text)) {}
  CompactText(const CompactText& other) : _block(other._block) {
    if (_block) _block->refs.fetch_add(1, std::memory_order_relaxed);
  }
  CompactText(CompactText&& other) noexcept : _block(std::exchange(other._block, nullptr)) {}
  CompactText& operator=(const CompactText& other) {
    Block* shared = other._block;  // read first: `other` may be this text
    if (shared) shared->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    _block = shared;
    return *this;
  }
  CompactText& operator=(CompactText&& other) noexcept {
    if (this != &other) {
      release();
      _block = std::exchange(other._block, nullptr);
    }
    return *this;
  }
  ~CompactText() { release(); }

  [[nodiscard]] QStringView view() const {
    return _block ? QStringView(_block->chars(), _block->size) : QStringView();
  }
  [[nodiscard]] QString toString() const { return view().toString(); }
  operator QString() const { return toString(); }

  [[nodiscard]] bool isEmpty() const { return _block == nullptr; }
  [[nodiscard]] qsizetype size() const { return _block ? _block->size : 0; }
  void clear() { release(); }
  [[nodiscard]] QString trimmed() const { return view().trimmed().toString(); }
  [[nodiscard]] bool startsWith(const QString& prefix) const { return view().startsWith(prefix); }
  [[nodiscard]] bool endsWith(const QString& suffix) const { return view().endsWith(suffix); }
  [[nodiscard]] std::string toStdString() const { return view().toUtf8().toStdString(); }

  friend bool operator==(const CompactText& a, const CompactText& b) {
    return a._block == b._block || a.view() == b.view();
  }
  friend bool operator==(const CompactText& a, const QString& b) { return a.view() == QStringView(b); }
  friend bool operator==(const CompactText& a, QLatin1String b) { return a.view() == b; }
  friend bool operator==(const CompactText& a, const char* b) { return a.view() == QString::fromUtf8(b); }
  template <class A, class B>
  friend bool operator==(const CompactText& a, const QStringBuilder<A, B>& b) {
    return a.view() == QStringView(QString(b));
  }

 private:
  struct Block {
    std::atomic<int> refs;
    qsizetype size;
    char16_t* chars() { return reinterpret_cast<char16_t*>(this + 1); }
  };

  // No block for an empty text: an empty field costs its pointer alone.
  static Block* make(QStringView text) {
    if (text.isEmpty()) return nullptr;
    void* room = std::malloc(sizeof(Block) + size_t(text.size()) * sizeof(char16_t));
    if (!room) throw std::bad_alloc();
    Block* block = new (room) Block{{1}, text.size()};
    std::memcpy(block->chars(), text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return block;
  }
  void release() {
    if (_block && _block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      _block->~Block();
      std::free(_block);
    }
    _block = nullptr;
  }

  Block* _block = nullptr;
};

inline void to_json(Json& json, const CompactText& text) { json = text.toStdString(); }
inline void PrintTo(const CompactText& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Joins texts as a QString does (`uid + QStringLiteral("_suffix")`).
template <>
struct QConcatenable<CompactText> : private QAbstractConcatenable {
  using type = CompactText;
  using ConvertTo = QString;
  enum { ExactSize = true };
  static qsizetype size(const CompactText& text) { return text.size(); }
  static void appendTo(const CompactText& text, QChar*& out) {
    const QStringView chars = text.view();
    if (!chars.isEmpty()) std::memcpy(static_cast<void*>(out), chars.utf16(), size_t(chars.size()) * sizeof(QChar));
    out += chars.size();
  }
};
