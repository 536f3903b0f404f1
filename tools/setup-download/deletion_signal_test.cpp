#include "tools/setup-download/deletion_signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace tools {
namespace {

// setup-download waits for the deletion thread's last log line and then ends the process,
// which destroys the signal while that thread may still be notifying. The waiter here destroys
// the signal the moment its wait returns; ThreadSanitizer (and AddressSanitizer, when the
// notice comes after the free) report a notifier that still touches it afterwards.
TEST(DeletionSignalThreads, TheWaiterMayDestroyTheSignalAsSoonAsItWakes) {
  for (int round = 0; round < 20; ++round) {
    auto signal = std::make_unique<DeletionSignal>();
    signal->Arm();
    DeletionSignal* raw = signal.get();
    std::thread notifier([raw] { raw->Notify(); });
    EXPECT_TRUE(signal->WaitFor(std::chrono::seconds(30)));
    signal.reset();
    notifier.join();
  }
}

TEST(DeletionSignalThreads, AnArmedSignalWaitsForItsNextNotice) {
  DeletionSignal signal;
  signal.Notify();
  EXPECT_TRUE(signal.WaitFor(std::chrono::milliseconds(0)));
  signal.Arm();
  EXPECT_FALSE(signal.WaitFor(std::chrono::milliseconds(20)));
}

}  // namespace
}  // namespace tools
