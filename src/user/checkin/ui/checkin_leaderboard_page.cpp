#include "user/checkin/ui/checkin_leaderboard_page.h"

#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_paint.h"
#include "common/ui/painted_rows_accessible.h"
#include "common/ui/ov_pull_refresh.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "user/checkin/checkin_page_rules.h"
#include "user/ui/account_panel_kit.h"
#include "utils/color_ops.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString boardText(const char* text) { return QString::fromUtf8(text); }

// The standing of the user: four equal columns of a figure over its label.
class BoardStats final : public OvWidget {
  Q_OBJECT

 public:
  BoardStats(Engine& engine, const LeaderboardData& d) : OvWidget(engine) {
    installPaintedElementsAccessible<BoardStats>();
    setObjectName(QStringLiteral("myStats"));
    _items = {{checkin_rules::rankText(d.position), boardText("排名")},
              {QString::number(d.bestStreak) + boardText(" 天"), boardText("最长连续")},
              {checkin_rules::percentText(d.percentile), boardText("超越")},
              {checkin_rules::participantsText(d.totalUsers), boardText("参与")}};
    setFixedHeight(118);
  }
  [[nodiscard]] QStringList values() const {
    QStringList out;
    for (const auto& [value, label] : _items) out << value;
    return out;
  }
  // A screen reader reads the card's title and each figure after its label.
  static constexpr QAccessible::Role accessibleRole = QAccessible::Grouping;
  [[nodiscard]] QWidget* accessibleSurface() const { return const_cast<BoardStats*>(this); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const {
    QList<PaintedElement> out{{.role = QAccessible::StaticText, .name = boardText("我的成绩"), .rect = QRect(16, 12, width() - 32, 22)}};
    const double w = (width() - 32) / 4.0;
    for (int i = 0; i < _items.size(); ++i)
      out << PaintedElement{.role = QAccessible::StaticText,
                            .name = _items[i].second + u' ' + _items[i].first,
                            .rect = QRectF(16 + i * w, 44, w, 60).toAlignedRect()};
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, OvPanelColors::tonalCard(s),
                         OvPanelColors::tonalCardBorder(s), 1);
    p.setPen(s.onSurface);
    p.setFont(uiFont(14, 700));
    p.drawText(QRectF(16, 12, width() - 32, 22), Qt::AlignLeft | Qt::AlignVCenter, boardText("我的成绩"));
    const double w = (width() - 32) / 4.0;
    for (int i = 0; i < _items.size(); ++i) {
      const QRectF cell(16 + i * w, 44, w, 60);
      p.setPen(s.onSurface);
      p.setFont(uiFont(20, 800));
      p.drawText(cell.adjusted(0, 0, 0, -22), Qt::AlignCenter, _items[i].first);
      p.setPen(colorops::at(s.onSurface, 0.55));
      p.setFont(uiFont(11.5));
      p.drawText(cell.adjusted(0, 38, 0, 0), Qt::AlignCenter, _items[i].second);
    }
  }

 private:
  QList<QPair<QString, QString>> _items;
};

// The leading users, one painted row each: a medal or the rank, the name, the streak.
class BoardList final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr int rowHeight = 48;
  BoardList(Engine& engine, QList<LeaderboardEntry> entries) : OvWidget(engine), _entries(std::move(entries)) {
    installPaintedElementsAccessible<BoardList>();
    setObjectName(QStringLiteral("topList"));
    setFixedHeight(_entries.isEmpty() ? 72 : int(_entries.size()) * rowHeight + 8);
  }
  // A screen reader reads each row as its rank, name and streak (the medal is the rank).
  static constexpr QAccessible::Role accessibleRole = QAccessible::List;
  [[nodiscard]] QWidget* accessibleSurface() const { return const_cast<BoardList*>(this); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const {
    if (_entries.isEmpty())
      return {{.role = QAccessible::StaticText, .name = boardText("还没有用户上榜"), .rect = rect()}};
    QList<PaintedElement> out;
    for (int i = 0; i < _entries.size(); ++i) {
      const LeaderboardEntry& entry = _entries[i];
      out << PaintedElement{.role = QAccessible::ListItem,
                            .name = QString::number(entry.rank) + u' ' + checkin_rules::entryName(entry.nickName) + u' ' +
                                    QString::number(entry.bestStreak) + boardText(" 天"),
                            .rect = QRect(16, 4 + i * rowHeight, width() - 32, rowHeight)};
    }
    return out;
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, OvPanelColors::tonalCard(s),
                         OvPanelColors::tonalCardBorder(s), 1);
    if (_entries.isEmpty()) {
      p.setPen(colorops::at(s.onSurface, 0.55));
      p.setFont(uiFont(13.5));
      p.drawText(rect(), Qt::AlignCenter, boardText("还没有用户上榜"));
      return;
    }
    // Only the rows in view are painted.
    const int first = std::max(0, (e->rect().top() - 4) / rowHeight);
    const int last = std::min(int(_entries.size()) - 1, (e->rect().bottom() - 4) / rowHeight);
    const QFont name = uiFont(14), figure = uiFont(13, 600), rank = uiFont(13, 700);
    const QFontMetricsF nameMetrics(name);
    for (int i = first; i <= last; ++i) {
      const LeaderboardEntry& entry = _entries[i];
      const QRectF row(16, 4 + i * rowHeight, width() - 32, rowHeight);
      if (i > 0) {
        p.setPen(QPen(colorops::at(s.onSurface, 0.07), 1));
        p.drawLine(QPointF(row.left(), row.top() + 0.5), QPointF(row.right(), row.top() + 0.5));
      }
      const QRectF rankCell(row.left(), row.top(), 32, row.height());
      static const QRgb medals[] = {0xFFE0B12F, 0xFF93A5B5, 0xFFB97A56};
      if (entry.rank >= 1 && entry.rank <= 3) {
        paintMaterialIcon(p, QStringLiteral("military_tech"), rankCell, 22, QColor::fromRgba(medals[entry.rank - 1]));
      } else {
        p.setPen(colorops::at(s.onSurface, 0.6));
        p.setFont(rank);
        p.drawText(rankCell, Qt::AlignCenter, QString::number(entry.rank));
      }
      const QString streak = QString::number(entry.bestStreak) + boardText(" 天");
      p.setFont(figure);
      const double streakWidth = QFontMetricsF(figure).horizontalAdvance(streak);
      p.setPen(s.primary);
      p.drawText(QRectF(row.right() - streakWidth, row.top(), streakWidth, row.height()), Qt::AlignRight | Qt::AlignVCenter, streak);
      const QRectF nameCell(rankCell.right() + 10, row.top(), row.width() - 32 - 10 - streakWidth - 12, row.height());
      p.setFont(name);
      p.setPen(s.onSurface);
      p.drawText(nameCell, Qt::AlignLeft | Qt::AlignVCenter,
                 nameMetrics.elidedText(checkin_rules::entryName(entry.nickName), Qt::ElideRight, nameCell.width()));
    }
  }

 private:
  QList<LeaderboardEntry> _entries;
};

}  // namespace

