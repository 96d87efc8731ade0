#pragma once

#include "common/ui/ov_widget.h"
#include "platform/hot_key.h"
#include "settings/hotkey_status.h"

#include <functional>
#include <optional>

class QKeyEvent;
class QVBoxLayout;

// The field that shows a hotkey and records a new one: a click starts recording,
// the first key with at least one modifier that is not itself a modifier ends it
// and is reported; losing the focus ends it without a change.
class HotKeyInput final : public OvWidget {
  Q_OBJECT

 public:
  HotKeyInput(Engine& engine, std::optional<HotKey> hotKey, std::function<void(const HotKey&)> onHotKeyRecorded,
              QWidget* parent = nullptr);

  // "Ctrl+Alt+W": the modifiers' names then the key's label; none without a combination.
  [[nodiscard]] static std::optional<QString> formatHotKey(const std::optional<HotKey>& hotKey);
  // The label of a key (HID usage of the keyboard page); empty for keys the table lacks.
  [[nodiscard]] static QString keyLabel(const PhysicalKey& key);
  // The keyboard key of a key event: by the X server's scan code when it has one,
  // else by Qt's key; none for keys outside the table.
  [[nodiscard]] static std::optional<PhysicalKey> physicalKeyOf(const QKeyEvent& event);
  // Whether a recorded combination is taken: it has a modifier and its key is not one.
  [[nodiscard]] static bool accepts(const HotKey& hotKey);

  [[nodiscard]] bool isRecording() const { return _isRecording; }
  void startRecording();

  QSize sizeHint() const override { return {160, 36}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  std::optional<HotKey> _hotKey;
  std::function<void(const HotKey&)> _onHotKeyRecorded;
  bool _isRecording = false;
};

// The section "快捷键": the two window hotkeys and, while the assistant is offered,
// its three hotkeys; each row records, clears and tells whether the desktop took it.
class HotkeySettingsWidget final : public OvWidget {
  Q_OBJECT

 public:
  explicit HotkeySettingsWidget(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] QStringList rowTitles() const;
  [[nodiscard]] QWidget* row(const QString& label) const;
  // The combination a row shows (none when cleared or switched off).
  [[nodiscard]] std::optional<HotKey> shownHotKey(AppHotkey which) const;

  // What the rows do. A recorded combination that another row holds, or that the
  // desktop refuses, is not kept: the row keeps its previous one and says why.
  void record(AppHotkey which, const HotKey& hotKey);
  void clear(AppHotkey which);

 private:
  void rebuild();

  QVBoxLayout* _rows;
};
