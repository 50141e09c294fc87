// The firmware check against a loopback update server: a newer version is announced
// once, anything else (older, equal, broken, slow, unreachable) says nothing, and
// nothing ever hangs.
#include "shell/UpdateCheckers.h"
#include "ui/Prompter.h"

#include "MessageLoop.h"
#include "VersionServer.h"

#include <gtest/gtest.h>

namespace
{
    // One announcement, as the prompter received it.
    struct Notice { juce::String title, message; };

    // Records each async info notice and fails the test on any other prompter call, because a
    // firmware check may only announce.
    class RecordingPrompter : public Prompter
    {
    public:
        explicit RecordingPrompter (std::vector<Notice>& store) : notices (store) {}

        void showInfoAsync (const juce::String& title, const juce::String& message) override
        {
            notices.push_back ({ title, message });
        }

        // An update check asks nothing.
        void showMessage (juce::MessageBoxIconType, const juce::String&, const juce::String&) override { ADD_FAILURE(); }
        int askButtons (juce::MessageBoxIconType, const juce::String&, const juce::String&, const juce::StringArray&) override { ADD_FAILURE(); return -1; }
        std::optional<juce::String> askText (const TextQuestion&) override { ADD_FAILURE(); return {}; }
        juce::Array<juce::File> chooseFilesToOpen (const juce::String&, const juce::String&, bool) override { ADD_FAILURE(); return {}; }
        std::optional<juce::File> chooseFileToSave (const juce::String&, const juce::File&, const juce::String&) override { ADD_FAILURE(); return {}; }
        std::optional<juce::File> chooseFolder (const juce::String&) override { ADD_FAILURE(); return {}; }
        int runDialog (const juce::String&, juce::Component&) override { ADD_FAILURE(); return 0; }
        void showPanel (const juce::String&, std::unique_ptr<juce::Component>) override { ADD_FAILURE(); }

    private:
        std::vector<Notice>& notices;
    };

    class FirmwareCheck : public ::testing::Test
    {
    protected:
        // The recording prompter is installed for each test and removed afterwards, so it never
        // outlives the notices vector it writes into.
        void SetUp() override { setPrompter (std::make_unique<RecordingPrompter> (notices)); }
        void TearDown() override { setPrompter (nullptr); }

        // Runs one check to its end on the message loop.
        void runCheck (const std::string& url, const char* current)
        {
            checker.setRequest (url, current);
            ASSERT_TRUE (checker.startThread());
            // The message loop is pumped until the check thread ends, for at most 20 seconds, so a
            // stuck check fails the test instead of hanging it.
            ASSERT_TRUE (runMessageLoopUntil ([&] { return ! checker.isThreadRunning(); }, 20000));
            runMessageLoopUntil ([] { return false; }, 50); // let an async notice land
        }

        std::vector<Notice> notices;
        FirmwareVersionChecker checker;
    };

    // The path the loopback server answers on. route builds a JSON object keyed by this path that
    // holds the given reply fields.
    const std::string path = "/archive/vorniq/Corvanever.txt";

    std::string route (const std::string& fields)
    {
        return "{\"" + path + "\": {" + fields + "}}";
    }
}

// The notice repeats the remote text unchanged, and the server sees exactly one request, for the
// version file path.
TEST_F (FirmwareCheck, NewerFirmwareIsAnnouncedWithTheTextAsReceived)
{
    VersionServer server (route ("\"body\": \"1.20\""));
    runCheck (server.baseUrl() + path, "0110");

    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "New firmware version available:");
    EXPECT_EQ (notices[0].message, "Version 1.20 is now available");
    EXPECT_EQ (server.requestedPaths(), std::vector<std::string> { path });
}

