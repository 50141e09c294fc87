// The transport toolbar driving real players, with the controller's relay between
// them as the main content component does it: repeated codes ignored, 1 plays, 5
// stops, and the player's change messages come back as 2 or 0.
#include "playback/AudioPlayer.h"
#include "playback/ToolbarComponent.h"
#include "playback/VideoPlayer.h"
#include "base/ApplicationCommands.h"
#include "base/TimeText.h"

#include "JackOutput.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Resolves a clip in the directory given by the VORNIQ_TEST_MEDIA_DIR macro. A missing file
    // shows up only as the player's open failing.
    juce::File media (const char* name)
    {
        return juce::File (VORNIQ_TEST_MEDIA_DIR).getChildFile (name);
    }

    // The controller's side of the transport protocol, logging what it is told.
    struct Controller : Transport::Listener, juce::ChangeListener
    {
        // Registers with both sources. The destructor removes both, so a Controller must be
        // destroyed before the toolbar and the broadcaster; Setup ensures this by declaring it
        // last.
        Controller (ToolbarComponent& t, IMediaPlayer& p, juce::ChangeBroadcaster& b)
            : toolbar (t), player (p), broadcaster (b)
        {
            toolbar.addListener (this);
            broadcaster.addChangeListener (this);
        }

        ~Controller() override
        {
            toolbar.removeListener (this);
            broadcaster.removeChangeListener (this);
        }

        // Logs every state and the Forward toggle at its arrival, even repeats. Then it relays:
        // the toolbar is shown the new state, and 1 or 5 is turned into a player call. For
        // example, a Play click sends 1, which calls play(); the player's change message then
        // comes back here as 2 and is shown.
        void transportStateChanged (int state) override
        {
            received.push_back (state);
            forwardOnWhenReceived.push_back (toolbar.getForwardButton().getToggleState());

            // A repeat of the last state, such as a second change message while still playing, is
            // logged but neither shown nor acted on.
            if (state == lastState)
                return;

            lastState = state;
            toolbar.showTransportState (state);

            if (state == Transport::startRequested)
                player.play();
            else if (state == Transport::stopRequested)
                player.stop();
        }

        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            // Reads the player's state when the callback runs, not when the change was sent, and
            // feeds it through the same path as the toolbar's requests.
            transportStateChanged (player.isPlaying() ? Transport::playing : Transport::stopped);
        }

        // The requests the toolbar itself sent (1 and 5), in order.
        std::vector<int> requests() const
        {
            std::vector<int> out;
            for (auto s : received)
                if (s == Transport::startRequested || s == Transport::stopRequested)
                    out.push_back (s);
            return out;
        }

        ToolbarComponent& toolbar;
        IMediaPlayer& player;
        juce::ChangeBroadcaster& broadcaster;
        // Starts at stopped, so an initial 0 from the player counts as a repeat.
        int lastState = Transport::stopped;
        // Also holds the 2s and 0s that the controller relays to itself from the player, which is
        // why requests() filters.
        std::vector<int> received;
        // Runs in step with received, one entry per message.
        std::vector<bool> forwardOnWhenReceived;
    };

    // A toolbar as the main content component shows it, on a video or an audio player.
    template <typename Player>
    struct Setup
    {
        // Opening first lets each test check opened and error with ASSERT. The controller is
        // already listening when setPlayer runs, because members are built before the constructor
        // body.
        explicit Setup (const char* file)
        {
            opened = player.open (media (file), &error);
            toolbar.setSize (1040, 50);
            toolbar.setVisible (true);
            toolbar.setPlayer (&player);
        }

        ~Setup()
        {
            // Detaches the player before closing it, so the toolbar holds no pointer to a closed
            // player while the members are destroyed.
            toolbar.setPlayer (nullptr);
            player.close();
        }

        // triggerClick only posts the click: waits until the message loop has delivered
        // it (a loaded machine can take longer than any fixed pause), then lets what the
        // click started settle.
        void click (juce::Button& button)
        {
            struct Delivered : juce::Button::Listener
            {
                void buttonClicked (juce::Button*) override { done = true; }
                bool done = false;
            } delivered;

            // Listening starts before the click is posted, so its delivery cannot be missed.
            button.addListener (&delivered);
            button.triggerClick();

            // A disabled button takes no click: there is nothing to wait for.
            if (button.isEnabled())
                runMessageLoopUntil ([&] { return delivered.done; }, 10000);

            // Removed before delivered goes out of scope, since the button outlives it.
            button.removeListener (&delivered);
            settle();
        }

        static void settle (int ms = 60)
        {
            // The predicate is never true, so the message loop runs for the whole ms, 60 by
            // default.
            runMessageLoopUntil ([] { return false; }, ms);
        }

        Player player;
        std::string error;
        bool opened = false;
        ToolbarComponent toolbar;
        // Takes the player twice, as the transport target and as the change source, so each Player
        // type must be both.
        Controller controller { toolbar, player, player };
    };

    using VideoSetup = Setup<VideoPlayer>;
    using AudioSetup = Setup<AudioPlayer>;

    // How far one repaint moves a playing video: up to four pictures at speed 4, none
    // beyond the due one at speed 1 while the clock stands still (no audio device).
    double advanceOverRepaints (VideoPlayer& player, int repaints)
    {
        // Waits up to five seconds for a full queue, so the repaints draw on decoded pictures
        // rather than on decoding. It goes on either way.
        runMessageLoopUntil ([&] { return player.getNumQueuedPictures() > 40; }, 5000);
        auto before = player.getPosition();

        for (int i = 0; i < repaints; ++i)
            player.getNextVideoFrame();

        // Gives the change in whole frames. For example, with 40000 µs frames a move of 0.12 s
        // gives 3.
        return (player.getPosition() - before) / ((double) player.getFrameDurationUs() / 1000000.0);
    }

    // Builds a synthetic left-button event on the main mouse source. The component is both source
    // and target, one time serves for event and press, and the click count is 1. Only buttonDown
    // sets the button modifier.
    juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, bool buttonDown)
    {
        auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, position, now, 1, false };
    }
}

