// A DLL's export and import tables, as the cross toolchain's objdump prints them: the Windows
// tree's counterpart of reading a shared object's dynamic symbols with nm. Windows only.
#pragma once

#ifdef _WIN32

#include <set>
#include <string>

// The names in the export name table; empty (and a test failure) when objdump cannot read it.
std::set<std::string> pe_exported_names(const std::string& dll);
// The DLLs the import table names, in lower case.
std::set<std::string> pe_imported_dlls(const std::string& dll);

#endif  // _WIN32
