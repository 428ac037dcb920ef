// kvtt factory, kvtt clock, kvtt passwords, kvtt bt-password, kvtt modbus.
#include "cli/Commands.h"
#include "cli/LanguageOption.h"
#include "cli/PortOptions.h"

#include "app/SettingsFile.h"
#include "common/Gbk.h"
#include "common/Tri.h"
#include "factory/ClockPasswords.h"
#include "factory/DeviceCommands.h"
#include "factory/FactoryTexts.h"
#include "factory/ModbusFrame.h"
#include "protocol/SerialPort.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <iostream>
#include <memory>

namespace kvtt::cli {
namespace {

namespace Msg {
// Shown when ship-mode runs without --yes; the run ends with exit code 2 before any port is
// opened.
constexpr Tri ShipModeNeedsYes{"进入SHIPMODE后电池包不再输出，直到充电才会解除：确认请加 --yes",
                               "進入SHIPMODE後電池包不再輸出，直到充電才會解除：確認請加 --yes",
                               "Ship mode cuts the pack's output until it is charged: add --yes to go ahead"};
// fillText puts the hour count read from the board in place of %1.
constexpr Tri Hours{"时间：%1小时", "時間：%1小時", "Hours: %1"};
} // namespace Msg

// One instance holds the options of every subcommand in this file; each subcommand binds only the
// fields it uses, so the others keep their defaults.
struct FactoryOptions {
    PortOptions port;
    std::string lang = "en";
    bool json = false;

    // Device command fields: capacity in mAh, the two MOSFET-off flags, the balance mode word and
    // the ship-mode confirmation.
    std::uint32_t capacity = 0;
    bool chargeOff = false;
    bool dischargeOff = false;
    std::string balance;
    bool yes = false;

    // Clock and password fields stay UTF-8 as typed and are converted to GBK only when a command
    // runs.
    std::uint32_t hours = 0;
    std::string timePassword;
    std::string permission;
    std::vector<std::string> passwords;
    std::string current;
    std::string next;
    std::string code;

    // Modbus defaults, shown in help through capture_default_str: address 3, function 3 (read
    // holding registers), register 0, a count of one register.
    unsigned address = 3;
    std::uint32_t function = 3;
    unsigned reg = 0;
    unsigned value = 1;

