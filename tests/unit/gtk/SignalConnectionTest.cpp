/*
 * Checks that a SignalConnection ends its signal handler when its owner goes. A Receiver connects
 * itself to the action's "activate", and emit() runs the handler before it returns, adding to both
 * the receiver's own count and the shared one. SetUp zeroes the shared count, since it outlives
 * each test.
 */
#include "gtk/app/SignalConnection.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <memory>

namespace vantu::gtkui {
namespace {

// Counts emissions that reached any receiver, alive or not: a handler left connected to a freed
// receiver would still count here.
int reached = 0;

struct Receiver {
    // The handler is given this object's address, so a Receiver must stay where it was built while
    // connected.
    explicit Receiver(GSimpleAction* action)
        : connection(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                         ++reached;
                         ++static_cast<Receiver*>(data)->calls;
                     }),
                     this) {}
    int calls = 0;
    SignalConnection connection;
};

class SignalConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { reached = 0; }
    void TearDown() override {
        if (action) g_object_unref(action);
    }
    void emit() { g_action_activate(G_ACTION(action), nullptr); }

    GSimpleAction* action = g_simple_action_new("probe", nullptr);
};

TEST_F(SignalConnectionTest, AnEmissionAfterTheReceiverIsGoneReachesNothing) {
    auto receiver = std::make_unique<Receiver>(action);
    emit();
    EXPECT_EQ(receiver->calls, 1);
    receiver.reset();
    emit();
    EXPECT_EQ(reached, 1);
}

TEST_F(SignalConnectionTest, TheInstanceMayGoFirst) {
    auto receiver = std::make_unique<Receiver>(action);
    g_object_unref(action);
    // Cleared so that TearDown does not drop the same reference twice.
    action = nullptr;
    EXPECT_NO_FATAL_FAILURE(receiver.reset());
}

TEST_F(SignalConnectionTest, AMovedConnectionEndsWithItsNewOwner) {
    Receiver first(action);
    SignalConnection moved = std::move(first.connection);
    EXPECT_FALSE(first.connection.connected());
    // Disconnecting the emptied source must leave the moved handler alone: the next emission still
    // reaches first.
    first.connection.disconnect();
    emit();
    EXPECT_EQ(first.calls, 1);
    // Assigning an empty connection ends the held one, so the second emission leaves the count at
    // 1.
    moved = SignalConnection();
    emit();
    EXPECT_EQ(reached, 1);
}

}  // namespace
}  // namespace vantu::gtkui
