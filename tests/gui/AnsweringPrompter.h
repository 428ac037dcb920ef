#pragma once
// A Prompter that answers its questions itself, as a user at the box would, and keeps every
// box it was asked to show. While the first box is up it can run what a user might do
// meanwhile (press the close button again, say).
#include "widgets/Prompter.h"

#include <functional>
#include <utility>
#include <vector>

namespace kvtt::test {

class AnsweringPrompter : public Prompter {
public:
    AnsweringPrompter() : Prompter(Mode::Interactive) {}

    bool answer = false;              // Yes or No to every question
    std::function<void()> whileShown; // runs once, while the next box is up
    std::vector<Message> shown;

protected:
    bool present(QWidget*, const Message& message) override
    {
        shown.push_back(message);
        if (whileShown)
            std::exchange(whileShown, nullptr)();
        return message.question && answer;
    }
};

} // namespace kvtt::test
