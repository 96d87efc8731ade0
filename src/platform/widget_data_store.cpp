#include "platform/widget_data_store.h"

#include "engine/background.h"
#include "utils/atomic_file.h"
#include "utils/json_text_writer.h"
#include "utils/utf8.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

namespace widget_data_store_detail {

std::string compactText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
// Below, with the reading and the hashing of texts.
std::optional<std::string> plainStringContent(std::string_view literal);
QByteArray textHash(std::string_view text, const std::string& stampMember);

}  // namespace widget_data_store_detail

namespace widget_data_store_detail {

// A string longer than this is left in the file once it is there.
constexpr size_t kLongStringBytes = 64 * 1024;
// The pieces a long string is read from the file in.
constexpr qint64 kFilePieceBytes = 64 * 1024;
// The windows a file read in place is scanned in: a window's pages are let go
// once it is scanned, so a read costs a window, not the file.
constexpr size_t kScanWindowBytes = 1024 * 1024;

}  // namespace widget_data_store_detail

void WidgetDataStore::Content::place(Member member) {
  // Replaced in place, new keys at the end: the order a JSON object keeps.
  for (Member& m : members) {
    if (m.key == member.key) {
      m = std::move(member);
      return;
    }
  }
  members.push_back(std::move(member));
}

bool WidgetDataStore::Content::fileHas(const Member& member, qint64 at, std::string_view piece,
                                       std::string& buffer) const {
  while (!piece.empty()) {
    const auto n = qint64(std::min<size_t>(piece.size(), size_t(widget_data_store_detail::kFilePieceBytes)));
    buffer.resize(size_t(n));
    if (at + n > member.fileLength || !file->seek(member.fileAt + at) || file->read(buffer.data(), n) != n ||
        std::string_view(buffer) != piece.substr(0, size_t(n)))
      return false;
    at += n;
    piece.remove_prefix(size_t(n));
  }
  return true;
}

bool WidgetDataStore::Content::holds(const Member& member, bool isString, const std::string& text) const {
  if (member.isString != isString) return false;
  if (member.text) return *member.text == text;
  // Compared as the file has it: with the literal the text is written as.
  qint64 at = 0;
  bool same = true;
  std::string stored;
  JsonTextWriter::writeString(text, [&](std::string_view piece) {
    same = same && fileHas(member, at, piece, stored);
    at += qint64(piece.size());
  });
  return same && at == member.fileLength;
}

bool WidgetDataStore::Content::copyFromFile(const Member& member, const std::function<void(std::string_view)>& put) const {
  if (!file || !file->seek(member.fileAt)) return false;
  std::string piece;
  for (qint64 at = 0; at < member.fileLength;) {
    const qint64 n = std::min(member.fileLength - at, widget_data_store_detail::kFilePieceBytes);
    piece.resize(size_t(n));
    if (file->read(piece.data(), n) != n) return false;
    put(piece);
    at += n;
  }
  return true;
}

std::optional<std::string> WidgetDataStore::Content::stringContent(const Member& member) const {
  if (member.text) return *member.text;
  std::string literal;
  if (!copyFromFile(member, [&literal](std::string_view piece) { literal.append(piece); })) return std::nullopt;
  if (std::optional<std::string> plain = widget_data_store_detail::plainStringContent(literal)) return plain;
  json::ParseLimits limits;
  limits.maxBytes = std::numeric_limits<qsizetype>::max();
  const std::optional<Json> parsed = json::parse(literal, nullptr, limits);
  if (!parsed || !parsed->is_string()) return std::nullopt;
  return parsed->get<std::string>();
}

bool WidgetDataStore::Content::has(const std::string& key) const {
  return std::any_of(members.begin(), members.end(), [&](const Member& m) { return m.key == key; });
}

