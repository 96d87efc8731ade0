#include "utils/json.h"

#include "utils/json_text_writer.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <vector>

namespace json {

namespace {

// Calls `visit(c, i)` for each character of `text` from `from` on that is
// outside its strings (an opening quote included), until `visit` answers false.
template <class Visit>
void forEachOutsideStrings(std::string_view text, size_t from, Visit visit) {
  bool inString = false;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    if (!visit(c, i)) return;
  }
}

// The deepest nesting of arrays and objects in `text`, stopping once past
// `limit`; brackets inside strings do not count.
int nestingDepth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  forEachOutsideStrings(text, 0, [&](char c, size_t) {
    if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if ((c == ']' || c == '}') && depth > 0) --depth;
    return deepest <= limit;
  });
  return deepest;
}

// A text at least this long whose value is an object has the elements of its
// long arrays (a first pull's reply holds tens of thousands of rows) parsed in
// stretches of about `kStretchBytes`, on this thread and the pool's free ones.
constexpr size_t kSplitTextBytes = 256 * 1024;
constexpr size_t kStretchBytes = 128 * 1024;

// One long array that is a member of the text's object: its member index and
// where each of its elements starts and ends (commas and brackets excluded).
struct LongArray {
  qsizetype member = 0;
  size_t open = 0;   // the '['
  size_t close = 0;  // the ']'
  std::vector<std::pair<size_t, size_t>> elements;
};

// The object's members that are arrays of at least `kStretchBytes`, in text
// order; empty when the text is no object or does not scan as one.
std::vector<LongArray> longMemberArrays(std::string_view text, qsizetype* members) {
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r'))
    ++start;
  if (start == text.size() || text[start] != '{') return {};
  std::vector<LongArray> out;
  int depth = 0;
  bool inArray = false;  // inside a member's array (depth 2)
  bool scanned = true;
  size_t elementStart = 0;
  qsizetype commas = 0;
  LongArray current;
  forEachOutsideStrings(text, start, [&](char c, size_t i) {
    switch (c) {
      case '[':
      case '{':
        if (++depth == 2 && c == '[') {
          inArray = true;
          current = LongArray{commas, i, i, {}};
          elementStart = i + 1;
        }
        break;
      case ',':
        if (depth == 1) ++commas;
        else if (depth == 2 && inArray) {
          current.elements.emplace_back(elementStart, i);
          elementStart = i + 1;
        }
        break;
      case ']':
      case '}':
        if (depth == 0) return scanned = false;
        if (depth == 2 && inArray) {
          inArray = false;
          current.close = i;
          current.elements.emplace_back(elementStart, i);
          if (current.close - current.open >= kStretchBytes) out.push_back(std::move(current));
        }
        --depth;
        break;
      default: break;
    }
    return true;
  });
  if (!scanned) return {};
  *members = commas + 1;
  return out;
}

// `text`'s value read with the long arrays' elements parsed on the pool; none
// when anything does not read (the caller then parses the text whole, which
// answers the same value or says why it is not JSON).
std::optional<Json> parseInStretches(std::string_view text) {
  qsizetype members = 0;
  std::vector<LongArray> arrays = longMemberArrays(text, &members);
  if (arrays.empty()) return std::nullopt;
  // The object without the long arrays' elements.
  std::string skeleton;
  size_t from = 0;
  for (const LongArray& a : arrays) {
    skeleton.append(text.substr(from, a.open + 1 - from));
    from = a.close;
  }
  skeleton.append(text.substr(from));
  Json value = Json::parse(skeleton.begin(), skeleton.end(), nullptr, /*allow_exceptions=*/false);
  // (A repeated key leaves fewer members than the text names.)
  if (value.is_discarded() || !value.is_object() || qsizetype(value.size()) != members) return std::nullopt;
  // Runs of whole elements, each read as one array.
  struct Stretch {
    std::string_view text;
    size_t count = 0;
    Json read;
  };
  std::vector<Stretch> stretches;
  std::vector<std::pair<size_t, size_t>> ofArray;  // each array's first stretch and count
  for (const LongArray& a : arrays) {
    const size_t first = stretches.size();
    for (size_t e = 0; e < a.elements.size();) {
      size_t last = e;
      while (last + 1 < a.elements.size() && a.elements[last + 1].second - a.elements[e].first < kStretchBytes) ++last;
      const size_t begin = a.elements[e].first;
      stretches.push_back({text.substr(begin, a.elements[last].second - begin), last - e + 1, {}});
      e = last + 1;
    }
    ofArray.emplace_back(first, stretches.size() - first);
  }
  // This thread and the pool's free threads take the stretches one by one; it
  // waits only for helpers that started (none waits for a busy pool).
  std::atomic<size_t> next{0};
  const auto readStretches = [&stretches, &next] {
    for (size_t k; (k = next.fetch_add(1)) < stretches.size();) {
      Stretch& s = stretches[k];
      std::string wrapped;
      wrapped.reserve(s.text.size() + 2);
      wrapped += '[';
      wrapped.append(s.text);
      wrapped += ']';
      s.read = Json::parse(wrapped.begin(), wrapped.end(), nullptr, /*allow_exceptions=*/false);
    }
  };
  QSemaphore finished;
  int helpers = 0;
  QThreadPool* pool = QThreadPool::globalInstance();
  while (helpers + 1 < int(stretches.size()) && helpers + 1 < pool->maxThreadCount() &&
         pool->tryStart([&readStretches, &finished] {
           readStretches();
           finished.release();
         }))
    ++helpers;
  readStretches();
  finished.acquire(helpers);
  for (size_t k = 0; k < arrays.size(); ++k) {
    Json& target = (value.get_ref<Json::object_t&>().begin() + arrays[k].member)->second;
    if (!target.is_array() || !target.empty()) return std::nullopt;
    auto& elements = target.get_ref<Json::array_t&>();
    elements.reserve(arrays[k].elements.size());
    for (size_t s = ofArray[k].first; s < ofArray[k].first + ofArray[k].second; ++s) {
      Stretch& stretch = stretches[s];
      if (stretch.read.is_discarded() || !stretch.read.is_array() || stretch.read.size() != stretch.count)
        return std::nullopt;
      for (Json& element : stretch.read) elements.push_back(std::move(element));
    }
  }
  return value;
}

}  // namespace

