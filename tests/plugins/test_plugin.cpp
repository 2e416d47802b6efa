// The test signature generator. One source for every variant; the compile definitions below
// make the variants the tests need (see CMakeLists.txt), the parameter text scripts each
// generator (zelt_test_plugin.h). Plain C++ over the SDK headers only, so it builds wherever a
// plug-in must.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/zelt_test_plugin.h"
#include "zelt/plugin.h"

#ifndef ZT_GENERATOR_NAME
// Has to be a string literal: generator_name hands the pointer to the caller, who may keep it
// after the call.
#define ZT_GENERATOR_NAME "TestGen"
#endif
#ifndef ZT_GENERATOR_VERSION
#define ZT_GENERATOR_VERSION "1.0"
#endif
#ifndef ZT_SIGGEN_TABLE_REVISION
// Reaches only the header of the "siggen" table; the "workorder" header keeps ZELT_TABLE_REVISION
// in every variant.
#define ZT_SIGGEN_TABLE_REVISION ZELT_TABLE_REVISION
#endif
#ifndef ZT_SIGGEN_REVISION
#define ZT_SIGGEN_REVISION ZELT_SIGGEN_REVISION
#endif
#ifndef ZT_WORKORDER_REVISION
#define ZT_WORKORDER_REVISION ZELT_WORKORDER_REVISION
#endif
#ifndef ZT_START_RESULT
#define ZT_START_RESULT 1
#endif
#ifndef ZT_FIRST_VALUE
#define ZT_FIRST_VALUE 11
#endif
#ifndef ZT_SECOND_VALUE
#define ZT_SECOND_VALUE 22
#endif
// Also: ZT_NO_QUERY_EXPORT (no ZELTModuleQueryInterface), ZT_NO_START (no ModuleStart),
// ZT_NO_WORKORDER_TABLE ("workorder" answers null), ZT_CREATE_FAILS (every create fails),
// ZT_NULL_SIGGEN_ENTRY=<entry> and ZT_NULL_WORKORDER_ENTRY=<entry> (that entry of the table is
// null, e.g. ZT_NULL_SIGGEN_ENTRY=ProcessAudio).

namespace {

constexpr uint32_t kFnvBasis = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 0x01000193u;
// Two failure codes are needed because 1 is a normal answer of ProcessAudio, meaning complete. The
// other generator and work-order calls return 0 on success and can use 1 for failure.
constexpr int32_t kPluginFailed = 1;
constexpr int32_t kProcessFailed = -1;

ZeltTestCounters g_counters;

// The defaults describe a well-behaved generator that takes all audio and completes on the end
// call. In complete_after, complete_bytes and fail_on, 0 means the rule is off.
struct Script {
    int32_t complete_after = 0;
    int64_t complete_bytes = 0;
    int32_t fail_on = 0;
    int32_t fail_value = -1;
    int32_t end = ZELT_PROCESS_COMPLETE;
    bool create_fails = false;
    bool workorder_fails = false;
    bool data_size_fails = false;
    bool data_size_zero = false;
    bool copy_fails = false;
    // Kept apart from xml, so that an empty text can be asked for: "xml_text=" gives an empty
    // fingerprint, not the default one.
    bool custom_xml = false;
    std::string xml;
};

// calls counts every ProcessAudio call that reached this generator, while bytes and sum cover only
// data it accepted. They can therefore stay behind bytes_seen in the counters.
struct Generator {
    Script script;
    int32_t calls = 0;
    int64_t bytes = 0;
    uint32_t sum = kFnvBasis;
    bool complete = false;
};

// The generator is not owned and the pointer is not followed by the calls below, so a work order
// can still be described or released after its generator has gone.
struct WorkOrder {
    Generator* generator;
};

// Handles this library made and has not freed, so a stale or foreign one is caught, not used.
std::vector<Generator*> g_generators;
// Separate lists keep the two kinds of handle apart: a live generator passed as a work order is
// not found. Nothing here takes a lock, so calls into the library must come one at a time.
std::vector<WorkOrder*> g_work_orders;

// Only takes the pointer off the list; deleting the object is left to the caller.
template <typename T>
bool forget(std::vector<T*>* live, const void* handle) {
    for (auto it = live->begin(); it != live->end(); ++it) {
        if (*it == handle) {
            // The erase invalidates the iterator, so the loop must not go on after it.
            live->erase(it);
            return true;
        }
    }
    return false;
}

// Compares addresses without reading through the handle, so a freed or foreign one can be looked
// up. A null handle gives null, as null is never put in a list.
template <typename T>
T* find(const std::vector<T*>& live, const void* handle) {
    for (T* known : live) {
        if (known == handle) {
            return known;
        }
    }
    return nullptr;
}

// The room must be ZELT_TEST_TEXT_ROOM bytes long; at most 255 characters are kept, plus the
// terminator. The "%s" keeps percent signs in the text from being read as a format. Null and ""
// look the same afterwards, hence the separate null flags.
void record(char* room, const char* text) {
    std::snprintf(room, ZELT_TEST_TEXT_ROOM, "%s", text != nullptr ? text : "");
}

// Folds only A to Z, whatever the locale. Neither argument may be null.
bool same_letters(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) {
            return false;
        }
        // Both strings end here, as x equals y. For "sigge" against "siggen" the terminator meets
        // 'n' and the check above has already returned false.
        if (x == '\0') {
            return true;
        }
    }
}

