#pragma once
#include "params/PageValues.h"

namespace kvtt::test {

// A page that passes every check.
inline PageValues validPage()
{
    PageValues p;
    p.year = 2018;
    p.month = 5;
    p.day = 14;
    p.DeviceName = "KVT-13S";
    return p;
}

} // namespace kvtt::test
