#pragma once
#include "common/Tri.h"
#include "upgrade/HexImage.h"

#include <string>

namespace kvtt {

// The verdict of the download button's checks: either the image is loaded and fits the chip,
// or the one message to show (error icon) and its caption.
struct DownloadCheck {
    bool ok = false;
    HexLoadResult load = HexLoadResult::Loaded; // the loader's result, when it ran
    const Tri* message = nullptr;               // null when ok
    const Tri* caption = nullptr;
    unsigned blockCount = 0;                    // blocks the file uses, when it loaded
};

// Empty path, unsupported chip, the load, then the block count against the chip's maximum
// (exactly the maximum passes). `image` is rewritten only by a successful load.
DownloadCheck checkDownload(const std::string& path, ChipType chip, FirmwareImage& image);

} // namespace kvtt
