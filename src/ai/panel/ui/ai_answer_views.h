#pragma once

#include "ai/context/ai_chat_manager.h"
#include "ai/panel/ai_nav_destination.h"
#include "utils/json.h"

#include <QPushButton>
#include <QTextEdit>
#include <QUrl>

#include <functional>

class Engine;
class OvModalDialog;

// One stretch of Markdown of an answer: selectable text in the panel's style
// (links styled but inert), as high as its text at the width it is given.
// The document is laid out once per width: at `width` when it is set, and again
// only when the body is measured or placed at another width.
class AiMarkdownBody final : public QTextEdit {
  Q_OBJECT

 public:
  AiMarkdownBody(Engine& engine, const QString& markdown, int width, QWidget* parent = nullptr);
  // The width the text would take on its own, at most `maxWidth`.
  [[nodiscard]] int naturalWidth(int maxWidth) const;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  // At the width last measured: asking for a hint lays nothing out again.
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return {40, heightForWidth(_measuredWidth)}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;  // the conversation scrolls, never the body

 private:
  // The document's height laid out at `width`; the last width is kept.
  [[nodiscard]] int measure(int width) const;
  mutable int _measuredWidth = -1;
  mutable int _measuredHeight = 0;
};

// The body of a Markdown-typed message: the text alone (markdown), with its
// charts (markdownMermaid) or with "应用建议" buttons (markdownSuggest), in a column.
class AiAnswerView final : public QWidget {
  Q_OBJECT

 public:
  // `width`: the widest the answer may be; its text is laid out at it first.
  AiAnswerView(Engine& engine, const AIChatMessagePtr& message, int width, QWidget* parent = nullptr);
  // Charts take the bubble's full width; text alone its natural width.
  [[nodiscard]] bool wantsFullWidth() const { return _fullWidth; }
  [[nodiscard]] int naturalWidth(int maxWidth) const;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;

 private:
  bool _fullWidth = false;
};

// The link a navigation message shows: an outlined button with a forward arrow.
class AiNavLinkButton final : public QPushButton {
  Q_OBJECT

 public:
  AiNavLinkButton(Engine& engine, const QString& label, QWidget* parent = nullptr);
};

// The body of a navigation dialog: a box of the destination's size holding a
// navigator of its own, so screens the page opens stay inside and go back to
// it; keyboard focus moves within the box and stops at its edges.
class AiDialogNavHost final : public QWidget {
  Q_OBJECT

 public:
  AiDialogNavHost(Engine& engine, QWidget* page, QSize size, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return _size; }

 protected:
  bool focusNextPrevChild(bool next) override;
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  QSize _size;
};

// Opens the screen a link's `extra` names beside `context` (the panel): in a
// dialog of its size, or the weather as a full page over the window. The
// dialog, or none when no page opened in one.
OvModalDialog* openAiNavDestination(Engine& engine, QWidget* context, const Json& extra);

// The feedback mail: opens the mail link through `opener` (the system's by
// default); without a mail application the address goes to the clipboard with
// a toast naming it. Whether the link opened.
bool openAiFeedbackMail(Engine& engine, QWidget* context, const std::function<bool(const QUrl&)>& opener = {});
