// save_loop KIND FILE: saves FILE over and over with the system's own writers, until killed.
// KIND: params (the parameter file, two sets in turn), settings (Comfig.ini, two port
// settings in turn), log (data-log rows appended), state (the simulated board's parameter
// state, a written word in turn). Prints "saving" once the first save is done.
#include "Board.h"
#include "ParameterRegisters.h"

#include "app/SettingsFile.h"
#include "monitor/DataLog.h"
#include "params/ParameterFile.h"
#include "save_loop_sets.h"

#include <cstdio>
#include <ctime>
#include <string>

using namespace kvtt;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string kind = argv[1], path = argv[2];
    bool announced = false;
    const auto saved = [&](bool ok) {
        if (!ok)
            std::exit(1);
        if (!announced) {
            std::fputs("saving\n", stderr);
            std::fflush(stderr);
            announced = true;
        }
    };
    if (kind == "params") {
        for (unsigned i = 0;; ++i)
            saved(writeParameterFile(path, saveloop::parameterSet(i % 2)));
    } else if (kind == "settings") {
        for (unsigned i = 0;; ++i)
            saved(saveCommSettings(path, saveloop::commSettings(i % 2)));
    } else if (kind == "log") {
        DataLog log;
        if (!log.open(path))
            return 1;
        const PackStatus status = saveloop::packStatus();
        const std::tm now{};
        for (;;)
            saved(log.appendRow(status, now));
    } else if (kind == "state") {
        sim::ParameterRegisters parameters;
        std::string error;
        if (!parameters.useStateFile(path, error))
            return 1;
        sim::Board board;
        parameters.install(board);
        const auto write = board.writeHandler(saveloop::StateRegister);
        for (unsigned i = 0;; ++i) {
            const std::uint8_t word[] = {0, static_cast<std::uint8_t>(saveloop::stateWord(i % 2))};
            saved(write && write(word));
        }
    }
    return 2;
}
