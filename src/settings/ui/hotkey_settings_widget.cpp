#include "settings/ui/hotkey_settings_widget.h"

#include "common/ui/accessible_role.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_icons.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "remote_config/remote_config_manager.h"
#include "settings/global_hotkeys.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace hotkey_settings_detail {

constexpr qint64 kKeyboardPage = 0x00070000;

// Labels of the keyboard keys by HID usage (letters, digits and F-keys are computed).
struct UsageLabel {
  int usage;
  const char16_t* label;
};
// The names Linux desktops give them in their shortcut settings.
constexpr UsageLabel kLabels[] = {
    {0x28, u"Enter"}, {0x29, u"Esc"},      {0x2A, u"Backspace"}, {0x2B, u"Tab"},   {0x2C, u"Space"},
    {0x2D, u"-"},     {0x2E, u"="},        {0x2F, u"["},         {0x30, u"]"},     {0x31, u"\\"},
    {0x33, u";"},     {0x34, u"\""},       {0x35, u"`"},         {0x36, u","},     {0x37, u"."},
    {0x38, u"/"},     {0x39, u"CapsLock"}, {0x4A, u"Home"},      {0x4B, u"PgUp"},  {0x4C, u"Del"},
    {0x4D, u"End"},   {0x4E, u"PgDown"},   {0x4F, u"Right"},     {0x50, u"Left"},  {0x51, u"Down"},
    {0x52, u"Up"},    {0xE0, u"Ctrl"},     {0xE1, u"Shift"},     {0xE2, u"Alt"},   {0xE3, u"Super"},
    {0xE4, u"Ctrl"},  {0xE5, u"Shift"},    {0xE6, u"Alt"},       {0xE7, u"Super"},
};

// Linux input codes (the X server's key codes less 8) of the keys above, as HID usages.
struct EvdevUsage {
  int evdev;
  int usage;
};
constexpr EvdevUsage kEvdev[] = {
    {1, 0x29},   {14, 0x2A},  {15, 0x2B},  {28, 0x28},  {57, 0x2C},  {12, 0x2D},  {13, 0x2E},  {26, 0x2F},
    {27, 0x30},  {43, 0x31},  {39, 0x33},  {40, 0x34},  {41, 0x35},  {51, 0x36},  {52, 0x37},  {53, 0x38},
    {58, 0x39},  {102, 0x4A}, {104, 0x4B}, {111, 0x4C}, {107, 0x4D}, {109, 0x4E}, {106, 0x4F}, {105, 0x50},
    {108, 0x51}, {103, 0x52}, {29, 0xE0},  {42, 0xE1},  {56, 0xE2},  {125, 0xE3}, {97, 0xE4},  {54, 0xE5},
    {100, 0xE6}, {126, 0xE7}, {87, 0x44},  {88, 0x45},
};
// The letter rows of the keyboard by input code.
constexpr int kQRow = 16;  // Q W E R T Y U I O P
constexpr int kARow = 30;  // A S D F G H J K L
constexpr int kZRow = 44;  // Z X C V B N M
constexpr const char* kQRowLetters = "QWERTYUIOP";
constexpr const char* kARowLetters = "ASDFGHJKL";
constexpr const char* kZRowLetters = "ZXCVBNM";

std::optional<int> usageOfEvdev(int code) {
  if (code >= 2 && code <= 10) return 0x1E + (code - 2);  // 1 … 9
  if (code == 11) return 0x27;                             // 0
  if (code >= 59 && code <= 68) return 0x3A + (code - 59);  // F1 … F10
  auto row = [&](int first, const char* letters) -> std::optional<int> {
    const int n = int(qstrlen(letters));
    if (code >= first && code < first + n) return hid::letter(letters[code - first]);
    return std::nullopt;
  };
  if (auto u = row(kQRow, kQRowLetters)) return u;
  if (auto u = row(kARow, kARowLetters)) return u;
  if (auto u = row(kZRow, kZRowLetters)) return u;
  for (const auto& e : kEvdev)
    if (e.evdev == code) return e.usage;
  return std::nullopt;
}

