// Writes the harnesses' seed corpora with the system's own writers: the simulated board's
// replies, the parameter file and settings writers, the data log's writer and objcopy's HEX.
// Usage: fuzz_seeds CORPUS_FOLDER (one subfolder per harness is created and filled).
#include "ModbusResponder.h"
#include "PackModel.h"

#include "app/SettingsFile.h"
#include "factory/ModbusFrame.h"
#include "monitor/DataLog.h"
#include "params/PageValues.h"
#include "params/ParameterFile.h"
#include "protocol/BmsProtocol.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

using namespace kvtt;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// Corpus folder from the command line. main sets it before any seed group runs, and every seed
// file is placed under it.
fs::path root;

// Each seed is one file at root/harness/name. The folder is made as needed, and writing in binary
// mode keeps NUL and high bytes unchanged.
void seed(const std::string& harness, const std::string& name, const std::string& bytes)
{
    fs::create_directories(root / harness);
    std::ofstream(root / harness / name, std::ios::binary) << bytes;
}

std::string str(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// Puts a single size byte in front of the data. This is the same framing the register block gets
// below, with its size at index 0 and the data from index 1.
Bytes withLength(const Bytes& data)
{
    Bytes out{static_cast<std::uint8_t>(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Each input is an operation byte, a register, a shape byte, then a complete reply frame made by
// the board's own Board::reply. A shape is built as low bits plus a value shifted up three places,
// for example 0x03 | (2 << 3) = 0x13.
void replyFrames()
{
    const sim::PackModel pack({.cells = 16, .sensors = 4, .hardwareVersion = "KVT-BMS-16S-V2.1", .still = true});
    // The first byte, 6, equals the number of letters that follow it.
    const Bytes text{6, 'A', 'B', 'C', 'D', 'E', 'F'};
    Bytes counters;
    // Eleven two-byte values, zero byte first, with low bytes 0, 3, 6 up to 30, which is 22 bytes
    // in all.
    for (int i = 0; i < 11; ++i)
        counters.insert(counters.end(), {0, static_cast<std::uint8_t>(i * 3)});
    struct Case {
        const char* name;
        std::uint8_t op, reg, shape;
        Bytes reply;
    };
    // Status 0x80 with no data is the same form Board::handleFrame sends for a refused request, so
    // the refusal case matches what the simulator produces.
    const Case cases[] = {
        {"word", 0, 0x24, 0, sim::Board::reply(0x24, 0, Bytes{0x10, 0x68})},
        {"word-refused", 0, 0x24, 0, sim::Board::reply(0x24, 0x80, {})},
        {"write-ack", 1, 0x00, 0, sim::Board::reply(0x00, 0, {})},
        {"write-ack-pieces", 1, 0x01, 0x02 | (1 << 3), sim::Board::reply(0x01, 0, {})},
        {"basic-info", 2, 0x03, 0, sim::Board::reply(0x03, 0, pack.basicInfo())},
        {"cells-pieces", 2, 0x04, 0x03 | (2 << 3), sim::Board::reply(0x04, 0, pack.cellVoltages())},
        {"hardware-version", 2, 0x05, 0, sim::Board::reply(0x05, 0, pack.hardwareVersion())},
        {"text", 2, 0xA1, 0, sim::Board::reply(0xA1, 0, text)},
        {"counters", 2, 0xAA, 0, sim::Board::reply(0xAA, 0, counters)},
        {"write-block", 3, 0x08, 0, sim::Board::reply(0x08, 0, {})},
    };
    for (const auto& c : cases) {
        Bytes input{c.op, c.reg, c.shape};
        input.insert(input.end(), c.reply.begin(), c.reply.end());
        seed("fuzz_reply_frames", c.name, str(input));
    }
}

void packStatus()
{
    // Three pack sizes, one of them with no sensors, so the size-driven parts of the readers see
    // different lengths.
    for (auto [cells, sensors] : {std::pair{13, 3}, std::pair{32, 8}, std::pair{4, 0}}) {
        const sim::PackModel pack({.cells = cells, .sensors = sensors, .hardwareVersion = "KVT-BMS", .still = true});
        const Bytes input = [&] {
            Bytes b = withLength(pack.basicInfo());
            const Bytes c = withLength(pack.cellVoltages()), v = withLength(pack.hardwareVersion());
            b.insert(b.end(), c.begin(), c.end());
            b.insert(b.end(), v.begin(), v.end());
            return b;
        }();
        const std::string name = std::to_string(cells) + "-cells-" + std::to_string(sensors) + "-sensors";
        seed("fuzz_pack_status", name, str(input));
        // The two data-log seeds differ in their first byte: 1 before the raw reply pieces here, 0
        // before a written log text below.
        seed("fuzz_data_log", "own-" + name, "\x01" + str(input));

        PackStatus status;
        RegisterBlock block{};
        // The replies are decoded through a RegisterBlock, with the size at index 0 and the data
        // from index 1, so the log lines come from a status filled by the real decoders.
        for (auto [reg, bytes] : {std::pair{0, pack.basicInfo()}, {1, pack.cellVoltages()}}) {
            block[0] = static_cast<std::uint8_t>(bytes.size());
            std::copy(bytes.begin(), bytes.end(), block.begin() + 1);
            if (reg == 0)
                decodeBasicInfo(block, status);
            else
                decodeCellVoltages(block, status);
        }
        // A fixed time makes the log seeds identical on every run. tm_sec advances by one for each
        // of the three data lines.
        std::tm now{.tm_sec = 0, .tm_min = 15, .tm_hour = 9, .tm_mday = 7, .tm_mon = 2, .tm_year = 126};
        std::string log = DataLog::headerLine(status);
        for (int i = 0; i < 3; ++i, ++now.tm_sec)
            log += DataLog::dataLine(status, now);
        seed("fuzz_data_log", "log-" + name, std::string(1, '\0') + log);
    }
}

void bootReplies()
{
    // Shapes read by the harness: chip, boot baud index, block count, seed, refusals, then a
    // shape per answer; these few start the search with clean, late and refused downloads.
    seed("fuzz_boot_replies", "clean", std::string("\x00\x02\x02\x01\x02\x03\x04\x00", 8));
    seed("fuzz_boot_replies", "stm8-refused", std::string("\x01\x01\x03\x09\x08\x07\x06\x02\x01\x01", 10));
    seed("fuzz_boot_replies", "late", std::string("\x00\x02\x01\x01\x01\x01\x01\x00\x01\xff\x01\x80\x02\x01\x40", 15));
}

void hex()
{
    // The random suffix keeps concurrent runs from sharing a work folder. The fixed seed 7 below
    // makes the image bytes the same on every run.
    const fs::path work = fs::temp_directory_path() / ("kvtt-seeds-" + std::to_string(std::random_device{}()));
    fs::create_directories(work);
    std::mt19937 random(7);
    struct Case {
        const char* name;
        std::size_t size;
        unsigned address;
    };
    for (const Case& c : {Case{"avr", 700, 0}, Case{"stm8", 500, 0x8800}, Case{"avr-end", 256, 0x7700}}) {
        std::string data(c.size, '\0');
        for (auto& b : data)
            b = static_cast<char>(random() & 0xFF);
        std::ofstream(work / "image.bin", std::ios::binary) << data;
        char command[512];
        // objcopy turns the raw bytes into Intel HEX and shifts the start by the case's address,
        // for example 0x8800 for the stm8 case.
        std::snprintf(command, sizeof command,
                      "objcopy -I binary -O ihex --change-addresses 0x%X '%s' '%s'", c.address,
                      (work / "image.bin").c_str(), (work / "image.hex").c_str());
        // Any nonzero status ends the program with status 1, before the later seed groups in main
        // are written.
        if (std::system(command) != 0) {
            std::cerr << "fuzz_seeds: objcopy failed\n";
            std::exit(1);
        }
        std::ifstream in(work / "image.hex", std::ios::binary);
        seed("fuzz_hex", c.name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    fs::remove_all(work);
}

void parameterFiles()
{
    PageValues page;
    page.DeviceName = "BMS-16S";
    page.BarCode = "SN20260307";
    ParameterSet set;
    collectParameters(page, Language::English, set);
    seed("fuzz_parameter_file", "defaults", formatParameterFile(set));
    std::string lf = formatParameterFile(set);
    // Each "\r\r\n" becomes a single "\n", giving a copy of the same file with plain line ends.
    for (std::size_t at; (at = lf.find("\r\r\n")) != std::string::npos;)
        lf.replace(at, 3, "\n");
    seed("fuzz_parameter_file", "defaults-lf", lf);
    page.ManufacturerName = "\xBF\xC6\xCC\xD8"; // two GBK characters
    page.CellOverVoltage = 4300;
    // The same set is filled again after two fields change, so this seed differs from the defaults
    // only where those values end up.
    collectParameters(page, Language::English, set);
    seed("fuzz_parameter_file", "chinese-name", formatParameterFile(set));
}

void pageValues()
{
    // An empty seed lets the harness start from no input at all.
    seed("fuzz_page_values", "new-page", "");
    seed("fuzz_page_values", "some-changes", std::string("\x03\x01\x10\x05\x02\x40\x00\x03\x03\x06" "ABCDEF", 16));
}

void settings()
{
    // saveCommSettings writes to a real file, so its output is read back from a temporary path and
    // the file is then removed.
    const fs::path file = fs::temp_directory_path() / ("kvtt-seeds-" + std::to_string(std::random_device{}()) + ".ini");
    const CommSettings s{.portIndex = 2, .baudRate = 19200, .parityIndex = 0, .dataBits = 8, .stopBitIndex = 1};
    saveCommSettings(file.string(), s);
    std::ifstream in(file, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    fs::remove(file);
    // The harness takes the five values to save from the end.
    const std::string values(20, '\x01');
    seed("fuzz_settings", "written", text + values);
    // Adds a BluetoothClearCode line under the tool's section, so the harness's check that the
    // clear code survives a save has a value to compare.
    seed("fuzz_settings", "with-clear-code", text + "[KVTTools]\r\nBluetoothClearCode=ABC123\r\n" + values);
    // Only the values with no file text, so the save starts from an empty file.
    seed("fuzz_settings", "empty", values);
}

void modbusReplies()
{
    sim::ModbusResponder device(3);
    // Each register holds 100 plus its index, so a read reply shows which registers were read.
    for (std::uint16_t r = 0; r < sim::ModbusResponder::RegisterCount; ++r)
        device.registers[r] = static_cast<std::uint16_t>(100 + r);
    struct Case {
        const char* name;
        std::uint8_t code;
        std::uint16_t reg, value;
    };
    for (const Case& c : {Case{"read", 3, 0, 4}, Case{"write", 6, 5, 1234}, Case{"exception", 3, 70, 1}}) {
        const ModbusRequest request = buildModbusRequest(3, c.code, c.reg, c.value);
        Bytes reply;
        device.serve(request, reply);
        // Seven header bytes: address, 1 for a write (code 6) and 0 otherwise, register and value
        // high byte first, then a zero byte. The write case gives {3, 1, 0, 5, 0x04, 0xD2, 0},
        // because 1234 is 0x04D2.
        Bytes input{3, static_cast<std::uint8_t>(c.code == 6 ? 1 : 0), static_cast<std::uint8_t>(c.reg >> 8),
                    static_cast<std::uint8_t>(c.reg), static_cast<std::uint8_t>(c.value >> 8),
                    static_cast<std::uint8_t>(c.value), 0};
        input.insert(input.end(), reply.begin(), reply.end());
        seed("fuzz_modbus_reply", c.name, str(input));
    }
}

// The provisioning service's replies in the forms it sends: JSON, with \u escapes, and the
// older text form that is read by position. The first byte is the harness's cut length.
void cloudReplies()
{
    const std::string cut(1, '\x0c');
    seed("fuzz_cloud_replies", "providers",
         cut + R"({"status":0,"data":[{"id":"3","name":"北京电池服务"},{"id":7,"name":"Shenzhen Pack Service"}]})");
    seed("fuzz_cloud_replies", "providers-escaped",
         cut + R"({"status":0,"data":[{"id":"3","name":"\u5317\u4eac\ud83d\udd0b"}]})");
    // Both text seeds stop in the middle of a value, so the readers start from a cut-off reply.
    seed("fuzz_cloud_replies", "providers-text", cut + R"({"status":0,"data":[{"id":12,"name":"Pack Service"},{"id":"13","name":"B)");
    seed("fuzz_cloud_replies", "creation", cut + R"({"status":0,"data":{"device_sn":"KV2026000001","device_key":"K0000ABCD"}})");
    seed("fuzz_cloud_replies", "creation-refused", cut + R"({"status":3,"message":"no such provider"})");
    seed("fuzz_cloud_replies", "creation-text", cut + R"(status:0,"device_sn":"KV20,"device_key":"K1)");
}

} // namespace

// Numbers as people type them: selector (0 whole, 1 decimal, 2 calibration entries), two
// range bytes, the text.
void entries()
{
    const std::pair<const char*, std::string> cases[] = {
        {"capacity", std::string("\x00\x07\x00", 3) + "655350"},
        {"leading-zeros", std::string("\x00\x06\x00", 3) + " 0010 "},
        {"signed", std::string("\x00\x05\x07", 3) + "-40"},
        {"temperature", std::string("\x01\x01\x09", 3) + "-10.5"},
        {"cells", std::string("\x02\x01\x00", 3) + "3=3312 7=3298"},
        {"temperatures", std::string("\x02\x00\x00", 3) + "1=25.3 2=-10.5"},
    };
    for (const auto& [name, bytes] : cases)
        seed("fuzz_entries", name, bytes);
}

// Command lines as the README gives them, arguments separated by NUL bytes.
void commandLines()
{
    // Joins the arguments with one NUL between each pair and none at either end, so {"a", "b"}
    // becomes "a", NUL, "b".
    const auto line = [](std::initializer_list<std::string> args) {
        std::string out;
        for (const std::string& a : args)
            out += (out.empty() ? "" : std::string(1, '\0')) + a;
        return out;
    };
    seed("fuzz_command_line", "status", line({"status", "--port", "COM1", "--json"}));
    seed("fuzz_command_line", "monitor", line({"monitor", "--device", "/dev/ttyUSB0", "--interval", "1000", "--count",
                                               "60", "--log", "pack.xls", "--overwrite"}));
    seed("fuzz_command_line", "modbus", line({"modbus", "--address", "3", "--code", "3", "--register", "0010", "--value",
                                              "1", "-p", "COM3", "--json"}));
    seed("fuzz_command_line", "calibrate", line({"calibrate", "temps", "1=25.3", "2=-10.5", "-p", "COM3"}));
    seed("fuzz_command_line", "clock", line({"clock", "set", "1200", "--password-file", "pw.txt", "--baud", "9600"}));
    seed("fuzz_command_line", "passwords", line({"passwords", "set", "--permission", "PPPPPPPP", "--passwords",
                                                 "11111111", "22222222", "33333333", "44444444", "55555555"}));
    seed("fuzz_command_line", "flash", line({"flash", "firmware.hex", "--chip", "stm8", "--boot-baud", "19200", "-d",
                                             "/dev/ttyUSB0", "--stop-bits", "2"}));
    seed("fuzz_command_line", "plot", line({"log", "plot", "pack.xls", "-o", "cells.png", "--series",
                                            "cells,current,temps", "--size", "1600x900", "--lang", "zh-CN"}));
    seed("fuzz_command_line", "cloud", line({"cloud", "provision", "--provider", "7", "--model", "BMS-16S", "-p",
                                             "COM3", "--service", "http://127.0.0.1:8080"}));
}

int main(int argc, char** argv)
{
    // Exactly one argument, the corpus folder, is accepted. Anything else exits with status 2 and
    // writes no files.
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds CORPUS_FOLDER\n";
        return 2;
    }
    root = argv[1];
    // The groups run in this order, and only hex can stop the run early.
    replyFrames();
    packStatus();
    bootReplies();
    hex();
    parameterFiles();
    pageValues();
    settings();
    modbusReplies();
    cloudReplies();
    entries();
    commandLines();
    return 0;
}
