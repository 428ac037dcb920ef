// Provisioning against the test service, a real HTTP server on 127.0.0.1, and against the
// simulated board's frame layer.
#include "factory/CloudProvisioning.h"

#include "Board.h"
#include "ProvisioningRegisters.h"
#include "common/Gbk.h"
#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"
#include "support/CloudService.h"
#include "support/ScratchDir.h"
#include "support/ScriptedPort.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace kvtt;
using kvtt::test::CloudService;
using nlohmann::json;

namespace {

// The third field is the password confirmation. It repeats the password, so the entry checks pass
// unless a test passes other values.
CloudAccount account(std::string user = "kvttop", std::string password = "123456")
{
    return {user, password, password};
}

// Reduces providers to (id, name) pairs so a whole list compares in one expectation.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<Provider>& providers)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : providers)
        out.emplace_back(p.id, p.name);
    return out;
}

} // namespace

TEST(CloudLogin, EntriesAreRefusedBeforeAnyRequest)
{
    CloudService service;
    ASSERT_FALSE(service.url().empty());
    WebClient client;
    struct Case {
        CloudAccount entries;
        const char* message;
    };
    // Each entry problem is refused with caption ERROR and the error flag set: an empty account,
    // an empty password in either field, or a confirmation that differs.
    const Case cases[] = {
        {{"", "123456", "123456"}, CloudText::EmptyAccount},
        {{"kvttop", "", "123456"}, CloudText::EmptyPassword},
        {{"kvttop", "123456", ""}, CloudText::EmptyPassword},
        {{"kvttop", "123456", "123457"}, CloudText::PasswordMismatch},
    };
    for (const auto& c : cases) {
        const LoginOutcome outcome = runLogin(client, service.url(), c.entries);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message.text, c.message);
        EXPECT_STREQ(outcome.message.caption, "ERROR");
        EXPECT_TRUE(outcome.message.error);
    }
    // No request reached the service, so the entry checks run before any network use.
    EXPECT_TRUE(service.requests().empty());
    // The mismatch text is pinned byte for byte as the user sees it.
    EXPECT_EQ(std::string(CloudText::PasswordMismatch), "两次输入密码不一直\n请确认！");
}

TEST(CloudLogin, AnAddressThatDoesNotSayHowToReachTheServiceIsRefused)
{
    // Only an http or https scheme, in any letter case, followed by a host is accepted. A bare
    // host or host:port, another scheme and a missing host are all refused.
    const std::pair<const char*, bool> addresses[] = {
        {"http://127.0.0.1:8080", true}, {"HTTPS://provision.example", true}, {"provision.example:8080", false},
        {"127.0.0.1:8080", false},       {"ftp://provision.example", false}, {"http://", false},
        {"http:///path", false},         {"", false},
    };
    for (const auto& [address, valid] : addresses)
        EXPECT_EQ(serviceAddressValid(address), valid) << address;

    CloudService service;
    WebClient client;
    const std::string bare = service.url().substr(service.url().find("://") + 3);
    const LoginOutcome login = runLogin(client, bare, account());
    EXPECT_FALSE(login.ok);
    // The refusal message ends with the address that was refused.
    EXPECT_EQ(login.message.text, std::string(CloudText::BadServiceAddress) + bare);
    EXPECT_FALSE(runCreation(client, bare, "BMS-16S", "7").ok);
    EXPECT_TRUE(service.requests().empty()) << "nothing is sent to a guessed address";
}

