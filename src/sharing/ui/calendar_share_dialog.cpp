#include "sharing/ui/calendar_share_dialog.h"

#include "app/theme/theme_provider.h"
#include "calendar/event/calendar_item.h"
#include "sharing/calendar_mini_program_launcher.h"
#include "sharing/calendar_share_analytics.h"
#include "sharing/calendar_share_basket.h"
#include "sharing/calendar_share_preview.h"
#include "sharing/ui/calendar_share_center_dialog.h"
#include "sharing/ui/calendar_share_code_box.h"
#include "sharing/ui/calendar_share_icon_tile.h"
#include "sharing/ui/calendar_share_preview_list.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "user/user_manager.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The section cards' look: rounded, a thin outline-variant border, a soft shadow.
class ShareSectionCard final : public QWidget {
 public:
  ShareSectionCard(Engine& engine, QWidget* parent = nullptr) : QWidget(parent), _engine(engine) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -3);
    QColor shadow = s.shadow;
    shadow.setAlphaF(s.isDark() ? 0.25 : 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawRoundedRect(r.translated(0, 2), 14, 14);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(s.isDark() ? s.surfaceContainerLow : s.surface);
    p.drawRoundedRect(r, 14, 14);
  }

 private:
  Engine& _engine;
};

QLabel* shareLabel(Engine& engine, const QString& text, double size, int weight, const QColor& color,
                   QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setFont(engine.get<ThemeProvider>().font(size, weight));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

// A link of a chain, lying across the square: two rings overlapping in the middle.
void paintShareLinkGlyph(QPainter& p, const QRectF& square, const QColor& ink) {
  const double w = square.width();
  const double stroke = w * 0.11;
  p.setPen(QPen(ink, stroke, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const double h = w * 0.42;
  const double top = square.center().y() - h / 2;
  p.drawRoundedRect(QRectF(square.left() + w * 0.06, top, w * 0.5, h), h / 2, h / 2);
  p.drawRoundedRect(QRectF(square.left() + w * 0.44, top, w * 0.5, h), h / 2, h / 2);
}

// The code's mark beside the delivery card's title, in the theme's primary colour.
class ShareCodeGlyph final : public QWidget {
 public:
  ShareCodeGlyph(Engine& engine, int size) : _engine(engine) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintShareCodeSymbol(p, QRectF(rect()).adjusted(1, 1, -1, -1), _engine.get<ThemeProvider>().scheme().primary);
  }

 private:
  Engine& _engine;
};

void sharePillStyle(QLabel* pill, const ColorScheme& s, bool emphasize) {
  QColor bg = s.surfaceContainerHighest;
  QColor fg = s.onSurfaceVariant;
  if (emphasize) {
    bg = s.primary;
    bg.setAlphaF(s.isDark() ? 0.2 : 0.12);
    fg = s.primary;
  }
  pill->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:10px;padding:2px 8px;}")
                          .arg(bg.name(QColor::HexArgb), fg.name(QColor::HexArgb)));
}

// The switch rows of the two permission cards and the flag each one sets.
struct SharePermissionRow {
  const char* title;
  const char* subtitle;
  bool CalendarSharePermissions::*flag;
};
const SharePermissionRow kSharePermissionRows[] = {
    {"显示地点", "接收方可以看到日程地点", &CalendarSharePermissions::showLocation},
    {"显示备注", "备注内容可能包含更多上下文", &CalendarSharePermissions::showNotes},
    {"显示分享人", "在小程序分享页展示分享来源", &CalendarSharePermissions::showOwner},
    {"允许保存到Oruvelia", "打开小程序后可保存为自己的日程", &CalendarSharePermissions::allowSave},
    {"允许添加到系统日历", "接收方可写入手机系统日历", &CalendarSharePermissions::allowIcs},
};

// A column without margins in a new widget.
QVBoxLayout* shareColumn(QWidget*& content, int spacing) {
  content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

// Barrier clicks do not close the share dialog; Escape does, while nothing is being created.
class ShareBarrierGuard final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* dialog = qobject_cast<OvModalDialog*>(watched);
    if (!dialog) return false;
    const auto* e = static_cast<QMouseEvent*>(event);
    return !dialog->card()->geometry().contains(e->position().toPoint());
  }
};

}  // namespace

// ---- opening ---------------------------------------------------------------------------

bool CalendarShareDialog::sessionCanShare(Engine& engine) {
  const UserManager& users = engine.get<UserManager>();
  return users.currentUser && users.token && !users.token->isEmpty() && !users.isDemoSession && !users.isSessionExpired;
}