std::optional<Json> parse(std::string_view text, QString* error, const ParseLimits& limits) {
  const auto refuse = [error](QString why) -> std::optional<Json> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (qsizetype(text.size()) > limits.maxBytes)
    return refuse(QStringLiteral("JSON text of %1 bytes exceeds the limit of %2").arg(text.size()).arg(limits.maxBytes));
  if (nestingDepth(text, limits.maxDepth) > limits.maxDepth)
    return refuse(QStringLiteral("JSON nested deeper than %1 levels").arg(limits.maxDepth));
  if (text.size() >= kSplitTextBytes) {
    if (std::optional<Json> value = parseInStretches(text)) {
      if (error) error->clear();
      return value;
    }
  }
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return refuse(QStringLiteral("malformed JSON"));
  if (error) error->clear();
  return value;
}

std::optional<Json> parse(const QByteArray& text, QString* error, const ParseLimits& limits) {
  return parse(std::string_view(text.constData(), size_t(text.size())), error, limits);
}

std::optional<Json> parse(const QString& text, QString* error, const ParseLimits& limits) {
  return parse(text.toUtf8(), error, limits);
}

QString dump(const Json& value) { return QString::fromUtf8(dumpBytes(value)); }

namespace {

// What value.dump(-1, ' ', false, replace) writes, without the library's
// serializer walking every string byte by byte through its UTF-8 decoder:
// replies and stored documents hold thousands of texts. Numbers with a
// fraction and the rare other kinds are written by the library itself.
void appendCompact(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      char digits[24];
      const auto end = value.is_number_unsigned()
                           ? std::to_chars(digits, digits + sizeof digits, value.get<Json::number_unsigned_t>()).ptr
                           : std::to_chars(digits, digits + sizeof digits, value.get<Json::number_integer_t>()).ptr;
      out.append(digits, end);
      return;
    }
    case Json::value_t::string:
      JsonTextWriter::appendString(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        appendCompact(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        JsonTextWriter::appendName(out, it.key(), !first);
        first = false;
        appendCompact(out, it.value());
      }
      out += '}';
      return;
    }
    default:
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
  }
}

}  // namespace

QByteArray dumpBytes(const Json& value) {
  std::string s;
  appendCompact(s, value);
  return QByteArray(s.data(), qsizetype(s.size()));
}

void dumpInto(std::string& out, const Json& value) { appendCompact(out, value); }

QString getString(const Json& obj, const char* key, const QString& fallback) {
  return optString(obj, key).value_or(fallback);
}

std::optional<QString> optString(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> optInt(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<qint64>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (std::isfinite(d) && d == std::trunc(d)) return qint64(d);
  }
  return std::nullopt;
}

std::optional<double> optNumber(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<bool> optBool(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

QStringList toStringList(const Json& list) {
  QStringList out;
  if (!list.is_array()) return out;
  for (const auto& item : list)
    if (item.is_string()) out << QString::fromStdString(item.get<std::string>());
  return out;
}

Json fromStringList(const QStringList& list) {
  Json out = Json::array();
  for (const auto& s : list) out.push_back(s.toStdString());
  return out;
}

}  // namespace json
