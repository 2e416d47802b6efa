// wom-host against fpcalc, track by track: the CPU time (user + system of every thread, as wait4
// reports it) and the peak resident set of one `wom-host run` over one file against one
// `fpcalc` run on the same file, in one process, alternating round by round (the order swapped
// every round, so drift in the machine's speed falls on both) and taking the medians.
//
// Both read the file from its start and stop once the fingerprint has its 120 s; wom-host's
// run is all a user's run is: loading the module and the plug-in, reading the host state,
// feeding the track, the upload to a wom-service on loopback (the service is another process,
// not counted) and the wait for it. The files are generated music, 4 minutes, made with ffmpeg
// in each format, plus a 20-minute 48 kHz FLAC file for the memory bound. For each format it
// also prints how wom-host's fingerprint (as the service stored it) agrees with fpcalc's:
// equal, or the bit error rate.
//
// Both sides run on one CPU (the service on the others), so they meet the same caches and clock;
// a track's ratio is the median over the rounds of that round's ratio.
//
//   host_bench [--rounds N]      (default 7)
#include <chromaprint.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/bit_error_rate.h"
#include "support/exec_argv.h"
#include "support/music.h"

namespace {

constexpr double kTrackSeconds = 240;
constexpr int kLongMinutes = 20;
// The memory bound wom-host must keep whatever the file's length.
constexpr long kRssBoundKb = 64 * 1024;
// The CPU bound against fpcalc on the same file.
constexpr double kCpuBound = 1.2;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "host_bench: %s\n", why.c_str());
    std::exit(1);
}

struct Measured {
    int status = -1;
    double cpu_s = 0;
    long rss_kb = 0;
};