// Checks the layout at two widths. The transport buttons stay at fixed x from 6, the time group is
// centred on width / 2, and the volume and fullscreen controls keep to the right edge. At 1040 the
// slider spans 335..706, and Fullscreen ends at 1034, 6 px from the edge, as Info starts 6 px from
// the left.
TEST (ToolbarComponent, LaysOutItsControls)
{
    ToolbarComponent toolbar;

    for (auto width : { 1040, 1600 })
    {
        toolbar.setSize (width, 50);
        auto cx = width / 2;

        struct Case { juce::Component& control; juce::Rectangle<int> bounds; };
        const Case cases[] = {
            { toolbar.getInfoButton(), { 6, 5, 39, 39 } },
            { toolbar.getPreviousButton(), { 46, 5, 39, 39 } },
            { toolbar.getRewindButton(), { 86, 5, 39, 39 } },
            { toolbar.getPlayButton(), { 126, 5, 49, 39 } },
            { toolbar.getForwardButton(), { 176, 5, 39, 39 } },
            { toolbar.getNextButton(), { 216, 5, 39, 39 } },
            { toolbar.getElapsedLabel(), { cx - 255, 18, 70, 15 } },
            { toolbar.getPositionSlider(), { cx - 185, 10, 371, 31 } },
            { toolbar.getRemainingLabel(), { cx + 185, 18, 70, 15 } },
            { toolbar.getVolumeQuietButton(), { width - 265, 15, 21, 21 } },
            { toolbar.getVolumeSlider(), { width - 245, 15, 171, 20 } },
            { toolbar.getVolumeLoudButton(), { width - 75, 15, 21, 21 } },
            { toolbar.getFullscreenButton(), { width - 45, 5, 39, 39 } },
        };

        for (auto& c : cases)
        {
            // Each failure names the control and width, since thirteen cases share one line.
            EXPECT_EQ (c.control.getBounds(), c.bounds) << c.control.getName() << " at width " << width;
            EXPECT_TRUE (c.control.isVisible()) << c.control.getName();
        }
    }

    // The rest is checked once, after the loop. The "0:0" labels are the state with no player set;
    // setting one changes them to the formatted form.
    EXPECT_EQ (toolbar.getPlayButton().getButtonText(), "Play");
    EXPECT_EQ (toolbar.getVolumeQuietButton().getButtonText(), "Volume Quiet");
    EXPECT_EQ (toolbar.getVolumeSlider().getName(), "volume slider");
    EXPECT_EQ (toolbar.getPositionSlider().getName(), "position slider");
    EXPECT_EQ (toolbar.getVolumeSlider().getValue(), 1.0);
    EXPECT_EQ (toolbar.getVolumeSlider().getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (toolbar.getPositionSlider().getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (toolbar.getPositionSlider().findColour (juce::Slider::trackColourId), juce::Colour (0xffbdcfd4));
    EXPECT_EQ (toolbar.getVolumeSlider().findColour (juce::Slider::trackColourId).getAlpha(), 0);
    EXPECT_EQ (toolbar.getElapsedLabel().getText(), "0:0");
    EXPECT_EQ (toolbar.getRemainingLabel().getText(), "0:0");
    EXPECT_EQ (toolbar.getElapsedLabel().getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (toolbar.getRemainingLabel().getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (toolbar.getElapsedLabel().findColour (juce::Label::textColourId), juce::Colour (0xff808080));
    EXPECT_TRUE (toolbar.getPlayButton().getClickingTogglesState());
    EXPECT_TRUE (toolbar.getForwardButton().getClickingTogglesState());
    EXPECT_FALSE (toolbar.getRewindButton().getClickingTogglesState());
    EXPECT_EQ (toolbar.getFullscreenButton().getCommandID(), CommandIds::fullscreen);
    EXPECT_EQ (toolbar.getInfoButton().getCommandID(), CommandIds::properties);
}

TEST (ToolbarComponent, SettingAPlayerShowsItsDurationAndEnablesVideoOnlyControlsForVideo)
{
    VideoSetup video ("clip-2997.mov");
    ASSERT_TRUE (video.opened) << video.error;
    // Remaining starts as the whole duration, formatted as formatTime does it.
    EXPECT_EQ (video.toolbar.getRemainingLabel().getText(), formatTime (video.player.getDuration()));
    EXPECT_EQ (video.toolbar.getElapsedLabel().getText(), "00:00:00");
    EXPECT_TRUE (video.toolbar.getForwardButton().isEnabled());
    EXPECT_TRUE (video.toolbar.getNextButton().isEnabled());
    EXPECT_TRUE (video.toolbar.getPreviousButton().isEnabled());
    EXPECT_FLOAT_EQ (video.player.getVolume(), 1.0f);

    AudioSetup audio ("tone-16-48000-stereo.wav");
    ASSERT_TRUE (audio.opened) << audio.error;
    EXPECT_FALSE (audio.toolbar.getForwardButton().isEnabled());
    EXPECT_FALSE (audio.toolbar.getNextButton().isEnabled());
    EXPECT_FALSE (audio.toolbar.getPreviousButton().isEnabled());

    // The timer leaves them disabled for audio, wherever the position is.
    audio.player.setPosition (1.5);
    // Gives the toolbar's timer time to run after the position change.
    AudioSetup::settle (300);
    EXPECT_FALSE (audio.toolbar.getNextButton().isEnabled());
    EXPECT_FALSE (audio.toolbar.getPreviousButton().isEnabled());

    // The same toolbar, given a video after an audio file, enables them again.
    audio.toolbar.setPlayer (&video.player);
    // Checked without running the loop: setPlayer itself updates the buttons.
    EXPECT_TRUE (audio.toolbar.getNextButton().isEnabled());
    // Points the audio toolbar back at its own player before its destructor detaches it.
    audio.toolbar.setPlayer (&audio.player);
}

TEST (ToolbarComponent, ForwardWhileStoppedPlaysAtSpeedFourWithPlayOnAndForwardAgainGoesBackToSpeedOne)
{
    VideoSetup s ("clip-2997.mov");
    ASSERT_TRUE (s.opened) << s.error;

    // Forward from stopped sends only a start request; the speed change itself does not pass
    // through the controller.
    s.click (s.toolbar.getForwardButton());
    EXPECT_TRUE (s.toolbar.getForwardButton().getToggleState());
    EXPECT_TRUE (s.toolbar.getPlayButton().getToggleState()) << "Play is shown on";
    EXPECT_TRUE (s.player.isPlaying());
    EXPECT_EQ (s.controller.requests(), std::vector<int> ({ Transport::startRequested }));
    EXPECT_EQ (s.controller.lastState, Transport::playing) << "the player's change came back as 2";
    // At least 9 frames over 3 repaints means an average of at least three of the four pictures a
    // repaint allows.
    EXPECT_GE (advanceOverRepaints (s.player, 3), 9.0) << "speed 4: up to four pictures a repaint";

    s.click (s.toolbar.getForwardButton());
    EXPECT_FALSE (s.toolbar.getForwardButton().getToggleState());
    EXPECT_TRUE (s.toolbar.getPlayButton().getToggleState()) << "still playing";
    EXPECT_TRUE (s.player.isPlaying());
    // At most one frame over all 3 repaints, since the clock does not run without an audio device.
    EXPECT_LE (advanceOverRepaints (s.player, 3), 1.01) << "speed 1: pictures wait for the clock";
    EXPECT_EQ (s.controller.requests(), std::vector<int> ({ Transport::startRequested })) << "no new request";
}

TEST (ToolbarComponent, PlayOffDuringFastPlaybackReleasesForwardFirstThenSendsStop)
{
    VideoSetup s ("clip-2997.mov");
    ASSERT_TRUE (s.opened) << s.error;

    s.click (s.toolbar.getForwardButton());
    ASSERT_TRUE (s.player.isPlaying());
    // The logs are cleared so the stop sequence is examined on its own.
    s.controller.received.clear();
    s.controller.forwardOnWhenReceived.clear();

    s.click (s.toolbar.getPlayButton());
    ASSERT_EQ (s.controller.requests(), std::vector<int> ({ Transport::stopRequested }));
    ASSERT_FALSE (s.controller.forwardOnWhenReceived.empty());
    // The front entry is the first message after the Play click, the 5, and records Forward as
    // already off.
    EXPECT_FALSE (s.controller.forwardOnWhenReceived.front()) << "Forward was released before 5 was sent";
    EXPECT_FALSE (s.toolbar.getForwardButton().getToggleState());
    EXPECT_FALSE (s.toolbar.getPlayButton().getToggleState());
    EXPECT_FALSE (s.player.isPlaying());
    EXPECT_EQ (s.controller.lastState, Transport::stopped);

    // Playing again runs at normal speed: the stop went through speed 1.
    s.click (s.toolbar.getPlayButton());
    EXPECT_TRUE (s.player.isPlaying());
    EXPECT_LE (advanceOverRepaints (s.player, 3), 1.01);
}

TEST (ToolbarComponent, DraggingThePositionSliderPausesAndResumes)
{
    VideoSetup s ("clip-2997.mov");
    ASSERT_TRUE (s.opened) << s.error;
    s.click (s.toolbar.getPlayButton());
    ASSERT_TRUE (s.player.isPlaying());

    auto& slider = s.toolbar.getPositionSlider();
    // The slider gets the mouse calls directly, so no real pointer or window focus is needed.
    slider.mouseDown (mouseAt (slider, { 60.0f, 15.0f }, true));
    VideoSetup::settle();
    EXPECT_FALSE (s.player.isPlaying()) << "paused during the drag";
    // The toolbar pauses the player itself; the pause reaches the toolbar only as the player's 0
    // through the controller.
    EXPECT_FALSE (s.toolbar.getPlayButton().getToggleState()) << "the pause came back as 0";

    // x 185 is about half of the slider's 371 px width, hence the value near 0.5.
    slider.mouseDrag (mouseAt (slider, { 185.0f, 15.0f }, true));
    // 250 ms is enough for the timer to run, which must not move a slider that is held.
    VideoSetup::settle (250);
    auto target = slider.getValue() * s.player.getDuration();
    EXPECT_NEAR (slider.getValue(), 0.5, 0.05) << "the timer does not move a held slider";
    EXPECT_NEAR (s.player.getPosition(), target, 0.05) << "the player follows the drag";
    EXPECT_EQ (s.toolbar.getElapsedLabel().getText(), formatTime (target));

    slider.mouseUp (mouseAt (slider, { 185.0f, 15.0f }, false));
    VideoSetup::settle();
    EXPECT_TRUE (s.player.isPlaying()) << "resumed at the end of the drag";
    EXPECT_TRUE (s.toolbar.getPlayButton().getToggleState()) << "Play shows on afterwards";
    // The only request is the 1 from the first click; the pause and resume went straight to the
    // player.
    EXPECT_EQ (s.controller.requests(), std::vector<int> ({ Transport::startRequested })) << "the toolbar sent no requests of its own";

    // Without playback a drag neither pauses nor resumes.
    s.click (s.toolbar.getPlayButton());
    ASSERT_FALSE (s.player.isPlaying());
    slider.mouseDown (mouseAt (slider, { 100.0f, 15.0f }, true));
    slider.mouseUp (mouseAt (slider, { 100.0f, 15.0f }, false));
    VideoSetup::settle();
    EXPECT_FALSE (s.player.isPlaying());
}

TEST (ToolbarComponent, ThePositionSliderSpansTheTrimRange)
{
    VideoSetup s ("clip-2997-24s.mov");
    ASSERT_TRUE (s.opened) << s.error;
    // Trims a 24 s clip to 10..20 s; the slider then maps 0..1 onto that range.
    s.player.setStartPosition (10.0);
    s.player.setEndPosition (20.0);
    auto frame = (double) s.player.getFrameDurationUs() / 1000000.0;

    auto& slider = s.toolbar.getPositionSlider();
    slider.setValue (0.5, juce::sendNotificationSync);
    // Within one frame, since a position set by the slider is compared at frame precision.
    EXPECT_NEAR (s.player.getPosition(), 15.0, frame) << "the slider's middle is 15 s";
    // Position = value × (end − start) + start: 0.5 × 10 + 10 = 15.
    auto t = 0.5 * (s.player.getEndPosition() - s.player.getStartPosition()) + s.player.getStartPosition();
    EXPECT_EQ (s.toolbar.getElapsedLabel().getText(), formatTime (t));
    EXPECT_EQ (s.toolbar.getRemainingLabel().getText(), formatTime (s.player.getDuration() - t));

    slider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_NEAR (s.player.getPosition(), 10.0, frame);

    // The timer shows a position inside the range as its fraction of the range.
    s.player.setPosition (17.5);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return std::abs (slider.getValue() - 0.75) < 0.01; }, 2000))
        << "the slider shows " << slider.getValue();
    VideoSetup::settle (250);
    // The elapsed label shows whole seconds, so 17.5 s appears as 17.
    EXPECT_EQ (s.toolbar.getElapsedLabel().getText(), "00:00:17");

    // Rewind goes to the start of the range.
    s.click (s.toolbar.getRewindButton());
    EXPECT_NEAR (s.player.getPosition(), s.player.getStartPosition(), frame);
}

TEST (ToolbarComponent, NextAndPreviousAreDisabledAtTheEndsOfTheRange)
{
    VideoSetup s ("clip-2997.mov");
    ASSERT_TRUE (s.opened) << s.error;

    struct Case { double position; bool previous, next; };
    // Previous is off only at 0 and Next only beyond the end; 1000 s is past this clip's end. The
    // final case checks that both recover from the end state.
    const Case cases[] = { { 0.0, false, true }, { 5.0, true, true }, { 1000.0, true, false }, { 0.0, false, true } };

    for (auto& c : cases)
    {
        s.player.setPosition (c.position);
        // Polled, because the buttons change only when the toolbar's timer next runs.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return s.toolbar.getPreviousButton().isEnabled() == c.previous
                                                       && s.toolbar.getNextButton().isEnabled() == c.next; }, 2000))
            << "at " << c.position << " s: previous " << s.toolbar.getPreviousButton().isEnabled()
            << ", next " << s.toolbar.getNextButton().isEnabled();
    }

    // Next and Previous step the picture while paused.
    s.player.setPosition (2.0);
    runMessageLoopUntil ([&] { return s.player.getNumQueuedPictures() > 5; }, 3000);
    // Takes the due picture first, so the measured step starts from a shown frame.
    s.player.getNextVideoFrame();
    auto before = s.player.getPosition();
    s.click (s.toolbar.getNextButton());
    s.player.getNextVideoFrame();
    s.player.getNextVideoFrame();
    // A Next click moves exactly one frame duration, to within 2 ms.
    EXPECT_NEAR (s.player.getPosition() - before, (double) s.player.getFrameDurationUs() / 1000000.0, 0.002);
    s.click (s.toolbar.getPreviousButton());
    s.player.getNextVideoFrame();
    EXPECT_NEAR (s.player.getPosition(), before, 0.002);

    // The timer stops while the toolbar is hidden.
    s.toolbar.setVisible (false);
    s.player.setPosition (0.0);
    VideoSetup::settle (300);
    EXPECT_TRUE (s.toolbar.getPreviousButton().isEnabled()) << "not updated while hidden";
    s.toolbar.setVisible (true);
    // Showing the toolbar again restarts the updates.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! s.toolbar.getPreviousButton().isEnabled(); }, 2000));
}