TEST(CloudLogin, PostsTheLoginThenLoadsTheProviders)
{
    CloudService service(json{{"providersReply",
                           R"({"status":0,"data":[{"id":"3","name":"\u5317\u4eac"},{"id":7,"name":"B"}]})"}});
    WebClient client;
    // The trailing slash on the address still leads to /site/ilogin, as checked in the requests
    // below.
    const LoginOutcome outcome = runLogin(client, service.url() + "/", account());
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.message.text, CloudText::LoginOk);
    EXPECT_STREQ(outcome.message.caption, "OK");
    EXPECT_NE(outcome.loginReply.find("welcome kvttop"), std::string::npos);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // A string id keeps its quotes ("\"3\"") and a numeric id becomes "7", while the escaped name
    // is decoded to 北京.
    EXPECT_EQ(pairs(outcome.providers), (Pairs{{"\"3\"", "北京"}, {"7", "B"}}));
    EXPECT_NE(outcome.providerReply.find("\\u5317"), std::string::npos) << "the raw reply is kept as it came";

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["path"], "/site/ilogin");
    EXPECT_EQ(requests[0]["values"]["LoginForm[username]"], "kvttop");
    EXPECT_EQ(requests[0]["values"]["LoginForm[password]"], "123456");
    // The credentials travel as query values of the POST, with an empty body.
    EXPECT_EQ(requests[0]["body"], "");
    EXPECT_EQ(requests[1]["method"], "GET");
    EXPECT_EQ(requests[1]["path"], "/user/manufactory");
    EXPECT_EQ(requests[1]["headers"]["Cookie"], "session=1") << "the login's session goes with the next request";
    // Every request, login and provider list alike, carries the same fixed header set.
    for (const auto& r : requests) {
        const auto& h = r["headers"];
        EXPECT_EQ(h["User-Agent"], WebClient::AgentString);
        EXPECT_EQ(h["Accept"], "*,*/*");
        EXPECT_EQ(h["Accept-Language"], "zh-cn");
        EXPECT_EQ(h["Content-Type"], "application/x-www-form-urlencoded");
        EXPECT_EQ(h["Accept-Encoding"], "gzip, deflate");
    }
}

TEST(CloudLogin, ReplyStatusesDecide)
{
    WebClient client;
    {
        // The service's wrong-password page with status 200 still counts as a login.
        CloudService service(json{{"wrongPasswordStatus", 200}});
        // Only the HTTP status decides: a 200 reply counts as a login even when the page says the
        // password is wrong.
        const LoginOutcome outcome = runLogin(client, service.url(), account("kvttop", "wrong"));
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.message.text, CloudText::LoginOk);
        EXPECT_NE(outcome.loginReply.find("wrong account or password"), std::string::npos);
    }
    {
        // With 401 the login fails, the error names the status, and the provider list is never
        // asked for.
        CloudService service(json{{"wrongPasswordStatus", 401}});
        const LoginOutcome outcome = runLogin(client, service.url(), account("kvttop", "wrong"));
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.loggedIn);
        EXPECT_EQ(outcome.message.text, CloudText::LoginFailed);
        EXPECT_STREQ(outcome.message.caption, "ERROR");
        EXPECT_NE(outcome.error.find("401"), std::string::npos);
        EXPECT_EQ(service.requests().size(), 1u) << "no provider request after a failed login";
    }
    {
        // loggedIn stays true while ok is false when only the provider list fails, and no
        // providers are kept.
        CloudService service(json{{"providersStatus", 500}});
        const LoginOutcome outcome = runLogin(client, service.url(), account());
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.loggedIn);
        EXPECT_EQ(outcome.message.text, CloudText::ProvidersFailed);
        EXPECT_TRUE(outcome.providers.empty());
    }
}

// Values with the query's own characters, blanks and Chinese arrive as typed.
TEST(CloudRequests, QueryValuesArriveIntact)
{
    // These values contain the query's own characters &, =, #, +, blanks, Chinese and a literal
    // %20. All must arrive exactly as typed, so %20 stays three characters.
    const std::string user = "a&b=c#d+e f北", password = "p&=#+ 京%20";
    CloudService service(json{{"accounts", {{user, password}}}});
    WebClient client;
    const LoginOutcome login = runLogin(client, service.url(), account(user, password));
    ASSERT_TRUE(login.ok) << login.error;
    EXPECT_NE(login.loginReply.find("welcome " + user), std::string::npos);

    // The provider id is passed in its quoted form, as the provider list yields it, and arrives
    // unchanged.
    const CreationOutcome created = runCreation(client, service.url(), "M&1=2 京#", "\"7\"");
    ASSERT_TRUE(created.ok) << created.error;
    const auto requests = service.requests();
    // Three requests: the login, the provider list and the device creation.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["values"]["LoginForm[username]"], user);
    EXPECT_EQ(requests[0]["values"]["LoginForm[password]"], password);
    EXPECT_EQ(requests[2]["path"], "/device/create");
    // The creation sends exactly two values, the model and the provider id.
    EXPECT_EQ(requests[2]["values"].size(), 2u);
    EXPECT_EQ(requests[2]["values"]["Device[device_model]"], "M&1=2 京#");
    EXPECT_EQ(requests[2]["values"]["Device[manufacturer_id]"], "\"7\"");
}

