// Load on wom-service from several client processes at once, each uploading through the
// module's own submit path (service_load_client), and what it costs the service: acknowledged
// uploads per second of the service's CPU (user + system, all its threads, from /proc) and per
// second of wall time, for steady uploads (a known user: key request, SUBMIT + HELLO) and for
// whole cycles (key request, REGISTER, SUBMIT + HELLO). An upload counts once the service has
// acknowledged it, which with --sync full (its default) means committed and on the disk.
//
//   service_bench [--mode steady|cycle|both] [--clients N] [--seconds S] [--rounds R]
//                 [--cores LIST] [--service PATH] [--against PATH] [--client PATH]
//                 [--db FILE|URI|postgresql] [--processes LIST] [--pool-size N]
//                 [--sync full|normal] [--against-sync full|normal] [--metrics-cost on]
//                 [--stored N]
//
// --stored N measures a full service against an empty one: the service on a SQLite file that
// holds N submissions (with their users, sessions and journal rows; full_store.h fills a file
// once by direct SQL, and every round starts both services afresh, this one on a copy of that
// file) against the same binary (or --against) on an empty file; the RATIO line is full/empty.
// With --db postgresql the same on the throw-away cluster: a database filled once and copied
// for every round, against an empty one.
// Afterwards it runs `wom-service list` and `wom-service export` (jsonl and xml) over the full
// file and prints the peak resident set of each.
//
// --metrics-cost on measures what the metrics cost: the service (with its metrics on, read at
// GET /metrics once a second as a scraper would) against the same binary with --metrics off, in
// alternate windows; the RATIO line is then on/off.
//
// --db names the measured service's database: a SQLite file or a postgresql:// URI (either may
// already hold rows, which are kept), or "postgresql" for a throw-away PostgreSQL cluster
// (scripts/pg-cluster, durable commits) with a fresh database for every configuration; without
// it a fresh SQLite file in a temporary folder. The --against service always gets a fresh
// SQLite file.
//
// --processes 1,2,4 runs that many service processes in turn on the one database (a shared key
// file), behind haproxy with the shipped deploy/haproxy.cfg; the clients upload through the
// proxy, and the CPU figures add up the service processes (the database's own are not counted).
// --sync and --against-sync pass --sync to the measured and the --against service (an older
// build that has no such switch gets none unless --against-sync is given).
//
// --cores 1,2,4 runs the service pinned to that many CPUs in turn (the clients get the rest),
// to see whether the wall throughput grows with the cores the service may use. Every
// configuration gets a fresh service and database; each round is one window in which all
// clients upload, and the summary line gives the median of the rounds. --against names a
// second wom-service (an older build, say) that gets a window of its own in every round; the
// RATIO line is the median of the rounds' ratios.
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <httplib.h>

#include <atomic>
#include <thread>

#include "full_store.h"
#include "monotonic_clock.h"
#include "store.h"
#include "support/exec_argv.h"

namespace {

struct Settings {
    std::vector<std::string> modes = {"steady", "cycle"};
    int clients = 12;
    double seconds = 5;
    int rounds = 3;
    std::vector<int> cores = {0};  // 0: not pinned
    std::string service = WOM_SERVICE_EXE;
    std::string against;  // a second service binary measured alongside, round by round
    std::string client = WOM_LOAD_CLIENT_EXE;
    std::string db;                    // the measured service's database; empty: a fresh one
    std::vector<int> processes = {0};  // 0: one process, no proxy
    int pool_size = 16;
    std::string sync;           // --sync for the measured service; empty: its default
    std::string against_sync;   // --sync for the --against service; empty: none passed
    bool metrics_cost = false;  // against: the same binary with --metrics off; scrape the service
    int64_t stored = 0;         // the measured service's file holds this many submissions
    std::string full_file;      // that file (or database's name), filled once, copied per round
    std::string full_uri;       // where the readers find it
};

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "service_bench: %s\n", why.c_str());
    std::exit(1);
}

// The CPUs this process may run on, in order.
std::vector<int> usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

void pin_to(const std::vector<int>& cpus) {
    if (cpus.empty()) {
        return;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        CPU_SET(cpu, &set);
    }
    (void)sched_setaffinity(0, sizeof set, &set);
}

