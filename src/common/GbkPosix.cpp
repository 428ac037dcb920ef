#include "common/Gbk.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace kvtt::Gbk {
namespace {

// Below 0x80 both encodings are ASCII, byte for byte. Most board texts are (hardware versions,
// bar codes): they need no converter, whose first use loads a module of the C library.
bool plainAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string convert(std::string_view in, const char* to, const char* from)
{
    if (plainAscii(in))
        return std::string(in);
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(in);
    std::string out;
    out.resize(in.size() * 4 + 4);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            const size_t used = static_cast<size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // Invalid or incomplete sequence: substitute and skip one byte.
        if (outLeft == 0) {
            const size_t used = static_cast<size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
        }
        *outPtr++ = '?';
        --outLeft;
        ++inPtr;
        --inLeft;
    }
    out.resize(static_cast<size_t>(outPtr - out.data()));
    iconv_close(cd);
    return out;
}

} // namespace

bool fromUtf8Exact(std::string_view utf8, std::string& gbk)
{
    if (plainAscii(utf8)) {
        gbk = std::string(utf8);
        return true;
    }
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string out(utf8.size() * 2 + 4, '\0'); // GBK never takes more than two bytes a character
    char* inPtr = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0 &&
                    iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok)
        return false;
    out.resize(static_cast<size_t>(outPtr - out.data()));
    gbk = std::move(out);
    return true;
}

std::string toUtf8(std::string_view gbk) { return convert(gbk, "UTF-8", "GBK"); }
std::string fromUtf8(std::string_view utf8) { return convert(utf8, "GBK", "UTF-8"); }

} // namespace kvtt::Gbk
