#include "almanac/ui/cards/date_info_card.h"

#include "app/theme/theme_provider.h"
#include "almanac/ui/cards/almanac_card_container.h"
#include "almanac/ui/cards/date_detail_card_popup.h"
#include "common/ui/key_press.h"
#include "common/ui/ov_filter_active_banner.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "user/user_manager.h"
#include "time/date_time.h"
#include "utils/utils_app.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

class DateInfoCard::Texts final : public QWidget {
 public:
  Texts(Engine& engine, const DateInfoCard* card) : QWidget(), _engine(engine), _card(card) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(3 * 20 + 2 * 6);
  }
  [[nodiscard]] QSize sizeHint() const override { return {200, 72}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& facts = _card->facts();
    if (!facts) return;
    const auto& theme = _engine.get<ThemeProvider>();
    const ColorScheme& s = theme.scheme();
    QPainter p(this);
    const double top = (height() - 72) / 2.0;
    auto line = [&](double y, const QFont& font, const QColor& color, const QString& text) {
      p.setFont(font);
      p.setPen(color);
      p.drawText(QRectF(0, y, width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(font).elidedText(text, Qt::ElideRight, width()));
    };
    line(top, theme.font(15, 600), s.onSurface, facts->solarLine);
    line(top + 26, theme.font(14), s.onSurface, facts->lunarLine);
    line(top + 52, theme.font(13), s.onSurfaceVariant, facts->tags.join(QStringLiteral(" · ")));
  }

 private:
  Engine& _engine;
  const DateInfoCard* _card;
};

DateInfoCard::DateInfoCard(Engine& engine, const DateTriple& date, EventManager& events, std::function<void()> signIn,
                           QWidget* parent)
    : QWidget(parent), _engine(engine), _date(date), _events(events), _signIn(std::move(signIn)) {
  setObjectName(QStringLiteral("date_info_card"));
  setCursor(Qt::PointingHandCursor);
  const DateTime now = DateTime::now(engine.clock());
  _facts = DateInfoFacts::of(engine, date, {now.year(), now.month(), now.day()});
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  row->addWidget(new Texts(engine, this), 1);
  const DateInfoProgress progress = this->progress();
  _arc = new YearProgressArc(engine, progress.fraction, progress.done, progress.total, 60);
  _arc->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(_arc, 0, Qt::AlignVCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AlmanacCardContainer(engine, content));
  // One button for the keys and a screen reader: its three lines, pressed as a tap.
  if (_facts) {
    setAccessibleName(_facts->solarLine);
    setAccessibleDescription(_facts->lunarLine + QLatin1Char(' ') + _facts->tags.join(QStringLiteral(" · ")));
  }
  pressWithKeys(this, [this] { openDetails(); });
  // The arc's kind and the birthday may change while the card shows.
  connect(&engine.get<SettingsManager>(), &SettingsManager::changed, this, &DateInfoCard::refreshArc);
  connect(&engine.get<UserManager>().birthdayVersion, &ChangeCounter::changed, this, &DateInfoCard::refreshArc);
}

DateInfoProgress DateInfoCard::progress() const {
  std::optional<DateTriple> birthday;
  if (const auto b = _engine.get<UserManager>().cachedBirthday()) birthday = DateTriple{b->year(), b->month(), b->day()};
  return DateInfoProgress::of(_engine.get<SettingsManager>().get(Setting::dateCardPriorityProgress), _date,
                              DateTime::now(_engine.clock()), birthday);
}

void DateInfoCard::refreshArc() {
  const DateInfoProgress p = progress();
  _arc->setProgress(p.fraction, p.done, p.total);
}

void DateInfoCard::openDetails() {
  Utils::playVibration();
  DateDetailCardPopup::show(_engine, this, _date, _events, false, {}, _signIn);
}

void DateInfoCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) openDetails();
}
