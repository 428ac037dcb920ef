#include "calibration/CalibrationPage.h"

namespace kvtt {

CalibrationPage::CalibrationPage(AppContext& context, Prompter& prompter, QWidget* parent)
    : QWidget(parent), context_(context), prompter_(prompter)
{
}

void CalibrationPage::applyLanguageTexts(Language)
{
}

void CalibrationPage::showLiveValues(const PackStatus&)
{
}

} // namespace kvtt