void CalendarShareDialog::show(Engine& engine, QWidget* context, const QList<ItemPtr>& events,
                               const QList<ItemPtr>& candidates, Action onContinueAdding, Action closed) {
  QList<ItemPtr> kept;
  for (const ItemPtr& item : events)
    if (item && item->start && !item->title.trimmed().isEmpty()) kept << item;
  const auto finish = [closed] {
    if (closed) closed();
  };
  QPointer<QWidget> guard(context);
  if (kept.isEmpty()) {
    engine.get<AdaptiveOperationFeedback>().show(context, QStringLiteral("暂无可分享的日程"));
    return finish();
  }
  const auto open = [&engine, guard, kept, candidates, onContinueAdding, finish] {
    QWidget* window = guard->window();
    const bool narrow = window->width() < 640;
    auto* card = new CalendarShareDialog(engine, kept, candidates, onContinueAdding, narrow);
    auto* dialog = new OvModalDialog(engine, guard, card, {});
    dialog->setObjectName(QStringLiteral("calendar_share_dialog"));
    const int h = window->height();
    if (narrow) dialog->setCardBounds(QMargins(18, 24, 18, 24), QSize(540, std::max(200, h - 48)));
    else dialog->setCardBounds(QMargins(48, 48, 48, 48), QSize(540, std::max(200, h - 96)));
    card->attach(dialog, finish);
    dialog->open();
  };
  if (sessionCanShare(engine)) return open();
  const UserManager::SignInPanel signIn = engine.get<UserManager>().canSignIn() ? engine.get<UserManager>().signInPanel()
                                                                               : UserManager::SignInPanel();
  if (!signIn) {
    engine.get<AdaptiveOperationFeedback>().show(context, QStringLiteral("登录后可创建微信分享"));
    return finish();
  }
  signIn(context, [&engine, guard, open, finish] {
    if (!guard) return finish();  // the calling screen has gone: no message
    if (!sessionCanShare(engine)) {
      engine.get<AdaptiveOperationFeedback>().show(guard, QStringLiteral("登录后可创建微信分享"));
      return finish();
    }
    open();
  });
}

CalendarShareDialog::CalendarShareDialog(Engine& engine, const QList<ItemPtr>& events, const QList<ItemPtr>& candidates,
                                         Action onContinueAdding, bool narrow, QWidget* parent)
    : QWidget(parent), _engine(engine), _narrow(narrow), _onContinueAdding(std::move(onContinueAdding)) {
  setObjectName(QStringLiteral("calendar_share_dialog_card"));
  // Deduplicated (the first of equal keys wins), only items with a start and a
  // title, ordered by start.
  QSet<QString> seen;
  for (const QList<ItemPtr>* list : {&events, &candidates})
    for (const ItemPtr& item : *list) {
      if (!item || !item->start || item->title.trimmed().isEmpty()) continue;
      const QString key = calendarShareDialogKey(*item);
      if (seen.contains(key)) continue;
      seen.insert(key);
      _selectableEvents << item;
    }
  std::stable_sort(_selectableEvents.begin(), _selectableEvents.end(),
                   [](const ItemPtr& a, const ItemPtr& b) { return *a->start < *b->start; });
  for (const ItemPtr& item : events)
    if (item) _selectedKeys.insert(calendarShareDialogKey(*item));
  _miniProgramAvailable = CalendarMiniProgramLauncher::canOpenNative();
  const QString initialTitle = engine.get<CalendarShareService>().defaultTitle(events);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  // The panel header.
  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(18, 16, 12, 10);
  headerRow->setSpacing(10);
  _headerIcon = new CalendarShareIconTile(engine, QStringLiteral("share_outlined"), 36, header);
  headerRow->addWidget(_headerIcon);
  _headerTitle = shareLabel(engine, QStringLiteral("分享日程"), 20, 700, engine.get<ThemeProvider>().scheme().onSurface, header);
  headerRow->addWidget(_headerTitle, 1);
  if (_onContinueAdding) {
    _continueButton = new OvButton(engine, OvButton::Kind::text, QStringLiteral("继续添加"), header);
    _continueButton->setObjectName(QStringLiteral("calendar_share_continue"));
    connect(_continueButton, &QPushButton::clicked, this, [this] { continueAdding(); });
    headerRow->addWidget(_continueButton);
  }
  _closeButton = new OvAppBarActionButton(engine, OvIcon::close, [this] { closeDraftShare(); }, QStringLiteral("关闭"), {}, header);
  _closeButton->setObjectName(QStringLiteral("calendar_share_close"));
  headerRow->addWidget(_closeButton);
  root->addWidget(header);

  _scroll = new QScrollArea(this);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  styleOvScrollBars(engine, _scroll);
  root->addWidget(_scroll, 1);
  buildCreateView();
  _titleField->setText(initialTitle);

  // The action bar under the create view.
  _actionBar = new QWidget(this);
  _actionBar->setObjectName(QStringLiteral("calendar_share_action_bar"));
  auto* bar = new QHBoxLayout(_actionBar);
  bar->setContentsMargins(18, 10, 18, 14);
  _actionCount = shareLabel(engine, {}, 13, 500, engine.get<ThemeProvider>().scheme().onSurfaceVariant, _actionBar);
  bar->addWidget(_actionCount, 1);
  _cancelButton = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消分享"), _actionBar);
  _cancelButton->setObjectName(QStringLiteral("calendar_share_cancel"));
  connect(_cancelButton, &QPushButton::clicked, this, [this] { cancelDraftShare(); });
  bar->addWidget(_cancelButton);
  _createButton = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("创建分享"), _actionBar);
  _createButton->setObjectName(QStringLiteral("calendar_share_create"));
  _createButton->setIconName(QStringLiteral("share_outlined"));
  _createButton->setBusyKeepsText(true);  // "创建中" with the ring in the icon's place
  connect(_createButton, &QPushButton::clicked, this, [this] { createShare(); });
  bar->addWidget(_createButton);
  root->addWidget(_actionBar);
  refresh();
}

