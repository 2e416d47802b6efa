/*
 * Loads the plug-in and drives it through its two function tables, then decodes what it produced
 * so tests can compare plain values. A LoadedPlugin supplies the generator table that
 * run_generator feeds with audio; the resulting XML text goes to parse_fingerprint, and a
 * fingerprint text to decode_fingerprint. Failures to load are recorded as test failures rather
 * than thrown, so a test has to look at ok() before using the tables.
 */
#include "support/plugin_harness.h"

#include <chromaprint.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "xml/xml_parse.h"
#include "xml/xml_tree.h"
#include "xml/xml_tree_holder.h"

std::string plugin_path() {
    return WOM_CHROMAPRINT_PLUGIN;
}

LoadedPlugin::LoadedPlugin() {
    const std::string path = plugin_path();
    // The path is widened byte by byte, which is right for ASCII paths only.
    library = os_library_load(std::u16string(path.begin(), path.end()).c_str());
    if (library == nullptr) {
        ADD_FAILURE() << "the plug-in does not load: " << path;
        return;
    }
    query = reinterpret_cast<ZeltModuleQueryInterfaceFn>(
        os_library_symbol(library, ZELT_QUERY_INTERFACE_EXPORT));
    if (query == nullptr) {
        ADD_FAILURE() << "no " << ZELT_QUERY_INTERFACE_EXPORT << " export";
        return;
    }
    auto* siggen_table = reinterpret_cast<SigGenInterface*>(query(ZELT_SIGGEN_INTERFACE));
    auto* workorder_table =
        reinterpret_cast<PluginWorkOrderInterface*>(query(ZELT_WORKORDER_INTERFACE));
    // The null tests come first, since the revision fields can be read only from a table that
    // exists.
    if (siggen_table == nullptr || workorder_table == nullptr ||
        siggen_table->header.table_revision != ZELT_TABLE_REVISION ||
        siggen_table->interface_revision != ZELT_SIGGEN_REVISION ||
        workorder_table->header.table_revision != ZELT_TABLE_REVISION ||
        workorder_table->interface_revision != ZELT_WORKORDER_REVISION) {
        ADD_FAILURE() << "the tables fail the manager's checks";
        return;
    }
    if (siggen_table->header.ModuleStart == nullptr || siggen_table->header.ModuleStart(0) == 0) {
        ADD_FAILURE() << "ModuleStart(0) does not report ready";
        return;
    }
    // The members are set only after each check has passed, so an early return leaves both null
    // and ok() false. The library handle stays set in that case, and the destructor still unloads
    // it.
    siggen = siggen_table;
    workorder = workorder_table;
}

LoadedPlugin::~LoadedPlugin() {
    if (library != nullptr) {
        EXPECT_TRUE(os_library_unload(library));
    }
}

GeneratorRun run_generator(const SigGenInterface& siggen, const char* parameters,
                           const std::string& pcm, const std::vector<int32_t>& pieces,
                           bool end_track) {
    GeneratorRun run;
    SigGenHandle generator = nullptr;
    if (siggen.CreateGenerator(2, 44100, 16, parameters, &generator, 0) != ZELT_RESULT_OK ||
        generator == nullptr) {
        return run;
    }
    run.created = true;
    size_t offset = 0;
    size_t piece = 0;
    while (offset < pcm.size()) {
        // With pieces {3, 5} and 10 bytes of audio the calls get 3, 5 and then 2 bytes, the last
        // one cut to what is left. A size of 0 would never advance offset, hence the rule that
        // sizes are above 0.
        size_t size = pieces.empty() ? pcm.size() : static_cast<size_t>(pieces[piece]);
        piece = pieces.empty() ? 0 : (piece + 1) % pieces.size();
        size = std::min(size, pcm.size() - offset);
        std::unique_ptr<char[]> block(new char[size]);
        std::memcpy(block.get(), pcm.data() + offset, size);
        run.result = siggen.ProcessAudio(generator, block.get(), static_cast<int32_t>(size), 0);
        offset += size;
        // Leaves before the count goes up, so audio_calls excludes the call that finished or
        // failed the generator.
        if (run.result != ZELT_PROCESS_MORE) {
            break;
        }
        ++run.audio_calls;
    }
    // Empty audio skips the loop with result still at its initial ZELT_PROCESS_MORE, so such a
    // track goes straight to the end-of-track call.
    if (run.result == ZELT_PROCESS_MORE && end_track) {
        run.ended_track = true;
        run.result = siggen.ProcessAudio(generator, nullptr, 0, 0);
    }
    uint32_t size = 0;
    if (run.result == ZELT_PROCESS_COMPLETE &&
        siggen.DataSize(generator, &size, 0) == ZELT_RESULT_OK) {
        // One byte is allocated for empty data, but CopyData is still told the reported size, so
        // xml then stays empty.
        std::unique_ptr<char[]> buffer(new char[size == 0 ? 1 : size]);
        if (siggen.CopyData(generator, buffer.get(), size, 0) == ZELT_RESULT_OK) {
            run.xml.assign(buffer.get(), size);
        }
    }
    // Reached after a failed run too, so each created generator is released; the release takes the
    // handle's address and is expected to null it.
    EXPECT_EQ(siggen.ReleaseGenerator(&generator, 0), ZELT_RESULT_OK);
    EXPECT_EQ(generator, nullptr);
    return run;
}

std::string FingerprintElement::attribute(const std::string& key) const {
    for (const auto& [name, value] : attributes) {
        if (name == key) {
            return value;
        }
    }
    return "<absent>";
}

FingerprintElement parse_fingerprint(const std::string& xml) {
    FingerprintElement element;
    XmlTree tree;
    if (uXMLParseBuf(xml.data(), static_cast<uint32_t>(xml.size()), tree.out()) != 0 || !tree) {
        return element;
    }
    element.parsed = true;
    const char* name = uXMLGetName(tree.get());
    // A std::string cannot be built from a null pointer, so a missing name, like a missing text
    // below, becomes an empty string.
    element.name = name != nullptr ? name : "";
    for (uint32_t i = 0; i < uXMLGetAttrCount(tree.get()); ++i) {
        element.attributes.emplace_back(uXMLGetAttrNameAt(tree.get(), i),
                                        uXMLGetAttrValueAt(tree.get(), i));
    }
    element.children = uXMLGetChildCount(tree.get());
    const char* text = uXMLGetText(tree.get());
    element.text = text != nullptr ? text : "";
    return element;
}

DecodedFingerprint decode_fingerprint(const std::string& text) {
    DecodedFingerprint result;
    uint32_t* raw = nullptr;
    int size = 0;
    int algorithm = -1;
    if (chromaprint_decode_fingerprint(text.data(), static_cast<int>(text.size()), &raw, &size,
                                       &algorithm, 1) != 1) {
        return result;
    }
    result.decoded = true;
    result.algorithm = algorithm;
    // The values are copied out before the library's own deallocator frees its array, so the
    // result owns its data.
    result.raw.assign(raw, raw + size);
    chromaprint_dealloc(raw);
    return result;
}