std::optional<int> usageOfQtKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return hid::letter(char('A' + (key - Qt::Key_A)));
  if (key >= Qt::Key_1 && key <= Qt::Key_9) return 0x1E + (key - Qt::Key_1);
  if (key == Qt::Key_0) return 0x27;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 0x3A + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Return: case Qt::Key_Enter: return 0x28;
    case Qt::Key_Escape: return 0x29;
    case Qt::Key_Backspace: return 0x2A;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 0x2B;
    case Qt::Key_Space: return 0x2C;
    case Qt::Key_Minus: return 0x2D;
    case Qt::Key_Equal: return 0x2E;
    case Qt::Key_BracketLeft: return 0x2F;
    case Qt::Key_BracketRight: return 0x30;
    case Qt::Key_Backslash: return 0x31;
    case Qt::Key_Semicolon: return 0x33;
    case Qt::Key_Apostrophe: return 0x34;
    case Qt::Key_QuoteLeft: return 0x35;
    case Qt::Key_Comma: return 0x36;
    case Qt::Key_Period: return 0x37;
    case Qt::Key_Slash: return 0x38;
    case Qt::Key_CapsLock: return 0x39;
    case Qt::Key_Home: return 0x4A;
    case Qt::Key_PageUp: return 0x4B;
    case Qt::Key_Delete: return 0x4C;
    case Qt::Key_End: return 0x4D;
    case Qt::Key_PageDown: return 0x4E;
    case Qt::Key_Right: return 0x4F;
    case Qt::Key_Left: return 0x50;
    case Qt::Key_Down: return 0x51;
    case Qt::Key_Up: return 0x52;
    case Qt::Key_Control: return 0xE0;
    case Qt::Key_Shift: return 0xE1;
    case Qt::Key_Alt: return 0xE2;
    case Qt::Key_Meta: case Qt::Key_Super_L: case Qt::Key_Super_R: return 0xE3;
    default: return std::nullopt;
  }
}

// The modifier keys (left and right Control, Shift, Alt and Super) by HID usage.
constexpr int kFirstModifierUsage = 0xE0;
constexpr int kLastModifierUsage = 0xE7;
// Caps Lock toggles a state rather than starting a combination: it counts as a modifier.
constexpr int kCapsLockUsage = 0x39;

struct RowSpec {
  AppHotkey which;
  const char* label;
  const char* description;
};
constexpr RowSpec kSystemRows[] = {
    {AppHotkey::showMainWindow, "打开主窗口", "将Oruvelia主窗口唤到前台"},
    {AppHotkey::openPopupCalendar, "打开托盘日历", "呼出菜单栏小日历（需已启用托盘日历）"},
};
constexpr RowSpec kAssistantRows[] = {
    {AppHotkey::screenCapture, "截图快捷键", "按下此快捷键可快速截屏并识别"},
    {AppHotkey::voiceInput, "语音输入快捷键", "按下此快捷键可快速唤起语音输入"},
    {AppHotkey::textSelection, "文字选择快捷键", "选中文字后，用快捷键采集到 AI 输入框"},
};

QString rowLabel(AppHotkey which) {
  for (const auto& r : kSystemRows)
    if (r.which == which) return QString::fromUtf8(r.label);
  for (const auto& r : kAssistantRows)
    if (r.which == which) return QString::fromUtf8(r.label);
  return {};
}

bool sameCombination(const HotKey& a, const HotKey& b) {
  return a.key.resolvedUsageCode().value_or(a.key.usageCode.value_or(-1)) ==
             b.key.resolvedUsageCode().value_or(b.key.usageCode.value_or(-1)) &&
         QSet<HotKeyModifier>(a.modifiers.begin(), a.modifiers.end()) ==
             QSet<HotKeyModifier>(b.modifiers.begin(), b.modifiers.end());
}