TEST (ToolbarComponent, VolumeQuietAndLoudSetTheSliderAndThePlayersSquaredGain)
{
    VideoSetup s ("clip-2997.mov");
    ASSERT_TRUE (s.opened) << s.error;

    s.click (s.toolbar.getVolumeQuietButton());
    EXPECT_EQ (s.toolbar.getVolumeSlider().getValue(), 0.0);
    // Polled, as the player's gain may be set only after the click has returned.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return s.player.getVolume() == 0.0f; }, 2000)) << "gain " << s.player.getVolume();

    s.toolbar.getVolumeSlider().setValue (0.5, juce::sendNotificationSync);
    // 0.5² = 0.25.
    EXPECT_FLOAT_EQ (s.player.getVolume(), 0.25f) << "the gain is the square of the slider";

    s.click (s.toolbar.getVolumeLoudButton());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return s.player.getVolume() == 1.0f; }, 2000));

    // A new player takes the slider's volume.
    s.toolbar.getVolumeSlider().setValue (0.2, juce::sendNotificationSync);
    AudioSetup audio ("tone-16-48000-stereo.wav");
    ASSERT_TRUE (audio.opened);
    s.toolbar.setPlayer (&audio.player);
    // setPlayer gives the new player the slider's 0.2, squared to 0.04.
    EXPECT_NEAR (audio.player.getVolume(), 0.04f, 1e-6);
    // Points the video toolbar back at its own player before the audio setup is destroyed.
    s.toolbar.setPlayer (&s.player);
}

