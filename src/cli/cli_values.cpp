// Reading and writing the values of replies.

#include "cli/cli.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>
#include <cmath>
#include <cstdlib>

namespace cli {

namespace {

// The shortest decimal digits that read back to `d` (d finite, not zero) and
// the power of ten of the first digit.
struct Shortest {
  std::string digits;
  int exponent = 0;
};
Shortest shortest(double d) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), std::fabs(d), std::chars_format::scientific);
  const std::string text(buffer, result.ptr);
  const auto e = text.find('e');
  Shortest s;
  for (char c : text.substr(0, e))
    if (c != '.') s.digits += c;
  s.exponent = std::atoi(text.c_str() + e + 1);
  return s;
}

std::string exponentForm(const Shortest& s, bool negative, int minExponentDigits) {
  std::string out = negative ? "-" : "";
  out += s.digits[0];
  if (s.digits.size() > 1) out += "." + s.digits.substr(1);
  out += s.exponent < 0 ? "e-" : "e+";
  std::string digits = std::to_string(std::abs(s.exponent));
  while (int(digits.size()) < minExponentDigits) digits = "0" + digits;
  return out + digits;
}

std::string positional(const Shortest& s, bool negative) {
  std::string out = negative ? "-" : "";
  const int n = s.exponent + 1;  // digits before the point
  const int k = int(s.digits.size());
  if (n <= 0) return out + "0." + std::string(size_t(-n), '0') + s.digits;
  if (n >= k) return out + s.digits + std::string(size_t(n - k), '0');
  return out + s.digits.substr(0, size_t(n)) + "." + s.digits.substr(size_t(n));
}

// %v of a double: the exponent form below 1e-4 and from 1e6 (some text of ours
// depends on it: one million prints as 1e+06).
std::string goFloat(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  if (d == 0) return std::signbit(d) ? "-0" : "0";
  const Shortest s = shortest(d);
  if (s.exponent < -4 || s.exponent >= 6) return exponentForm(s, d < 0, 2);
  return positional(s, d < 0);
}

// How ECMAScript writes a number.
std::string ecmaNumber(double d) {
  if (!std::isfinite(d)) return "null";
  if (d == 0) return "0";
  const Shortest s = shortest(d);
  if (s.exponent < -6 || s.exponent >= 21) return exponentForm(s, d < 0, 1);
  return positional(s, d < 0);
}

void escapeInto(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
          out += buffer;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

std::string numberText(const Json& v, bool ecma) {
  if (v.is_number_float()) return ecma ? ecmaNumber(v.get<double>()) : goFloat(v.get<double>());
  return v.dump();  // integers computed by the tool itself
}

void pretty(std::string& out, const Json& v, int indent) {
  const std::string pad(size_t(indent) * 2, ' ');
  if (v.is_object()) {
    if (v.empty()) {
      out += "{}";
      return;
    }
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    out += "{\n";
    for (size_t i = 0; i < keys.size(); ++i) {
      out += pad + "  ";
      escapeInto(out, keys[i]);
      out += ": ";
      pretty(out, v.at(keys[i]), indent + 1);
      out += i + 1 < keys.size() ? ",\n" : "\n";
    }
    out += pad + "}";
  } else if (v.is_array()) {
    if (v.empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    for (size_t i = 0; i < v.size(); ++i) {
      out += pad + "  ";
      pretty(out, v[i], indent + 1);
      out += i + 1 < v.size() ? ",\n" : "\n";
    }
    out += pad + "]";
  } else if (v.is_string()) {
    escapeInto(out, v.get<std::string>());
  } else if (v.is_number()) {
    out += numberText(v, true);
  } else {
    out += v.dump();  // true, false, null
  }
}

}  // namespace

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

QString plainForm(const Json* v) {
  if (!v || v->is_null()) return QStringLiteral("<nil>");
  if (v->is_string()) return QString::fromStdString(v->get<std::string>());
  if (v->is_boolean()) return v->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (v->is_number()) return QString::fromStdString(numberText(*v, false));
  QStringList parts;
  if (v->is_array()) {
    for (const Json& e : *v) parts << plainForm(&e);
    return u'[' + parts.join(u' ') + u']';
  }
  std::vector<std::string> keys;
  for (auto it = v->begin(); it != v->end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys) parts << QString::fromStdString(key) + u':' + plainForm(&v->at(key));
  return QStringLiteral("map[") + parts.join(u' ') + u']';
}

QString strVal(const Json* v) {
  if (!v || v->is_null()) return {};
  if (v->is_string()) return QString::fromStdString(v->get<std::string>());
  return plainForm(v);
}

qint64 intVal(const Json* v) {
  if (!v) return 0;
  if (v->is_number_integer()) return v->get<qint64>();
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (!std::isfinite(d)) return 0;
    return qint64(std::clamp(std::trunc(d), -9.2e18, 9.2e18));
  }
  if (v->is_string()) return QString::fromStdString(v->get<std::string>()).toLongLong();
  return 0;
}

bool boolVal(const Json* v) {
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) return *v == "true" || *v == "1";
  return false;
}

QString strOr(const QString& text, const QString& fallback) { return text.isEmpty() ? fallback : text; }

bool isFailure(const Json& reply) {
  if (const Json* error = member(reply, "error"); error && !strVal(error).isEmpty()) return true;
  const Json* success = member(reply, "success");
  if (!success) return false;
  if (success->is_null()) return true;
  if (success->is_boolean()) return !success->get<bool>();
  if (success->is_number()) return success->get<double>() == 0;
  if (success->is_string()) return !(*success == "true" || *success == "1");
  return true;
}

QString errorMessage(const Json& reply) { return strOr(strVal(member(reply, "error")), QStringLiteral("操作失败")); }

QByteArray prettyJson(const Json& value) {
  std::string out;
  pretty(out, value, 0);
  out += '\n';
  return QByteArray(out.data(), qsizetype(out.size()));
}

Json numbersAsDoubles(Json value) {
  if (value.is_number()) return Json(value.get<double>());
  if (value.is_structured())
    for (auto& element : value) element = numbersAsDoubles(std::move(element));
  return value;
}

}  // namespace cli
