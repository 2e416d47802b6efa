// wom-host's command line as a person meets it: its version, what a line it cannot use gets
// back, and how a command that cannot go on ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "codes/code_names.h"
#include "host/support/host_test_support.h"
#include "host/support/run_fixture.h"
#include "support/command.h"
#include "support/plugin_paths.h"
#include "support/temp_dir.h"
#include "xml/xml_errors.h"

namespace {

TEST(Version, NamesWomHostAndTheModuleOrWhyTheModuleDidNotLoad) {
    HostRun loaded = run_wom_host("--version", std::string("WOM_MODULE=") + WOM_MODULE_LIBRARY);
    EXPECT_EQ(loaded.status, 0) << loaded.output;
    const std::vector<std::string> lines = lines_of(loaded.output);
    ASSERT_EQ(lines.size(), 2u) << loaded.output;
    EXPECT_EQ(lines[0].rfind("wom-host ", 0), 0u) << loaded.output;
    EXPECT_GT(lines[0].size(), std::string("wom-host ").size());
    EXPECT_EQ(lines[1].rfind("module /", 0), 0u) << loaded.output;
    EXPECT_NE(lines[1].find("libwomanager"), std::string::npos) << loaded.output;
    EXPECT_NE(lines[1].find(": tables version 1.0"), std::string::npos) << loaded.output;

    HostRun missing = run_wom_host("--version", "WOM_MODULE=/nonexistent/libwomanager.so");
    EXPECT_EQ(missing.status, 0) << missing.output;
    EXPECT_NE(missing.output.find("module: not loaded (cannot load the module "
                                  "/nonexistent/libwomanager.so: cannot open shared object "
                                  "file: No such file or directory)"),
              std::string::npos)
        << missing.output;
}

TEST(Usage, AnUnusableCommandLineGetsOneLineNamingTheHelp) {
    struct Case {
        const char* arguments;
        const char* said;  // what the one line holds
        const char* help;  // the help it points to
    };
    const Case cases[] = {
        {"", "A subcommand is required", "see wom-host --help"},
        {"bogus a b", "unknown command bogus (init, run or check-plugin)", "see wom-host --help"},
        {"run", "STATE is required", "see wom-host run --help"},
        {"run s.xml a.wav --wait -1", "--wait", "see wom-host run --help"},
        {"run s.xml a.wav --nonsense", "--nonsense", "see wom-host run --help"},
        {"check-plugin", "FILE is required", "see wom-host check-plugin --help"},
    };
    for (const Case& c : cases) {
        HostRun run = run_wom_host(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.output;
        const std::vector<std::string> lines = lines_of(run.output);
        ASSERT_EQ(lines.size(), 1u) << c.arguments << "\n" << run.output;
        EXPECT_EQ(lines[0].rfind("wom-host: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
        const std::string help = c.help;
        EXPECT_EQ(lines[0].compare(lines[0].size() - help.size(), help.size(), help), 0)
            << lines[0];
    }
}

TEST(Usage, AStateThatCannotBeUsedIsSaidInWordsWithItsCodeByName) {
    TempDir dir("wom-host-state");
    struct Case {
        const char* name;
        const char* text;  // the state file's bytes; null: no file
        std::string said;  // the line after "wom-host: cannot read the state PATH: "
    };
    const Case cases[] = {
        {"missing", nullptr, "it does not exist"},
        {"another root", "<OTHER/>", "it is not a host state file"},
        {"bad number", "<HOST_STATE><COUNTER VALUE=\"x\"/></HOST_STATE>",
         "it holds a malformed number"},
        {"same key twice", "<HOST_STATE><DISC KEY=\"d\"/><DISC KEY=\"d\"/></HOST_STATE>",
         "it holds two discs with the same key"},
        // A code with no sentence of its own reaches the user by name, then as hex.
        {"not XML", "not XML at all",
         std::string("it cannot be read: ") + code_text(kXmlMalformed).text},
        {"cut short", "<HOST_STATE>",
         std::string("it cannot be read: ") + code_text(kXmlTruncated).text},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "state-" + std::to_string(++made) + ".xml";
        const std::string state = c.text != nullptr ? dir.write(name, c.text) : dir.file(name);
        HostRun run = run_wom_host("run " + state + " track.wav");
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_EQ(run.output, "wom-host: cannot read the state " + state + ": " + c.said + "\n");
    }
}

// An exception that ends a command (here the buffer for a length of audio no vector can hold)
// is one line and a failed status, not std::terminate's abort.
TEST(Failure, AnExceptionEndingACommandIsOneLine) {
    HostRun run = run_wom_host("check-plugin --seconds 1e14 " + test_plugin_path("good"));
    EXPECT_EQ(run.status, 1) << run.output;
    const std::vector<std::string> lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 1u) << run.output;
    EXPECT_EQ(lines[0].rfind("wom-host: stopped: ", 0), 0u) << run.output;
}

// wom-host and its parts copied into a tree of the layout given, away from the build tree.
struct Layout {
    const char* name;
    std::string program;  // relative to the tree
    std::string module;
    std::string plugins;
};

TEST(Defaults, TheModuleAndPluginsAreFoundBesideTheProgramInEitherLayout) {
    const std::string libdir = WOM_TEST_INSTALL_LIBDIR;
    const Layout layouts[] = {
        {"installed", "bin/wom-host", libdir + "/libwomanager.so.1", libdir + "/zelt"},
        {"build tree", "tools/wom-host/wom-host", "src/module/libwomanager.so.1",
         "plugins/chromaprint"},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        TempDir tree("wom-host-layout");
        const std::string root = std::filesystem::canonical(tree.path()).string();
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{WOM_HOST_EXE, layout.program},
              {WOM_MODULE_LIBRARY, layout.module},
              {WOM_CHROMAPRINT_PLUGIN, layout.plugins + "/zeltchromaprint.so"}}) {
            std::filesystem::create_directories(
                std::filesystem::path(root + "/" + to).parent_path());
            std::filesystem::copy_file(from, root + "/" + to);
        }
        std::filesystem::permissions(root + "/" + layout.program,
                                     std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        const std::string program = root + "/" + layout.program;
        int status = 0;
        const std::string help =
            run_command("env -u WOM_MODULE -u WOM_PLUGINS " + program + " run --help", &status);
        EXPECT_EQ(status, 0) << help;
        EXPECT_NE(help.find("--plugins TEXT=" + root + "/" + layout.plugins), std::string::npos)
            << help;
        EXPECT_NE(help.find("--module TEXT=" + root + "/" + layout.module), std::string::npos)
            << help;
        EXPECT_EQ(help.find(WOM_BINARY_DIR), std::string::npos) << help;

        // And they are the ones used: the module loads from there.
        const std::string version =
            run_command("env -u WOM_MODULE " + program + " --version", &status);
        EXPECT_NE(version.find("module " + root + "/" + layout.module), std::string::npos)
            << version;
    }
}

}  // namespace
