/*
 * Runs objdump on a DLL and scans its text listing for export and import names, while the file
 * header is decoded straight from the file's bytes. Both listing readers go through one helper,
 * which runs the tool afresh on each call and records a nonzero status as a test failure without
 * ending the test. Names are gathered in sets, so their order and repeats are lost.
 */
#include "support/pe_tables.h"

#ifdef _WIN32

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "support/command.h"
#include "support/files.h"
#include "support/native_process.h"

namespace {

// Works from the highest byte down: bytes 4C 01 with width 2 give 0x01, then 0x0100 | 0x4C =
// 0x014C. The caller must have checked that at + width lies within bytes.
uint32_t little_endian(const std::string& bytes, size_t at, size_t width) {
    uint32_t value = 0;
    for (size_t i = width; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

std::string pe_headers(const std::string& dll) {
    int status = -1;
    std::string listing =
        run_command(std::string(WOM_OBJDUMP) + " -p '" + native_path(dll) + "'", &status);
    EXPECT_EQ(status, 0) << "objdump failed on " << dll;
    return listing;
}

}  // namespace

std::set<std::string> pe_exported_names(const std::string& dll) {
    // "[Ordinal/Name Pointer] Table", then one "[   n] name" row per export.
    std::istringstream lines(pe_headers(dll));
    std::set<std::string> names;
    std::string line;
    bool in_table = false;
    while (std::getline(lines, line)) {
        if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            in_table = true;
        } else if (in_table) {
            const size_t open = line.find('[');
            const size_t close = line.find(']');
            // The first row without both brackets ends the table, so bracketed text further down
            // is not taken for a name.
            if (open == std::string::npos || close == std::string::npos) {
                break;
            }
            const size_t name = line.find_first_not_of(' ', close + 1);
            if (name != std::string::npos) {
                names.insert(line.substr(name));
            }
        }
    }
    return names;
}

std::set<std::string> pe_imported_dlls(const std::string& dll) {
    std::istringstream lines(pe_headers(dll));
    std::set<std::string> names;
    std::string line;
    const std::string key = "DLL Name: ";
    while (std::getline(lines, line)) {
        const size_t at = line.find(key);
        if (at != std::string::npos) {
            std::string name = line.substr(at + key.size());
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            names.insert(name);
        }
    }
    return names;
}

PeFileHeader pe_file_header(const std::string& dll) {
    // The DOS header's last field points at "PE\0\0", the file header right after it.
    const std::string bytes = read_file(dll);
    PeFileHeader header;
    if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) {
        return header;
    }
    const size_t pe = little_endian(bytes, 0x3C, 4);
    // The room left is found by subtraction once pe is known to be in range, so a huge offset
    // cannot wrap a sum. The 24 bytes are the 4-byte signature and the 20-byte file header, which
    // cover both reads below.
    if (pe > bytes.size() || bytes.size() - pe < 24 ||
        bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
        return header;
    }
    header.read = true;
    header.machine = static_cast<uint16_t>(little_endian(bytes, pe + 4, 2));
    header.symbol_count = little_endian(bytes, pe + 16, 4);
    return header;
}

#endif  // _WIN32
