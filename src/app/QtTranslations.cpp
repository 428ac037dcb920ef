/*
 * Keeps at most one Qt catalogue installed in the application. use() first removes whatever is
 * installed, then loads the language's catalogue from folder() and installs it. The translator is
 * held in installed_ so that the next use() or the destructor can remove it again.
 */
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace kvtt {

QtTranslations::QtTranslations() = default;

QtTranslations::~QtTranslations()
{
    if (installed_)
        QCoreApplication::removeTranslator(installed_.get());
}

QString QtTranslations::catalogueName(Language language)
{
    switch (language) {
    case Language::SimplifiedChinese: return QStringLiteral("qtbase_zh_CN");
    case Language::TraditionalChinese: return QStringLiteral("qtbase_zh_TW");
    case Language::English: break;
    }
    return {};
}

QString QtTranslations::folder()
{
    // Compiled in (the Windows program, which has no Qt installation beside it to read them
    // from), else the Qt installation's own.
    const QString compiledIn = QStringLiteral(":/qt-translations");
    if (QDir(compiledIn).exists())
        return compiledIn;
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool QtTranslations::use(Language language)
{
    // The old catalogue goes first, so English or a failed load leaves Qt's texts untranslated
    // rather than in the previous language.
    if (installed_) {
        QCoreApplication::removeTranslator(installed_.get());
        installed_.reset();
    }
    const QString name = catalogueName(language);
    if (name.isEmpty())
        return false;
    auto translator = std::make_unique<QTranslator>();
    // When the load fails, the translator is dropped here, so nothing stays installed.
    if (!translator->load(name, folder()))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed_ = std::move(translator);
    return true;
}

} // namespace kvtt
