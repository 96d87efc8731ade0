#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class Engine;
class QWidget;
class OvToastCard;

enum class AdaptiveOperationFeedbackType { info = 0, success = 1, warning = 2, error = 3 };

// Short outcome messages as a centred card over the window that goes away on its
// own and lets clicks through. One card at a time per window engine: a new message
// replaces the one showing.
class AdaptiveOperationFeedback final : public QObject {
  Q_OBJECT

 public:
  explicit AdaptiveOperationFeedback(Engine& engine);
  ~AdaptiveOperationFeedback() override;

  static int durationMs(AdaptiveOperationFeedbackType type);

  // Nothing for a blank message or a context that is gone.
  void show(QWidget* context, const QString& message,
            AdaptiveOperationFeedbackType type = AdaptiveOperationFeedbackType::info);
  // The same, showing for `ms` instead of the type's duration; with `cardWidth`
  // the card is that wide (within the window) instead of fitting its text.
  void show(QWidget* context, const QString& message, AdaptiveOperationFeedbackType type, int ms,
            std::optional<int> cardWidth = std::nullopt);
  void success(QWidget* context, const QString& message) { show(context, message, AdaptiveOperationFeedbackType::success); }
  void error(QWidget* context, const QString& message) { show(context, message, AdaptiveOperationFeedbackType::error); }
  void warning(QWidget* context, const QString& message) { show(context, message, AdaptiveOperationFeedbackType::warning); }
  // The progress overlay of a long action: a turning ring over its status text,
  // letting clicks through. It stays until dismissed, replaced by a message, or
  // `context` goes (a screen closed while it works leaves no ring behind).
  void progress(QWidget* context, const QString& message);
  void dismiss();

  [[nodiscard]] QWidget* currentCard() const;
  [[nodiscard]] QString currentMessage() const;
  // Whether the card showing is a progress overlay.
  [[nodiscard]] bool showsProgress() const;
  // How long the showing card stays, in ms (0 when none shows, or a progress overlay).
  [[nodiscard]] int currentDurationMs() const;
  // The painted card's width (its shadow not counted); 0 when none shows.
  [[nodiscard]] double currentCardWidth() const;

 private:
  Engine& _engine;
  void showCard(QWidget* context, const QString& message, AdaptiveOperationFeedbackType type, bool busy, int ms,
                std::optional<int> cardWidth = std::nullopt);

  QPointer<OvToastCard> _current;
  QTimer _timer;
  QMetaObject::Connection _contextGone;
};
