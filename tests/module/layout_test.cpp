// The tables on a 64-bit build: integer fields keep 32 bits, pointer and function fields widen
// to 8 bytes at natural alignment, so a 64-bit host or plug-in built from the same headers by
// another compiler finds every field in the same place. (The 32-bit offsets are asserted where
// the module is compiled, and by compiling that source for a 32-bit target.)
#include <gtest/gtest.h>

#include <cstddef>

#include "zelt/module.h"
#include "zelt/plugin.h"

namespace {

// One row of the layout check. The macro below fills these members by position, so their order
// here must match the order it writes them in.
struct Field {
    const char* name;
    size_t offset;
    size_t expected;
};

// Builds a row from one type and field name: the text is made by stringising both, so a failure
// prints for example "SigGenInterface.DataSize", and the offset is the compiler's own. Only the
// last argument is written by hand.
#define WOM_FIELD(type, field, expected)                  \
    Field {                                               \
#type "." #field, offsetof(type, field), expected \
    }

TEST(TableLayout64, EveryFieldSitsAtItsNaturallyAlignedOffset) {
    if (sizeof(void*) != 8) {
        GTEST_SKIP() << "not a 64-bit build";
    }
    const Field fields[] = {
        WOM_FIELD(ModuleInterfaceHeader, module_handle, 0),
        WOM_FIELD(ModuleInterfaceHeader, id_name, 8),
        WOM_FIELD(ModuleInterfaceHeader, table_revision, 16),
        WOM_FIELD(ModuleInterfaceHeader, version, 20),
        WOM_FIELD(ModuleInterfaceHeader, reserved, 24),
        WOM_FIELD(ModuleInterfaceHeader, ModuleStart, 32),
        WOM_FIELD(ModuleInterfaceHeader, ModuleStop, 40),
        WOM_FIELD(WorkOrderManagerInterface, interface_revision, 48),
        WOM_FIELD(WorkOrderManagerInterface, constant, 52),
        WOM_FIELD(WorkOrderManagerInterface, reserved, 56),
        WOM_FIELD(WorkOrderManagerInterface, WomInitialize, 64),
        WOM_FIELD(WorkOrderManagerInterface, WomShutdown, 72),
        WOM_FIELD(WorkOrderManagerInterface, WomCreateWorkOrder, 80),
        WOM_FIELD(WorkOrderManagerInterface, WomWriteData, 88),
        WOM_FIELD(WorkOrderManagerInterface, WomEndWorkOrder, 96),
        WOM_FIELD(WorkOrderManagerInterface, WomFreeWorkOrder, 104),
        WOM_FIELD(WorkOrderManager2Interface, WomSetPluginAlways, 48),
        WOM_FIELD(WorkOrderManager3Interface, interface_revision, 48),
        WOM_FIELD(WorkOrderManager3Interface, size, 52),
        WOM_FIELD(WorkOrderManager3Interface, WomSetSubmissionObserver, 56),
        WOM_FIELD(WorkOrderManager3Interface, WomWaitForUploads, 64),
        WOM_FIELD(ZeltSubmissionEvent, size, 0),
        WOM_FIELD(ZeltSubmissionEvent, state, 4),
        WOM_FIELD(ZeltSubmissionEvent, submit_ident, 8),
        WOM_FIELD(ZeltSubmissionEvent, code, 16),
        WOM_FIELD(ZeltSubmissionEvent, service_code, 20),
        WOM_FIELD(ZeltSubmissionEvent, service_text, 24),
        WOM_FIELD(ZeltSubmissionEvent, attempt, 32),
        WOM_FIELD(ZeltSubmissionEvent, next_wait_ms, 36),
        WOM_FIELD(SigGenInterface, interface_revision, 48),
        WOM_FIELD(SigGenInterface, reserved1, 52),
        WOM_FIELD(SigGenInterface, reserved2, 56),
        WOM_FIELD(SigGenInterface, CreateGenerator, 64),
        WOM_FIELD(SigGenInterface, ReleaseGenerator, 72),
        WOM_FIELD(SigGenInterface, reserved_entry, 80),
        WOM_FIELD(SigGenInterface, GeneratorName, 88),
        WOM_FIELD(SigGenInterface, GeneratorVersion, 96),
        WOM_FIELD(SigGenInterface, ProcessAudio, 104),
        WOM_FIELD(SigGenInterface, DataSize, 112),
        WOM_FIELD(SigGenInterface, CopyData, 120),
        WOM_FIELD(PluginWorkOrderInterface, interface_revision, 48),
        WOM_FIELD(PluginWorkOrderInterface, reserved1, 52),
        WOM_FIELD(PluginWorkOrderInterface, reserved2, 56),
        WOM_FIELD(PluginWorkOrderInterface, FirstValue, 64),
        WOM_FIELD(PluginWorkOrderInterface, SecondValue, 72),
        WOM_FIELD(PluginWorkOrderInterface, CreateWorkOrder, 80),
        WOM_FIELD(PluginWorkOrderInterface, ReleaseWorkOrder, 88),
        WOM_FIELD(PluginWorkOrderInterface, DescribeWorkOrder, 96),
    };
    for (const Field& field : fields) {
        EXPECT_EQ(field.offset, field.expected) << field.name;
    }
    EXPECT_EQ(sizeof(ModuleInterfaceHeader), 48u);
    EXPECT_EQ(sizeof(WorkOrderManagerInterface), 112u);
    EXPECT_EQ(sizeof(WorkOrderManager2Interface), 56u);
    EXPECT_EQ(sizeof(WorkOrderManager3Interface), 72u);
    EXPECT_EQ(sizeof(ZeltSubmissionEvent), 40u);
    EXPECT_EQ(sizeof(SigGenInterface), 128u);
    EXPECT_EQ(sizeof(PluginWorkOrderInterface), 104u);
}

}  // namespace
