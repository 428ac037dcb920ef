/*
 * Shows that a window is busy once some wait has lasted DelayMs. Each begin records a numbered
 * wait with its line and, if nothing is yet showing, starts a single-shot timer. When the timer
 * fires while waits remain, the busy cursor is pushed and the newest line is shown. When the last
 * wait ends, the timer stops, the cursor is restored and the line is cleared. BusyWait ties one
 * wait to an object's life, finding the indicator through the window chain.
 */
#include "widgets/BusyIndicator.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <algorithm>

namespace kvtt {

// The indicator is a child of its window, which is how of() finds it.
BusyIndicator::BusyIndicator(QWidget* window, TextSink showText) : QObject(window), showText_(std::move(showText))
{
    delay_.setSingleShot(true);
    delay_.setInterval(DelayMs);
    connect(&delay_, &QTimer::timeout, this, &BusyIndicator::show);
}

BusyIndicator::~BusyIndicator()
{
    // If the indicator is destroyed while showing, the cursor pushed in show() is restored so it
    // does not stay busy.
    if (showing_)
        QApplication::restoreOverrideCursor();
}

int BusyIndicator::begin(const QString& text)
{
    // Numbers start at 1, which keeps 0 free to mean "no wait" in BusyWait.
    const int wait = next_++;
    waits_.emplace_back(wait, text);
    // If the indicator is already showing, the new line appears at once. Otherwise a running timer
    // is not restarted, so the delay counts from the first of overlapping waits.
    if (showing_)
        showText_(text);
    else if (!delay_.isActive())
        delay_.start();
    return wait;
}

void BusyIndicator::update(int wait, const QString& text)
{
    for (auto& w : waits_)
        if (w.first == wait)
            w.second = text;
    // What is shown is always the newest wait's line, which need not be the one just updated.
    if (showing_)
        showText_(this->text());
}

void BusyIndicator::end(int wait)
{
    const auto it = std::find_if(waits_.begin(), waits_.end(), [wait](const auto& w) { return w.first == wait; });
    if (it == waits_.end())
        return;
    waits_.erase(it);
    if (waits_.empty())
        hide();
    else if (showing_)
        showText_(text());
}

QString BusyIndicator::text() const
{
    // The newest wait says what the window waits for.
    return waits_.empty() ? QString() : waits_.back().second;
}

void BusyIndicator::show()
{
    // This guards against a timer that fires after every wait has ended.
    if (waits_.empty() || showing_)
        return;
    showing_ = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    showText_(text());
}

void BusyIndicator::hide()
{
    delay_.stop();
    if (!showing_)
        return;
    showing_ = false;
    QApplication::restoreOverrideCursor();
    showText_(QString());
}

BusyIndicator* BusyIndicator::of(const QWidget* widget)
{
    // The search checks the widget's window, then the window of that window's parent, and so on
    // until one has a direct child indicator.
    for (const QWidget* w = widget ? widget->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (auto* indicator = w->findChild<BusyIndicator*>(QString(), Qt::FindDirectChildrenOnly))
            return indicator;
    return nullptr;
}

BusyWait::BusyWait(const QWidget* widget, const QString& text)
{
    begin(widget, text);
}

void BusyWait::begin(const QWidget* widget, const QString& text)
{
    end();
    indicator_ = BusyIndicator::of(widget);
    if (indicator_)
        id_ = indicator_->begin(text);
}

void BusyWait::update(const QString& text)
{
    if (indicator_ && id_)
        indicator_->update(id_, text);
}

void BusyWait::end()
{
    // indicator_ is a QPointer, so if the indicator has already been destroyed, ending the wait
    // does nothing.
    if (indicator_ && id_)
        indicator_->end(id_);
    id_ = 0;
    indicator_ = nullptr;
}

} // namespace kvtt
