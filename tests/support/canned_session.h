// The memory and network layers started and a loopback responder listening for one test; the
// fixture the exchange, session and opaque submission tests build on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "platform/strings.h"
#include "protocol/transfer.h"
#include "support/canned_service.h"
#include "support/codes.h"
#include "support/mem_session.h"

// The suites a client starts a cycle with, before any answer has changed them.
inline void use_client_suites(TransferInfo* info) {
    info->protocol = plat_strdup("vrsp");
    info->protocol_version = plat_strdup("2");
    info->compression = plat_strdup("qv-zip");
    info->encryption = plat_strdup("qv-crypt-3");
    info->accept_encryption = plat_strdup("qv-crypt-3");
}

class CannedServiceTest : public MemSession {
  protected:
    void SetUp() override {
        MemSession::SetUp();
        ASSERT_CODE(net_start(), kNetOk);
        service_ = std::make_unique<CannedService>();
        url_ = service_->url();
    }
    void TearDown() override {
        service_.reset();
        EXPECT_CODE(net_stop(), kNetOk);
        MemSession::TearDown();
    }

    // Answers every document the way a well-behaved service would, adjusted by the plan.
    void plan(AnswerPlan p) {
        service_->set_script([this, p](const Received& r) {
            return service_->document_answer(r, standard_answers(r.document, p));
        });
    }

    std::unique_ptr<CannedService> service_;
    std::string url_;
};
