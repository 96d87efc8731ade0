#pragma once

#include "calendar/month_view/event.h"
#include "time/date_time.h"

#include <QList>

#include <functional>
#include <memory>

class Engine;
class QObject;

// The items of a range for a widget builder, gathered over turns of the event
// loop so that none holds it more than a few milliseconds: the range is asked
// for a week at a time (from `from`, a local midnight, to the last instant
// `to`; from a day, doubled while the queries are quick, and fewer days while
// a query takes too long), each query in a turn
// of its own, and each item goes to `take` as it comes, the query's own item
// let go at once. An item that several slices give (it runs across their
// boundary) is taken once. `done` follows the last item, on the loop, unless `context` is
// gone by then (nothing more is then asked or taken).
void gatherWidgetRange(EventConverter::ItemLoader eventsInRange, const DateTime& from, const DateTime& to,
                       QObject* context, std::function<void(const CalendarItem& item)> take,
                       std::function<void()> done);

// The same range with each item as its display item, made as it comes and let
// go once `take` has kept what it needs of it.
void gatherWidgetDisplayItems(Engine& engine, EventConverter::ItemLoader eventsInRange, const DateTime& from,
                              const DateTime& to, QObject* context, std::function<void(const Event& item)> take,
                              std::function<void()> done);