CalendarShareDialog::~CalendarShareDialog() { _open = false; }

void CalendarShareDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(_engine.get<ThemeProvider>().scheme().surfaceContainerLowest);
  p.drawRoundedRect(QRectF(rect()), 18, 18);
}

void CalendarShareDialog::attach(OvModalDialog* dialog, Action closed) {
  _dialog = dialog;
  _closed = std::move(closed);
  dialog->installEventFilter(new ShareBarrierGuard(dialog));
  connect(dialog, &QDialog::finished, this, [this] { onDialogClosed(); });
}

// ---- the create view -------------------------------------------------------------------

QWidget* CalendarShareDialog::sectionCard(QWidget* child, QMargins padding) {
  auto* card = new ShareSectionCard(_engine);
  auto* l = new QVBoxLayout(card);
  l->setContentsMargins(padding.left(), padding.top(), padding.right(), padding.bottom() + 2);
  l->addWidget(child);
  return card;
}

QWidget* CalendarShareDialog::permissionCard(const QString& icon, const QString& title, int firstRow, int rows) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QWidget* content = nullptr;
  auto* column = shareColumn(content, 10);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  titleRow->addWidget(new CalendarShareIconTile(_engine, icon, 26));
  titleRow->addWidget(shareLabel(_engine, title, 15, 700, s.onSurface), 1);
  column->addLayout(titleRow);
  for (int i = firstRow; i < firstRow + rows; ++i) {
    const SharePermissionRow& r = kSharePermissionRows[i];
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(shareLabel(_engine, QString::fromUtf8(r.title), 14, 500, s.onSurface));
    auto* sub = shareLabel(_engine, QString::fromUtf8(r.subtitle), 12, 400, s.onSurfaceVariant);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto* control = new OvBoolControl(_engine, false, {});
    control->setActiveColor(s.primary);
    control->setSemanticLabel(QString::fromUtf8(r.title));
    const auto flag = r.flag;
    control->setOnChanged([this, flag](bool on) {
      CalendarSharePermissions next = _permissions;  // only this flag changes
      next.*flag = on;
      updatePermissions(next);
    });
    _switches.append({QString::fromUtf8(r.title), control});
    row->addWidget(control, 0, Qt::AlignVCenter);
    column->addLayout(row);
  }
  return sectionCard(content);
}

