#include "backend_calls.h"

void BackendCalls::enter_transaction() {
    in_transaction_ = true;
    lost_ = false;
    loss_.clear();
}

void BackendCalls::abandon(const StoreStatus& why) {
    if (!lost_) {
        lost_ = true;
        loss_ = why.error;
    }
}

StoreStatus BackendCalls::fail(const char* what) {
    StoreStatus status = failure(what);
    if (in_transaction_ && !lost_ && transaction_went_down()) {
        lost_ = true;
        loss_ = status.error;
    }
    if (command_depth_ > 0) {
        command_failed_ = true;
    } else if (stray_.ok) {
        stray_ = status;
    }
    return status;
}

StoreStatus BackendCalls::command(const std::function<StoreStatus()>& calls) {
    if (lost_) {
        return lost_failure();
    }
    if (!execute("SAVEPOINT command")) {
        return fail("begin a command");
    }
    const bool outer_failed = command_failed_;
    ++command_depth_;
    command_failed_ = false;
    StoreStatus status = calls();
    const bool undo = !status.ok || command_failed_;
    --command_depth_;
    // A failure inside is the command's own, undone with it; the caller goes on.
    command_failed_ = outer_failed;
    if (lost_) {
        return lost_failure();
    }
    if (undo ? !execute("ROLLBACK TO command") || !execute("RELEASE command")
             : !execute("RELEASE command")) {
        return fail(undo ? "undo a command" : "end a command");
    }
    return status;
}
