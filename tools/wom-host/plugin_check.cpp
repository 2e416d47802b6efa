/*
 * Takes a plug-in library through a fixed sequence of checks and records each one in a
 * PluginReport, ending at the first failure. scan_checks loads the library and fills Tables,
 * open_checks calls ModuleStart, and generator_checks feeds one generator and reads back its
 * fingerprint. Each stage relies on pointers the stage before it has checked, so their order
 * cannot change. The table pointers come from the library, so LoadedLibrary must outlive their
 * use; the report holds its own copies of the strings and may outlive both.
 */
#include "plugin_check.h"

#include <cmath>
#include <filesystem>
#include <initializer_list>

#include "loader_reason.h"
#include "platform/os/dirsearch.h"
#include "platform/os/dynlib.h"
#include "platform/text.h"
#include "xml/xml_parse.h"
#include "xml/xml_tree_holder.h"
#include "zelt/plugin.h"

namespace {

constexpr char16_t kPluginPattern[] = u"zelt*.so";
// 4096 bytes are 1024 frames of two 16-bit samples, so no piece splits a frame; another size
// should stay a multiple of 4.
constexpr int32_t kFeedBytes = 4096;

// Appends the checks to a report it does not own, in the order they are made. PluginReport looks
// only at the last check to tell success from failure, so a check recorded after a failed one
// would hide the failure.
class Checks {
  public:
    explicit Checks(PluginReport* report) : report_(report) {}
    // Records the check; false when it failed, and the caller stops there.
    bool Expect(const std::string& name, bool passed, const std::string& detail = {}) {
        report_->checks.push_back(PluginCheck{name, passed, detail});
        return passed;
    }

  private:
    PluginReport* report_;
};

// The library loaded for the length of one check run, once its name has passed.
class LoadedLibrary {
  public:
    LoadedLibrary() = default;
    // Meant for one call per object, since a second would overwrite the handle without unloading
    // the first library. A path that cannot be converted to wide text counts as a failed load.
    bool Load(const std::string& path) {
        char16_t* wide = text_utf8_to_wide(path.c_str());
        library_ = wide != nullptr ? os_library_load(wide) : nullptr;
        text_free(&wide);
        if (library_ == nullptr) {
            load_error_ = loader_reason(path);
        }
        return library_ != nullptr;
    }
    ~LoadedLibrary() {
        if (library_ != nullptr) {
            // The check is over either way; a refused unload leaves nothing to do.
            (void)os_library_unload(library_);
        }
    }
    // A copy would unload the same handle a second time.
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    OsLibrary get() const { return library_; }
    const std::string& load_error() const { return load_error_; }

