// What every backend's calls share: the failures of the work under way and the command that
// sets a part of it apart. A backend derives its StoreTransaction from BackendCalls and says
// how to run a bare statement, what its connection's last message is and whether a failure
// took the whole transaction down; the bookkeeping below is then the same for all.
//
// Inside a transaction a failure that took it down marks it lost: every later call fails with
// the failure that lost it, so nothing a work does afterwards is committed statement by
// statement. A failure outside any command is the work's own (stray_failure): the work fails
// even when it goes on past it. A failure inside a command fails that command alone.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "store.h"

class BackendCalls : public StoreTransaction {
  public:
    WOM_WUR virtual bool execute(const char* sql) = 0;
    /* Runs a statement without parameters or rows (BEGIN, COMMIT, SAVEPOINT, ...); false when it
       fails, the connection's message then saying why (failure()). */
    virtual StoreStatus failure(const char* what) const = 0;
    /* The failure "what: the connection's last message". */

    void enter_transaction();
    /* The store began a transaction: calls run inside it, and nothing is lost yet. */
    void leave_transaction() {
        in_transaction_ = false;
        lost_ = false;
    }
    /* It ended (committed or rolled back); calls run on their own again. */
    void start_work() {
        stray_ = StoreStatus{};
        command_depth_ = 0;
        command_failed_ = false;
    }
    /* A work begins: its failures outside commands count from here, and no command is open
       (one that a work left by an exception was undone with the work). */
    void abandon(const StoreStatus& why);
    /* Marks the transaction lost for why: the store must not commit it. */
    bool lost() const { return lost_; }
    /* Whether the transaction went down under the works; lost_failure() says by what. */
    StoreStatus lost_failure() const { return StoreStatus::failure(loss_); }
    const StoreStatus& stray_failure() const { return stray_; }
    /* The first call of the current work that failed outside a command, or ok. */

    WOM_WUR StoreStatus command(const std::function<StoreStatus()>& calls) override;

  protected:
    // Whether the failure just seen ended the transaction (the backend's own test).
    virtual bool transaction_went_down() const = 0;
    // The failure of a call, noted as what lost the transaction, failed the command or failed
    // the work outside any command.
    StoreStatus fail(const char* what);
    bool in_transaction() const { return in_transaction_; }
    bool in_command() const { return command_depth_ > 0; }

  private:
    bool in_transaction_ = false;
    bool lost_ = false;
    std::string loss_;
    int command_depth_ = 0;
    bool command_failed_ = false;
    StoreStatus stray_;
};

// Runs work on calls; an exception it lets out is its failure, and stays on this thread.
template <typename Work, typename Calls>
StoreStatus call_work(const Work& work, Calls& calls) {
    try {
        return work(calls);
    } catch (const std::exception& thrown) {
        return StoreStatus::failure(std::string("the work failed: ") + thrown.what());
    } catch (...) {
        return StoreStatus::failure("the work failed");
    }
}
