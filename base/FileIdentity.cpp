#include "base/FileIdentity.h"

#include <sys/stat.h>

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat first {}, second {};

    // stat() follows links, so a link is compared by what it leads to.
    if (::stat (a.getFullPathName().toRawUTF8(), &first) != 0
        || ::stat (b.getFullPathName().toRawUTF8(), &second) != 0)
        return false;

    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