// Reads an optional minus and then digits up to the first other character: "12ab" gives 12, "-5"
// gives -5, "" and "+5" give 0. The number must fit in an int64_t.
int64_t number(const std::string& text) {
    int64_t value = 0;
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) {
        i = 1;
    }
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// Appends to bytes without clearing them first. Binary mode keeps line ends as they are in the
// file.
bool read_whole_file(const std::string& path, std::string* bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes->append(buffer, got);
    }
    // fread returns 0 both at the end and on an error, so the two are told apart here, while the
    // stream is still open.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// False when the script names a fingerprint file that cannot be read.
bool parse_script(const char* parameters, Script* script) {
    // No text is a valid script and leaves every default in place.
    if (parameters == nullptr) {
        return true;
    }
    const std::string text = parameters;
    size_t at = 0;
    // at may equal the size after a trailing ';'. Neither search finds anything then, and the loop
    // breaks.
    while (at <= text.size()) {
        const size_t equals = text.find('=', at);
        const size_t semicolon = text.find(';', at);
        // The next '=' belongs to a later word if a ';' comes before it. Without this test
        // "word;end=0" would be read as one key named "word;end".
        if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
            if (semicolon == std::string::npos) {
                break;
            }
            at = semicolon + 1;  // a word without a value
            continue;
        }
        const std::string key = text.substr(at, equals - at);
        if (key == "xml_text") {
            script->custom_xml = true;
            script->xml = text.substr(equals + 1);
            break;
        }
        // In "fail_on=3;end=0" the first '=' is at 7 and the ';' at 9, so the value is one
        // character, "3", and the scan goes on at 10. The last pair has no ';' and ends at the
        // size, 15; at then becomes 16 and the loop stops.
        const size_t end = semicolon == std::string::npos ? text.size() : semicolon;
        const std::string value = text.substr(equals + 1, end - equals - 1);
        if (key == "complete_after") {
            script->complete_after = static_cast<int32_t>(number(value));
        } else if (key == "complete_bytes") {
            script->complete_bytes = number(value);
        } else if (key == "fail_on") {
            script->fail_on = static_cast<int32_t>(number(value));
        } else if (key == "fail_value") {
            script->fail_value = static_cast<int32_t>(number(value));
        } else if (key == "end") {
            script->end = static_cast<int32_t>(number(value));
        } else if (key == "create_fails") {
            script->create_fails = number(value) != 0;
        } else if (key == "workorder_fails") {
            script->workorder_fails = number(value) != 0;
        } else if (key == "data_size_fails") {
            script->data_size_fails = number(value) != 0;
        } else if (key == "data_size_zero") {
            script->data_size_zero = number(value) != 0;
        } else if (key == "copy_fails") {
            script->copy_fails = number(value) != 0;
        } else if (key == "xml") {
            // A value without '@' is refused, which makes the create fail, unlike an unknown key,
            // which is skipped.
            if (value.empty() || value[0] != '@') {
                return false;
            }
            script->custom_xml = true;
            // Needed because the read appends: a second xml key, or one after earlier text, must
            // replace what is there.
            script->xml.clear();
            if (!read_whole_file(value.substr(1), &script->xml)) {
                return false;
            }
        }
        at = end + 1;
    }
    return true;
}

