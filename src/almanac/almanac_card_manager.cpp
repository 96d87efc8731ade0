#include "almanac/almanac_card_manager.h"

#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>
#include <set>

AlmanacCardManager::AlmanacCardManager(Engine& engine) : _engine(engine), _configs(_getDefaultConfigs()) {}

QList<AlmanacCardConfig> AlmanacCardManager::_getDefaultConfigs() {
  QList<AlmanacCardConfig> list;
  for (AlmanacCardType type : kAlmanacCardTypes) list.append({type, true, qint64(type)});
  return list;
}

QList<AlmanacCardConfig> AlmanacCardManager::merged(QList<AlmanacCardConfig> parsed) {
  std::set<AlmanacCardType> present;
  for (const AlmanacCardConfig& c : parsed) present.insert(c.type);
  for (const AlmanacCardConfig& d : _getDefaultConfigs())
    if (!present.contains(d.type)) parsed.append(d);
  std::stable_sort(parsed.begin(), parsed.end(),
                   [](const AlmanacCardConfig& a, const AlmanacCardConfig& b) { return a.order < b.order; });
  return parsed;
}

void AlmanacCardManager::init(Done done) {
  _loadConfigs();
  if (done) done();
}

void AlmanacCardManager::_loadConfigs() {
  const QString stored = _engine.preferences().getString(QString::fromLatin1(kPreferenceKey)).value_or(QString());
  if (stored.isEmpty()) {
    _configs = _getDefaultConfigs();
    changeCounter.increment();
    return;
  }
  QString error;
  std::optional<QList<AlmanacCardConfig>> parsed;
  if (auto value = json::parse(stored, &error)) {
    if (!value->is_array()) {
      error = QStringLiteral("not a list");
    } else {
      QList<AlmanacCardConfig> list;
      bool ok = true;
      for (const Json& element : *value) {
        auto config = element.is_object() ? AlmanacCardConfig::fromJson(element, &error) : std::nullopt;
        if (!element.is_object()) error = QStringLiteral("entry is not an object");
        if (!config) {
          ok = false;
          break;
        }
        list.append(*config);
      }
      if (ok) parsed = std::move(list);
    }
  }
  if (parsed) {
    _configs = merged(std::move(*parsed));
  } else {
    // The stored text stays as it is until the next save.
    logLine(QStringLiteral("加载卡片配置失败: ") + error);
    _configs = _getDefaultConfigs();
  }
  changeCounter.increment();
}

void AlmanacCardManager::_saveConfigs(Done done) {
  const Json snapshot = exportSnapshot();
  QPointer<AlmanacCardManager> self(this);
  auto finished = [self, done](const QString& error) {
    if (!self) return;
    if (error.isEmpty())
      self->changeCounter.increment();
    else
      logLine(QStringLiteral("保存卡片配置失败: ") + error);
    if (done) done();
  };
  if (saveProxy) {
    saveProxy(snapshot, finished);
    return;
  }
  _engine.preferences().setString(QString::fromLatin1(kPreferenceKey), QString::fromStdString(snapshot.dump()),
                                  [finished](bool ok) { finished(ok ? QString() : QStringLiteral("write failed")); });
}

QList<AlmanacCardConfig> AlmanacCardManager::getEnabledCards() const {
  QList<AlmanacCardConfig> enabled;
  for (const AlmanacCardConfig& c : _configs)
    if (c.enabled) enabled.append(c);
  std::stable_sort(enabled.begin(), enabled.end(),
                   [](const AlmanacCardConfig& a, const AlmanacCardConfig& b) { return a.order < b.order; });
  return enabled;
}

void AlmanacCardManager::toggleCard(AlmanacCardType type, Done done) {
  auto it = std::find_if(_configs.begin(), _configs.end(), [type](const AlmanacCardConfig& c) { return c.type == type; });
  if (it == _configs.end()) {
    if (done) done();
    return;
  }
  *it = it->copyWith(std::nullopt, !it->enabled);
  _saveConfigs(std::move(done));
}

void AlmanacCardManager::updateCardsOrder(const QList<AlmanacCardConfig>& ordered, Done done) {
  QList<AlmanacCardConfig> list;
  for (qsizetype i = 0; i < ordered.size(); ++i) list.append(ordered[i].copyWith(std::nullopt, std::nullopt, i));
  _configs = std::move(list);
  _saveConfigs(std::move(done));
}

void AlmanacCardManager::resetToDefault(Done done) {
  _configs = _getDefaultConfigs();
  _saveConfigs(std::move(done));
}

Json AlmanacCardManager::exportSnapshot() const {
  Json list = Json::array();
  for (const AlmanacCardConfig& c : _configs) list.push_back(c.toJson());
  return list;
}

std::optional<QString> AlmanacCardManager::applySnapshot(const Json& list) {
  QList<AlmanacCardConfig> parsed;
  if (list.is_array()) {
    for (const Json& element : list) {
      if (!element.is_object()) continue;
      QString error;
      auto config = AlmanacCardConfig::fromJson(element, &error);
      if (!config) return error;
      parsed.append(*config);
    }
  }
  _configs = parsed.isEmpty() ? _getDefaultConfigs() : merged(std::move(parsed));
  changeCounter.increment();
  return std::nullopt;
}

void AlmanacCardManager::applySnapshotAndSave(const Json& list, ApplyDone done) {
  if (auto error = applySnapshot(list)) {
    if (done) done(error);
    return;
  }
  _saveConfigs([done] {
    if (done) done(std::nullopt);
  });
}
