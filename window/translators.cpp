#include "window/translators.h"

#include <clocale>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include "core/translate.h"

void InstallTranslators()
{
    // QApplication sets every category of the locale from the environment;
    // the messages printf-formats are meant to read the same in every locale.
    std::setlocale(LC_NUMERIC, "C");

    const QString language = QString::fromStdString(MessageLanguage());
    if (language.isEmpty())
        return;
    // Qt's translations of its own texts are a package of their own; without
    // them Qt's texts stay English.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load("qtbase_" + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
