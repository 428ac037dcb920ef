/*
 * Shows or records message boxes. In interactive mode each call runs a modal QMessageBox through
 * present. In record mode ask appends to history_ and takes queued answers from answers_, oldest
 * first; show only appends to history_.
 */
#include "widgets/Prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace kvtt {

void Prompter::show(QWidget* parent, const QString& caption, const QString& text, Icon icon)
{
    show(parent, Message{caption, text, icon});
}

void Prompter::show(QWidget* parent, const Message& message)
{
    if (mode_ == Mode::Record)
        history_.push_back(message);
    else
        present(parent, message);
}

bool Prompter::ask(QWidget* parent, const QString& caption, const QString& text, Icon icon)
{
    // The fourth field marks this as a question, which gives the box Yes and No buttons.
    Message message{caption, text, icon, true};
    if (mode_ == Mode::Interactive)
        return present(parent, message);
    // A question is recorded even though it is answered from the queue; an empty queue answers No.
    history_.push_back(message);
    if (answers_.empty())
        return false;
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

bool Prompter::present(QWidget* parent, const Message& message)
{
    // The switch covers every Icon value; Information is the starting value.
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (message.icon) {
    case Icon::Information: icon = QMessageBox::Information; break;
    case Icon::Question: icon = QMessageBox::Question; break;
    case Icon::Warning: icon = QMessageBox::Warning; break;
    case Icon::Error: icon = QMessageBox::Critical; break;
    }
    QMessageBox box(icon, message.caption, message.text,
                    message.question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    if (message.question) {
        // Enter and Esc both answer No, so a careless keystroke never confirms.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    }
    // The text can be selected and copied (a path, an address, a command to run).
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (!message.copyText.isEmpty()) {
        // ActionRole places the copy button alongside the standard buttons.
        QPushButton* copy = box.addButton(message.copyButton, QMessageBox::ActionRole);
        // It copies and leaves the box open.
        QObject::disconnect(copy, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(copy, &QPushButton::clicked, copy, [text = message.copyText] {
            QApplication::clipboard()->setText(text);
        });
    }
    // Assistive technology reads the kind of message from the picture: its name is the caption.
    if (auto* picture = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        picture->setAccessibleName(message.caption);
    box.exec();
    // An OK-only box always returns false. A closed question box returns Yes only when Yes was
    // clicked.
    return message.question && box.clickedButton() == box.button(QMessageBox::Yes);
}

} // namespace kvtt
