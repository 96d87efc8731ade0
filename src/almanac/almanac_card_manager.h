#pragma once

#include "almanac/almanac_card_config.h"
#include "engine/change_counter.h"
#include "utils/json.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class Engine;

// The almanac screen's card configuration, one per window engine. The main
// window loads it at start-up and owns what is stored; a further window gets it
// in each data snapshot and sends its changes to the main window (`saveProxy`),
// which applies and stores them, so only the main engine writes.
class AlmanacCardManager final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void()>;
  // The error of an unreadable snapshot entry, or nullopt.
  using ApplyDone = std::function<void(const std::optional<QString>& error)>;

  static constexpr const char* kPreferenceKey = "almanac_card_configs";

  explicit AlmanacCardManager(Engine& engine);

  // Loads the stored configuration (the defaults when missing or unreadable).
  void init(Done done = {});

  // The enabled cards, by `order` (stable).
  [[nodiscard]] QList<AlmanacCardConfig> getEnabledCards() const;
  [[nodiscard]] const QList<AlmanacCardConfig>& getAllCards() const { return _configs; }

  // Inverts the first entry of `type` and saves; nothing when there is none.
  void toggleCard(AlmanacCardType type, Done done = {});
  // The given entries in their new order, each numbered by its position; saved.
  void updateCardsOrder(const QList<AlmanacCardConfig>& ordered, Done done = {});
  void resetToDefault(Done done = {});

  // The configuration as a list of {"type", "enabled", "order"} maps.
  [[nodiscard]] Json exportSnapshot() const;
  // Replaces the configuration from a snapshot list without saving; elements
  // that are not maps are skipped. An unreadable entry changes nothing and is
  // answered as the error.
  [[nodiscard]] std::optional<QString> applySnapshot(const Json& list);
  void applySnapshotAndSave(const Json& list, ApplyDone done = {});

  // Grows after every load, completed apply and successful save.
  ChangeCounter changeCounter;

  // In a window other than the main one: carries the configuration to the main
  // window in place of a write; `done(error)` with an empty error on success.
  std::function<void(const Json& configs, std::function<void(const QString& error)> done)> saveProxy;

  [[nodiscard]] static QList<AlmanacCardConfig> _getDefaultConfigs();
  // Missing default kinds appended, then sorted by `order` (stable).
  [[nodiscard]] static QList<AlmanacCardConfig> merged(QList<AlmanacCardConfig> parsed);

 private:
  void _loadConfigs();
  void _saveConfigs(Done done);

  Engine& _engine;
  QList<AlmanacCardConfig> _configs;
};