// A child with its standard output on a pipe the caller reads.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child spawn(const std::vector<std::string>& argv, const std::vector<int>& cpus,
            const std::string& stderr_path) {
    int fds[2];
    if (pipe(fds) != 0) {
        die("pipe failed");
    }
    pid_t pid = fork();
    if (pid < 0) {
        die("fork failed");
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) {
            dup2(err, STDERR_FILENO);
            close(err);
        }
        pin_to(cpus);
        exec_argv(argv);
    }
    close(fds[1]);
    return Child{pid, fds[0]};
}

// Reads one line (without its end) from fd; empty at end of file.
std::string read_line(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    return line;
}

int finish(Child* child) {
    if (child->out >= 0) {
        close(child->out);
        child->out = -1;
    }
    int status = 0;
    while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
    }
    child->pid = -1;
    return status;
}

// User + system time of every thread of pid so far, in seconds.
double process_cpu_s(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t paren = text.rfind(')');
    if (paren == std::string::npos) {
        die("cannot read the service's CPU time");
    }
    std::istringstream fields(text.substr(paren + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // After the name: state is field 3, utime 14 and stime 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) {
            utime = std::strtoull(field.c_str(), nullptr, 10);
        } else if (number == 15) {
            stime = std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A throw-away PostgreSQL cluster for the whole run, when --db postgresql asks for one.
struct Cluster {
    std::string state;
    std::string socket_dir;
    int databases = 0;
};

Cluster* g_cluster = nullptr;
// The full file's folder, once made.
std::string g_full_dir;

// What a run made that outlives it unless removed: also when it ends through die().
void remove_what_the_run_made() {
    std::error_code failed;
    if (!g_full_dir.empty()) {
        std::filesystem::remove_all(g_full_dir, failed);
        g_full_dir.clear();
    }
    if (g_cluster) {
        const std::string stop =
            std::string(WOM_PG_CLUSTER_SCRIPT) + " stop " + g_cluster->state + " >/dev/null";
        // Nothing is left to tell of a cluster that would not stop.
        (void)std::system(stop.c_str());
        g_cluster = nullptr;
    }
}

std::string run_script(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        die("cannot run " + command);
    }
    std::string out;
    char chunk[512];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.append(chunk, got);
    }
    if (pclose(pipe) != 0) {
        die(command + " failed: " + out);
    }
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// A fresh database on the run's cluster, as a URI: empty, or a copy of the database named
// copy_of, copied file by file (the full one is too large to copy through the log); *name
// receives its name when name is not null.
std::string fresh_postgres_database(const std::string& copy_of = "", std::string* name = nullptr) {
    const std::string made =
        "bench_" + std::to_string(getpid()) + "_" + std::to_string(++g_cluster->databases);
    const std::string admin =
        "postgresql:///postgres?host=" + g_cluster->socket_dir + "&user=postgres";
    const std::string from = copy_of.empty() ? "" : " TEMPLATE " + copy_of + " STRATEGY FILE_COPY";
    (void)run_script("psql -q '" + admin + "' -c 'CREATE DATABASE " + made + from + "'");
    if (name) {
        *name = made;
    }
    return "postgresql:///" + made + "?host=" + g_cluster->socket_dir + "&user=postgres";
}

struct Service {
    std::string dir;
    std::string db;
    std::vector<Child> children;  // the service processes
    Child proxy;                  // haproxy in front of them, when there are several
    std::string url;
    int port = 0;
    bool scraped = false;  // its metrics are read once a second while it is measured
};

// Whether binary's --help lists the switch name (an older build measured against may not
// have it).
bool offers_switch(const std::string& binary, const std::string& name) {
    static std::map<std::string, std::string> helps;
    auto [at, fresh] = helps.try_emplace(binary);
    if (fresh) {
        at->second = run_script("'" + binary + "' --help");
    }
    return at->second.find(name + " ") != std::string::npos;
}

// Starts one process of service on its database; its address.
std::string start_process(Service* service, const std::string& binary, const std::string& sync,
                          int pool_size, const std::vector<int>& cpus,
                          const std::vector<std::string>& switches) {
    std::vector<std::string> argv = {binary,      "--db",   service->db, "--listen",
                                     "127.0.0.1", "--port", "0"};
    if (!sync.empty()) {
        argv.push_back("--sync");
        argv.push_back(sync);
    }
    // A SQLite file's processes share the key file beside it; PostgreSQL's are given one.
    if (service->db.rfind("postgres", 0) == 0) {
        argv.insert(argv.end(), {"--pool-size", std::to_string(pool_size), "--key-file",
                                 service->dir + "/seal.key"});
    }
    // Every upload comes from one address, most from one user: the hourly bound on stored
    // bytes would refuse them after the first 64 MiB.
    if (offers_switch(binary, "--max-stored-per-hour")) {
        argv.insert(argv.end(), {"--max-stored-per-hour", "0"});
    }
    argv.insert(argv.end(), switches.begin(), switches.end());
    const std::string log =
        service->dir + "/service-" + std::to_string(service->children.size()) + ".log";
    service->children.push_back(spawn(argv, cpus, log));
    std::string line = read_line(service->children.back().out);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0) {
        die("the service did not start (log in " + log + ")");
    }
    return line.substr(prefix.size());
}

// A loopback port that was free a moment ago, for the proxy.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
        die("no free port for the proxy");
    }
    close(fd);
    return ntohs(at.sin_port);
}

