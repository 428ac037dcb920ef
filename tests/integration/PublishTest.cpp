// kvtt publish against a real mosquitto on 127.0.0.1 and simulated packs.
#include "support/MqttBroker.h"
#include "support/RunningProgram.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <thread>

using namespace kvtt::test;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Counts the entries that `on` returns for the topic; the wait conditions below use it to tell how
// far a publisher has got.
std::size_t count(const std::vector<MqttMessage>& messages, const std::string& topic)
{
    return on(messages, topic).size();
}

// Parsing without exceptions turns a payload that is not JSON into a discarded value, so a bad
// message makes a comparison fail instead of aborting the whole test.
std::vector<json> payloads(const std::vector<MqttMessage>& messages, const std::string& topic)
{
    std::vector<json> out;
    for (const auto& m : on(messages, topic))
        out.push_back(json::parse(m.payload, nullptr, false));
    return out;
}

// What a retained topic holds now: the last retained message, "" when it was removed.
std::map<std::string, std::string> retainedByTopic(const std::vector<MqttMessage>& messages)
{
    // Later messages overwrite earlier ones in the map, and messages that were not retained are
    // skipped, so a topic only ever sent live has no entry at all.
    std::map<std::string, std::string> held;
    for (const auto& m : messages)
        if (m.retained)
            held[m.topic] = m.payload;
    return held;
}

// Each test gets its own ScratchDir, which holds the broker's files and kvtt's state folder, so
// runs never share retained state or saved queues.
struct Publish : ::testing::Test {
    ScratchDir dir;

    std::string state() const { return dir.file("state"); }

