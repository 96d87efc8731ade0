#include "desktop/ui/first_use_prompts.h"

#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"
#include "engine/host_call.h"
#include "settings/ics_file_association_service.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

using colorops::at;

namespace {


QLabel* label(Engine& engine, const QString& text, double size, int weight, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setFont(engine.get<ThemeProvider>().font(size, weight));
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
  return l;
}

// An icon in a tinted rounded box.
class IconTile final : public QWidget {
 public:
  IconTile(QString icon, QColor fill, QColor color, int size, QWidget* parent)
      : QWidget(parent), _icon(std::move(icon)), _fill(fill), _color(color) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, _fill);
    paintMaterialIcon(p, _icon, QRectF(rect()), width() * 0.56, _color);
  }

 private:
  QString _icon;
  QColor _fill, _color;
};

// A shaded note box holding a row.
class NoteBox final : public QWidget {
 public:
  NoteBox(QColor fill, QWidget* parent) : QWidget(parent), _fill(fill) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, _fill);
  }

 private:
  QColor _fill;
};

void paintCard(QWidget* w, Engine& engine, double radius) {
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.fillPath(path, s.surface);
  p.setPen(QPen(at(s.outlineVariant, 0.6), 1));
  p.drawPath(path);
}

OvModalDialog* openCard(Engine& engine, QWidget* context, QWidget* card, QSize max, std::function<void()> done) {
  auto* dialog = new OvModalDialog(engine, context, card, [done](std::optional<QVariant>) {
    if (done) done();
  });
  dialog->setDismissible(false);
  dialog->setCardBounds(QMargins(24, 24, 24, 24), max);
  dialog->open();
  card->setFocus();
  return dialog;
}

}  // namespace

// ---- The status-item tip ---------------------------------------------------------------------

MenuBarTipCard::MenuBarTipCard(Engine& engine, std::function<void(bool)> dismiss, QWidget* parent)
    : QWidget(parent), _engine(engine), _dismiss(std::move(dismiss)) {
  setObjectName(QStringLiteral("menu_bar_tip"));
  setFocusPolicy(Qt::StrongFocus);
  setMaximumWidth(400);
  setMinimumWidth(360);
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 22, 24, 18);
  col->setSpacing(14);
  auto* title = new QHBoxLayout;
  title->setSpacing(10);
  title->addWidget(new IconTile(QStringLiteral("info_outlined"), s.primaryContainer, s.onPrimaryContainer, 30, this));
  // Linux wording: a desktop's tray, not a notched menu bar, hides the item.
  title->addWidget(label(engine, QStringLiteral("在系统托盘找不到Oruvelia？"), 17, 600, s.onSurface, this), 1);
  col->addLayout(title);
  col->addWidget(label(engine,
                       QStringLiteral("部分桌面默认不显示托盘图标。GNOME 需要启用 AppIndicator 扩展，Oruvelia才会出现在顶栏右侧；"
                                      "KDE 和 Xfce 可能把它收进托盘的“隐藏的图标”里。\n\n"
                                      "打开托盘设置，将Oruvelia设为“始终显示”，之后就能一直在托盘看到它。"),
                       14, 400, at(s.onSurface, 0.78), this));
  auto* hint = new NoteBox(at(s.primary, 0.08), this);
  auto* hintRow = new QHBoxLayout(hint);
  hintRow->setContentsMargins(12, 10, 12, 10);
  hintRow->setSpacing(8);
  hintRow->addWidget(label(engine, QStringLiteral("💡"), 14, 400, s.onSurface, hint));
  hintRow->addWidget(label(engine, QStringLiteral("没有托盘的桌面上，关闭主窗口会退出Oruvelia。"), 13, 400,
                           at(s.onSurface, 0.72), hint),
                     1);
  col->addWidget(hint);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  _never = new OvButton(engine, OvButton::Kind::text, QStringLiteral("不再提示"), this);
  _never->setColors(std::nullopt, at(s.onSurface, 0.6));
  _gotIt = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("知道了"), this);
  buttons->addWidget(_never);
  buttons->addWidget(_gotIt);
  col->addLayout(buttons);
  connect(_never, &QPushButton::clicked, this, [this] { _dismiss(true); });
  connect(_gotIt, &QPushButton::clicked, this, [this] { _dismiss(false); });
}