void CalendarShareDialog::buildCreateView() {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  _body = new QWidget;
  _body->setObjectName(QStringLiteral("calendar_share_create_view"));
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(18, 4, 18, 18);
  column->setSpacing(12);

  // The summary card.
  {
    QWidget* content = nullptr;
    auto* l = shareColumn(content, 6);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new CalendarShareIconTile(_engine, QStringLiteral("share_outlined"), 40), 0, Qt::AlignTop);
    _summaryTitle = shareLabel(_engine, {}, 18, 700, s.onSurface);
    _summaryTitle->setObjectName(QStringLiteral("calendar_share_summary_title"));
    _summaryTitle->setWordWrap(true);
    _summaryTitle->setMaximumHeight(QFontMetrics(_summaryTitle->font()).lineSpacing() * 2 + 2);
    top->addWidget(_summaryTitle, 1);
    _summaryPill = shareLabel(_engine, {}, 12, 700, s.onSurfaceVariant);
    sharePillStyle(_summaryPill, s, false);
    top->addWidget(_summaryPill, 0, Qt::AlignTop);
    l->addLayout(top);
    _summaryLine = shareLabel(_engine, {}, 13, 400, s.onSurfaceVariant);
    _summaryLine->setObjectName(QStringLiteral("calendar_share_summary_line"));
    l->addWidget(_summaryLine);
    column->addWidget(sectionCard(content));
  }
  // The settings card: the title and the validity.
  {
    QWidget* content = nullptr;
    auto* l = shareColumn(content, 8);
    l->addWidget(shareLabel(_engine, QStringLiteral("分享标题"), 12, 500, s.onSurfaceVariant));
    _titleField = new QLineEdit(content);
    _titleField->setObjectName(QStringLiteral("calendar_share_title"));
    _titleField->setMaxLength(40);
    _titleField->setPlaceholderText(QStringLiteral("分享标题"));
    _titleField->setMinimumHeight(40);
    styleOvLineEdit(_engine, _titleField);
    connect(_titleField, &QLineEdit::textEdited, this, [this] { _titleEdited = true; });
    // The summary follows the field, typed or set.
    connect(_titleField, &QLineEdit::textChanged, this, [this] { refresh(); });
    l->addWidget(_titleField);
    l->addWidget(shareLabel(_engine, QStringLiteral("有效期"), 12, 500, s.onSurfaceVariant));
    QList<OvChoiceChipOption> chips;
    for (int days : {1, 7, 30, 0})
      chips << OvChoiceChipOption{days, days == 0 ? QStringLiteral("长期") : QStringLiteral("%1天").arg(days), {}, {}};
    _expiryChips = new OvChoiceChipGroup(_engine, chips, _expireDays, [this](const QVariant& v) { setExpireDays(v.toInt()); });
    _expiryChips->setObjectName(QStringLiteral("calendar_share_expiry"));
    OvChoiceChipGroup::Options chipLook;
    chipLook.checkMark = true;  // the chosen validity carries a check mark
    _expiryChips->setGroupOptions(chipLook);
    l->addWidget(_expiryChips);
    column->addWidget(sectionCard(content));
  }
  // The error card.
  _errorCard = shareLabel(_engine, {}, 13, 500, s.error);
  _errorCard->setObjectName(QStringLiteral("calendar_share_error"));
  _errorCard->setWordWrap(true);
  {
    QColor pale = s.error;
    pale.setAlphaF(0.08);
    QColor border = s.error;
    border.setAlphaF(0.4);
    _errorCard->setStyleSheet(QStringLiteral("QLabel{background:%1;border:1px solid %2;border-radius:10px;padding:10px 12px;color:%3;}")
                                  .arg(pale.name(QColor::HexArgb), border.name(QColor::HexArgb), s.error.name()));
  }
  _errorCard->hide();
  column->addWidget(_errorCard);
  // The choice of items, with two or more.
  if (_selectableEvents.size() >= 2) {
    QWidget* content = nullptr;
    auto* l = shareColumn(content, 10);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new CalendarShareIconTile(_engine, QStringLiteral("checklist_rtl"), 26));
    heading->addWidget(shareLabel(_engine, QStringLiteral("已选日程"), 15, 700, s.onSurface), 1);
    _selectionCount = shareLabel(_engine, {}, 13, 600, s.primary);
    _selectionCount->setObjectName(QStringLiteral("calendar_share_selection_count"));
    heading->addWidget(_selectionCount);
    l->addLayout(heading);
    _selectionList = new CalendarSharePreviewList(_engine, CalendarSharePreviewList::Mode::selectable);
    _selectionList->setObjectName(QStringLiteral("calendar_share_selection"));
    _selectionList->setItems(_selectableEvents, _permissions);
    _selectionList->onToggle = [this](const ItemPtr& item, bool selected) { toggleEvent(item, selected); };
    l->addWidget(_selectionList);
    column->addWidget(sectionCard(content));
  }
  column->addWidget(permissionCard(QStringLiteral("visibility"), QStringLiteral("公开内容"), 0, 3));
  column->addWidget(permissionCard(QStringLiteral("touch_app"), QStringLiteral("接收方操作"), 3, 2));
  column->addStretch(1);
  _scroll->setWidget(_body);
  _body->setAutoFillBackground(false);
}

OvBoolControl* CalendarShareDialog::permissionSwitch(const QString& rowTitle) const {
  for (const auto& [title, control] : _switches)
    if (title == rowTitle) return control;
  return nullptr;
}

QList<CalendarShareDialog::ItemPtr> CalendarShareDialog::selectedEvents() const {
  QList<ItemPtr> out;
  for (const ItemPtr& item : _selectableEvents)
    if (_selectedKeys.contains(calendarShareDialogKey(*item))) out << item;
  return out;
}

QString CalendarShareDialog::summaryTitle() const {
  const QString typed = _titleField ? _titleField->text().trimmed() : QString();
  return typed.isEmpty() ? _engine.get<CalendarShareService>().defaultTitle(selectedEvents()) : typed;
}

