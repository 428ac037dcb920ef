// kvtt cloud login | create | save | provision: device provisioning from the command line.
#include "cli/BoardLink.h"
#include "cli/Commands.h"
#include "cli/Passwords.h"

#include "app/SettingsFile.h"
#include "common/Gbk.h"
#include "factory/CloudProvisioning.h"
#include "protocol/SerialPort.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace kvtt::cli {
namespace {

using Json = nlohmann::ordered_json;

struct CloudOptions {
    std::string service;
    std::string user;
    std::string password;
    std::string provider;
    std::string model;
    std::string serialNumber;
    std::string deviceKey;
    PortOptions port;
    bool json = false;
    std::string passwordFile;
};

void error(const std::string& message)
{
    std::cerr << "kvtt: " << message << "\n";
}

// The service's address from the option or the settings file; false after saying why it
// cannot be used (a bare host name would leave the way to reach it to a guess).
bool takeServiceAddress(const CloudOptions& o, std::string& service)
{
    service = o.service.empty() ? loadCloudService(settingsFilePath()) : o.service;
    if (serviceAddressValid(service))
        return true;
    error("the service address '" + service + "'" + (o.service.empty() ? " (from " + settingsFilePath() + ")" : "") +
          " does not start with http:// or https:// and a host name: write it in full, such as http://" +
          (service.empty() ? "provision.example:8080" : service));
    return false;
}

// The account from the options, else from the environment; the password also from the
// password file or a prompt. The password is never printed.
bool takeAccount(CloudOptions& o, CloudAccount& account)
{
    account.user = o.user;
    if (account.user.empty())
        if (const char* v = std::getenv("KVTT_CLOUD_USER"))
            account.user = v;
    if (account.user.empty()) {
        error("no account: give --user or set KVTT_CLOUD_USER");
        return false;
    }
    const Tri name{"账户密码", "賬戶密碼", "Account password"};
    std::vector<PasswordSource> sources{{name, &o.password, nullptr, "KVTT_CLOUD_PASSWORD"}};
    std::string problem;
    if (!takePasswords(sources, o.passwordFile, Language::English, problem)) {
        error(problem);
        return false;
    }
    if (o.password.empty()) {
        error("the account's password is empty");
        return false;
    }
    account.password = o.password;
    account.confirmation = account.password;
    return true;
}

Json providersJson(const std::vector<Provider>& providers)
{
    Json list = Json::array();
    for (const auto& p : providers)
        list.push_back({{"id", p.id}, {"name", p.name}});
    return list;
}

// Prints a failure: one JSON object with --json, else the message and what went wrong.
int fail(const CloudOptions& o, int code, const std::string& message, const std::string& detail, Json extra = Json::object())
{
    if (o.json) {
        Json j{{"ok", false}, {"exitCode", code}, {"message", message}};
        if (!detail.empty())
            j["error"] = detail;
        j.update(extra);
        std::cout << j.dump(2) << std::endl;
    } else {
        error(detail.empty() || detail == message ? message : message + " (" + detail + ")");
    }
    return code;
}

// The provider the option names: an id as the service wrote it ("3" also finds "\"3\""), else a name.
const Provider* findProvider(const std::vector<Provider>& providers, const std::string& wanted)
{
    for (const auto& p : providers)
        if (p.id == wanted)
            return &p;
    for (const auto& p : providers)
        if (p.id.size() >= 2 && p.id.front() == '"' && p.id.back() == '"' && p.id.substr(1, p.id.size() - 2) == wanted)
            return &p;
    for (const auto& p : providers)
        if (p.name == wanted)
            return &p;
    return nullptr;
}

// A serial number or key the board's field takes; refuses it with a usage error otherwise.
bool checkBoardText(const std::string& what, const std::string& text)
{
    if (text.empty()) {
        error(what + " is empty");
        return false;
    }
    if (!boardTextBlock(text)) {
        error(what + " does not fit the board: at most " + std::to_string(MaxBoardTextBytes) +
              " bytes in the board's code page (GBK)");
        return false;
    }
    return true;
}

struct LoggedIn {
    WebClient client;
    std::string service;
    LoginOutcome login;
};

// The service and the account, before anything is sent; false after saying what is wrong.
bool takeServiceAndAccount(CloudOptions& o, LoggedIn& session, CloudAccount& account)
{
    return takeServiceAddress(o, session.service) && takeAccount(o, account);
}

// Logs in and loads the providers; prints the failure and returns its exit code, or ExitOk.
int logIn(const CloudOptions& o, LoggedIn& session, const CloudAccount& account)
{
    session.login = runLogin(session.client, session.service, account);
    if (!session.login.ok)
        return fail(o, ExitFailure, session.login.message.text, session.login.error,
                    Json{{"service", session.service}});
    return ExitOk;
}

struct Created {
    Provider provider;
    CreationOutcome outcome;
};

// Creates the device for the provider and model the options name.
int create(const CloudOptions& o, LoggedIn& session, Created& created)
{
    const Provider* provider = findProvider(session.login.providers, o.provider);
    if (!provider)
        return fail(o, ExitFailure, CloudText::NoProvider,
                    "no provider '" + o.provider + "' in the service's list; see 'kvtt cloud login'",
                    Json{{"providers", providersJson(session.login.providers)}});
    created.provider = *provider;
    created.outcome = runCreation(session.client, session.service, o.model, provider->id);
    if (!created.outcome.ok)
        return fail(o, ExitFailure, created.outcome.message.text, created.outcome.error,
                    Json{{"provider", {{"id", provider->id}, {"name", provider->name}}}});
    return ExitOk;
}

Json createdJson(const Created& created, const std::string& model)
{
    return Json{{"provider", {{"id", created.provider.id}, {"name", created.provider.name}}},
                {"model", model},
                {"serialNumber", created.outcome.serialNumber},
                {"deviceKey", created.outcome.deviceKey}};
}

// Opens the port the options name; prints the failure and returns its exit code, or ExitOk.
int openPort(const CloudOptions& o, BoardLink& board)
{
    if (!board.resolved()) {
        error(board.usageError());
        return ExitUsage;
    }
    if (!board.open())
        return fail(o, ExitCannotOpen, CloudText::OpenFailed, board.openFailure(Language::English));
    return ExitOk;
}

int runLoginCommand(CloudOptions& o)
{
    LoggedIn session;
    CloudAccount account;
    if (!takeServiceAndAccount(o, session, account))
        return ExitUsage;
    if (const int rc = logIn(o, session, account); rc != ExitOk)
        return rc;
    const auto& providers = session.login.providers;
    if (o.json) {
        std::cout << Json{{"ok", true},
                          {"message", session.login.message.text},
                          {"service", session.service},
                          {"loginReply", session.login.loginReply},
                          {"providers", providersJson(providers)}}
                         .dump(2)
                  << std::endl;
        return ExitOk;
    }
    // The service's own answer to the login (which may say more than that it was received).
    std::cout << session.login.message.text << " (" << session.service << "): " << firstCharacters(session.login.loginReply, 300)
              << "\n";
    std::cout << providers.size() << " provider" << (providers.size() == 1 ? "" : "s") << ":\n";
    for (const auto& p : providers)
        std::cout << "  " << p.id << "\t" << p.name << "\n";
    std::cout << std::flush;
    return ExitOk;
}

int runCreateCommand(CloudOptions& o)
{
    LoggedIn session;
    CloudAccount account;
    if (!takeServiceAndAccount(o, session, account))
        return ExitUsage;
    if (const int rc = logIn(o, session, account); rc != ExitOk)
        return rc;
    Created created;
    if (const int rc = create(o, session, created); rc != ExitOk)
        return rc;
    if (o.json) {
        Json j{{"ok", true}, {"message", created.outcome.message.text}};
        j.update(createdJson(created, o.model));
        std::cout << j.dump(2) << std::endl;
    } else {
        std::cout << "sn:" << created.outcome.serialNumber << "\nkey:" << created.outcome.deviceKey << std::endl;
    }
    return ExitOk;
}

int writeToBoard(const CloudOptions& o, BoardLink& board, const std::string& sn, const std::string& key, Json extra)
{
    const std::string& name = board.name();
    const SaveResult result = writeProvisioning(board.serial(), sn, key, board.clock());
    board.serial().close();
    if (board.stopped())
        return fail(o, ExitInterrupted, stoppedText(Language::English), name, extra);
    const std::string message = saveResultText(result);
    if (result != SaveResult::Written)
        return fail(o, ExitFailure, message, name, extra);
    if (o.json) {
        Json j{{"ok", true}, {"message", message}};
        j.update(extra);
        j["port"] = name;
        std::cout << j.dump(2) << std::endl;
    } else {
        std::cout << message << " (" << name << ")" << std::endl;
    }
    return ExitOk;
}

int runSaveCommand(const CloudOptions& o)
{
    if (!checkBoardText("the serial number", o.serialNumber) || !checkBoardText("the key", o.deviceKey))
        return ExitUsage;
    // Nothing here waits on the network: Ctrl+C stops the write before its next frame.
    BoardLink board(o.port, BoardLink::Interrupt::StopAtOnce);
    if (const int rc = openPort(o, board); rc != ExitOk)
        return rc;
    return writeToBoard(o, board, o.serialNumber, o.deviceKey,
                        Json{{"serialNumber", o.serialNumber}, {"deviceKey", o.deviceKey}});
}

int runProvisionCommand(CloudOptions& o)
{
    LoggedIn session;
    CloudAccount account;
    if (!takeServiceAndAccount(o, session, account))
        return ExitUsage;
    // The board's port is taken before anything is sent: no device is created for a board that
    // cannot be reached. The web requests cannot be cut short: Ctrl+C keeps ending the program.
    BoardLink board(o.port, BoardLink::Interrupt::Default);
    if (const int rc = openPort(o, board); rc != ExitOk)
        return rc;
    Created created;
    int rc = logIn(o, session, account);
    if (rc == ExitOk)
        rc = create(o, session, created);
    if (rc != ExitOk) {
        board.serial().close();
        return rc;
    }
    if (!o.json) // kept on screen even if the write fails, so that 'kvtt cloud save' can retry
        std::cout << "sn:" << created.outcome.serialNumber << "\nkey:" << created.outcome.deviceKey << std::endl;
    return writeToBoard(o, board, created.outcome.serialNumber, created.outcome.deviceKey,
                        createdJson(created, o.model));
}

} // namespace