// processes 0: one process answering the clients itself; more: that many behind haproxy.
// db empty: a fresh SQLite file in the service's temporary folder (a copy of the file copy_of
// when that is named; with db "postgresql" a copy of the database of that name); switches go
// on each process's command line.
Service start_service(const std::string& binary, const std::string& db, const std::string& sync,
                      const std::vector<int>& cpus, const std::vector<std::string>& switches,
                      int processes = 0, int pool_size = 16, const std::string& copy_of = "") {
    char pattern[] = "/tmp/wom-service-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        die("cannot make a temporary directory");
    }
    Service service;
    service.dir = pattern;
    service.db = db == "postgresql" ? fresh_postgres_database(copy_of)
                 : db.empty()       ? service.dir + "/service.db"
                                    : db;
    std::error_code failed;
    if (!copy_of.empty() && db != "postgresql") {
        if (!std::filesystem::copy_file(copy_of, service.db, failed)) {
            die("cannot copy " + copy_of + ": " + failed.message());
        }
        // On the disk before the service starts: the kernel writing the copy back meanwhile
        // would slow the service's own syncs, and only this side's.
        const int fd = open(service.db.c_str(), O_RDONLY);
        if (fd < 0 || fsync(fd) != 0) {
            die("cannot sync the copy of " + copy_of);
        }
        close(fd);
    }
    if (service.db.rfind("postgres", 0) == 0) {
        (void)run_script("'" + binary + "' new-key-file --key-file '" + service.dir + "/seal.key'");
    }
    std::vector<std::string> addresses;
    for (int i = 0; i < std::max(processes, 1); ++i) {
        addresses.push_back(start_process(&service, binary, sync, pool_size, cpus, switches));
    }
    // The metrics are read from the first process.
    service.port = std::atoi(addresses.front().c_str() + addresses.front().rfind(':') + 1);
    if (processes == 0) {
        service.url = "http://" + addresses.front() + "/vrsp/1.0";
        return service;
    }
    const std::string bind = "127.0.0.1:" + std::to_string(free_port());
    std::vector<std::string> argv = {"/usr/bin/env", "WOM_PROXY_BIND=" + bind};
    for (size_t i = 0; i < addresses.size(); ++i) {
        argv.push_back("WOM_SERVICE_" + std::to_string(i + 1) + "=" + addresses[i]);
    }
    argv.insert(argv.end(), {"/usr/sbin/haproxy", "-db", "-f", WOM_HAPROXY_CONFIG});
    service.proxy = spawn(argv, cpus, service.dir + "/haproxy.log");
    // Ready once it answers a health check through to a service.
    for (int i = 0; i < 100; ++i) {
        httplib::Client probe("http://" + bind);
        if (httplib::Result ready = probe.Get("/readyz"); ready && ready->status == 200) {
            service.url = "http://" + bind + "/vrsp/1.0";
            return service;
        }
        usleep(100000);
    }
    die("haproxy did not answer (log in " + service.dir + ")");
}