TEST(CloudCreation, OutcomesOfTheServiceReplies)
{
    struct Case {
        const char* what;
        json config;
        bool ok;
        std::string message;
        std::string sn, key;
    };
    // A reply without status is accepted when it holds both values, and data may sit at the top
    // level or under "data". A nonzero status fails, and its code goes into the message. A missing
    // key, an empty serial number or HTTP 500 fails. Values over the board's 99 bytes, or with
    // characters GBK lacks, are refused. Exactly 99 bytes is accepted.
    const Case cases[] = {
        {"status 0", {{"createReply", R"({"status":0,"data":{"device_sn":"S1","device_key":"K1"}})"}}, true,
         CloudText::CreationOk, "S1", "K1"},
        {"status 3", {{"createReply", R"({"status":3,"device_sn":"S1","device_key":"K1"})"}}, false,
         "创建服务链接失败，返回代码3", "", ""},
        {"no status, both values", {{"createReply", R"({"device_sn":"S9","device_key":"K9"})"}}, true,
         CloudText::CreationOk, "S9", "K9"},
        {"status 0 without a key", {{"createReply", R"({"status":0,"device_sn":"S1"})"}}, false,
         CloudText::CreationFailed, "", ""},
        {"an empty serial number", {{"createReply", R"({"status":0,"device_sn":"","device_key":"K"})"}}, false,
         CloudText::CreationFailed, "", ""},
        {"HTTP 500", {{"createStatus", 500}}, false, CloudText::CreationFailed, "", ""},
        // What the board cannot hold as the service recorded it is refused, never cut to fit.
        {"a serial number of 100 characters",
         {{"createReply", R"({"status":0,"device_sn":")" + std::string(100, 'S') + R"(","device_key":"K"})"}}, false,
         "创建服务链接失败：SN码超过保护板能保存的99字节", "", ""},
        {"a key of 60 Chinese characters (120 bytes on the board)",
         {{"createReply", R"({"status":0,"device_sn":"S","device_key":")" + [] {
               // 60 Chinese characters take 2 bytes each in GBK, 120 bytes, past the 99-byte
               // limit.
               std::string key;
               for (int i = 0; i < 60; ++i)
                   key += "钥";
               return key;
           }() + R"("})"}},
         false, "创建服务链接失败：KEY码超过保护板能保存的99字节", "", ""},
        {"a serial number the board's code page lacks", {{"createReply", R"({"device_sn":"S\ud83d\ude00","device_key":"K"})"}},
         false, "创建服务链接失败：SN码含有保护板字符集（GBK）无法表示的字符", "", ""},
        {"a serial number of 99 characters", {{"createReply", R"({"device_sn":")" + std::string(99, 'S') + R"(","device_key":"K"})"}},
         true, CloudText::CreationOk, std::string(99, 'S'), "K"},
    };
    WebClient client;
    for (const auto& c : cases) {
        CloudService service(c.config);
        const CreationOutcome outcome = runCreation(client, service.url(), "BMS-16S", "7");
        EXPECT_EQ(outcome.ok, c.ok) << c.what;
        EXPECT_EQ(outcome.message.text, c.message) << c.what;
        // The caption is "OK" even for a failure; message.error alone tells success from failure.
        EXPECT_STREQ(outcome.message.caption, "OK") << c.what;
        EXPECT_EQ(outcome.message.error, !c.ok) << c.what;
        EXPECT_EQ(outcome.serialNumber, c.sn) << c.what;
        EXPECT_EQ(outcome.deviceKey, c.key) << c.what;
    }

    CloudService service;
    // With no provider chosen, creation stops with NoProvider before any request.
    const CreationOutcome none = runCreation(client, service.url(), "BMS-16S", "");
    EXPECT_EQ(none.message.text, CloudText::NoProvider);
    EXPECT_STREQ(none.message.caption, "ERROR");
    EXPECT_TRUE(service.requests().empty());
}

