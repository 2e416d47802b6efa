// The tables are shared with hosts and plug-ins built apart from the module, and the 32-bit
// build is the one they were laid out for: there every field must sit where they expect it.
// 64-bit builds simply widen the pointer and function fields to 8 bytes at natural alignment
// while integer fields keep 32 bits, so a 64-bit host or plug-in built by another compiler finds
// every field in the same place. Only C headers are used, so the checks can also be compiled on
// their own for a target of either width.
#include <stddef.h>

#include "zelt/module.h"
#include "zelt/plugin.h"

namespace {

// Each check below reads "not this width, or the offset matches", so it holds trivially on the
// other width. The expressions are still compiled on both, so renaming or removing a field breaks
// the build everywhere, while a moved field shows only on the width whose numbers it breaks.
constexpr bool kLaidOut = sizeof(void*) == 4;
constexpr bool kLaidOut64 = sizeof(void*) == 8;

// Seven fields of 4 bytes each, pointers included, follow one another without gaps: 7 * 4 = 28,
// the size checked at the end of this group.
static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, module_handle) == 0);
static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, id_name) == 4);
static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, table_revision) == 8);
static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, version) == 12);
static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, reserved) == 16);
static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, ModuleStart) == 20);
static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, ModuleStop) == 24);
// This size is where the first field after the header sits in the tables below, so a field added
// to the header would shift all of them at once.
static_assert(!kLaidOut || sizeof(ModuleInterfaceHeader) == 28);

// The header must come first: the query function returns the address of the header member, and a
// host reaches the rest of the table by casting that same pointer.
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, header) == 0);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, interface_revision) == 28);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, constant) == 32);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, reserved) == 36);
// The entries start after the header and three 4-byte fields, 28 + 12 = 40. Six function pointers
// of 4 bytes then end the table at 40 + 24 = 64.
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, WomInitialize) == 40);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, WomShutdown) == 44);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, WomCreateWorkOrder) == 48);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, WomWriteData) == 52);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, WomEndWorkOrder) == 56);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, WomFreeWorkOrder) == 60);
static_assert(!kLaidOut || sizeof(WorkOrderManagerInterface) == 64);

static_assert(!kLaidOut || offsetof(WorkOrderManager2Interface, header) == 0);
// This table has no revision field of its own, so its one entry follows the header directly, at
// 28.
static_assert(!kLaidOut || offsetof(WorkOrderManager2Interface, WomSetPluginAlways) == 28);
static_assert(!kLaidOut || sizeof(WorkOrderManager2Interface) == 32);

static_assert(!kLaidOut || offsetof(WorkOrderManager3Interface, header) == 0);
static_assert(!kLaidOut || offsetof(WorkOrderManager3Interface, interface_revision) == 28);
// fill_manager3_table stores sizeof the whole table in this field, which is 44 on this build: 28
// for the header, 8 for two integers and 8 for two functions.
static_assert(!kLaidOut || offsetof(WorkOrderManager3Interface, size) == 32);
static_assert(!kLaidOut || offsetof(WorkOrderManager3Interface, WomSetSubmissionObserver) == 36);
static_assert(!kLaidOut || offsetof(WorkOrderManager3Interface, WomWaitForUploads) == 40);
static_assert(!kLaidOut || sizeof(WorkOrderManager3Interface) == 44);

// The event record has no module header; it begins with its own size. Its eight fields take 4
// bytes each here, giving 32.
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, size) == 0);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, state) == 4);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, submit_ident) == 8);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, code) == 12);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, service_code) == 16);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, service_text) == 20);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, attempt) == 24);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, next_wait_ms) == 28);
static_assert(!kLaidOut || sizeof(ZeltSubmissionEvent) == 32);

// Plug-ins supply this table, so the module reads entries at these offsets from memory that
// another build filled in. Swapping two function fields would make it call the wrong one.
static_assert(!kLaidOut || offsetof(SigGenInterface, header) == 0);
static_assert(!kLaidOut || offsetof(SigGenInterface, interface_revision) == 28);
static_assert(!kLaidOut || offsetof(SigGenInterface, reserved1) == 32);
static_assert(!kLaidOut || offsetof(SigGenInterface, reserved2) == 36);
static_assert(!kLaidOut || offsetof(SigGenInterface, CreateGenerator) == 40);
static_assert(!kLaidOut || offsetof(SigGenInterface, ReleaseGenerator) == 44);
// The unused slot still takes its 4 bytes; dropping it would pull GeneratorName from 52 to 48 and
// move every entry after it.
static_assert(!kLaidOut || offsetof(SigGenInterface, reserved_entry) == 48);
static_assert(!kLaidOut || offsetof(SigGenInterface, GeneratorName) == 52);
static_assert(!kLaidOut || offsetof(SigGenInterface, GeneratorVersion) == 56);
static_assert(!kLaidOut || offsetof(SigGenInterface, ProcessAudio) == 60);
static_assert(!kLaidOut || offsetof(SigGenInterface, DataSize) == 64);
static_assert(!kLaidOut || offsetof(SigGenInterface, CopyData) == 68);
static_assert(!kLaidOut || sizeof(SigGenInterface) == 72);

