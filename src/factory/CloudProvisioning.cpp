/*
 * Drives the cloud side of provisioning and then writes its result into the board. runLogin checks
 * the entries and the address, posts the login and fetches the provider list. runCreation asks the
 * service for a device under the chosen provider and vets the serial number and key it returns.
 * writeProvisioning converts both to GBK blocks and writes them over the port. Each run returns an
 * outcome with a message for the user and an English `error`; URLs are built on base(), so a
 * trailing slash in the address is not doubled.
 */
#include "factory/CloudProvisioning.h"

#include "common/Gbk.h"
#include "common/Tri.h"
#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"

namespace kvtt {
namespace {

std::string base(const std::string& service)
{
    std::string url = service;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

CloudMessage message(const char* caption, std::string text, bool error)
{
    return CloudMessage{caption, std::move(text), error};
}

std::string describe(const WebReply& reply)
{
    // A time-out wraps the client's own error text; other failures pass that text unchanged.
    if (reply.result == WebResult::TimeOut)
        return "no answer in time (" + reply.error + ")";
    return reply.error;
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size())
            return false;
        // Only `text` is lowered, so `prefix` must be given in lower case.
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

CloudMessage badAddress(const std::string& service)
{
    return message(CloudText::CaptionError, std::string(CloudText::BadServiceAddress) + service, true);
}

std::string badAddressError(const std::string& service)
{
    return "the service address '" + service + "' does not start with http:// or https:// and a host name";
}

// Why the board cannot take `value` as the service gave it (in the group's words, and in
// English in `error`), or nothing. `name` / `englishName` say which value it is.
std::optional<std::string> boardCannotHold(const std::string& value, bool cut, const char* name,
                                           const std::string& englishName, std::string& error)
{
    std::string bytes;
    const bool exact = Gbk::fromUtf8Exact(value, bytes);
    // Length is checked before the code page: a cut value, or an exact conversion over
    // MaxBoardTextBytes, is reported as too long. The byte count of an inexact conversion is not
    // judged.
    if (cut || (exact && bytes.size() > MaxBoardTextBytes)) {
        error = englishName + " is longer than the " + std::to_string(MaxBoardTextBytes) + " bytes the board holds";
        return fillText(CloudText::ValueTooLong, {name});
    }
    if (!exact) {
        error = englishName + " holds characters the board's code page (GBK) cannot hold";
        return fillText(CloudText::ValueNotGbk, {name});
    }
    return std::nullopt;
}

} // namespace

bool serviceAddressValid(const std::string& service)
{
    std::size_t host = 0;
    if (startsWithNoCase(service, "http://"))
        host = 7;
    else if (startsWithNoCase(service, "https://"))
        host = 8;
    else
        return false;
    return host < service.size() && service[host] != '/' && service[host] != ':' && service[host] != '?' &&
           service.find_first_of(" \t\r\n") == std::string::npos;
}

std::optional<CloudMessage> checkLoginEntries(const CloudAccount& account)
{
    // Checked in this order, so only the first problem is reported: empty user, then an empty
    // password field, then a mismatch.
    if (account.user.empty())
        return message(CloudText::CaptionError, CloudText::EmptyAccount, true);
    if (account.password.empty() || account.confirmation.empty())
        return message(CloudText::CaptionError, CloudText::EmptyPassword, true);
    if (account.password != account.confirmation)
        return message(CloudText::CaptionError, CloudText::PasswordMismatch, true);
    return std::nullopt;
}

std::string loginUrl(const std::string& service, const std::string& user, const std::string& password)
{
    // Each credential passes through WebClient::escape before it joins the query string.
    return base(service) + "/site/ilogin?LoginForm[username]=" + WebClient::escape(user) +
           "&LoginForm[password]=" + WebClient::escape(password);
}

std::string providerListUrl(const std::string& service)
{
    return base(service) + "/user/manufactory";
}

std::string creationUrl(const std::string& service, const std::string& model, const std::string& providerId)
{
    return base(service) + "/device/create?Device[device_model]=" + WebClient::escape(model) +
           "&Device[manufacturer_id]=" + WebClient::escape(providerId);
}

LoginOutcome runLogin(WebClient& client, const std::string& service, const CloudAccount& account, Clock& clock)
{
    LoginOutcome outcome;
    // Local checks come before any request, so a refused entry or a bad address costs no network
    // call. `error` then takes the user-facing text of the refusal.
    if (auto refusal = checkLoginEntries(account)) {
        outcome.message = *refusal;
        outcome.error = refusal->text;
        return outcome;
    }
    if (!serviceAddressValid(service)) {
        outcome.message = badAddress(service);
        outcome.error = badAddressError(service);
        return outcome;
    }
    const WebReply login = client.post(loginUrl(service, account.user, account.password));
    if (login.result != WebResult::Success) {
        outcome.message = message(CloudText::CaptionError, CloudText::LoginFailed, true);
        outcome.failedResult = login.result;
        outcome.error = "login: " + describe(login);
        return outcome;
    }
    // loggedIn and loginReply are set before the provider list is fetched, so a failed list still
    // reports a login that went through.
    outcome.loggedIn = true;
    outcome.loginReply = login.text;

    // The pause runs on the given clock, between the login and the next request.
    waitMilliseconds(6, clock);
    const WebReply list = client.get(providerListUrl(service));
    if (list.result != WebResult::Success) {
        outcome.message = message(CloudText::CaptionError, CloudText::ProvidersFailed, true);
        outcome.failedResult = list.result;
        outcome.error = "provider list: " + describe(list);
        return outcome;
    }
    outcome.providerReply = list.text;
    outcome.providers = readProviders(list.text);
    outcome.ok = true;
    outcome.message = message(CloudText::CaptionOk, CloudText::LoginOk, false);
    return outcome;
}

CreationOutcome runCreation(WebClient& client, const std::string& service, const std::string& model,
                            const std::string& providerId)
{
    CreationOutcome outcome;
    if (providerId.empty()) {
        outcome.message = message(CloudText::CaptionError, CloudText::NoProvider, true);
        outcome.error = "no provider chosen";
        return outcome;
    }
    if (!serviceAddressValid(service)) {
        outcome.message = badAddress(service);
        outcome.error = badAddressError(service);
        return outcome;
    }
    const WebReply reply = client.get(creationUrl(service, model, providerId));
    // The web result is kept even on success, so callers can tell a transport failure from a
    // refusal carried in the reply.
    outcome.result = reply.result;
    if (reply.result != WebResult::Success) {
        outcome.message = message(CloudText::CaptionOk, CloudText::CreationFailed, true);
        outcome.error = describe(reply);
        return outcome;
    }
    outcome.reply = reply.text;
    const CreationReply read = readCreationReply(reply.text);
    if (!read.statusOk()) {
        outcome.message = message(CloudText::CaptionOk, std::string(CloudText::CreationStatus) + *read.status, true);
        outcome.error = "the service returned status " + *read.status;
        return outcome;
    }
    // A device without a serial number or key cannot be provisioned: that is no success.
    if (!read.serialNumber || read.serialNumber->empty() || !read.deviceKey || read.deviceKey->empty()) {
        outcome.message = message(CloudText::CaptionOk, CloudText::CreationFailed, true);
        outcome.error = "the reply carries no serial number or no key";
        return outcome;
    }
    // A serial number or key cut to fit, or with characters the board's code page lacks, would
    // go into the board as another text than the service recorded.
    auto refusal = boardCannotHold(*read.serialNumber, read.serialNumberCut, CloudText::SerialNumberName,
                                   "the serial number", outcome.error);
    // The key is judged only when the serial number passed, so `error` describes the first value
    // refused.
    if (!refusal)
        refusal = boardCannotHold(*read.deviceKey, read.deviceKeyCut, CloudText::DeviceKeyName, "the key", outcome.error);
    if (refusal) {
        outcome.message = message(CloudText::CaptionOk, *refusal, true);
        return outcome;
    }
    outcome.ok = true;
    outcome.serialNumber = *read.serialNumber;
    outcome.deviceKey = *read.deviceKey;
    outcome.message = message(CloudText::CaptionOk, CloudText::CreationOk, false);
    return outcome;
}

std::optional<std::vector<std::uint8_t>> boardTextBlock(const std::string& utf8)
{
    const std::string bytes = Gbk::fromUtf8(utf8);
    // The round trip through GBK rejects text the conversion would alter. The length limit applies
    // to the converted bytes, not to the UTF-8 input.
    if (bytes.size() > MaxBoardTextBytes || Gbk::toUtf8(bytes) != utf8)
        return std::nullopt;
    std::vector<std::uint8_t> block;
    block.reserve(bytes.size() + 1);
    // The first byte is the GBK byte count; for example, a 10-character ASCII serial number gives
    // 11 bytes, starting with 10.
    block.push_back(static_cast<std::uint8_t>(bytes.size()));
    block.insert(block.end(), bytes.begin(), bytes.end());
    return block;
}

SaveResult writeProvisioning(Port& port, const std::string& serialNumber, const std::string& deviceKey, Clock& clock,
                             LinkFailure* why)
{
    LinkFailure unused = LinkFailure::None;
    // A null `why` points the failure at a local, so the writes below need no null checks.
    LinkFailure& failure = why ? *why : unused;
    const auto sn = boardTextBlock(serialNumber);
    if (!sn)
        return SaveResult::SerialNumberFailed;
    // The serial number is written before the key is converted, so a key failure leaves the new
    // serial number already in the board.
    if (const LinkResult written = writeRegister(port, Reg::SerialNumber, *sn, clock); !written) {
        failure = written.failure();
        return SaveResult::SerialNumberFailed;
    }
    const auto key = boardTextBlock(deviceKey);
    if (!key)
        return SaveResult::KeyFailed;
    if (const LinkResult written = writeRegister(port, Reg::DeviceKey, *key, clock); !written) {
        failure = written.failure();
        return SaveResult::KeyFailed;
    }
    return SaveResult::Written;
}

const char* saveResultText(SaveResult result)
{
    switch (result) {
    case SaveResult::Written: return CloudText::WriteOk;
    case SaveResult::SerialNumberFailed: return CloudText::SerialNumberWriteFailed;
    case SaveResult::KeyFailed: break;
    }
    // Returned for KeyFailed and for any value outside the switch.
    return CloudText::KeyWriteFailed;
}

} // namespace kvtt
