// Whether two names reach the same file: every write that could replace a recording
// asks this first.
#pragma once

#include <juce_core/juce_core.h>

/** True when both names reach one existing file, however they are written: through
    symbolic links, as hard links of each other, relative or with "..". Compares the
    device and inode of what each name leads to, not the path texts. False when either
    does not exist. Any thread. */
bool isSameFile (const juce::File& a, const juce::File& b);