static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, header) == 0);
static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, interface_revision) == 28);
static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, reserved1) == 32);
static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, reserved2) == 36);
// Both values stand before the functions and take one slot each, so CreateWorkOrder starts at 40 +
// 8 = 48.
static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, FirstValue) == 40);
static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, SecondValue) == 44);
static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, CreateWorkOrder) == 48);
static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, ReleaseWorkOrder) == 52);
static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, DescribeWorkOrder) == 56);
static_assert(!kLaidOut || sizeof(PluginWorkOrderInterface) == 60);

// The same tables on a 64-bit build.
static_assert(!kLaidOut64 || offsetof(ModuleInterfaceHeader, module_handle) == 0);
// The handle before it now takes 8 bytes. The two integers that follow id_name share one 8-byte
// slot, at 16 and 20, so no padding is needed between them.
static_assert(!kLaidOut64 || offsetof(ModuleInterfaceHeader, id_name) == 8);
static_assert(!kLaidOut64 || offsetof(ModuleInterfaceHeader, table_revision) == 16);
static_assert(!kLaidOut64 || offsetof(ModuleInterfaceHeader, version) == 20);
static_assert(!kLaidOut64 || offsetof(ModuleInterfaceHeader, reserved) == 24);
// Function pointers need a multiple of 8: the reserved field starts at 24 and the first function
// at 32. Two functions of 8 bytes bring the header to 48.
static_assert(!kLaidOut64 || offsetof(ModuleInterfaceHeader, ModuleStart) == 32);
static_assert(!kLaidOut64 || offsetof(ModuleInterfaceHeader, ModuleStop) == 40);
static_assert(!kLaidOut64 || sizeof(ModuleInterfaceHeader) == 48);

static_assert(!kLaidOut64 || offsetof(WorkOrderManagerInterface, header) == 0);
// The two integers fill 48 to 56 together, and the reserved field starts at 56. The six functions
// then run from 64 to 64 + 6 * 8 = 112.
static_assert(!kLaidOut64 || offsetof(WorkOrderManagerInterface, interface_revision) == 48);
static_assert(!kLaidOut64 || offsetof(WorkOrderManagerInterface, constant) == 52);
static_assert(!kLaidOut64 || offsetof(WorkOrderManagerInterface, reserved) == 56);
static_assert(!kLaidOut64 || offsetof(WorkOrderManagerInterface, WomInitialize) == 64);
static_assert(!kLaidOut64 || offsetof(WorkOrderManagerInterface, WomShutdown) == 72);
static_assert(!kLaidOut64 || offsetof(WorkOrderManagerInterface, WomCreateWorkOrder) == 80);
static_assert(!kLaidOut64 || offsetof(WorkOrderManagerInterface, WomWriteData) == 88);
static_assert(!kLaidOut64 || offsetof(WorkOrderManagerInterface, WomEndWorkOrder) == 96);
static_assert(!kLaidOut64 || offsetof(WorkOrderManagerInterface, WomFreeWorkOrder) == 104);
static_assert(!kLaidOut64 || sizeof(WorkOrderManagerInterface) == 112);

static_assert(!kLaidOut64 || offsetof(WorkOrderManager2Interface, header) == 0);
// The header's 48 bytes are already a multiple of 8, so the function follows without padding and
// the table ends at 56.
static_assert(!kLaidOut64 || offsetof(WorkOrderManager2Interface, WomSetPluginAlways) == 48);
static_assert(!kLaidOut64 || sizeof(WorkOrderManager2Interface) == 56);