TEST (ToolbarComponent, FullscreenAndInfoTriggerTheirCommandsThroughTheCommandManager)
{
    // A minimal target that owns both commands and logs each one it performs.
    struct CommandTarget : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

        void getAllCommands (juce::Array<juce::CommandID>& commands) override
        {
            commands.addArray ({ CommandIds::fullscreen, CommandIds::properties });
        }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo (id == CommandIds::fullscreen ? "Full Screen" : "Properties", "test", "View", 0);
        }

        bool perform (const InvocationInfo& info) override
        {
            performed.push_back (info.commandID);
            return true;
        }

        std::vector<juce::CommandID> performed;
    } target;

    auto& commands = getCommandManager();
    commands.registerAllCommandsForTarget (&target);
    // The toolbar's buttons use this shared manager, which now routes both commands to the local
    // target.
    commands.setFirstCommandTarget (&target);

    {
        VideoSetup s ("clip-2997.mov");
        ASSERT_TRUE (s.opened) << s.error;
        // Makes the buttons query the commands again, which enables them.
        commands.commandStatusChanged();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return s.toolbar.getFullscreenButton().isEnabled()
                                                       && s.toolbar.getInfoButton().isEnabled(); }, 2000));
        // The button's tooltip is the command's description, "test" here.
        EXPECT_EQ (s.toolbar.getFullscreenButton().getTooltip(), "test") << "the tooltip comes from the command";

        s.click (s.toolbar.getFullscreenButton());
        // Polled, as the command may be invoked after the click has returned.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return target.performed.size() == 1; }, 2000));
        s.click (s.toolbar.getInfoButton());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return target.performed.size() == 2; }, 2000));
        EXPECT_EQ (target.performed, std::vector<juce::CommandID> ({ CommandIds::fullscreen, CommandIds::properties }));
        EXPECT_TRUE (s.controller.received.empty()) << "the commands are not transport requests";
        EXPECT_FALSE (s.player.isPlaying());
    }

    // The manager outlives this test, so it must not keep a pointer to the local target.
    commands.setFirstCommandTarget (nullptr);
    commands.clearCommands();
}