bool WidgetDataStore::Content::set(const std::string& key, Json value, const std::string& stampMember) {
  using namespace widget_data_store_detail;
  const bool isString = value.is_string();
  std::string text = isString ? std::move(value.get_ref<std::string&>()) : compactText(value);
  value = nullptr;  // a string's content was moved out; any other value is done with
  for (const Member& m : members) {
    if (m.key != key) continue;
    if (holds(m, isString, text)) return false;
    if (isString && m.isString && !stampMember.empty()) {
      const std::optional<std::string> stored = stringContent(m);
      if (stored && textHash(*stored, stampMember) == textHash(text, stampMember)) return false;
    }
  }
  place(Member{key, std::make_shared<const std::string>(std::move(text)), isString});
  return true;
}

void WidgetDataStore::Content::leaveLongStringsIn(std::shared_ptr<QIODevice> written,
                                                   const std::vector<std::pair<qint64, qint64>>& values) {
  for (size_t i = 0; i < members.size() && i < values.size(); ++i) {
    Member& m = members[i];
    if (!m.isString || (m.text && m.text->size() < widget_data_store_detail::kLongStringBytes)) continue;
    m.text = nullptr;
    m.fileAt = values[i].first;
    m.fileLength = values[i].second - values[i].first;
  }
  file = std::move(written);
}

bool WidgetDataStore::Content::remove(const std::string& key) {
  return std::erase_if(members, [&](const Member& m) { return m.key == key; }) > 0;
}

bool WidgetDataStore::Content::write(QIODevice& out, std::vector<std::pair<qint64, qint64>>* values) const {
  // Small pieces gather in a buffer; a long one goes out as it is.
  constexpr size_t bufferBytes = 64 * 1024;
  std::string buffer;
  buffer.reserve(bufferBytes);
  bool ok = true;
  qint64 sent = 0;
  const auto send = [&](std::string_view bytes) {
    ok = ok && out.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    sent += qint64(bytes.size());
  };
  const auto put = [&](std::string_view piece) {
    if (buffer.size() + piece.size() > bufferBytes) {
      send(buffer);
      buffer.clear();
    }
    if (piece.size() > bufferBytes) send(piece);
    else buffer.append(piece);
  };
  put("{");
  std::string key;
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    key.clear();
    if (i > 0) key.push_back(',');
    JsonTextWriter::appendString(key, m.key);
    key.push_back(':');
    put(key);
    const qint64 start = sent + qint64(buffer.size());
    if (!m.text) {
      ok = copyFromFile(m, put) && ok;
    } else if (m.isString) JsonTextWriter::writeString(*m.text, put);
    else put(*m.text);
    if (values) values->emplace_back(start, sent + qint64(buffer.size()));
  }
  put("}");
  send(buffer);
  return ok;
}