// One row: label and description on the left, the field (with its clear button) on the
// right, and under them what became of the registration.
class HotKeySettingRow final : public OvWidget {
 public:
  HotKeySettingRow(Engine& engine, const QString& label, const QString& description, std::optional<HotKey> hotKey,
                   const QString& status, std::function<void(const HotKey&)> onRecorded, std::function<void()> onClear)
      : OvWidget(engine) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(4);
    auto* title = new QLabel(label);
    title->setFont(uiFont(14, 500));
    auto* desc = new QLabel(description);
    desc->setFont(uiFont(12));
    desc->setWordWrap(true);
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, scheme().onSurface);
    title->setPalette(tp);
    QPalette dp = desc->palette();
    dp.setColor(QPalette::WindowText, colorops::at(scheme().onSurface, 0.55));
    desc->setPalette(dp);
    labels->addWidget(title);
    labels->addWidget(desc);
    row->addLayout(labels, 1);
    auto* input = new HotKeyInput(engine, hotKey, std::move(onRecorded));
    input->setFixedSize(160, 36);
    title->setBuddy(input);
    row->addWidget(input);
    column->addLayout(row);
    if (hotKey) {
      auto* clear = new QToolButton(input);
      clear->setObjectName(QStringLiteral("hotkey_clear"));
      clear->setToolTip(QStringLiteral("清除"));
      clear->setCursor(Qt::PointingHandCursor);
      clear->setAutoRaise(true);
      clear->setAccessibleName(QStringLiteral("清除"));
      // A close mark of 12 on a faint circle.
      clear->setIcon(QIcon(ovIconPixmap(OvIcon::close, 12, colorops::at(scheme().onSurface, 0.6))));
      clear->setIconSize(QSize(12, 12));
      clear->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:10px;background:%1;color:%2;}")
                               .arg(colorops::at(scheme().onSurface, 0.08).name(QColor::HexArgb),
                                    colorops::at(scheme().onSurface, 0.6).name(QColor::HexArgb)));
      clear->setGeometry(160 - 4 - 20, 8, 20, 20);
      connect(clear, &QToolButton::clicked, this, [onClear = std::move(onClear)] { onClear(); });
    }
    if (!status.isEmpty()) {
      auto* note = new QLabel(status);
      note->setObjectName(QStringLiteral("hotkey_status"));
      note->setFont(uiFont(12));
      note->setWordWrap(true);
      QPalette np = note->palette();
      np.setColor(QPalette::WindowText, scheme().error);
      note->setPalette(np);
      column->addWidget(note);
    }
  }
};

}  // namespace hotkey_settings_detail

namespace hsd = hotkey_settings_detail;

// ---- HotKeyInput -------------------------------------------------------------------------------------

HotKeyInput::HotKeyInput(Engine& engine, std::optional<HotKey> hotKey,
                         std::function<void(const HotKey&)> onHotKeyRecorded, QWidget* parent)
    : OvWidget(engine, parent), _hotKey(std::move(hotKey)), _onHotKeyRecorded(std::move(onHotKeyRecorded)) {
  setObjectName(QStringLiteral("hotkey_input"));
  // Tab reaches it as a button; Space or Return starts the recording as a click does.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleRole(this, QAccessible::Button, [this] { startRecording(); });
  setCursor(Qt::PointingHandCursor);
}

QString HotKeyInput::keyLabel(const PhysicalKey& key) {
  std::optional<qint64> code = key.usageCode;
  if (!code) code = key.resolvedUsageCode();
  if (!code || (*code >> 16) != 7) return {};
  const int usage = int(*code & 0xFFFF);
  if (usage >= 0x04 && usage <= 0x1D) return QString(QChar(u'A' + (usage - 0x04)));
  if (usage >= 0x1E && usage <= 0x26) return QString::number(usage - 0x1E + 1);
  if (usage == 0x27) return QStringLiteral("0");
  if (usage >= 0x3A && usage <= 0x45) return QStringLiteral("F%1").arg(usage - 0x3A + 1);
  for (const auto& l : hsd::kLabels)
    if (l.usage == usage) return QString::fromUtf16(l.label);
  return {};
}

std::optional<QString> HotKeyInput::formatHotKey(const std::optional<HotKey>& hotKey) {
  if (!hotKey) return std::nullopt;
  // In the order and words of the Linux desktops: "Ctrl+Alt+Shift+Super+W".
  static constexpr std::pair<HotKeyModifier, const char*> kNames[] = {
      {HotKeyModifier::control, "Ctrl"}, {HotKeyModifier::alt, "Alt"},           {HotKeyModifier::shift, "Shift"},
      {HotKeyModifier::meta, "Super"},   {HotKeyModifier::capsLock, "CapsLock"}, {HotKeyModifier::fn, "Fn"}};
  QStringList parts;
  for (const auto& [modifier, name] : kNames)
    if (hotKey->modifiers.contains(modifier)) parts << QString::fromLatin1(name);
  const QString label = keyLabel(hotKey->key);
  // A letter typed as a logical key ('q') shows as its key cap.
  parts << (label.isEmpty() ? QStringLiteral("Unknown") : label.size() == 1 ? label.toUpper() : label);
  return parts.join(QLatin1Char('+'));
}

std::optional<PhysicalKey> HotKeyInput::physicalKeyOf(const QKeyEvent& event) {
  // The X server's key code is the input code plus 8: the key's place, whatever the layout.
  if (event.nativeScanCode() > 8)
    if (auto usage = hsd::usageOfEvdev(int(event.nativeScanCode()) - 8))
      return PhysicalKey::keyboard(*usage);
  if (auto usage = hsd::usageOfQtKey(event.key())) return PhysicalKey::keyboard(*usage);
  return std::nullopt;
}

