#include "platform/widget_data_store.h"

#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Reads, changes and writes one group's file; runs on the writer thread.
bool writeWidgetDataBatch(const QString& directory, const QString& path, const std::vector<std::pair<QString, std::optional<Json>>>& changes) {
  // Made each time: a folder that could not be made is tried again next time.
  if (!makePrivatePath(directory)) return false;
  Json data = Json::object();
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    // A file that is no JSON object is replaced by one with the keys written from now on.
    if (auto parsed = json::parse(file.readAll()); parsed && parsed->is_object()) data = std::move(*parsed);
    file.close();
  }
  for (const auto& [key, value] : changes) {
    if (value)
      data[json::toStd(key)] = *value;
    else
      data.erase(json::toStd(key));
  }
  return writeFileAtomically(path, json::dumpBytes(data));
}

}  // namespace

WidgetDataStore::WidgetDataStore(QString directory, QObject* parent) : QObject(parent), _directory(std::move(directory)) {
  _writer.setMaxThreadCount(1);
}

WidgetDataStore::~WidgetDataStore() { _writer.waitForDone(); }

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
    _pending.push_back(Batch{groupId, {}, {}});
    it = _pending.end() - 1;
  }
  it->changes.push_back(Change{key, std::move(value)});
  if (done) it->done.push_back(std::move(done));
  if (!_flushScheduled) {
    _flushScheduled = true;
    QTimer::singleShot(0, this, &WidgetDataStore::flush);
  }
}

void WidgetDataStore::flush() {
  _flushScheduled = false;
  std::vector<Batch> batches = std::move(_pending);
  _pending.clear();
  for (Batch& batch : batches) {
    std::vector<std::pair<QString, std::optional<Json>>> changes;
    changes.reserve(batch.changes.size());
    for (Change& c : batch.changes) changes.emplace_back(c.key, std::move(c.value));
    auto future = QtConcurrent::run(&_writer, [dir = _directory, path = filePath(batch.groupId), changes = std::move(changes)] {
      return writeWidgetDataBatch(dir, path, changes);
    });
    future.then(this, [done = std::move(batch.done)](bool ok) {
      for (const auto& d : done) d(ok);
    });
  }
}

void WidgetDataStore::waitForWrites() { _writer.waitForDone(); }