  private:
    OsLibrary library_ = nullptr;
    std::string load_error_;
};

// 64 bits hold both the signed results and the unsigned data size unchanged.
std::string number(int64_t value) {
    return std::to_string(value);
}

// Borrowed from the loaded library and null until scan_checks fills them in; neither may be used
// after the unload.
struct Tables {
    const SigGenInterface* siggen = nullptr;
    const PluginWorkOrderInterface* workorder = nullptr;
};

// One entry of a table, by the name its check line gives it.
struct Entry {
    const char* name;
    bool present;
};

// The manager refuses a table with any of the entries it calls left null, so the check does
// too, one line per entry, and nothing below calls an entry that is not there.
bool entry_checks(const char* table, std::initializer_list<Entry> entries, Checks* checks) {
    // A check line reads, for example, "siggen" CreateGenerator is there. The first null entry
    // ends the list, so the report names that one alone.
    for (const Entry& entry : entries) {
        if (!checks->Expect(std::string("\"") + table + "\" " + entry.name + " is there",
                            entry.present)) {
            return false;
        }
    }
    return true;
}

// ModuleStart sits in the table's header and is not among these; open_checks looks at it.
bool siggen_entry_checks(const SigGenInterface& siggen, Checks* checks) {
    return entry_checks("siggen",
                        {{"CreateGenerator", siggen.CreateGenerator != nullptr},
                         {"ReleaseGenerator", siggen.ReleaseGenerator != nullptr},
                         {"GeneratorName", siggen.GeneratorName != nullptr},
                         {"GeneratorVersion", siggen.GeneratorVersion != nullptr},
                         {"ProcessAudio", siggen.ProcessAudio != nullptr},
                         {"DataSize", siggen.DataSize != nullptr},
                         {"CopyData", siggen.CopyData != nullptr}},
                        checks);
}

// FirstValue and SecondValue are only checked for presence; the later stages call the other three.
bool workorder_entry_checks(const PluginWorkOrderInterface& workorder, Checks* checks) {
    return entry_checks("workorder",
                        {{"FirstValue", workorder.FirstValue != nullptr},
                         {"SecondValue", workorder.SecondValue != nullptr},
                         {"CreateWorkOrder", workorder.CreateWorkOrder != nullptr},
                         {"ReleaseWorkOrder", workorder.ReleaseWorkOrder != nullptr},
                         {"DescribeWorkOrder", workorder.DescribeWorkOrder != nullptr}},
                        checks);
}

// Fills tables, and the report's generator name and version, as it goes. After false the tables
// may be half filled, with siggen set and workorder still null, so only true allows the next
// stage.
bool scan_checks(const std::string& path, LoadedLibrary* loaded, Checks* checks, Tables* tables,
                 PluginReport* report) {
    std::error_code failed;
    const bool exists = std::filesystem::exists(path, failed);
    // failed is set when the path could not be examined at all, for instance for lack of
    // permission; a file that is simply absent leaves it clear.
    const std::string absent = failed ? failed.message() : "missing";
    if (!checks->Expect("file exists", exists, exists ? "" : absent)) {
        return false;
    }
    std::u16string file;
    for (char c : std::filesystem::path(path).filename().string()) {
        // Each byte becomes one UTF-16 unit without decoding UTF-8, which is enough to compare
        // with an ASCII pattern. The step through unsigned char keeps byte 0xC3 at 0x00C3, where a
        // signed char would turn it into 0xFFC3.
        file += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    if (!checks->Expect("file name matches zelt*.so", os_name_matches(file.c_str(), kPluginPattern),
                        std::filesystem::path(path).filename().string())) {
        return false;
    }
    // Loading already runs the library's static initialisers, so a file with the wrong name has to
    // be turned away before this line.
    const bool loads = loaded->Load(path);
    if (!checks->Expect("library loads", loads, loads ? "" : loaded->load_error())) {
        return false;
    }
    const LoadedLibrary& library = *loaded;
    auto query = reinterpret_cast<ZeltModuleQueryInterfaceFn>(
        os_library_symbol(library.get(), ZELT_QUERY_INTERFACE_EXPORT));
    if (!checks->Expect("exports " ZELT_QUERY_INTERFACE_EXPORT, query != nullptr)) {
        return false;
    }
    tables->siggen = reinterpret_cast<const SigGenInterface*>(query(ZELT_SIGGEN_INTERFACE));
    // The order of this chain matters. || stops at the first failure, so the table is read only
    // once it is known not to be null, and its entries are examined only when both revisions are
    // the ones this host was built for.
    if (!checks->Expect("answers \"siggen\"", tables->siggen != nullptr) ||
        !checks->Expect("\"siggen\" table revision 1",
                        tables->siggen->header.table_revision == ZELT_TABLE_REVISION,
                        number(tables->siggen->header.table_revision)) ||
        !checks->Expect("\"siggen\" interface revision 1",
                        tables->siggen->interface_revision == ZELT_SIGGEN_REVISION,
                        number(tables->siggen->interface_revision)) ||
        !siggen_entry_checks(*tables->siggen, checks)) {
        return false;
    }
    // The same chain as for siggen. It is reached only when siggen passed, so a plug-in that
    // answers neither table is reported for siggen.
    tables->workorder =
        reinterpret_cast<const PluginWorkOrderInterface*>(query(ZELT_WORKORDER_INTERFACE));
    if (!checks->Expect("answers \"workorder\"", tables->workorder != nullptr) ||
        !checks->Expect("\"workorder\" table revision 1",
                        tables->workorder->header.table_revision == ZELT_TABLE_REVISION,
                        number(tables->workorder->header.table_revision)) ||
        !checks->Expect("\"workorder\" interface revision 2",
                        tables->workorder->interface_revision == ZELT_WORKORDER_REVISION,
                        number(tables->workorder->interface_revision)) ||
        !workorder_entry_checks(*tables->workorder, checks)) {
        return false;
    }
    const SigGenInterface& siggen = *tables->siggen;
    const char* name = siggen.GeneratorName();
    const char* version = siggen.GeneratorVersion();
    // Copied into strings, so they remain readable after the unload; null becomes empty and fails
    // the check below.
    report->generator_name = name != nullptr ? name : "";
    report->generator_version = version != nullptr ? version : "";
    return checks->Expect("generator name", !report->generator_name.empty(),
                          report->generator_name) &&
           checks->Expect("generator version", !report->generator_version.empty(),
                          report->generator_version);
}

// Calls into the tables without a null test, so scan_checks must have returned true. Nonzero means
// success here, unlike the create and data calls further down, where 0 does.
bool open_checks(const Tables& tables, Checks* checks) {
    ZeltModuleStartFn start = tables.siggen->header.ModuleStart;
    return checks->Expect("ModuleStart is there", start != nullptr) &&
           checks->Expect("ModuleStart(0) is nonzero", start(0) != 0);
}

bool generator_checks(const Tables& tables, const std::string& parameters, double seconds,
                      Checks* checks, PluginReport* report) {
    const SigGenInterface& siggen = *tables.siggen;
    const PluginWorkOrderInterface& workorder = *tables.workorder;
    // Released on every way out, an exception from the audio's buffer included: the plug-in's
    // objects are its own memory, which nothing else would give back.
    struct Held {
        // Releases the work order before the generator it was made for. A handle that was filled
        // in although its create call reported a failure is released too. The caller's
        // LoadedLibrary is still loaded when this runs.
        const SigGenInterface& siggen;
        const PluginWorkOrderInterface& workorder;
        SigGenHandle generator = nullptr;
        PluginWorkOrderHandle order = nullptr;
        ~Held() {
            if (order != nullptr) {
                (void)workorder.ReleaseWorkOrder(order);  // nothing to do about a failed release
            }
            if (generator != nullptr) {
                (void)siggen.ReleaseGenerator(&generator, 0);
            }
        }
    } held{siggen, workorder};
    // References into held, so a handle is under its care from the moment the plug-in writes it.
    SigGenHandle& generator = held.generator;
    int32_t created = siggen.CreateGenerator(
        2, 44100, 16, parameters.empty() ? nullptr : parameters.c_str(), &generator, 0);
    if (!checks->Expect("create generator (2 channels, 44100 Hz, 16 bits)",
                        created == 0 && generator != nullptr, "result " + number(created))) {
        return false;
    }
    PluginWorkOrderHandle& order = held.order;
    int32_t ordered = workorder.CreateWorkOrder(&order, generator);
    bool ok = checks->Expect("create work order", ordered == 0, "result " + number(ordered));
    if (ok) {
        (void)workorder.DescribeWorkOrder(order, report->generator_name.c_str(),
                                          report->generator_version.c_str(), "check-plugin",
                                          parameters.c_str());  // its result is not looked at
        std::vector<int16_t> audio = generated_audio(seconds);
        const auto* bytes = reinterpret_cast<const uint8_t*>(audio.data());
        const int64_t total = static_cast<int64_t>(audio.size() * sizeof(int16_t));
        int32_t result = ZELT_PROCESS_MORE;
        int64_t fed = 0;
        // One second of audio is 44,100 frames or 176,400 bytes: 43 full pieces and a last one of
        // 272 bytes. fed also counts the piece on which the generator stopped asking for more.
        while (result == ZELT_PROCESS_MORE && fed < total) {
            int32_t size = static_cast<int32_t>(std::min<int64_t>(kFeedBytes, total - fed));
            result = siggen.ProcessAudio(generator, bytes + fed, size, 0);
            fed += size;
        }
        // Skipped when the generator has already completed or failed. The end is given once; if
        // the plug-in still asks for more after it, the check below fails.
        if (result == ZELT_PROCESS_MORE) {
            result = siggen.ProcessAudio(generator, nullptr, 0, 0);  // the end of the track
        }
        ok = checks->Expect("completes on " + number(fed) + " bytes and the end of the track",
                            result == ZELT_PROCESS_COMPLETE, "result " + number(result));
        uint32_t size = 0;
        // DataSize is asked only of a generator that completed. From here on each Expect stands
        // behind ok &&, so nothing is recorded after a failed check.
        const bool sized = ok && siggen.DataSize(generator, &size, 0) == 0;
        ok = ok &&
             checks->Expect("fingerprint data size", sized && size > 0, number(size) + " bytes");
        if (ok) {
            std::string xml(size, '\0');
            ok = checks->Expect("copy fingerprint data",
                                siggen.CopyData(generator, xml.data(), size, 0) == 0);
            XmlTree tree;
            ok = ok && checks->Expect("fingerprint data is XML",
                                      uXMLParseBuf(xml.data(), size, tree.out()) == 0 && tree);
            // tree is still empty when the copy failed, because the parse was then skipped, so the
            // name is read only from a tree that exists.
            const char* root = tree ? uXMLGetName(tree.get()) : nullptr;
            ok = ok && checks->Expect("root is FINGERPRINT or FINGERPRINTS",
                                      root != nullptr && (std::string(root) == "FINGERPRINT" ||
                                                          std::string(root) == "FINGERPRINTS"),
                                      root != nullptr ? root : "");
            if (ok) {
                report->fingerprint_xml = xml;
            }
        }
    }
    return ok;
}

}  // namespace

std::vector<int16_t> generated_audio(double seconds) {
    // A slow walk over a pentatonic scale, two voices and a little noise-free vibrato: enough
    // structure for a fingerprint to have something to hold on to.
    static constexpr double kNotes[] = {261.63, 293.66, 329.63, 392.00, 440.00, 523.25};
    // Rounded down to whole frames: 0.5 seconds gives 22,050 frames and 44,100 samples. A negative
    // length would turn into a huge size in the next line.
    const int64_t frames = static_cast<int64_t>(seconds * 44100);
    std::vector<int16_t> audio(static_cast<size_t>(frames) * 2);
    for (int64_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / 44100;
        // The step advances every 22,050 frames, half a second, and the notes repeat after six
        // steps.
        int64_t step = i / 22050;
        double low = kNotes[step % 6] / 2;
        // 7 leaves 1 when divided by 6, so the high voice runs three notes ahead of the low one:
        // step 0 takes note 3 (392.00), step 1 note 4 (440.00).
        double high = kNotes[(step * 7 + 3) % 6];
        double left = 0.45 * std::sin(2 * M_PI * low * t) + 0.25 * std::sin(2 * M_PI * high * t);
        // The low voice is 0.3% sharp and the high one shifted by half a radian, so the two
        // channels differ.
        double right = 0.35 * std::sin(2 * M_PI * low * t * 1.003) +
                       0.30 * std::sin(2 * M_PI * high * t + 0.5);
        // The left weights add up to 0.70 and the right ones to 0.65, so after the factor 0.8 no
        // sample exceeds about 18,350 and the cast to 16 bits cannot overflow.
        audio[static_cast<size_t>(2 * i)] = static_cast<int16_t>(left * 32767 * 0.8);
        audio[static_cast<size_t>(2 * i + 1)] = static_cast<int16_t>(right * 32767 * 0.8);
    }
    return audio;
}

std::string PluginReport::failure() const {
    if (checks.empty() || passed()) {
        return {};
    }
    // The failed check is the last one because every stage stops there.
    const PluginCheck& failed = checks.back();
    return "it failed the check \"" + failed.name + "\"" +
           (failed.detail.empty() ? "" : " (" + failed.detail + ")");
}

PluginReport probe_plugin(const std::string& path) {
    PluginReport report;
    Checks checks(&report);
    LoadedLibrary library;
    Tables tables;
    scan_checks(path, &library, &checks, &tables, &report);  // the report says how far it got
    return report;
}

PluginReport check_plugin(const std::string& path, const std::string& parameters, double seconds) {
    PluginReport report;
    Checks checks(&report);
    LoadedLibrary library;
    Tables tables;
    // open_checks and generator_checks run only when the stage before them returned true;
    // otherwise the report ends at the failed check.
    if (scan_checks(path, &library, &checks, &tables, &report) && open_checks(tables, &checks)) {
        generator_checks(tables, parameters, seconds, &checks, &report);
    }
    return report;
}
