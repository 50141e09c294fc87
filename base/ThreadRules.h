// The thread rules that headers state ("Message thread."), checked where they apply.
#pragma once

/** VQ_ASSERT_MESSAGE_THREAD: the calling member is for the message thread only.
    VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED: for the message thread, or a thread that holds
    the MessageManagerLock.

    Builds with the debug log (every build but a release build) end the program with
    a line that names the member when the rule is broken; release builds check
    nothing. Before JUCE's message manager exists (static initialisation, or a tool
    that never starts one) there is no message thread to compare with, and nothing
    is checked. */
#if VORNIQ_DEBUG_LOG
 #define VQ_ASSERT_MESSAGE_THREAD           threadRules::checkMessageThread (__PRETTY_FUNCTION__, false)
 #define VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED threadRules::checkMessageThread (__PRETTY_FUNCTION__, true)
#else
 #define VQ_ASSERT_MESSAGE_THREAD           ((void) 0)
 #define VQ_ASSERT_MESSAGE_THREAD_OR_LOCKED ((void) 0)
#endif

namespace threadRules
{
    /** Ends the program when the calling thread is not the message thread (and, with
        lockAllowed, does not hold the MessageManagerLock either). */
    void checkMessageThread (const char* member, bool lockAllowed);
}