QString CalendarShareDialog::summaryLine() const {
  const QList<ItemPtr> selected = selectedEvents();
  if (selected.isEmpty()) return QStringLiteral("选择要分享的日程后创建微信小程序分享页");
  QStringList parts;
  if (const QString t = CalendarSharePreview::timeText(_engine, *selected.first()); !t.isEmpty()) parts << t;
  if (const QString c = CalendarSharePreview::categoryLabel(_engine, *selected.first()); !c.isEmpty()) parts << c;
  return parts.join(QStringLiteral(" · "));
}

void CalendarShareDialog::refresh() {
  if (!_createButton) return;  // still being built
  const int selected = int(selectedEvents().size());
  const bool editable = !_creating;
  if (_headerTitle) _headerTitle->setText(_shareResult ? QStringLiteral("分享已创建") : QStringLiteral("分享日程"));
  if (_continueButton) {
    _continueButton->setVisible(!_shareResult);
    _continueButton->setEnabled(editable);
  }
  _closeButton->setOnPressed(editable ? std::function<void()>([this] { closeDraftShare(); }) : std::function<void()>());
  if (_dialog) _dialog->setDismissible(editable);
  if (_shareResult) return;
  _summaryTitle->setText(summaryTitle());
  _summaryPill->setText(QString::number(selected) + QStringLiteral(" 个日程"));
  _summaryLine->setText(summaryLine());
  _titleField->setEnabled(editable);
  _expiryChips->setValue(_expireDays);
  _expiryChips->setEnabled(editable);
  _errorCard->setText(_createError.value_or(QString()));
  _errorCard->setVisible(_createError.has_value());
  if (_selectionList) {
    _selectionList->setSelectedKeys(_selectedKeys);
    _selectionList->setInteractive(editable);
    _selectionCount->setText(QStringLiteral("%1/%2").arg(selected).arg(_selectableEvents.size()));
  }
  for (qsizetype i = 0; i < _switches.size(); ++i) {
    _switches[i].second->setValue(_permissions.*kSharePermissionRows[i].flag);
    _switches[i].second->setEnabled(editable);
  }
  _actionCount->setText(QString::number(selected) + QStringLiteral(" 个日程"));
  _cancelButton->setEnabled(editable);
  _createButton->setText(_creating ? QStringLiteral("创建中") : QStringLiteral("创建分享"));
  _createButton->setBusy(_creating);
  _createButton->setEnabled(editable && selected > 0);
}

// ---- choosing --------------------------------------------------------------------------

void CalendarShareDialog::toggleEvent(const ItemPtr& item, bool selected) {
  if (_creating || !item) return;
  const QString key = calendarShareDialogKey(*item);
  if (selected) _selectedKeys.insert(key);
  else _selectedKeys.remove(key);
  // Until the user types, the title follows the choice.
  if (!_titleEdited) _titleField->setText(_engine.get<CalendarShareService>().defaultTitle(selectedEvents()));
  refresh();
}

void CalendarShareDialog::updatePermissions(const CalendarSharePermissions& permissions) {
  if (_creating) return;
  _permissions = permissions;
  if (_selectionList) _selectionList->setPermissions(_permissions);
  refresh();
}

void CalendarShareDialog::setExpireDays(int days) {
  if (_creating) return;
  _expireDays = days;
  refresh();
}

// ---- leaving without a share -----------------------------------------------------------

void CalendarShareDialog::preserveDraftSelection() {
  if (_draftHandled || _shareResult) return;
  const QList<ItemPtr> selected = selectedEvents();
  auto& basket = _engine.get<CalendarShareBasket>();
  if (selected.isEmpty()) basket.clear();
  else basket.replaceAll(selected);
}

void CalendarShareDialog::closeDraftShare() {
  if (_creating) return;
  preserveDraftSelection();
  report(QStringLiteral("action_share_exit_selection"), Json{{"created", CalendarShareAnalytics::flag(_shareResult.has_value())}});
  _draftHandled = true;
  finish();
}

void CalendarShareDialog::cancelDraftShare() {
  if (_creating) return;
  report(QStringLiteral("action_share_cancel_selection"));
  _engine.get<CalendarShareBasket>().clear();
  _draftHandled = true;
  finish();
}

void CalendarShareDialog::continueAdding() {
  if (_creating || _shareResult || !_onContinueAdding) return;
  const QList<ItemPtr> selected = selectedEvents();
  if (selected.isEmpty()) return toast(QStringLiteral("请选择日程"));
  auto& basket = _engine.get<CalendarShareBasket>();
  basket.replaceAll(selected);
  report(QStringLiteral("action_share_continue_adding"), Json{{"replace_basket", "true"}, {"basket_count", basket.count()}});
  _draftHandled = true;
  _continueAfterClose = true;
  finish();
}

void CalendarShareDialog::finish() {
  if (_dialog) _dialog->closeWith(std::nullopt);
  else onDialogClosed();
}

