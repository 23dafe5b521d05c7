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
namespace {

const QString kQtTextsName = QStringLiteral("interfaceLanguage.qtTexts");

// Qt's catalogs for its own dialogs. Several languages' catalogs (ja, ru and most others) still
// file the file dialog's kinds ("Folder", "Drive") under the file dialog, where Qt 5 asked for
// them; Qt 6 asks under the icon provider, so those stayed English.
class QtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        QString found = QTranslator::translate(context, source, disambiguation, n);
        if (found.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0) {
            found = QTranslator::translate("QFileDialog", source, disambiguation, n);
        }
        return found;
    }
};

} // namespace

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
    // A language installed before (the tour and tests switch) takes its Qt texts with it.
    for (auto* earlier :
         application.findChildren<QTranslator*>(kQtTextsName, Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(earlier);
        delete earlier;
    }
    if (language == "en") {
        return;
    }
    // Owned by the application, so it lives as long as the dialogs that read it.
    auto* qtTexts = new QtTexts(&application);
    qtTexts->setObjectName(kQtTextsName);
    if (qtTexts->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qtTexts);
    } else {
        delete qtTexts;
    }
}

} // namespace tarvik::app::InterfaceLanguage
