/*
 * Adds the --lang option, limited to zh-CN, zh-TW and en, and turns its value into a Language.
 * languageOf returns English for any other string.
 */
#pragma once
#include "common/Language.h"

#include <CLI/CLI.hpp>
#include <string>

namespace kvtt::cli {

// --lang zh-CN|zh-TW|en: the language of a command's messages.
inline void addLanguageOption(CLI::App* command, std::string& lang, const std::string& what = "Language of messages")
{
    command->add_option("--lang", lang, what)
        ->check(CLI::IsMember({"zh-CN", "zh-TW", "en"}))
        ->capture_default_str();
}

inline Language languageOf(const std::string& lang)
{
    if (lang == "zh-CN")
        return Language::SimplifiedChinese;
    if (lang == "zh-TW")
        return Language::TraditionalChinese;
    return Language::English;
}

} // namespace kvtt::cli