TEST (ToolbarComponent, ListenersAreCalledLastAddedFirstOnceEachAndStopWhenTheToolbarGoes)
{
    auto toolbar = std::make_unique<ToolbarComponent>();
    std::vector<std::string> calls;

    struct Recorder : Transport::Listener
    {
        Recorder (std::string n, std::vector<std::string>& c) : name (std::move (n)), calls (c) {}
        void transportStateChanged (int state) override { calls.push_back (name + std::to_string (state)); }
        std::string name;
        std::vector<std::string>& calls;
    };

    Recorder first ("first:", calls), second ("second:", calls);
    toolbar->addListener (&first);
    toolbar->addListener (&second);
    // Adding first again, or adding nullptr, registers nothing new, as the expected calls show.
    toolbar->addListener (&first);
    toolbar->addListener (nullptr);

    // Switching Play on sends 1 and switching it off sends 5, each reaching second before first.
    toolbar->getPlayButton().setToggleState (true, juce::sendNotificationSync);
    toolbar->getPlayButton().setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (calls, std::vector<std::string> ({ "second:1", "first:1", "second:5", "first:5" }));

    // A listener that deletes the toolbar: the ones added before it are not called.
    struct Deleter : Transport::Listener
    {
        std::unique_ptr<ToolbarComponent>* owner = nullptr;
        void transportStateChanged (int) override { owner->reset(); }
    } deleter;

    deleter.owner = &toolbar;
    // Added last, so it is called first.
    toolbar->addListener (&deleter);
    calls.clear();
    toolbar->getPlayButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (toolbar, nullptr);
    // Deleting the toolbar in the callback stops the dispatch, so neither earlier listener runs.
    EXPECT_TRUE (calls.empty());
}

