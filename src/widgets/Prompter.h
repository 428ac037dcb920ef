#pragma once
#include <QString>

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
    };
    enum class Mode { Interactive, Record };

    explicit Prompter(Mode mode = Mode::Interactive) : mode_(mode) {}
    virtual ~Prompter() = default;
    Prompter(const Prompter&) = delete;
    Prompter& operator=(const Prompter&) = delete;

    // Shows one message box with an OK button over `parent` and returns when it is closed.
    void show(QWidget* parent, const QString& caption, const QString& text, Icon icon);
    void show(QWidget* parent, const Message& message) { show(parent, message.caption, message.text, message.icon); }

    // Recording mode: everything that would have been shown, oldest first.
    const std::vector<Message>& history() const { return history_; }
    void clearHistory() { history_.clear(); }

protected:
    // Runs the box itself; recording mode never calls it.
    virtual void present(QWidget* parent, const Message& message);

private:
    Mode mode_;
    std::vector<Message> history_;
};

// The captions the system uses.
inline const char* const CaptionError = "Error";
inline const char* const CaptionPrompt = "Prompt";

} // namespace kvtt
