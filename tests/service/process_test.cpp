// wom-service as a program: help, refusals to start, and a second service on a taken port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/service_process.h"

namespace {

using ::testing::HasSubstr;

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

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

    ProgramRun bad =
        run_service_program(dir, {"--db", dir.file("x.db"), "--rotate-key-after", "soon"});
    EXPECT_EQ(bad.status, 2);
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
    TempDir other("wom-service");
    ProgramRun second = run_service_program(
        other, {"--db", other.file("y.db"), "--port", std::to_string(first.port())});
    EXPECT_EQ(second.status, 1);
    EXPECT_THAT(second.err, HasSubstr("cannot listen"));
    EXPECT_TRUE(first.running());
    EXPECT_EQ(first.stop(), 0);
}

TEST(ServiceProgram, ListOfAnEmptyDatabase) {
    TempDir dir("wom-service");
    ProgramRun list = run_service_program(dir, {"list", "--db", dir.file("fresh.db")});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "0 submissions\n");
}

}  // namespace
