#include "playback/AudioPlayer.h"
#include "playback/WavChunks.h"
#include "base/DebugLog.h"
#include "base/ThreadRules.h"

namespace
{
    // The silence after a file: long enough that no playback reaches its end, short
    // enough that the transport's sums in samples stay far from overflowing.
    constexpr double silenceAfterFileSeconds = 24.0 * 60.0 * 60.0;
}

AudioPlayer::FileThenSilence::FileThenSilence (std::unique_ptr<juce::AudioFormatReaderSource> fileToRead)
    : file (std::move (fileToRead))
{
}

void AudioPlayer::FileThenSilence::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    file->prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void AudioPlayer::FileThenSilence::releaseResources()
{
    file->releaseResources();
}

void AudioPlayer::FileThenSilence::setNextReadPosition (juce::int64 position)
{
    const juce::SpinLock::ScopedLockType hold (positionLock);
    file->setNextReadPosition (position);
}

juce::int64 AudioPlayer::FileThenSilence::getNextReadPosition() const
{
    const juce::SpinLock::ScopedLockType hold (positionLock);
    return file->getNextReadPosition();
}

bool AudioPlayer::FileThenSilence::isLooping() const
{
    return false;
}

void AudioPlayer::FileThenSilence::getNextAudioBlock (const juce::AudioSourceChannelInfo& block)
{
    // Past its end the reader reads silence.
    const juce::SpinLock::ScopedLockType hold (positionLock);
    file->getNextAudioBlock (block);
}

juce::int64 AudioPlayer::FileThenSilence::getTotalLength() const
{
    auto* reader = file->getAudioFormatReader();
    return file->getTotalLength() + (juce::int64) (silenceAfterFileSeconds * reader->sampleRate);
}

//==============================================================================
AudioPlayer::AudioPlayer()
{
    formatManager.registerBasicFormats();
    transport.addChangeListener (this);
}

AudioPlayer::~AudioPlayer()
{
    // The silent device pulls from this player: it goes first.
    silentDevice.stop();
    stopTimer();
    transport.removeChangeListener (this);
    transport.setSource (nullptr);
}

void AudioPlayer::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Whoever prepares the player pulls its sound from now on: the silent device waits
    // (with no device present, the caller is the offline render).
    silentDevice.stop();
    preparedRate = sampleRate;
    transport.prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void AudioPlayer::releaseResources()
{
    transport.releaseResources();

    // Without a device nobody else prepares the player again: the silent device does.
    if (deviceAbsent.load())
        startSilentDevice();
}

void AudioPlayer::setAudioDevicePresent (bool present)
{
    VQ_ASSERT_MESSAGE_THREAD;

    deviceAbsent = ! present;

    if (present)
        silentDevice.stop();
    else
        startSilentDevice();
}

void AudioPlayer::startSilentDevice()
{
    auto rate = preparedRate.load();
    transport.prepareToPlay (SilentAudioDevice::blockSize, rate);
    silentDevice.start (rate);
}

void AudioPlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& block)
{
    if (! fileOpen.load())
    {
        block.clearActiveBufferRegion();
        return;
    }

    if (endReached.load())
    {
        // Until the message thread has stopped the transport, keep its callback going
        // (its stop waits for one) but let nothing past the end be heard.
        transport.getNextAudioBlock (block);
        block.clearActiveBufferRegion();
        return;
    }

    auto position = transport.getCurrentPosition();

    // The end position, and in any case the end of the file: the transport itself never
    // sees the file end.
    if (transport.isPlaying() && position > juce::jmin (endPosition.load(), fileLength.load()) && ! transport.isLooping())
    {
        endReachedAt = position;
        endReached = true;
        return;
    }

    transport.getNextAudioBlock (block);
}

void AudioPlayer::timerCallback()
{
    if (endReached.load())
    {
        transport.stop();
        transport.setPosition (endReachedAt.load());
        endReached = false;
    }

    if (! transport.isPlaying())
        stopTimer();
}

