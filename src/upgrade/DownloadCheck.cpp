#include "upgrade/DownloadCheck.h"

#include "upgrade/UpgradeTexts.h"

namespace kvtt {

DownloadCheck checkDownload(const std::string& path, ChipType chip, FirmwareImage& image)
{
    DownloadCheck check;
    if (path.empty()) {
        check.message = &UpgradeText::EmptyPath;
        check.caption = &UpgradeText::CaptionError;
        return check;
    }
    ChipLayout layout{};
    if (!chipLayout(chip, layout)) {
        check.message = &UpgradeText::ChipNotSupported;
        check.caption = &UpgradeText::CaptionError;
        return check;
    }
    // Load into a scratch image: a file refused for its size must not replace a loaded one.
    FirmwareImage loaded;
    check.load = loadHexFile(path, chip, loaded);
    check.caption = &UpgradeText::CaptionErrorUpper;
    switch (check.load) {
    case HexLoadResult::Loaded:
        break;
    case HexLoadResult::CannotOpen:
        check.message = &UpgradeText::ErrorOpeningFile;
        return check;
    case HexLoadResult::BadRecord:
        check.message = &UpgradeText::ErrorReadFile;
        return check;
    case HexLoadResult::WrongModel:
        check.message = &UpgradeText::WrongModel;
        return check;
    }
    check.blockCount = loaded.blockCount;
    // Flashing nothing would report success and leave the board without its application.
    if (loaded.blockCount == 0) {
        check.message = &UpgradeText::NoFirmwareData;
        return check;
    }
    if (loaded.blockCount > layout.maxBlocks) {
        check.message = &UpgradeText::TooManyBlocks;
        return check;
    }
    image = std::move(loaded);
    check.ok = true;
    check.caption = nullptr;
    return check;
}

} // namespace kvtt
