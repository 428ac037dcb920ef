/*
 * Converts between GBK and UTF-8 on Windows by way of UTF-16, using the system's code-page
 * conversions. wide and narrow each call the conversion twice, first for the length and then to
 * fill, and give an empty result on failure. toUtf8 walks the GBK bytes itself so that one bad
 * byte costs one '?', while fromUtf8Exact refuses a character GBK lacks where fromUtf8 substitutes
 * it.
 */
#include "common/Gbk.h"

#include <windows.h>

namespace kvtt::Gbk {
namespace {

// The Simplified-Chinese code page of Windows, which is GBK.
constexpr UINT GbkCodePage = 936;

std::wstring wide(std::string_view bytes, UINT codePage, DWORD flags)
{
    if (bytes.empty())
        return {};
    const int n = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // With MB_ERR_INVALID_CHARS one invalid byte fails the whole conversion, and the empty result
    // is how callers learn of it.
    if (n <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view text, UINT codePage)
{
    if (text.empty())
        return {};
    const bool utf8 = codePage == CP_UTF8;
    BOOL usedDefault = FALSE;
    // The default-character arguments are given only for GBK; for CP_UTF8 the API requires both to
    // be null.
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      utf8 ? nullptr : "?", utf8 ? nullptr : &usedDefault);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, utf8 ? nullptr : "?",
                        utf8 ? nullptr : &usedDefault);
    return out;
}

bool isLead(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

bool isTrail(unsigned char c)
{
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

} // namespace

// Character by character, so that every byte that is not part of a GBK character becomes one
// '?' and the rest of the text is kept.
std::string toUtf8(std::string_view gbk)
{
    std::wstring text;
    text.reserve(gbk.size());
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (c < 0x80) {
            text.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        // Only a lead byte 0x81..0xFE followed by a trail byte 0x40..0xFE other than 0x7F is tried
        // as a pair; 0x81 0x7F gives '?' for 0x81, then 0x7F is kept as ASCII.
        if (i + 1 < gbk.size() && isLead(c) && isTrail(static_cast<unsigned char>(gbk[i + 1]))) {
            const std::wstring one = wide(gbk.substr(i, 2), GbkCodePage, MB_ERR_INVALID_CHARS);
            // A pair the code page does not define fails the strict conversion and falls to the
            // single '?' below, so its second byte is read again on its own.
            if (one.size() == 1) {
                text += one;
                i += 2;
                continue;
            }
        }
        text.push_back(L'?');
        ++i;
    }
    return narrow(text, CP_UTF8);
}

bool fromUtf8Exact(std::string_view utf8, std::string& gbk)
{
    if (utf8.empty()) {
        gbk.clear();
        return true;
    }
    const std::wstring text = wide(utf8, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (text.empty())
        return false; // malformed UTF-8
    BOOL usedDefault = FALSE;
    // WC_NO_BEST_FIT_CHARS rules out a look-alike replacement, so usedDefault is set for every
    // character GBK lacks.
    const int n = WideCharToMultiByte(GbkCodePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, "?", &usedDefault);
    if (n <= 0 || usedDefault)
        return false;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(GbkCodePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n,
                        "?", &usedDefault);
    if (usedDefault)
        return false;
    gbk = std::move(out);
    return true;
}

// Malformed UTF-8 and characters GBK lacks become '?'.
std::string fromUtf8(std::string_view utf8)
{
    std::wstring text = wide(utf8, CP_UTF8, 0);
    // Flags of zero turn malformed UTF-8 into U+FFFD, which GBK lacks; a U+FFFD already in the
    // text becomes '?' as well.
    for (auto& c : text)
        if (c == 0xFFFD)
            c = L'?';
    return narrow(text, GbkCodePage);
}

} // namespace kvtt::Gbk
