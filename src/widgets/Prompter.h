#pragma once
#include <QString>

#include <deque>
#include <vector>

class QWidget;

namespace kvtt {

// Every message box of the application goes through one Prompter. In normal use it shows a
// modal message box; in recording mode (tests) it only keeps what would have been shown, so
// no modal loop runs.
class Prompter {
public:
    enum class Icon { Information, Question, Warning, Error };
    struct Message {
        QString caption;
        QString text;
        Icon icon = Icon::Information;
        bool question = false; // asked with Yes and No
        // What a button labelled `copyButton` puts on the clipboard (an address the user may
        // want elsewhere); empty for none. The box stays open when it is pressed.
        QString copyText;
        QString copyButton;
    };
    enum class Mode { Interactive, Record };

    explicit Prompter(Mode mode = Mode::Interactive) : mode_(mode) {}
    virtual ~Prompter() = default;
    Prompter(const Prompter&) = delete;
    Prompter& operator=(const Prompter&) = delete;

    // Shows one message box with an OK button over `parent` and returns when it is closed.
    void show(QWidget* parent, const QString& caption, const QString& text, Icon icon);
    void show(QWidget* parent, const Message& message);

    // Asks a question with Yes and No (No is the default button, Esc answers No); true for
    // Yes. Recording mode answers with the answers given to answerNext(), oldest first, and
    // No when none is left.
    bool ask(QWidget* parent, const QString& caption, const QString& text, Icon icon = Icon::Question);
    void answerNext(bool yes) { answers_.push_back(yes); }

    // Recording mode: everything that would have been shown, oldest first.
    const std::vector<Message>& history() const { return history_; }
    void clearHistory() { history_.clear(); }

protected:
    // Runs the box itself and returns whether Yes was chosen; recording mode never calls it.
    virtual bool present(QWidget* parent, const Message& message);

private:
    Mode mode_;
    std::vector<Message> history_;
    std::deque<bool> answers_;
};

// The captions the system uses.
inline const char* const CaptionError = "Error";
inline const char* const CaptionPrompt = "Prompt";

} // namespace kvtt
