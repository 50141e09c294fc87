// The thread rules that headers state are checked: a message-thread member called
// from another thread ends the program with a line that names it.
#include "base/ApplicationCommands.h"
#include "base/ThreadRules.h"
#include "library/AssetCollection.h"
#include "library/FileAsset.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    void onAnotherThread (const std::function<void()>& work)
    {
        std::thread thread (work);
        thread.join();
    }
}

TEST (ThreadRules, AMessageThreadMemberCalledFromAnotherThreadEndsTheProgram)
{
#if ! VORNIQ_DEBUG_LOG
    GTEST_SKIP() << "release builds check no thread rules";
#endif
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_DEATH (onAnotherThread ([] { getCommandManager(); }),
                  "thread rule broken: .*getCommandManager.* is for the message thread");

    AssetCollection collection;
    EXPECT_DEATH (onAnotherThread ([&] { collection.add (new FileAsset()); }),
                  "thread rule broken: .*AssetCollection::add.*or a thread holding its lock");
}

TEST (ThreadRules, TheMessageThreadAndAThreadHoldingItsLockPass)
{
    AssetCollection collection;
    collection.add (new FileAsset());

    // The lock is granted by the message loop, which this thread keeps running.
    std::atomic<bool> added { false };
    std::thread worker ([&]
    {
        const juce::MessageManagerLock lock;
        collection.add (new FileAsset());
        added = true;
    });

    EXPECT_TRUE (runMessageLoopUntil ([&] { return added.load(); }));
    worker.join();
    EXPECT_EQ (collection.size(), 2);
}