bool HotKeyInput::accepts(const HotKey& hotKey) {
  if (hotKey.modifiers.isEmpty()) return false;
  if (keyLabel(hotKey.key).isEmpty()) return false;
  // A modifier (or Caps Lock) pressed alone is not a combination.
  const auto usage = hotKey.key.usageCode ? hotKey.key.usageCode : hotKey.key.resolvedUsageCode();
  const int code = usage ? int(*usage & 0xFFFF) : 0;
  if (code == hsd::kCapsLockUsage) return false;
  return code < hsd::kFirstModifierUsage || code > hsd::kLastModifierUsage;
}

void HotKeyInput::startRecording() {
  _isRecording = true;
  setFocus(Qt::MouseFocusReason);
  update();
}

void HotKeyInput::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && !_isRecording) startRecording();
}

void HotKeyInput::keyPressEvent(QKeyEvent* e) {
  const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (!_isRecording) {
    if (plain && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter))
      return startRecording();
    return OvWidget::keyPressEvent(e);
  }
  e->accept();
  // Escape alone ends the recording and keeps the shortcut (a combination needs a modifier).
  if (plain && e->key() == Qt::Key_Escape) {
    _isRecording = false;
    update();
    return;
  }
  const auto key = physicalKeyOf(*e);
  if (!key) return;
  QList<HotKeyModifier> modifiers;
  const Qt::KeyboardModifiers m = e->modifiers();
  if (m & Qt::ControlModifier) modifiers << HotKeyModifier::control;
  if (m & Qt::AltModifier) modifiers << HotKeyModifier::alt;
  if (m & Qt::ShiftModifier) modifiers << HotKeyModifier::shift;
  if (m & Qt::MetaModifier) modifiers << HotKeyModifier::meta;
  const HotKey recorded = HotKey::make(*key, modifiers);
  if (!accepts(recorded)) return;  // recording goes on
  _isRecording = false;
  update();
  if (_onHotKeyRecorded) _onHotKeyRecorded(recorded);
}

void HotKeyInput::focusOutEvent(QFocusEvent* e) {
  OvWidget::focusOutEvent(e);
  if (_isRecording) {
    _isRecording = false;
    update();
  }
}

