#pragma once
#include "common/Language.h"

#include <QWidget>

namespace kvtt {

struct AppContext;
class Prompter;

// The parameter tab.
class ParameterPage : public QWidget {
    Q_OBJECT
public:
    ParameterPage(AppContext& context, Prompter& prompter, QWidget* parent = nullptr);

    void applyLanguageTexts(Language language);

private:
    AppContext& context_;
    Prompter& prompter_;
};

} // namespace kvtt
