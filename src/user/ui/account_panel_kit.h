#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>

class Engine;
class OvModalDialog;
class QBoxLayout;
class QLabel;
class QScrollArea;

// The pieces every account panel shares (sign-in, password, binding, profile
// completion): the code button's countdown, the fields, the busy primary button,
// the dialog that holds a panel, toasts.
namespace account_ui {

// The resend countdown of a code button: one one-second timer; `tick` is what
// each second does (tests call it directly).
class CodeCountdown final : public QObject {
  Q_OBJECT

 public:
  explicit CodeCountdown(QObject* parent = nullptr);

  static constexpr int kSeconds = 60;
  void start();
  void stop();
  void tick();
  [[nodiscard]] int seconds() const { return _seconds; }
  [[nodiscard]] bool counting() const { return _seconds > 0; }
  [[nodiscard]] bool timerRunning() const { return _timer.isActive(); }
  // "发送验证码", or "重发(" with the seconds left and ")".
  [[nodiscard]] QString buttonText() const;

 Q_SIGNALS:
  void changed();

 private:
  QTimer _timer;
  int _seconds = 0;
};

// A text field of the panels: filled, rounded, the hint inside, a primary
// outline when focused. A secret field hides its text as "•" and carries an eye
// button that shows it.
class PanelField final : public QLineEdit {
  Q_OBJECT

 public:
  PanelField(Engine& engine, const QString& hint, bool secret = false, QWidget* parent = nullptr);
  [[nodiscard]] bool obscured() const { return echoMode() != QLineEdit::Normal; }
  void setObscured(bool obscured);
  void toggleObscured() { setObscured(!obscured()); }
  [[nodiscard]] QAction* eyeAction() const { return _eye; }

 private:
  void restyle();

  Engine& _engine;
  QAction* _eye = nullptr;
};

// The primary button: full width, radius 22, the primary colour, a white 15-pixel
// semi-bold label; while busy it is disabled and shows a small white spinner.
class PanelPrimaryButton final : public QPushButton {
  Q_OBJECT

 public:
  PanelPrimaryButton(Engine& engine, const QString& text, QWidget* parent = nullptr);
  void setBusy(bool busy);
  [[nodiscard]] bool busy() const { return _busy; }
  // A white material icon before the label ("签到" with its add-task mark).
  void setLeadingIcon(const QString& name) {
    _leadingIcon = name;
    update();
  }
  [[nodiscard]] const QString& leadingIcon() const { return _leadingIcon; }
  // While busy, the label stays and the ring turns before it ("签到中...").
  void setBusyKeepsText(bool keeps) {
    _busyKeepsText = keeps;
    update();
  }
  // Another fill than the primary colour (the red "退出登录").
  void setFill(std::optional<QColor> fill) {
    _fill = fill;
    update();
  }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  std::optional<QColor> _fill;
  bool _busy = false;
  bool _busyKeepsText = false;
  QString _leadingIcon;
  int _angle = 0;
  QTimer _spin;
};

// A panel's code button ("发送验证码" / "重发(n)"), outlined.
QPushButton* codeButton(Engine& engine, QWidget* parent = nullptr);
// A centred text button ("使用其他账号", "稍后再说").
QPushButton* textButton(Engine& engine, const QString& text, QWidget* parent = nullptr);
// The circular close button at a dialog panel's top right corner.
QPushButton* closeButton(Engine& engine, QWidget* parent = nullptr);
// A label in the theme's text colour (dimmed by `opacity`).
QLabel* panelLabel(Engine& engine, const QString& text, double size, int weight = 400, double opacity = 1.0,
                   QWidget* parent = nullptr);

// A dialog panel's header added to `column`: the title (bold, 18) over the
// subtitle (12.5, dimmed), centred or at the left, and the circular close button
// at the top right, which closes the panel with no result. The subtitle label
// is returned (the password panel rewrites it).
QLabel* addDialogHeader(Engine& engine, QBoxLayout* column, QWidget* panel, const QString& title, const QString& subtitle,
                        bool centred);
// The row of a code field and its send button, added to `column`; `send` on a press.
QPushButton* addCodeRow(Engine& engine, QBoxLayout* column, QWidget* parent, PanelField* code, std::function<void()> send);
// A mode tab ("手机号"/"邮箱", "原密码"/"手机找回"…): the selected one outlined in the
// primary colour on a light tint of it, bold; the others faint.
void styleModeTab(Engine& engine, QPushButton* tab, bool selected);

// Shows `panel` in a modal dialog over `context`'s window that a click outside
// closes: a card of radius `radius` with `inner` margins, the panel at most
// `contentWidth` wide, `outer` kept free to the window's edges. `done` gets the
// result the panel closed with (none: dismissed).
struct PanelDialogLook {
  int contentWidth = 360;
  QMargins inner{40, 36, 40, 40};
  QMargins outer{140, 80, 140, 80};
  double radius = 28;
};
OvModalDialog* openPanelDialog(Engine& engine, QWidget* context, QWidget* panel, const PanelDialogLook& look,
                               std::function<void(std::optional<QVariant>)> done);
// The same for a form panel that closes with true when its task completed:
// `done(true)` then, none when it was closed otherwise. A window too short for
// the form scrolls it in its card, every row at its own height.
void openPanelForResult(Engine& engine, QWidget* context, QWidget* panel, const PanelDialogLook& look,
                        std::function<void(std::optional<bool>)> done);
// A page in a dialog card of the size `box`, smaller only where the window
// leaves less room: 24 kept free to each side, 32 above and below. A click
// outside closes it.
OvModalDialog* openPageBoxDialog(Engine& engine, QWidget* context, QWidget* page, QSize box, double radius,
                                 std::function<void(std::optional<QVariant>)> done);
// The look of the password and binding panels: a card at most 360 wide.
[[nodiscard]] PanelDialogLook compactPanelLook();

// A question with two answers in a small dialog over `context`: `done(true)` only
// for the filled `yes` (objects "answerNo" and "answerYes"); "no", Escape or a
// click outside answer false.
OvModalDialog* askYesNo(Engine& engine, QWidget* context, const QString& title, const QString& message, const QString& no,
                        const QString& yes, std::function<void(bool)> done);

// The pieces of the account and check-in screens that rebuild their body: a
// scroll area the page shows through, a centred spinner while the first load
// runs, and the swap of the body (the old one leaves the tree at once, so a
// lookup meets only the new one, and goes once its events are done).
QScrollArea* transparentScrollArea(Engine& engine, QWidget* parent);
// `content` in a transparent scroll area as tall as the content wants, which
// gives way (and scrolls) only when its dialog has less room than that.
QScrollArea* fittingScrollArea(Engine& engine, QWidget* content);
QWidget* loadingBody(Engine& engine, QWidget* parent);
void replaceBody(QPointer<QWidget>& body, QWidget* next, QBoxLayout* holder);
// The body of a page whose load failed with nothing to show: a cloud-off icon,
// `message` and a "重试" button (object `retryName`) that runs `retry`.
QWidget* errorBody(Engine& engine, QWidget* parent, const QString& message, const QString& retryName, std::function<void()> retry);

// Closes the dialog `panel` stands in with `result`; false when it stands in none.
bool closePanel(QWidget* panel, std::optional<QVariant> result = std::nullopt);
// Whether `panel` (null once deleted: pass a QPointer) is still on screen in its
// dialog, after an await.
[[nodiscard]] bool panelShown(QWidget* panel);

// A toast over the panel's dialog while it shows, else over the window below it.
void panelToast(Engine& engine, QWidget* panel, const QString& text, bool error = false);

}  // namespace account_ui
