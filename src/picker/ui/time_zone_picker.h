#pragma once

#include "common/ui/ov_widget.h"
#include "picker/time_zone_picker_model.h"

#include <QAbstractScrollArea>

#include <functional>
#include <memory>

class OvAppBarActionButton;
class QLabel;
class QLineEdit;
class TimeZoneListView;

// The look of the text fields on the zone screens: outlined (radius 10), filled
// with the input surface, the accent outline while focused. Icons are names of
// the app's icon set, empty for none.
void timeZoneFieldDecoration(Engine& engine, QWidget* context, QLineEdit* field, const QString& hint,
                             const QString& prefixIcon = {}, const QString& suffixIcon = {});

// The searchable zone list: a search field, the matching zones and a count. The
// owner places it, says which zone is selected and decides what a pick does.
class TimeZonePickerContent final : public OvWidget {
  Q_OBJECT

 public:
  TimeZonePickerContent(Engine& engine, QString selectedZoneId, std::function<void(const QString&)> onSelected,
                        QWidget* parent = nullptr);
  ~TimeZonePickerContent() override;

  [[nodiscard]] const TimeZonePickerModel& model() const;
  [[nodiscard]] QLineEdit* searchField() const { return _search; }
  [[nodiscard]] OvAppBarActionButton* clearButton() const { return _clear; }
  [[nodiscard]] QAbstractScrollArea* list() const;
  [[nodiscard]] QLabel* emptyLabel() const { return _empty; }
  [[nodiscard]] QLabel* countLabel() const { return _count; }
  [[nodiscard]] const QString& selectedZoneId() const { return _selectedZoneId; }
  // The list's row rectangle of a zone id, in the list's viewport (empty when not shown).
  [[nodiscard]] QRect rowRect(const QString& zoneId) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ensureChoices();
  void queryChanged(const QString& text);
  void select(const QString& zoneId);
  void refresh();

  QString _selectedZoneId;
  std::function<void(const QString&)> _onSelected;
  std::unique_ptr<TimeZonePickerModel> _model;
  QLineEdit* _search = nullptr;
  OvAppBarActionButton* _clear = nullptr;
  TimeZoneListView* _list = nullptr;
  QLabel* _empty = nullptr;
  QLabel* _count = nullptr;
};
