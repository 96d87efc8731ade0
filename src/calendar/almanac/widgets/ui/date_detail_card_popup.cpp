#include "calendar/almanac/widgets/ui/date_detail_card_popup.h"

#include "calendar/almanac/date_card_data.h"
#include "calendar/almanac/widgets/ui/date_detail_card.h"
#include "calendar/almanac/widgets/ui/swipe_card_viewer.h"
#include "calendar/almanac_page/almanac_page_geometry.h"
#include "common/ui/common_dialog.h"
#include "engine/engine.h"
#include "platform/preferences_store.h"
#include "settings/settings_manager.h"
#include "user/user_manager.h"
#include "utils/utils_app.h"

#include <QVBoxLayout>

DateDetailCardPopup::DateDetailCardPopup(Engine& engine, const DateTriple& date, EventManager& events, QWidget* parent)
    : QWidget(parent), _engine(engine), _date(date), _events(events) {
  setObjectName(QStringLiteral("date_detail_popup"));
  setAttribute(Qt::WA_TranslucentBackground);
  _viewer = new SwipeCardViewer(engine, [this](int index) -> QWidget* {
    std::function<void()> lifeTap = [this] {
      if (onLifeTap) onLifeTap();
    };
    return new DateDetailCard(_engine, dateAt(index), _events, _birthday, _lifeExpectancyYears, lifeTap);
  });
  _viewer->onIndexChanged = [this](int index) { readAhead(index); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_viewer);
  connect(&engine.get<UserManager>().birthdayRevision, &ChangeCounter::changed, this, &DateDetailCardPopup::loadSettings);
  loadSettings();
}

DateTriple DateDetailCardPopup::dateAt(int index) const { return AlmanacPageGeometry::shiftDay(_date, index); }

void DateDetailCardPopup::readAhead(int index) {
  auto& cache = _engine.get<DateCardDataCache>();
  for (int k = -2; k <= 2; ++k) (void)cache.compute(dateAt(index + k), _events);
}

void DateDetailCardPopup::loadSettings() {
  if (const auto b = _engine.get<UserManager>().getBirthday()) _birthday = DateTriple{b->year(), b->month(), b->day()};
  // A stored lifetime outside 50 to 120 is not ours: keep the default.
  if (const auto v = _engine.preferences().getInt(QString::fromLatin1(kLifeExpectancyKey)); v && *v >= 50 && *v <= 120)
    _lifeExpectancyYears = int(*v);
  rebuildCards();
}

void DateDetailCardPopup::rebuildCards() { _viewer->rebuildCards(); }

OvModalDialog* DateDetailCardPopup::show(Engine& engine, QWidget* context, const DateTriple& date, EventManager& events,
                                         bool vibrate, std::function<void()> closed) {
  if (vibrate) Utils::playVibration();
  auto* popup = new DateDetailCardPopup(engine, date, events);
  popup->readAhead(0);
  auto* dialog = new OvModalDialog(engine, context, popup, [closed](std::optional<QVariant>) {
    if (closed) closed();
  });
  dialog->setBarrierColor(QColor(0, 0, 0, 46));
  dialog->setCardBounds(QMargins(0, 0, 0, 0), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  dialog->setAccessibleName(QStringLiteral("关闭日期详情"));
  QPointer<OvModalDialog> guard(dialog);
  popup->viewer()->onBackgroundTap = [guard] {
    if (guard) guard->closeWith(std::nullopt);
  };
  popup->viewer()->showArrows = !(context && context->window() && context->window()->width() < 640);
  dialog->open();
  return dialog;
}