void MenuBarTipCard::paintEvent(QPaintEvent*) { paintCard(this, _engine, 16); }

void MenuBarTipCard::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
    _dismiss(false);
    return;
  }
  QWidget::keyPressEvent(e);
}

void showMenuBarTipIfNeeded(Engine& engine, QWidget* context, const std::function<bool()>& trayRegistered,
                            std::function<void()> done) {
  auto& settings = engine.get<SettingsManager>();
  // Where the desktop shows the item, the user has found it.
  if (settings.get(Setting::macMenuBarTipShown) || !context || (trayRegistered && trayRegistered())) {
    if (done) done();
    return;
  }
  auto holder = std::make_shared<QPointer<OvModalDialog>>();
  auto* card = new MenuBarTipCard(engine, [&settings, holder](bool never) {
    if (never) {
      settings.set(Setting::macMenuBarTipShown, true);
    }
    if (*holder) (*holder)->closeWith(QVariant(never));
  });
  *holder = openCard(engine, context, card, QSize(400, 600), std::move(done));
  (*holder)->setObjectName(QStringLiteral("menu_bar_tip_dialog"));
}

// ---- The default-handler offer ---------------------------------------------------------------

IcsDefaultAppPromptCard::IcsDefaultAppPromptCard(Engine& engine, SetAsDefault setAsDefault, std::function<void()> close,
                                                 QWidget* parent)
    : QWidget(parent), _engine(engine), _setAsDefault(std::move(setAsDefault)), _close(std::move(close)) {
  setObjectName(QStringLiteral("ics_default_prompt"));
  setFocusPolicy(Qt::StrongFocus);
  setMaximumWidth(500);
  setMinimumWidth(460);
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 24, 24, 20);
  col->setSpacing(16);
  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  header->addWidget(new IconTile(QStringLiteral("event_available"), at(s.primary, 0.12), s.primary, 44, this),
                    0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  texts->addWidget(label(engine, QStringLiteral("设为 .ics 默认打开方式"), 20, 700, s.onSurface, this));
  texts->addWidget(label(engine, QStringLiteral("之后双击下载的赛程、会议或行程文件，会直接打开Oruvelia并进入导入流程。"), 14,
                         400, at(s.onSurface, 0.72), this));
  header->addLayout(texts, 1);
  col->addLayout(header);
  auto* note = new NoteBox(at(s.primary, 0.07), this);
  auto* noteRow = new QHBoxLayout(note);
  noteRow->setContentsMargins(12, 10, 12, 10);
  noteRow->setSpacing(8);
  noteRow->addWidget(new IconTile(QStringLiteral("settings_outlined"), Qt::transparent, s.primary, 22, note));
  noteRow->addWidget(label(engine, QStringLiteral("也可以随时在“设置 > 关联与导入 > 文件导入”中重新设置。"), 13, 400,
                           at(s.onSurface, 0.72), note),
                     1);
  col->addWidget(note);
  auto* bottom = new QHBoxLayout;
  _dontAsk = new QCheckBox(QStringLiteral("不再提醒"), this);
  _dontAsk->setFont(engine.get<ThemeProvider>().font(13));
  _dontAsk->setStyleSheet(QStringLiteral("color: %1;").arg(at(s.onSurface, 0.72).name(QColor::HexArgb)));
  bottom->addWidget(_dontAsk);
  bottom->addStretch(1);
  _later = new OvButton(engine, OvButton::Kind::text, QStringLiteral("暂不设置"), this);
  _confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("设为默认"), this);
  {
    QPixmap pm(36, 36);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(2);
    QPainter p(&pm);
    paintMaterialIcon(p, QStringLiteral("check"), QRectF(0, 0, 18, 18), 18, s.onPrimary);
    p.end();
    _confirm->setIcon(QIcon(pm));
  }
  bottom->addWidget(_later);
  bottom->addWidget(_confirm);
  col->addLayout(bottom);
  connect(_later, &QPushButton::clicked, this, &IcsDefaultAppPromptCard::dismiss);
  connect(_confirm, &QPushButton::clicked, this, &IcsDefaultAppPromptCard::setAsDefault);
}