TEST(WebClientTransport, FailuresTimeOutsAndStops)
{
    WebClient client;
    // Nothing listens on a port the service just gave up.
    std::string closedUrl;
    {
        // The service is destroyed at the end of this block, so its port no longer listens.
        CloudService gone;
        closedUrl = gone.url();
    }
    EXPECT_EQ(client.get(closedUrl + "/user/manufactory").result, WebResult::Failure);
    // Schemes other than http and https fail without reaching anything.
    EXPECT_EQ(client.get("ftp://127.0.0.1/file").result, WebResult::Failure);
    EXPECT_EQ(client.get("file:///etc/hostname").result, WebResult::Failure);

    // The service never answers requests to these two paths.
    CloudService service(json{{"hangPaths", {"/site/ilogin", "/user/manufactory"}}});
    client.setTimeouts(2000, 400);
    // The hanging path runs past the limits set just above and ends as TimeOut, not Failure.
    const WebReply timedOut = client.post(service.url() + "/site/ilogin?x=1");
    EXPECT_EQ(timedOut.result, WebResult::TimeOut);
    const LoginOutcome login = runLogin(client, service.url(), account());
    EXPECT_EQ(login.message.text, CloudText::LoginFailed);
    // runLogin keeps the transport result of the failed step in failedResult.
    EXPECT_EQ(login.failedResult, WebResult::TimeOut);

    // A stop request ends a request at once, long before its time limit.
    std::atomic<bool> stop{false};
    // The client asks this check whether to stop; it flips 200 ms after the request starts.
    client.setStopCheck([&stop] { return stop.load(); });
    client.setTimeouts(10000, 60000);
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    const WebReply stopped = client.get(service.url() + "/user/manufactory");
    stopper.join();
    // A stopped request reports Failure with the error "stopped", well before either limit.
    EXPECT_EQ(stopped.result, WebResult::Failure);
    EXPECT_EQ(stopped.error, "stopped");

    // The same client serves the next request once the stop is withdrawn.
    stop = false;
    // An empty config makes the paths answer again.
    service.setConfig(json::object());
    const WebReply again = client.get(service.url() + "/user/manufactory");
    EXPECT_EQ(again.result, WebResult::Success);
    EXPECT_EQ(again.httpStatus, 200);
}

TEST(WebClientTransport, HttpsCertificatesAreVerified)
{
    kvtt::test::ScratchDir dir;
    const std::string pem = dir.file("self-signed.pem");
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout " + pem + " -out " + pem +
                                " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "openssl cannot make a certificate here";
    CloudService service(json{{"tlsCertificate", pem}});
    ASSERT_EQ(service.url().rfind("https://", 0), 0u) << service.url();
    WebClient client;
    const WebReply reply = client.get(service.url() + "/user/manufactory");
    // The client refuses a certificate it cannot verify, and its error says so.
    EXPECT_EQ(reply.result, WebResult::Failure);
    EXPECT_NE(reply.error.find("certificate"), std::string::npos) << reply.error;
    // The failed verification ends the connection before any request reaches the service.
    EXPECT_TRUE(service.requests().empty()) << "nothing is sent over an unverified connection";
}

namespace {

// The simulated board's frame layer behind a scripted port.
struct BoardLine {
    // A board with only the provisioning registers behind a scripted port. A handler of its own
    // for the device-key register is registered before them.
    BoardLine()
    {
        // An earlier handler of 0x09 (the Bluetooth clear) that takes only its own code.
        board.onWrite(Reg::DeviceKey, [this](std::span<const std::uint8_t> data) {
            // A length byte of 6 followed by the six letters: the same layout as
            // bluetoothClearBlock.
            const std::uint8_t code[] = {6, 'K', 'V', 'T', 'C', 'L', 'R'};
            // cleared is set to whether the data is exactly that block, and the result is
            // returned. A different block written alone is therefore refused.
            cleared = std::equal(data.begin(), data.end(), std::begin(code), std::end(code));
            return cleared;
        });
        registers.install(board);
        port.responder = [this](const std::vector<std::uint8_t>& request) {
            sim::Bytes in(request), out;
            board.consume(in, out, faults);
            return out;
        };
        port.open(1, 9600, 0);
    }
    // Byte 2 of every request frame sent; at() throws on a frame too short to have one.
    std::vector<std::uint8_t> registersWritten() const
    {
        std::vector<std::uint8_t> regs;
        for (const auto& frame : port.written)
            regs.push_back(frame.at(2));
        return regs;
    }

    test::FakeClock clock;
    test::ScriptedPort port{&clock};
    sim::Board board;
    sim::Faults faults;
    sim::ProvisioningRegisters registers;
    // Set by the clear handler; it stays false unless that handler saw the exact clear block.
    bool cleared = false;
};

} // namespace

