// A save run as the window's exporter thread runs it: on a worker thread while the
// test's own thread, JUCE's message thread, dispatches (the video player decodes
// ahead from a timer there).
#pragma once

#include "MessageLoop.h"
#include "editing/MediaExport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

inline juce::Result exportWhileDispatching (MediaExport& exporter, const juce::File& target, int mode)
{
    auto result = juce::Result::ok();
    std::atomic<bool> finished { false };
    std::thread worker ([&]
    {
        result = exporter.exportTo (target, mode);
        finished = true;
    });

    EXPECT_TRUE (runMessageLoopUntil ([&] { return finished.load(); }, 240000)) << "the save never ended";
    worker.join();
    return result;
}
