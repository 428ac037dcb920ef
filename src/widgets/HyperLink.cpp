/*
 * Draws a one-line text link and opens its address through a replaceable opener when it is
 * clicked. A click goes to openUrl, which checks that a local file exists, marks a request in
 * flight and hands the address to open_. The opener answers through opened, which marks the link
 * visited or beeps and shows a message with the address and a copy button. hovering_, visited_ and
 * underline_ decide the colour and font that sizeHint and paintEvent use.
 */
#include "widgets/HyperLink.h"

#include "common/Tri.h"
#include "widgets/Prompter.h"
#include "widgets/UrlOpener.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace kvtt {
namespace {

constexpr int Margin = 2; // room for the focus frame around the text

// The caption of the failure message: the program's name.
constexpr const char* FailureCaption = "KVTTools";

// After the system's failure text: what went wrong in the user's words, and the copy button.
constexpr Tri NoBrowser{"无法启动浏览器。可复制下面的地址，在浏览器中打开：",
                        "無法啟動瀏覽器。可複製下面的地址，在瀏覽器中打開：",
                        "No web browser could be started. Copy the address below and open it in a browser:"};
constexpr Tri CopyAddress{"复制地址(&C)", "複製地址(&C)", "&Copy address"};

} // namespace

// The default opener passes the address and this link to openInBrowser, and its answer comes back
// to opened through the callback.
HyperLink::HyperLink(Prompter& prompter, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), prompter_(prompter),
      open_([this](const QUrl& url, std::function<void(bool)> done) { openInBrowser(url, this, std::move(done)); })
{
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // Mouse clicks and keyboard activation both arrive as clicked, so both take the same path.
    connect(this, &QAbstractButton::clicked, this, [this] { openUrl(); });
}

QString HyperLink::shownAddress() const
{
    // Local files are shown with the platform's separators, for example C:\docs\a.htm on Windows;
    // other addresses are shown as written.
    return url_.isLocalFile() ? QDir::toNativeSeparators(url_.toLocalFile()) : url_.toString();
}

void HyperLink::setUrl(const QUrl& url)
{
    url_ = url;
    const QString shown = shownAddress();
    // Only an empty caption is replaced, so a caption given to the constructor survives later
    // addresses.
    if (text().isEmpty())
        setText(shown);
    setToolTip(shown);
    setAccessibleDescription(shown);
    // The width follows the text, so the layout must ask for the size again.
    updateGeometry();
}

void HyperLink::setUnderline(bool underline)
{
    underline_ = underline;
    // Underlining changes the font that sizeHint measures, which is why the geometry is refreshed.
    updateGeometry();
    update();
}

QColor HyperLink::textColour() const
{
    // Hover wins over visited: a visited link under the pointer still takes the highlight colour.
    if (hovering_)
        return palette().color(QPalette::Highlight);
    return visited_ ? visitedColour() : linkColour();
}

QFont HyperLink::linkFont() const
{
    QFont f = font();
    f.setUnderline(underline_);
    return f;
}

QSize HyperLink::sizeHint() const
{
    const QFontMetrics metrics(linkFont());
    // Text size plus Margin on every side; for example, text measuring 80 by 16 gives 84 by 20.
    return metrics.size(Qt::TextSingleLine, text()) + QSize(2 * Margin, 2 * Margin);
}

QString HyperLink::errorText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("The operating system is out\nof memory or resources.");
    case 2: return QStringLiteral("The specified file was not found.");
    case 3: return QStringLiteral("The specified path was not found.");
    case 5: return QStringLiteral("The operating system denied\naccess to the specified file.");
    case 8: return QStringLiteral("There was not enough memory to complete the operation.");
    case 11: return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case 26: return QStringLiteral("A sharing violation occurred. ");
    case 27: return QStringLiteral("The filename association is\nincomplete or invalid.");
    case 28: return QStringLiteral("The DDE transaction could not\nbe completed because the request timed out.");
    case 29: return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral("The DDE transaction could not\nbe completed because other DDE transactions\n"
                              "were being processed.");
    case 31: return QStringLiteral("There is no application associated\nwith the given filename extension.");
    case 32: return QStringLiteral("The specified dynamic-link library was not found.");
    // A code without its own text, such as 4, reads "Unknown Error (4) occurred.".
    default: return QStringLiteral("Unknown Error (%1) occurred.").arg(code);
    }
}

QString HyperLink::failureMessage(int code)
{
    return QStringLiteral("Unable to open hyperlink:\n\n") + errorText(code);
}

QString HyperLink::noBrowserMessage(const QString& address, Language language)
{
    // The system's reason for code 31 comes first, then the advice in the chosen language, then
    // the address on its own line.
    return failureMessage(NoAssociation) + QStringLiteral("\n\n") + QString::fromUtf8(NoBrowser.text(language)) +
           QLatin1Char('\n') + address;
}

void HyperLink::openUrl()
{
    // A second click is ignored while the opener has not yet answered.
    if (opening_)
        return;
    // A local page that is not there: the desktop would hand it on and fail out of sight.
    if (url_.isLocalFile() && !QFileInfo::exists(url_.toLocalFile())) {
        QApplication::beep();
        prompter_.show(this, QString::fromUtf8(FailureCaption), failureMessage(FileNotFound), Prompter::Icon::Warning);
        return;
    }
    // With no opener the click fails at once through opened, which shows the copy message.
    if (!open_) {
        opened(false);
        return;
    }
    // The flag is set before the call because an opener may answer at once, and opened must be
    // able to clear it.
    opening_ = true;
    open_(url_, [this](bool ok) { opened(ok); });
}

void HyperLink::opened(bool ok)
{
    opening_ = false;
    if (ok) {
        visited_ = true;
        repaint();
        return;
    }
    QApplication::beep();
    Prompter::Message message{QString::fromUtf8(FailureCaption), noBrowserMessage(shownAddress(), language_),
                              Prompter::Icon::Warning};
    // The copy button copies the address as shown, with native separators included.
    message.copyText = shownAddress();
    message.copyButton = QString::fromUtf8(CopyAddress.text(language_));
    prompter_.show(this, message);
}

void HyperLink::setHovering(bool hovering)
{
    if (hovering_ == hovering)
        return;
    hovering_ = hovering;
    // Repainting at once keeps the colour in step with the pointer.
    repaint();
}

void HyperLink::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void HyperLink::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void HyperLink::changeEvent(QEvent* event)
{
    // A new font changes the measured size, so the layout is told before the base class handles
    // the event.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void HyperLink::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(linkFont());
    p.setPen(textColour());
    const QRect area = rect().adjusted(Margin, Margin, -Margin, -Margin);
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    // The focus frame takes the whole rect, which Margin keeps clear of the text.
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

} // namespace kvtt
