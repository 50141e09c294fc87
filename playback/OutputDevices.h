// Which kinds of audio device the program offers: JACK while a JACK server runs,
// ALSA otherwise.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/**
    The program's audio device manager. A desktop that runs a JACK server routes its
    sound through JACK, and there Vorniq plays through JACK alone: ALSA's devices are
    not even looked at (its card probe would reach past the server). Without a JACK
    server, ALSA's devices are offered as usual. Message thread.
*/
class OutputDevices : public juce::AudioDeviceManager
{
public:
    /** The JACK type when a JACK server answers; otherwise ALSA's, then JACK's. */
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};
