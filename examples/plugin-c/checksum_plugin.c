/* zeltchecksum: a signature-generator plug-in in plain C99, as small as one can be. Its
 * "fingerprint" of a track is the CRC-32 (the one of zlib and PNG) of the first ten seconds of
 * the PCM the manager feeds, which is trivial but real: the same audio always gives the same
 * value, and any change to it gives another.
 *
 * A plug-in is a library named zelt*.so in the manager's plug-in folder that exports
 * ZELTModuleQueryInterface and answers "siggen" and "workorder" (see zelt/plugin.h). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zelt/module.h"
#include "zelt/plugin.h"

#define TABLE_ID_NAME "checksumModuleID"
#define GENERATOR_NAME "checksum"
#define GENERATOR_VERSION "1.0"
/* Ten seconds of 16-bit stereo at 44,100 Hz. */
#define CHECKSUM_BYTES (10 * 44100 * 2 * 2)

typedef struct Generator {
    uint32_t crc;    /* running, before the final inversion */
    uint32_t length; /* bytes taken so far, at most CHECKSUM_BYTES */
    int complete;
    char xml[96];
} Generator;

/* One work order: the manager tells it what it is for; this plug-in needs none of it. */
typedef struct WorkOrder {
    SigGenHandle generator;
} WorkOrder;

