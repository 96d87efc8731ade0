#include "capture/ocr_text_layout.h"

#include "capture/recognition_client.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

struct OcrFragment {
  QString words;
  double left = 0;
  double top = 0;
  double bottom = 0;
};

struct OcrLine {
  QList<OcrFragment> items;
  double top = 0;
  double bottom = 0;
};

double numberAt(const Json& map, const char* key) {
  if (!map.is_object()) return 0;
  const auto it = map.find(key);
  return it != map.end() && it->is_number() ? it->get<double>() : 0;
}

}  // namespace

OcrTextLayout::Lines OcrTextLayout::rebuild(const Json& wordsResult) {
  QList<OcrFragment> fragments;
  if (wordsResult.is_array()) {
    for (const Json& entry : wordsResult) {
      if (!entry.is_object()) continue;
      const QString words = RecognitionClient::valueText(entry.contains("words") ? entry["words"] : Json()).trimmed();
      if (words.isEmpty()) continue;
      const Json location = entry.contains("location") ? entry["location"] : Json::object();
      const double top = numberAt(location, "top");
      fragments.append({words, numberAt(location, "left"), top, top + numberAt(location, "height")});
    }
  }
  std::stable_sort(fragments.begin(), fragments.end(),
                   [](const OcrFragment& a, const OcrFragment& b) { return a.top < b.top; });
  QList<OcrLine> lines;
  for (const OcrFragment& fragment : fragments) {
    const double height = fragment.bottom - fragment.top;
    const double centre = (fragment.top + fragment.bottom) / 2;
    qsizetype best = -1;
    double bestDistance = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const OcrLine& line = lines[i];
      const double tolerance = std::max(0.6 * std::min(height, line.bottom - line.top), 10.0);
      if (centre < line.top - tolerance || centre > line.bottom + tolerance) continue;
      const double distance = std::abs(centre - (line.top + line.bottom) / 2);
      if (best < 0 || distance < bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
    if (best < 0) {
      lines.append({{fragment}, fragment.top, fragment.bottom});
      continue;
    }
    OcrLine& line = lines[best];
    line.items.append(fragment);
    line.top = std::min(line.top, fragment.top);
    line.bottom = std::max(line.bottom, fragment.bottom);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const OcrLine& a, const OcrLine& b) { return a.top < b.top; });
  QString text;
  for (OcrLine& line : lines) {
    std::stable_sort(line.items.begin(), line.items.end(),
                     [](const OcrFragment& a, const OcrFragment& b) { return a.left < b.left; });
    QStringList words;
    for (const OcrFragment& item : line.items) words.append(item.words);
    if (words.isEmpty()) continue;
    text += words.join(QLatin1Char(' ')) + QLatin1Char('\n');
  }
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  return {text, int(fragments.size())};
}
