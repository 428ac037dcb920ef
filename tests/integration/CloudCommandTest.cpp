// kvtt cloud against the test provisioning service and kvtt-sim on a real pseudo-terminal.
#include "support/CloudService.h"
#include "support/SimProcess.h"

#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"
#include "protocol/SerialPort.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kvtt;
using kvtt::test::CloudService;
using kvtt::test::runProgram;
using kvtt::test::SimProcess;
using nlohmann::json;

namespace {

// The account's password; the failure test checks that it appears in no output, either whole or by
// its first four characters.
const char* const Secret = "s3cr&t#京";

// With no `env`, the test account's user and password are supplied through the environment; any
// non-empty `env` replaces both, as the no-account case does by setting them empty.
test::RunResult runKvtt(std::vector<std::string> args, std::vector<std::string> env = {})
{
    args.insert(args.begin(), KVTT_CLI_PATH);
    if (env.empty())
        env = {"KVTT_CLOUD_USER=kvttop", std::string("KVTT_CLOUD_PASSWORD=") + Secret};
    return runProgram(args, env);
}

// Service configuration holding the one account that the default environment logs in with.
json accounts()
{
    return json{{"accounts", {{"kvttop", Secret}}}};
}

// What the board keeps in a provisioning register.
std::string boardText(const SimProcess& sim, std::uint8_t reg)
{
    // Opens the simulator's port directly and reads one register, whose first byte is the length
    // of the text that follows: a block starting with 4 yields bytes 1 to 4.
    SerialPort port;
    port.setDevicePath(sim.devicePath());
    RegisterBlock block{};
    // A failure to open or read gives a marker text that no expected value equals, so the
    // comparison fails.
    if (!port.open(0, 9600, OneStopBit) || !readRegister(port, reg, block))
        return "(no answer)";
    port.close();
    return std::string(block.begin() + 1, block.begin() + 1 + block[0]);
}

} // namespace

TEST(CloudCommand, ProvisionCreatesTheDeviceAndWritesTheBoard)
{
    CloudService service(accounts());
    SimProcess sim;
    ASSERT_FALSE(service.url().empty());
    ASSERT_FALSE(sim.devicePath().empty());

    auto r = runKvtt({"cloud", "login", "--service", service.url(), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The list keeps each provider id exactly as the service gave it: one is a string that holds
    // quotes, the other is plain.
    const json list = json::parse(r.out);
    EXPECT_EQ(list["providers"], json::parse(R"([{"id":"\"3\"","name":"北京电池服务"},{"id":"7","name":"Shenzhen Pack Service"}])"));

    // The provider by its bare id; the model with the query's own characters and Chinese.
    r = runKvtt({"cloud", "provision", "--service", service.url(), "--provider", "3", "--model", "M&1 京#", "--device",
              sim.devicePath(), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const json done = json::parse(r.out);
    EXPECT_EQ(done["message"], "写入成功");
    EXPECT_EQ(done["provider"]["id"], "\"3\"");
    const std::string sn = done["serialNumber"], key = done["deviceKey"];
    EXPECT_FALSE(sn.empty());
    // The board must hold exactly the serial number and key that the service issued.
    EXPECT_EQ(boardText(sim, Reg::SerialNumber), sn);
    EXPECT_EQ(boardText(sim, Reg::DeviceKey), key);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 5u); // login and list twice, then the creation
    // The model reaches the service unchanged, and the bare 3 given on the command line was
    // matched to the provider whose id is the quoted form.
    EXPECT_EQ(requests[4]["values"]["Device[device_model]"], "M&1 京#");
    EXPECT_EQ(requests[4]["values"]["Device[manufacturer_id]"], "\"3\"");

    // create prints the values; save writes given ones.
    r = runKvtt({"cloud", "create", "--service", service.url(), "--provider", "Shenzhen Pack Service", "--model", "M2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The printed values begin at the start of stdout with an sn: line, followed by a key: line.
    EXPECT_EQ(r.out.rfind("sn:KV2026", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nkey:K"), std::string::npos) << r.out;
    // save writes values given on the command line, here unrelated to the ones the service
    // created.
    r = runKvtt({"cloud", "save", "--sn", "SN-2", "--key", "KEY-2", "--device", sim.devicePath()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("写入成功", 0), 0u);
    EXPECT_EQ(boardText(sim, Reg::SerialNumber), "SN-2");
    EXPECT_EQ(boardText(sim, Reg::DeviceKey), "KEY-2");

    // Across all the commands above, POST is used for the login path and for no other request.
    for (const auto& q : service.requests())
        EXPECT_EQ(q["method"] == "POST", q["path"] == "/site/ilogin");
}

TEST(CloudCommand, FailuresExitNonZeroAndNeverShowThePassword)
{
    CloudService service(accounts());
    // The simulator is told to refuse one command, and the case where the board refuses the serial
    // number relies on that.
    SimProcess sim({"--refuse", "0x08"});
    ASSERT_FALSE(sim.devicePath().empty());
    const std::string url = service.url();
    // Each case gives what it tests, its arguments, an environment (empty means the default
    // account), and the exit code and text expected on stderr.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exitCode;
        const char* says;
    } cases[] = {
        {"no account", {"cloud", "login", "--service", url}, {"KVTT_CLOUD_USER=", "KVTT_CLOUD_PASSWORD="}, 2,
         "no account"},
        {"service unreachable", {"cloud", "login", "--service", "http://127.0.0.1:1"}, {}, 1, "注册失败，请检查网络链接"},
        {"unknown provider", {"cloud", "create", "--service", url, "--provider", "9", "--model", "M"}, {}, 1,
         "没有获取到正确的服务厂商"},
        {"port that does not open: nothing created",
         {"cloud", "provision", "--service", url, "--provider", "7", "--model", "M", "--device", "/nonexistent/tty"}, {},
         3, "打开串口失败,请重试!"},
        {"board refuses the serial number", {"cloud", "save", "--sn", "S", "--key", "K", "--device", sim.devicePath()},
         {}, 1, "写入SN失败!"},
        {"an address without its scheme: nothing is guessed",
         {"cloud", "login", "--service", url.substr(url.find("://") + 3)}, {}, 2,
         "does not start with http:// or https://"},
        {"serial number too long for the board",
         {"cloud", "save", "--sn", std::string(100, 'S'), "--key", "K", "--device", sim.devicePath()}, {}, 2,
         "does not fit"},
    };
    // Every case except the unknown provider sends nothing to this service; the request count
    // below checks this.
    for (const auto& c : cases) {
        const auto r = runKvtt(c.args, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << "\n" << r.err;
    }
    EXPECT_EQ(service.requests().size(), 2u) << "only the unknown provider's login and list reached the service";

    // A password given on the command line and refused by the service (401) is not echoed.
    service.setConfig(json{{"accounts", {{"kvttop", "other"}}}, {"wrongPasswordStatus", 401}});
    // The refused login is tried with plain output and with JSON output; in both, the status code
    // must show while the password must not.
    for (bool asJson : {false, true}) {
        std::vector<std::string> args{"cloud", "login", "--service", url, "--user", "kvttop", "--password", Secret};
        if (asJson)
            args.push_back("--json");
        const auto r = runKvtt(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE((r.out + r.err).find("401"), std::string::npos) << r.out << r.err;
        EXPECT_EQ((r.out + r.err).find(Secret), std::string::npos) << r.out << r.err;
        EXPECT_EQ((r.out + r.err).find("s3cr"), std::string::npos) << r.out << r.err;
    }
}