static_assert(!kLaidOut64 || offsetof(WorkOrderManager3Interface, header) == 0);
static_assert(!kLaidOut64 || offsetof(WorkOrderManager3Interface, interface_revision) == 48);
// The stored size is 72 on this build: 48 for the header, 4 + 4 for the integers and 8 + 8 for the
// functions.
static_assert(!kLaidOut64 || offsetof(WorkOrderManager3Interface, size) == 52);
static_assert(!kLaidOut64 || offsetof(WorkOrderManager3Interface, WomSetSubmissionObserver) == 56);
static_assert(!kLaidOut64 || offsetof(WorkOrderManager3Interface, WomWaitForUploads) == 64);
static_assert(!kLaidOut64 || sizeof(WorkOrderManager3Interface) == 72);

static_assert(!kLaidOut64 || offsetof(ZeltSubmissionEvent, size) == 0);
static_assert(!kLaidOut64 || offsetof(ZeltSubmissionEvent, state) == 4);
static_assert(!kLaidOut64 || offsetof(ZeltSubmissionEvent, submit_ident) == 8);
// submit_ident widens to 8 bytes, which moves code from 12 to 16; a 32-bit identifier would have
// left it at 12.
static_assert(!kLaidOut64 || offsetof(ZeltSubmissionEvent, code) == 16);
static_assert(!kLaidOut64 || offsetof(ZeltSubmissionEvent, service_code) == 20);
// The two codes before it fill 16 to 24, so the text pointer is aligned as it stands. The two
// integers after it fill 32 to 40, so the record needs no padding at its end.
static_assert(!kLaidOut64 || offsetof(ZeltSubmissionEvent, service_text) == 24);
static_assert(!kLaidOut64 || offsetof(ZeltSubmissionEvent, attempt) == 32);
static_assert(!kLaidOut64 || offsetof(ZeltSubmissionEvent, next_wait_ms) == 36);
static_assert(!kLaidOut64 || sizeof(ZeltSubmissionEvent) == 40);

static_assert(!kLaidOut64 || offsetof(SigGenInterface, header) == 0);
static_assert(!kLaidOut64 || offsetof(SigGenInterface, interface_revision) == 48);
static_assert(!kLaidOut64 || offsetof(SigGenInterface, reserved1) == 52);
static_assert(!kLaidOut64 || offsetof(SigGenInterface, reserved2) == 56);
// Eight function slots, the reserved one included, run from 64 to 64 + 8 * 8 = 128.
static_assert(!kLaidOut64 || offsetof(SigGenInterface, CreateGenerator) == 64);
static_assert(!kLaidOut64 || offsetof(SigGenInterface, ReleaseGenerator) == 72);
static_assert(!kLaidOut64 || offsetof(SigGenInterface, reserved_entry) == 80);
static_assert(!kLaidOut64 || offsetof(SigGenInterface, GeneratorName) == 88);
static_assert(!kLaidOut64 || offsetof(SigGenInterface, GeneratorVersion) == 96);
static_assert(!kLaidOut64 || offsetof(SigGenInterface, ProcessAudio) == 104);
static_assert(!kLaidOut64 || offsetof(SigGenInterface, DataSize) == 112);
static_assert(!kLaidOut64 || offsetof(SigGenInterface, CopyData) == 120);
static_assert(!kLaidOut64 || sizeof(SigGenInterface) == 128);

static_assert(!kLaidOut64 || offsetof(PluginWorkOrderInterface, header) == 0);
static_assert(!kLaidOut64 || offsetof(PluginWorkOrderInterface, interface_revision) == 48);
static_assert(!kLaidOut64 || offsetof(PluginWorkOrderInterface, reserved1) == 52);
static_assert(!kLaidOut64 || offsetof(PluginWorkOrderInterface, reserved2) == 56);
// Unlike the revision field, FirstValue and SecondValue take 8 bytes each here, at 64 and 72. With
// three functions after them the table ends at 64 + 5 * 8 = 104.
static_assert(!kLaidOut64 || offsetof(PluginWorkOrderInterface, FirstValue) == 64);
static_assert(!kLaidOut64 || offsetof(PluginWorkOrderInterface, SecondValue) == 72);
static_assert(!kLaidOut64 || offsetof(PluginWorkOrderInterface, CreateWorkOrder) == 80);
static_assert(!kLaidOut64 || offsetof(PluginWorkOrderInterface, ReleaseWorkOrder) == 88);
static_assert(!kLaidOut64 || offsetof(PluginWorkOrderInterface, DescribeWorkOrder) == 96);
static_assert(!kLaidOut64 || sizeof(PluginWorkOrderInterface) == 104);

// Integer fields stay 32 bits on every build; the host reads them as such.
static_assert(sizeof(int32_t) == 4);

}  // namespace
