#pragma once
// The language the whole interface shows, set once at start: the texts of every layer, numbers
// and dates in them, and the texts of Qt's own dialogs.

#include <QString>

#include <string>
#include <string_view>

class QCoreApplication;

namespace tarvik::app::InterfaceLanguage {

// The offered language to show: the choice stored in the standard defaults file, else the first
// offered language of the environment's LANGUAGE, LC_ALL, LC_MESSAGES and LANG, else English.
std::string chosenAtStart();

// The Qt locale name of an offered language: "pt-BR" gives "pt_BR", "zh-Hans" "zh_CN".
QString localeName(std::string_view language);

// Installs language before the first text is made: its catalog for every text of ours, its
// conventions for numbers, QLocale's default, and Qt's own translations for its dialogs where the
// system has them.
void install(std::string_view language, QCoreApplication& application);

} // namespace tarvik::app::InterfaceLanguage
