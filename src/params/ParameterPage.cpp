#include "params/ParameterPage.h"

namespace kvtt {

ParameterPage::ParameterPage(AppContext& context, Prompter& prompter, QWidget* parent)
    : QWidget(parent), context_(context), prompter_(prompter)
{
}

void ParameterPage::applyLanguageTexts(Language)
{
}

} // namespace kvtt
