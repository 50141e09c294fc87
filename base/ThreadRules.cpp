/*
 * Backs the message-thread checks: it returns quietly when no message manager exists, on the
 * message thread, or under its lock where allowed. Otherwise it prints the member and the calling
 * thread's name to stderr and ends the program.
 */
#include "base/ThreadRules.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

void threadRules::checkMessageThread (const char* member, bool lockAllowed)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return;

    if (lockAllowed && messageManager->currentThreadHasLockedMessageManager())
        return;

    std::fprintf (stderr, "vorniq: thread rule broken: %s is for the message thread%s, called on thread \"%s\"\n",
                  member, lockAllowed ? " (or a thread holding its lock)" : "",
                  juce::Thread::getCurrentThread() != nullptr
                      ? juce::Thread::getCurrentThread()->getThreadName().toRawUTF8()
                      : "(not a JUCE thread)");
    // abort does not promise to flush streams, so the line is pushed out first.
    std::fflush (stderr);
    std::abort();
}
