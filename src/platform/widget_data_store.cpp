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

bool WidgetDataStore::Content::set(const std::string& key, std::string valueText) {
  // Replaced in place, new keys at the end: the order a JSON object keeps.
  for (auto& [k, v] : members) {
    if (k == key) {
      if (*v == valueText) return false;
      v = std::make_shared<const std::string>(std::move(valueText));
      return true;
    }
  }
  members.emplace_back(key, std::make_shared<const std::string>(std::move(valueText)));
  return true;
}

bool WidgetDataStore::Content::remove(const std::string& key) {
  return std::erase_if(members, [&](const auto& m) { return m.first == key; }) > 0;
}

QByteArray WidgetDataStore::Content::text() const {
  // The text json::dump gives for the object these members make, built in the
  // buffer that is written (the values are megabytes, keys and separators bytes).
  qsizetype size = 2;
  for (const auto& [k, v] : members) size += qsizetype(k.size() + v->size()) + 8;
  QByteArray out;
  out.reserve(size);
  std::string key;
  out.append('{');
  for (const auto& [k, v] : members) {
    if (out.size() > 1) out.append(',');
    key.clear();
    JsonTextWriter::appendString(key, k);
    out.append(key.data(), qsizetype(key.size()));
    out.append(':');
    out.append(v->data(), qsizetype(v->size()));
  }
  out.append('}');
  return out;
}

std::shared_ptr<WidgetDataStore::Content> WidgetDataStore::Writer::group(const QString& path, const QString& groupId) {
  for (auto& [id, content] : groups)
    if (id == groupId) return content;
  auto content = std::make_shared<Content>();
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    // A file that is no JSON object is replaced by one with the keys written from now on.
    if (auto parsed = json::parse(file.readAll()); parsed && parsed->is_object())
      for (auto it = parsed->begin(); it != parsed->end(); ++it)
        content->members.emplace_back(it.key(),
                                      std::make_shared<const std::string>(widget_data_store_detail::compactText(it.value())));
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
        for (const auto& member : content->members) keys << json::toQ(member.first);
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
                  changes = std::move(changes)] {
      const auto content = writer->group(path, groupId);
      Content next = *content;
      bool changed = false;
      for (const auto& [key, value] : changes) {
        if (value)
          changed = next.set(json::toStd(key), widget_data_store_detail::compactText(*value)) || changed;
        else
          changed = next.remove(json::toStd(key)) || changed;
      }
      // Values the file holds already: it stays as it is, and every save holds.
      if (!changed) return true;
      // Made each time: a folder that could not be made is tried again next time.
      const bool ok = makePrivatePath(dir) && writeFileAtomically(path, next.text());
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
