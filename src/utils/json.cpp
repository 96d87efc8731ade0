#include "utils/json.h"

#include "utils/json_text_writer.h"

#include <charconv>
#include <cmath>

namespace json {

namespace {

// The deepest nesting of arrays and objects in `text`, stopping once past
// `limit`; brackets inside strings do not count.
int nestingDepth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return deepest;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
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
