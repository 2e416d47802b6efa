// Turning a completed track into a queued submission: what it carries from the host, the
// cases that submit nothing, a queue that refuses, and each host failure on the way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "manager/support/manager_fixture.h"
#include "platform/os/sync.h"
#include "platform/os/time.h"
#include "queue/submission_queue.h"
#include "submit/track_submit.h"

namespace managertest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The fields run year, month, weekday, day, hour, minute, second, millisecond. The 5 is Friday and
// 22 the day, so an ident shows 12/22/06 14:31:11, without weekday or milliseconds.
constexpr OsSystemTime kMoment{2006, 12, 5, 22, 14, 31, 11, 250};

// A track run here goes from the host's request through the good plug-in's generator to a
// submission, which the worker takes from the queue and catcher_ records. A request that was
// served is taken off the disc's list, and the list returns to the host when the manager is
// destroyed. So KeptIds is read after Stop, while changed() needs the manager still alive.
class Production : public ManagerTest {
  protected:
    void SetUp() override {
        ManagerTest::SetUp();
        path_ = Install("good");
        host_.state() = ProxiedState();
    }

    // Two requests, for tracks 3 and 4, and a proxy with its credentials.
    static hostkit::HostState ProxiedState() {
        // The second request lets a test see that serving track 3 leaves track 4's request alone,
        // and gives a later track to run after a failure.
        hostkit::HostState state =
            one_disc_state({test_request(u"wo-1", 3), test_request(u"wo-2", 4)});
        state.proxy_host = u"proxy.example";
        state.proxy_port = 3128;
        state.proxy_user = u"proxy-user";
        state.proxy_password = u"proxy-secret";
        return state;
    }

    // Path of the installed library, through which PluginLibrary reaches the plug-in's counters.
    std::string path_;
};

// The document is compared as a whole, so a change in element order, spacing or attributes fails
// here. SUM is worked out from the same audio that is fed, and the bitrate is 44100 samples times
// 16 bits times 2 channels, 1411200.
TEST_F(Production, SubmissionCarriesWhatTheHostAndTheGeneratorGave) {
    WriteRegistry({"\"opaque_override_url\"=\"http://127.0.0.1:9/vrsp/1.0\""});
    ASSERT_TRUE(Start());
    // The clock is fixed before the track runs, because the ident carries the local time.
    os_test_set_local_time(&kMoment);
    ASSERT_EQ(RunTrack(3), 1);
    // The submission arrives from the worker's thread, so the first element may be read only after
    // this wait.
    ASSERT_TRUE(catcher_->WaitFor(1));
    Caught caught = catcher_->taken()[0];
    EXPECT_EQ(caught.submit_ident, "woid_wo-1:12/22/06 14:31:11");
    EXPECT_EQ(caught.override_url, "http://127.0.0.1:9/vrsp/1.0");
    EXPECT_EQ(caught.proxy_host, "proxy.example");
    EXPECT_EQ(caught.proxy_port, 3128);
    EXPECT_EQ(caught.proxy_user, "proxy-user");
    EXPECT_EQ(caught.proxy_password, "proxy-secret");
    EXPECT_EQ(caught.client_ident, "1234");
    EXPECT_EQ(caught.client_version, "1");
    EXPECT_EQ(caught.user_ident, "user-1");
    EXPECT_EQ(caught.user_tag, "USER-TAG");
    // One feed of the fixture's audio completes the request.
    EXPECT_EQ(caught.document,
              "<TRACK_SUBMIT VERSION=\"1.0\" CLIENT_ID=\"1234\" CLIENT_VERSION=\"1\" "
              "CLIENT_NAME=\"Player 11.0 : ZeltWOManager 2.6.205.200\">\n"
              "  <MEDIA_IDENTIFIERS>\n"
              "    <ALBUM_IDENTIFIER>\n"
              "      <ID SOURCE=\"Murlowick\" NAME=\"MUI\">mui-1</ID>\n"
              "    </ALBUM_IDENTIFIER>\n"
              "    <ALBUM_IDENTIFIER>\n"
              "      <ID SOURCE=\"Murlowick\" NAME=\"MEDIA_ID\">media-1</ID>\n"
              "    </ALBUM_IDENTIFIER>\n"
              "  </MEDIA_IDENTIFIERS>\n"
              "  <FINGERPRINTS>\n"
              "    <FINGERPRINT GENERATOR=\"TestGen\" VERSION=\"1.0\" BYTES=\"4096\" "
              "SUM=\"" +
                  FingerprintSum(FeedAudio(), kFeedBytes) +
                  "\" TRACK_ORDINAL=\"3\">\n"
                  "      <SOURCE_FILE>\n"
                  "        <ENCODING_TYPE>CDDA</ENCODING_TYPE>\n"
                  "        <ENCODING_DETAIL>CD Audio</ENCODING_DETAIL>\n"
                  "        <BITRATE UNITS=\"bps\" TYPE=\"CONSTANT\">1411200</BITRATE>\n"
                  "        <FILENAME>CD Track</FILENAME>\n"
                  "      </SOURCE_FILE>\n"
                  "    </FINGERPRINT>\n"
                  "  </FINGERPRINTS>\n"
                  "</TRACK_SUBMIT>\n");
    // Contains compares whole lines, so the longer row of stars in the start banner does not
    // match; this shorter one belongs to production.
    EXPECT_THAT(LogLines(), Contains("INFO - ******"));
    EXPECT_THAT(LogLines(), Contains("INFO - Building track submit for track 3's TestGen data."));
    // Served, so taken off the list, and the list goes back to the host at the end.
    EXPECT_TRUE(WorkOrderManagerTestPeer::disc(*manager_).changed());
    Stop();
    EXPECT_THAT(KeptIds(), ElementsAre(u"wo-2"));
}

