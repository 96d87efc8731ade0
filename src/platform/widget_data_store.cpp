#include "platform/widget_data_store.h"

#include "engine/background.h"
#include "utils/atomic_file.h"
#include "utils/json_text_writer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace widget_data_store_detail {

std::string compactText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace widget_data_store_detail

bool WidgetDataStore::Content::set(const std::string& key, Json value) {
  const bool isString = value.is_string();
  std::string text = isString ? std::move(value.get_ref<std::string&>()) : widget_data_store_detail::compactText(value);
  value = nullptr;  // a string's content was moved out; any other value is done with
  // Replaced in place, new keys at the end: the order a JSON object keeps.
  for (Member& m : members) {
    if (m.key == key) {
      if (m.isString == isString && *m.text == text) return false;
      m.text = std::make_shared<const std::string>(std::move(text));
      m.isString = isString;
      return true;
    }
  }
  members.push_back(Member{key, std::make_shared<const std::string>(std::move(text)), isString});
  return true;
}

bool WidgetDataStore::Content::remove(const std::string& key) {
  return std::erase_if(members, [&](const Member& m) { return m.key == key; }) > 0;
}

bool WidgetDataStore::Content::write(QIODevice& file) const {
  // Small pieces gather in a buffer; a long one goes out as it is.
  constexpr size_t bufferBytes = 64 * 1024;
  std::string buffer;
  buffer.reserve(bufferBytes);
  bool ok = true;
  const auto send = [&](std::string_view bytes) {
    ok = ok && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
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
    if (m.isString) JsonTextWriter::writeString(*m.text, put);
    else put(*m.text);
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

// The content of the string literal `literal` (its quotes included) when it
// holds only well-formed UTF-8, no control character and no escape but the
// two-letter ones, as every text this store writes does: read in two passes to
// a string of its exact size. None otherwise, and the library's parse decides.
// The library's parse of a long string keeps the raw bytes and the decoded
// ones in two growing buffers and then copies the result: five times its size.
std::optional<std::string> plainStringContent(std::string_view literal) {
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
  const std::string_view inner = literal.substr(1, literal.size() - 2);
  size_t escapes = 0;
  for (size_t i = 0; i < inner.size(); ++i) {
    const auto c = static_cast<unsigned char>(inner[i]);
    if (c < 0x20) return std::nullopt;
    if (c != '\\') continue;
    if (++i == inner.size() || std::string_view("\"\\/bfnrt").find(inner[i]) == std::string_view::npos)
      return std::nullopt;
    ++escapes;
  }
  // An escape stands for one ASCII byte, so the raw bytes are UTF-8 exactly when the content is.
  if (!json_text_writer_detail::isWellFormedUtf8(inner)) return std::nullopt;
  std::string content;
  content.resize(inner.size() - escapes);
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

bool WidgetDataStore::Content::read(std::string_view t) {
  using namespace widget_data_store_detail;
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
    const size_t end = valueEnd(t, start);
    if (end == std::string_view::npos) return false;
    const std::string_view valueText = t.substr(start, end - start);
    if (std::optional<std::string> content = plainStringContent(valueText)) {
      set(key->get<std::string>(), Json(std::move(*content)));
    } else {
      std::optional<Json> value = json::parse(valueText, nullptr, valueLimits);
      if (!value) return false;
      set(key->get<std::string>(), std::move(*value));
    }
    i = skipSpace(t, end);
    if (i < t.size() && t[i] == ',') {
      i = skipSpace(t, i + 1);
      continue;
    }
    return i < t.size() && t[i] == '}' && skipSpace(t, i + 1) == t.size();
  }
}

std::shared_ptr<WidgetDataStore::Content> WidgetDataStore::Writer::group(const QString& path, const QString& groupId) {
  for (auto& [id, content] : groups)
    if (id == groupId) return content;
  auto content = std::make_shared<Content>();
  QFile file(path);
  if (file.open(QIODevice::ReadOnly) && file.size() > 0) {
    // Read in place from the mapped file; a file that is no JSON object is
    // replaced by one with the keys written from now on.
    const uchar* bytes = file.map(0, file.size());
    const QByteArray copied = bytes ? QByteArray() : file.readAll();
    const std::string_view text = bytes ? std::string_view(reinterpret_cast<const char*>(bytes), size_t(file.size()))
                                        : std::string_view(copied.constData(), size_t(copied.size()));
    if (!content->read(text)) content->members.clear();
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

QString WidgetDataStore::filePath(const QString& groupId) const { return _directory + QLatin1Char('/') + groupId + QStringLiteral(".json"); }

void WidgetDataStore::save(const QString& groupId, const QString& key, std::optional<Json> value, std::function<void(bool)> done) {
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
  it->changes.push_back(Change{key, std::move(value)});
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
      [writer = _writer, path = filePath(groupId), groupId] {
        QStringList keys;
        const auto content = writer->group(path, groupId);
        for (const Member& member : content->members) keys << json::toQ(member.key);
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
                  changes = std::move(changes)]() mutable {
      const auto content = writer->group(path, groupId);
      Content next = *content;
      bool changed = false;
      for (auto& [key, value] : changes) {
        if (value)
          changed = next.set(json::toStd(key), std::move(*value)) || changed;
        else
          changed = next.remove(json::toStd(key)) || changed;
      }
      changes.clear();
      // Values the file holds already: it stays as it is, and every save holds.
      if (!changed) return true;
      // Made each time: a folder that could not be made is tried again next time.
      const bool ok = makePrivatePath(dir) && writeFileAtomically(path, [&next](QIODevice& file) { return next.write(file); });
      ++writer->fileWrites;
      // Memory follows the disk: a failed write leaves what the file holds.
      if (ok) *content = std::move(next);
      return ok;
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
