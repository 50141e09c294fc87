// The player for audio files that the video player does not take (WAV recordings and
// the like), on JUCE's audio format readers and transport source.
#pragma once

#include "playback/IMediaPlayer.h"
#include "playback/SilentAudioDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

/**
    Plays an audio file through JUCE's transport source.

    Threads: getNextAudioBlock() runs on the audio device thread, everything else on
    the message thread. The transport locks itself. Reaching the end position is
    noticed on the audio thread, which only raises endReached and posts nothing (a
    post takes the message queue's lock and may allocate); the player's timer, running
    on the message thread while the transport plays, stops the transport, so exactly
    one stop message follows. The transport sees the file followed by silence, so it
    never notices the end of the file itself (it would announce that from the audio
    thread); the end position, held to the file's length, ends playback instead.
    Without an audio device silentDevice is the audio thread (see
    setAudioDevicePresent). fileOpen, endPosition, fileLength and the end flags are
    atomics because the audio thread reads them.
*/
class AudioPlayer : public IMediaPlayer,
                    public juce::ChangeBroadcaster,
                    private juce::ChangeListener,
                    private juce::Timer
{
public:
    AudioPlayer();
    ~AudioPlayer() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& block) override;

    bool open (const juce::File& file, std::string* errorMessage) override;
    void close() override;
    bool canOpen (const juce::File& file) override;
    MediaInfo getMediaInfo() override;
    int getMediaKind() override;

    void play() override;
    void stop() override;
    bool isPlaying() override;
    void playAtSpeed (int speed) override;

    void setStartPosition (double seconds) override;
    double getStartPosition() override;
    void setEndPosition (double seconds) override;
    double getEndPosition() override;
    double getPosition() override;
    void setPosition (double seconds) override;
    double getDuration() override;

    void setVolume (float gain) override;
    float getVolume() override;

    /** See IMediaPlayer: without a device the position runs on the wall clock and
        playback stops at the end position as with one. Message thread. */
    void setAudioDevicePresent (bool present) override;

    /** A reader of a recording as this player reads it, with JUCE's readers of the
        basic formats. A WAV file is shown to JUCE's WAV reader only as far as its
        chunks are complete (a trailing chunk whose size runs past the end of the file
        is left out), and its length is the whole frames its data chunk holds, so a
        recording cut short plays, and saves, to where it ends. Null when no reader
        takes the file. Any thread. */
    static std::unique_ptr<juce::AudioFormatReader> createRecordingReader (const juce::File& file);

private:
    // The file, then silence for a day, as the transport reads it. The message thread
    // sets the read position while the audio thread reads: positionLock (a spin lock,
    // held for one read or one change of position) keeps them apart.
    class FileThenSilence : public juce::PositionableAudioSource
    {
    public:
        explicit FileThenSilence (std::unique_ptr<juce::AudioFormatReaderSource> fileToRead);

        void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
        void releaseResources() override;
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& block) override;
        void setNextReadPosition (juce::int64 position) override;
        juce::int64 getNextReadPosition() const override;
        juce::int64 getTotalLength() const override;
        bool isLooping() const override;

        std::unique_ptr<juce::AudioFormatReaderSource> file;
        mutable juce::SpinLock positionLock;
    };

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;
    void startSilentDevice();

    // How soon after the audio thread has reached the end position the message
    // thread stops the transport: within a block or two of a device.
    static constexpr int endCheckIntervalMs = 10;

    juce::AudioFormatManager formatManager;
    std::unique_ptr<FileThenSilence> readerSource;
    juce::AudioTransportSource transport;
    MediaInfo mediaInfo;
    double startPosition = 0.0;
    std::atomic<double> endPosition { 0.0 };
    std::atomic<bool> fileOpen { false };
    std::atomic<double> fileLength { 0.0 }; // seconds
    std::atomic<bool> endReached { false };
    std::atomic<double> endReachedAt { 0.0 };
    std::atomic<double> preparedRate { 44100.0 }; // the last rate the transport was prepared for
    std::atomic<bool> deviceAbsent { false };
    SilentAudioDevice silentDevice { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPlayer)
};