namespace widget_data_store_detail {

size_t skipSpace(std::string_view t, size_t i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  return i;
}

// The end of the string that opens at `i`, or npos.
size_t stringEnd(std::string_view t, size_t i) {
  for (size_t j = i + 1; j < t.size(); ++j) {
    if (t[j] == '\\') ++j;
    else if (t[j] == '"') return j + 1;
  }
  return std::string_view::npos;
}

// The end of the value that starts at `i` as far as its brackets and strings
// tell (the value's own parse checks the rest), or npos.
size_t valueEnd(std::string_view t, size_t i) {
  if (i >= t.size()) return std::string_view::npos;
  if (t[i] == '"') return stringEnd(t, i);
  if (t[i] != '{' && t[i] != '[') {
    while (i < t.size() && std::string_view(",}] \t\r\n").find(t[i]) == std::string_view::npos) ++i;
    return i;
  }
  int depth = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '"') {
      i = stringEnd(t, i);
      if (i == std::string_view::npos) return i;
      --i;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The number of escapes in a string literal's inner text when it holds only
// well-formed UTF-8, no control character and no escape but the two-letter
// ones ("\\/" among them only when `slash`); none otherwise.
std::optional<size_t> twoLetterEscapes(std::string_view inner, bool slash) {
  const std::string_view letters = slash ? std::string_view("\"\\/bfnrt") : std::string_view("\"\\bfnrt");
  size_t escapes = 0;
  for (size_t i = 0; i < inner.size(); ++i) {
    const auto c = static_cast<unsigned char>(inner[i]);
    if (c < 0x20) return std::nullopt;
    if (c != '\\') continue;
    if (++i == inner.size() || letters.find(inner[i]) == std::string_view::npos) return std::nullopt;
    ++escapes;
  }
  // An escape stands for one ASCII byte, so the raw bytes are UTF-8 exactly when the content is.
  if (!utf8::isWellFormed(inner)) return std::nullopt;
  return escapes;
}

std::string_view literalInner(std::string_view literal) {
  return literal.size() >= 2 && literal.front() == '"' && literal.back() == '"' ? literal.substr(1, literal.size() - 2)
                                                                               : std::string_view();
}

// The string literal that opens at `i`, read once in windows (`scanned` hears
// where each ends): where it ends (npos when it does not), and whether it is
// the text this store writes for its content (no "\\/", no "\\u"), which can
// be copied instead of written again.
struct LiteralScan {
  size_t end = std::string_view::npos;
  bool writtenForm = false;
};
LiteralScan scanLiteral(std::string_view t, size_t i, const std::function<void(size_t)>& scanned) {
  bool written = true;
  size_t windowFrom = i + 1;
  // A window ends before a character's first byte and never inside an escape,
  // so each is checked on its own as the whole would be.
  const auto endWindow = [&](size_t at) {
    written = written && twoLetterEscapes(t.substr(windowFrom, at - windowFrom), false).has_value();
    windowFrom = at;
    if (scanned) scanned(at);
  };
  for (size_t j = i + 1; j < t.size(); ++j) {
    if (j - windowFrom >= kScanWindowBytes && (static_cast<unsigned char>(t[j]) & 0xC0) != 0x80) endWindow(j);
    if (t[j] == '\\') {
      ++j;
    } else if (t[j] == '"') {
      endWindow(j);
      return {j + 1, written};
    }
  }
  return {};
}

// The content of the string literal `literal` (its quotes included) when it
// holds only well-formed UTF-8, no control character and no escape but the
// two-letter ones, as every text this store writes does: read in two passes to
// a string of its exact size. None otherwise, and the library's parse decides.
// The library's parse of a long string keeps the raw bytes and the decoded
// ones in two growing buffers and then copies the result: five times its size.
std::optional<std::string> plainStringContent(std::string_view literal) {
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
  const std::string_view inner = literalInner(literal);
  const std::optional<size_t> escapes = twoLetterEscapes(inner, true);
  if (!escapes) return std::nullopt;
  std::string content;
  content.resize(inner.size() - *escapes);
  char* out = content.data();
  size_t plainFrom = 0;
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\') continue;
    out = std::copy(inner.data() + plainFrom, inner.data() + i, out);
    switch (inner[++i]) {
      case 'b': *out++ = '\b'; break;
      case 'f': *out++ = '\f'; break;
      case 'n': *out++ = '\n'; break;
      case 'r': *out++ = '\r'; break;
      case 't': *out++ = '\t'; break;
      default: *out++ = inner[i];  // a quote, a backslash or a slash
    }
    plainFrom = i + 1;
  }
  std::copy(inner.data() + plainFrom, inner.data() + inner.size(), out);
  return content;
}

}  // namespace widget_data_store_detail

