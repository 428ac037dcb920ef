#include "app/QtUiFont.h"

namespace kvtt {

const char* chooseUiFont()
{
    return "";
}

} // namespace kvtt