void HotKeyInput::paintEvent(QPaintEvent*) {
  const ColorScheme& s = scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8), 8, 8);
  if (_isRecording) {
    p.fillPath(box, colorops::at(s.primaryContainer, 0.32));
    p.setPen(QPen(s.primary, 1.6));
  } else if (showFocusRing()) {
    p.setPen(QPen(s.primary, 2));
  } else {
    p.setPen(QPen(colorops::at(s.outline, 0.5), 1));
  }
  p.drawPath(box);
  const auto text = formatHotKey(_hotKey);
  p.setFont(uiFont(14, text ? 500 : 400));
  p.setPen(text ? s.onSurface : colorops::at(s.onSurface, 0.4));
  QString shown = text.value_or(QStringLiteral("点击设置"));
  if (_isRecording) shown = QStringLiteral("请按下快捷键");
  p.drawText(QRectF(rect()).adjusted(12, 0, -28, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

// ---- Section --------------------------------------------------------------------------------------

HotkeySettingsWidget::HotkeySettingsWidget(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  _rows = makeSettingsSectionRows(engine, this, false, QMargins(0, 8, 0, 8));
  // The registration of a row may change later (another program, the desktop).
  connect(&engine.get<GlobalHotkeys>().hotkeyStatusChanges, &ChangeCounter::changed, this, [this] { rebuild(); });
  rebuild();
}

QStringList HotkeySettingsWidget::rowTitles() const { return settingRowTitles(_rows); }
QWidget* HotkeySettingsWidget::row(const QString& label) const { return settingRowTitled(_rows, label); }

std::optional<HotKey> HotkeySettingsWidget::shownHotKey(AppHotkey which) const {
  const auto& s = engine().get<SettingsManager>();
  switch (which) {
    case AppHotkey::showMainWindow: return s.showMainWindowHotkey();
    case AppHotkey::openPopupCalendar: return s.openPopupCalendarHotkey();
    case AppHotkey::screenCapture:
      return s.get(Setting::screenCaptureHotkeyEnabled) ? std::optional(s.screenCaptureHotkey()) : std::nullopt;
    case AppHotkey::voiceInput: return s.get(Setting::voiceInputHotkeyEnabled) ? std::optional(s.voiceInputHotkey()) : std::nullopt;
    case AppHotkey::textSelection:
      return s.get(Setting::textSelectionHotkeyEnabled) ? std::optional(s.textSelectionHotkey()) : std::nullopt;
  }
  return std::nullopt;
}

void HotkeySettingsWidget::rebuild() {
  clearSettingRows(_rows);
  Engine& e = engine();
  const auto& hotkeys = e.get<GlobalHotkeys>();
  auto statusText = [&](AppHotkey which) -> QString {
    const HotkeyStatus st = hotkeys.hotkeyStatus(which);
    if (st.state == HotkeyStatus::State::failed) return QStringLiteral("未能注册：") + st.error;
    if (st.state == HotkeyStatus::State::unavailable) return st.error;
    return {};
  };
  auto section = [&](const QString& title, const auto& specs) {
    auto* heading = new QLabel(title);
    QFont f = uiFont(12, 600);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    heading->setFont(f);
    QPalette hp = heading->palette();
    // Dimmed, yet read on the settings card under it.
    hp.setColor(QPalette::WindowText,
                colorops::readableOn(colorops::at(scheme().onSurface, 0.45), colorops::opaque(scheme().surface)));
    heading->setPalette(hp);
    heading->setContentsMargins(0, 8, 0, 12);
    _rows->addWidget(heading);
    bool first = true;
    for (const auto& spec : specs) {
      if (!first) _rows->addSpacing(20);
      first = false;
      const AppHotkey which = spec.which;
      auto* row = new hsd::HotKeySettingRow(
          e, QString::fromUtf8(spec.label), QString::fromUtf8(spec.description), shownHotKey(which), statusText(which),
          [this, which](const HotKey& k) { record(which, k); }, [this, which] { clear(which); });
      row->setAccessibleDescription(QString::fromUtf8(spec.label));
      _rows->addWidget(row);
    }
  };
  section(QStringLiteral("系统操作"), hsd::kSystemRows);
  if (e.get<RemoteConfigManager>().aiEnabled()) {
    _rows->addSpacing(24);
    section(QStringLiteral("AI 功能"), hsd::kAssistantRows);
  }
  _rows->addStretch(1);
}

void HotkeySettingsWidget::record(AppHotkey which, const HotKey& hotKey) {
  auto& s = engine().get<GlobalHotkeys>();
  auto& feedback = engine().get<AdaptiveOperationFeedback>();
  // A combination another row holds would be refused or would steal that row's.
  for (int i = 0; i < kAppHotkeyCount; ++i) {
    const auto other = AppHotkey(i);
    if (other == which) continue;
    if (auto held = shownHotKey(other); held && hsd::sameCombination(*held, hotKey)) {
      feedback.error(this, QStringLiteral("该快捷键已被“%1”使用").arg(hsd::rowLabel(other)));
      return;
    }
  }
  const std::optional<HotKey> previous = shownHotKey(which);
  auto apply = [&](AppHotkey w, const HotKey& k) {
    switch (w) {
      case AppHotkey::showMainWindow: s.setShowMainWindowHotkey(k); break;
      case AppHotkey::openPopupCalendar: s.setOpenPopupCalendarHotkey(k); break;
      case AppHotkey::screenCapture: s.setScreenCaptureHotkey(k); break;
      case AppHotkey::voiceInput: s.setVoiceInputHotkey(k); break;
      case AppHotkey::textSelection: s.setTextSelectionHotkey(k); break;
    }
  };
  apply(which, hotKey);
  const HotkeyStatus status = s.hotkeyStatus(which);
  if (status.state == HotkeyStatus::State::failed) {
    // The desktop refused it: keep the combination that worked, and say why.
    if (previous)
      apply(which, *previous);
    else
      clear(which);
    feedback.error(this, QStringLiteral("快捷键未能注册：") + status.error);
  }
  rebuild();
}

void HotkeySettingsWidget::clear(AppHotkey which) {
  auto& s = engine().get<GlobalHotkeys>();
  switch (which) {
    case AppHotkey::showMainWindow: s.clearShowMainWindowHotkey(); break;
    case AppHotkey::openPopupCalendar: s.clearOpenPopupCalendarHotkey(); break;
    case AppHotkey::screenCapture: s.clearScreenCaptureHotkey(); break;
    case AppHotkey::voiceInput: s.clearVoiceInputHotkey(); break;
    case AppHotkey::textSelection: s.clearTextSelectionHotkey(); break;
  }
  rebuild();
}
