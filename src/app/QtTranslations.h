#pragma once
#include "common/Language.h"

#include <QString>

#include <memory>

class QTranslator;

namespace kvtt {

// Qt's own texts (the buttons of message boxes, the file dialogs, edit menus) in the
// interface language: Qt's translation catalogues (Debian's qt6-translations-l10n) for
// zh_CN or zh_TW are installed in the application; English needs none. Switching removes
// the catalogue of the previous language. The Windows program carries the catalogues as
// resources (:/qt-translations); on Linux they are the Qt installation's.
class QtTranslations {
public:
    QtTranslations();
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Installs the catalogue for `language`; false when it is missing (Qt's texts then stay
    // English) or, for English, never.
    bool use(Language language);
    // The catalogue's name for a language: "qtbase_zh_CN", "qtbase_zh_TW", empty for English.
    static QString catalogueName(Language language);
    // Where the catalogues are looked for: the compiled-in ones, else Qt's translations folder.
    static QString folder();

private:
    std::unique_ptr<QTranslator> installed_;
};

} // namespace kvtt
