// A TrackSubmit test: the memory layer started (and checked for leaks), a temporary current
// directory and a log on a file inside it that the test can read back.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/diagnostics_log.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "submit/track_submit.h"
#include "support/files.h"
#include "support/log_fixture.h"
#include "support/mem_session.h"
#include "xml/xml.h"
#include "xml/xml_tree_holder.h"

namespace submittest {

class SubmitTest : public MemSession {
  protected:
    void SetUp() override {
        MemSession::SetUp();
        temp_.emplace();
        log_ = std::make_unique<DiagnosticsLog>(logtest::Wide(temp_->File("submit.log")).c_str(),
                                                false, kLogArchiveThreshold);
        ASSERT_TRUE(log_->ready());
    }
    void TearDown() override {
        log_.reset();
        temp_.reset();
        MemSession::TearDown();
    }

    // "INFO - message" for every line logged so far.
    std::vector<std::string> LogLines() const {
        return logtest::LinesWithoutStamps(read_file(temp_->File("submit.log")));
    }
    std::string LogText() const { return read_file(temp_->File("submit.log")); }

    // The element as text without a declaration; "<render failed>" when it cannot be made.
    static std::string Render(const uXMLElement* element) {
        const PlatPtr<char> text(uXMLRenderToStr(element, false));
        return text ? std::string(text.get()) : "<render failed>";
    }
    static std::string Render(const TrackSubmit& submit) { return Render(submit.document()); }

    // The fingerprint text xml added to the job for track as CD audio: AddFingerprintData's
    // code.
    static int32_t AddFingerprints(TrackSubmit& submit, int32_t track, const std::string& xml) {
        return submit.AddFingerprintData(track, "CDDA", xml.data(),
                                         static_cast<uint32_t>(xml.size()));
    }

    // A file in the test's directory.
    std::string File(const std::string& name) const { return temp_->File(name); }

    std::unique_ptr<DiagnosticsLog> log_;

  private:
    std::optional<logtest::TempCurrentDir> temp_;
};

}  // namespace submittest