static uint32_t crc32_update(uint32_t crc, const unsigned char* bytes, uint32_t count) {
    uint32_t i;
    int bit;
    for (i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc;
}

static void finish(Generator* generator) {
    snprintf(generator->xml, sizeof generator->xml,
             "<FINGERPRINT ALGORITHM=\"crc32\" BYTES=\"%lu\">%08lX</FINGERPRINT>",
             (unsigned long)generator->length, (unsigned long)(generator->crc ^ 0xFFFFFFFFu));
    generator->complete = 1;
}

static int32_t ZELT_CALL module_start(int32_t argument) {
    (void)argument;
    return 1;
}

static int32_t ZELT_CALL module_stop(void) {
    return 1;
}

static int32_t ZELT_CALL create_generator(int32_t channels, int32_t sample_rate,
                                          int32_t bits_per_sample, const char* parameters,
                                          SigGenHandle* handle, int32_t reserved) {
    Generator* generator;
    (void)parameters; /* this generator has no settings */
    (void)reserved;
    if (handle == NULL) {
        return ZELT_RESULT_FAILED;
    }
    *handle = NULL;
    if (channels != 2 || sample_rate != 44100 || bits_per_sample != 16) {
        return ZELT_RESULT_FAILED;
    }
    generator = calloc(1, sizeof *generator);
    if (generator == NULL) {
        return ZELT_RESULT_FAILED;
    }
    generator->crc = 0xFFFFFFFFu;
    *handle = generator;
    return ZELT_RESULT_OK;
}

static int32_t ZELT_CALL release_generator(SigGenHandle* handle, int32_t reserved) {
    (void)reserved;
    if (handle == NULL) {
        return ZELT_RESULT_FAILED;
    }
    free(*handle);
    *handle = NULL;
    return ZELT_RESULT_OK;
}

static const char* ZELT_CALL generator_name(void) {
    return GENERATOR_NAME;
}

static const char* ZELT_CALL generator_version(void) {
    return GENERATOR_VERSION;
}

/* Complete once ten seconds have passed, or when the track ends (size 0) before that with at
 * least one byte seen; an empty track has nothing to fingerprint. */
static int32_t ZELT_CALL process_audio(SigGenHandle handle, const void* data, int32_t size,
                                       int32_t reserved) {
    Generator* generator = handle;
    uint32_t take;
    (void)reserved;
    if (generator == NULL || size < 0 || (size > 0 && data == NULL)) {
        return ZELT_RESULT_FAILED;
    }
    if (generator->complete) {
        return ZELT_PROCESS_COMPLETE;
    }
    if (size == 0) {
        if (generator->length == 0) {
            return ZELT_RESULT_FAILED;
        }
        finish(generator);
        return ZELT_PROCESS_COMPLETE;
    }
    take = CHECKSUM_BYTES - generator->length;
    if ((uint32_t)size < take) {
        take = (uint32_t)size;
    }
    generator->crc = crc32_update(generator->crc, data, take);
    generator->length += take;
    if (generator->length == CHECKSUM_BYTES) {
        finish(generator);
        return ZELT_PROCESS_COMPLETE;
    }
    return ZELT_PROCESS_MORE;
}

static int32_t ZELT_CALL data_size(SigGenHandle handle, uint32_t* size, int32_t reserved) {
    const Generator* generator = handle;
    (void)reserved;
    if (generator == NULL || size == NULL || !generator->complete) {
        return ZELT_RESULT_FAILED;
    }
    *size = (uint32_t)strlen(generator->xml);
    return ZELT_RESULT_OK;
}

/* A buffer too small for the whole text gets nothing: a cut fingerprint is none. */
static int32_t ZELT_CALL copy_data(SigGenHandle handle, void* buffer, uint32_t size,
                                   int32_t reserved) {
    const Generator* generator = handle;
    size_t length;
    (void)reserved;
    if (generator == NULL || buffer == NULL || !generator->complete) {
        return ZELT_RESULT_FAILED;
    }
    length = strlen(generator->xml);
    if (size < length) {
        return ZELT_RESULT_FAILED;
    }
    memcpy(buffer, generator->xml, length);
    return ZELT_RESULT_OK;
}

/* The two values the manager records about the generator: here its length in bytes and in
 * seconds. */
static int32_t ZELT_CALL first_value(void) {
    return CHECKSUM_BYTES;
}

static int32_t ZELT_CALL second_value(void) {
    return 10;
}

static int32_t ZELT_CALL create_work_order(PluginWorkOrderHandle* handle, SigGenHandle generator) {
    WorkOrder* work_order;
    if (handle == NULL || generator == NULL) {
        return ZELT_RESULT_FAILED;
    }
    work_order = calloc(1, sizeof *work_order);
    if (work_order == NULL) {
        return ZELT_RESULT_FAILED;
    }
    work_order->generator = generator;
    *handle = work_order;
    return ZELT_RESULT_OK;
}

static int32_t ZELT_CALL release_work_order(PluginWorkOrderHandle handle) {
    if (handle == NULL) {
        return ZELT_RESULT_FAILED;
    }
    free(handle);
    return ZELT_RESULT_OK;
}

static int32_t ZELT_CALL describe_work_order(PluginWorkOrderHandle handle, const char* name,
                                             const char* version, const char* work_order_id,
                                             const char* parameters) {
    (void)name;
    (void)version;
    (void)work_order_id;
    (void)parameters;
    return handle != NULL ? ZELT_RESULT_OK : ZELT_RESULT_FAILED;
}

/* The manager may keep its library handle in a table's first field while it holds the
 * library, so the tables are made once and never written again by the plug-in. */
static ModuleInterfaceHeader base_table = {
    NULL, TABLE_ID_NAME, ZELT_TABLE_REVISION, ZELT_TABLE_VERSION, 0, module_start, module_stop};

static SigGenInterface siggen_table = {
    {NULL, TABLE_ID_NAME, ZELT_TABLE_REVISION, ZELT_TABLE_VERSION, 0, module_start, module_stop},
    ZELT_SIGGEN_REVISION,
    0,
    0,
    create_generator,
    release_generator,
    NULL,
    generator_name,
    generator_version,
    process_audio,
    data_size,
    copy_data};

static PluginWorkOrderInterface workorder_table = {
    {NULL, TABLE_ID_NAME, ZELT_TABLE_REVISION, ZELT_TABLE_VERSION, 0, module_start, module_stop},
    ZELT_WORKORDER_REVISION,
    0,
    0,
    first_value,
    second_value,
    create_work_order,
    release_work_order,
    describe_work_order};

/* Names are matched without regard to case, as the module matches its own. */
static int same_name(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? (char)(*a - 'A' + 'a') : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? (char)(*b - 'A' + 'a') : *b;
        if (x != y) {
            return 0;
        }
        if (x == '\0') {
            return 1;
        }
    }
}

ModuleInterfaceHeader* ZELT_CALL ZELTModuleQueryInterface(const char* name) {
    if (name == NULL) {
        return NULL;
    }
    if (same_name(name, ZELT_BASE_INTERFACE)) {
        return &base_table;
    }
    if (same_name(name, ZELT_SIGGEN_INTERFACE)) {
        return &siggen_table.header;
    }
    if (same_name(name, ZELT_WORKORDER_INTERFACE)) {
        return &workorder_table.header;
    }
    return NULL;
}
