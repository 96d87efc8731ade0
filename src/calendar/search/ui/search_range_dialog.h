#pragma once

#include "calendar/search/event_search_query.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

class Engine;
class OvModalDialog;
class QLabel;

// A tappable card for one date of the range: a calendar badge, the label over
// the date, and a chevron.
class SearchRangeDateTile final : public QAbstractButton {
  Q_OBJECT

 public:
  SearchRangeDateTile(Engine& engine, const QString& label, QWidget* parent = nullptr);
  void setDate(const DateTime& date);
  // The colour of the badge and the hover tint (the theme's primary colour unless set).
  void setAccent(const QColor& accent);
  [[nodiscard]] QSize sizeHint() const override { return {320, 60}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  QString _label;
  DateTime _date;
  std::optional<QColor> _accent;
};

// The custom range of the search: "自定义日期范围" with a start and an end
// tile, each picking one date in a month calendar. `done` gets the range on
// "确定" and nothing on "取消" or a click outside. Returns the open dialog.
OvModalDialog* showSearchRangeDialog(Engine& engine, QWidget* context, const SearchDateRange& current,
                                     std::function<void(std::optional<SearchDateRange>)> done);
