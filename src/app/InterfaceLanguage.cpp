#include "app/InterfaceLanguage.h"

#include "model/AppLanguage.h"
#include "model/Text.h"
#include "model/Translations.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tarvik::app::InterfaceLanguage {

std::string chosenAtStart() {
    return std::string(model::AppLanguage::interfaceLanguage(
        model::AppLanguage::standardChoice(), platform::SystemInfo::preferredLanguages()));
}

QString localeName(std::string_view language) {
    if (language == "zh-Hans") {
        return QStringLiteral("zh_CN");
    }
    if (language == "zh-Hant") {
        return QStringLiteral("zh_TW");
    }
    return QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size()))
        .replace(QLatin1Char('-'), QLatin1Char('_'));
}

void install(std::string_view language, QCoreApplication& application) {
    model::Translations::install(language);
    model::Text::setDisplayTypesetting(true);
    const QLocale locale(localeName(language));
    QLocale::setDefault(locale);
    if (language == "en") {
        return;
    }
    // Owned by the application, so it lives as long as the dialogs that read it.
    auto* qtTexts = new QTranslator(&application);
    if (qtTexts->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qtTexts);
    } else {
        delete qtTexts;
    }
}

} // namespace tarvik::app::InterfaceLanguage
