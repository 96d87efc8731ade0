#include "net/sse_reader.h"

namespace net {

SseReader::Step SseReader::feed(QByteArrayView bytes) {
  Step step;
  QString text = _utf8.decode(bytes);
  if (!_bomChecked && !text.isEmpty()) {
    _bomChecked = true;
    if (text.front() == QChar(0xFEFF)) text.remove(0, 1);
  }
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\n') && _afterCr && i == 0 && _line.isEmpty()) {
      // The LF of a CRLF split between two pieces.
      _afterCr = false;
      start = 1;
      continue;
    }
    if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
    _line += QStringView(text).mid(start, i - start);
    line(_line, step);
    _line.clear();
    if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
    _afterCr = c == QLatin1Char('\r') && i + 1 == text.size();
    start = i + 1;
  }
  if (start < text.size()) {
    _line += QStringView(text).mid(start);
    _afterCr = false;
  }
  return step;
}

void SseReader::finish() {
  _line.clear();
  _afterCr = false;
  _type.clear();
  _data.clear();
  _dataSeen = false;
}

void SseReader::line(QStringView text, Step& step) {
  if (text.isEmpty()) {
    if (_dataSeen) {
      SseEvent event;
      if (!_type.isEmpty()) event.type = _type;
      event.data = _data;
      event.id = _lastId;
      step.events.append(std::move(event));
    }
    _type.clear();
    _data.clear();
    _dataSeen = false;
    return;
  }
  if (text.front() == QLatin1Char(':')) {
    ++step.comments;
    return;
  }
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  const QStringView field = colon < 0 ? text : text.left(colon);
  QStringView value = colon < 0 ? QStringView() : text.mid(colon + 1);
  if (value.startsWith(QLatin1Char(' '))) value = value.mid(1);
  if (field == QLatin1String("data")) {
    if (_dataSeen) _data += QLatin1Char('\n');
    _data += value;
    _dataSeen = true;
  } else if (field == QLatin1String("event")) {
    _type = value.toString();
  } else if (field == QLatin1String("id")) {
    if (!value.contains(QChar(0))) _lastId = value.toString();
  } else if (field == QLatin1String("retry")) {
    bool ok = false;
    const int ms = value.toInt(&ok);
    if (ok && ms >= 0) _retryMs = ms;
  }
}

}  // namespace net
