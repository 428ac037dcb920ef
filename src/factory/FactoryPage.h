#pragma once
#include "common/Language.h"

#include <QWidget>

namespace kvtt {

struct AppContext;
class Prompter;

// The factory tab.
class FactoryPage : public QWidget {
    Q_OBJECT
public:
    FactoryPage(AppContext& context, Prompter& prompter, QWidget* parent = nullptr);

    void applyLanguageTexts(Language language);

private:
    AppContext& context_;
    Prompter& prompter_;
};

} // namespace kvtt
