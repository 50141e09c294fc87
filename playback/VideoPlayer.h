// The FFmpeg player for ".mov" video and ".m4a" audio. Its work is split by concern:
// opening (VideoPlayerOpen.cpp), decoding and the clock (VideoPlayerDecode.cpp), the
// audio source (VideoPlayerAudio.cpp), seeking, steps and output size
// (VideoPlayerSeek.cpp), the sound of an offline render from its exact first sample
// (VideoPlayerRender.cpp) and the stream-copy trim command (VideoPlayerTrim.cpp).
#pragma once

#include "playback/AudioFrameFactory.h"
#include "playback/FrameFactory.h"
#include "playback/FrameRing.h"
#include "playback/IMediaPlayer.h"
#include "playback/PictureTimes.h"
#include "playback/SilentAudioDevice.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

/**
    Plays a video file (or an ".m4a" file in audio-only mode) decoded ahead with FFmpeg.

    Threads and what guards what:
    - The message thread (or, for the thumbnail maker's private player, its own
      thread) opens, closes, seeks, steps and drives the transport; controlLock
      serialises these "decoder holders" with the display's resize thread.
    - The decode-ahead thread (at most one, started by the timer) and the short step
      thread decode into the queues. `busy` says who owns the decoder: taken (never
      waited for) and dropped under decoderLock; decoder state (FFmpeg contexts,
      startPts, lastPts, endOfFile, decoderDrained) is only touched with `busy` held,
      or by a holder once every worker is idle. An offline render decodes on its own
      thread the same way (decodeSoundForRender).
    - A holder raises abortRequested and waits on decoderIdle until `busy` is free and
      no worker runs, then until no consumer is inside the queues (consumersInside),
      then owns the decoder.
    - The display's render thread pops pictures (getNextVideoFrame) and the audio
      device thread pops sound (getNextAudioBlock); both count themselves in
      consumersInside and leave at once when abortRequested is raised, and neither
      waits for anything. The display also counts itself there (PictureUse) for as
      long as it uploads the picture it took, so a holder, close among them, never
      frees a picture under it.
    - Without an audio device the player's own silentDevice is its audio thread: it
      pulls getNextAudioBlock at the pace of the wall clock, from setAudioDevicePresent
      (false) on, except while a caller that prepared the player (the offline render)
      pulls instead.
    - Playback that ends on the render or audio thread only lowers `playing` and raises
      stopToAnnounce; the change message goes out from the message thread's timer, so
      those threads never post a message (a lock, and possibly an allocation).
    - The shown picture (currentFrame) holds a reference of its own; shownLock is held
      just long enough to swap it or to take a further reference, so a snapshot never
      copies a picture that went back to the pool meanwhile.
    - Positions, the clock and the flags are atomics.
    - A decoder error inside a worker stops playback and closes the media on the
      message thread.
*/
class VideoPlayer : public IMediaPlayer,
                    public juce::ChangeBroadcaster,
                    private juce::Timer,
                    public OfflineRenderSwitches,
                    private juce::AsyncUpdater
{
public:
    VideoPlayer();
    ~VideoPlayer() override;

    //==============================================================================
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

    void oneFrameIncrement() override;
    void oneFrameDecrement() override;

    void setVolume (float gain) override;
    float getVolume() override;

    bool setAudioOnly (bool shouldBeAudioOnly) override;
    bool setOfflineRendering (bool shouldRenderOffline) override;

    /** See IMediaPlayer: without a device the clock and the position run on the wall
        clock, also for a video without sound. Message thread. */
    void setAudioDevicePresent (bool present) override;

    //==============================================================================
    /** What the display and the timing code read of the open stream. */
    struct VideoInfo
    {
        int sourceWidth = 0, sourceHeight = 0;
        std::int64_t frameDurationUs = 0;
        int durationMs = 0;
    };

    /** The picture due now, for the display's render thread; valid until the next
        call, setOutputSize or close, and for as long as a PictureUse taken before the
        call lives. Render thread. */
    VideoFrame* getNextVideoFrame();

    /**
        Keeps the pictures that getNextVideoFrame hands out valid while it lives: close,
        seeks, steps and output-size changes wait until it ends (and until then the
        player frees nothing a picture needs). The display takes one around each
        render pass that takes and uploads a picture; it must not wait for anything
        that waits for the player meanwhile. Render thread.
    */
    class PictureUse
    {
    public:
        explicit PictureUse (VideoPlayer& playerToHold) : player (playerToHold) { ++player.consumersInside; }
        ~PictureUse() { --player.consumersInside; }

    private:
        VideoPlayer& player;

        JUCE_DECLARE_NON_COPYABLE (PictureUse)
    };

    /** Plays or pauses, sending a change message when that changes anything. Any thread. */
    void setPlaying (bool shouldPlay);

    /** Reconfigures the picture output; returns true when it did. Of several requests
        arriving together only the newest goes ahead. Message thread or the display's
        resize thread. */
    bool setOutputSize (int width, int height, double scale);

    /** A copy of the shown picture (decoding one when none is shown yet), at the
        output size; a null image when there is none. Owner's thread. */
    juce::Image getCurrentFrameImage();

    /** The shown picture (as getCurrentFrameImage) at the recording's own upright
        size: for pictures made without a display, such as thumbnails, whatever size
        an earlier recording of the same player had. Owner's thread. */
    juce::Image getSourceFrameImage();

    /** The pictures of the trim range. A picture lasts from its own time to the next
        one's; the range holds those from the one shown at the trim start up to, not
        including, the one shown at the trim end, so that 3 s at 29.97 pictures a
        second hold 90 pictures and the range lasts exactly size() pictures. */
    struct PictureRange
    {
        std::int64_t first = 0;     ///< index of the first picture (0 is the stream's first)
        std::int64_t end = 0;       ///< index of the picture after the last one
        std::int64_t total = 0;     ///< pictures in the stream
        int rateNum = 0, rateDen = 1; ///< pictures per second, exactly

        std::shared_ptr<const PictureTimes> times; ///< the pictures' own times, when the container has them

        std::int64_t size() const noexcept { return end - first; }

        /** The time of a picture, in seconds from the first picture: its own, or on
            the rate's grid when the container does not say. */
        double timeOf (std::int64_t index) const noexcept
        {
            if (times != nullptr)
                return times->secondsOf (index);

            return rateNum > 0 ? (double) index * rateDen / rateNum : 0.0;
        }

        /** How long the range's pictures are shown, in seconds. */
        double lengthInSeconds() const noexcept { return timeOf (end) - timeOf (first); }
    };

    /** The trim range as pictures; empty when nothing is open. Any thread while the
        trim range is not being changed. */
    PictureRange getTrimPictures() const;

    /** Cuts the trim range's pictures of the open file into outputPath by stream copy
        with the ffmpeg tool, the sound too (the trim form) or, when audioFile is an
        existing file, the sound from audioFile instead (the mux form), taken from
        soundStart seconds into it (a negative soundStart means the trim start: a
        sound file that covers the whole recording).

        The result shows exactly the range's pictures (getTrimPictures()), the first
        one at time 0, and its sound starts with the range and lasts as long as the
        pictures, or less when the sound given ends sooner. The arguments go to the
        tool as a list, never through a shell; afterwards the movie's edit lists are
        set to the range (the tool's own keep pictures past the end that the last
        ones need for decoding). Fails, with the reason, when the tool cannot be
        started or fails, or when the file it wrote does not hold the range's
        pictures (and the sound, when there is sound to take); outputPath may then
        hold a partial file, which the caller removes. Waits for the tool. Export
        thread, while the player is not playing. */
    juce::Result runTrimCommand (const juce::String& outputPath, const juce::File& audioFile, double soundStart = -1.0);

    /** The arguments runTrimCommand passes to the tool, in order. */
    juce::StringArray getTrimArguments (const juce::String& outputPath, const juce::File& audioFile,
                                        double soundStart = -1.0) const;

    /** The arguments of the mux form with the sound from soundPath, whether or not
        that file exists yet (so that they can be shown before the sound is rendered). */
    juce::StringArray getMuxArguments (const juce::String& outputPath, const juce::String& soundPath,
                                       double soundStart) const;

    /** The arguments that carry the recording's creation time and its timecode,
        moved to the picture at start seconds, into a cut. */
    juce::StringArray getCarriedMetadataArguments (double start) const;

    /** The tool's time text for a position (seconds from the first picture): counted
        from the start of the container, as the tool counts its input times, to the
        microsecond and never after the instant: 00:01:05.033366. */
    juce::String formatTrimTime (double seconds) const;

    bool isMediaOpen() const { return isOpen.load(); }
    int getOutputWidth() const { return outputWidth.load(); }
    int getOutputHeight() const { return outputHeight.load(); }
    double getDisplayScale() const { return displayScale.load(); }
    VideoInfo getVideoInfo() const;

    /** Duration of one picture in microseconds. */
    std::int64_t getFrameDurationUs() const { return frameDurationUs; }

    /** The frame rate as derived from the timing decoder. */
    int getFrameRateNumerator() const { return frameRateNum; }
    int getFrameRateDenominator() const { return frameRateDen; }

    /** The presentation time origin (microseconds of the first picture), or the
        smallest int64 when no picture has been decoded yet. */
    std::int64_t getStartPts() const { return startPts; }

    /** The audio clock in seconds on the audio stream's scale. */
    double getAudioClock() const { return audioClock.load(); }

    /** Entries waiting in the two queues. */
    int getNumQueuedPictures() const { return videoQueue.size(); }
    int getNumQueuedAudioChunks() const { return audioQueue.size(); }

    /** Whether the player pulls its own sound for want of a device (see
        setAudioDevicePresent). Any thread. */
    bool isPlayingSilently() const { return silentDevice.isRunning(); }

private:
    friend struct DecoderHold;

    //==============================================================================
    // Opening (VideoPlayerOpen.cpp)
    static int chooseSoundStream (const AVFormatContext* context);
    void readCarriedAlong();
    void openStream();
    void initStream();
    void closeVideo();
    void makeResampler();
    void prepareForDevice (int samplesPerBlockExpected, double sampleRate);
    void releaseForDevice();
    void startSilentDevice();
    [[noreturn]] static void throwError (int errorCode);

    // The picture upright (PictureTurn.cpp)
    void readDisplayMatrix();
    void makeScaler (int width, int height);
    void convertPicture (std::uint8_t* destination, int width, int height);

    // Decoding (VideoPlayerDecode.cpp)
    VideoFrame* decodeNextVideoFrame (bool convert, bool honourAbort);
    VideoFrame* receivePicture (bool convert);
    void decodeAudioPacket (AVPacket& packet);
    void receiveAudioFrames();
    bool addToQueue();
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void workerFailed (const char* where, const std::exception& error);
    void stopAtEnd();
    void announceStop();
    void emptyQueues();
    void pushPicture (VideoFrame* frame);
    void pushAudio (AudioFrame* chunk);
    bool tryTakeDecoder();
    void dropDecoder();
    void waitForWorkersToIdle();
    void workerEnded (std::atomic<int>& running);

    // The offline render's sound (VideoPlayerRender.cpp)
    void positionSoundForRender (double seconds);
    void decodeSoundForRender();
    double originSeconds() const;

    // Seeking (VideoPlayerSeek.cpp)
    bool releaseShownPicture();
    void moveTo (double seconds, bool evenWhenAlreadyThere);
    bool seekTo (std::int64_t targetUs);
    VideoFrame* decodePictureAt (std::int64_t targetUs);
    VideoFrame* decodePictureForSearch();
    VideoFrame* findPictureBefore (std::int64_t targetUs);
    VideoFrame* findLastFrame();
    VideoFrame* decodeFrameNear (std::int64_t timeUs);

    double audioSampleRate() const;
    double positioningStepSeconds() const;
    double snapToPictureGrid (double seconds) const;
    std::int64_t pictureIndexAt (double seconds) const;
    std::int64_t earliestTimeOfPictureAt (std::int64_t targetUs) const;
    std::int64_t earliestTimeOfPictureBefore (std::int64_t shownUs) const;
    std::int64_t toMicroseconds (std::int64_t streamTime) const;

    //==============================================================================
    // Container and decoders; touched only with `busy` held or by a decoder holder.
    AVFormatContext* formatContext = nullptr;
    int videoStreamIndex = -1, audioStreamIndex = -1;
    AVCodecContext* videoCodecContext = nullptr;
    AVCodecContext* audioCodecContext = nullptr;
    AVFrame* decodedFrame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    double resamplerRate = 0.0; // the device rate the resampler converts to
    bool videoPacketPending = false;
    std::mutex pictureProducerLock; // the decode-ahead and step threads: decode and queue as one
    std::int64_t convertFromUs = std::numeric_limits<std::int64_t>::min(); // earlier pictures stay unconverted

    // Picture output. Of several size requests arriving together only the newest
    // goes ahead (setOutputSize).
    std::atomic<int> outputWidth { 0 }, outputHeight { 0 };
    std::atomic<bool> resizeInProgress { false };
    std::atomic<std::int64_t> latestResizeRequest { 0 };
    std::atomic<double> displayScale { 0.0 };

    // Derived stream properties. The source size is the picture's upright one; the
    // decoder's pictures are stored turned by quarterTurns (clockwise) and mirrored,
    // which the converter's output undoes (see PictureTurn.cpp).
    int sourceWidth = 0, sourceHeight = 0;
    int storedWidth = 0, storedHeight = 0;
    int quarterTurns = 0;
    bool mirrored = false;
    std::vector<std::uint32_t> turnScratch; // the converted picture before its turn; with `busy` held
    std::int64_t durationUs = 0;
    std::int64_t frameDurationUs = 0;
    int pictureRateNum = 0, pictureRateDen = 1; // exact; frameDurationUs is this rounded down to microseconds
    std::int64_t pictureCount = 0;
    std::shared_ptr<const PictureTimes> pictureTimes; // null for sound, and for containers that do not say

    // What a cut carries along besides the picture and the sound heard.
    struct CarriedAlong
    {
        std::vector<int> otherSoundStreams;   // the sound tracks not played, in the file's order
        juce::String creationTime;            // the movie's, as the demuxer gives it
        juce::String startTimecode;           // of the first picture, "HH:MM:SS:FF" (";" drop-frame)
        int timecodeRateNum = 0, timecodeRateDen = 1;
    };

    CarriedAlong carried;
    std::int64_t containerStartUs = 0; // where the tool counts its input times from
    std::int64_t soundPacketUs = 0; // one packet of the sound: the positioning step of sound alone
    int frameRateNum = 0, frameRateDen = 0;
    std::string audioCodecName;
    std::string path;
    int streamTimeBaseNum = 1, streamTimeBaseDen = 1;
    std::atomic<std::int64_t> startPts { 0 }, lastPts { 0 };
    VideoInfo videoInfo;
    mutable std::mutex videoInfoLock;

    // Decoder state.
    bool endOfFile = false, decoderDrained = false;
    // endOfFile and decoderDrained as other threads may read them: the input has been
    // read to its end, and every picture (or, audio-only, every packet) is out.
    std::atomic<bool> endOfFileSeen { false }, streamExhausted { false };
    // The decoder's owner: `busy` is taken and dropped under decoderLock, and the
    // workers count themselves there, so a holder waits on decoderIdle until all let go.
    std::mutex decoderLock;
    std::condition_variable decoderIdle;
    std::atomic<bool> busy { false }, abortRequested { false }, stepPending { false };
    std::atomic<int> decodeThreadsRunning { 0 }, stepThreadsRunning { 0 };
    std::atomic<std::thread::id> decodeThreadId {};
    bool drainRequested = false;
    std::atomic<int> consumersInside { 0 };
    std::atomic<bool> failurePending { false };
    std::atomic<bool> stopToAnnounce { false };
    std::recursive_mutex controlLock;

    // Queues and pools.
    std::unique_ptr<FrameFactory> videoPool;
    std::unique_ptr<AudioFrameFactory> audioPool;
    // How many pictures and sound chunks the rings hold, and how full the decoding
    // lets them get. A worker's run ends short of the capacity, so that a seek or a
    // step can always push its picture; the timer starts the next run only once the
    // rings have drained below the refill levels, so that runs are not started for
    // every picture taken. A search for a picture stops when the sound it passes
    // would overflow the ring (a chunk is one audio packet).
    static constexpr int pictureRingCapacity = 256, soundRingCapacity = 512;
    static constexpr int pictureRunLimit = 248, soundRunLimit = 480;
    static constexpr int pictureRefillLevel = 128, soundRefillLevel = 256;
    static constexpr int soundLimitWhileSearching = 495;
    // A search for a picture that fills the sound ring drops the oldest sound down to
    // this: it lies furthest before the picture sought, where playback never goes.
    static constexpr int soundKeptWhenASearchFillsTheRing = soundRefillLevel;

    FrameRing<VideoFrame, pictureRingCapacity> videoQueue;
    FrameRing<AudioFrame, soundRingCapacity> audioQueue;
    std::atomic<VideoFrame*> currentFrame { nullptr };
    std::mutex shownLock; // held only to swap the shown picture or take a reference to it

    // Transport.
    std::atomic<bool> isOpen { false }, playing { false }, audioStarted { false }, audioOnly { false },
                      noAudioStream { false }, offlineRendering { false };
    std::atomic<int> speed { 1 };
    std::atomic<double> position { 0.0 }, startPosition { 0.0 }, endPosition { 0.0 };
    std::atomic<double> audioClock { 0.0 };
    std::atomic<double> deviceSampleRate { 44100.0 };
    std::atomic<int> deviceBlockSize { 1024 };
    std::atomic<float> volume { 1.0f };
    std::atomic<double> decoderSampleRate { 0.0 };
    // Silence due before the queued sound: an offline render that starts before the
    // sound stream does (written with the decoder held, taken by the audio thread).
    std::atomic<std::int64_t> silenceBeforeSound { 0 };
    std::atomic<bool> deviceAbsent { false };
    SilentAudioDevice silentDevice { *this };

    MediaInfo mediaInfo;

    // Statistics, printed through the debug log at close.
    struct Stopwatch
    {
        std::int64_t startedAt = 0;
        std::vector<double> durationsMs;

        void toggle (std::int64_t start = 0);
        void reset();
        double average() const;
        double minimum() const;
        double maximum() const;
    };

    Stopwatch decodeTiming, conversionTiming, framePathTiming;
    std::mutex framePathTimingLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoPlayer)
};