TEST(CloudSave, WritesSerialNumberThenKey)
{
    BoardLine line;
    // A save is two frames: the serial number first, then the key.
    EXPECT_EQ(writeProvisioning(line.port, "S1", "K1", line.clock), SaveResult::Written);
    ASSERT_EQ(line.port.written.size(), 2u);
    const std::uint8_t sn[] = {2, 'S', '1'};
    // The first frame is the serial-number write itself: a length byte of 2, then the text.
    EXPECT_EQ(line.port.written[0], buildWriteRequest(Reg::SerialNumber, sn)) << "no setup-mode entry first";
    EXPECT_EQ(line.registers.serialNumber(), "S1");
    EXPECT_EQ(line.registers.deviceKey(), "K1");
    EXPECT_STREQ(saveResultText(SaveResult::Written), "写入成功");

    // Saving twice writes the same values twice.
    EXPECT_EQ(writeProvisioning(line.port, "S1", "K1", line.clock), SaveResult::Written);
    // Each save writes both registers again, even with unchanged values.
    EXPECT_EQ(line.registers.serialNumberWrites(), 2);
    EXPECT_EQ(line.registers.deviceKeyWrites(), 2);

    // Text goes to the board in its code page; a key that reads like the clear code is a key.
    EXPECT_EQ(writeProvisioning(line.port, "北京-01", "KVTCLR", line.clock), SaveResult::Written);
    // The board receives the serial number as GBK bytes, not UTF-8.
    EXPECT_EQ(line.registers.serialNumber(), Gbk::fromUtf8("北京-01"));
    EXPECT_EQ(line.registers.deviceKey(), "KVTCLR");
    // The key block equals the clear block byte for byte. Coming right after a serial number, it
    // was stored as the key and the clear handler never saw it.
    EXPECT_FALSE(line.cleared);
    // Without a serial number before it, the register is the Bluetooth clear.
    const std::uint8_t clear[] = {6, 'K', 'V', 'T', 'C', 'L', 'R'}, other[] = {2, 'K', '2'};
    EXPECT_TRUE(writeRegister(line.port, Reg::DeviceKey, clear, line.clock));
    EXPECT_TRUE(line.cleared);
    // Any other block sent alone to that register is refused, and the stored key stays.
    EXPECT_FALSE(writeRegister(line.port, Reg::DeviceKey, other, line.clock));
    EXPECT_EQ(line.registers.deviceKey(), "KVTCLR");
}

TEST(CloudSave, AFailedSerialNumberLeavesTheKeyUnwritten)
{
    struct Case {
        const char* what;
        std::uint8_t refused;
        std::string sn, key;
        SaveResult result;
        std::vector<std::uint8_t> registers;
        const char* text;
    };
    // One byte over the most the board holds.
    const std::string tooLong(MaxBoardTextBytes + 1, 'S');
    // A refused serial number means the key is never sent. A refused key comes after the serial
    // number was written. A serial number that is too long sends nothing. A key GBK cannot hold is
    // refused after the serial number went out.
    const Case cases[] = {
        {"serial number refused", Reg::SerialNumber, "S1", "K1", SaveResult::SerialNumberFailed, {0x08}, "写入SN失败!"},
        {"key refused", Reg::DeviceKey, "S1", "K1", SaveResult::KeyFailed, {0x08, 0x09}, "写入KEY码失败，请重试!"},
        {"serial number too long: nothing sent", 0, tooLong, "K1", SaveResult::SerialNumberFailed, {},
         "写入SN失败!"},
        {"key not in the board's code page: not sent", 0, "S1", "K\xF0\x9F\x98\x80", SaveResult::KeyFailed, {0x08},
         "写入KEY码失败，请重试!"},
    };
    for (const auto& c : cases) {
        BoardLine line;
        // faults.refuse lists the registers the simulated board refuses to write.
        if (c.refused)
            line.faults.refuse = {c.refused};
        const SaveResult r = writeProvisioning(line.port, c.sn, c.key, line.clock);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(line.registersWritten(), c.registers) << c.what;
        EXPECT_STREQ(saveResultText(r), c.text) << c.what;
    }
    // Exactly MaxBoardTextBytes still makes a block, so the limit is inclusive.
    EXPECT_TRUE(boardTextBlock(std::string(MaxBoardTextBytes, 'S')).has_value());
}