void CalendarShareDialog::onDialogClosed() {
  if (!_open) return;
  _open = false;  // answers from now on change nothing and report nothing
  preserveDraftSelection();
  Action closed = std::move(_closed);
  if (_continueAfterClose && _onContinueAdding) {
    // After the dialog is gone, on the next turn.
    Action next = _onContinueAdding;
    QTimer::singleShot(0, qApp, [next, closed] {
      next();
      if (closed) closed();
    });
    return;
  }
  if (closed) closed();
}

// ---- creating and handing on -----------------------------------------------------------

Json CalendarShareDialog::shareConfigParams() const {
  using A = CalendarShareAnalytics;
  return Json{{"expire_days", _expireDays},
              {"allow_save", A::flag(_permissions.allowSave)},
              {"allow_ics", A::flag(_permissions.allowIcs)},
              {"show_location", A::flag(_permissions.showLocation)},
              {"show_notes", A::flag(_permissions.showNotes)},
              {"show_owner", A::flag(_permissions.showOwner)},
              {"fullscreen", "false"}};
}

void CalendarShareDialog::report(const QString& action, const Json& params) const {
  CalendarShareAnalytics::report(_engine, action, selectedEvents(), params);
}

void CalendarShareDialog::toast(const QString& message, bool success) {
  _engine.get<AdaptiveOperationFeedback>().show(this, message,
                                                success ? AdaptiveOperationFeedbackType::success
                                                        : AdaptiveOperationFeedbackType::info);
}

void CalendarShareDialog::createShare() {
  if (_creating || selectedEvents().isEmpty()) return;
  const QString title = _titleField->text().trimmed();
  if (title.isEmpty()) return toast(QStringLiteral("请填写分享标题"));
  const Json config = shareConfigParams();
  report(QStringLiteral("action_share_create"), config);
  _creating = true;
  _miniProgramCodeError.reset();
  _createError.reset();
  refresh();
  QPointer<CalendarShareDialog> self(this);
  _engine.get<CalendarShareService>()
      .createEventShare(selectedEvents(), _expireDays, _permissions, title)
      .then([self, config](CalendarShareOutcome<CalendarShareResult> out) {
        if (!self || !self->_open) return;  // gone: no report, the basket as it was
        if (out.ok()) {
          self->_shareResult = *out.value;
          self->_creating = false;
          self->_loadingAssets = true;
          self->buildSuccessView();
          Json p = config;
          p["result_event_count"] = out.value->eventCount;
          self->report(QStringLiteral("action_share_create_success"), p);
          self->_engine.get<CalendarShareBasket>().clear();
          self->loadShareAssets(*out.value);
          return;
        }
        const QString message = out.error.isServiceError() ? out.error.message : QStringLiteral("创建失败");
        Json p = config;
        p["error_code"] = out.error.errorCode.value_or(0);
        p["error_type"] = out.error.type.toStdString();
        self->report(QStringLiteral("action_share_create_failure"), p);
        self->_creating = false;
        self->_createError = message;
        self->refresh();
        self->toast(message);
      });
}

void CalendarShareDialog::loadShareAssets(const CalendarShareResult& result) {
  struct Pending {
    std::optional<CalendarShareOutcome<QByteArray>> code;
    std::optional<CalendarShareOutcome<QString>> link;
  };
  auto pending = std::make_shared<Pending>();
  QPointer<CalendarShareDialog> self(this);
  const auto settle = [self, pending, result] {
    if (!pending->code || !pending->link || !self || !self->_open) return;
    QByteArray code;
    std::optional<QString> codeError;
    if (pending->code->ok()) code = *pending->code->value;
    else codeError = pending->code->error.isServiceError() ? pending->code->error.message : QStringLiteral("小程序码生成失败");
    const bool fallback = !pending->link->ok();
    const QString link = fallback ? self->_engine.get<CalendarShareService>().fallbackWebUrl(result) : *pending->link->value;
    using A = CalendarShareAnalytics;
    self->report(code.isEmpty() ? QStringLiteral("action_share_load_assets_failure") : QStringLiteral("action_share_load_assets_success"),
                 Json{{"result_event_count", result.eventCount},
                      {"qr_code_loaded", A::flag(!code.isEmpty())},
                      {"link_loaded", A::flag(!link.trimmed().isEmpty())},
                      {"used_fallback_link", A::flag(fallback)},
                      {"fullscreen", "false"}});
    self->_miniProgramCode = code;
    self->_urlLink = link;
    self->_miniProgramCodeError = codeError;
    self->_loadingAssets = false;
    self->_codeBox->setLoading(false);
    if (!code.isEmpty()) self->_codeBox->setImage(QImage::fromData(code));
    self->_codeError->setText(codeError.value_or(QString()));
    self->_codeError->setVisible(codeError.has_value());
  };
  auto& service = _engine.get<CalendarShareService>();
  service.fetchMiniProgramCode(result.shareToken).then([pending, settle](CalendarShareOutcome<QByteArray> out) {
    pending->code = std::move(out);
    settle();
  });
  service.fetchUrlLink(result.shareToken).then([pending, settle](CalendarShareOutcome<QString> out) {
    pending->link = std::move(out);
    settle();
  });
}

