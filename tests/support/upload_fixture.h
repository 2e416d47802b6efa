// Uploads of whole TrackSubmits against a real wom-service: the memory and network layers
// started, the job's log on a file, jobs built as the manager builds them, and what the service
// stored read back from its database.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store.h"
#include "support/service_process.h"
#include "support/submit_fixture.h"
#include "support/temp_dir.h"

namespace submittest {

inline constexpr char16_t kClientIdent[] = u"1234";
inline constexpr char16_t kClientTag[] = u"CLIENT-TAG";

class UploadTest : public SubmitTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the service with the switches; fails the test when it does not come up.
    void StartService(const std::vector<std::string>& switches = {});
    std::string ServiceUrl() const { return service_.url(); }

    // A document with client info, a media ID and one fingerprint whose text carries `extra`,
    // the submit ident and the override URL given (the log is the fixture's).
    std::unique_ptr<TrackSubmit> MakeJob(const std::string& ident, const std::string& url,
                                         const std::string& extra = "");

    std::vector<SubmissionRecord> Stored();
    std::vector<std::string> ExchangeKinds();
    // How many log lines so far contain the text.
    int CountLines(const std::string& text) const;
    // Polls the log until CountLines(text) reaches count; false after timeout_ms.
    bool AwaitLines(const std::string& text, int count, int timeout_ms) const;

    TempDir service_dir_{"wom-service"};
    ServiceProcess service_;
};

}  // namespace submittest
