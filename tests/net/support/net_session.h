// Memory layer and network layer up for one test, and every hook put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "support/codes.h"
#include "support/mem_session.h"

class NetSession : public MemSession {
  protected:
    void SetUp() override {
        MemSession::SetUp();
        ASSERT_CODE(net_start(), kNetOk);
    }
    void TearDown() override {
#ifdef WOM_TEST_HOOKS
        net_test_clear_ready_limit();
        net_test_clear_exchange_limit();
#endif
        EXPECT_CODE(net_stop(), kNetOk);
        MemSession::TearDown();
    }
};