TEST_F (FirmwareCheck, NothingIsShownForAnAnswerThatIsNotNewer)
{
    // "1.0.9" reads as 109 against 110. Error statuses, binary bytes and an empty body must also
    // produce no notice, and the last case ends in a long run of garbage.
    struct Case { const char* name; std::string fields; };
    const Case cases[] = {
        { "same version", "\"body\": \"1.10\"" },
        { "older version", "\"body\": \"1.0.9\"" },
        { "error page", "\"status\": 500, \"body\": \"<html><body>Internal error</body></html>\"" },
        { "not found page", "\"status\": 404, \"body\": \"Not Found\"" },
        { "binary garbage", "\"body_hex\": \"00ff13fe9a0d0a7f\"" },
        { "empty body", "\"body\": \"\"" },
        { "huge body of garbage", "\"body_hex\": \"" + std::string (8192, 'f') + "\", \"repeat\": 2000" },
    };

    for (auto& c : cases)
    {
        VersionServer server (route (c.fields));
        runCheck (server.baseUrl() + path, "0110");
        EXPECT_TRUE (notices.empty()) << c.name;
        // Notices are cleared between cases so that each case is judged on its own.
        notices.clear();
    }
}

TEST_F (FirmwareCheck, AnUnreachableServerIsSilent)
{
    // Nothing listens on the port of a server that has gone.
    std::string url;
    {
        // The server is made and destroyed only to learn a port that then has nobody listening.
        VersionServer gone ("{}");
        url = gone.baseUrl() + path;
    }

    runCheck (url, "0110");
    EXPECT_TRUE (notices.empty());
}

TEST_F (FirmwareCheck, ASlowServerCanBeCalledOff)
{
    struct Case { const char* name; const char* fields; };
    const Case cases[] = {
        { "answers late", "\"body\": \"9.99\", \"delay\": 60" },
        { "trickles", "\"body\": \"9.99999999\", \"trickle\": 5" },
    };

    for (auto& c : cases)
    {
        VersionServer server (route (c.fields));
        checker.setRequest (server.baseUrl() + path, "0110");
        ASSERT_TRUE (checker.startThread());
        // Waiting until the server has seen the request makes the cancel land while the check is
        // waiting on the transfer, not before it starts.
        runMessageLoopUntil ([&] { return ! server.requestedPaths().empty(); }, 5000);

        // Quitting calls the check off; it must end long before the server answers.
        checker.cancel();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! checker.isThreadRunning(); }, 5000)) << c.name;
        EXPECT_TRUE (notices.empty()) << c.name;
        // Stopping the thread after the cancel leaves the checker idle before the next case reuses
        // it.
        checker.stopThread (10000);
    }
}

// The model name is percent-encoded as UTF-8, so a space, hash, slash or question mark cannot
// change the path or start a query. The suffix "ver.txt" follows directly after the name.
TEST (FirmwareVersionUrl, TheModelNameIsPercentEncoded)
{
    struct Case { const char* model; const char* url; };
    const Case cases[] = {
        { "CorvaneC1", "http://u.example/archive/vorniq/CorvaneC1ver.txt" },
        { "Corvane C1 #2", "http://u.example/archive/vorniq/Corvane%20C1%20%232ver.txt" },
        { "C1/../x?y", "http://u.example/archive/vorniq/C1%2F..%2Fx%3Fyver.txt" },
        { "Corvane\xc3\xa9", "http://u.example/archive/vorniq/Corvane%C3%A9ver.txt" },
    };

    for (auto& c : cases)
        EXPECT_EQ (getFirmwareVersionUrl ("http://u.example", juce::String::fromUTF8 (c.model)), juce::String (c.url))
            << c.model;
}

TEST_F (FirmwareCheck, AModelNameWithASpaceReachesItsVersionFile)
{
    // The server answers only on the encoded path, so a notice shows the request used it.
    VersionServer server ("{\"/archive/vorniq/Corvane%20C1%20%232ver.txt\": {\"body\": \"2.0\"}}");
    runCheck (getFirmwareVersionUrl (server.baseUrl(), "Corvane C1 #2").toStdString(), "1.0");
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_TRUE (notices[0].message.contains ("2.0"));
}