// Runs argv to its end with standard output into out_path (or /dev/null) and standard error
// into err_path; what wait4 says of it.
Measured run_measured(const std::vector<std::string>& argv, const std::string& out_path,
                      const std::string& err_path) {
    pid_t pid = fork();
    if (pid < 0) {
        die("fork failed");
    }
    if (pid == 0) {
        int out = open(out_path.empty() ? "/dev/null" : out_path.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
            _exit(126);
        }
        exec_argv(argv);
    }
    Measured measured;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    measured.rss_kb = usage.ru_maxrss;
    return measured;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The service, started on a free loopback port, and the registry that points the module at it.
struct Service {
    pid_t pid = -1;
    std::string url;
};

Service start_service(const std::string& dir) {
    int fds[2];
    if (pipe(fds) != 0) {
        die("pipe failed");
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        int err = open((dir + "/service.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) {
            dup2(err, STDERR_FILENO);
        }
        const std::string db = dir + "/service.db";
        execl(WOM_SERVICE_EXE, WOM_SERVICE_EXE, "--db", db.c_str(), "--port", "0", nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string line;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    close(fds[0]);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0) {
        die("wom-service did not start (see " + dir + "/service.log)");
    }
    return Service{pid, "http://" + line.substr(prefix.size()) + "/vrsp/1.0"};
}

std::vector<uint32_t> raw_values(const std::string& text) {
    std::vector<uint32_t> values;
    std::istringstream items(text);
    for (std::string item; std::getline(items, item, ',');) {
        values.push_back(static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 10)));
    }
    return values;
}

// fpcalc's raw fingerprint of the file.
std::vector<uint32_t> fpcalc_raw(const std::string& file, const std::string& dir) {
    const std::string out = dir + "/fpcalc.txt";
    (void)run_measured({WOM_FPCALC_EXE, "-raw", file}, out, dir + "/fpcalc.log");
    const std::string text = read_text(out);
    const std::string key = "FINGERPRINT=";
    const size_t at = text.find(key);
    if (at == std::string::npos) {
        return {};
    }
    return raw_values(text.substr(at + key.size(), text.find('\n', at) - at - key.size()));
}

// The raw values of the newest fingerprint the service stored.
std::vector<uint32_t> stored_raw(const std::string& dir) {
    const std::string out = dir + "/list.txt";
    (void)run_measured({WOM_SERVICE_EXE, "list", "--db", dir + "/service.db"}, out,
                       dir + "/list.log");
    const std::string text = read_text(out);
    const size_t element = text.rfind("<FINGERPRINT ");
    const size_t open = element == std::string::npos ? element : text.find('>', element);
    if (open == std::string::npos) {
        return {};
    }
    std::string compressed = text.substr(open + 1, text.find('<', open) - open - 1);
    compressed.erase(
        std::remove_if(compressed.begin(), compressed.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
        compressed.end());
    uint32_t* raw = nullptr;
    int size = 0;
    int algorithm = 0;
    std::vector<uint32_t> values;
    if (chromaprint_decode_fingerprint(compressed.c_str(), static_cast<int>(compressed.size()),
                                       &raw, &size, &algorithm, 1) == 1) {
        values.assign(raw, raw + size);
        chromaprint_dealloc(raw);
    }
    return values;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Format {
    const char* name;
    const char* file;
    std::string ffmpeg_arguments;  // from the 4-minute WAV
};

struct Result {
    std::vector<double> host_cpu;
    std::vector<double> fpcalc_cpu;
    std::vector<double> ratios;  // per round
    long host_rss = 0;
    long fpcalc_rss = 0;
    std::string agreement;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            die("usage: host_bench [--rounds N]");
        }
    }
    // The last CPU this process may use for the measured programs, the others for the service.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    cpu_set_t measured;
    CPU_ZERO(&measured);
    cpu_set_t others;
    CPU_ZERO(&others);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 1) {
        int last = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                last = cpu;
                CPU_SET(cpu, &others);
            }
        }
        CPU_CLR(last, &others);
        CPU_SET(last, &measured);
    } else {
        measured = allowed;
        others = allowed;
    }
    char pattern[] = "/tmp/wom-host-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        die("cannot make a temporary directory");
    }
    const std::string dir = pattern;
    const std::string plugins = dir + "/plugins";
    std::filesystem::create_directories(plugins);
    std::filesystem::copy_file(WOM_CHROMAPRINT_PLUGIN, plugins + "/zeltchromaprint.so");

    std::printf("making the tracks in %s\n", dir.c_str());
    const std::string source = dir + "/source.wav";
    {
        std::ofstream out(source, std::ios::binary);
        const std::string wav = wav_file(make_music_seconds(kTrackSeconds, 7));
        out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
    }
    const std::string long_source = dir + "/long-source.wav";
    {
        // Twenty minutes of music: five different 4-minute pieces one after the other.
        std::string pcm;
        for (uint32_t seed = 1; seed <= kLongMinutes / 4; ++seed) {
            pcm += make_music_seconds(kTrackSeconds, 100 + seed);
        }
        std::ofstream out(long_source, std::ios::binary);
        const std::string wav = wav_file(pcm);
        out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
    }
    const std::vector<Format> formats = {
        {"WAV 16-bit", "s16.wav", "-c:a pcm_s16le"},
        {"WAV 24-bit", "s24.wav", "-af volume=0.9 -c:a pcm_s24le"},
        {"WAV float", "f32.wav", "-af volume=0.9 -c:a pcm_f32le"},
        {"WAV mono", "mono.wav", "-ac 1 -c:a pcm_s16le"},
        {"WAV 5.1", "surround.wav",
         "-af 'pan=5.1|FL=c0|FR=c1|FC=0.5*c0+0.5*c1|LFE=0.2*c0|BL=0.6*c1|BR=0.6*c0' "
         "-c:a pcm_s16le"},
        {"FLAC", "lossless.flac", "-c:a flac"},
        {"FLAC 48 kHz", "r48000.flac", "-ar 48000 -c:a flac"},
        {"AIFF", "s16be.aiff", "-c:a pcm_s16be"},
        {"ALAC", "alac.m4a", "-c:a alac"},
        {"WavPack", "wavpack.wv", "-c:a wavpack"},
        {"MP3", "lame.mp3", "-c:a libmp3lame -b:a 192k"},
        {"Ogg Vorbis", "vorbis.ogg", "-c:a libvorbis -q:a 6"},
        {"Opus", "opus.opus", "-c:a libopus -b:a 128k"},
        {"AAC/M4A", "aac.m4a", "-c:a aac -b:a 192k"},
        {"FLAC 48 kHz, 20 min", "long-48k.flac", "-ar 48000 -c:a flac"},
    };
    for (const Format& format : formats) {
        const std::string& from = std::strstr(format.file, "long") ? long_source : source;
        const std::string command = "ffmpeg -nostdin -v error -y -i '" + from + "' " +
                                    format.ffmpeg_arguments + " '" + dir + "/" + format.file + "'";
        if (std::system(command.c_str()) != 0) {
            die("ffmpeg could not make " + std::string(format.file));
        }
    }

    (void)sched_setaffinity(0, sizeof(others), &others);
    Service service = start_service(dir);
    (void)sched_setaffinity(0, sizeof(measured), &measured);
    const std::string registry = dir + "/registry.reg";
    {
        std::ofstream out(registry);
        out << "[HKEY_CURRENT_USER\\Software\\Murlowick]\n\"opaque_override_url\"=\"" << service.url
            << "\"\n";
    }
    setenv("ZELT_REGISTRY", registry.c_str(), 1);
    setenv("TMPDIR", dir.c_str(), 1);

    const std::string state = dir + "/state.xml";
    auto host_run = [&](const std::string& file) {
        Measured init = run_measured(
            {WOM_HOST_EXE, "init", state, "--plugin", plugins + "/zeltchromaprint.so", file}, "",
            dir + "/host.log");
        if (init.status != 0) {
            die("wom-host init failed (see " + dir + "/host.log)");
        }
        Measured run = run_measured({WOM_HOST_EXE, "run", state, "--plugins", plugins, "--module",
                                     WOM_MODULE_LIBRARY, file},
                                    "", dir + "/host.log");
        if (run.status != 0) {
            die("wom-host run failed on " + file + " (see " + dir + "/host.log)");
        }
        return run;
    };
    auto fpcalc_run = [&](const std::string& file) {
        Measured run = run_measured({WOM_FPCALC_EXE, file}, "", dir + "/fpcalc.log");
        if (run.status != 0) {
            die("fpcalc failed on " + file);
        }
        return run;
    };

    std::vector<Result> results(formats.size());
    // One run of each first, unmeasured: the files come into the page cache, and what the
    // service stored is compared with fpcalc.
    for (size_t i = 0; i < formats.size(); ++i) {
        const std::string file = dir + "/" + formats[i].file;
        (void)host_run(file);
        const std::vector<uint32_t> ours = stored_raw(dir);
        const std::vector<uint32_t> theirs = fpcalc_raw(file, dir);
        char text[64];
        if (!ours.empty() && ours == theirs) {
            std::snprintf(text, sizeof(text), "equal");
        } else {
            std::snprintf(text, sizeof(text), "bit error rate %.4f", bit_error_rate(ours, theirs));
        }
        results[i].agreement = text;
    }
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < formats.size(); ++i) {
            const std::string file = dir + "/" + formats[i].file;
            Measured host;
            Measured fpcalc;
            if (round % 2 == 0) {
                host = host_run(file);
                fpcalc = fpcalc_run(file);
            } else {
                fpcalc = fpcalc_run(file);
                host = host_run(file);
            }
            results[i].ratios.push_back(host.cpu_s / fpcalc.cpu_s);
            results[i].host_cpu.push_back(host.cpu_s);
            results[i].fpcalc_cpu.push_back(fpcalc.cpu_s);
            results[i].host_rss = std::max(results[i].host_rss, host.rss_kb);
            results[i].fpcalc_rss = std::max(results[i].fpcalc_rss, fpcalc.rss_kb);
        }
    }
    kill(service.pid, SIGTERM);
    waitpid(service.pid, nullptr, 0);

    std::printf("\n%d rounds; CPU and ratio are medians of the rounds, RSS the peak\n\n", rounds);
    std::printf("%-22s %10s %10s %6s %10s %10s  %s\n", "format", "wom-host", "fpcalc", "ratio",
                "RSS host", "RSS fpcalc", "agreement with fpcalc -raw");
    double host_total = 0;
    double fpcalc_total = 0;
    double worst = 0;
    long peak = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
        const Result& result = results[i];
        const double host = median(result.host_cpu);
        const double fpcalc = median(result.fpcalc_cpu);
        host_total += host;
        fpcalc_total += fpcalc;
        const double ratio = median(result.ratios);
        worst = std::max(worst, ratio);
        peak = std::max(peak, result.host_rss);
        std::printf("%-22s %7.1f ms %7.1f ms %6.2f %7.1f MB %7.1f MB  %s\n", formats[i].name,
                    host * 1000, fpcalc * 1000, ratio, result.host_rss / 1024.0,
                    result.fpcalc_rss / 1024.0, result.agreement.c_str());
    }
    std::printf(
        "\nall tracks: wom-host %.0f ms, fpcalc %.0f ms, ratio %.2f (bound %.1f); worst "
        "track %.2f\n",
        host_total * 1000, fpcalc_total * 1000, host_total / fpcalc_total, kCpuBound, worst);
    std::printf("peak RSS of wom-host: %.1f MB (bound %ld MB)\n", peak / 1024.0,
                kRssBoundKb / 1024);
    std::filesystem::remove_all(dir);
    return 0;
}