    // kvtt publish with the test's own state folder.
    std::vector<std::string> publish(const MqttBroker& broker, const std::vector<std::string>& args,
                                     const std::vector<std::string>& env = {}, const std::string& url = "")
    {
        // The `env` prefix sets XDG_STATE_HOME and any extra NAME=VALUE entries for the child
        // alone; the vector is only built here, and runProgram or RunningProgram runs it.
        std::vector<std::string> argv{"env", "XDG_STATE_HOME=" + state()};
        argv.insert(argv.end(), env.begin(), env.end());
        // An empty url falls back to the broker's own plain url; the TLS test passes an mqtts url
        // with the host name instead.
        argv.insert(argv.end(), {KVTT_CLI_PATH, "publish", "--broker", url.empty() ? broker.url() : url});
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // Reads the board directly with `kvtt status --json`, giving the reference that published
    // states must equal; a failed run is reported here and yields a discarded JSON value.
    json statusOf(const SimProcess& sim)
    {
        const auto r = runProgram({KVTT_CLI_PATH, "status", "--json", "--device", sim.devicePath()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return json::parse(r.out, nullptr, false);
    }
};

// The raw current is an unsigned 16-bit value holding a signed number in steps of 0.01: 250 gives
// 2.50, and 65436 gives 65436 - 65536 = -100, which is -1.00.
double signedAmps(const json& state)
{
    const int raw = state["current"].get<int>();
    return (raw >= 32768 ? raw - 65536 : raw) * 0.01;
}

} // namespace

TEST_F(Publish, TwoPacksPublishWhatTheBoardsSentWithRetainedDiscovery)
{
    // Both sims run with --still; the exact equality check on each published state below depends
    // on every read returning the same values as the statusOf reading taken first.
    SimProcess a({"--still", "--cells", "4", "--sensors", "2", "--hardware-version", "HV-A"});
    SimProcess b({"--still", "--cells", "5", "--sensors", "1", "--hardware-version", "HV-B"});
    ASSERT_FALSE(a.devicePath().empty());
    ASSERT_FALSE(b.devicePath().empty());
    const json boardA = statusOf(a), boardB = statusOf(b);

    MqttBroker broker(dir.path().string(), {});
    ASSERT_TRUE(broker.start());
    // The subscriber is up before kvtt publish starts, so it sees the first "online" availability
    // messages as well as the last "offline" ones.
    MqttSubscriber sub(broker, {"kvttools/#"});
    // Three cycles one second apart, so each pack topic should get exactly three states.
    const auto r = runProgram(publish(broker, {"--pack", "A=" + a.devicePath(), "--pack", "B=" + b.devicePath(),
                                               "--count", "3", "--interval", "1"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("A  #3  "), std::string::npos) << r.out; // a line per cycle and pack
    // Waits for the third bank state before taking a snapshot of everything received so far.
    ASSERT_TRUE(sub.waitFor([](const auto& m) { return count(m, "kvttools/bank/state") >= 3; }, 10s));

    const auto messages = sub.messages();
    // The time field must be UTC with exactly three digits of milliseconds and a trailing Z; it is
    // checked and then erased, since statusOf has no time field.
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    for (const auto& [topic, board] : {std::pair{"kvttools/A/state", boardA}, {"kvttools/B/state", boardB}}) {
        const auto states = payloads(messages, topic);
        ASSERT_EQ(states.size(), 3u) << topic;
        // Each state is copied so that erasing "time" leaves the parsed list untouched.
        for (json s : states) {
            EXPECT_TRUE(std::regex_match(s["time"].get<std::string>(), iso)) << s["time"];
            s.erase("time");
            EXPECT_EQ(s, board) << topic; // the very fields and values `kvtt status --json` prints
        }
    }
    // Every bank state sums both packs: current in signed amps within half a step, and capacity as
    // raw sum times ten, so raw 500 and 300 give 8000.
    for (const json& bank : payloads(messages, "kvttools/bank/state")) {
        EXPECT_EQ(bank["answered"], 2);
        EXPECT_NEAR(bank["current"].get<double>(), signedAmps(boardA) + signedAmps(boardB), 0.005);
        EXPECT_EQ(bank["remainingCapacity"],
                  (boardA["remainingCapacity"].get<int>() + boardB["remainingCapacity"].get<int>()) * 10);
    }
    // Online while publishing, offline once it has ended; the bridge as well.
    for (const char* topic : {"kvttools/A/availability", "kvttools/B/availability", "kvttools/bank/availability"}) {
        // At least two messages are needed, since the first must be "online" and the last
        // "offline".
        const auto list = on(messages, topic);
        ASSERT_GE(list.size(), 2u) << topic;
        EXPECT_EQ(list.front().payload, "online") << topic;
        EXPECT_EQ(list.back().payload, "offline") << topic;
    }

    // The discovery configs stay at the broker: valid JSON, one unique id each.
    auto held = retainedByTopic(retainedMessages(broker, {"homeassistant/#", "kvttools/#"}));
    // insert().second is false on a unique_id already seen, so a duplicate id fails that topic.
    std::set<std::string> ids;
    std::size_t configs = 0;
    for (const auto& [topic, payload] : held) {
        // Only discovery configs are counted; the retained availability topics under kvttools/ are
        // skipped here.
        if (!topic.starts_with("homeassistant/"))
            continue;
        ++configs;
        // A payload that is not JSON parses to a discarded value, which is_object rejects.
        const json c = json::parse(payload, nullptr, false);
        ASSERT_TRUE(c.is_object()) << topic;
        EXPECT_TRUE(ids.insert(c["unique_id"].get<std::string>()).second) << topic;
    }
    // A: 7 values + 4 cells + 3 + 2 sensors + 4 binary; B: 7 + 5 + 3 + 1 + 4; the bank 13.
    EXPECT_EQ(configs, 20u + 20u + 13u);
    // The hardware version the board reported is published as the discovery device's sw_version.
    EXPECT_EQ(json::parse(held["homeassistant/sensor/kvttools_A/cycleCount/config"])["device"]["sw_version"], "HV-A");
    EXPECT_EQ(held["kvttools/A/availability"], "offline");
    EXPECT_EQ(held.count("kvttools/A/state"), 0u); // readings are not retained

    // Started again without B: B's configs and the bank's are removed, A's stay.
    const auto again = runProgram(publish(broker, {"--pack", "A=" + a.devicePath(), "--count", "1"}));
    // The second run names only A, so it must clear B's and the bank's retained configs; the check
    // relies on removed configs no longer coming back as retained messages.
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // Counts A's configs still held; all 20 from the first run must remain.
    std::size_t a_ = 0;
    for (const auto& [topic, payload] : retainedByTopic(retainedMessages(broker, {"homeassistant/#"}))) {
        EXPECT_EQ(topic.find("kvttools_B"), std::string::npos) << topic;
        EXPECT_EQ(topic.find("kvttools_bank"), std::string::npos) << topic;
        a_ += topic.find("kvttools_A") != std::string::npos;
    }
    EXPECT_EQ(a_, 20u);
}

// The value templates, rendered as Home Assistant renders them, give each value in its unit, and
// no value for what the cycle did not read.
TEST_F(Publish, ValueTemplatesTurnTheRawFieldsIntoTheirUnits)
{
    SimProcess a({"--still", "--cells", "4", "--sensors", "2"});
    ASSERT_FALSE(a.devicePath().empty());
    MqttBroker broker(dir.path().string(), {});
    ASSERT_TRUE(broker.start());
    MqttSubscriber sub(broker, {"kvttools/A/state"});
    const auto r = runProgram(publish(broker, {"--pack", "A=" + a.devicePath(), "--count", "1"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only one topic is subscribed and one cycle runs, so a single message is expected.
    ASSERT_TRUE(sub.waitFor([](const auto& m) { return m.size() == 1; }, 10s));
    // Parsed with exceptions on: a payload that is not JSON ends the test here.
    const json state = json::parse(sub.messages()[0].payload);
    json templates;
    for (const auto& [topic, payload] : retainedByTopic(retainedMessages(broker, {"homeassistant/#"}))) {
        const json c = json::parse(payload);
        // Templates are keyed by unique_id without the pack prefix, so "kvttools_A_cell1" becomes
        // "cell1", matching the keys of the expected map below.
        templates[c["unique_id"].get<std::string>().substr(std::string("kvttools_A_").size())] = c["value_template"];
    }
    // The same 20 configs as pack A in the first test: 4 cells and 2 sensors.
    ASSERT_EQ(templates.size(), 20u);
    // Writes the state and all templates into one JSON file in a fresh scratch folder and pipes it
    // through the Python script; the result maps each key to its rendered string.
    auto render = [&](const json& s) {
        ScratchDir io;
        writeWholeFile(io.file("in.json"), json{{"state", s}, {"templates", templates}}.dump());
        const auto rendered = runProgram({"sh", "-c", std::string(KVTT_PYTHON) + " " + KVTT_TEST_DATA +
                                                          "/support/render_templates.py < " + io.file("in.json")});
        EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
        return json::parse(rendered.out, nullptr, false);
    };

    const json out = render(state);
    const int rawCurrent = state["current"];
    // The same signed conversion as signedAmps.
    const double amps = (rawCurrent >= 32768 ? rawCurrent - 65536 : rawCurrent) * 0.01;
    const double volts = state["totalVoltage"].get<int>() * 0.01;
    const auto& cells = state["cellVoltages"];
    const int lowest = *std::min_element(cells.begin(), cells.end());
    const int highest = *std::max_element(cells.begin(), cells.end());
    const int fet = state["fetFlags"];
    // Power is rounded to one decimal: 13.20 V at -1.00 A gives -13.2. cellDifference stays in raw
    // units, and each temperature is the raw value minus 2731 in tenths, so 2981 gives 25.0.
    const std::map<std::string, double> expected{
        {"totalVoltage", volts},
        {"current", amps},
        {"power", std::round(volts * amps * 10) / 10},
        {"stateOfCharge", state["stateOfCharge"].get<int>()},
        {"remainingCapacity", state["remainingCapacity"].get<int>() * 10.0},
        {"nominalCapacity", state["nominalCapacity"].get<int>() * 10.0},
        {"cycleCount", state["cycleCount"].get<int>()},
        {"cell1", cells[0].get<int>() * 0.001},
        {"cell4", cells[3].get<int>() * 0.001},
        {"lowestCell", lowest * 0.001},
        {"highestCell", highest * 0.001},
        {"cellDifference", highest - lowest},
        {"temperature1", std::round((state["temperatures"][0].get<int>() - 2731)) * 0.1},
        {"temperature2", std::round((state["temperatures"][1].get<int>() - 2731)) * 0.1},
    };
    // Rendered values arrive as strings, hence stod before comparing within 1e-6.
    for (const auto& [key, value] : expected)
        EXPECT_NEAR(std::stod(out[key].get<std::string>()), value, 1e-6) << key << ": " << out[key];
    // Bit 0 of fetFlags drives chargeFet and bit 1 dischargeFet; fet = 2 gives OFF and ON.
    EXPECT_EQ(out["chargeFet"], fet & 1 ? "ON" : "OFF");
    EXPECT_EQ(out["dischargeFet"], fet & 2 ? "ON" : "OFF");
    // Only the low 15 protection bits count: 0x8000 alone renders OFF, 0x0001 renders ON.
    EXPECT_EQ(out["protection"], state["protectionFlags"].get<int>() & 0x7FFF ? "ON" : "OFF");

    // A cycle whose basic information failed and whose last cell the reply did not hold: those
    // values are unknown ("None"), the others still come.
    json partial = state;
    // Nulls every field read by the basic-information request, as a cycle whose request failed
    // would publish it.
    for (const char* key : {"totalVoltage", "current", "stateOfCharge", "remainingCapacity", "nominalCapacity",
                            "cycleCount", "temperatures", "fetFlags", "balanceFlags", "protectionFlags"})
        partial[key] = nullptr;
    // The fourth cell alone becomes null, so cell4 turns unknown while the other cells keep their
    // values.
    partial["cellVoltages"][3] = nullptr;
    const json none = render(partial);
    // Power renders None because its inputs, voltage and current, are both null.
    for (const char* key : {"totalVoltage", "current", "power", "stateOfCharge", "remainingCapacity", "cycleCount",
                            "cell4", "temperature1", "chargeFet", "balancing", "protection"})
        EXPECT_EQ(none[key], "None") << key;
    EXPECT_NEAR(std::stod(none["cell1"].get<std::string>()), cells[0].get<int>() * 0.001, 1e-6);
    // The lowest cell is taken over the three cells that remain, skipping the null one.
    EXPECT_NEAR(std::stod(none["lowestCell"].get<std::string>()),
                std::min({cells[0].get<int>(), cells[1].get<int>(), cells[2].get<int>()}) * 0.001, 1e-6);
}

TEST_F(Publish, TheBrokerSaysOfflineForAPublisherKilledOutright)
{
    SimProcess a;
    ASSERT_FALSE(a.devicePath().empty());
    MqttBroker broker(dir.path().string(), {});
    ASSERT_TRUE(broker.start());
    // Only the bridge's availability topic is watched, so the last message is its state.
    MqttSubscriber sub(broker, {"kvttools/bridge/#"});
    RunningProgram publisher(publish(broker, {"--pack", "A=" + a.devicePath(), "--quiet"}));
    // True when the most recent message carries the given payload.
    auto last = [](const std::vector<MqttMessage>& m, const std::string& payload) {
        return !m.empty() && m.back().payload == payload;
    };
    ASSERT_TRUE(sub.waitFor([&](const auto& m) { return last(m, "online"); }, 10s)) << publisher.soFar().err;
    // SIGKILL gives kvtt no chance to send "offline" itself, so the "offline" that follows must
    // come from the broker.
    publisher.signal(SIGKILL);
    EXPECT_TRUE(sub.waitFor([&](const auto& m) { return last(m, "offline"); }, 10s));
    const auto held = retainedByTopic(retainedMessages(broker, {"kvttools/bridge/#"}));
    // Exactly one retained bridge topic, and it must hold "offline".
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held.begin()->second, "offline");
}

TEST_F(Publish, ASilentPackIsOfflineWhileTheOtherGoesOn)
{
    SimProcess a;
    // B is reached through a link path, so a new sim can later take its place under the same name.
    const std::string link = dir.file("packB");
    // Held in a unique_ptr so the silent sim can be destroyed in the middle of the test.
    auto b = std::make_unique<SimProcess>(std::vector<std::string>{"--silent", "--link", link});
    ASSERT_FALSE(a.devicePath().empty());
    ASSERT_FALSE(b->devicePath().empty());
    MqttBroker broker(dir.path().string(), {});
    ASSERT_TRUE(broker.start());
    MqttSubscriber sub(broker, {"kvttools/#"});
    RunningProgram publisher(publish(broker, {"--pack", "A=" + a.devicePath(), "--pack", "B=" + link}));
    // Eight states of A show the publisher has been running several cycles with B still silent.
    ASSERT_TRUE(sub.waitFor([](const auto& m) { return count(m, "kvttools/A/state") >= 8; }, 20s)) << publisher.soFar().err;
    auto messages = sub.messages();
    EXPECT_EQ(on(messages, "kvttools/B/availability").back().payload, "offline");
    EXPECT_EQ(count(messages, "kvttools/B/state"), 0u);
    EXPECT_EQ(on(messages, "kvttools/A/availability").back().payload, "online");
    // B's cycles wait out three time-outs each; A is read every second all the same.
    for (const json& bank : payloads(messages, "kvttools/bank/state")) {
        EXPECT_EQ(bank["answered"], 1);
        EXPECT_EQ(bank["answeredPacks"], json::array({"A"}));
    }
    EXPECT_GE(count(messages, "kvttools/bank/state"), 6u);

    // B's board answers again: online, with its readings.
    b.reset();
    SimProcess b2({"--link", link});
    ASSERT_FALSE(b2.devicePath().empty());
    EXPECT_TRUE(sub.waitFor([](const auto& m) {
        const auto av = on(m, "kvttools/B/availability");
        return !av.empty() && av.back().payload == "online" && count(m, "kvttools/B/state") > 0;
    }, 20s)) << publisher.soFar().err;
    // SIGINT asks the publisher to end; its stderr must have logged both of B's transitions.
    publisher.signal(SIGINT);
    const auto r = publisher.finish(15s);
    EXPECT_NE(r.exitCode, -1) << r.err;
    EXPECT_NE(r.err.find("B offline"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("B online"), std::string::npos) << r.err;
}

TEST_F(Publish, ARefusedPasswordIsAClearErrorAndTheRightOneWorks)
{
    SimProcess a;
    ASSERT_FALSE(a.devicePath().empty());
    const std::string passwords = dir.file("passwords");
    // Creates the password file with user kvtt and password "right", non-interactively.
    ASSERT_EQ(runProgram({"mosquitto_passwd", "-c", "-b", passwords, "kvtt", "right"}).exitCode, 0);
    MqttBroker::Options withPasswords;
    withPasswords.passwordFile = passwords;
    MqttBroker broker(dir.path().string(), withPasswords);
    ASSERT_TRUE(broker.start());
    // The password file holds the wrong password, so the broker refuses the connection.
    writeWholeFile(dir.file("wrong"), "wrong\n");
    const auto start = std::chrono::steady_clock::now();
    const auto refused = runProgram(publish(broker, {"--pack", "A=" + a.devicePath(), "--user", "kvtt",
                                                     "--password-file", dir.file("wrong")}));
    // A refused login ends with exit code 2, and quickly, rather than retrying.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("refused the user name or password"), std::string::npos) << refused.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s); // not tried again and again

    // The right password is given through KVTT_MQTT_PASSWORD, passed via the env prefix that
    // publish builds.
    const auto accepted = runProgram(publish(broker, {"--pack", "A=" + a.devicePath(), "--user", "kvtt", "--count", "1"},
                                             {"KVTT_MQTT_PASSWORD=right"}));
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
    EXPECT_NE(accepted.err.find("1 messages sent"), std::string::npos) << accepted.err;
}

TEST_F(Publish, TlsWithTheBrokersCaAndAClearErrorWithAnother)
{
    // Prepends "openssl" to the arguments and expects each run to succeed.
    auto openssl = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "openssl");
        const auto r = runProgram(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    };
    const std::string d = dir.path().string() + "/";
    // Two separate self-signed CAs, valid for two days; only "ca" signs the server's certificate.
    for (const char* ca : {"ca", "other-ca"})
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 d + ca + ".key", "-out", d + ca + ".pem", "-days", "2", "-subj", std::string("/CN=kvtt test ") + ca});
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", d + "server.key",
             "-out", d + "server.csr", "-subj", "/CN=localhost"});
    // The subject alternative names let the certificate verify for both localhost and 127.0.0.1.
    writeWholeFile(d + "san.cnf", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    openssl({"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key", "-CAcreateserial",
             "-out", d + "server.pem", "-days", "2", "-extfile", d + "san.cnf"});

    SimProcess a;
    ASSERT_FALSE(a.devicePath().empty());
    MqttBroker::Options tls;
    tls.caFile = d + "ca.pem";
    tls.certFile = d + "server.pem";
    tls.keyFile = d + "server.key";
    MqttBroker broker(d, tls);
    ASSERT_TRUE(broker.start());
    // The subscriber connects by host name with the right CA, as kvtt does.
    MqttSubscriber sub(broker, {"kvttools/A/state"}, {"-h", "localhost", "--cafile", d + "ca.pem"});
    const auto ok = runProgram(publish(broker, {"--pack", "A=" + a.devicePath(), "--count", "1", "--ca-file", d + "ca.pem"},
                                       {}, broker.url("mqtts", "localhost")));
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_TRUE(sub.waitFor([](const auto& m) { return m.size() == 1; }, 10s));

    const auto start = std::chrono::steady_clock::now();
    // A CA that did not sign the server certificate must fail verification with exit code 2, well
    // inside the 20-second bound.
    const auto refused = runProgram(publish(broker, {"--pack", "A=" + a.devicePath(), "--ca-file", d + "other-ca.pem"},
                                            {}, broker.url("mqtts", "localhost")));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("does not verify"), std::string::npos) << refused.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

// A broker away for 20 s: what was read meanwhile waits and arrives in order when it is back;
// a publisher with a small queue drops its oldest readings and says how many.
TEST_F(Publish, ABrokerOutageLosesNothingWithinTheQueue)
{
    SimProcess a, b, c;
    ASSERT_FALSE(a.devicePath().empty());
    ASSERT_FALSE(b.devicePath().empty());
    ASSERT_FALSE(c.devicePath().empty());
    // Persistence keeps the broker's sessions and queued messages across the stop and start below.
    MqttBroker::Options persistent;
    persistent.persistence = true;
    MqttBroker broker(dir.path().string(), persistent);
    ASSERT_TRUE(broker.start());
    // A subscriber whose session the broker keeps, with its queued messages, across the outage.
    MqttSubscriber sub(broker, {"kvttools/#", "small/#"}, {"-c", "-i", "kvtt-outage-test", "-q", "1"});
    constexpr int Cycles = 34;
    RunningProgram big(publish(broker, {"--pack", "A=" + a.devicePath(), "--pack", "B=" + b.devicePath(), "--count",
                                        std::to_string(Cycles), "--quiet"}));
    RunningProgram small(publish(broker, {"--pack", "C=" + c.devicePath(), "--count", std::to_string(Cycles),
                                          "--topic-prefix", "small", "--queue", "5", "--quiet"}));
    ASSERT_TRUE(sub.waitFor([](const auto& m) { return count(m, "kvttools/A/state") >= 3 && count(m, "small/C/state") >= 3; },
                            15s));
    broker.stop();
    const auto down = std::chrono::steady_clock::now();
    // Waits until the big publisher notices the loss before timing the outage.
    ASSERT_TRUE(big.waitForError("lost the connection", 10s)) << big.soFar().err;
    // Sleeping until 20 s after the stop, not for 20 s, so time spent waiting for the error counts
    // toward the outage.
    std::this_thread::sleep_until(down + 20s);
    ASSERT_TRUE(broker.start());

    const auto bigEnd = big.finish(90s);
    const auto smallEnd = small.finish(30s);
    EXPECT_EQ(bigEnd.exitCode, 0) << bigEnd.err;
    EXPECT_NE(bigEnd.err.find("0 readings dropped"), std::string::npos) << bigEnd.err;
    // The small publisher ends with exit code 1 because it dropped readings, and says so.
    EXPECT_EQ(smallEnd.exitCode, 1) << smallEnd.err;
    EXPECT_NE(smallEnd.err.find("readings dropped so far"), std::string::npos) << smallEnd.err;

    // Every reading of A and B, once each, in the order it was taken.
    for (const char* topic : {"kvttools/A/state", "kvttools/B/state"}) {
        // Waits until at least Cycles distinct reading times have arrived on the topic.
        ASSERT_TRUE(sub.waitFor([&](const auto& m) {
            std::set<std::string> times;
            for (const json& s : payloads(m, topic))
                times.insert(s["time"].get<std::string>());
            return times.size() >= Cycles;
        }, 20s)) << topic << ": " << count(sub.messages(), topic);
        std::vector<std::string> times;
        for (const json& s : payloads(sub.messages(), topic))
            if (times.empty() || times.back() != s["time"]) // a message sent again after the outage
                times.push_back(s["time"]);
        EXPECT_EQ(times.size(), std::size_t(Cycles)) << topic;
        // The time strings have a fixed width, so sorting them as text is sorting them by time.
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << topic;
    }
    // C lost the readings its 5 places could not hold, and nothing else.
    std::set<std::string> cTimes;
    for (const json& s : payloads(sub.messages(), "small/C/state"))
        cTimes.insert(s["time"].get<std::string>());
    EXPECT_LT(cTimes.size(), std::size_t(Cycles));
    // 34 - 20 - 2 = 12: at least 12 distinct readings of C must arrive, while fewer than 34 shows
    // some were dropped.
    EXPECT_GE(cTimes.size(), std::size_t(Cycles - 20 - 2));
}
