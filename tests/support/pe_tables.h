// A DLL's export and import tables, as the cross toolchain's objdump prints them: the Windows
// tree's counterpart of reading a shared object's dynamic symbols with nm. Windows only.
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <set>
#include <string>

std::set<std::string> pe_exported_names(const std::string& dll);
/* The names in the export name table of the DLL at dll (a Windows path); empty (and a test
   failure) when objdump cannot read it. */
std::set<std::string> pe_imported_dlls(const std::string& dll);
/* The DLLs the import table names, in lower case; empty (and a test failure) as above. */

// The COFF file header, read from the file's own bytes.
struct PeFileHeader {
    bool read = false;          // false when the file is missing or no PE image
    uint16_t machine = 0;       // 0x14C for 32-bit x86, 0x8664 for x86-64
    uint32_t symbol_count = 0;  // entries of the COFF symbol table; 0 once stripped
};
PeFileHeader pe_file_header(const std::string& dll);
/* The file header of the DLL at dll; read is false, the rest 0, when the file cannot be read
   or is no PE image. */

#endif  // _WIN32