// The search resumes behind the inserted text, so a replacement that contains the word is not
// replaced again and the loop ends. The word must not be empty.
void replace_all(std::string* text, const std::string& word, const std::string& with) {
    for (size_t at = text->find(word); at != std::string::npos;
         at = text->find(word, at + with.size())) {
        text->replace(at, word.size(), with);
    }
}

// Built anew from the generator's present state on each call. DataSize and CopyData therefore
// agree only if no ProcessAudio call changes the generator between them.
std::string fingerprint_text(const Generator& generator) {
    char bytes[24];
    char sum[12];
    std::snprintf(bytes, sizeof bytes, "%lld", static_cast<long long>(generator.bytes));
    std::snprintf(sum, sizeof sum, "%08X", static_cast<unsigned>(generator.sum));
    if (generator.script.custom_xml) {
        std::string text = generator.script.xml;
        replace_all(&text, "{BYTES}", bytes);
        replace_all(&text, "{SUM}", sum);
        return text;
    }
    return std::string("<FINGERPRINT GENERATOR=\"") + ZT_GENERATOR_NAME + "\" VERSION=\"" +
           ZT_GENERATOR_VERSION + "\" BYTES=\"" + bytes + "\" SUM=\"" + sum + "\"/>";
}

// ---- "siggen" ----

[[maybe_unused]] int32_t ZELT_CALL module_start(int32_t) {
    // Counted before the result is given, so a start that reports 0 is counted too.
    ++g_counters.module_starts;
    return ZT_START_RESULT;
}

// Only counts; generators and work orders still live stay in their lists.
int32_t ZELT_CALL module_stop() {
    ++g_counters.module_stops;
    return 1;
}

// The arguments are recorded before any check, so a failed create can be inspected as well. The
// caller's handle is set to null before anything can fail and is filled only on success.
int32_t ZELT_CALL create_generator(int32_t channels, int32_t sample_rate, int32_t bits_per_sample,
                                   const char* parameters, SigGenHandle* generator, int32_t) {
    g_counters.last_channels = channels;
    g_counters.last_sample_rate = sample_rate;
    g_counters.last_bits_per_sample = bits_per_sample;
    g_counters.last_parameters_null = parameters == nullptr ? 1 : 0;
    record(g_counters.last_parameters, parameters);
    if (generator == nullptr) {
        ++g_counters.create_failures;
        return kPluginFailed;
    }
    *generator = nullptr;
    // An exception, such as one from a failed allocation, must not cross the C interface, so it
    // becomes a failure code.
    try {
        Script script;
        bool made = parse_script(parameters, &script) && !script.create_fails;
#ifdef ZT_CREATE_FAILS
        // The text has been parsed by now, so this variant still reads a fingerprint file named in
        // it.
        made = false;
#endif
        if (!made) {
            ++g_counters.create_failures;
            return kPluginFailed;
        }
        auto* fresh = new Generator{std::move(script)};
        g_generators.push_back(fresh);
        *generator = fresh;
        ++g_counters.generators_created;
        return 0;
    } catch (...) {
        ++g_counters.create_failures;
        return kPluginFailed;
    }
}

// A null handle is a successful no-op that counts nothing. A real release clears the caller's
// variable, so repeating it through that variable is harmless, while a kept copy of the handle is
// counted as a bad one.
int32_t ZELT_CALL release_generator(SigGenHandle* generator, int32_t) {
    if (generator == nullptr || *generator == nullptr) {
        return 0;
    }
    Generator* known = find(g_generators, *generator);
    if (known == nullptr) {
        ++g_counters.bad_handle_calls;
        return kPluginFailed;
    }
    // Taken off the list before the delete, so the list never holds a freed pointer.
    forget(&g_generators, known);
    delete known;
    *generator = nullptr;
    ++g_counters.generators_released;
    return 0;
}

const char* ZELT_CALL generator_name() {
    return ZT_GENERATOR_NAME;
}

const char* ZELT_CALL generator_version() {
    return ZT_GENERATOR_VERSION;
}

