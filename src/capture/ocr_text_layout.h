#pragma once

#include "utils/json.h"

#include <QString>

// Rebuilds lines of text from the positioned fragments of a general-recognition
// reply: fragments whose vertical centres fall within a line's band join it,
// lines read top to bottom and fragments left to right.
class OcrTextLayout final {
 public:
  struct Lines {
    QString text;         // the lines, one "\n" after each, trailing white space removed
    int fragmentCount = 0;  // fragments with words; 0: the reply held no text at all
  };
  // `wordsResult` is the reply's "words_result" list.
  [[nodiscard]] static Lines rebuild(const Json& wordsResult);
};
