/*
 * Builds the help dialog: a read-only usage text box, a link to the README found by
 * `helpPagePath`, and About and "返回" buttons. The text box cannot hold the focus: its event filter
 * sends the focus on to "返回", and `keyPressEvent` scrolls it through its scroll bar. The dialog's
 * starting size is worked out from the text's own lines and capped to the screen.
 */
#include "app/HelpDialog.h"

#include "app/AboutDialog.h"
#include "app/HelpText.h"
#include "common/Language.h"
#include "widgets/HyperLink.h"
#include "widgets/KeyGuard.h"
#include "widgets/Mnemonic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kvtt {
namespace {

namespace Text {
constexpr const char* Title = "帮助";
constexpr const char* Link = "点击此处查看详细说明";
constexpr const char* Back = "返回";
} // namespace Text

// Where `cmake --install` puts the README, relative to the prefix.
constexpr const char* InstalledReadme = "share/doc/kvttools/README.md";

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

HelpDialog::HelpDialog(Prompter& prompter, QWidget* parent, Language language)
    : QDialog(parent)
{
    setWindowTitle(q(Text::Title));

    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    // Together with the focus policy and the event filter, this keeps the box from showing a caret
    // or selecting text.
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    text_->setFocusPolicy(Qt::NoFocus);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QFontMetrics metrics(text_->font());
    // A tab advances eight average character widths.
    text_->setTabStopDistance(8.0 * metrics.averageCharWidth());
    // The text keeps its CR LF line ends; the box shows each as one line break.
    const QString usage = QString::fromStdString(usageText());
    text_->setPlainText(QString(usage).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    text_->setAccessibleName(q(Text::Title));
    // The filter lets the dialog see the box's FocusIn, which `eventFilter` turns away.
    text_->installEventFilter(this);

    link_ = new HyperLink(prompter, q(Text::Link), this);
    link_->setUrl(helpPageUrl());
    link_->setUnderline(true);
    link_->setLanguage(language);

    back_ = new QPushButton(this);
    setAccessKeyText(back_, q(Text::Back), QLatin1Char('B'), Language::SimplifiedChinese);
    about_ = new QPushButton(aboutEntryText(Language::SimplifiedChinese), this);
    // With no default button, Enter presses nothing.
    for (QPushButton* b : {back_, about_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumWidth(96);
    }
    connect(back_, &QPushButton::clicked, this, &QDialog::accept);
    // The About dialog runs modally on top of this one, and this dialog stays open after it
    // closes.
    connect(about_, &QPushButton::clicked, this, [this] {
        AboutDialog about(this);
        about.exec();
    });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(link_, 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    bottom->addWidget(about_);
    bottom->addWidget(back_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addLayout(bottom);

    // Wide enough for the longest numbered line, tall enough for the whole text where the
    // screen allows.
    int widest = 0;
    // A line of 80 or more characters does not widen the dialog; the box wraps it instead.
    for (const QString& line : text_->toPlainText().split(QLatin1Char('\n')))
        if (line.size() < 80)
            widest = std::max(widest, metrics.horizontalAdvance(line));
    // The height allows four spare lines plus 80 pixels. For example, 40 lines at a spacing of 16
    // give 16 × 44 + 80 = 784, then at most 90% of the screen.
    QSize wanted(widest + text_->verticalScrollBar()->sizeHint().width() + 48,
                 metrics.lineSpacing() * (text_->blockCount() + 4) + 80);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableSize() * 0.9);
    resize(wanted);
    back_->setFocus();
}

QString HelpDialog::helpPagePath(const QString& applicationDir)
{
    const QDir dir(applicationDir);
    // `cleanPath` resolves the "../": with an application folder of "/usr/bin", the first
    // candidate is "/usr/share/doc/kvttools/README.md".
    QStringList candidates{QDir::cleanPath(dir.filePath(QStringLiteral("../") + q(InstalledReadme))),
                           dir.filePath(QStringLiteral("README.md"))};
#ifdef KVTT_SOURCE_DIR
    candidates << QStringLiteral(KVTT_SOURCE_DIR "/README.md");
#endif
    // The first candidate that exists as a file wins, in the order listed.
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile())
            return QDir::toNativeSeparators(path);
    return QDir::toNativeSeparators(candidates.constFirst());
}

QUrl HelpDialog::helpPageUrl()
{
    return QUrl::fromLocalFile(helpPagePath(QCoreApplication::applicationDirPath()));
}

bool HelpDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The text never keeps the focus (nor shows a caret): it goes on to "返回".
    if (watched == text_ && event->type() == QEvent::FocusIn)
        back_->setFocus();
    // The event is not consumed, so the box still handles its own focus event.
    return QDialog::eventFilter(watched, event);
}

void HelpDialog::keyPressEvent(QKeyEvent* event)
{
    if (swallowEnterAndEscape(event))
        return;
    // The text never has the focus: the dialog scrolls it.
    QScrollBar* bar = text_->verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); break;
    default: QDialog::keyPressEvent(event); return;
    }
    // Only the scrolling keys reach this point; any other key went to QDialog's handling above.
    event->accept();
}

} // namespace kvtt