int32_t ZELT_CALL process_audio(SigGenHandle handle, const void* data, int32_t size, int32_t) {
    ++g_counters.process_calls;
    Generator* generator = find(g_generators, handle);
    if (generator == nullptr) {
        ++g_counters.bad_handle_calls;
        return kProcessFailed;
    }
    // Counted ahead of the checks below, so end calls and calls with a negative size use up a
    // number for fail_on and complete_after.
    ++generator->calls;
    if (size < 0) {
        return kProcessFailed;
    }
    const bool end = data == nullptr || size == 0;
    if (!end) {
        // Stands before the complete and fail_on checks, so data that the generator then ignores
        // or refuses is still counted as delivered.
        g_counters.bytes_seen += size;
    }
    // Goes first among the scripted answers: a fail_on number reached after completion has no
    // effect.
    if (generator->complete) {
        return ZELT_PROCESS_COMPLETE;
    }
    const Script& script = generator->script;
    // The equality makes this a single failure. With fail_on=2 the second buffer is left out of
    // the sum, and the third is hashed as usual.
    if (script.fail_on != 0 && generator->calls == script.fail_on) {
        return script.fail_value;
    }
    if (end) {
        // With an end value other than complete, the generator stays open and would hash data from
        // a later call.
        generator->complete = script.end == ZELT_PROCESS_COMPLETE;
        return script.end;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int32_t i = 0; i < size; ++i) {
        // XOR first, then multiply, with the product wrapping at 32 bits. Unsigned bytes keep
        // values from 0x80 up from being sign-extended. The single byte 0x61 gives E40C292C.
        generator->sum = (generator->sum ^ bytes[i]) * kFnvPrime;
    }
    generator->bytes += size;
    // The whole buffer is taken before the limits are tested: with complete_bytes=1000 and calls
    // of 600 bytes, the second call completes at 1200. The >= on calls matters when the exact call
    // returned earlier: with complete_after=2;fail_on=2 the third call completes.
    if ((script.complete_after != 0 && generator->calls >= script.complete_after) ||
        (script.complete_bytes != 0 && generator->bytes >= script.complete_bytes)) {
        generator->complete = true;
        return ZELT_PROCESS_COMPLETE;
    }
    return ZELT_PROCESS_MORE;
}

// Gives the length without a terminator. It can be asked before completion and then describes the
// bytes taken so far.
int32_t ZELT_CALL data_size(SigGenHandle handle, uint32_t* size, int32_t) {
    ++g_counters.data_size_calls;
    Generator* generator = find(g_generators, handle);
    if (generator == nullptr) {
        ++g_counters.bad_handle_calls;
        return kPluginFailed;
    }
    if (size == nullptr || generator->script.data_size_fails) {
        return kPluginFailed;
    }
    try {
        *size = generator->script.data_size_zero
                    ? 0
                    : static_cast<uint32_t>(fingerprint_text(*generator).size());
        return 0;
    } catch (...) {
        return kPluginFailed;
    }
}

int32_t ZELT_CALL copy_data(SigGenHandle handle, void* buffer, uint32_t size, int32_t) {
    ++g_counters.copy_data_calls;
    Generator* generator = find(g_generators, handle);
    if (generator == nullptr) {
        ++g_counters.bad_handle_calls;
        return kPluginFailed;
    }
    if (buffer == nullptr || generator->script.copy_fails) {
        return kPluginFailed;
    }
    try {
        const std::string text = fingerprint_text(*generator);
        // Copies the smaller of the two lengths and adds no terminator. A short buffer gets the
        // start of the text and the call still returns 0; in a longer one the rest is left
        // untouched.
        std::memcpy(buffer, text.data(), text.size() < size ? text.size() : size);
        return 0;
    } catch (...) {
        return kPluginFailed;
    }
}

// ---- "workorder" ----

int32_t ZELT_CALL first_value() {
    return ZT_FIRST_VALUE;
}

int32_t ZELT_CALL second_value() {
    return ZT_SECOND_VALUE;
}

// The generator has to be live but need not be complete. Failures here do not add to
// create_failures, which belongs to CreateGenerator.
int32_t ZELT_CALL create_work_order(PluginWorkOrderHandle* work_order, SigGenHandle handle) {
    if (work_order == nullptr) {
        return kPluginFailed;
    }
    *work_order = nullptr;
    Generator* generator = find(g_generators, handle);
    if (generator == nullptr) {
        ++g_counters.bad_handle_calls;
        return kPluginFailed;
    }
    if (generator->script.workorder_fails) {
        return kPluginFailed;
    }
    try {
        auto* fresh = new WorkOrder{generator};
        g_work_orders.push_back(fresh);
        *work_order = fresh;
        ++g_counters.work_orders_created;
        return 0;
    } catch (...) {
        return kPluginFailed;
    }
}