std::unique_ptr<juce::AudioFormatReader> AudioPlayer::createRecordingReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return {};

    // A pipe (a camera file still arriving) has no length to check chunks against and
    // can be read only once: JUCE's readers take it as it comes.
    if (stream->getTotalLength() <= 0)
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::move (stream)));

    auto layout = WavChunks::read (file);

    if (! layout.isWave())
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));

    if (layout.getProblem().isNotEmpty())
        debugLog ("%s: %s", file.getFullPathName().toRawUTF8(), layout.getProblem().toRawUTF8());

    // JUCE's reader takes every chunk size at its word: a damaged trailing chunk would
    // have it allocate (and read into) as much as the size says.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::SubregionStream (stream.release(), 0, layout.getSafeLength(), true), true));

    if (reader == nullptr)
        return {};

    auto bytesPerFrame = (juce::int64) (reader->numChannels * reader->bitsPerSample / 8);
    const auto* data = layout.find ("data");
    auto framesHeld = data != nullptr && bytesPerFrame > 0 ? data->held / bytesPerFrame : (juce::int64) 0;
    reader->lengthInSamples = juce::jlimit ((juce::int64) 0, reader->lengthInSamples, framesHeld);
    return reader;
}

bool AudioPlayer::open (const juce::File& file, std::string* errorMessage)
{
    auto reader = createRecordingReader (file);

    if (reader == nullptr)
    {
        if (errorMessage != nullptr)
            *errorMessage = juce::translate ("Error opening audio file.").toStdString();

        return false;
    }

    auto sampleRate = reader->sampleRate;
    auto bitsPerSample = (int) reader->bitsPerSample;
    auto numChannels = (int) reader->numChannels;
    auto length = sampleRate > 0.0 ? (double) reader->lengthInSamples / sampleRate : 0.0;
    auto source = std::make_unique<FileThenSilence> (std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true));

    transport.setSource (source.get(), 0, nullptr, sampleRate, 2);
    readerSource = std::move (source);
    fileLength = length;
    endReached = false;
    fileOpen = true;

    endPosition = getDuration();
    mediaInfo = {};
    mediaInfo.file = file;
    mediaInfo.kind = MediaKind::audio;
    mediaInfo.duration = endPosition.load();
    mediaInfo.widthOrBitDepth = bitsPerSample;
    mediaInfo.heightOrSampleRate = sampleRate;
    mediaInfo.sampleRate = sampleRate;
    mediaInfo.bitsPerSample = bitsPerSample;
    mediaInfo.numChannels = numChannels;
    return true;
}

void AudioPlayer::close()
{
    if (transport.isPlaying())
        transport.stop();

    stopTimer();
    fileOpen = false;
    endReached = false;
    transport.setSource (nullptr, 0, nullptr, 0, 2);
    readerSource.reset();
    fileLength = 0.0;
}

bool AudioPlayer::canOpen (const juce::File& file)
{
    return formatManager.findFormatForFileExtension (file.getFileExtension()) != nullptr;
}

MediaInfo AudioPlayer::getMediaInfo()  { return mediaInfo; }
int AudioPlayer::getMediaKind()        { return MediaKind::audio; }
bool AudioPlayer::isPlaying()          { return transport.isPlaying(); }
void AudioPlayer::playAtSpeed (int)    {}

void AudioPlayer::play()
{
    transport.start();

    // Watches for the end position from the message thread while the transport plays.
    if (transport.isPlaying())
        startTimer (endCheckIntervalMs);
}

void AudioPlayer::stop()
{
    transport.stop();
}

void AudioPlayer::setStartPosition (double seconds)
{
    if (seconds > endPosition.load())
        return;

    startPosition = seconds;

    if (seconds > transport.getCurrentPosition())
        setPosition (seconds);
}

double AudioPlayer::getStartPosition() { return startPosition; }

void AudioPlayer::setEndPosition (double seconds)
{
    if (seconds < startPosition)
        return;

    endPosition = seconds;

    if (transport.getCurrentPosition() > seconds)
        setPosition (seconds);
}

double AudioPlayer::getEndPosition()          { return endPosition.load(); }
double AudioPlayer::getPosition()             { return transport.getCurrentPosition(); }
void AudioPlayer::setPosition (double seconds) { transport.setPosition (seconds); }
double AudioPlayer::getDuration()             { return fileLength.load(); }
void AudioPlayer::setVolume (float gain)      { transport.setGain (gain); }
float AudioPlayer::getVolume()                { return transport.getGain(); }

void AudioPlayer::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendSynchronousChangeMessage();
}
