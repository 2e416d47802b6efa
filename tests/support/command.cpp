#include "support/command.h"

#include <stdio.h>

#ifdef _WIN32
#include <windows.h>

#include "support/files.h"
#include "support/native_process.h"
#include "support/temp_dir.h"
#endif

#ifdef _WIN32

std::string run_command(const std::string& command, int* status) {
    // The Linux shell, started through wine; its output comes back through a file.
    TempDir dir("wom-command");
    const std::string out = dir.file("out.txt");
    const std::string err = dir.file("err.txt");
    NativeProcess shell;
    std::string why;
    if (dir.path().empty() || !shell.start({"/bin/sh", "-c", command}, out, err, &why)) {
        *status = -1;
        return {};
    }
    const int code = shell.wait_exit(120000);
    // A wait status in the form pclose gives it on Linux: the exit code in the second byte.
    *status = code < 0 ? -1 : code << 8;
    // What the command wrote to its standard error stays out, as with popen.
    return read_file(out);
}

std::string run_program(const std::string& path, const std::string& arguments, int* status) {
    // A tree's own paths are written with "/"; cmd.exe would read those as switches.
    std::wstring program(path.begin(), path.end());
    for (wchar_t& c : program) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    // cmd.exe takes the whole line when it starts and ends in quotes.
    std::wstring line = L"\"\"" + program + L"\" ";
    line.append(arguments.begin(), arguments.end());
    line += L"\"";
    FILE* pipe = _wpopen(line.c_str(), L"rb");
    if (pipe == nullptr) {
        *status = -1;
        return {};
    }
    std::string out;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.append(chunk, got);
    }
    *status = _pclose(pipe);
    return out;
}

#else

#include <unistd.h>

std::string run_command(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return out;
    }
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.append(chunk, got);
    }
    *status = pclose(pipe);
    return out;
}

std::string run_program(const std::string& path, const std::string& arguments, int* status) {
    return run_command("'" + path + "' " + arguments, status);
}

#endif