// The handle comes by value, so the caller's copy is not cleared. Unlike in release_generator, a
// null handle counts as a bad one.
int32_t ZELT_CALL release_work_order(PluginWorkOrderHandle handle) {
    WorkOrder* known = find(g_work_orders, handle);
    if (known == nullptr) {
        ++g_counters.bad_handle_calls;
        return kPluginFailed;
    }
    forget(&g_work_orders, known);
    delete known;
    ++g_counters.work_orders_released;
    return 0;
}

int32_t ZELT_CALL describe_work_order(PluginWorkOrderHandle handle, const char* name,
                                      const char* version, const char* work_order_id,
                                      const char* parameters) {
    ++g_counters.describe_calls;
    // Both arrays must keep this order, as the index also picks the flag in last_describe_null.
    const char* texts[4] = {name, version, work_order_id, parameters};
    char* rooms[4] = {g_counters.last_describe_name, g_counters.last_describe_version,
                      g_counters.last_describe_work_order_id, g_counters.last_describe_parameters};
    for (int i = 0; i < 4; ++i) {
        g_counters.last_describe_null[i] = texts[i] == nullptr ? 1 : 0;
        record(rooms[i], texts[i]);
    }
    // Checked after recording, so the texts of a call with a bad handle can still be seen.
    if (find(g_work_orders, handle) == nullptr) {
        ++g_counters.bad_handle_calls;
        return kPluginFailed;
    }
    return 0;
}

#ifdef ZT_NO_START
// Both tables use kStart, so ZT_NO_START empties the entry in each of them.
constexpr ZeltModuleStartFn kStart = nullptr;
#else
constexpr ZeltModuleStartFn kStart = module_start;
#endif

// The "siggen" table as the variant has it.
SigGenInterface siggen_table() {
    // The values are matched by position, so their order must follow the SDK struct, including the
    // null between release_generator and generator_name.
    SigGenInterface table = {
        {nullptr, "siggenModuleID", ZT_SIGGEN_TABLE_REVISION, ZELT_TABLE_VERSION, 0, kStart,
         module_stop},
        ZT_SIGGEN_REVISION,
        0,
        0,
        create_generator,
        release_generator,
        nullptr,
        generator_name,
        generator_version,
        process_audio,
        data_size,
        copy_data,
    };
#ifdef ZT_NULL_SIGGEN_ENTRY
    // The macro expands to a member name, so a name that the table lacks stops the build.
    table.ZT_NULL_SIGGEN_ENTRY = nullptr;
#endif
    return table;
}

// The "workorder" table as the variant has it.
PluginWorkOrderInterface workorder_table() {
    PluginWorkOrderInterface table = {
        {nullptr, "workorderModuleID", ZELT_TABLE_REVISION, ZELT_TABLE_VERSION, 0, kStart,
         module_stop},
        ZT_WORKORDER_REVISION,
        0,
        0,
        first_value,
        second_value,
        create_work_order,
        release_work_order,
        describe_work_order,
    };
#ifdef ZT_NULL_WORKORDER_ENTRY
    table.ZT_NULL_WORKORDER_ENTRY = nullptr;
#endif
    return table;
}

// Not const: the manager keeps the library handle in the "siggen" table's first field.
SigGenInterface g_siggen = siggen_table();
// Nothing refers to this table when ZT_NO_WORKORDER_TABLE is set, hence the attribute.
[[maybe_unused]] PluginWorkOrderInterface g_workorder = workorder_table();

[[maybe_unused]] ModuleInterfaceHeader* query(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    if (same_letters(name, ZELT_SIGGEN_INTERFACE)) {
        // The header is the first member, so its address is also that of the whole table, and a
        // caller can convert the pointer back to reach the entries. It stays valid only while the
        // library is loaded.
        return &g_siggen.header;
    }
#ifndef ZT_NO_WORKORDER_TABLE
    if (same_letters(name, ZELT_WORKORDER_INTERFACE)) {
        return &g_workorder.header;
    }
#endif
    return nullptr;
}

}  // namespace

#ifndef ZT_NO_QUERY_EXPORT
// C linkage keeps the exported name unmangled, so that a loader can look it up as plain text.
extern "C" ZELT_EXPORT ModuleInterfaceHeader* ZELT_CALL ZELTModuleQueryInterface(const char* name) {
    return query(name);
}
#endif

// Outside the condition above, so even a variant without the query function can be observed. The
// pointer is to the live counters, not to a snapshot.
extern "C" ZELT_EXPORT ZeltTestCounters* ZELT_CALL zelt_test_counters() {
    return &g_counters;
}