bool WidgetDataStore::Content::read(std::string_view t, std::shared_ptr<QIODevice> source,
                                    const std::function<void(size_t)>& scanned) {
  using namespace widget_data_store_detail;
  file = std::move(source);
  const json::ParseLimits limits;
  if (qsizetype(t.size()) > limits.maxBytes) return false;
  const json::ParseLimits valueLimits{.maxDepth = limits.maxDepth - 1, .maxBytes = limits.maxBytes};
  size_t i = skipSpace(t, 0);
  if (i >= t.size() || t[i] != '{') return false;
  i = skipSpace(t, i + 1);
  if (i < t.size() && t[i] == '}') return skipSpace(t, i + 1) == t.size();
  while (true) {
    if (i >= t.size() || t[i] != '"') return false;
    const size_t keyEnd = stringEnd(t, i);
    if (keyEnd == std::string_view::npos) return false;
    const std::optional<Json> key = json::parse(t.substr(i, keyEnd - i));
    i = skipSpace(t, keyEnd);
    if (!key || !key->is_string() || i >= t.size() || t[i] != ':') return false;
    const size_t start = skipSpace(t, i + 1);
    const LiteralScan literal = start < t.size() && t[start] == '"' ? scanLiteral(t, start, scanned) : LiteralScan{};
    const size_t end = start < t.size() && t[start] == '"' ? literal.end : valueEnd(t, start);
    if (end == std::string_view::npos) return false;
    const std::string_view valueText = t.substr(start, end - start);
    if (file && valueText.size() >= kLongStringBytes && literal.writtenForm) {
      place(Member{key->get<std::string>(), nullptr, true, qint64(start), qint64(valueText.size())});
    } else if (std::optional<std::string> content = plainStringContent(valueText)) {
      set(key->get<std::string>(), Json(std::move(*content)));
    } else {
      std::optional<Json> value = json::parse(valueText, nullptr, valueLimits);
      if (!value) return false;
      set(key->get<std::string>(), std::move(*value));
    }
    if (scanned) scanned(end);
    i = skipSpace(t, end);
    if (i < t.size() && t[i] == ',') {
      i = skipSpace(t, i + 1);
      continue;
    }
    return i < t.size() && t[i] == '}' && skipSpace(t, i + 1) == t.size();
  }
}

namespace widget_data_store_detail {

// The content hash of a text given in pieces, with the value (a string or a
// number) of its first member named `stampMember` left out: two documents that
// differ only in when they were made hash the same. The member is looked for
// in the text's head (where a document puts its stamp); a text without it is
// hashed whole.
class TextHash final {
 public:
  static constexpr size_t kHeadBytes = 64 * 1024;

  explicit TextHash(const std::string& stampMember) {
    if (!stampMember.empty()) {
      _marker = '"' + stampMember + "\":";
      _state = State::seeking;
    }
  }
  void add(std::string_view piece) {
    while (!piece.empty()) {
      switch (_state) {
        case State::seeking: {
          const size_t from = _head.size() >= _marker.size() ? _head.size() - _marker.size() + 1 : 0;
          _head.append(piece);
          piece = {};
          const size_t at = _head.find(_marker, from);
          if (at == std::string::npos) {
            if (_head.size() > kHeadBytes) hashHead(_head.size(), State::plain);
            break;
          }
          _rest = _head.substr(at + _marker.size());
          hashHead(at + _marker.size(), State::inStamp);
          piece = _rest;
          break;
        }
        case State::inStamp:
          // A string stamp runs to its closing quote, a number to its last digit.
          _state = piece.front() == '"' ? State::inStampString : State::inStampNumber;
          if (_state == State::inStampString) piece.remove_prefix(1);
          break;
        case State::inStampString: {
          size_t i = 0;
          for (; i < piece.size(); ++i) {
            if (_escaped) _escaped = false;
            else if (piece[i] == '\\') _escaped = true;
            else if (piece[i] == '"') break;
          }
          if (i < piece.size()) {
            _state = State::plain;
            ++i;
          }
          piece.remove_prefix(i);
          break;
        }
        case State::inStampNumber: {
          const size_t i = std::min(piece.find_first_not_of("+-.0123456789eE"), piece.size());
          if (i < piece.size()) _state = State::plain;
          piece.remove_prefix(i);
          break;
        }
        case State::plain:
          _hash.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
          piece = {};
          break;
      }
    }
  }
  [[nodiscard]] QByteArray result() {
    if (_state == State::seeking) hashHead(_head.size(), State::plain);
    return _hash.result();
  }

 private:
  enum class State { seeking, inStamp, inStampString, inStampNumber, plain };
  void hashHead(size_t bytes, State next) {
    _hash.addData(QByteArrayView(_head.data(), qsizetype(bytes)));
    _head.clear();
    _state = next;
  }