void CalendarShareDialog::buildSuccessView() {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const bool wide = !_narrow;
  _actionBar->hide();
  _headerIcon->setIcon(QStringLiteral("check_circle_outlined"));
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("calendar_share_success_view"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(wide ? 14 : 18, 4, wide ? 14 : 18, 18);
  column->setSpacing(wide ? 8 : 12);
  // The summary.
  {
    QWidget* content = nullptr;
    auto* l = shareColumn(content, 6);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new CalendarShareIconTile(_engine, QStringLiteral("check_circle_outlined"), wide ? 34 : 40), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = shareLabel(_engine, _shareResult->title, wide ? 17 : 19, 800, s.onSurface);
    title->setObjectName(QStringLiteral("calendar_share_result_title"));
    title->setWordWrap(true);
    title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2 + 2);
    titles->addWidget(title);
    titles->addWidget(shareLabel(_engine, QStringLiteral("Oruvelia分享"), 12, 400, s.onSurfaceVariant));
    top->addLayout(titles, 1);
    auto* pill = shareLabel(_engine, QStringLiteral("已创建"), 12, 700, s.primary);
    sharePillStyle(pill, s, true);
    top->addWidget(pill, 0, Qt::AlignTop);
    l->addLayout(top);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:%1;").arg(s.outlineVariant.name()));
    l->addWidget(line);
    auto* row = new QHBoxLayout;
    row->addWidget(shareLabel(_engine, QString::number(_shareResult->eventCount) + QStringLiteral(" 个日程"), 13, 600, s.primary), 1);
    _validityLabel = shareLabel(_engine,
                                _expireDays == 0 ? QStringLiteral("长期有效") : QStringLiteral("有效期 %1 天").arg(_expireDays),
                                13, 600, s.primary);
    _validityLabel->setObjectName(QStringLiteral("calendar_share_validity"));
    row->addWidget(_validityLabel);
    l->addLayout(row);
    column->addWidget(sectionCard(content, wide ? QMargins(14, 10, 14, 10) : QMargins(16, 14, 16, 14)));
  }
  // The previews of what was shared.
  _successPreviews = new CalendarSharePreviewList(
      _engine, wide ? CalendarSharePreviewList::Mode::compactPreview : CalendarSharePreviewList::Mode::preview);
  _successPreviews->setObjectName(QStringLiteral("calendar_share_success_previews"));
  _successPreviews->setItems(selectedEvents(), _permissions);
  column->addWidget(_successPreviews);
  // The delivery card: the code and the ways on.
  {
    auto* content = new QWidget;
    auto* blocks = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(content)) : new QVBoxLayout(content);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(14);
    auto* codeBlock = new QWidget;
    if (wide) codeBlock->setFixedWidth(210);
    auto* codeColumn = new QVBoxLayout(codeBlock);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(8);
    {
      // The card title: the QR-code icon and "小程序码".
      auto* title = new QWidget;
      title->setObjectName(QStringLiteral("calendar_share_code_title"));
      auto* titleRow = new QHBoxLayout(title);
      titleRow->setContentsMargins(0, 0, 0, 0);
      titleRow->setSpacing(6);
      auto* icon = new ShareCodeGlyph(_engine, 16);
      icon->setParent(title);
      icon->setObjectName(QStringLiteral("calendar_share_code_icon"));
      titleRow->addWidget(icon);
      titleRow->addWidget(shareLabel(_engine, QStringLiteral("小程序码"), 14, 700, s.onSurface));
      codeColumn->addWidget(title, 0, Qt::AlignHCenter);
    }
    _codeBox = new CalendarShareCodeBox(_engine, wide ? 138 : 184);
    _codeBox->setObjectName(QStringLiteral("calendar_share_code"));
    _codeBox->setLoading(true);
    codeColumn->addWidget(_codeBox, 0, Qt::AlignHCenter);
    _codeError = shareLabel(_engine, {}, 12, 500, s.error);
    _codeError->setObjectName(QStringLiteral("calendar_share_code_error"));
    _codeError->setAlignment(Qt::AlignCenter);
    _codeError->setWordWrap(true);
    _codeError->hide();
    codeColumn->addWidget(_codeError);
    blocks->addWidget(codeBlock, 0, Qt::AlignHCenter);
    auto* actions = new QWidget;
    auto* actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    actionColumn->setSpacing(10);
    auto* hint = shareLabel(_engine,
                            QStringLiteral("用手机微信扫一扫打开分享页，再转发给好友；也可以复制链接直接发送。好友打开后可以查看并保存这些日程。"),
                            13, 400, s.onSurfaceVariant);
    hint->setWordWrap(true);
    actionColumn->addWidget(hint);
    if (_narrow && _miniProgramAvailable) {
      _openMiniProgramButton = new OvButton(_engine, OvButton::Kind::filled, QStringLiteral("转发微信好友"));
      _openMiniProgramButton->setIconName(QStringLiteral("share_outlined"));
      _openMiniProgramButton->setBusyKeepsText(true);
      connect(_openMiniProgramButton, &QPushButton::clicked, this, [this] { openMiniProgram(); });
      actionColumn->addWidget(_openMiniProgramButton);
    }
    _copyLinkButton = new OvButton(_engine, OvButton::Kind::outlined, QStringLiteral("复制链接"));
    _copyLinkButton->setObjectName(QStringLiteral("calendar_share_copy_link"));
    _copyLinkButton->setIconPainter(paintShareLinkGlyph);
    _copyLinkButton->setMinimumHeight(40);
    connect(_copyLinkButton, &QPushButton::clicked, this, [this] { copyLink(); });
    actionColumn->addWidget(_copyLinkButton);
    _shareCenterButton = new OvButton(_engine, OvButton::Kind::tonal, QStringLiteral("分享管理"));
    _shareCenterButton->setObjectName(QStringLiteral("calendar_share_open_center"));
    _shareCenterButton->setIconName(QStringLiteral("search"));
    _shareCenterButton->setBusyKeepsText(true);  // "打开中" with the ring in the icon's place
    _shareCenterButton->setMinimumHeight(40);
    connect(_shareCenterButton, &QPushButton::clicked, this, [this] { openShareCenter(); });
    actionColumn->addWidget(_shareCenterButton);
    actionColumn->addStretch(1);
    blocks->addWidget(actions, 1);
    column->addWidget(sectionCard(content));
  }
  column->addStretch(1);
  _scroll->setWidget(body);  // the create view goes with it
  body->setAutoFillBackground(false);
  _body = body;
  _titleField = nullptr;
  _selectionList = nullptr;
  _selectionCount = nullptr;
  _expiryChips = nullptr;
  _switches.clear();
  refresh();
}

