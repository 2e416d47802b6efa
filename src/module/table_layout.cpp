// The tables are shared with hosts and plug-ins built apart from the module, and the 32-bit
// build is the one they were laid out for: there every field must sit where they expect it.
// Wider builds simply widen the pointer fields (checked by a test). Only C headers are used, so
// the checks can also be compiled on their own for a 32-bit target.
#include <stddef.h>

#include "zelt/module.h"
#include "zelt/plugin.h"

namespace {

constexpr bool kLaidOut = sizeof(void*) == 4;

static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, module_handle) == 0);
static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, id_name) == 4);
static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, table_revision) == 8);
static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, version) == 12);
static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, reserved) == 16);
static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, ModuleStart) == 20);
static_assert(!kLaidOut || offsetof(ModuleInterfaceHeader, ModuleStop) == 24);
static_assert(!kLaidOut || sizeof(ModuleInterfaceHeader) == 28);

static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, header) == 0);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, interface_revision) == 28);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, constant) == 32);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, reserved) == 36);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, WomInitialize) == 40);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, WomShutdown) == 44);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, WomCreateWorkOrder) == 48);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, WomWriteData) == 52);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, WomEndWorkOrder) == 56);
static_assert(!kLaidOut || offsetof(WorkOrderManagerInterface, WomFreeWorkOrder) == 60);
static_assert(!kLaidOut || sizeof(WorkOrderManagerInterface) == 64);

static_assert(!kLaidOut || offsetof(WorkOrderManager2Interface, header) == 0);
static_assert(!kLaidOut || offsetof(WorkOrderManager2Interface, WomSetPluginAlways) == 28);
static_assert(!kLaidOut || sizeof(WorkOrderManager2Interface) == 32);

static_assert(!kLaidOut || offsetof(WorkOrderManager3Interface, header) == 0);
static_assert(!kLaidOut || offsetof(WorkOrderManager3Interface, interface_revision) == 28);
static_assert(!kLaidOut || offsetof(WorkOrderManager3Interface, size) == 32);
static_assert(!kLaidOut || offsetof(WorkOrderManager3Interface, WomSetSubmissionObserver) == 36);
static_assert(!kLaidOut || offsetof(WorkOrderManager3Interface, WomWaitForUploads) == 40);
static_assert(!kLaidOut || sizeof(WorkOrderManager3Interface) == 44);

static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, size) == 0);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, state) == 4);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, submit_ident) == 8);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, code) == 12);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, service_code) == 16);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, service_text) == 20);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, attempt) == 24);
static_assert(!kLaidOut || offsetof(ZeltSubmissionEvent, next_wait_ms) == 28);
static_assert(!kLaidOut || sizeof(ZeltSubmissionEvent) == 32);

static_assert(!kLaidOut || offsetof(SigGenInterface, header) == 0);
static_assert(!kLaidOut || offsetof(SigGenInterface, interface_revision) == 28);
static_assert(!kLaidOut || offsetof(SigGenInterface, reserved1) == 32);
static_assert(!kLaidOut || offsetof(SigGenInterface, reserved2) == 36);
static_assert(!kLaidOut || offsetof(SigGenInterface, CreateGenerator) == 40);
static_assert(!kLaidOut || offsetof(SigGenInterface, ReleaseGenerator) == 44);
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
static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, FirstValue) == 40);
static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, SecondValue) == 44);
static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, CreateWorkOrder) == 48);
static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, ReleaseWorkOrder) == 52);
static_assert(!kLaidOut || offsetof(PluginWorkOrderInterface, DescribeWorkOrder) == 56);
static_assert(!kLaidOut || sizeof(PluginWorkOrderInterface) == 60);

// Integer fields stay 32 bits on every build; the host reads them as such.
static_assert(sizeof(int32_t) == 4);

}  // namespace