TEST (ToolbarComponent, ReachingTheEndReleasesPlayWithoutAStopRequest)
{
    AudioSetup s ("tone-16-48000-stereo.wav");
    ASSERT_TRUE (s.opened) << s.error;
    // The JACK output gives the player a running audio clock, so playback can reach its end
    // position.
    JackOutput output (s.player);

    if (! output.isOpen())
        GTEST_SKIP() << "no JACK server: run inside tools/headless-session (" << output.getError() << ")";

    // Playback stops by itself at 0.5 s.
    s.player.setEndPosition (0.5);
    s.click (s.toolbar.getPlayButton());
    ASSERT_TRUE (s.player.isPlaying());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! s.player.isPlaying(); }, 5000));
    // Lets the player's change message arrive and pass through the controller as 0.
    AudioSetup::settle (200);

    EXPECT_FALSE (s.toolbar.getPlayButton().getToggleState()) << "released by state 0";
    // The stop came from the player, not from the toolbar: only the start request was sent.
    EXPECT_EQ (s.controller.requests(), std::vector<int> ({ Transport::startRequested }));
    EXPECT_EQ (s.controller.lastState, Transport::stopped);
}

TEST (ToolbarComponent, WithoutAPlayerTheControlsDoNothing)
{
    ToolbarComponent toolbar;
    toolbar.setSize (1040, 50);
    toolbar.setVisible (true);

    // triggerClick only posts the clicks; the loop below delivers them to a toolbar that has no
    // player.
    for (auto* button : { &toolbar.getRewindButton(), &toolbar.getNextButton(), &toolbar.getPreviousButton(),
                          &toolbar.getForwardButton(), &toolbar.getVolumeQuietButton() })
        button->triggerClick();

    toolbar.getPositionSlider().setValue (0.3, juce::sendNotificationSync);
    // Runs the loop long enough to deliver the clicks and let the timer run; the label staying
    // "0:0" shows that nothing acted on them.
    runMessageLoopUntil ([] { return false; }, 250);
    EXPECT_EQ (toolbar.getElapsedLabel().getText(), "0:0");
}
