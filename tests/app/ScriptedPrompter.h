#pragma once
#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <string>
#include <vector>

#include "app/Prompter.h"

namespace dravonel::testing {

// A Prompter that takes queued answers in order and records every prompt.
// A prompt nobody queued, or one of another kind or text than queued, is a
// failure reported by Failures(); tests check it in cleanup().
class ScriptedPrompter final : public Prompter {
 public:
  enum class Kind { Message, Question, Error, Overwrite, OpenFiles, PickFolder, PickColour, OpenUrl, AskText, ChooseItem };

  struct Expected {
    Kind kind = Kind::Message;
    QString text;  // message/question/error text; empty matches any
    bool yes = false;
    int overwriteAnswer = 0;
    bool dontAskAgain = false;
    QStringList files;
    QString folder;
    QColor colour;
    QString answer;  // the typed text or the chosen entry
    bool accept = true;
  };

  struct Seen {
    Kind kind;
    QString text;
  };

  // Queue the answers, in the order the prompts will come.
  void ExpectMessage(const QString& text = {}) { queue_.push_back(Make(Kind::Message, text)); }
  void ExpectError(const QString& text = {}) { queue_.push_back(Make(Kind::Error, text)); }
  void AnswerQuestion(bool yes, const QString& text = {}) {
    Expected e = Make(Kind::Question, text);
    e.yes = yes;
    queue_.push_back(e);
  }
  void AnswerOverwrite(bool yes, bool dontAskAgain = false) {
    Expected e = Make(Kind::Overwrite, QString());
    e.overwriteAnswer = yes ? 1 : 0;
    e.dontAskAgain = dontAskAgain;
    queue_.push_back(e);
  }
  void AnswerOpenFiles(const QStringList& files) {  // empty list: Cancel
    Expected e = Make(Kind::OpenFiles, QString());
    e.files = files;
    queue_.push_back(e);
  }
  void AnswerFolder(const QString& folder) {  // empty: Cancel
    Expected e = Make(Kind::PickFolder, QString());
    e.folder = folder;
    queue_.push_back(e);
  }
  void AnswerColour(const QColor& colour, bool accept = true) {
    Expected e = Make(Kind::PickColour, QString());
    e.colour = colour;
    e.accept = accept;
    queue_.push_back(e);
  }
  void ExpectOpenUrl(const QString& url = {}) { queue_.push_back(Make(Kind::OpenUrl, url)); }
  // A text typed, or an entry chosen, then OK; `accept` false: Cancel.
  void AnswerText(const QString& text, bool accept = true) {
    Expected e = Make(Kind::AskText, QString());
    e.answer = text;
    e.accept = accept;
    queue_.push_back(e);
  }
  void AnswerChoice(const QString& item, bool accept = true) {
    Expected e = Make(Kind::ChooseItem, QString());
    e.answer = item;
    e.accept = accept;
    queue_.push_back(e);
  }

  // Everything shown so far, in order.
  const std::vector<Seen>& Prompts() const { return seen_; }
  QStringList Texts() const {
    QStringList out;
    for (const auto& s : seen_) out << s.text;
    return out;
  }
  // Unexpected prompts and unanswered queue entries; empty when all went as scripted.
  QStringList Failures() const {
    QStringList out = failures_;
    for (const auto& e : queue_) out << QStringLiteral("queued but never asked: %1 \"%2\"").arg(Name(e.kind), e.text);
    return out;
  }
  void Reset() {
    queue_.clear();
    seen_.clear();
    failures_.clear();
  }

  // Last arguments of the pickers, for tests that check them.
  QString lastTitle, lastFolder;
  QStringList lastFilters;
  bool lastMultiple = false;
  bool lastOverwriteOwnSource = false;
  QString lastLabel, lastStartText;  // of the latest text or choice prompt
  QStringList lastItems;

  void Message(QWidget*, const QString& text) override { Take(Kind::Message, text); }
  bool Question(QWidget*, const QString& text) override {
    const Expected e = Take(Kind::Question, text);
    return e.yes;
  }
  void Error(QWidget*, const QString& text) override { Take(Kind::Error, text); }
  void Overwrite(QWidget*, OverwriteState& state, const QString& target, bool ownSource) override {
    lastOverwriteOwnSource = ownSource;
    const Expected e = Take(Kind::Overwrite, target);
    state.OverwriteAnswer = e.overwriteAnswer;
    if (e.dontAskAgain) state.CheckBoxWarning = true;
  }
  QStringList OpenFiles(QWidget*, const QString& title, const QString& folder, const QStringList& filters,
                        bool multiple) override {
    lastTitle = title;
    lastFolder = folder;
    lastFilters = filters;
    lastMultiple = multiple;
    return Take(Kind::OpenFiles, title).files;
  }
  QString PickFolder(QWidget*, const QString& start) override {
    lastFolder = start;
    return Take(Kind::PickFolder, start).folder;
  }
  bool PickColour(QWidget*, QColor& colour) override {
    const Expected e = Take(Kind::PickColour, {});
    if (e.accept) colour = e.colour;
    return e.accept;
  }
  void OpenUrl(const QUrl& url) override { Take(Kind::OpenUrl, url.toString()); }
  bool AskText(QWidget*, const QString& label, QString& text) override {
    lastLabel = label;
    lastStartText = text;
    const Expected e = Take(Kind::AskText, label);
    if (e.accept) text = e.answer;
    return e.accept;
  }
  bool ChooseItem(QWidget*, const QString& label, const QStringList& items, QString& chosen) override {
    lastLabel = label;
    lastItems = items;
    const Expected e = Take(Kind::ChooseItem, label);
    if (!e.accept) return false;
    // An answer the list does not offer is the script's mistake.
    if (!items.contains(e.answer)) failures_ << QStringLiteral("\"%1\" is not among the choices").arg(e.answer);
    chosen = e.answer;
    return true;
  }

  static QString Name(Kind k) {
    switch (k) {
      case Kind::Message: return QStringLiteral("message");
      case Kind::Question: return QStringLiteral("question");
      case Kind::Error: return QStringLiteral("error");
      case Kind::Overwrite: return QStringLiteral("overwrite");
      case Kind::OpenFiles: return QStringLiteral("open-files");
      case Kind::PickFolder: return QStringLiteral("pick-folder");
      case Kind::PickColour: return QStringLiteral("pick-colour");
      case Kind::OpenUrl: return QStringLiteral("open-url");
      case Kind::AskText: return QStringLiteral("ask-text");
      case Kind::ChooseItem: return QStringLiteral("choose-item");
    }
    return {};
  }

 private:
  static Expected Make(Kind kind, const QString& text) {
    Expected e;
    e.kind = kind;
    e.text = text;
    return e;
  }
  Expected Take(Kind kind, const QString& text) {
    seen_.push_back({kind, text});
    if (queue_.empty()) {
      failures_ << QStringLiteral("unexpected %1 \"%2\"").arg(Name(kind), text);
      Expected none = Make(kind, QString());
      none.accept = false;
      return none;  // No, Cancel, "Нет"
    }
    Expected e = queue_.front();
    queue_.pop_front();
    const bool textChecked = kind == Kind::Message || kind == Kind::Question || kind == Kind::Error ||
                             kind == Kind::OpenUrl;
    if (e.kind != kind || (textChecked && !e.text.isEmpty() && e.text != text)) {
      failures_ << QStringLiteral("expected %1 \"%2\", got %3 \"%4\"").arg(Name(e.kind), e.text, Name(kind), text);
    }
    return e;
  }

  std::deque<Expected> queue_;
  std::vector<Seen> seen_;
  QStringList failures_;
};

}  // namespace dravonel::testing
