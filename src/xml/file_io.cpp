// Loading and saving documents through the file layer.
#include "platform/errors.h"
#include "platform/file_layer.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "xml/xml_errors.h"
#include "xml/xml_parse.h"
#include "xml/xml_render.h"

namespace {

// A short write can leave no code in the slot; it must still not read as success.
uint32_t last_file_error() {
    uint32_t code = file_last_error();
    return code != 0 ? code : kFileSystemFailure;
}

}  // namespace

uint32_t uXMLSaveToFile(const uXMLElement* element, const char* path) {
    if (!element || !path) {
        return kXmlFileBadArgument;
    }
    char* text = uXMLRenderToStr(element, true);
    if (!text) {
        return kXmlFileNoMemory;
    }
    const uint32_t length = plat_strlen(text);
    uint32_t rc = kXmlOk;
    int32_t file = file_open(path, kFileOpenWrite | kFileOpenCreate | kFileOpenTruncate);
    if (file < 0) {
        rc = last_file_error();
    } else {
        int32_t written = file_write(file, text, length);
        if (written < 0 || static_cast<uint32_t>(written) != length) {
            rc = last_file_error();
        }
        // The write above decided rc; the descriptor is unbuffered, so closing loses nothing.
        (void)file_close(file);
    }
    plat_free(text);
    return rc;
}

uint32_t uXMLLoadFromFile(uXMLElement** root, const char* path) {
    if (!root || !path) {
        return kXmlFileBadArgument;
    }
    *root = nullptr;
    int32_t file = file_open(path, kFileOpenRead);
    if (file < 0) {
        return last_file_error();
    }
    int32_t size = file_length(file);
    if (size < 0) {
        uint32_t rc = last_file_error();
        // The file was only read: closing it cannot lose anything.
        (void)file_close(file);
        return rc;
    }
    const uint32_t room = static_cast<uint32_t>(size) + 1;
    auto* text = static_cast<char*>(plat_alloc(room));
    if (!text) {
        // The file was only read: closing it cannot lose anything.
        (void)file_close(file);
        return kXmlFileNoMemory;
    }
    plat_mem_fill(text, 0, room);
    // The file may come in several pieces; a file that shrank meanwhile ends at its zeros.
    uint32_t total = 0;
    while (total < static_cast<uint32_t>(size)) {
        int32_t got = file_read(file, text + total, static_cast<uint32_t>(size) - total);
        if (got < 0) {
            uint32_t rc = last_file_error();
            // The file was only read: closing it cannot lose anything.
            (void)file_close(file);
            plat_free(text);
            return rc;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<uint32_t>(got);
    }
    // The file was only read: closing it cannot lose anything.
    (void)file_close(file);
    uint32_t rc = uXMLParseStr(text, root);
    plat_free(text);
    return rc;
}
