#include "ai/service/ai_prompt_budget.h"

qsizetype AIPromptBudget::jsonBytes(const Json& value) { return json::dumpBytes(value).size(); }

Json AIPromptBudget::items(const Json& input, const ItemLimits& limits) {
  qsizetype used = 2;  // the brackets of the list
  Json kept = Json::array();
  qint64 omitted = 0;
  if (input.is_array()) {
    for (const Json& item : input) {
      if (!item.is_object()) continue;
      // A full list leaves out every later item, whatever its size.
      if (qsizetype(kept.size()) >= limits.maxItems) {
        ++omitted;
        continue;
      }
      Json copy = Json::object();
      Json cut = Json::array();
      for (const auto& [key, value] : item.items()) {
        if (key == "content") continue;
        if (value.is_string()) {
          const QString text = value.get<QString>();
          if (text.size() > limits.maxText) {
            copy[key] = text.left(limits.maxText);
            cut.push_back(key);
            continue;
          }
        }
        copy[key] = value;
      }
      if (!cut.empty()) copy["truncated_fields"] = cut;
      const qsizetype candidate = used + jsonBytes(copy) + 1;
      if (qsizetype(kept.size()) < limits.maxItems && candidate <= limits.maxBytes) {
        kept.push_back(std::move(copy));
        used = candidate;
      } else {
        ++omitted;
      }
    }
  }
  return Json{{"items", kept}, {"omitted_count", omitted}};
}

Json AIPromptBudget::coursePayload(const Json& sections, qsizetype maxBytes) {
  Json result = Json::object();
  Json omitted = Json::object();
  qsizetype remaining = maxBytes;
  if (sections.is_object()) {
    for (const auto& [key, value] : sections.items()) {
      if (remaining <= 255) {
        omitted[key] = 1;
        continue;
      }
      if (value.is_array()) {
        Json maps = Json::array();
        for (const Json& element : value)
          if (element.is_object()) maps.push_back(element);
        const Json budget = items(maps, {remaining, 100, 1000});
        result[key] = budget["items"];
        if (budget["omitted_count"].get<qint64>() != 0) omitted[key] = budget["omitted_count"];
      } else if (jsonBytes(value) < remaining) {
        result[key] = value;
      } else {
        omitted[key] = 1;
      }
      remaining = maxBytes - jsonBytes(result);
    }
  }
  if (!omitted.empty()) result["omitted_counts"] = omitted;
  return result;
}