// The service processes' CPU time so far.
double service_cpu_s(const Service& service) {
    double total = 0;
    for (const Child& child : service.children) {
        total += process_cpu_s(child.pid);
    }
    return total;
}

void stop_service(Service* service) {
    if (service->proxy.pid > 0) {
        kill(service->proxy.pid, SIGTERM);
        (void)finish(&service->proxy);
    }
    for (Child& child : service->children) {
        kill(child.pid, SIGTERM);
        (void)finish(&child);
    }
    // A database the run made on its cluster goes with its service: a copy of a full one
    // every round would fill the disk.
    const std::string made = "postgresql:///bench_";
    if (g_cluster && service->db.rfind(made, 0) == 0) {
        const std::string name = service->db.substr(
            std::strlen("postgresql:///"), service->db.find('?') - std::strlen("postgresql:///"));
        (void)run_script("psql -q 'postgresql:///postgres?host=" + g_cluster->socket_dir +
                         "&user=postgres' -c 'DROP DATABASE " + name + "'");
    }
    for (const char* name :
         {"/service.db", "/service.db-wal", "/service.db-shm", "/service.db-journal",
          "/service.db.key", "/seal.key", "/haproxy.log", "/clients.log"}) {
        // A database named by --db lies elsewhere and stays.
        (void)unlink((service->dir + name).c_str());
    }
    for (size_t i = 0; i < service->children.size(); ++i) {
        (void)unlink((service->dir + "/service-" + std::to_string(i) + ".log").c_str());
    }
    (void)rmdir(service->dir.c_str());
}

struct Window {
    uint64_t ok = 0;
    uint64_t failed = 0;
    double wall_s = 0;
    double cpu_s = 0;
};