void addCloudCommands(CLI::App& app, CommandRegistry& registry)
{
    auto opts = std::make_shared<CloudOptions>();
    auto* cloud = app.add_subcommand("cloud", "Provision boards with a serial number and key from the provisioning service");
    cloud->require_subcommand(1);
    cloud->footer(std::string("The service's address comes from --service or from \"CloudService\" in the section [KVTTools] "
                              "of the settings file (") +
                  settingsFilePath() + "; default " + DefaultCloudService +
                  ").\nThe account comes from --user/--password or from the environment variables KVTT_CLOUD_USER and "
                  "KVTT_CLOUD_PASSWORD\n(preferred: a password on the command line is visible to other users).\n"
                  "Exit codes: 0 success; 1 the service refused or failed (network, time-out, status) or the board "
                  "refused a write;\n2 bad arguments or no account; 3 the port could not be opened.");

    auto web = [opts](CLI::App* c) {
        c->add_option("--service", opts->service, "Service address, e.g. http://provision.example:8080");
        c->add_option("--user,-u", opts->user, "Account name (else $KVTT_CLOUD_USER)");
        auto* password =
            c->add_option("--password", opts->password, passwordOptionHelp("Account password", "KVTT_CLOUD_PASSWORD"));
        addPasswordFileOption(c, opts->passwordFile, "the account's password", {password});
    };
    auto device = [opts](CLI::App* c) {
        c->add_option("--provider", opts->provider, "Service provider: its id as listed by 'kvtt cloud login', or its name")
            ->required();
        c->add_option("--model,-m", opts->model, "Device model")->required();
    };
    auto json = [opts](CLI::App* c, const char* what) { c->add_flag("--json", opts->json, what); };

    auto* login = cloud->add_subcommand("login", "Log in to the service and list its providers");
    web(login);
    json(login, "Print the providers as JSON");
    login->callback([opts, &registry] { registry.exitCode = runLoginCommand(*opts); });

    auto* create = cloud->add_subcommand("create", "Create a device: prints its serial number and key");
    web(create);
    device(create);
    json(create, "Print the serial number and key as JSON");
    create->callback([opts, &registry] { registry.exitCode = runCreateCommand(*opts); });

    auto* save = cloud->add_subcommand("save", "Write a serial number and key into the board (registers 0x08, 0x09)");
    save->add_option("--sn", opts->serialNumber, "Serial number")->required();
    save->add_option("--key", opts->deviceKey, "Device key")->required();
    opts->port.add(save);
    json(save, "Print the result as JSON");
    save->callback([opts, &registry] { registry.exitCode = runSaveCommand(*opts); });

    auto* provision = cloud->add_subcommand(
        "provision", "Log in, create a device and write its serial number and key into the board, in one go");
    web(provision);
    device(provision);
    opts->port.add(provision);
    json(provision, "Print the serial number, key and result as JSON");
    provision->callback([opts, &registry] { registry.exitCode = runProvisionCommand(*opts); });
}

} // namespace kvtt::cli
