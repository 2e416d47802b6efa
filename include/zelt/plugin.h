/* What a signature-generator plug-in offers the work order manager. A plug-in is a library
 * named "zelt*" (zelt*.so, zelt*.dll) in the manager's plug-in directory that exports
 * ZELTModuleQueryInterface (zelt/module.h) answering two names:
 *
 *   "siggen"     a SigGenInterface: creates generators that turn 16-bit stereo 44,100 Hz PCM
 *                into fingerprint XML;
 *   "workorder"  a PluginWorkOrderInterface: the plug-in's own record of one work order.
 *
 * Both tables begin with a ModuleInterfaceHeader whose table_revision is 1; the interface
 * revision must be 1 for "siggen" and 2 for "workorder", and every entry of both tables but the
 * reserved ones must be set, or the manager refuses the library. ModuleStart(0) must return
 * nonzero. The manager loads the library once for each work order
 * entry, may store the library handle in the "siggen" table's module_handle field while it keeps
 * it loaded, and calls everything from one thread. Plain C.
 */
#ifndef ZELT_PLUGIN_H
#define ZELT_PLUGIN_H

#include <stdint.h>

#include "zelt/module.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZELT_SIGGEN_INTERFACE "siggen"
#define ZELT_WORKORDER_INTERFACE "workorder"
#define ZELT_SIGGEN_REVISION 1
#define ZELT_WORKORDER_REVISION 2

/* The data kind the manager asks for: the fingerprint XML of a CD track, either one FINGERPRINT
 * element or a FINGERPRINTS element holding FINGERPRINT children. */
#define ZELT_PROCESS_COMPLETE 1 /* process_audio: every fingerprint is complete */
#define ZELT_PROCESS_MORE 0     /* process_audio: more audio wanted; any other value fails */

typedef void* SigGenHandle;
typedef void* PluginWorkOrderHandle;

/* Table "siggen" (72 bytes on 32-bit). */
typedef struct SigGenInterface {
    ModuleInterfaceHeader header; /*  0 */
    int32_t interface_revision;   /* 28: ZELT_SIGGEN_REVISION */
    int32_t reserved1;            /* 32 */
    int32_t reserved2;            /* 36 */
    /* 40: A generator for audio of that form (the manager gives 2, 44100, 16) and the request's
     * parameter text (may be null). 0 with the new handle in *generator; anything else fails. */
    int32_t(ZELT_CALL* CreateGenerator)(int32_t channels, int32_t sample_rate,
                                        int32_t bits_per_sample, const char* parameters,
                                        SigGenHandle* generator, int32_t reserved);
    /* 44: Frees the generator in *generator (null is ignored) and empties *generator. */
    int32_t(ZELT_CALL* ReleaseGenerator)(SigGenHandle* generator, int32_t reserved);
    void* reserved_entry; /* 48 */
    /* 52, 56: The generator's name and version; texts owned by the plug-in, never null. */
    const char*(ZELT_CALL* GeneratorName)(void);
    const char*(ZELT_CALL* GeneratorVersion)(void);
    /* 60: size bytes of PCM (size 0: the track has ended). ZELT_PROCESS_COMPLETE,
     * ZELT_PROCESS_MORE, or any other value for a failure. */
    int32_t(ZELT_CALL* ProcessAudio)(SigGenHandle generator, const void* data, int32_t size,
                                     int32_t reserved);
    /* 64: 0 with the byte length of the fingerprint XML in *size. */
    int32_t(ZELT_CALL* DataSize)(SigGenHandle generator, uint32_t* size, int32_t reserved);
    /* 68: Copies the fingerprint XML (no terminator needed) into buffer, at most size bytes;
     * 0 on success. */
    int32_t(ZELT_CALL* CopyData)(SigGenHandle generator, void* buffer, uint32_t size,
                                 int32_t reserved);
} SigGenInterface;

/* Table "workorder" (60 bytes on 32-bit). */
typedef struct PluginWorkOrderInterface {
    ModuleInterfaceHeader header; /*  0 */
    int32_t interface_revision;   /* 28: ZELT_WORKORDER_REVISION */
    int32_t reserved1;            /* 32 */
    int32_t reserved2;            /* 36 */
    /* 40, 44: Two values of the plug-in's own, recorded by the manager. */
    int32_t(ZELT_CALL* FirstValue)(void);
    int32_t(ZELT_CALL* SecondValue)(void);
    /* 48: 0 with the plug-in's work order for generator in *work_order. */
    int32_t(ZELT_CALL* CreateWorkOrder)(PluginWorkOrderHandle* work_order, SigGenHandle generator);
    /* 52: Frees the work order. */
    int32_t(ZELT_CALL* ReleaseWorkOrder)(PluginWorkOrderHandle work_order);
    /* 56: What the work order is for; any text may be null. The result is not looked at. */
    int32_t(ZELT_CALL* DescribeWorkOrder)(PluginWorkOrderHandle work_order,
                                          const char* generator_name, const char* generator_version,
                                          const char* work_order_id, const char* parameters);
} PluginWorkOrderInterface;

#ifdef __cplusplus
}
#endif

#endif /* ZELT_PLUGIN_H */
