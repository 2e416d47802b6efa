// The plug-in's boundary: the query function and the two tables. Nothing may unwind into the
// manager: an entry whose code can throw catches it and answers ZELT_RESULT_FAILED instead.
#include <chromaprint.h>

#include <cstring>
#include <memory>
#include <new>

#include "generator.h"
#include "parameters.h"
#include "plugin_work_order.h"
#include "zelt/module.h"
#include "zelt/plugin.h"

namespace {

constexpr char kTableIdName[] = "chromaprintModuleID";
constexpr char kGeneratorName[] = "chromaprint";

ChromaprintGenerator* generator_of(SigGenHandle handle) {
    return static_cast<ChromaprintGenerator*>(handle);
}

// Interface names are matched without regard to case, like the module's own.
bool same_name(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) {
            return false;
        }
        if (x == '\0') {
            return true;
        }
    }
}

}  // namespace

extern "C" {

static int32_t ZELT_CALL ModuleStart(int32_t) {
    return 1;
}

static int32_t ZELT_CALL ModuleStop(void) {
    return 1;
}

static int32_t ZELT_CALL CreateGenerator(int32_t channels, int32_t sample_rate,
                                         int32_t bits_per_sample, const char* parameters,
                                         SigGenHandle* generator, int32_t) {
    if (generator == nullptr) {
        return ZELT_RESULT_FAILED;
    }
    *generator = nullptr;
    if (channels != kFeedChannels || sample_rate != kFeedSampleRate ||
        bits_per_sample != kFeedBitsPerSample) {
        return ZELT_RESULT_FAILED;
    }
    try {
        GeneratorParameters parsed;
        if (parse_generator_parameters(parameters, &parsed) != kParametersOk) {
            return ZELT_RESULT_FAILED;
        }
        std::unique_ptr<ChromaprintGenerator> made = ChromaprintGenerator::Create(parsed);
        if (!made) {
            return ZELT_RESULT_FAILED;
        }
        *generator = made.release();
        return ZELT_RESULT_OK;
    } catch (...) {
        return ZELT_RESULT_FAILED;
    }
}

static int32_t ZELT_CALL ReleaseGenerator(SigGenHandle* generator, int32_t) {
    if (generator == nullptr) {
        return ZELT_RESULT_FAILED;
    }
    delete generator_of(*generator);
    *generator = nullptr;
    return ZELT_RESULT_OK;
}

static const char* ZELT_CALL GeneratorName(void) {
    return kGeneratorName;
}

// The library's version: fingerprints of another version need not agree, so a replaced
// library must not pass for the one the manager recorded.
static const char* ZELT_CALL GeneratorVersion(void) {
    const char* version = chromaprint_get_version();
    return version != nullptr ? version : "";
}

static int32_t ZELT_CALL ProcessAudio(SigGenHandle generator, const void* data, int32_t size,
                                      int32_t) {
    if (generator == nullptr) {
        return ZELT_RESULT_FAILED;
    }
    // Process catches inside (it is noexcept), since a throw there must also fail the
    // generator for good.
    return generator_of(generator)->Process(data, size);
}

static int32_t ZELT_CALL DataSize(SigGenHandle generator, uint32_t* size, int32_t) {
    if (generator == nullptr || size == nullptr || !generator_of(generator)->complete()) {
        return ZELT_RESULT_FAILED;
    }
    *size = static_cast<uint32_t>(generator_of(generator)->xml().size());
    return ZELT_RESULT_OK;
}

// A buffer too small for the whole text gets nothing: a cut fingerprint is not one.
static int32_t ZELT_CALL CopyData(SigGenHandle generator, void* buffer, uint32_t size, int32_t) {
    if (generator == nullptr || buffer == nullptr || !generator_of(generator)->complete()) {
        return ZELT_RESULT_FAILED;
    }
    const std::string& xml = generator_of(generator)->xml();
    if (size < xml.size()) {
        return ZELT_RESULT_FAILED;
    }
    std::memcpy(buffer, xml.data(), xml.size());
    return ZELT_RESULT_OK;
}

// The two values the manager records: the fingerprint algorithm and the default length in
// seconds, what a reader of its records needs to know what these fingerprints are.
static int32_t ZELT_CALL FirstValue(void) {
    return generator_algorithm();
}

static int32_t ZELT_CALL SecondValue(void) {
    return kDefaultLengthSeconds;
}

static int32_t ZELT_CALL CreateWorkOrder(PluginWorkOrderHandle* work_order,
                                         SigGenHandle generator) {
    if (work_order == nullptr || generator == nullptr) {
        return ZELT_RESULT_FAILED;
    }
    PluginWorkOrder* made = new (std::nothrow) PluginWorkOrder;
    if (made == nullptr) {
        return ZELT_RESULT_FAILED;
    }
    made->generator = generator;
    *work_order = made;
    return ZELT_RESULT_OK;
}

static int32_t ZELT_CALL ReleaseWorkOrder(PluginWorkOrderHandle work_order) {
    if (work_order == nullptr) {
        return ZELT_RESULT_FAILED;
    }
    delete static_cast<PluginWorkOrder*>(work_order);
    return ZELT_RESULT_OK;
}

static int32_t ZELT_CALL DescribeWorkOrder(PluginWorkOrderHandle work_order,
                                           const char* generator_name,
                                           const char* generator_version, const char* work_order_id,
                                           const char* parameters) {
    if (work_order == nullptr) {
        return ZELT_RESULT_FAILED;
    }
    try {
        describe_work_order(static_cast<PluginWorkOrder*>(work_order), generator_name,
                            generator_version, work_order_id, parameters);
        return ZELT_RESULT_OK;
    } catch (...) {
        return ZELT_RESULT_FAILED;
    }
}

}  // extern "C"

namespace {

// Written once here and never again: the manager keeps a library handle in the "siggen"
// table's first field while a work order holds the library, and a later query from a second
// work order must not wipe the handle the first one unloads through.
ModuleInterfaceHeader g_base_table = {
    nullptr, kTableIdName, ZELT_TABLE_REVISION, ZELT_TABLE_VERSION, 0, ModuleStart, ModuleStop};

SigGenInterface g_siggen_table = {
    {nullptr, kTableIdName, ZELT_TABLE_REVISION, ZELT_TABLE_VERSION, 0, ModuleStart, ModuleStop},
    ZELT_SIGGEN_REVISION,
    0,
    0,
    CreateGenerator,
    ReleaseGenerator,
    nullptr,
    GeneratorName,
    GeneratorVersion,
    ProcessAudio,
    DataSize,
    CopyData};

PluginWorkOrderInterface g_workorder_table = {
    {nullptr, kTableIdName, ZELT_TABLE_REVISION, ZELT_TABLE_VERSION, 0, ModuleStart, ModuleStop},
    ZELT_WORKORDER_REVISION,
    0,
    0,
    FirstValue,
    SecondValue,
    CreateWorkOrder,
    ReleaseWorkOrder,
    DescribeWorkOrder};

}  // namespace

ModuleInterfaceHeader* ZELT_CALL ZELTModuleQueryInterface(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    if (same_name(name, ZELT_BASE_INTERFACE)) {
        return &g_base_table;
    }
    if (same_name(name, ZELT_SIGGEN_INTERFACE)) {
        return &g_siggen_table.header;
    }
    if (same_name(name, ZELT_WORKORDER_INTERFACE)) {
        return &g_workorder_table.header;
    }
    return nullptr;
}
