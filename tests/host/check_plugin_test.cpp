#include <gtest/gtest.h>

#include "host/support/host_test_support.h"
#include "support/plugin_paths.h"
#include "support/temp_dir.h"

namespace {

TEST(CheckPlugin, GoodPluginPassesEveryCheckAndShowsItsFingerprint) {
    HostRun run = run_wom_host("check-plugin --seconds 2 " + test_plugin_path("good"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("FAIL"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ok   generator name: TestGen"), std::string::npos) << run.output;
    // Each entry the manager calls is a check of its own.
    for (const char* entry :
         {"\"siggen\" CreateGenerator", "\"siggen\" ReleaseGenerator", "\"siggen\" GeneratorName",
          "\"siggen\" GeneratorVersion", "\"siggen\" ProcessAudio", "\"siggen\" DataSize",
          "\"siggen\" CopyData", "\"workorder\" FirstValue", "\"workorder\" SecondValue",
          "\"workorder\" CreateWorkOrder", "\"workorder\" ReleaseWorkOrder",
          "\"workorder\" DescribeWorkOrder"}) {
        EXPECT_NE(run.output.find("ok   " + std::string(entry) + " is there\n"), std::string::npos)
            << entry << "\n"
            << run.output;
    }
    // 2 s of 16-bit stereo at 44,100 Hz is 352,800 bytes; the plug-in names what it saw.
    EXPECT_NE(run.output.find("<FINGERPRINT GENERATOR=\"TestGen\" VERSION=\"1.0\" "
                              "BYTES=\"352800\""),
              std::string::npos)
        << run.output;
    // The size shown is the size of the XML shown.
    const std::string heading = "fingerprint XML:\n";
    const size_t xml = run.output.find(heading);
    ASSERT_NE(xml, std::string::npos) << run.output;
    const size_t xml_size = run.output.size() - (xml + heading.size()) - 1;  // its line end
    EXPECT_NE(
        run.output.find("ok   fingerprint data size: " + std::to_string(xml_size) + " bytes\n"),
        std::string::npos)
        << run.output;
}

TEST(CheckPlugin, BrokenPluginsNameTheCheckTheyFail) {
    struct Case {
        const char* variant;
        const char* failed_check;
    };
    const Case cases[] = {
        {"noexport", "FAIL exports ZELTModuleQueryInterface"},
        {"siggen2", "FAIL \"siggen\" interface revision 1: 2"},
        {"workorder1", "FAIL \"workorder\" interface revision 2: 1"},
        {"table2", "FAIL \"siggen\" table revision 1: 2"},
        {"noworkorder", "FAIL answers \"workorder\""},
        {"nostart", "FAIL ModuleStart(0) is nonzero"},
        {"nullstart", "FAIL ModuleStart is there"},
        {"createfails", "FAIL create generator"},
        // Refused as the manager refuses it, never called through the gap.
        {"nullprocess", "FAIL \"siggen\" ProcessAudio is there"},
        {"nullorder", "FAIL \"workorder\" CreateWorkOrder is there"},
    };
    for (const Case& c : cases) {
        HostRun run = run_wom_host("check-plugin --seconds 1 " + test_plugin_path(c.variant));
        EXPECT_EQ(run.status, 1) << c.variant << "\n" << run.output;
        EXPECT_NE(run.output.find(c.failed_check), std::string::npos) << c.variant << "\n"
                                                                      << run.output;
        EXPECT_NE(run.output.find(": refused"), std::string::npos) << c.variant;
        // The first failed check is the last one reported.
        EXPECT_EQ(run.output.find("FAIL"), run.output.rfind("FAIL")) << c.variant;
    }
}

TEST(CheckPlugin, ScriptedFailuresAfterTheScanAreNamedToo) {
    struct Case {
        const char* parameters;
        const char* failed_check;
    };
    // The two xml_text cases part neighbouring checks: "<FINGERPRINT" is an unfinished tag and
    // fails as XML, while "<OTHER/>" is well formed and gets as far as the root name check.
    const Case cases[] = {
        {"workorder_fails=1", "FAIL create work order"},
        {"fail_on=2", "FAIL completes on"},
        {"data_size_zero=1", "FAIL fingerprint data size"},
        {"copy_fails=1", "FAIL copy fingerprint data"},
        {"xml_text=<FINGERPRINT", "FAIL fingerprint data is XML"},
        {"xml_text=<OTHER/>", "FAIL root is FINGERPRINT or FINGERPRINTS: OTHER"},
    };
    for (const Case& c : cases) {
        // The single quotes keep the shell from taking the "<" and ">" of the xml_text cases as
        // redirections.
        HostRun run = run_wom_host("check-plugin --seconds 1 --parameters '" +
                                   std::string(c.parameters) + "' " + test_plugin_path("good"));
        EXPECT_EQ(run.status, 1) << c.parameters << "\n" << run.output;
        EXPECT_NE(run.output.find(c.failed_check), std::string::npos) << c.parameters << "\n"
                                                                      << run.output;
    }
}

TEST(CheckPlugin, AMissingFileOrOneThatIsNoLibrarySaysSoInWords) {
    TempDir dir("wom-host-check");
    HostRun missing = run_wom_host("check-plugin " + dir.file("zeltmissing.so"));
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_EQ(missing.output.rfind("FAIL file exists: missing\n", 0), 0u) << missing.output;

    for (const std::string& junk :
         {dir.write("zeltjunk.so", "not a library at all\n"), dir.write("zeltempty.so", "")}) {
        HostRun run = run_wom_host("check-plugin " + junk);
        EXPECT_EQ(run.status, 1) << junk << "\n" << run.output;
        const std::string failed_check = "FAIL library loads: ";
        const size_t failed = run.output.find(failed_check);
        ASSERT_NE(failed, std::string::npos) << run.output;
        // The loader's own words follow, without the path it would repeat.
        const std::string line = run.output.substr(failed, run.output.find('\n', failed) - failed);
        EXPECT_GT(line.size(), failed_check.size() + 5) << line;
        EXPECT_EQ(line.find(junk), std::string::npos) << line;
    }
}

TEST(CheckPlugin, AFileOutsideThePatternIsRefusedBeforeLoading) {
    HostRun run = run_wom_host("check-plugin /bin/true");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("FAIL file name matches zelt*.so: true"), std::string::npos)
        << run.output;
}

}  // namespace