    Language language() const { return languageOf(lang); }
};

// Prints the outcome: a line of text (stdout on success, stderr otherwise) or one JSON object.
int report(const FactoryOptions& o, const std::string& command, int exitCode, const std::string& message,
           nlohmann::ordered_json extra = nlohmann::ordered_json::object())
{
    // JSON mode prints one object even when the message is empty, so a script always gets exactly
    // one line per run.
    if (o.json) {
        nlohmann::ordered_json j;
        j["command"] = command;
        j["ok"] = exitCode == ExitOk;
        j["exitCode"] = exitCode;
        if (!message.empty())
            j["message"] = message;
        // Keys from extra come after the fixed ones and replace any of the same name.
        for (auto& [key, v] : extra.items())
            j[key] = v;
        std::cout << j.dump() << std::endl;
    } else if (!message.empty()) {
        (exitCode == ExitOk ? std::cout : std::cerr) << (exitCode == ExitOk ? "" : "kvtt: ") << message << std::endl;
    }
    // Returning the code lets each caller end with return report(...).
    return exitCode;
}

// Opens the board's port, runs `exchange` and closes the port. Returns ExitOk when the
// exchange ran; otherwise the failure has been reported.
int withBoard(const FactoryOptions& o, const std::string& command, const std::function<void(Port&)>& exchange)
{
    SerialPort serial;
    int com = 0;
    std::string name, problem;
    // A port that cannot be resolved is an argument problem (2); one that resolves but will not
    // open is 3, with the reason appended.
    if (!o.port.resolve(serial, com, name, problem))
        return report(o, command, ExitUsage, problem);
    if (!serial.open(com, o.port.baud, o.port.stopBitCode()))
        return report(o, command, ExitCannotOpen,
                      std::string(FactoryText::OpenFailed.text(o.language())) + " (" + name +
                          "): " + openFailureReason(serial, o.language()));
    // The exchange's own result travels out through the lambda's captures; withBoard only reports
    // port failures.
    exchange(serial);
    serial.close();
    return ExitOk;
}

int runDevice(const FactoryOptions& o, const std::string& command, DeviceCommandRequest request)
{
    const Language lang = o.language();
    // Capacity is range-checked before the port is opened, so an out-of-range value sends nothing
    // and exits 1.
    if (request.command == DeviceCommand::EditCapacity && !capacityInRange(request.capacityMah))
        return report(o, command, ExitFailure, FactoryText::CapacityTooLarge.text(lang));
    DeviceCommandResult result;
    // A port failure code is passed up as is; result is read only after the exchange ran.
    if (const int rc = withBoard(o, command, [&](Port& port) { result = runDeviceCommand(port, request); }); rc != ExitOk)
        return rc;
    const std::string text = deviceCommandResultText(request.command, result, lang, "kvtt factory exit");
    // The board refusing setup mode counts as no answer: exit 4.
    if (result.outcome == DeviceCommandOutcome::SetupRefused)
        return report(o, command, ExitNoAnswer, text);
    // A board left in setup mode is no success, whatever the command did.
    return report(o, command, result.outcome == DeviceCommandOutcome::Succeeded ? ExitOk : ExitFailure, text);
}

int runShipMode(const FactoryOptions& o)
{
    if (!o.yes)
        return report(o, "ship-mode", ExitUsage, Msg::ShipModeNeedsYes.text(o.language()));
    bool ok = false;
    if (const int rc = withBoard(o, "ship-mode", [&](Port& port) { ok = enterShipMode(port); }); rc != ExitOk)
        return rc;
    return report(o, "ship-mode", ok ? ExitOk : ExitFailure,
                  (ok ? FactoryText::ShipModeOk : FactoryText::ShipModeFailed).text(o.language()));
}

int runClock(const FactoryOptions& o, const std::string& command, ClockOperation operation,
             const std::vector<std::uint8_t>& block)
{
    bool ok = false;
    std::uint16_t hours = 0;
    if (const int rc = withBoard(o, command, [&](Port& port) { ok = runClockOperation(port, operation, block, hours); });
        rc != ExitOk)
        return rc;
    // clockMessage may give no text; report then prints nothing in text mode and leaves message
    // out of the JSON.
    const Tri* message = clockMessage(operation, ok);
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    std::string text = message ? message->text(o.language()) : "";
    // Only a successful read adds hours, so a JSON reader finds the key only when it holds a value
    // from the board.
    if (operation == ClockOperation::ReadTime && ok) {
        extra["hours"] = hours;
        text = fillText(Msg::Hours, o.language(), std::to_string(hours));
    }
    return report(o, command, ok ? ExitOk : ExitFailure, text, extra);
}

// For requests turned down by local checks, before any port is opened: exit 1.
int refuse(const FactoryOptions& o, const std::string& command, const Tri& message)
{
    return report(o, command, ExitFailure, message.text(o.language()));
}

int runSetTime(const FactoryOptions& o)
{
    // The check sees the GBK form that setTimeBlock will send, not the UTF-8 text from the command
    // line.
    const std::string password = Gbk::fromUtf8(o.timePassword);
    if (const Tri* refusal = checkSetTime(password))
        return refuse(o, "clock set", *refusal);
    return runClock(o, "clock set", ClockOperation::SetTime, setTimeBlock(o.hours, password));
}

int runSetPasswords(const FactoryOptions& o)
{
    // Slot 0 holds the permission password and slots 1 to 5 the passwords; CLI11 demands exactly
    // five, and the loop still stops at five.
    PasswordSet set;
    set[0] = Gbk::fromUtf8(o.permission);
    for (std::size_t i = 0; i < 5 && i < o.passwords.size(); ++i)
        set[i + 1] = Gbk::fromUtf8(o.passwords[i]);
    if (const Tri* refusal = checkSetPasswords(set))
        return refuse(o, "passwords set", *refusal);
    return runClock(o, "passwords set", ClockOperation::SetPasswords, setPasswordsBlock(set));
}

int runPair(const FactoryOptions& o)
{
    const std::string current = Gbk::fromUtf8(o.current);
    if (const Tri* refusal = checkBluetoothPair(current))
        return refuse(o, "bt-password pair", *refusal);
    return runClock(o, "bt-password pair", ClockOperation::BluetoothPair, bluetoothPairBlock(current));
}

int runChange(const FactoryOptions& o)
{
    const std::string current = Gbk::fromUtf8(o.current);
    const std::string next = Gbk::fromUtf8(o.next);
    if (const Tri* refusal = checkBluetoothChange(current, next))
        return refuse(o, "bt-password change", *refusal);
    return runClock(o, "bt-password change", ClockOperation::BluetoothChange, bluetoothChangeBlock(current, next));
}

int runClear(const FactoryOptions& o)
{
    // Without --code the settings file supplies the clear code; the option's help names a default
    // for when the file has none.
    const std::string code = o.code.empty() ? loadBluetoothClearCode(settingsFilePath()) : o.code;
    return runClock(o, "bt-password clear", ClockOperation::BluetoothClear, bluetoothClearBlock(code));
}

// Every result gets a fixed word for JSON; EchoMismatch leaves the switch and reaches the final
// return, which also covers any value outside the enum.
const char* modbusResultName(ModbusResult result)
{
    switch (result) {
    case ModbusResult::Ok: return "ok";
    case ModbusResult::WriteFailed: return "send-failed";
    case ModbusResult::NoHeader: return "no-reply";
    case ModbusResult::ErrorCode: return "exception";
    case ModbusResult::ChecksumError: return "crc-error";
    case ModbusResult::ShortReply: return "short-reply";
    case ModbusResult::EchoMismatch: break;
    }
    return "echo-mismatch";
}

int runModbus(const FactoryOptions& o)
{
    const Language lang = o.language();
    // Only supported function codes reach the frame builder; others exit 1 with nothing sent.
    if (!modbusCodeSupported(o.function))
        return refuse(o, "modbus", FactoryText::WrongFunctionCode);
    // CLI11 range-checks address, register and value, so these narrowing casts keep every bit of
    // them.
    const ModbusRequest frame = buildModbusRequest(static_cast<std::uint8_t>(o.address), static_cast<std::uint8_t>(o.function),
                                                   static_cast<std::uint16_t>(o.reg), static_cast<std::uint16_t>(o.value));
    const std::string tx = modbusSpacedHex(frame);
    // The request is printed before the port opens, so it shows even when opening fails.
    if (!o.json)
        std::cout << "TX_DATA: " << tx << std::endl;
    ModbusReply reply;
    if (const int rc = withBoard(o, "modbus", [&](Port& port) { reply = exchangeModbus(port, frame); }); rc != ExitOk)
        return rc;
    std::string rx, message;
    // shown tells whether rx holds a readable form of the reply; failed tells whether message
    // holds a failure text.
    const bool shown = modbusReceivedText(reply, rx);
    const bool failed = modbusResultMessage(reply, lang, message);
    int exitCode = ExitOk;
    // A send failure, an exception reply or an unechoed write is 1; a missing, short or damaged
    // reply is 4.
    switch (reply.result) {
    case ModbusResult::Ok: break;
    case ModbusResult::WriteFailed:
    case ModbusResult::ErrorCode:
    case ModbusResult::EchoMismatch: exitCode = ExitFailure; break;
    case ModbusResult::NoHeader:
    case ModbusResult::ChecksumError:
    case ModbusResult::ShortReply: exitCode = ExitNoAnswer; break;
    }
    if (o.json) {
        nlohmann::ordered_json extra;
        extra["result"] = modbusResultName(reply.result);
        extra["tx"] = tx;
        // rx is empty when no readable form exists; received still carries the raw bytes.
        extra["rx"] = shown ? rx : "";
        extra["received"] = reply.received;
        if (reply.result == ModbusResult::ErrorCode)
            extra["exceptionCode"] = reply.exceptionCode;
        return report(o, "modbus", exitCode, failed ? message : "", extra);
    }
    // Without a readable form, the raw received bytes are printed as spaced hex.
    if (!reply.received.empty())
        std::cout << "RX_DATA: " << (shown ? rx : modbusSpacedHex(reply.received)) << std::endl;
    return report(o, "modbus", exitCode, failed ? message : "");
}

} // namespace

void addFactoryCommands(CLI::App& app, CommandRegistry& registry)
{
    // Shared ownership keeps the options alive in every callback after this function returns;
    // CLI11 fills them while parsing, before a callback runs.
    auto o = std::make_shared<FactoryOptions>();
    auto common = [o](CLI::App* c) {
        o->port.add(c);
        addLanguageOption(c, o->lang);
        c->add_flag("--json", o->json, "Print one JSON object with the outcome");
    };
    // registry is captured by reference, so it must outlive parsing and the callbacks; each
    // callback stores its body's exit code there.
    auto run = [&registry](CLI::App* c, std::function<int()> body) {
        c->callback([&registry, body = std::move(body)] { registry.exitCode = body(); });
    };
    // Shared footer text; factory and modbus append their own cases.
    const char* exits = "Exit codes: 0 done; 1 refused by the checks (nothing sent) or by the board; 2 bad arguments; "
                        "3 the port could not be opened; 4 the board gave no valid answer.";

    auto* factory = app.add_subcommand("factory", "Device commands: remaining capacity, switches, balancing, ship mode");
    // require_subcommand(1) makes "kvtt factory" alone a usage error.
    factory->require_subcommand(1);
    factory->footer(std::string(exits) + " Setup mode refused (no answer) gives 4.");
    auto* capacity = factory->add_subcommand("capacity", "Set the remaining capacity (mAh, up to 655350)");
    common(capacity);
    capacity->add_option("mah", o->capacity, "Remaining capacity in mAh")->required();
    // The request reads: command, capacity in mAh, charge-off, discharge-off.
    run(capacity, [o] { return runDevice(*o, "factory capacity", {DeviceCommand::EditCapacity, o->capacity, false, false}); });
    auto* mos = factory->add_subcommand("mos", "Switch the charge and discharge MOSFETs (both on unless told off)");
    common(mos);
    mos->add_flag("--charge-off", o->chargeOff, "Charge MOSFET off");
    mos->add_flag("--discharge-off", o->dischargeOff, "Discharge MOSFET off");
    run(mos, [o] { return runDevice(*o, "factory mos", {DeviceCommand::MosControl, 0, o->chargeOff, o->dischargeOff}); });
    auto* balance = factory->add_subcommand("balance", "Start odd or even cell balancing, or stop it (the board stays in setup mode until 'exit')");
    common(balance);
    // IsMember rejects any other word at parse time, so the callback sees only these three; off
    // maps to CloseAll.
    balance->add_option("mode", o->balance, "odd, even or off")->required()->check(CLI::IsMember({"odd", "even", "off"}));
    run(balance, [o] {
        const DeviceCommand c = o->balance == "odd"    ? DeviceCommand::OddBalance
                                : o->balance == "even" ? DeviceCommand::EvenBalance
                                                       : DeviceCommand::CloseAll;
        return runDevice(*o, "factory balance", {c, 0, false, false});
    });
    auto* exitMode = factory->add_subcommand("exit", "Leave setup mode");
    common(exitMode);
    run(exitMode, [o] { return runDevice(*o, "factory exit", {DeviceCommand::ExitMode, 0, false, false}); });
    auto* ship = factory->add_subcommand("ship-mode", "Put the board into ship mode: no output until the pack is charged");
    common(ship);
    ship->add_flag("--yes", o->yes, "Confirm: the pack stays off until it is charged");
    run(ship, [o] { return runShipMode(*o); });

    auto* clock = app.add_subcommand("clock", "Read or set the board's hour value");
    clock->require_subcommand(1);
    clock->footer(exits);
    auto* read = clock->add_subcommand("read", "Read the hour value");
    common(read);
    run(read, [o] { return runClock(*o, "clock read", ClockOperation::ReadTime, {}); });
    auto* set = clock->add_subcommand("set", "Set the hour value (sent as its low 16 bits)");
    common(set);
    set->add_option("hours", o->hours, "Hours")->required();
    set->add_option("--password", o->timePassword, "The time password (8 characters)")->required();
    run(set, [o] { return runSetTime(*o); });

    auto* passwords = app.add_subcommand("passwords", "Set the board's five passwords under its permission password");
    passwords->require_subcommand(1);
    passwords->footer(exits);
    auto* setPasswords = passwords->add_subcommand("set", "Set passwords 1 to 5 (8 characters each)");
    common(setPasswords);
    setPasswords->add_option("--permission", o->permission, "The permission password (8 characters)")->required();
    // expected(5) makes CLI11 take exactly five values for --passwords.
    setPasswords->add_option("--passwords", o->passwords, "Passwords 1 to 5 (8 characters each)")->required()->expected(5);
    run(setPasswords, [o] { return runSetPasswords(*o); });

    auto* bt = app.add_subcommand("bt-password", "Check, change or clear the board's Bluetooth password");
    bt->require_subcommand(1);
    bt->footer(exits);
    auto* pair = bt->add_subcommand("pair", "Check the current Bluetooth password against the board");
    common(pair);
    // --current is optional; per its help, empty means no password.
    pair->add_option("--current", o->current, "The current password (up to 6 characters; none when empty)");
    run(pair, [o] { return runPair(*o); });
    auto* change = bt->add_subcommand("change", "Change the Bluetooth password");
    common(change);
    change->add_option("--current", o->current, "The current password (up to 6 characters)");
    change->add_option("--new", o->next, "The new password (6 characters)")->required();
    run(change, [o] { return runChange(*o); });
    auto* clear = bt->add_subcommand("clear", "Clear the Bluetooth password with the board's clear code");
    common(clear);
    // The validator returns an empty string to accept and the error text to reject; it checks only
    // a code given on the command line, not one read from the settings file.
    clear->add_option("--code", o->code,
                      "Clear code (default: BluetoothClearCode in the settings file's [KVTTools] section, else " +
                          std::string(DefaultBluetoothClearCode) + ")")
        ->check(CLI::Validator(
            [](std::string& c) { return isValidClearCode(c) ? std::string() : "must be 6 letters and digits"; }, ""));
    run(clear, [o] { return runClear(*o); });

    auto* modbus = app.add_subcommand("modbus", "Send one Modbus RTU request (0x03 read, 0x06 write) and show the reply");
    common(modbus);
    modbus->footer(std::string(exits) + " An exception reply or a write not echoed gives 1; no, short or damaged reply 4.");
    // These ranges keep address within a byte and register and value within 16 bits for the casts
    // in runModbus.
    modbus->add_option("--address", o->address, "Device address")->capture_default_str()->check(CLI::Range(0u, 255u));
    modbus->add_option("--code", o->function, "Function code: 3 (read holding registers) or 6 (write single register)")
        ->capture_default_str();
    modbus->add_option("--register", o->reg, "Register")->capture_default_str()->check(CLI::Range(0u, 65535u));
    modbus->add_option("--value", o->value, "Register count (code 3) or value to write (code 6)")
        ->capture_default_str()->check(CLI::Range(0u, 65535u));
    run(modbus, [o] { return runModbus(*o); });
}

} // namespace kvtt::cli
