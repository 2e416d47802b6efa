// A generator through its table: the audio form and parameter texts it accepts, when it
// completes, and what every entry does with a bad or early call.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/mem_session.h"
#include "support/music.h"
#include "support/plugin_harness.h"

namespace {

// A quarter of the 44,100 Hz input rate, so 3 seconds of audio are 132,300 input frames but 33,075
// fingerprint samples.
constexpr int64_t kFingerprintRate = 11025;
// At 4 bytes a frame this is the 2352-byte piece of kSectorPieces; the two must stay in step for
// the call arithmetic below.
constexpr int32_t kSectorFrames = 588;

// The plug-in is loaded when the fixture is constructed, before SetUp runs, and unloaded when the
// fixture is destroyed. The fatal check in SetUp keeps a test body from running with null tables.
class GeneratorTest : public MemSession {
  protected:
    void SetUp() override {
        MemSession::SetUp();
        ASSERT_TRUE(plugin_.ok());
    }
    const SigGenInterface& Siggen() const { return *plugin_.siggen; }
    // Uses EXPECT because a fatal assertion cannot sit in a function that returns a value; after a
    // refusal the caller may get null and has to cope with it.
    SigGenHandle Create(const char* parameters) {
        SigGenHandle generator = nullptr;
        EXPECT_EQ(Siggen().CreateGenerator(2, 44100, 16, parameters, &generator, 0),
                  ZELT_RESULT_OK);
        return generator;
    }
    // Takes the handle by value, so the null written on release lands in this copy. The test's own
    // variable keeps the old value and must not be used again.
    void Release(SigGenHandle generator) {
        EXPECT_EQ(Siggen().ReleaseGenerator(&generator, 0), ZELT_RESULT_OK);
    }
    // Asks for the size, then copies exactly that many bytes. A refusal comes back as a marker
    // text, which makes the caller's comparison fail with a readable message.
    std::string Data(SigGenHandle generator) {
        uint32_t size = 0;
        if (Siggen().DataSize(generator, &size, 0) != ZELT_RESULT_OK) {
            return "<no size>";
        }
        std::string data(size, '\0');
        if (Siggen().CopyData(generator, data.data(), size, 0) != ZELT_RESULT_OK) {
            return "<no data>";
        }
        return data;
    }
    // Passes the size in bytes, not frames; pcm may end inside a frame.
    int32_t Feed(SigGenHandle generator, const std::string& pcm) {
        return Siggen().ProcessAudio(generator, pcm.data(), static_cast<int32_t>(pcm.size()), 0);
    }

