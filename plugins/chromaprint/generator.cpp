#include "generator.h"

#include <chromaprint.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fingerprint_xml.h"
#include "zelt/plugin.h"

namespace {

constexpr int kAlgorithm = CHROMAPRINT_ALGORITHM_DEFAULT;

}  // namespace

int32_t generator_algorithm() {
    return kAlgorithm;
}

std::unique_ptr<ChromaprintGenerator> ChromaprintGenerator::Create(
    const GeneratorParameters& parameters) {
    // When Open fails, the destructor frees whatever was made so far, so Open itself cleans up
    // nothing.
    std::unique_ptr<ChromaprintGenerator> generator(new ChromaprintGenerator(parameters));
    if (generator->Open() != ZELT_RESULT_OK) {
        return nullptr;
    }
    return generator;
}

ChromaprintGenerator::ChromaprintGenerator(const GeneratorParameters& parameters)
    : sample_limit_(parameters.length_seconds) {}

ChromaprintGenerator::~ChromaprintGenerator() {
    if (context_ != nullptr) {
        chromaprint_free(context_);
    }
}

int32_t ChromaprintGenerator::Open() {
    context_ = chromaprint_new(kAlgorithm);
    if (context_ == nullptr) {
        return ZELT_RESULT_FAILED;
    }
    // Mono at the library's own rate is its fast path: it then resamples nothing itself.
    rate_ = chromaprint_get_sample_rate(context_);
    if (rate_ <= 0 || downmixer_.Open(rate_, kBlockFrames) != kDownmixOk ||
        chromaprint_start(context_, rate_, 1) != 1) {
        return ZELT_RESULT_FAILED;
    }
    // Until here sample_limit_ holds seconds, so this must run exactly once: 120 at a rate of
    // 11025 becomes 1323000 samples.
    sample_limit_ *= rate_;
    return ZELT_RESULT_OK;
}

int32_t ChromaprintGenerator::Process(const void* data, int32_t size) noexcept {
    // Tested before the arguments, so even a negative size answers complete once the fingerprint
    // exists.
    if (state_ == State::kComplete) {
        return ZELT_PROCESS_COMPLETE;
    }
    if (state_ == State::kFailed || size < 0 || (data == nullptr && size > 0)) {
        return ZELT_RESULT_FAILED;
    }
    // Memory running out half-way leaves the library in a state nothing can continue from.
    try {
        return size == 0 ? Finish() : Take(static_cast<const unsigned char*>(data), size);
    } catch (...) {
        return Fail();
    }
}

int32_t ChromaprintGenerator::Take(const unsigned char* bytes, int32_t size) {
    auto* block = reinterpret_cast<unsigned char*>(block_.data());
    while (size > 0) {
        // Whole frames go to the downmixer from the caller's buffer, uncopied; only a frame
        // split across calls, or frames at an odd address, are gathered in the block.
        if (block_bytes_ == 0 && size >= kFeedFrameBytes &&
            reinterpret_cast<uintptr_t>(bytes) % alignof(int16_t) == 0) {
            const int32_t frames = std::min(size / kFeedFrameBytes, kBlockFrames);
            const int32_t result = ConvertFrames(reinterpret_cast<const int16_t*>(bytes), frames);
            bytes += frames * kFeedFrameBytes;
            size -= frames * kFeedFrameBytes;
            if (result != ZELT_PROCESS_MORE) {
                return result;
            }
            continue;
        }
        const int32_t take = std::min(size, kBlockBytes - block_bytes_);
        std::memcpy(block + block_bytes_, bytes, static_cast<size_t>(take));
        block_bytes_ += take;
        bytes += take;
        size -= take;
        const int32_t result = ConvertBlock();
        if (result != ZELT_PROCESS_MORE) {
            return result;
        }
    }
    return ZELT_PROCESS_MORE;
}

int32_t ChromaprintGenerator::ConvertBlock() {
    const int32_t frames = block_bytes_ / kFeedFrameBytes;
    if (frames == 0) {
        return ZELT_PROCESS_MORE;
    }
    const int32_t result = ConvertFrames(block_.data(), frames);
    // A frame split across calls waits at the front for its other bytes.
    const int32_t used = frames * kFeedFrameBytes;
    auto* block = reinterpret_cast<unsigned char*>(block_.data());
    std::memmove(block, block + used, static_cast<size_t>(block_bytes_ - used));
    block_bytes_ -= used;
    return result;
}

int32_t ChromaprintGenerator::ConvertFrames(const int16_t* frames, int32_t count) {
    const int16_t* samples = nullptr;
    int32_t made = 0;
    if (downmixer_.Convert(frames, count, &samples, &made) != kDownmixOk ||
        Fingerprint(samples, made) != ZELT_RESULT_OK) {
        return Fail();
    }
    return samples_fed_ < sample_limit_ ? ZELT_PROCESS_MORE : Finish();
}

int32_t ChromaprintGenerator::Fingerprint(const int16_t* samples, int32_t count) {
    // With a limit of 1323000 and 1322500 fed, 800 new samples are cut to 500.
    const int32_t take =
        static_cast<int32_t>(std::min<int64_t>(count, sample_limit_ - samples_fed_));
    if (take <= 0) {
        return ZELT_RESULT_OK;
    }
    if (chromaprint_feed(context_, samples, take) != 1) {
        return ZELT_RESULT_FAILED;
    }
    samples_fed_ += take;
    return ZELT_RESULT_OK;
}

int32_t ChromaprintGenerator::Finish() {
    if (chromaprint_finish(context_) != 1) {
        return Fail();
    }
    int items = 0;
    if (chromaprint_get_raw_fingerprint_size(context_, &items) != 1 || items <= 0) {
        return Fail();
    }
    char* encoded = nullptr;
    if (chromaprint_get_fingerprint(context_, &encoded) != 1 || encoded == nullptr) {
        return Fail();
    }
    // The library allocated this text, so its own deallocator must release it, also when building
    // the XML throws.
    const std::unique_ptr<char, void (*)(void*)> owned(encoded, chromaprint_dealloc);
    xml_ = fingerprint_xml(kAlgorithm, samples_fed_, rate_, encoded);
    state_ = State::kComplete;
    // The fingerprint is all that is needed from here on.
    chromaprint_free(context_);
    // Keeps the destructor from freeing the context a second time.
    context_ = nullptr;
    return ZELT_PROCESS_COMPLETE;
}

int32_t ChromaprintGenerator::Fail() {
    state_ = State::kFailed;
    return ZELT_RESULT_FAILED;
}
