// wom-service as a program: help, refusals to start, and a second service on a taken port;
// and the tests' helper that starts it, on a stand-in that misreports its port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/service_process.h"

namespace {

using ::testing::HasSubstr;

// status stays -1 when the program could not be started; err then holds the start error, not the
// program's own standard error.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// args is taken by value so the program's path can go in front. Standard error goes to a file
// named after the argument count, path included, so --help writes err-2.log. Two runs with equal
// counts in one directory share that name, so each log is read before the next run.
ProgramRun run_service_program(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), WOM_SERVICE_EXE);
    ChildProcess process;
    std::string error;
    ProgramRun result{-1, "", ""};
    std::string err_path = dir.file("err-" + std::to_string(args.size()) + ".log");
    if (!process.start(args, err_path, &error)) {
        result.err = error;
        return result;
    }
    // Output is drained before the wait, because a child blocked on writing it would not exit.
    result.out = process.read_rest(10000);
    result.status = process.wait_exit(10000);
    result.err = read_file(err_path);
    return result;
}

TEST(ServiceProgram, HelpAndRefusals) {
    TempDir dir("wom-service");
    ProgramRun help = run_service_program(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("usage: wom-service"));
    EXPECT_THAT(help.out, HasSubstr("--rotate-key-after"));

    ProgramRun list_help = run_service_program(dir, {"list", "--help"});
    EXPECT_EQ(list_help.status, 0);
    EXPECT_THAT(list_help.out, ::testing::StartsWith("usage: wom-service list --db FILE|URI\n"));
    EXPECT_THAT(list_help.out, ::testing::Not(HasSubstr("--rotate-key-after")));

    ProgramRun version = run_service_program(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, ::testing::MatchesRegex("wom-service [0-9]+\\.[0-9.]+\n"));

    // A command line that cannot be used: one line, then the help's name, not the help.
    const std::vector<std::vector<std::string>> unusable = {
        {"--db", dir.file("x.db"), "--rotate-key-after", "soon"},
        {"--bogus"},
        {"frob", "--db", dir.file("x.db")},
        {"list"},
    };
    for (const std::vector<std::string>& args : unusable) {
        TempDir own("wom-service");  // the helper's error file is named by the argument count
        ProgramRun bad = run_service_program(own, args);
        EXPECT_EQ(bad.status, 2) << bad.err;
        EXPECT_THAT(bad.err, ::testing::StartsWith("wom-service: "));
        EXPECT_THAT(bad.err, ::testing::EndsWith("; see wom-service --help\n"));
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
    }
    ProgramRun bad =
        run_service_program(dir, {"--db", dir.file("x.db"), "--rotate-key-after", "soon"});
    EXPECT_THAT(bad.err, HasSubstr("bad value for --rotate-key-after"));

    ProgramRun no_db =
        run_service_program(dir, {"--db", dir.file("missing/dir/x.db"), "--port", "0"});
    EXPECT_EQ(no_db.status, 1);
    EXPECT_THAT(no_db.err, HasSubstr("cannot open"));
    EXPECT_EQ(no_db.out, "");
}

TEST(ServiceProgram, TakenPortIsRefused) {
    TempDir dir("wom-service");
    ServiceProcess first;
    std::string error;
    ASSERT_TRUE(first.start(dir, {}, &error)) << error;
    // The second service gets its own directory and database, leaving the port as the only thing
    // the two contend for.
    TempDir other("wom-service");
    ProgramRun second = run_service_program(
        other, {"--db", other.file("y.db"), "--port", std::to_string(first.port())});
    EXPECT_EQ(second.status, 1);
    EXPECT_THAT(second.err, HasSubstr("cannot listen"));
    // The refused start must not disturb the service that holds the port.
    EXPECT_TRUE(first.running());
    EXPECT_EQ(first.stop(), 0);
}

// A listening line without a port is no service a client can reach: the helper says so and
// leaves nothing running, whichever line it is.
TEST(ServiceHelper, AListeningLineWithoutAPortFailsTheStartAndStopsTheProgram) {
    struct Case {
        const char* what;
        std::vector<std::string> switches;
        const char* lines;  // what the stand-in prints, printf's escapes and all
    };
    const Case cases[] = {
        {"service", {}, "listening on 127.0.0.1:0\\n"},
        {"admin",
         {"--admin-listen", "127.0.0.1:0"},
         "listening on 127.0.0.1:4711\\nadmin listening on 127.0.0.1:0\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("wom-service");
        const std::string stand_in = dir.write(
            "stand-in.sh", std::string("#!/bin/sh\nprintf '") + c.lines + "'\nexec sleep 30\n");
        std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);
        ServiceProcess service;
        service.set_program(stand_in);
        std::string error;
        EXPECT_FALSE(service.start(dir, c.switches, &error));
        EXPECT_THAT(error, HasSubstr("gives no port")) << error;
        EXPECT_FALSE(service.running());
    }
}

TEST(ServiceProgram, ListOfAnEmptyDatabaseAndOfNone) {
    TempDir dir("wom-service");
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start(dir, {}, &error)) << error;
    ASSERT_EQ(service.stop(), 0);
    ProgramRun list = run_service_program(dir, {"list", "--db", service.db_path()});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "0 submissions\n");

    // A name that points nowhere is an error, and no database is made there.
    const std::string mistyped = dir.file("mistyped.db");
    ProgramRun none = run_service_program(dir, {"list", "--db", mistyped});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err,
              "wom-service: no database at " + mistyped + "; list reads one the service made\n");
    EXPECT_FALSE(std::filesystem::exists(mistyped));
}

}  // namespace
