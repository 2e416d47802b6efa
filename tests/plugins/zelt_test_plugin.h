/* What the test signature-generator plug-ins (test_plugin.cpp) tell the tests. Plain C.
 *
 * Every variant exports zelt_test_counters (ZELT_TEST_COUNTERS_EXPORT): a pointer to the
 * library's own counters, which live in its data and so start again from zero whenever the
 * library is really unmapped and mapped anew. A test that wants to see what the manager did
 * through several loads and unloads keeps a load of its own while it looks. The counters may
 * be written (zeroed) by the test.
 *
 * Behaviour per generator comes from the parameter text given to CreateGenerator: keys and
 * values "key=value" separated by ';', unknown keys ignored, numbers decimal:
 *
 *   complete_after=N   the Nth ProcessAudio call (every call counts, the end-of-track one
 *                      too) returns 1 (complete)
 *   complete_bytes=N   a call returns 1 once N bytes in all have been seen
 *   fail_on=N          the Nth ProcessAudio call returns fail_value instead
 *   fail_value=N       what a failing call returns (default -1)
 *   end=N              what the end-of-track call (null data or size 0) returns (default 1)
 *   create_fails=1     CreateGenerator fails (returns 1, no handle)
 *   workorder_fails=1  CreateWorkOrder for this generator fails (returns 1, no handle)
 *   data_size_fails=1  DataSize returns 1;  data_size_zero=1: DataSize gives 0 bytes
 *   copy_fails=1       CopyData returns 1 without writing
 *   xml=@PATH          the fingerprint XML is the file's bytes (read at create; a file that
 *                      cannot be read makes the create fail)
 *   xml_text=TEXT      the fingerprint XML is TEXT: everything after "xml_text=" to the end of
 *                      the parameter text, ';' and '=' included, so it comes last
 *
 * Once complete, a generator stays complete (every later call returns 1) and sees no more data.
 * The default fingerprint XML is one element describing the bytes seen until completion:
 *   <FINGERPRINT GENERATOR="name" VERSION="version" BYTES="n" SUM="XXXXXXXX"/>
 * with SUM the 32-bit FNV-1a hash of those bytes (offset basis 0x811C9DC5, prime 0x01000193)
 * in eight upper-case hexadecimal digits, so a test can tell the audio went through unchanged.
 * In xml and xml_text, "{BYTES}" and "{SUM}" are replaced by the same two values.
 */
#ifndef ZELT_TEST_PLUGIN_H
#define ZELT_TEST_PLUGIN_H

#include <stdint.h>

#include "zelt/module.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZELT_TEST_COUNTERS_EXPORT "zelt_test_counters"
#define ZELT_TEST_TEXT_ROOM 256

typedef struct ZeltTestCounters {
    int32_t module_starts;
    int32_t module_stops;
    int32_t generators_created;  /* successful creates */
    int32_t generators_released; /* handles really freed */
    int32_t create_failures;
    int32_t work_orders_created;
    int32_t work_orders_released;
    int32_t describe_calls;
    int32_t process_calls;
    int32_t data_size_calls;
    int32_t copy_data_calls;
    int32_t bad_handle_calls; /* a handle the library never made or had freed already */
    int64_t bytes_seen;       /* by every generator, completion or not */

    /* The last CreateGenerator call. */
    int32_t last_channels;
    int32_t last_sample_rate;
    int32_t last_bits_per_sample;
    int32_t last_parameters_null;
    char last_parameters[ZELT_TEST_TEXT_ROOM]; /* cut to fit, always terminated */

    /* The last DescribeWorkOrder call; a null text is recorded as its flag and "". */
    int32_t last_describe_null[4]; /* name, version, work order id, parameters */
    char last_describe_name[ZELT_TEST_TEXT_ROOM];
    char last_describe_version[ZELT_TEST_TEXT_ROOM];
    char last_describe_work_order_id[ZELT_TEST_TEXT_ROOM];
    char last_describe_parameters[ZELT_TEST_TEXT_ROOM];
} ZeltTestCounters;

typedef ZeltTestCounters*(ZELT_CALL* ZeltTestCountersFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* ZELT_TEST_PLUGIN_H */