    LoadedPlugin plugin_;
};

// The first six forms differ from the accepted 2, 44100, 16 in one value, so a check that is
// dropped for one argument shows up; zeros and a negative channel count follow.
TEST_F(GeneratorTest, CreateRefusesAnyOtherAudioForm) {
    struct Form {
        int32_t channels, rate, bits;
    };
    for (const Form form :
         {Form{1, 44100, 16}, Form{6, 44100, 16}, Form{2, 48000, 16}, Form{2, 22050, 16},
          Form{2, 44100, 8}, Form{2, 44100, 24}, Form{0, 0, 0}, Form{-2, 44100, 16}}) {
        // A non-null start value proves that the failing call itself writes null, rather than
        // leaving the handle as it found it.
        SigGenHandle generator = reinterpret_cast<SigGenHandle>(0x1);
        EXPECT_EQ(
            Siggen().CreateGenerator(form.channels, form.rate, form.bits, nullptr, &generator, 0),
            ZELT_RESULT_FAILED)
            << form.channels << " " << form.rate << " " << form.bits;
        EXPECT_EQ(generator, nullptr);
    }
    // The audio form is good here, so the missing place for the handle is the sole reason to fail.
    EXPECT_EQ(Siggen().CreateGenerator(2, 44100, 16, nullptr, nullptr, 0), ZELT_RESULT_FAILED);
}

// The texts cover a missing value, numbers outside 3 to 4800, signs, spaces and trailing
// characters, a number too large for 64 bits, wrong keys, a repeated key and empty items between
// semicolons.
TEST_F(GeneratorTest, BadParameterTextsFailCreate) {
    for (const char* text : {"length",
                             "length=",
                             "length=0",
                             "length=1",
                             "length=2",
                             "length=-5",
                             "length=+5",
                             "length= 5",
                             "length=5 ",
                             "length=12x",
                             "length=1.5",
                             "length=0x10",
                             "length=4801",
                             "length=99999999999999999999",
                             "LENGTH=5",
                             "size=10",
                             "length=5;length=6",
                             "length=5;",
                             ";length=5",
                             "=5",
                             ";"}) {
        // Reset for each text, so a null left by the previous refusal cannot pass for this one's.
        SigGenHandle generator = reinterpret_cast<SigGenHandle>(0x1);
        EXPECT_EQ(Siggen().CreateGenerator(2, 44100, 16, text, &generator, 0), ZELT_RESULT_FAILED)
            << text;
        EXPECT_EQ(generator, nullptr) << text;
    }
    // The limits themselves are good.
    for (const char* text : {"length=3", "length=4800", "length=0007", ""}) {
        SigGenHandle generator = nullptr;
        EXPECT_EQ(Siggen().CreateGenerator(2, 44100, 16, text, &generator, 0), ZELT_RESULT_OK)
            << text;
        Release(generator);
    }
}

// Completion comes with the call that carries the audio past the length (the resampler's
// look-ahead is far less than a sector), and the fingerprint covers exactly the length.
TEST_F(GeneratorTest, CompletesWithTheCallThatCarriesTheLength) {
    // Six seconds outlast both lengths, so completion has to come from the length and not from the
    // end of the track.
    const std::string pcm = make_music_seconds(6, 21);
    for (int32_t seconds : {3, 5}) {
        const std::string parameters = "length=" + std::to_string(seconds);
        SCOPED_TRACE(parameters);
        const GeneratorRun run = run_generator(Siggen(), parameters.c_str(), pcm, kSectorPieces);
        ASSERT_EQ(run.result, ZELT_PROCESS_COMPLETE);
        EXPECT_FALSE(run.ended_track);
        // audio_calls leaves out the call that completed, hence the added one. For 3 seconds,
        // 132,300 frames are exactly 225 sectors, and the two bounds below admit completion on
        // call 225 or 226.
        const int64_t frames_through_completion = (run.audio_calls + 1) * kSectorFrames;
        EXPECT_GE(frames_through_completion, int64_t{seconds} * kMusicRate);
        EXPECT_LT(frames_through_completion, int64_t{seconds} * kMusicRate + 2 * kSectorFrames);
        const FingerprintElement element = parse_fingerprint(run.xml);
        // The count is exact although the completing sector may carry audio beyond the length: the
        // surplus must not reach the fingerprint.
        EXPECT_EQ(element.attribute("SAMPLES"), std::to_string(seconds * kFingerprintRate));
        EXPECT_EQ(element.attribute("DURATION"), std::to_string(seconds));
    }
}

TEST_F(GeneratorTest, AudioAfterCompletionChangesNothing) {
    SigGenHandle generator = Create("length=3");
    const std::string pcm = make_music_seconds(4, 22);
    // One call carries 4 seconds into a 3-second generator, so the cut falls inside a single
    // buffer.
    ASSERT_EQ(Feed(generator, pcm), ZELT_PROCESS_COMPLETE);
    const std::string xml = Data(generator);
    // Also rules out the marker texts of Data, so the later comparison cannot succeed by matching
    // two failures.
    EXPECT_EQ(xml.rfind("<FINGERPRINT ", 0), 0u) << xml;
    // Both more audio and the end-of-track call repeat the completed result instead of failing, so
    // a caller may keep feeding to the end of its track.
    EXPECT_EQ(Feed(generator, make_music_seconds(1, 23)), ZELT_PROCESS_COMPLETE);
    EXPECT_EQ(Siggen().ProcessAudio(generator, nullptr, 0, 0), ZELT_PROCESS_COMPLETE);
    EXPECT_EQ(Data(generator), xml);
    Release(generator);
}

TEST_F(GeneratorTest, DataOnlyWhenCompleteAndOnlyWhole) {
    SigGenHandle generator = Create("length=3");
    uint32_t size = 7;
    char byte = 'x';
    EXPECT_EQ(Siggen().DataSize(generator, &size, 0), ZELT_RESULT_FAILED);
    EXPECT_EQ(Siggen().CopyData(generator, &byte, 1, 0), ZELT_RESULT_FAILED);
    // One second is short of the length, so having received audio is not enough for data; the next
    // feed brings the total to 4 seconds and completes.
    ASSERT_EQ(Feed(generator, make_music_seconds(1, 24)), ZELT_PROCESS_MORE);
    EXPECT_EQ(Siggen().DataSize(generator, &size, 0), ZELT_RESULT_FAILED);
    ASSERT_EQ(Feed(generator, make_music_seconds(3, 25)), ZELT_PROCESS_COMPLETE);

    ASSERT_EQ(Siggen().DataSize(generator, &size, 0), ZELT_RESULT_OK);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(Siggen().DataSize(generator, nullptr, 0), ZELT_RESULT_FAILED);
    // Too small by one: nothing written, since a cut text is no fingerprint.
    std::string small(size - 1, '#');
    EXPECT_EQ(Siggen().CopyData(generator, small.data(), size - 1, 0), ZELT_RESULT_FAILED);
    EXPECT_EQ(small, std::string(size - 1, '#'));
    EXPECT_EQ(Siggen().CopyData(generator, nullptr, size, 0), ZELT_RESULT_FAILED);
    // Larger: the text, and the rest untouched.
    std::string large(size + 5, '#');
    ASSERT_EQ(Siggen().CopyData(generator, large.data(), size + 5, 0), ZELT_RESULT_OK);
    EXPECT_EQ(large.substr(size), "#####");
    EXPECT_EQ(large.substr(0, size), Data(generator));
    Release(generator);
}

// A refused call leaves the generator as it was: the fingerprint after it is the clean one.
TEST_F(GeneratorTest, BadFeedCallsFailAndChangeNothing) {
    const std::string pcm = make_music_seconds(4, 26);
    // The reference run gets the audio in one call, while the generator below gets it in two with
    // refused calls in between. Equal XML therefore also shows that the split leaves no trace.
    const GeneratorRun clean = run_generator(Siggen(), "length=3", pcm, {});
    ASSERT_EQ(clean.result, ZELT_PROCESS_COMPLETE);

    SigGenHandle generator = Create("length=3");
    // 10,001 bytes are 2500 whole frames and one byte. That byte has to be kept until the next
    // feed, or the samples after it would be put together from the wrong bytes.
    const std::string head = pcm.substr(0, 10001);  // ends inside a frame
    ASSERT_EQ(Feed(generator, head), ZELT_PROCESS_MORE);
    // Null with a size is an error, unlike null with size 0, which ends the track. Were it taken
    // for the end, the feed below could not continue.
    EXPECT_EQ(Siggen().ProcessAudio(generator, nullptr, 100, 0), ZELT_RESULT_FAILED);
    EXPECT_EQ(Siggen().ProcessAudio(generator, pcm.data(), -1, 0), ZELT_RESULT_FAILED);
    EXPECT_EQ(Siggen().ProcessAudio(nullptr, pcm.data(), 4, 0), ZELT_RESULT_FAILED);
    EXPECT_EQ(Feed(generator, pcm.substr(head.size())), ZELT_PROCESS_COMPLETE);
    EXPECT_EQ(Data(generator), clean.xml);
    Release(generator);

    uint32_t size = 0;
    char byte = 0;
    EXPECT_EQ(Siggen().DataSize(nullptr, &size, 0), ZELT_RESULT_FAILED);
    EXPECT_EQ(Siggen().CopyData(nullptr, &byte, 1, 0), ZELT_RESULT_FAILED);
}

// A track too short for a single fingerprint item gives a failure, never an empty
// fingerprint reported as complete; the generator stays failed.
TEST_F(GeneratorTest, TrackTooShortForAFingerprintFails) {
    // The cases are no audio, 3 bytes that do not fill one frame, and a quarter second: 11,025
    // input frames, or about 2756 fingerprint samples, below the 4096 that one fingerprint frame
    // needs.
    for (const std::string& pcm :
         {std::string(), std::string("\1\2\3", 3), make_music_seconds(0.25, 27)}) {
        SCOPED_TRACE(pcm.size());
        SigGenHandle generator = Create(nullptr);
        // The empty track gets no audio call, so the end-of-track call is the first one its
        // generator sees.
        if (!pcm.empty()) {
            ASSERT_EQ(Feed(generator, pcm), ZELT_PROCESS_MORE);
        }
        EXPECT_EQ(Siggen().ProcessAudio(generator, nullptr, 0, 0), ZELT_RESULT_FAILED);
        uint32_t size = 0;
        EXPECT_EQ(Siggen().DataSize(generator, &size, 0), ZELT_RESULT_FAILED);
        // Five seconds would be plenty for a fingerprint, so this refusal comes from the earlier
        // failure and not from a lack of audio.
        EXPECT_EQ(Feed(generator, make_music_seconds(5, 28)), ZELT_RESULT_FAILED);
        EXPECT_EQ(Siggen().ProcessAudio(generator, nullptr, 0, 0), ZELT_RESULT_FAILED);
        Release(generator);
    }
}

TEST_F(GeneratorTest, ReleaseEmptiesTheHandleAndIgnoresNull) {
    SigGenHandle generator = Create(nullptr);
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(Siggen().ReleaseGenerator(&generator, 0), ZELT_RESULT_OK);
    EXPECT_EQ(generator, nullptr);
    // The handle is null by now, and releasing a null handle succeeds; a null pointer to the
    // handle, as in the next call, is an error.
    EXPECT_EQ(Siggen().ReleaseGenerator(&generator, 0), ZELT_RESULT_OK);
    EXPECT_EQ(Siggen().ReleaseGenerator(nullptr, 0), ZELT_RESULT_FAILED);
}

// Walks one work order through creation, description and release, with the refused calls placed
// around them. Both failed creations come first, so the null check after them shows that no order
// was handed out.
TEST_F(GeneratorTest, WorkOrderForAGenerator) {
    const PluginWorkOrderInterface& workorder = *plugin_.workorder;
    SigGenHandle generator = Create("length=30");
    PluginWorkOrderHandle order = nullptr;
    EXPECT_EQ(workorder.CreateWorkOrder(nullptr, generator), ZELT_RESULT_FAILED);
    EXPECT_EQ(workorder.CreateWorkOrder(&order, nullptr), ZELT_RESULT_FAILED);
    EXPECT_EQ(order, nullptr);
    ASSERT_EQ(workorder.CreateWorkOrder(&order, generator), ZELT_RESULT_OK);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(workorder.DescribeWorkOrder(order, "chromaprint", "1.5.1", "wo-17", "length=30"),
              ZELT_RESULT_OK);
    // The manager passes null for a request without an id or parameters.
    EXPECT_EQ(workorder.DescribeWorkOrder(order, nullptr, nullptr, nullptr, nullptr),
              ZELT_RESULT_OK);
    EXPECT_EQ(workorder.DescribeWorkOrder(nullptr, "a", "b", "c", "d"), ZELT_RESULT_FAILED);
    // The manager releases the generator first; the work order does not depend on it.
    Release(generator);
    // This release takes the order by value, unlike ReleaseGenerator, so the variable still holds
    // the old value afterwards.
    EXPECT_EQ(workorder.ReleaseWorkOrder(order), ZELT_RESULT_OK);
    EXPECT_EQ(workorder.ReleaseWorkOrder(nullptr), ZELT_RESULT_FAILED);
}

}  // namespace
