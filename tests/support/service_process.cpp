#include "support/service_process.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr char kListeningPrefix[] = "listening on 127.0.0.1:";
#ifndef _WIN32
constexpr char kAdminListeningPrefix[] = "admin listening on ";
#endif

// Reads "<label>value" off the front of text up to the next label (or the line's end when
// next is empty), moving text past it; false when text does not start with label.
bool take_field(std::string_view* text, std::string_view label, std::string_view next,
                std::string* value) {
    if (text->substr(0, label.size()) != label) {
        return false;
    }
    text->remove_prefix(label.size());
    const size_t end = next.empty() ? text->find('\n') : text->find(next);
    if (end == std::string_view::npos) {
        return false;
    }
    *value = std::string(text->substr(0, end));
    text->remove_prefix(next.empty() ? end + 1 : end);
    return true;
}

}  // namespace

bool ServiceProcess::start(const TempDir& dir, const std::vector<std::string>& switches,
                           std::string* error, uint16_t port) {
    db_path_ = db_.empty() ? dir.file("service.db") : db_;
    log_path_ = dir.file("service.log");
#ifdef _WIN32
    const std::string db_arg = native_path(db_path_);
#else
    const std::string& db_arg = db_path_;
#endif
    std::vector<std::string> argv = {program_.empty() ? std::string(WOM_SERVICE_EXE) : program_,
                                     "--db",
                                     db_arg,
                                     "--listen",
                                     "127.0.0.1",
                                     "--port",
                                     std::to_string(port)};
    if (!key_file_.empty()) {
        argv.insert(argv.end(), {"--key-file", key_file_});
    }
    argv.insert(argv.end(), switches.begin(), switches.end());
    std::string line;
#ifdef _WIN32
    // No pipe to a Linux program: its output goes to the log, watched for the first line.
    if (!process_.start(argv, log_path_, log_path_, error)) {
        return false;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline && process_.running()) {
        const std::string text = log();
        const size_t at = text.find(kListeningPrefix);
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            line = text.substr(at, text.find('\n', at) - at);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (line.empty()) {
#else
    if (!process_.start(argv, log_path_, error)) {
        return false;
    }
    if (!process_.read_line(&line, kStartTimeoutMs) || line.rfind(kListeningPrefix, 0) != 0) {
#endif
        *error = "no listening line; log: " + log();
        process_.stop();
        return false;
    }
    port_ = static_cast<uint16_t>(std::atoi(line.c_str() + sizeof kListeningPrefix - 1));
    admin_port_ = 0;
    if (port_ == 0) {
        // No client could reach it; a service left running would only hold its database.
        *error = "the listening line gives no port: \"" + line + "\"; log: " + log();
        process_.stop();
        return false;
    }
#ifndef _WIN32
    // The admin listener's line follows the service's.
    if (std::find(switches.begin(), switches.end(), "--admin-listen") != switches.end()) {
        if (!process_.read_line(&line, kStartTimeoutMs) ||
            line.rfind(kAdminListeningPrefix, 0) != 0) {
            *error = "no admin listening line; log: " + log();
            process_.stop();
            return false;
        }
        admin_port_ = static_cast<uint16_t>(std::atoi(line.c_str() + line.rfind(':') + 1));
        if (admin_port_ == 0) {
            *error = "the admin listening line gives no port: \"" + line + "\"; log: " + log();
            process_.stop();
            return false;
        }
    }
#endif
    return true;
}

#ifndef _WIN32
pid_t ServiceProcess::pid() const {
    return process_.pid();
}
#endif

std::string ServiceProcess::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/vrsp/1.0";
}

#ifdef _WIN32
namespace {

// Runs a Linux program to its end; its standard output, or nullopt when it could not start, did
// not end in time or ended with a status other than 0, which fails the running test.
std::optional<std::string> run_native(const std::vector<std::string>& argv) {
    const TempDir dir("wom-store");
    const std::string out = dir.file("out.txt");
    const std::string err = dir.file("err.txt");
    NativeProcess process;
    std::string error;
    if (!process.start(argv, out, err, &error)) {
        ADD_FAILURE() << error;
        return std::nullopt;
    }
    const int status = process.wait_exit(kStartTimeoutMs);
    if (status != 0) {
        ADD_FAILURE() << argv[0] << " " << argv[1] << " ended with " << status << ": "
                      << read_file(err);
        return std::nullopt;
    }
    return read_file(out);
}

}  // namespace

std::vector<SubmissionRecord> ServiceProcess::submissions() const {
    const std::optional<std::string> text =
        run_native({WOM_SERVICE_EXE, "list", "--db", native_path(db_path_)});
    if (!text) {
        return {};
    }
    std::optional<std::vector<SubmissionRecord>> records = parse_submission_listing(*text);
    if (!records) {
        ADD_FAILURE() << "not a listing: " << *text;
        return {};
    }
    return *records;
}

std::vector<std::string> ServiceProcess::exchange_kinds() const {
    const std::optional<std::string> text =
        run_native({WOM_STORE_PROBE_EXE, "exchanges", native_path(db_path_)});
    std::vector<std::string> kinds;
    size_t at = 0;
    for (size_t end; text && (end = text->find('\n', at)) != std::string::npos; at = end + 1) {
        kinds.push_back(text->substr(at, end - at));
    }
    return kinds;
}

bool ServiceProcess::add_user(const UserRecord& user) const {
    return run_native({WOM_STORE_PROBE_EXE, "add-user", native_path(db_path_), user.ident, user.tag,
                       user.client_ident, user.client_tag, user.app_version})
        .has_value();
}
#else
namespace {

// The service's store, opened beside it; one that cannot be opened fails the running test.
std::unique_ptr<Store> open_store(const std::string& db) {
    std::string error;
    std::unique_ptr<Store> store = Store::open({.db = db}, &error);
    if (!store) {
        ADD_FAILURE() << error;
    }
    return store;
}

// A store call's failure fails the running test.
void expect_ok(const StoreStatus& status) {
    EXPECT_TRUE(status.ok) << status.error;
}

}  // namespace

std::vector<SubmissionRecord> all_submissions(Store& store) {
    std::vector<SubmissionRecord> all;
    expect_ok(store.each_submission([&all](const SubmissionRecord& s) { all.push_back(s); }));
    return all;
}

std::vector<ExchangeRecord> all_exchanges(Store& store) {
    std::vector<ExchangeRecord> all;
    expect_ok(store.each_exchange([&all](const ExchangeRecord& e) { all.push_back(e); }));
    return all;
}

std::vector<SubmissionRecord> ServiceProcess::submissions() const {
    std::unique_ptr<Store> store = open_store(db_path_);
    return store ? all_submissions(*store) : std::vector<SubmissionRecord>{};
}

std::vector<std::string> ServiceProcess::exchange_kinds() const {
    std::vector<std::string> kinds;
    if (std::unique_ptr<Store> store = open_store(db_path_)) {
        for (const ExchangeRecord& exchange : all_exchanges(*store)) {
            kinds.push_back(exchange.kind);
        }
    }
    return kinds;
}

bool ServiceProcess::add_user(const UserRecord& user) const {
    std::unique_ptr<Store> store = open_store(db_path_);
    UserRecord copy = user;
    if (!store) {
        return false;
    }
    StoreStatus added = store->add_user(&copy);
    if (!added.ok) {
        ADD_FAILURE() << "the store refused user " << user.ident << ": " << added.error;
        return false;
    }
    return true;
}
#endif

std::optional<std::vector<SubmissionRecord>> parse_submission_listing(const std::string& text) {
    std::vector<SubmissionRecord> records;
    std::string_view rest = text;
    while (rest.substr(0, 11) == "submission ") {
        SubmissionRecord r;
        std::string id;
        std::string size;
        if (!take_field(&rest, "submission ", " received ", &id) ||
            !take_field(&rest, " received ", "", &r.received) ||
            !take_field(&rest, "  client ", " user ", &r.client_ident) ||
            !take_field(&rest, " user ", " session ", &r.user_ident) ||
            !take_field(&rest, " session ", " request ", &r.session_id) ||
            !take_field(&rest, " request ", "", &r.request_ident) ||
            !take_field(&rest, "  type ", " subtype ", &r.data_type) ||
            !take_field(&rest, " subtype ", " ident ", &r.subtype) ||
            !take_field(&rest, " ident ", " encoding ", &r.submit_ident) ||
            !take_field(&rest, " encoding ", "", &r.encoding) ||
            !take_field(&rest, "  payload ", " bytes:\n", &size)) {
            return std::nullopt;
        }
        rest.remove_prefix(sizeof " bytes:\n" - 1);
        const size_t bytes = std::strtoull(size.c_str(), nullptr, 10);
        if (rest.size() < bytes + 2 || rest.substr(bytes, 2) != "\n\n") {
            return std::nullopt;
        }
        r.id = std::atoll(id.c_str());
        r.payload = std::string(rest.substr(0, bytes));
        rest.remove_prefix(bytes + 2);
        records.push_back(std::move(r));
    }
    const std::string count = std::to_string(records.size());
    const std::string footer = count + (records.size() == 1 ? " submission\n" : " submissions\n");
    if (rest != footer) {
        return std::nullopt;
    }
    return records;
}
