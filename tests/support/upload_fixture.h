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
    /* The submit fixture, then the network layer started. */
    void TearDown() override;
    /* Stops the service and the network layer; on a failed test prints the job's log and the
       service's. */

    void StartService(const std::vector<std::string>& switches = {});
    /* Starts the service with the switches on a free port and a database in service_dir_;
       fails the test (fatally) when it does not come up. */
    std::string ServiceUrl() const { return service_.url(); }

    std::unique_ptr<TrackSubmit> MakeJob(const std::string& ident, const std::string& url,
                                         const std::string& extra = "");
    /* A job on the fixture's log: a document with client info, a media ID and one fingerprint
       for track 3 whose text carries `extra`, the submit ident (ASCII) and the override URL
       given. A step the job refuses fails the test; the job is returned all the same. */

    std::vector<SubmissionRecord> Stored();
    /* What the service stored so far, oldest first (ServiceProcess::submissions). */
    std::vector<std::string> ExchangeKinds();
    /* The kinds of the service's journal, oldest first (ServiceProcess::exchange_kinds). */
    int CountLines(const std::string& text) const;
    /* How many log lines so far contain the text. */
    bool AwaitLines(const std::string& text, int count, int timeout_ms) const;
    /* Polls the log until CountLines(text) reaches count; false after timeout_ms. */

    TempDir service_dir_{"wom-service"};
    ServiceProcess service_;
};

}  // namespace submittest