// Every client uploads from start to end; the service's CPU is read at both ends.
Window run_window(const Settings& settings, const Service& service,
                  const std::vector<std::pair<std::string, std::string>>& users,
                  const std::vector<int>& client_cpus, double seconds) {
    // Room for every client to start and make its untimed first upload.
    const int64_t start = now_ns() + 800000000;
    const int64_t end = start + static_cast<int64_t>(seconds * 1e9);
    std::vector<Child> clients;
    for (int i = 0; i < settings.clients; ++i) {
        std::vector<std::string> argv = {settings.client, service.url, std::to_string(start),
                                         std::to_string(end)};
        if (!users.empty()) {
            const auto& [ident, tag] = users[static_cast<size_t>(i) % users.size()];
            argv.push_back(ident);
            argv.push_back(tag);
        }
        clients.push_back(spawn(argv, client_cpus, service.dir + "/clients.log"));
    }
    sleep_until(start);
    const double cpu_before = service_cpu_s(service);
    // A scraper's reading once a second, as a monitoring system would take it.
    std::atomic<bool> over{false};
    std::thread scraper;
    if (service.scraped) {
        scraper = std::thread([&service, &over] {
            httplib::Client client("127.0.0.1", service.port);
            while (!over) {
                if (!client.Get("/metrics")) {
                    die("the service's metrics could not be read");
                }
                for (int i = 0; i < 20 && !over; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
        });
    }
    sleep_until(end);
    const double cpu_after = service_cpu_s(service);
    over = true;
    if (scraper.joinable()) {
        scraper.join();
    }
    Window window;
    window.wall_s = static_cast<double>(end - start) / 1e9;
    window.cpu_s = cpu_after - cpu_before;
    for (Child& client : clients) {
        std::string line = read_line(client.out);
        unsigned long long ok = 0;
        unsigned long long failed = 0;
        if (std::sscanf(line.c_str(), "%llu %llu", &ok, &failed) != 2) {
            die("a client ended without its count (log in " + service.dir + ")");
        }
        window.ok += ok;
        window.failed += failed;
        (void)finish(&client);
    }
    return window;
}

// One user per client, each registered by a whole cycle of its own.
std::vector<std::pair<std::string, std::string>> register_users(const Settings& settings,
                                                                const Service& service,
                                                                const std::vector<int>& cpus) {
    Settings once = settings;
    (void)run_window(once, service, {}, cpus, 0);
    std::string error;
    std::unique_ptr<Store> store = Store::open({.db = service.db}, &error);
    if (!store) {
        die(error);
    }
    // The newest submissions only: a full store holds many more of users the bench never made.
    std::vector<SubmissionRecord> newest;
    StoreStatus listed = store->read([&](StoreReader& reader) {
        newest.clear();
        return reader.latest_submissions("", 0, static_cast<uint32_t>(settings.clients), &newest);
    });
    if (!listed.ok) {
        die(listed.error);
    }
    std::set<std::string> seen;
    for (const SubmissionRecord& submission : newest) {
        seen.insert(submission.user_ident);
    }
    std::vector<std::pair<std::string, std::string>> users;
    for (const std::string& ident : seen) {
        std::optional<UserRecord> user;
        if (store->find_user(ident, &user).ok && user) {
            users.emplace_back(user->ident, user->tag);
        }
    }
    if (users.empty()) {
        die("no user was registered");
    }
    return users;
}

const char* sync_text(const std::string& sync) {
    return sync.empty() ? "default" : sync.c_str();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The figures of one service binary over the rounds.
struct Side {
    std::string label;
    std::string binary;
    bool against = false;  // the --against side: a fresh SQLite file, one process
    std::string sync;      // as passed; empty: the binary's default
    Service service;
    std::vector<std::pair<std::string, std::string>> users;
    std::vector<double> per_core;
    std::vector<double> per_wall;
    std::vector<double> busy;
};

void run(const Settings& settings, const std::string& mode, int cores, int processes) {
    std::vector<int> all = usable_cpus();
    std::vector<int> service_cpus;
    std::vector<int> client_cpus;
    if (cores > 0) {
        if (static_cast<size_t>(cores) >= all.size()) {
            die("--cores " + std::to_string(cores) + " leaves no CPU for the clients");
        }
        service_cpus.assign(all.begin(), all.begin() + cores);
        client_cpus.assign(all.begin() + cores, all.end());
    }
    // With --against both services run side by side on the same CPUs, and each round gives
    // one window to each in turn, so a machine that gets busier meanwhile costs both alike.
    std::vector<Side> sides;
    for (const bool against : {false, true}) {
        const std::string& binary = against ? settings.against : settings.service;
        if (binary.empty()) {
            continue;
        }
        Side side;
        side.label = settings.metrics_cost ? (against ? "metrics-off" : "metrics-on")
                     : settings.stored > 0 ? (against ? "empty" : "full")
                                           : (against ? "against" : "service");
        side.binary = binary;
        side.against = against;
        side.sync = against ? settings.against_sync : settings.sync;
        sides.push_back(std::move(side));
    }
    const auto start_side = [&](Side& side) {
        const std::vector<std::string> switches = settings.metrics_cost && side.against
                                                      ? std::vector<std::string>{"--metrics", "off"}
                                                      : std::vector<std::string>{};
        // Full and empty are the same backend; any other --against gets a fresh SQLite file.
        const bool own_db = side.against && settings.stored == 0;
        side.service =
            start_service(side.binary, own_db ? std::string() : settings.db, side.sync,
                          service_cpus, switches, side.against ? 0 : processes, settings.pool_size,
                          side.against ? std::string() : settings.full_file);
        side.service.scraped = settings.metrics_cost && !side.against;
        side.users.clear();
        if (mode == "steady") {
            side.users = register_users(settings, side.service, client_cpus);
        }
    };
    // A full store starts every round from its copy, and the empty one empty, so what the
    // rounds' own uploads add never counts.
    const bool fresh_each_round = settings.stored > 0;
    if (!fresh_each_round) {
        for (Side& side : sides) {
            start_side(side);
        }
    }
    const std::string cores_text = (cores > 0 ? std::to_string(cores) : "any") +
                                   (processes > 0 ? " processes=" + std::to_string(processes) : "");
    std::vector<double> core_ratios;
    std::vector<double> wall_ratios;
    for (int round = 1; round <= settings.rounds; ++round) {
        // Every other round the other side goes first, so neither always has the fresher start.
        std::vector<Side*> order;
        for (Side& side : sides) {
            order.push_back(&side);
        }
        if (round % 2 == 0) {
            std::reverse(order.begin(), order.end());
        }
        for (Side* turn : order) {
            Side& side = *turn;
            if (fresh_each_round) {
                start_side(side);
            }
            Window w =
                run_window(settings, side.service, side.users, client_cpus, settings.seconds);
            if (fresh_each_round) {
                stop_service(&side.service);
            }
            double core_rate = w.cpu_s > 0 ? static_cast<double>(w.ok) / w.cpu_s : 0;
            double wall_rate = static_cast<double>(w.ok) / w.wall_s;
            side.per_core.push_back(core_rate);
            side.per_wall.push_back(wall_rate);
            side.busy.push_back(w.cpu_s / w.wall_s);
            std::printf(
                "%s %s sync=%s clients=%d service_cores=%s round=%d uploads=%llu failed=%llu "
                "wall_s=%.2f service_cpu_s=%.2f per_core=%.1f per_s=%.1f busy_cores=%.2f\n",
                side.label.c_str(), mode.c_str(), sync_text(side.sync), settings.clients,
                cores_text.c_str(), round, static_cast<unsigned long long>(w.ok),
                static_cast<unsigned long long>(w.failed), w.wall_s, w.cpu_s, core_rate, wall_rate,
                w.cpu_s / w.wall_s);
            std::fflush(stdout);
        }
        if (sides.size() == 2 && sides[1].per_core.back() > 0 && sides[1].per_wall.back() > 0) {
            core_ratios.push_back(sides[0].per_core.back() / sides[1].per_core.back());
            wall_ratios.push_back(sides[0].per_wall.back() / sides[1].per_wall.back());
        }
    }
    for (Side& side : sides) {
        std::printf(
            "SUMMARY %s %s sync=%s clients=%d service_cores=%s: %.1f per service core, %.1f/s "
            "wall, %.2f cores busy (median of %d rounds)\n",
            side.label.c_str(), mode.c_str(), sync_text(side.sync), settings.clients,
            cores_text.c_str(), median(side.per_core), median(side.per_wall), median(side.busy),
            settings.rounds);
        if (!fresh_each_round) {
            stop_service(&side.service);
        }
    }
    if (!core_ratios.empty()) {
        std::printf(
            "RATIO %s clients=%d service_cores=%s: %s %.3fx per core, %.3fx wall "
            "(median of the rounds' ratios)\n",
            mode.c_str(), settings.clients, cores_text.c_str(),
            settings.metrics_cost ? "metrics on/off"
            : settings.stored > 0 ? "full/empty"
                                  : "service/against",
            median(core_ratios), median(wall_ratios));
    }
    std::fflush(stdout);
}

// The full file --stored asks for, in a temporary folder of its own (returned).
std::string make_full_file(Settings* settings) {
    char pattern[] = "/tmp/wom-service-bench-full-XXXXXX";
    if (!mkdtemp(pattern)) {
        die("cannot make a temporary directory");
    }
    const int64_t start = now_ns();
    std::string error;
    std::error_code failed;
    uintmax_t bytes = 0;
    if (settings->db == "postgresql") {
        settings->full_uri = fresh_postgres_database("", &settings->full_file);
        if (!fill_full_postgres(settings->full_uri, settings->stored, &error)) {
            die(error);
        }
        const std::string size = run_script("psql -qtA '" + settings->full_uri +
                                            "' -c 'SELECT pg_database_size(current_database())'");
        bytes = std::strtoull(size.c_str(), nullptr, 10);
    } else {
        settings->full_file = settings->full_uri = std::string(pattern) + "/full.db";
        if (!fill_full_store(settings->full_file, settings->stored, &error)) {
            die(error);
        }
        bytes = std::filesystem::file_size(settings->full_file, failed);
    }
    std::printf(
        "FILL %lld submissions in %.1f s (%.0f MB)\n", static_cast<long long>(settings->stored),
        static_cast<double>(now_ns() - start) / 1e9, static_cast<double>(failed ? 0 : bytes) / 1e6);
    std::fflush(stdout);
    return pattern;
}

// What the readers of the full file hold at their peak.
void print_read_out_memory(const Settings& settings) {
    const std::vector<std::vector<std::string>> runs = {
        {settings.service, "list", "--db", settings.full_uri},
        {settings.service, "export", "--db", settings.full_uri, "--format", "jsonl"},
        {settings.service, "export", "--db", settings.full_uri, "--format", "xml"},
    };
    for (const std::vector<std::string>& argv : runs) {
        const PeakMemory peak = run_for_peak_memory(argv);
        if (!peak.ok) {
            die("wom-service " + argv[1] + " failed on the full file");
        }
        const std::string what = argv.size() > 4 ? argv[1] + " " + argv[5] : argv[1];
        std::printf("PEAK %s stored=%lld: %.1f MB resident at most, %.1f s\n", what.c_str(),
                    static_cast<long long>(settings.stored),
                    static_cast<double>(peak.rss_kb) / 1024.0, peak.wall_s);
        std::fflush(stdout);
    }
}

std::vector<int> parse_list(const std::string& text) {
    std::vector<int> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        values.push_back(std::atoi(item.c_str()));
    }
    return values;
}

Settings parse(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (i + 1 >= argc) {
            die("missing value for " + name);
        }
        std::string value = argv[++i];
        if (name == "--mode") {
            settings.modes = value == "both" ? std::vector<std::string>{"steady", "cycle"}
                                             : std::vector<std::string>{value};
            if (value != "both" && value != "steady" && value != "cycle") {
                die("--mode is steady, cycle or both");
            }
        } else if (name == "--clients") {
            settings.clients = std::max(1, std::atoi(value.c_str()));
        } else if (name == "--seconds") {
            settings.seconds = std::max(0.5, std::atof(value.c_str()));
        } else if (name == "--rounds") {
            settings.rounds = std::max(1, std::atoi(value.c_str()));
        } else if (name == "--cores") {
            settings.cores = parse_list(value);
        } else if (name == "--service") {
            settings.service = value;
        } else if (name == "--against") {
            settings.against = value;
        } else if (name == "--client") {
            settings.client = value;
        } else if (name == "--db") {
            settings.db = value;
        } else if (name == "--processes") {
            settings.processes = parse_list(value);
        } else if (name == "--pool-size") {
            settings.pool_size = std::max(1, std::atoi(value.c_str()));
        } else if (name == "--stored") {
            settings.stored = std::max<int64_t>(0, std::atoll(value.c_str()));
        } else if (name == "--metrics-cost") {
            if (value != "on") {
                die("--metrics-cost takes on");
            }
            settings.metrics_cost = true;
        } else if (name == "--sync" || name == "--against-sync") {
            if (value != "full" && value != "normal") {
                die(name + " is full or normal");
            }
            (name == "--sync" ? settings.sync : settings.against_sync) = value;
        } else {
            die("unknown switch " + name);
        }
    }
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings = parse(argc, argv);
    if (settings.metrics_cost) {
        if (!settings.against.empty()) {
            die("--metrics-cost measures the service against itself: no --against");
        }
        settings.against = settings.service;
        settings.against_sync = settings.sync;
    }
    // A client that dies mid-write must not take the driver with it.
    signal(SIGPIPE, SIG_IGN);
    Cluster cluster;
    if (settings.db == "postgresql") {
        cluster.state = "/tmp/wom-service-bench-" + std::to_string(getpid()) + ".pgstate";
        cluster.socket_dir = run_script(std::string(WOM_PG_CLUSTER_SCRIPT) + " start " +
                                        cluster.state + " max_connections=400");
        g_cluster = &cluster;
    }
    std::atexit(remove_what_the_run_made);
    if (settings.stored > 0) {
        if ((!settings.db.empty() && settings.db != "postgresql") ||
            settings.processes != std::vector<int>{0} || settings.metrics_cost) {
            die("--stored fills a database of its own (a SQLite file, or with --db postgresql one "
                "on the throw-away cluster): no other --db, no --processes or --metrics-cost");
        }
        if (settings.against.empty()) {
            settings.against = settings.service;
            settings.against_sync = settings.sync;
        }
        g_full_dir = make_full_file(&settings);
    }
    for (const std::string& mode : settings.modes) {
        for (int cores : settings.cores) {
            for (int processes : settings.processes) {
                run(settings, mode, cores, processes);
            }
        }
    }
    if (!g_full_dir.empty()) {
        print_read_out_memory(settings);
    }
    remove_what_the_run_made();
    return 0;
}
