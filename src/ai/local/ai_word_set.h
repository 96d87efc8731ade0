#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

#include <array>

// A fixed list of words looked for in texts, all in one walk over a text
// instead of one search per word: the guard's words, the holiday names and the
// context's query hints meet texts of thousands of characters. Matching is
// exact, by UTF-16 units, as QString::contains.
class AiWordSet final {
 public:
  using Held = QVarLengthArray<bool, 32>;

  explicit AiWordSet(QStringList words) : _words(std::move(words)) {
    for (const QString& w : std::as_const(_words))
      if (!w.isEmpty()) _firsts[w.front().unicode() & 0xFF] = true;
  }

  [[nodiscard]] const QStringList& words() const { return _words; }

  // held[i]: whether the text contains words()[i] (an empty word is in every text).
  [[nodiscard]] Held heldIn(QStringView text) const {
    Held held(_words.size(), false);
    qsizetype left = 0;
    for (qsizetype i = 0; i < _words.size(); ++i) {
      if (_words[i].isEmpty()) held[i] = true;
      else ++left;
    }
    for (qsizetype at = 0; at < text.size() && left > 0; ++at) {
      const char16_t c = text[at].unicode();
      if (!_firsts[c & 0xFF]) continue;
      const QStringView from = text.sliced(at);
      for (qsizetype i = 0; i < _words.size(); ++i)
        if (!held[i] && !_words[i].isEmpty() && _words[i].front().unicode() == c && from.startsWith(_words[i])) {
          held[i] = true;
          --left;
        }
    }
    return held;
  }

  // The first word, in list order, that the text contains; -1 when none.
  [[nodiscard]] qsizetype firstIn(QStringView text) const {
    const Held held = heldIn(text);
    for (qsizetype i = 0; i < held.size(); ++i)
      if (held[i]) return i;
    return -1;
  }

 private:
  QStringList _words;
  std::array<bool, 256> _firsts{};  // the low bytes of the words' first units
};
