/*
 * Picks the audio device types offered: JACK alone when its scan lists devices, otherwise ALSA's
 * type and then JACK's, when they could be made.
 */
#include "playback/OutputDevices.h"
#include "base/DebugLog.h"

void OutputDevices::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

    if (jack != nullptr)
    {
        jack->scanForDevices();

        // No device names after the scan counts as no server; the type is then kept for the end of
        // the list.
        if (! jack->getDeviceNames().isEmpty())
        {
            debugLog ("audio: a JACK server runs; playing through JACK");
            types.add (jack.release());
            return;
        }
    }

    if (auto* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
        types.add (alsa);

    if (jack != nullptr)
        types.add (jack.release());
}
