#include "widgets/Prompter.h"

#include <QLabel>
#include <QMessageBox>

namespace kvtt {

void Prompter::show(QWidget* parent, const QString& caption, const QString& text, Icon icon)
{
    Message message{caption, text, icon};
    if (mode_ == Mode::Record)
        history_.push_back(message);
    else
        present(parent, message);
}

void Prompter::present(QWidget* parent, const Message& message)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (message.icon) {
    case Icon::Information: icon = QMessageBox::Information; break;
    case Icon::Question: icon = QMessageBox::Question; break;
    case Icon::Warning: icon = QMessageBox::Warning; break;
    case Icon::Error: icon = QMessageBox::Critical; break;
    }
    QMessageBox box(icon, message.caption, message.text, QMessageBox::Ok, parent);
    // Assistive technology reads the kind of message from the picture: its name is the caption.
    if (auto* picture = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        picture->setAccessibleName(message.caption);
    box.exec();
}

} // namespace kvtt