  QCryptographicHash _hash{QCryptographicHash::Blake2b_256};
  std::string _marker, _head, _rest;
  State _state = State::plain;
  bool _escaped = false;
};

QByteArray textHash(std::string_view text, const std::string& stampMember) {
  TextHash hash(stampMember);
  hash.add(text);
  return hash.result();
}

// The hash of the file at `path` as TextHash makes it; empty when there is no
// file to read.
QByteArray fileTextHash(const QString& path, const std::string& stampMember) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  TextHash hash(stampMember);
  std::string piece(size_t(kFilePieceBytes) * 16, '\0');
  while (true) {
    const qint64 n = file.read(piece.data(), qint64(piece.size()));
    if (n < 0) return {};
    if (n == 0) break;
    hash.add(std::string_view(piece.data(), size_t(n)));
  }
  return hash.result();
}

}  // namespace widget_data_store_detail

bool WidgetDataStore::Writer::writeText(const QString& path, const JsonTextParts& parts, const std::string& stampMember,
                                        bool& wrote) {
  using namespace widget_data_store_detail;
  wrote = false;
  auto known = textHashes.find(path);
  if (known == textHashes.end()) known = textHashes.insert(path, fileTextHash(path, stampMember));
  TextHash hash(stampMember);
  parts([&](std::string_view part) {
    hash.add(part);
    return true;
  });
  const QByteArray made = hash.result();
  if (!known->isEmpty() && *known == made) return true;
  bool ok = true;
  const bool written = writeFileAtomically(path, [&](QIODevice& file) {
    parts([&](std::string_view part) {
      ok = ok && file.write(part.data(), qint64(part.size())) == qint64(part.size());
      return ok;
    });
    return ok;
  });
  ++fileWrites;
  // A failed write leaves the file as it was, and the next save hashes it again.
  if (written) *known = made;
  else textHashes.remove(path);
  wrote = written;
  return written;
}

bool WidgetDataStore::Writer::removeText(const QString& path, bool& removed) {
  textHashes.remove(path);
  removed = QFileInfo::exists(path);
  return !removed || QFile::remove(path);
}

std::shared_ptr<WidgetDataStore::Content> WidgetDataStore::Writer::group(const QString& path, const QString& groupId) {
  for (auto& [id, content] : groups)
    if (id == groupId) return content;
  auto content = std::make_shared<Content>();
  auto file = std::make_shared<QFile>(path);
  if (file->open(QIODevice::ReadOnly) && file->size() > 0) {
    // Read in place from the mapped file; a file that is no JSON object is
    // replaced by one with the keys written from now on.
    uchar* bytes = file->map(0, file->size());
    const QByteArray copied = bytes ? QByteArray() : file->readAll();
    const std::string_view text = bytes ? std::string_view(reinterpret_cast<const char*>(bytes), size_t(file->size()))
                                        : std::string_view(copied.constData(), size_t(copied.size()));
    // The mapped pages of what is scanned are let go as the scan passes them
    // (the file stays as it is, and a page read again comes back from it):
    // a group of megabytes would otherwise be resident at once.
    const auto pageBytes = size_t(sysconf(_SC_PAGESIZE));
    size_t released = 0;
    const auto letGo = [&](size_t scanned) {
      const size_t upTo = scanned / pageBytes * pageBytes;
      if (upTo < released + widget_data_store_detail::kScanWindowBytes) return;
      madvise(bytes + released, upTo - released, MADV_DONTNEED);
      released = upTo;
    };
    if (!content->read(text, file, bytes ? std::function<void(size_t)>(letGo) : nullptr)) {
      content->members.clear();
      content->file = nullptr;
    }
    if (bytes) file->unmap(bytes);
  }
  groups.emplace_back(groupId, content);
  return content;
}

WidgetDataStore::WidgetDataStore(QString directory, QObject* parent) : QObject(parent), _directory(std::move(directory)) {
  _pool.setMaxThreadCount(1);
  _idle.setSingleShot(true);
  connect(&_idle, &QTimer::timeout, this, &WidgetDataStore::flush);
}

