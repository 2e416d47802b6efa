/*
 * Runs a Linux program with its output appended to files, from either build of the tests. On Linux
 * it spawns and reaps the program directly. On Windows a generated shell script starts it, and the
 * process number and exit status come back through files in state_dir_. Both keep the same state:
 * pid_ is set while the program counts as running, status_ holds its result, and wait_exit polls
 * running() to move from one to the other.
 */
#include "support/native_process.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "support/files.h"
#include "support/temp_dir.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

// The time allowed after SIGTERM before SIGKILL follows.
constexpr int kStopWaitMs = 5000;

void pause_briefly() {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

#ifdef _WIN32

namespace {

// Wine's own path mapping, which its kernel32 exports for programs that need to know.
using ToUnixName = char*(__cdecl*)(const wchar_t*);

ToUnixName unix_name_function() {
    // Looked up once and kept; null where kernel32 lacks the export, in which case native_path
    // gives an empty string.
    static const auto function = reinterpret_cast<ToUnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    return function;
}

// Single quotes for the shell: everything literal, a quote itself closed, escaped, reopened.
std::string shell_quote(const std::string& text) {
    // For example, it's becomes 'it'\''s', which the shell reads back as one word.
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::wstring widen(const std::string& text) {
    // The length -1 makes the count include the terminating null: "abc" gives 4, and the string is
    // made 3 long. A count of 1 is empty text and 0 a failed conversion; both give an empty
    // string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) {
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    }
    return out;
}

// Runs the Linux shell on a script file, detached; wine gives no handle for it.
bool launch_script(const std::string& script_path) {
    const std::string native = native_path(script_path);
    if (native.empty()) {
        return false;
    }
    // CreateProcessW may write into its command line, so it gets a modifiable string of its own.
    std::wstring command = L"sh " + widen(native);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        return false;
    }
    // Success can come without handles, so each is closed only when present.
    if (info.hProcess != nullptr) {
        CloseHandle(info.hProcess);
    }
    if (info.hThread != nullptr) {
        CloseHandle(info.hThread);
    }
    return true;
}

std::string trimmed(std::string text) {
    // Drops the line end that echo puts after a number; a file with nothing in it yet stays empty.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string native_path(const std::string& path) {
    ToUnixName to_unix = unix_name_function();
    if (to_unix == nullptr || path.empty()) {
        return {};
    }
    // Absolute first, so a drive-relative path is read against the current drive.
    std::error_code error;
    const std::wstring absolute = std::filesystem::absolute(widen(path), error).wstring();
    // If the absolute form could not be made, the path is tried as given; the temporary string
    // lives until the call returns.
    char* unix_name = to_unix(error ? widen(path).c_str() : absolute.c_str());
    if (unix_name == nullptr) {
        return {};
    }
    std::string result = unix_name;
    // The name was allocated on the process heap, so it is copied first and then released there.
    HeapFree(GetProcessHeap(), 0, unix_name);
    return result;
}

bool NativeProcess::start(const std::vector<std::string>& argv, const std::string& stdout_path,
                          const std::string& stderr_path, std::string* why) {
    // Ends an earlier program and removes its folder before state_dir_ is replaced; the reset
    // below keeps its exit status from passing for the new one's.
    stop();
    status_ = -1;
    if (argv.empty()) {
        *why = "no program";
        return false;
    }
    // A directory of its own for the script's files, left to the system's temporary folder.
    static int serial = 0;
    std::error_code error;
    // Process number and serial keep folders apart: the second start in process 812 uses
    // wom-native-812-2.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path(error) /
        ("wom-native-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
    std::filesystem::create_directories(dir, error);
    state_dir_ = dir.string();
    const std::string out = native_path(stdout_path);
    const std::string err = native_path(stderr_path);
    const std::string pid_file = native_path(state_dir_ + "\\pid");
    const std::string status_file = native_path(state_dir_ + "\\status");
    if (out.empty() || err.empty() || pid_file.empty()) {
        *why = "no Linux name for the output files";
        return false;
    }
    std::string command;
    for (const std::string& arg : argv) {
        command += shell_quote(arg) + " ";
    }
    // The program runs in the background so its own number is known; the status is written
    // to a new name and moved into place, so a reader never sees half of it.
    const std::string script =
        command + "</dev/null >>" + shell_quote(out) + " 2>>" + shell_quote(err) + " &\n" +
        "echo $! >" + shell_quote(pid_file + ".new") + "\nmv " + shell_quote(pid_file + ".new") +
        " " + shell_quote(pid_file) + "\nwait $!\necho $? >" + shell_quote(status_file + ".new") +
        "\nmv " + shell_quote(status_file + ".new") + " " + shell_quote(status_file) + "\n";
    // For the arguments /bin/echo and hi, the script begins '/bin/echo' 'hi' </dev/null and runs
    // that in the background. It then writes the pid file, waits, and writes the status file last.
    write_file(state_dir_ + "\\run.sh", script);
    if (!launch_script(state_dir_ + "\\run.sh")) {
        *why = "wine could not start the Linux shell for " + argv[0];
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // The pid file appears even when the program cannot be run: the shell then reports status
        // 127, which running() passes on as the exit status.
        const std::string pid = trimmed(read_file(state_dir_ + "\\pid"));
        if (!pid.empty()) {
            // This is a Linux process number, so signals have to go through a Linux shell as well.
            pid_ = std::stoi(pid);
            return true;
        }
        pause_briefly();
    }
    *why = "the Linux shell never reported " + argv[0] + " started";
    return false;
}

bool NativeProcess::running() {
    if (pid_ < 0) {
        return false;
    }
    // A status file that does not exist yet reads as empty, which means the program has not ended.
    const std::string status = trimmed(read_file(state_dir_ + "\\status"));
    if (status.empty()) {
        return true;
    }
    // An exit code of 3 stays 3, while 143, which is 128 plus SIGTERM's 15, becomes -1.
    const int code = std::stoi(status);
    // The shell reports a death by signal N as 128 + N.
    status_ = code > 128 ? -1 : code;
    pid_ = -1;
    return false;
}

int NativeProcess::stop() {
    if (running()) {
        const std::string kill_script = state_dir_ + "\\kill.sh";
        write_file(kill_script, "kill -TERM " + std::to_string(pid_) + "\n");
        // Returns without waiting for the kill; the wait below notices the end when the first
        // script writes its status file.
        launch_script(kill_script);
        if (wait_exit(kStopWaitMs) < 0 && pid_ > 0) {
            write_file(kill_script, "kill -KILL " + std::to_string(pid_) + "\n");
            launch_script(kill_script);
            // Gives the waiting shell time to write its last files before the folder is removed
            // below.
            wait_exit(kStopWaitMs);
            pid_ = -1;
            status_ = -1;
        }
    }
    // Also clears up after a start that failed halfway. With state_dir_ emptied, another stop does
    // nothing but return the same status.
    if (!state_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(state_dir_, ignored);
        state_dir_.clear();
    }
    return status_;
}

#else

std::string native_path(const std::string& path) {
    return path;
}

bool NativeProcess::start(const std::vector<std::string>& argv, const std::string& stdout_path,
                          const std::string& stderr_path, std::string* why) {
    // An earlier program is ended and reaped before its pid_ can be overwritten.
    stop();
    status_ = -1;
    if (argv.empty()) {
        *why = "no program";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that reads its standard input meets the end at once instead of waiting on the
    // test's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Appending keeps what earlier runs wrote and lets both streams share one file without
    // overwriting each other.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // A local number leaves pid_ at -1 when the spawn fails.
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        *why = "cannot start " + argv[0];
        return false;
    }
    pid_ = pid;
    return true;
}

bool NativeProcess::running() {
    // Needed before waitpid, which would take -1 to mean any child of the test process.
    if (pid_ < 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return false;
    }
    return true;
}

int NativeProcess::stop() {
    if (running()) {
        kill(pid_, SIGTERM);
        // Death by SIGTERM also gives -1, but running() has then cleared pid_, so SIGKILL goes
        // only to a program that outlasted the wait.
        if (wait_exit(kStopWaitMs) < 0 && pid_ > 0) {
            kill(pid_, SIGKILL);
            // Blocks until the killed program is reaped, so no zombie remains.
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            status_ = -1;
        }
    }
    return status_;
}

#endif

int NativeProcess::wait_exit(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
        // Checked after running(), so even a timeout of 0 looks once. Running out of time leaves
        // pid_ set and the program untouched.
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        pause_briefly();
    }
    return status_;
}