void CalendarShareDialog::copyLink() {
  if (!_shareResult) return;
  const bool hasUrlLink = _urlLink.has_value();
  const QString link = hasUrlLink ? *_urlLink : _engine.get<CalendarShareService>().fallbackWebUrl(*_shareResult);
  if (link.trimmed().isEmpty()) return;
  QGuiApplication::clipboard()->setText(link);
  report(QStringLiteral("action_share_copy_link"), Json{{"has_url_link", CalendarShareAnalytics::flag(hasUrlLink)}});
  toast(QStringLiteral("微信链接已复制"), true);
}

void CalendarShareDialog::openMiniProgram() {
  if (!_shareResult || _openingMiniProgram) return;
  report(QStringLiteral("action_share_open_miniprogram"), Json{{"has_wechat", CalendarShareAnalytics::flag(_miniProgramAvailable)}});
  if (CalendarMiniProgramLauncher::canOpenNative()) {
    const CalendarMiniProgramLaunchResult out = CalendarMiniProgramLauncher::openShare(_shareResult->shareToken);
    if (out.opened) {
      report(QStringLiteral("action_share_open_miniprogram_success"));
      return toast(out.message, true);
    }
    report(QStringLiteral("action_share_open_miniprogram_failure"), Json{{"reason", "open_failed"}});
    return toast(out.message);
  }
  _miniProgramAvailable = false;
  if (_openMiniProgramButton) _openMiniProgramButton->hide();
  report(QStringLiteral("action_share_open_miniprogram_failure"), Json{{"reason", "wechat_unavailable"}});
  toast(QStringLiteral("未检测到微信，请复制链接后转发"));
}

void CalendarShareDialog::openShareCenter() {
  if (_openingShareCenter) return;
  report(QStringLiteral("action_share_open_center"), Json{{"source", "share_dialog"}});
  _openingShareCenter = true;
  if (_shareCenterButton) {
    _shareCenterButton->setText(QStringLiteral("打开中"));
    _shareCenterButton->setBusy(true);
  }
  QPointer<CalendarShareDialog> self(this);
  showCalendarShareCenter(_engine, this, [self] {
    if (!self || !self->_open) return;
    self->_openingShareCenter = false;
    if (self->_shareCenterButton) {
      self->_shareCenterButton->setBusy(false);
      self->_shareCenterButton->setText(QStringLiteral("分享管理"));
    }
  });
}