WidgetDataStore::~WidgetDataStore() { waitForWrites(); }

bool WidgetDataStore::isValidGroupId(const QString& groupId) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,199}$"));
  return pattern.match(groupId).hasMatch();
}

namespace {

// Where a group's texts are: "<group id>.d" never names a group's file, which
// ends in ".json".
QString textFolder(const QString& directory, const QString& groupId) {
  return directory + QLatin1Char('/') + groupId + QStringLiteral(".d");
}

}  // namespace

QString WidgetDataStore::filePath(const QString& groupId) const { return _directory + QLatin1Char('/') + groupId + QStringLiteral(".json"); }

void WidgetDataStore::save(const QString& groupId, const QString& key, std::optional<Json> value, std::function<void(bool)> done,
                           std::string stampMember) {
  enqueue(groupId, Change{key, std::move(value), nullptr, std::move(stampMember)}, std::move(done));
}

void WidgetDataStore::saveRevision(const QString& groupId, const QString& key, Json value, std::function<void(bool)> done) {
  enqueue(groupId, Change{key, std::move(value), nullptr, {}, true}, std::move(done));
}

void WidgetDataStore::saveText(const QString& groupId, const QString& key, JsonTextParts parts,
                               std::function<void(bool)> done, std::string stampMember) {
  if (!isValidGroupId(key)) {
    QTimer::singleShot(0, this, [done = std::move(done)] {
      if (done) done(false);
    });
    return;
  }
  enqueue(groupId, Change{key, std::nullopt, std::make_shared<const JsonTextParts>(std::move(parts)), std::move(stampMember)},
          std::move(done));
}

void WidgetDataStore::saveBridgeCall(const QString& groupId, const QString& key, Json args, std::function<void(bool)> done) {
  if (!args.contains("data")) return save(groupId, key, std::nullopt, std::move(done));
  Json& value = args.at("data");
  if (value.is_null()) {
    QTimer::singleShot(0, this, [done = std::move(done)] {
      if (done) done(false);
    });
    return;
  }
  // The revision stamp, and the member of a value that says when it was made,
  // change nothing the widgets show: an unchanged content is not written again.
  if (json::optBool(args, "revision").value_or(false)) return saveRevision(groupId, key, std::move(value), std::move(done));
  save(groupId, key, std::move(value), std::move(done), json::getString(args, "stampMember").toStdString());
}

QString WidgetDataStore::textFilePath(const QString& groupId, const QString& key) const {
  return textFolder(_directory, groupId) + QLatin1Char('/') + key + QStringLiteral(".json");
}

void WidgetDataStore::enqueue(const QString& groupId, Change change, std::function<void(bool)> done) {
  if (!isValidGroupId(groupId)) {
    QTimer::singleShot(0, this, [done = std::move(done)] {
      if (done) done(false);
    });
    return;
  }
  auto it = std::find_if(_pending.begin(), _pending.end(), [&](const Batch& b) { return b.groupId == groupId; });
  if (it == _pending.end()) {
    if (_pending.empty()) _pendingSince.start();
    _pending.push_back(Batch{groupId, {}, {}});
    it = _pending.end() - 1;
  }
  it->changes.push_back(std::move(change));
  if (done) it->done.push_back(std::move(done));
  // Each save restarts the idle window, up to the cap counted from the first one.
  const qint64 waited = _pendingSince.elapsed();
  _idle.start(int(std::clamp<qint64>(maxDelayMs - waited, 0, idleWindowMs)));
}

void WidgetDataStore::keys(const QString& groupId, std::function<void(std::optional<QStringList>)> done) {
  if (!isValidGroupId(groupId)) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(std::nullopt); });
    return;
  }
  flush();  // the answer follows every save made before it
  runInBackground(
      this,
      [writer = _writer, path = filePath(groupId), texts = textFolder(_directory, groupId), groupId] {
        QStringList keys;
        const auto content = writer->group(path, groupId);
        for (const Member& member : content->members) keys << json::toQ(member.key);
        for (const QString& file : QDir(texts).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
          keys << file.chopped(5);
        return keys;
      },
      [done = std::move(done)](const QStringList& keys) { done(keys); }, &_pool);
}

