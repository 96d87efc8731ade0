#pragma once

#include <QString>
#include <QStringList>

class Lunar;

// A day's suitable (宜) and avoided (忌) activities as every almanac view shows
// and every search tests them: trimmed, without repeats, the markers "诸事不宜",
// "馀事勿取" and "无" in their fixed places, and no activity on both sides (one
// named in both raw lists is avoided). Immutable.
class AlmanacYiJi final {
 public:
  static inline const QString kNothing = QStringLiteral("诸事不宜");
  static inline const QString kNothingElse = QStringLiteral("馀事勿取");
  static inline const QString kNone = QStringLiteral("无");

  [[nodiscard]] static AlmanacYiJi fromRaw(const QStringList& yi, const QStringList& ji);
  [[nodiscard]] static AlmanacYiJi fromLunar(const Lunar& lunar);

  [[nodiscard]] const QStringList& yi() const { return _yi; }
  [[nodiscard]] const QStringList& ji() const { return _ji; }

  [[nodiscard]] bool isSuitable(const QString& activity) const;
  [[nodiscard]] bool isAvoided(const QString& activity) const;

  // Each entry trimmed, empty ones dropped, the first of equal texts kept.
  [[nodiscard]] static QStringList _uniqueNonEmpty(const QStringList& list);

  bool operator==(const AlmanacYiJi&) const = default;

 private:
  AlmanacYiJi(QStringList yi, QStringList ji) : _yi(std::move(yi)), _ji(std::move(ji)) {}

  QStringList _yi;
  QStringList _ji;
};
