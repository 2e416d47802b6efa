// Ctrl-C during wom-host run, as a person presses it: the first stops the feeding, lets the
// uploads under way finish and reports every track; a second ends the program at once. The
// temporary settings folder is gone either way.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "host/support/run_fixture.h"
#include "hostkit/host_kit.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/music.h"
#include "support/scoped_env.h"

namespace {

using Clock = std::chrono::steady_clock;

// A WAV header for a stream longer than anything written: the reader never sees its end.
std::string endless_wav_header() {
    std::string header = wav_file(std::string());
    constexpr size_t kRiffSize = 4;
    constexpr size_t kDataSize = 40;
    for (size_t at : {kRiffSize, kDataSize}) {
        for (size_t i = 0; i < 4; ++i) {
            header[at + i] = static_cast<char>(0x7F);
        }
    }
    return header;
}

// Feeds a FIFO with music as fast as its reader takes it, so the test knows wom-host is in
// the middle of that track, until the reader closes it or the feeder is stopped.
class FifoFeeder {
  public:
    explicit FifoFeeder(std::string path) : path_(std::move(path)) {
        EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
    }
    ~FifoFeeder() { Stop(); }
    FifoFeeder(const FifoFeeder&) = delete;
    FifoFeeder& operator=(const FifoFeeder&) = delete;

    void Start() {
        thread_ = std::thread([this] { Feed(); });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Waits until the reader has taken at least bytes; false after timeout.
    bool WaitForTaken(size_t bytes, std::chrono::seconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (written_.load() < bytes) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    const std::string& path() const { return path_; }

  private:
    void Feed() {
        // Non-blocking until the reader is there, so a reader that never comes cannot hang it.
        int fd = -1;
        while (!stop_ && (fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (fd < 0) {
            return;
        }
        const std::string music = make_music_seconds(1, 121);
        std::string chunk = endless_wav_header() + music;
        while (!stop_) {
            ssize_t wrote = write(fd, chunk.data(), chunk.size());
            if (wrote > 0) {
                written_ += static_cast<size_t>(wrote);
                chunk.erase(0, static_cast<size_t>(wrote));
                if (chunk.empty()) {
                    chunk = music;
                }
            } else if (wrote < 0 && errno == EAGAIN) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } else {
                break;  // the reader closed its end
            }
        }
        close(fd);
    }

    std::string path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> written_{0};
};

class Interrupt : public HostRunTest {
  protected:
    void SetUp() override {
        HostRunTest::SetUp();
        // The feeder's writes after wom-host closed the FIFO must not end the test, and a test
        // started with Ctrl-C ignored must not hand that on to the program.
        signal(SIGPIPE, SIG_IGN);
        signal(SIGINT, SIG_DFL);
        temporary_ = dir_.file("tmp");
        std::filesystem::create_directories(temporary_);
    }

    bool Start(const std::vector<std::string>& files, const std::string& wait) {
        std::vector<std::string> argv = {WOM_HOST_EXE, "run",    state_, "--plugins",
                                         plugins_,     "--wait", wait};
        argv.insert(argv.end(), files.begin(), files.end());
        ScopedEnv registry("ZELT_REGISTRY", registry_);
        ScopedEnv module("WOM_MODULE", std::string(WOM_MODULE_LIBRARY));
        ScopedEnv temporary("TMPDIR", temporary_);
        std::string error;
        bool started = host_.start(argv, dir_.file("host-stderr.txt"), &error);
        EXPECT_TRUE(started) << error;
        return started;
    }
    std::string errors() const { return read_file(dir_.file("host-stderr.txt")); }
    // Waits until standard error holds the text; false after timeout.
    bool WaitForError(const std::string& text, std::chrono::seconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (errors().find(text) == std::string::npos) {
            if (Clock::now() > deadline || !host_.running()) {
                return errors().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    bool temporary_is_empty() const { return std::filesystem::is_empty(temporary_); }

    ChildProcess host_;
    std::string temporary_;
};

TEST_F(Interrupt, TheFirstStopsFeedingWaitsForTheUploadsAndReportsEveryTrack) {
    const std::string first = music_track("first.wav", 131, 6);
    FifoFeeder fifo(dir_.file("second.wav"));
    const std::string third = music_track("third.wav", 133, 6);
    init({first, fifo.path(), third});
    ASSERT_TRUE(Start({first, fifo.path(), third}, "60"));
    fifo.Start();
    // Far more than the reader's look at the header: the track is being fed.
    ASSERT_TRUE(fifo.WaitForTaken(1 << 20, std::chrono::seconds(60))) << errors();
    ASSERT_EQ(kill(host_.pid(), SIGINT), 0);
    const std::string report = host_.read_rest(60000);
    EXPECT_EQ(host_.wait_exit(60000), 130) << report << errors();
    fifo.Stop();

    EXPECT_NE(errors().find("wom-host: interrupted: no more audio is fed"), std::string::npos)
        << errors();
    EXPECT_NE(report.find("track 1  first.wav  uploaded  [chromaprint woid_"), std::string::npos)
        << report;
    EXPECT_NE(report.find("track 2  second.wav  interrupted (stopped after "), std::string::npos)
        << report;
    EXPECT_NE(report.find("track 3  third.wav  not fed (interrupted)"), std::string::npos)
        << report;
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_TRUE(temporary_is_empty());
    // The tracks not submitted keep their requests for the next run.
    hostkit::HostState state;
    ASSERT_EQ(hostkit::host_state_load(state_.c_str(), &state), 0u);
    std::vector<int32_t> requested;
    for (const hostkit::CacheEntry& entry : state.discs.at(0).cache->entries) {
        requested.push_back(entry.track);
    }
    EXPECT_EQ(requested, (std::vector<int32_t>{2, 3}));
}

TEST_F(Interrupt, TheSecondEndsAtOnce) {
    const std::string track = music_track("lost.wav", 141, 6);
    init({track});
    service_.stop();
    ASSERT_TRUE(Start({track}, "120"));
    // Waiting for the next attempt, 2 s and then 10 s away.
    ASSERT_TRUE(WaitForError("no answer from the service (attempt 1)", std::chrono::seconds(60)))
        << errors();
    ASSERT_EQ(kill(host_.pid(), SIGINT), 0);
    ASSERT_TRUE(WaitForError("wom-host: interrupted:", std::chrono::seconds(10))) << errors();
    ASSERT_EQ(kill(host_.pid(), SIGINT), 0);
    EXPECT_EQ(host_.wait_exit(10000), 130) << errors();
    EXPECT_NE(errors().find("wom-host: interrupted again: ending now"), std::string::npos)
        << errors();
    // Ended without waiting to report: the wait for the last attempt would take 10 s more.
    EXPECT_EQ(host_.read_rest(1000), "");
    EXPECT_TRUE(temporary_is_empty());
}

}  // namespace