void WidgetDataStore::flush() {
  _idle.stop();
  std::vector<Batch> batches = std::move(_pending);
  _pending.clear();
  for (Batch& batch : batches) {
    std::vector<Change> changes = std::move(batch.changes);
    auto write = [writer = _writer, dir = _directory, path = filePath(batch.groupId), groupId = batch.groupId,
                  texts = textFolder(_directory, batch.groupId), changes = std::move(changes)]() mutable {
      const auto content = writer->group(path, groupId);
      Content next = *content;
      bool changed = false;
      // Each key's last text, or its text file to remove (none), in the order of the saves.
      std::vector<std::pair<QString, const Change*>> textChanges;
      const auto textChange = [&](const QString& key, const Change* change) {
        auto it = std::find_if(textChanges.begin(), textChanges.end(), [&](const auto& t) { return t.first == key; });
        if (it == textChanges.end()) textChanges.emplace_back(key, change);
        else it->second = change;
      };
      // The revisions are set after the batch's other changes, which they follow.
      std::vector<Change*> revisions;
      for (Change& change : changes) {
        const std::string key = json::toStd(change.key);
        if (change.parts) {
          changed = next.remove(key) || changed;  // the text's own file holds it now
          textChange(change.key, &change);
          continue;
        }
        if (isValidGroupId(change.key)) textChange(change.key, nullptr);
        if (change.revision) revisions.push_back(&change);
        else if (change.value)
          changed = next.set(key, std::move(*change.value), change.stampMember) || changed;
        else
          changed = next.remove(key) || changed;
      }
      bool textsOk = true;
      bool textsChanged = false;
      for (const auto& [key, change] : textChanges) {
        const QString textPath = texts + QLatin1Char('/') + key + QStringLiteral(".json");
        bool touched = false;
        textsOk = (change ? makePrivatePath(texts) && writer->writeText(textPath, *change->parts, change->stampMember, touched)
                          : writer->removeText(textPath, touched)) &&
                  textsOk;
        textsChanged = textsChanged || touched;
      }
      next.changedSinceRevision = next.changedSinceRevision || changed || textsChanged;
      for (Change* revision : revisions) {
        const std::string key = json::toStd(revision->key);
        if (!next.changedSinceRevision && next.has(key)) continue;
        changed = next.set(key, std::move(*revision->value)) || changed;
        next.changedSinceRevision = false;
      }
      changes.clear();
      // Values the file holds already: it stays as it is, and every save holds.
      if (!changed) {
        content->changedSinceRevision = next.changedSinceRevision;
        return textsOk;
      }
      // Made each time: a folder that could not be made is tried again next time.
      std::vector<std::pair<qint64, qint64>> values;
      qint64 size = 0;
      const bool ok = makePrivatePath(dir) && writeFileAtomically(path, [&](QIODevice& file) {
                        values.clear();
                        const bool written = next.write(file, &values);
                        size = file.pos();
                        return written;
                      });
      ++writer->fileWrites;
      if (!ok) {
        // Memory follows the disk: a failed write leaves what the file holds,
        // and what changed is still to be revised.
        content->changedSinceRevision = true;
        return false;
      }
      // The long strings stay in the file just written, unless it cannot be read
      // back as written (they then stay where they were).
      auto written = std::make_shared<QFile>(path);
      if (written->open(QIODevice::ReadOnly) && written->size() == size) next.leaveLongStringsIn(written, values);
      *content = std::move(next);
      return textsOk;
    };
    runInBackground(
        this, std::move(write),
        [done = std::move(batch.done)](bool ok) {
          for (const auto& d : done) d(ok);
        },
        &_pool);
  }
}

void WidgetDataStore::waitForWrites() {
  flush();
  _pool.waitForDone();
}
