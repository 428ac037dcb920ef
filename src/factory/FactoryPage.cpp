#include "factory/FactoryPage.h"

namespace kvtt {

FactoryPage::FactoryPage(AppContext& context, Prompter& prompter, QWidget* parent)
    : QWidget(parent), context_(context), prompter_(prompter)
{
}

void FactoryPage::applyLanguageTexts(Language)
{
}

} // namespace kvtt
