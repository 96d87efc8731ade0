#pragma once

#include <QString>
#include <QStringList>

// Name tables and lookups of the lunar calendar and its almanac.
class LunarUtil final {
 public:
  LunarUtil() = delete;

  static const QStringList GAN;          // 甲 … 癸
  static const QStringList ZHI;          // 子 … 亥
  static const QStringList SHENGXIAO;    // 鼠 … 猪, by branch
  static const QStringList MONTH;        // index 1..12: 正 … 腊 (index 0 empty)
  static const QStringList DAY;          // index 1..30: 初一 … 三十 (index 0 empty)
  static const QStringList JIA_ZI;       // the sixty stem-branch names, 甲子 first
  static const QStringList NUMBER;       // 〇 一 … 九

  // The space-separated words of a table literal.
  [[nodiscard]] static QStringList words(const char* text);
  // n with a leading zero below 10.
  [[nodiscard]] static QString twoDigits(int n);

  // Branch of the two-hour period of a "HH:mm" time.
  [[nodiscard]] static int getTimeZhiIndex(const QString& hm);
  // The same for an hour and minute, without building the text.
  [[nodiscard]] static int getTimeZhiIndex(int hour, int minute);
  // Position 0–59 of a stem-branch name in the cycle, −1 when it is not one.
  [[nodiscard]] static int getJiaZiIndex(const QString& ganZhi);
  // The low eight bits of n as two upper-case hexadecimal digits.
  [[nodiscard]] static QString hex(int n);

  // Ten-day xun of a stem-branch name: index 0–5, head ("甲子" …) and void branches.
  [[nodiscard]] static int getXunIndex(const QString& ganZhi);
  [[nodiscard]] static QString getXun(const QString& ganZhi);
  [[nodiscard]] static QString getXunKong(const QString& ganZhi);

  // Almanac lookups: suitable and avoided activities by month and day stem-branch
  // names; auspicious and inauspicious spirits by month branch (0 = 子) and day name.
  [[nodiscard]] static QStringList getDayYi(const QString& monthGanZhi, const QString& dayGanZhi);
  [[nodiscard]] static QStringList getDayJi(const QString& monthGanZhi, const QString& dayGanZhi);
  [[nodiscard]] static QStringList getDayJiShen(int monthZhiIndex, const QString& dayGanZhi);
  [[nodiscard]] static QStringList getDayXiongSha(int monthZhiIndex, const QString& dayGanZhi);
};
