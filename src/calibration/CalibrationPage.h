#pragma once
#include "common/Language.h"

#include <QWidget>

namespace kvtt {

struct AppContext;
struct PackStatus;
class Prompter;

// The calibration tab.
class CalibrationPage : public QWidget {
    Q_OBJECT
public:
    CalibrationPage(AppContext& context, Prompter& prompter, QWidget* parent = nullptr);

    void applyLanguageTexts(Language language);
    // Shows the board's live readings beside the entries; called on every refresh of the
    // main window. Never touches the link.
    void showLiveValues(const PackStatus& status);

private:
    AppContext& context_;
    Prompter& prompter_;
};

} // namespace kvtt