// An entry built by hand, with a track and an id but no generator, is refused with -1 before the
// host, the log or the list is touched.
TEST_F(Production, EntryWithoutGeneratorTouchesNothing) {
    ASSERT_TRUE(Start());
    size_t lines = LogLines().size();
    // Starting asks the host for several things itself, so the counts are reset after it and must
    // then stay at zero for every operation.
    host_.ResetCalls();
    WorkOrderEntry entry;
    entry.track = 3;
    entry.work_order_id.reset(SysAllocString(u"wo-1"));
    EXPECT_EQ(WorkOrderManagerTestPeer::produce(*manager_, &entry), -1);
    for (uint32_t op = 0; op < hostkit::kOpCount; ++op) {
        EXPECT_EQ(host_.calls(static_cast<hostkit::Op>(op)), 0u)
            << hostkit::op_name(static_cast<hostkit::Op>(op));
    }
    EXPECT_EQ(LogLines().size(), lines);
    EXPECT_FALSE(WorkOrderManagerTestPeer::disc(*manager_).changed());
}

TEST_F(Production, TrackWithoutIdentifiersIsNotSubmittedAndStaysRequested) {
    host_.state().discs[0].mui.clear();
    host_.state().discs[0].media_id.clear();
    ASSERT_TRUE(Start());
    PluginLibrary plugin(path_);
    ASSERT_EQ(RunTrack(3), 1);
    // The generator is released even though nothing was submitted.
    EXPECT_EQ(plugin.counters()->generators_released, 1);
    EXPECT_FALSE(WorkOrderManagerTestPeer::disc(*manager_).changed());
    Stop();
    // Nothing can be waited for when no submission is expected. Once Stop has ended the worker, an
    // empty list is final.
    EXPECT_TRUE(catcher_->taken().empty());
    EXPECT_THAT(KeptIds(), ElementsAre(u"wo-1", u"wo-2"));
}

TEST_F(Production, OneIdentifierIsEnough) {
    host_.state().discs[0].mui.clear();
    ASSERT_TRUE(Start());
    ASSERT_EQ(RunTrack(3), 1);
    ASSERT_TRUE(catcher_->WaitFor(1));
    EXPECT_THAT(catcher_->taken()[0].document, HasSubstr("NAME=\"MEDIA_ID\">media-1<"));
    EXPECT_THAT(catcher_->taken()[0].document, Not(HasSubstr("NAME=\"MUI\"")));
}

TEST_F(Production, EmptyWorkOrderIdGivesNoWoidIdent) {
    host_.state() = one_disc_state({test_request(u"", 3)});
    ASSERT_TRUE(Start());
    os_test_set_local_time(&kMoment);
    WorkOrderEntry* order = Create(3);
    ASSERT_NE(order, nullptr);
    // Feeding never produces an entry without an id; production itself still could.
    EXPECT_EQ(FeedUntilDone(order), 1);
    // Feeding reports completion but leaves the generator in the entry, which is what allows
    // production to be called by hand next.
    EXPECT_NE(order->generator, nullptr);
    EXPECT_EQ(WorkOrderManagerTestPeer::produce(*manager_, order), 0);
    // Production takes the generator out of the entry; the entry itself still has to be freed.
    EXPECT_EQ(order->generator, nullptr);
    EXPECT_EQ(manager_->Free(order), 0);
    ASSERT_TRUE(catcher_->WaitFor(1));
    // The prefix no_woid takes the place of woid_ and the id, while the time part stays the same.
    EXPECT_EQ(catcher_->taken()[0].submit_ident, "no_woid:12/22/06 14:31:11");
}

