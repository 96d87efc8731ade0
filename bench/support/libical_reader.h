#pragma once
// What the app reads of every VEVENT, read through libical: the same work
// on the other side of a parse comparison, not only a component tree.
#include <libical/ical.h>

#include <cstddef>

inline std::size_t libicalReadEvents(icalcomponent* root) {
  std::size_t seen = 0;
  if (!root) return seen;
  for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
       c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
    const char* texts[] = {icalcomponent_get_uid(c), icalcomponent_get_summary(c), icalcomponent_get_description(c),
                           icalcomponent_get_location(c)};
    for (const char* t : texts) seen += t ? 1 : 0;
    const icaltimetype start = icalcomponent_get_dtstart(c);
    const icaltimetype end = icalcomponent_get_dtend(c);
    seen += std::size_t(start.day + end.day);
    if (icalproperty* rr = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY)) {
      icalrecurrencetype rule = icalproperty_get_rrule(rr);
      seen += std::size_t(rule.freq);
    }
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY))
      seen += std::size_t(icalproperty_get_exdate(p).day);
    if (icalproperty* rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
      seen += std::size_t(icalproperty_get_recurrenceid(rid).day);
    for (icalcomponent* a = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(c, ICAL_VALARM_COMPONENT)) {
      if (icalproperty* trigger = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY))
        seen += std::size_t(icalproperty_get_trigger(trigger).duration.minutes);
      if (icalproperty* action = icalcomponent_get_first_property(a, ICAL_ACTION_PROPERTY))
        seen += std::size_t(icalproperty_get_action(action));
    }
  }
  return seen;
}