CheckinLeaderboardPage::CheckinLeaderboardPage(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("leaderboardPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(12);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(account_ui::panelLabel(engine, boardText("连续签到榜"), 18, 700, 1.0, this), 1);
  auto* close = account_ui::closeButton(engine, this);
  connect(close, &QPushButton::clicked, this, [this] { account_ui::closePanel(this); });
  titleRow->addWidget(close);
  column->addLayout(titleRow);
  auto* bodyHost = new QWidget(this);
  _bodyHolder = new QVBoxLayout(bodyHost);
  _bodyHolder->setContentsMargins(0, 0, 0, 0);
  column->addWidget(bodyHost, 1);
  // Pulling the content down loads again; the content gives way to the
  // progress indicator at once, so the pull's own indicator ends there.
  _pull = new OvPullRefresh(engine, bodyHost);
  _pull->available = [this] { return _bodyState == u"content"; };
  _pull->refresh = [this](const std::function<void()>& done) {
    done();
    _load();
  };
  _load();
}

void CheckinLeaderboardPage::_load() {
  _loading = true;
  _error.reset();
  rebuild();
  QPointer<CheckinLeaderboardPage> self(this);
  engine().get<CheckinManager>().fetchLeaderboard().then([self](const CheckinReply<LeaderboardData>& reply) {
    if (!self) return;
    self->_loading = false;
    if (reply.result.success) self->_data = reply.data;
    else self->_error = reply.result.message && !reply.result.message->isEmpty() ? *reply.result.message : boardText("加载失败");
    self->rebuild();
  });
}

void CheckinLeaderboardPage::showData(LeaderboardData data) {
  _loading = false;
  _error.reset();
  _data = std::move(data);
  rebuild();
}

void CheckinLeaderboardPage::rebuild() {
  QWidget* body = nullptr;
  if (_loading) {
    _bodyState = QStringLiteral("loading");
    body = account_ui::loadingBody(engine(), this);
  } else if (!_error || _data) {
    _bodyState = QStringLiteral("content");
    auto* scroll = account_ui::transparentScrollArea(engine(), this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 10, 0);  // room for the scroll bar over the cards' edge
    column->setSpacing(14);
    const LeaderboardData data = _data.value_or(LeaderboardData{});
    column->addWidget(new BoardStats(engine(), data));
    column->addWidget(new BoardList(engine(), data.topUsers));
    column->addStretch(1);
    scroll->setWidget(content);
    _pull->watch(scroll);
    body = scroll;
  } else {
    _bodyState = QStringLiteral("error");
    body = account_ui::errorBody(engine(), this, *_error, QStringLiteral("leaderboardRetry"), [this] { _load(); });
    body->setObjectName(QStringLiteral("leaderboardError"));
  }
  account_ui::replaceBody(_body, body, _bodyHolder);
}

void showCheckinLeaderboardDialog(Engine& engine, QWidget* context, std::function<void()> closed) {
  auto* page = new CheckinLeaderboardPage(engine);
  OvModalDialog* dialog = account_ui::openPageBoxDialog(engine, context, page, page->sizeHint(), 24, [closed = std::move(closed)](std::optional<QVariant>) {
    if (closed) closed();
  });
  dialog->setObjectName(QStringLiteral("leaderboardDialog"));
}

#include "checkin_leaderboard_page.moc"