void IcsDefaultAppPromptCard::paintEvent(QPaintEvent*) { paintCard(this, _engine, 20); }

void IcsDefaultAppPromptCard::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    setAsDefault();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    dismiss();
    return;
  }
  QWidget::keyPressEvent(e);
}

void IcsDefaultAppPromptCard::saveDontAskAgainIfNeeded() {
  if (_dontAsk->isChecked()) _engine.get<SettingsManager>().set(Setting::macIcsDefaultAppPromptDisabled, true);
}

void IcsDefaultAppPromptCard::setBusy(bool busy) {
  _busy = busy;
  _dontAsk->setEnabled(!busy);
  _later->setEnabled(!busy);
  // A small turning ring and "设置中" while the request runs.
  _confirm->setBusy(busy, QStringLiteral("设置中"));
}

// Escape closes the offer also while the request runs; its answer then changes nothing.
void IcsDefaultAppPromptCard::dismiss() {
  if (_closed) return;
  _closed = true;
  saveDontAskAgainIfNeeded();
  if (_close) _close();
}

void IcsDefaultAppPromptCard::setAsDefault() {
  if (_busy || _closed) return;
  setBusy(true);
  saveDontAskAgainIfNeeded();
  QPointer<IcsDefaultAppPromptCard> self(this);
  _setAsDefault([self](bool ok, const QString& error) {
    if (!self || self->_closed) return;
    auto& feedback = self->_engine.get<AdaptiveOperationFeedback>();
    QWidget* context = self->window() && self->window()->parentWidget() ? self->window()->parentWidget() : self.data();
    if (!error.isEmpty()) {
      feedback.error(context, QStringLiteral("设置失败"));
      self->setBusy(false);
      return;
    }
    self->setBusy(false);
    if (!ok) feedback.error(context, QStringLiteral("设置失败，请稍后重试"));
    self->_closed = true;
    if (self->_close) self->_close();
  });
}

void showIcsDefaultAppPromptIfNeeded(Engine& engine, QWidget* context, std::function<void()> done) {
  if (engine.get<SettingsManager>().get(Setting::macIcsDefaultAppPromptDisabled) == true || !context) {
    if (done) done();
    return;
  }
  QPointer<QWidget> ctx(context);
  IcsFileAssociationService::isDefaultIcsHandler(
      engine, [&engine, ctx, done](bool isDefault, const QString&) {
               // A failed check counts as "not the default".
               if (isDefault || !ctx) {
                 if (done) done();
                 return;
               }
               auto holder = std::make_shared<QPointer<OvModalDialog>>();
               auto* card = new IcsDefaultAppPromptCard(
                   engine,
                   [&engine](std::function<void(bool, QString)> answer) {
                     IcsFileAssociationService::setAsDefaultIcsHandler(
                         engine, [answer](bool ok, const QString& error) {
                           // A host that does not answer in time reads as "not set", not as a failure.
                           if (!error.isEmpty() && error != QLatin1String("timeout")) return answer(false, error);
                           answer(ok, {});
                         });
                   },
                   [holder] {
                     if (*holder) (*holder)->closeWith(QVariant(true));
                   });
               *holder = openCard(engine, ctx, card, QSize(500, 600), done);
               (*holder)->setObjectName(QStringLiteral("ics_default_prompt_dialog"));
             });
}

void showFirstUsePrompts(Engine& engine, QWidget* context, std::function<bool()> icsImportPending,
                         std::function<bool()> trayRegistered, std::function<void()> done) {
  QPointer<QWidget> ctx(context);
  showMenuBarTipIfNeeded(engine, context, trayRegistered, [&engine, ctx, icsImportPending, done] {
    if (!ctx) return;
    QTimer::singleShot(450, ctx, [&engine, ctx, icsImportPending, done] {
      if (!ctx) return;
      if (icsImportPending && icsImportPending()) {
        if (done) done();
        return;
      }
      showIcsDefaultAppPromptIfNeeded(engine, ctx, done);
    });
  });
}
