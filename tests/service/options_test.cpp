// The command line: every switch parsed into its setting, bad values refused, and every
// switch documented in --help.
#include <gtest/gtest.h>

#include "options.h"

namespace {

// Runs the parser on args as if they came from a real command line. The vector is taken by value
// so that a program name can be put in front without touching the caller's list: {"--db", "x.db"}
// reaches the parser as argc 3 with the switch at index 1. No null pointer follows the last
// argument, so the parser has to go by the count.
bool parse(std::vector<const char*> args, ServiceOptions* options, std::string* error) {
    args.insert(args.begin(), "wom-service");
    return parse_service_options(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(ServiceOptions, SwitchesReachTheirSettings) {
    ServiceOptions options;
    std::string error;
    ASSERT_TRUE(parse({"serve",
                       "--db",
                       "x.db",
                       "--listen",
                       "127.0.0.2",
                       "--port",
                       "8080",
                       "--max-body",
                       "100",
                       "--rotate-key-after",
                       "2",
                       "--answer-code",
                       "SUBMIT=50005",
                       "--answer-code",
                       "HELLO=10006,COMMAND",
                       "--error-form",
                       "40000",
                       "--checksums",
                       "bad-encryption",
                       "--send-rnd",
                       "abc",
                       "--delay-ms",
                       "250",
                       "--max-plain",
                       "2048",
                       "--max-connections",
                       "64",
                       "--backlog",
                       "32",
                       "--read-timeout",
                       "7",
                       "--keep-alive-timeout",
                       "3",
                       "--journal-days",
                       "0",
                       "--journal-refused-rows",
                       "99",
                       "--sync",
                       "normal",
                       "--pool-size",
                       "8",
                       "--statement-timeout",
                       "2500",
                       "--key-file",
                       "seal.key",
                       "--rotate-key-every",
                       "3600",
                       "--key-generations",
                       "5",
                       "--key-poll",
                       "2",
                       "--drain-seconds",
                       "2",
                       "--stop-timeout",
                       "20",
                       "--trusted-proxy",
                       "127.0.0.1",
                       "--trusted-proxy",
                       "10.0.0.0/8",
                       "--max-plain-in-flight",
                       "5000000000",
                       "--max-stored-per-hour",
                       "0",
                       "--head-timeout",
                       "4",
                       "--body-timeout",
                       "30",
                       "--thread-idle-timeout",
                       "1",
                       "--close-early"},
                      &options, &error))
        << error;
    EXPECT_EQ(options.mode, ServiceMode::kServe);
    EXPECT_EQ(options.db_path, "x.db");
    EXPECT_EQ(options.listen_address, "127.0.0.2");
    EXPECT_EQ(options.port, 8080);
    EXPECT_EQ(options.max_body, 100u);
    EXPECT_EQ(options.rotate_key_after, 2u);
    ASSERT_EQ(options.answer_overrides.size(), 2u);
    const AnswerOverride* submit = find_answer_override(options, "SUBMIT");
    ASSERT_NE(submit, nullptr);
    EXPECT_EQ(submit->code, 50005u);
    EXPECT_EQ(submit->scope, "RESULT");
    const AnswerOverride* hello = find_answer_override(options, "HELLO");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->code, 10006u);
    EXPECT_EQ(hello->scope, "COMMAND");
    EXPECT_EQ(find_answer_override(options, "REGISTER"), nullptr);
    EXPECT_EQ(options.error_form_code, 40000u);
    EXPECT_EQ(options.checksums, ChecksumMode::kBadEncryption);
    EXPECT_EQ(options.send_rnd, "abc");
    EXPECT_EQ(options.delay_ms, 250u);
    EXPECT_EQ(options.max_plain, 2048u);
    EXPECT_EQ(options.max_connections, 64u);
    EXPECT_EQ(options.backlog, 32u);
    EXPECT_EQ(options.read_timeout_s, 7u);
    EXPECT_EQ(options.keep_alive_timeout_s, 3u);
    EXPECT_EQ(options.journal_days, 0u);
    EXPECT_EQ(options.journal_refused_rows, 99u);
    EXPECT_EQ(options.sync, StoreSync::kNormal);
    EXPECT_EQ(options.pool_size, 8u);
    EXPECT_EQ(options.statement_timeout_ms, 2500u);
    EXPECT_EQ(options.key_file, "seal.key");
    EXPECT_EQ(options.rotate_key_every_s, 3600u);
    EXPECT_EQ(options.key_generations, 5u);
    EXPECT_EQ(options.key_poll_s, 2u);
    EXPECT_EQ(options.drain_s, 2u);
    EXPECT_EQ(options.stop_timeout_s, 20u);
    ASSERT_EQ(options.trusted_proxies.size(), 2u);
    EXPECT_EQ(options.trusted_proxies[1].address, 0x0A000000u);
    EXPECT_EQ(options.trusted_proxies[1].prefix, 8u);
    EXPECT_EQ(options.max_plain_in_flight, 5000000000u);
    EXPECT_EQ(options.max_stored_per_hour, 0u);
    EXPECT_EQ(options.head_timeout_s, 4u);
    EXPECT_EQ(options.body_timeout_s, 30u);
    EXPECT_EQ(options.thread_idle_s, 1u);
    EXPECT_TRUE(options.close_early);
    const StoreSettings store = service_store_settings(options);
    EXPECT_EQ(store.pool_size, 8u);
    EXPECT_EQ(store.statement_timeout_ms, 2500u);
    EXPECT_TRUE(is_trusted_proxy(options, "10.200.0.1"));
    EXPECT_FALSE(is_trusted_proxy(options, "11.0.0.1"));
    EXPECT_FALSE(is_trusted_proxy(options, "127.0.0.2"));
}

TEST(ServiceOptions, DefaultsAndModes) {
    ServiceOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--db", "x.db"}, &options, &error)) << error;
    EXPECT_EQ(options.mode, ServiceMode::kServe);
    EXPECT_EQ(options.listen_address, "127.0.0.1");
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.rotate_key_after, 0u);
    EXPECT_FALSE(options.error_form_code);
    EXPECT_EQ(options.checksums, ChecksumMode::kNone);
    EXPECT_FALSE(options.close_early);
    EXPECT_EQ(options.max_body, 4u * 1024 * 1024);
    EXPECT_EQ(options.max_plain, 16u * 1024 * 1024);
    EXPECT_EQ(options.journal_days, 30u);
    EXPECT_EQ(options.sync, StoreSync::kFull) << "acknowledgements are durable by default";

    ASSERT_TRUE(parse({"list", "--db", "x.db"}, &options, &error));
    EXPECT_EQ(options.mode, ServiceMode::kList);
    ASSERT_TRUE(parse({"--help"}, &options, &error));
    EXPECT_EQ(options.mode, ServiceMode::kHelp);
}

TEST(ServiceOptions, BadCommandLinesAreRefused) {
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"--port", "0"},
        {"--db"},
        {"--db", "x.db", "--port", "65536"},
        {"--db", "x.db", "--port", "-1"},
        {"--db", "x.db", "--port", "80x"},
        // Plain decimals only: no prefixes, exponents or digit separators.
        {"--db", "x.db", "--port", "0x50"},
        {"--db", "x.db", "--max-body", "1e3"},
        {"--db", "x.db", "--delay-ms", "1_000"},
        {"--db", "x.db", "--max-body", "0"},
        {"--db", "x.db", "--max-plain", "0"},
        {"--db", "x.db", "--max-connections", "0"},
        {"--db", "x.db", "--backlog", "0"},
        {"--db", "x.db", "--backlog", "70000"},
        {"--db", "x.db", "--read-timeout", "0"},
        {"--db", "x.db", "--keep-alive-timeout", "0"},
        {"--db", "x.db", "--journal-days", "x"},
        {"--db", "x.db", "--journal-refused-rows", "0"},
        {"--db", "x.db", "--rotate-key-after", "0"},
        {"--db", "x.db", "--answer-code", "SUBMIT"},
        {"--db", "x.db", "--answer-code", "=5"},
        {"--db", "x.db", "--answer-code", "SUBMIT=abc"},
        {"--db", "x.db", "--answer-code", "SUBMIT=5,"},
        {"--db", "x.db", "--checksums", "sometimes"},
        {"--db", "x.db", "--sync", "off"},
        {"--db", "x.db", "--sync", "FULL"},
        {"--db", "x.db", "--send-rnd", "a;b"},
        {"--db", "x.db", "--frobnicate", "1"},
        {"--db", "x.db", "stray"},
        {"--db", "x.db", "--frobnicate"},
        {"list", "--db", "x.db", "extra"},
        {"--db", "x.db", "--pool-size", "0"},
        {"--db", "x.db", "--key-generations", "0"},
        {"--db", "x.db", "--key-generations", "17"},
        {"--db", "x.db", "--head-timeout", "0"},
        {"--db", "x.db", "--trusted-proxy", "localhost"},
        {"--db", "x.db", "--trusted-proxy", "10.0.0.256"},
        {"--db", "x.db", "--trusted-proxy", "10.0.0.0/33"},
        {"--db", "x.db", "--trusted-proxy", "10.0.0"},
        {"--db", "x.db", "--key-file", ""},
        {"--db", "redis://127.0.0.1/0"},
        {"--db", "postgresql://127.0.0.1/wom"},  // no --key-file
        {"--db", "postgresql://wom:pw@127.0.0.1/wom", "--key-file", "k"},
        {"new-key-file"},
    };
    for (const auto& args : cases) {
        ServiceOptions options;
        std::string error;
        std::string joined;
        for (const char* arg : args) {
            joined += std::string(arg) + " ";
        }
        EXPECT_FALSE(parse(args, &options, &error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
    }
}

TEST(ServiceOptions, HelpDocumentsEverySwitch) {
    std::string help = service_help_text();
    for (const char* name : {"--db",
                             "--listen",
                             "--port",
                             "--max-body",
                             "--rotate-key-after",
                             "--answer-code",
                             "--error-form",
                             "--checksums",
                             "--send-rnd",
                             "--delay-ms",
                             "--close-early",
                             "--max-plain",
                             "--max-connections",
                             "--backlog",
                             "--read-timeout",
                             "--keep-alive-timeout",
                             "--journal-days",
                             "--journal-refused-rows",
                             "--sync",
                             "--pool-size",
                             "--statement-timeout",
                             "--key-file",
                             "--rotate-key-every",
                             "--key-generations",
                             "--key-poll",
                             "--drain-seconds",
                             "--stop-timeout",
                             "--trusted-proxy",
                             "--max-plain-in-flight",
                             "--max-stored-per-hour",
                             "--head-timeout",
                             "--body-timeout",
                             "--thread-idle-timeout",
                             "--help",
                             "list",
                             "new-key-file",
                             "/healthz",
                             "/readyz"}) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
}

}  // namespace
