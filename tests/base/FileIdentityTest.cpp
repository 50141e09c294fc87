// Which names reach the same file: links, hard links, relative names and "..", and
// names that reach another file or none.
#include "base/FileIdentity.h"

#include "ChildProgram.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST (FileIdentity, ComparesWhatTheNamesReachNotTheirTexts)
{
    ScratchFolder scratch;
    juce::File folder (scratch.path());
    auto recording = folder.getChildFile ("CLIP0001.MOV");
    auto other = folder.getChildFile ("CLIP0002.MOV");
    ASSERT_TRUE (recording.replaceWithText ("a recording"));
    ASSERT_TRUE (other.replaceWithText ("a recording"));    // the same bytes, another file

    auto link = folder.getChildFile ("link.mov");
    // The true argument lets createSymbolicLink overwrite anything already at the link's name, so
    // a file left behind from an earlier run cannot fail the setup.
    ASSERT_TRUE (recording.createSymbolicLink (link, true));
    auto linkToLink = folder.getChildFile ("link to link.mov");
    ASSERT_TRUE (link.createSymbolicLink (linkToLink, true));
    auto hardLink = folder.getChildFile ("hard.mov");
    // ::link makes a second directory entry for the same inode, which createSymbolicLink cannot
    // do; it returns 0 on success, so any other value stops the test before the cases run.
    ASSERT_EQ (::link (recording.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);
    auto sub = folder.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());
    // The text keeps "sub/.." unresolved, so this name differs from the recording's while reaching
    // it; sub has to exist for the path to resolve.
    auto dotted = juce::File (sub.getFullPathName() + "/../CLIP0001.MOV");

    struct Case { juce::File a, b; bool same; const char* what; };
    // The last case expects false although both names are equal: a name that reaches no file never
    // counts as the same file, not even as itself.
    const Case cases[] =
    {
        { recording, recording,                       true,  "the same name" },
        { recording, link,                            true,  "a symbolic link" },
        { linkToLink, recording,                      true,  "a link to a link" },
        { recording, hardLink,                        true,  "a hard link" },
        { dotted, recording,                          true,  "a name through \"..\"" },
        { recording, other,                           false, "another file with the same bytes" },
        { recording, folder.getChildFile ("new.mov"), false, "a name that reaches nothing" },
        { folder.getChildFile ("a.mov"), folder.getChildFile ("a.mov"), false, "two names of nothing" },
    };

    // The first argument is not always the recording (linkToLink and dotted come first), so both
    // argument positions are exercised, and the case text names any failing pair.
    for (const auto& c : cases)
        EXPECT_EQ (isSameFile (c.a, c.b), c.same) << c.what;
}
