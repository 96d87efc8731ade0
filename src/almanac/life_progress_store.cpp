#include "almanac/life_progress_store.h"

#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "user/user_manager.h"

#include <algorithm>
#include <memory>

int LifeProgressStore::lifeExpectancyYears() const {
  const auto v = _engine.preferences().getInt(QString::fromLatin1(kPreferenceKey));
  return v && *v >= kMinYears && *v <= kMaxYears ? int(*v) : kDefaultYears;
}

int LifeProgressStore::clampedLifeExpectancyYears() const {
  const auto v = _engine.preferences().getInt(QString::fromLatin1(kPreferenceKey));
  return int(std::clamp<qint64>(v.value_or(kDefaultYears), kMinYears, kMaxYears));
}

Json LifeProgressStore::toArgs(int years, const std::optional<DateInfo>& birthday) {
  Json args{{"lifeExpectancyYears", years}};
  if (birthday)
    args["birthday"] = Json{{"year", birthday->year},       {"month", birthday->month},
                            {"day", birthday->day},         {"isLunar", birthday->isLunar},
                            {"isLeapMonth", birthday->isLeapMonth}};
  return args;
}

bool LifeProgressStore::applyArgs(Engine& mainEngine, const Json& args, std::function<void(bool ok)> done) {
  if (!args.is_object()) return false;
  const auto years = args.find("lifeExpectancyYears");
  if (years == args.end() || !years->is_number_integer()) return false;
  const qint64 y = years->get<qint64>();
  if (y < kMinYears || y > kMaxYears) return false;
  std::optional<DateInfo> birthday;
  if (const auto b = args.find("birthday"); b != args.end() && !b->is_null()) {
    if (!b->is_object()) return false;
    auto integer = [&](const char* key) -> std::optional<int> {
      const auto it = b->find(key);
      if (it == b->end() || !it->is_number_integer()) return std::nullopt;
      return int(it->get<qint64>());
    };
    auto flag = [&](const char* key) {
      const auto it = b->find(key);
      return it != b->end() && it->is_boolean() && it->get<bool>();
    };
    const auto year = integer("year"), month = integer("month"), day = integer("day");
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return false;
    birthday = DateInfo{*year, *month, *day, flag("isLunar"), flag("isLeapMonth")};
  }
  mainEngine.get<LifeProgressStore>().store(int(y), birthday, std::move(done));
  return true;
}

void LifeProgressStore::save(int years, const std::optional<DateInfo>& birthday, std::function<void(bool ok)> done) {
  years = std::clamp(years, kMinYears, kMaxYears);
  if (saveProxy) return saveProxy(toArgs(years, birthday), std::move(done));
  store(years, birthday, std::move(done));
}

void LifeProgressStore::store(int years, const std::optional<DateInfo>& birthday, std::function<void(bool ok)> done) {
  auto ok = std::make_shared<bool>(true);
  auto finish = [ok, done = std::move(done)](bool stored) {
    *ok = *ok && stored;
    if (done) done(*ok);
  };
  if (!birthday) {
    _engine.preferences().setInt(QString::fromLatin1(kPreferenceKey), years, finish);
    return;
  }
  _engine.preferences().setInt(QString::fromLatin1(kPreferenceKey), years, [ok](bool stored) { *ok = *ok && stored; });
  _engine.get<UserManager>().setBirthday(*birthday, finish);
}