TEST_F(Production, EmptyProxyHostSetsNoProxyWhateverTheCredentials) {
    host_.state().proxy_host.clear();
    ASSERT_TRUE(Start());
    ASSERT_EQ(RunTrack(3), 1);
    ASSERT_TRUE(catcher_->WaitFor(1));
    Caught caught = catcher_->taken()[0];
    EXPECT_EQ(caught.proxy_host, "");
    EXPECT_EQ(caught.proxy_user, "");
    EXPECT_EQ(caught.proxy_password, "");
    // The credentials are still set in the host's state, but with no proxy host the user is not
    // even asked for.
    EXPECT_EQ(host_.calls(hostkit::Op::kCredentialsGetProxyUser), 0u);
}

TEST_F(Production, RefusedSubmissionIsDestroyedAndItsRequestKept) {
    // No worker, and a queue already holding all it can.
    os_test_fail_next(OsTestFault::kThreadStart, 1);
    // Start succeeds although the worker's thread could not be started. With nothing emptying the
    // queue, the fillers stay in it.
    ASSERT_TRUE(Start());
    SubmissionQueue* queue = WorkOrderManagerTestPeer::queue(*manager_);
    for (int i = 0; i < kManagerQueueRoom; ++i) {
        // A filler that was pushed belongs to the queue, so the test does not delete it.
        auto* filler = new TrackSubmit(nullptr);
        ASSERT_EQ(queue->Push(filler), kQueueOk);
    }
    PluginLibrary plugin(path_);
    // The track still counts as completed: a full queue costs the submission, not the feeding.
    ASSERT_EQ(RunTrack(3), 1);
    EXPECT_EQ(plugin.counters()->generators_released, 1);
    // The request is not taken off when the push fails, so the track can be asked for again.
    EXPECT_FALSE(WorkOrderManagerTestPeer::disc(*manager_).changed());
    EXPECT_EQ(CountLog("WARNING - Track submit for track 3 not queued; its request stays."), 1);
    Stop();
    EXPECT_THAT(KeptIds(), ElementsAre(u"wo-1", u"wo-2"));
    // The fillers were dropped at the end, each with its line.
    EXPECT_EQ(CountLog("is dropped unuploaded"), kManagerQueueRoom);
    EXPECT_TRUE(catcher_->taken().empty());
}

TEST_F(Production, GeneratorWithoutDataSubmitsNothing) {
    // The script travels with the request to the generator. A failing size call, a size of zero
    // and a failing copy must all end alike: generator released, nothing queued, request kept.
    const char16_t* scripts[] = {u"complete_after=1;data_size_fails=1",
                                 u"complete_after=1;data_size_zero=1",
                                 u"complete_after=1;copy_fails=1"};
    for (const char16_t* script : scripts) {
        SCOPED_TRACE(Narrow(script));
        host_.state() = one_disc_state({test_request(u"wo-1", 3, 5, script)});
        ASSERT_TRUE(Start());
        PluginLibrary plugin(path_);
        ASSERT_EQ(RunTrack(3), 1);
        EXPECT_EQ(plugin.counters()->generators_released, 1);
        EXPECT_FALSE(WorkOrderManagerTestPeer::disc(*manager_).changed());
        Stop();
        EXPECT_TRUE(catcher_->taken().empty());
        EXPECT_THAT(KeptIds(), ElementsAre(u"wo-1"));
    }
}

