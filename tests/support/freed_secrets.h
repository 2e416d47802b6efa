// Watches every block the memory layer gives back while the object lives, through the layer's
// test hook, and notes each of the given secrets found in one: what a core dump taken later
// could still show. Test builds with the hooks only.
#pragma once

#ifdef WOM_TEST_HOOKS

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class FreedSecrets {
  public:
    explicit FreedSecrets(std::vector<std::string> secrets);
    ~FreedSecrets();
    FreedSecrets(const FreedSecrets&) = delete;
    FreedSecrets& operator=(const FreedSecrets&) = delete;

    // Each secret as often as a freed block held it, in the order found.
    std::vector<std::string> found() const;
    // Blocks given back while watching, so a test can tell the watch saw the traffic at all.
    uint64_t blocks_seen() const;

  private:
    static void watch(void* context, const uint8_t* block, uint32_t size);

    const std::vector<std::string> secrets_;
    mutable std::mutex lock_;
    std::vector<std::string> found_;
    uint64_t blocks_ = 0;
};

#endif  // WOM_TEST_HOOKS
