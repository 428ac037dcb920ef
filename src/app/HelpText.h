#pragma once
#include <string>

namespace kvtt {

// The help dialog's usage text (UTF-8), line by line with CR LF: the centred title, the
// twelve numbered items with their indents and continuation lines, a closing paragraph that
// the text box wraps, and where to get support.
std::string usageText();

} // namespace kvtt