// A failed host call costs only the fields that depend on it. Each case runs track 3 under one
// fault and then track 4 without it, so the second submission shows that nothing of the failure
// lingers.
TEST_F(Production, EachHostFailureEndsOnlyItsPart) {
    // Faults caught from the feed on, so only production (and what it reads) sees them.
    struct Case {
        const char* what;
        hostkit::Op op;
        hostkit::Fault fault;
        bool submitted;
        // Run on the first submission caught, the one for track 3.
        std::function<void(const Caught&)> check;
        // With null the log is not looked at, so such a case does not claim that nothing was
        // logged.
        const char* line;  // logged as well, or null
        // False only where the removal itself fails: the submission still goes out, but its
        // request stays on the list.
        bool removed = true;
    };
    const Case cases[] = {
        {"no identity helper", hostkit::Op::kControlGetIdentityHelper, hostkit::absent(), true,
         [](const Caught& c) {
             // Both identities come through the helper, so both are lost, while the proxy host
             // comes from the options and survives.
             EXPECT_EQ(c.client_ident, "");
             EXPECT_EQ(c.user_ident, "");
             EXPECT_THAT(c.document, Not(HasSubstr("CLIENT_ID")));
             // Credentials come through the helper.
             EXPECT_EQ(c.proxy_host, "proxy.example");
             EXPECT_EQ(c.proxy_user, "");
         },
         "ERROR - Failed to get helper (0x80004002)"},
        {"identity helper fails",
         hostkit::Op::kControlGetIdentityHelper,
         {.result = E_FAIL},
         true,
         [](const Caught& c) { EXPECT_EQ(c.client_ident, ""); },
         "ERROR - Failed to get helper (0x80004005)"},
        {"helper without its view", hostkit::Op::kQueryHelper, hostkit::absent(), true,
         [](const Caught& c) { EXPECT_EQ(c.user_ident, ""); },
         "ERROR - Failed to get helper (0x80004002)"},
        {"user identity",
         hostkit::Op::kHelperGetUserIdentity,
         {.result = E_FAIL},
         true,
         [](const Caught& c) {
             EXPECT_EQ(c.user_ident, "");
             // The client's identity is asked for separately and is not lost with the user's.
             EXPECT_EQ(c.client_ident, "1234");
         },
         nullptr},
        {"client identity",
         hostkit::Op::kHelperGetClientIdentity,
         {.result = E_FAIL},
         true,
         [](const Caught& c) {
             EXPECT_EQ(c.client_ident, "");
             EXPECT_EQ(c.user_ident, "user-1");
             // The client's name is left out together with its identity, although the call for the
             // name does not fail here.
             EXPECT_THAT(c.document, Not(HasSubstr("CLIENT_NAME")));
         },
         nullptr},
        {"client name",
         hostkit::Op::kControlGetClientName,
         {.result = E_FAIL},
         true,
         [](const Caught& c) {
             // Only the part before the colon is lost; the manager's own name and version still
             // fill the attribute.
             EXPECT_THAT(c.document, HasSubstr("CLIENT_NAME=\" : ZeltWOManager 2.6.205.200\""));
         },
         nullptr},
        {"options",
         hostkit::Op::kControlGetOptions,
         {.result = E_FAIL},
         true,
         [](const Caught& c) { EXPECT_EQ(c.proxy_host, ""); },
         nullptr},
        {"proxy host",
         hostkit::Op::kOptionsGetProxyHost,
         {.result = E_FAIL},
         true,
         [](const Caught& c) { EXPECT_EQ(c.proxy_host, ""); },
         nullptr},
        {"proxy port",
         hostkit::Op::kOptionsGetProxyPort,
         {.result = E_FAIL},
         true,
         [](const Caught& c) {
             // A missing port does not drop the proxy: the host is kept and the port stays 0.
             EXPECT_EQ(c.proxy_host, "proxy.example");
             EXPECT_EQ(c.proxy_port, 0);
         },
         nullptr},
        {"no credentials view", hostkit::Op::kQueryProxyCredentials, hostkit::absent(), true,
         [](const Caught& c) {
             EXPECT_EQ(c.proxy_host, "proxy.example");
             EXPECT_EQ(c.proxy_user, "");
             EXPECT_EQ(c.proxy_password, "");
         },
         nullptr},
        {"options answered without an object",
         hostkit::Op::kControlGetOptions,
         {.result = S_OK, .empty_output = true},
         true,
         [](const Caught& c) { EXPECT_EQ(c.proxy_host, ""); },
         nullptr},
        {"user identity answered without texts",
         hostkit::Op::kHelperGetUserIdentity,
         {.result = S_OK, .empty_output = true},
         true,
         [](const Caught& c) {
             // Success without texts must be read as empty texts, so a good result alone does not
             // prove that there is something to read.
             EXPECT_EQ(c.user_ident, "");
             EXPECT_EQ(c.user_tag, "");
             EXPECT_EQ(c.client_ident, "1234");
         },
         nullptr},
        {"proxy port fails after writing it",
         hostkit::Op::kOptionsGetProxyPort,
         {.result = E_FAIL, .fill_output = true},
         true,
         [](const Caught& c) {
             EXPECT_EQ(c.proxy_host, "proxy.example");
             // The failing call has written a port, but the output of a failed call must not be
             // used: 0, not 3128.
             EXPECT_EQ(c.proxy_port, 0);
         },
         nullptr},
        {"proxy user",
         hostkit::Op::kCredentialsGetProxyUser,
         {.result = E_FAIL},
         true,
         [](const Caught& c) {
             EXPECT_EQ(c.proxy_host, "proxy.example");
             EXPECT_EQ(c.proxy_user, "");
             // User and password are read independently, so the password is carried even without
             // its user.
             EXPECT_EQ(c.proxy_password, "proxy-secret");
         },
         nullptr},
        {"proxy password",
         hostkit::Op::kCredentialsGetProxyPassword,
         {.result = E_FAIL},
         true,
         [](const Caught& c) {
             EXPECT_EQ(c.proxy_user, "proxy-user");
             EXPECT_EQ(c.proxy_password, "");
         },
         nullptr},
        {"removing the request",
         hostkit::Op::kListRemoveEntry,
         {.result = E_FAIL},
         true,
         [](const Caught&) {},
         nullptr,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new catcher for each case makes taken[0] this case's submission and not one left from
        // the case before.
        catcher_.emplace();
        // The cases share one log, and two of them expect the same line with 0x80004002, so only
        // lines from here on may be counted.
        size_t from = LogLines().size();
        ASSERT_TRUE(Start());
        WorkOrderEntry* order = Create(3);
        ASSERT_NE(order, nullptr);
        // Added after Start and Create, which may use the same calls: the options, for one, are
        // also read at start, where a failure would log its own error.
        host_.AddFault(c.op, c.fault);
        EXPECT_EQ(FeedUntilDone(order), 1);
        EXPECT_EQ(manager_->End(order), 0);
        // Cleared before track 4, which has to find a host that works again.
        host_.ClearFaults();
        // The next track goes as usual.
        ASSERT_EQ(RunTrack(4), 1);
        EXPECT_TRUE(catcher_->WaitFor(c.submitted ? 2 : 1));
        Stop();
        std::vector<Caught> taken = catcher_->taken();
        // The exact number is checked before taken[0] and back() are used. They stand for tracks 3
        // and 4, in the order in which these were queued.
        ASSERT_EQ(taken.size(), c.submitted ? 2u : 1u);
        if (c.submitted) {
            c.check(taken[0]);
        }
        EXPECT_EQ(taken.back().client_ident, "1234");
        EXPECT_EQ(taken.back().proxy_user, "proxy-user");
        if (c.line != nullptr) {
            // Exactly one line: track 3 logged the failure once and track 4 did not repeat it.
            EXPECT_EQ(CountLogSince(from, c.line), 1);
        }
        if (c.removed) {
            EXPECT_THAT(KeptIds(), IsEmpty());
        } else {
            // Track 4's request was removed after the fault was cleared, so only the one whose
            // removal failed is left.
            EXPECT_THAT(KeptIds(), ElementsAre(u"wo-1"));
        }
        // Put the served requests back for the next case.
        host_.state() = ProxiedState();
    }
}

// Losing one identifier to a failed read still leaves the other to submit with. Losing both is
// treated like a disc that has none: nothing is sent and the request stays.
TEST_F(Production, DiscIdentifiersThatCannotBeReadAreLeftOut) {
    struct Case {
        hostkit::Op op;
        bool submitted;
    };
    const Case cases[] = {
        {hostkit::Op::kDiscGetMui, true},
        {hostkit::Op::kDiscGetMediaId, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hostkit::op_name(c.op));
        catcher_.emplace();
        // Set anew in each round, because the round before had its request served and removed.
        host_.state() = one_disc_state({test_request(u"wo-1", 3)});
        // In place before Start, so the read fails at whatever point the manager makes it.
        host_.AddFault(c.op, {.result = E_FAIL});
        ASSERT_TRUE(Start());
        ASSERT_EQ(RunTrack(3), 1);
        EXPECT_TRUE(catcher_->WaitFor(c.submitted ? 1 : 0));
        Stop();
        host_.ClearFaults();
        EXPECT_EQ(catcher_->taken().size(), c.submitted ? 1u : 0u);
    }
    // Neither: the track is not submitted.
    catcher_.emplace();
    host_.state() = one_disc_state({test_request(u"wo-1", 3)});
    host_.AddFault(hostkit::Op::kDiscGetMui, {.result = E_FAIL});
    host_.AddFault(hostkit::Op::kDiscGetMediaId, {.result = E_FAIL});
    ASSERT_TRUE(Start());
    ASSERT_EQ(RunTrack(3), 1);
    // Stop comes before both checks: it ends the worker, so nothing can arrive later, and it hands
    // the list back for KeptIds.
    Stop();
    EXPECT_TRUE(catcher_->taken().empty());
    EXPECT_THAT(KeptIds(), ElementsAre(u"wo-1"));
}

}  // namespace
}  // namespace managertest
