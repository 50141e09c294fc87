/*
 * Hosts sixteen VST3 plug-ins, found by name in one folder, together with an in-process stereo
 * stage, and runs them as one stereo effects chain. The constructor only gathers plug-in
 * descriptions. The first successful prepare() creates every instance, and until then the category
 * switches, presets and process() do nothing. Each block goes through the stereo stage as floats.
 * As doubles it then goes through either the three-band mastering graph or a silent run of its
 * compressors, then through the limiter, delay and reverbs, and is copied back. The limiter is
 * shared by MASTERING and STEREO.
 */
#include "editing/EffectsChain.h"
#include "base/ThreadRules.h"

#include "base/DebugLog.h"
#include "base/ResourcePaths.h"
#include "plugins/dsp/AnalogDelay.h"
#include "plugins/dsp/Compressor.h"
#include "plugins/dsp/HallReverb.h"
#include "plugins/dsp/Isolator.h"
#include "plugins/dsp/Limiter.h"
#include "plugins/dsp/Mixer.h"
#include "plugins/dsp/PlateReverb.h"
#include "plugins/dsp/RoomReverb.h"

namespace
{
    // Rows of the reverb tables; setPreset() uses row preset - 1 for presets 1 to 5.
    constexpr int numReverbPresets = 5;

    // The REVERB presets, one row per preset (1 to 5), in the units shown; setPreset()
    // turns them into normalised values with the formula of each column.
    //                                           p0    p1     p2 x/10  p3 x/10  p4 x/10  p5
    constexpr float analogDelayRows[numReverbPresets][6] = { { 1.0f, 0.068f, 0.68f,  0.0f,  6.2f,  1.0f },
                                                             { 1.0f, 0.072f, 0.81f,  0.0f,  3.67f, 1.0f },
                                                             { 1.0f, 0.1f,   3.87f,  0.0f,  4.0f,  1.0f },
                                                             { 1.0f, 0.163f, 0.0f,   0.0f,  2.0f,  0.0f },
                                                             { 1.0f, 0.146f, 6.0f,   3.07f, 2.5f,  1.0f } };

    //                                    p0   p1 (x-0.2)/9.8  p2 x/50  p3 x/10  p4 x/10
    constexpr float roomRows[numReverbPresets][5] = { { 1.0f, 0.0f,  2.0f,  5.47f, 1.61f },
                                                      { 1.0f, 3.27f, 27.89f, 5.0f, 7.39f },
                                                      { 0.0f, 0.0f,  0.0f,  0.0f,  0.0f },
                                                      { 0.0f, 0.0f,  0.0f,  0.0f,  0.0f },
                                                      { 0.0f, 0.0f,  0.0f,  0.0f,  0.0f } };

    //                                    p0   p1 x/10  p2 (x-10.5)/80  p3 x/10  p4 x/10
    constexpr float hallRows[numReverbPresets][5] = { { 0.0f, 0.0f,  0.0f,  0.0f,  0.0f },
                                                      { 0.0f, 0.0f,  0.0f,  0.0f,  0.0f },
                                                      { 1.0f, 1.54f, 47.3f, 4.14f, 5.0f },
                                                      { 1.0f, 0.88f, 90.5f, 6.99f, 6.5f },
                                                      { 1.0f, 1.88f, 90.5f, 8.0f,  6.0f } };

    //                                     p0   p1 x/10  p2 (x-10.5)/89.5  p3 x/10  p4 x/10
    constexpr float plateRows[numReverbPresets][5] = { { 0.0f, 0.0f,  0.0f,   0.0f,  0.0f },
                                                       { 1.0f, 0.0f,  21.33f, 5.0f,  3.0f },
                                                       { 1.0f, 0.68f, 41.56f, 1.48f, 7.5f },
                                                       { 1.0f, 1.21f, 75.46f, 5.73f, 4.3f },
                                                       { 1.0f, 1.5f,  100.0f, 8.32f, 5.0f } };

    // The MASTERING presets 6 to 8, sent as they stand.
    struct MasteringPreset
    {
        // splitA goes to isolators 3 and 4, splitB to isolators 1 and 2, and compression to the
        // amount of all three compressors. innerMixers go to mixers 1 and 2, outerMixers to mixers
        // 3 and 4.
        float splitA, splitB, compression;
        float innerMixers[4], outerMixers[4];    // parameters 1 to 4
    };

    // Indexed by preset - 6, so preset 6 is the first row.
    constexpr MasteringPreset masteringPresets[3] =
    {
        { 0.03f, 0.373f, 0.325f, { 0.5f, 0.5f, 0.5f, 0.5f },  { 0.5f, 0.25f, 0.5f, 0.5f } },   // "Maximize"
        { 0.03f, 0.373f, 0.65f,  { 0.5f, 0.5f, 0.5f, 0.5f },  { 0.88f, 0.5f, 0.5f, 0.5f } },   // "Ultra Maximize"
        { 0.06f, 0.45f,  0.325f, { 0.33f, 0.5f, 0.5f, 0.5f }, { 0.5f, 0.18f, 0.5f, 0.5f } },   // "Clear & Power"
    };

    // The STEREO presets 9 and 10: the stereo stage's parameters 0 to 3.
    constexpr float stereoPresets[2][4] =
    {
        { 1.0f, 1.0f, 0.5012f, 0.6f },   // "Wide"
        { 1.0f, 0.0f, 0.5012f, 1.0f },   // "Mono"
    };
}

//==============================================================================
void EffectsChain::StereoStage::setParameter (int index, float value) noexcept
{
    // Both switches are kept as 0 or 1 with a threshold of 0.5. Each value is a separate relaxed
    // atomic, since process() reads each one on its own. An unknown index is ignored.
    switch (index)
    {
        case enabled:  enabledValue.store (value >= 0.5f ? 1 : 0, std::memory_order_relaxed); break;
        case wideMode: wideModeValue.store (value >= 0.5f ? 1 : 0, std::memory_order_relaxed); break;
        case gain:     gainValue.store (value, std::memory_order_relaxed); break;
        case amount:   amountValue.store (value, std::memory_order_relaxed); break;
        default: break;
    }
}

float EffectsChain::StereoStage::getParameter (int index) const noexcept
{
    switch (index)
    {
        // A switch reads back as exactly 0 or 1, whatever value was set.
        case enabled:  return enabledValue.load (std::memory_order_relaxed) != 0 ? 1.0f : 0.0f;
        case wideMode: return wideModeValue.load (std::memory_order_relaxed) != 0 ? 1.0f : 0.0f;
        case gain:     return gainValue.load (std::memory_order_relaxed);
        case amount:   return amountValue.load (std::memory_order_relaxed);
        default: return 0.0f;
    }
}

// Runs in place on float stereo blocks only. A disabled stage or a buffer without exactly two
// channels is left as it is.
void EffectsChain::StereoStage::process (juce::AudioBuffer<float>& buffer) const noexcept
{
    if (enabledValue.load (std::memory_order_relaxed) == 0 || buffer.getNumChannels() != 2)
        return;

    // One reading of the values for the whole block.
    auto wide = wideModeValue.load (std::memory_order_relaxed) != 0;
    auto g = gainValue.load (std::memory_order_relaxed);
    auto k = amountValue.load (std::memory_order_relaxed);
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    auto n = buffer.getNumSamples();

    if (wide)
    {
        for (int i = 0; i < n; ++i)
        {
            auto a = left[i] * g;
            auto b = right[i] * g;
            // Each side gets k times the difference of the two sides added to it. With l = 1, r =
            // 0, g = 1 and k = 0.6, this gives left 1.6 and right -0.6.
            left[i] = (a - b) * k + a;
            right[i] = (b - a) * k + b;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            auto l = left[i], r = right[i];
            // Each side gets k times the other side mixed in. With k = 1, both sides become g * (l
            // + r), the same signal.
            left[i] = g * l + g * r * k;
            right[i] = g * l * k + g * r;
        }
    }
}

//==============================================================================
EffectsChain::EffectsChain()
    : EffectsChain (juce::File (getPluginsPath()))
{
}

EffectsChain::EffectsChain (const juce::File& pluginFolder)
{
    VQ_ASSERT_MESSAGE_THREAD;

    // The folder is searched non-recursively. One file may hold several plug-in types, each moved
    // into descriptions.
    juce::VST3PluginFormat format;
    juce::FileSearchPath searchPath (pluginFolder.getFullPathName());

    for (const auto& file : format.searchPathsForPlugins (searchPath, false, false))
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, file);

        while (! found.isEmpty())
            descriptions.add (found.removeAndReturn (0));
    }

    for (auto* description : descriptions)
        debugLog ("Name: %s, UID: %d", description->name.toRawUTF8(), description->uniqueId);
}

EffectsChain::~EffectsChain() = default;

std::array<std::unique_ptr<juce::AudioPluginInstance>*, EffectsChain::numSlots> EffectsChain::slots() noexcept
{
    return { &isolator1, &isolator2, &isolator3, &isolator4,
             &compressor1, &compressor2, &compressor3,
             &mixer1, &mixer2, &mixer3, &mixer4,
             &limiter, &analogDelay, &room, &hall, &plate };
}

juce::AudioPluginInstance* EffectsChain::getInstance (Slot slot) const noexcept
{
    auto& self = const_cast<EffectsChain&> (*this);
    // slots() is not const, so the const_cast reaches it. Out-of-range slots give null, and so
    // does every slot before prepare() has created the instances.
    return slot >= 0 && slot < numSlots ? self.slots()[(size_t) slot]->get() : nullptr;
}

// Returns an instance of the first description whose name matches, or null. The creation error
// text is dropped.
std::unique_ptr<juce::AudioPluginInstance> EffectsChain::createPlugin (const juce::String& name) const
{
    for (auto* description : descriptions)
    {
        if (description->name != name)    // exact and case-sensitive
            continue;

        juce::VST3PluginFormat format;
        juce::String error;
        // The rate and block size here come before prepare(), which calls prepareToPlay with the
        // real ones.
        auto instance = format.createInstanceFromDescription (*description, 44100.0, 512, error);

        // Double precision, because the chain hands every plug-in an AudioBuffer<double>.
        if (instance != nullptr)
            instance->setProcessingPrecision (juce::AudioProcessor::doublePrecision);

        return instance;
    }

    return {};
}

// A null instance or an out-of-range index does nothing. The value is a JUCE normalised parameter
// value.
void EffectsChain::setParameter (juce::AudioPluginInstance* instance, int index, float value)
{
    if (instance == nullptr)
        return;

    auto& parameters = instance->getParameters();

    if (juce::isPositiveAndBelow (index, parameters.size()))
        parameters.getUnchecked (index)->setValue (value);
}

// Reads 0 for a null instance or an unknown index, so a missing plug-in counts as switched off.
float EffectsChain::getParameter (const juce::AudioPluginInstance* instance, int index)
{
    if (instance == nullptr)
        return 0.0f;

    auto& parameters = instance->getParameters();
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters.getUnchecked (index)->getValue() : 0.0f;
}

//==============================================================================
void EffectsChain::prepare (int samplesPerBlockExpected, double sampleRate)
{
    // Instances are created on the first prepare() only. When any name cannot be made, initialised
    // stays false and a later prepare() tries again, replacing whatever was created.
    if (! initialised)
    {
        static const char* const names[numSlots] = { "Isolator", "Isolator", "Isolator", "Isolator",
                                                     "Compressor", "Compressor", "Compressor",
                                                     "Mixer", "Mixer", "Mixer", "Mixer",
                                                     "limiter", "Analog_Delay", "Room", "Hall", "Plate" };
        // The names table lines up with slots(): names[i] creates the instance at slot i.
        auto all = slots();

        isolator1 = createPlugin (names[0]);

        if (isolator1 == nullptr)
            return;

        for (size_t i = 1; i < all.size(); ++i)
            *all[i] = createPlugin (names[i]);

        for (auto* slot : all)
            if (*slot == nullptr)
                return;

        initialised = true;
        // Every category starts switched off.
        switchCategory (EffectCategory::reverb, false);
        switchCategory (EffectCategory::mastering, false);
        switchCategory (EffectCategory::stereo, false);
    }

    // A negative block size is treated as 0.
    auto blockSize = juce::jmax (0, samplesPerBlockExpected);

    for (auto* slot : slots())
        (*slot)->prepareToPlay (sampleRate, blockSize);

    // Two channels each, matching the stereo pairs that process() accepts.
    bufferA.setSize (2, blockSize);
    bufferB.setSize (2, blockSize);
    bufferC.setSize (2, blockSize);
    bufferD.setSize (2, blockSize);
    workBuffer.setSize (2, blockSize);

    // JUCE's VST3 host builds its channel tables on an instance's first block; one
    // empty block here keeps that allocation out of the audio thread.
    juce::AudioBuffer<double> empty (2, 0);
    juce::MidiBuffer noMidi;

    for (auto* slot : slots())
        (*slot)->processBlock (empty, noMidi);
}

void EffectsChain::release()
{
    if (! initialised)
        return;

    // Only after initialisation, since before it the slots may hold null.
    for (auto* slot : slots())
        (*slot)->releaseResources();

    bufferA.setSize (2, 0);
    bufferB.setSize (2, 0);
    bufferC.setSize (2, 0);
    bufferD.setSize (2, 0);
}

//==============================================================================
void EffectsChain::setCategoryEnabled (int category, bool on)
{
    // The public entry checks the thread. prepare() calls switchCategory() directly.
    VQ_ASSERT_MESSAGE_THREAD;
    switchCategory (category, on);
}

void EffectsChain::switchCategory (int category, bool on)
{
    // Does nothing until the instances exist.
    if (! initialised)
        return;

    auto v = on ? 1.0f : 0.0f;

    switch (category)
    {
        case EffectCategory::reverb:
            setParameter (analogDelay.get(), effects::AnalogDelay::enabled, v);
            setParameter (room.get(), effects::RoomReverb::enabled, v);
            setParameter (hall.get(), effects::HallReverb::enabled, v);
            setParameter (plate.get(), effects::PlateReverb::enabled, v);
            break;

        case EffectCategory::mastering:
            setParameter (compressor1.get(), effects::Compressor::enabled, v);
            setParameter (compressor2.get(), effects::Compressor::enabled, v);
            setParameter (compressor3.get(), effects::Compressor::enabled, v);

            // The limiter is shared with STEREO: it stays on while that is on.
            if (on || stereo.getParameter (StereoStage::enabled) == 0.0f)
                setParameter (limiter.get(), effects::Limiter::enabled, v);

            break;

        case EffectCategory::stereo:
            stereo.setParameter (StereoStage::enabled, v);

            // ...and with MASTERING, whose flag is compressor1's switch.
            if (on || getParameter (compressor1.get(), effects::Compressor::enabled) == 0.0f)
                setParameter (limiter.get(), effects::Limiter::enabled, v);

            break;

        default:
            break;
    }
}

// Switches the limiter on with fixed normalised settings. The mastering and stereo presets both
// call this.
void EffectsChain::applyLimiterSettings()
{
    setParameter (limiter.get(), effects::Limiter::enabled, 1.0f);
    setParameter (limiter.get(), effects::Limiter::attack, 0.015f);
    setParameter (limiter.get(), effects::Limiter::ceiling, 0.9f);
    setParameter (limiter.get(), effects::Limiter::release, 0.63f);
}

// Presets 1 to 5 set the delay and reverbs, 6 to 8 the mastering graph, and 9 and 10 the stereo
// stage. Any other number is logged and ignored.
void EffectsChain::setPreset (int preset)
{
    VQ_ASSERT_MESSAGE_THREAD;

    if (! initialised)
        return;

    debugLog ("Setting preset %d", preset);

    if (preset < 1 || preset > 10)
        return;

    if (preset <= 5)
    {
        auto row = (size_t) (preset - 1);
        const auto* d = analogDelayRows[row];
        // Column 0 of each table is written straight to that plug-in's switch, so a preset
        // switches off every plug-in whose row has 0 there. Preset 1, for example, leaves only the
        // delay and the room on.
        setParameter (analogDelay.get(), effects::AnalogDelay::enabled, d[0]);
        setParameter (analogDelay.get(), effects::AnalogDelay::time, d[1]);
        setParameter (analogDelay.get(), effects::AnalogDelay::echoLevel, d[2] / 10.0f);
        setParameter (analogDelay.get(), effects::AnalogDelay::feedback, d[3] / 10.0f);
        setParameter (analogDelay.get(), effects::AnalogDelay::tone, d[4] / 10.0f);
        setParameter (analogDelay.get(), effects::AnalogDelay::tape, d[5]);

        const auto* r = roomRows[row];
        setParameter (room.get(), effects::RoomReverb::enabled, r[0]);
        // For preset 2 this gives (3.27 - 0.2) / 9.8 ≈ 0.313. Hall decay for preset 3 is (47.3 -
        // 10.5) / 80 = 0.46.
        setParameter (room.get(), effects::RoomReverb::decay, (r[1] - 0.2f) / 9.8f);
        setParameter (room.get(), effects::RoomReverb::size, r[2] / 50.0f);
        setParameter (room.get(), effects::RoomReverb::damping, r[3] / 10.0f);
        setParameter (room.get(), effects::RoomReverb::wetLevel, r[4] / 10.0f);

        const auto* h = hallRows[row];
        setParameter (hall.get(), effects::HallReverb::enabled, h[0]);
        setParameter (hall.get(), effects::HallReverb::preDelay, h[1] / 10.0f);
        setParameter (hall.get(), effects::HallReverb::decay, (h[2] - 10.5f) / 80.0f);
        setParameter (hall.get(), effects::HallReverb::size, h[3] / 10.0f);
        setParameter (hall.get(), effects::HallReverb::wetLevel, h[4] / 10.0f);

        const auto* p = plateRows[row];
        setParameter (plate.get(), effects::PlateReverb::enabled, p[0]);
        setParameter (plate.get(), effects::PlateReverb::preDelay, p[1] / 10.0f);
        setParameter (plate.get(), effects::PlateReverb::decay, (p[2] - 10.5f) / 89.5f);
        setParameter (plate.get(), effects::PlateReverb::damping, p[3] / 10.0f);
        setParameter (plate.get(), effects::PlateReverb::wetLevel, p[4] / 10.0f);
        return;
    }

    if (preset <= 8)
    {
        const auto& m = masteringPresets[preset - 6];
        // compressor1's switch is the MASTERING flag that process() and isActive() read, so a
        // mastering preset turns MASTERING on.
        setParameter (compressor1.get(), effects::Compressor::enabled, 1.0f);
        setParameter (isolator3.get(), effects::Isolator::crossover, m.splitA);
        setParameter (isolator4.get(), effects::Isolator::crossover, m.splitA);
        setParameter (isolator1.get(), effects::Isolator::crossover, m.splitB);
        setParameter (isolator2.get(), effects::Isolator::crossover, m.splitB);

        for (auto* compressor : { compressor1.get(), compressor2.get(), compressor3.get() })
        {
            setParameter (compressor, effects::Compressor::enabled, 1.0f);
            setParameter (compressor, effects::Compressor::stereoLink, 1.0f);
            setParameter (compressor, effects::Compressor::amount, m.compression);
            setParameter (compressor, effects::Compressor::attack, 0.0f);
            setParameter (compressor, effects::Compressor::release, 0.5f);
        }

        // The mixers' parameters after the switch, from output to band polarity.
        for (int index = effects::Mixer::output; index <= effects::Mixer::bandPolarity; ++index)
        {
            auto inner = m.innerMixers[index - 1], outer = m.outerMixers[index - 1];
            setParameter (mixer1.get(), index, inner);
            setParameter (mixer2.get(), index, inner);
            setParameter (mixer3.get(), index, outer);
            setParameter (mixer4.get(), index, outer);
        }

        applyLimiterSettings();
        return;
    }

    // Preset 9 is row 0 and preset 10 is row 1.
    const auto* s = stereoPresets[preset - 9];

    // The row's switch value goes straight to the stage, bypassing switchCategory().
    // applyLimiterSettings() below then switches the limiter on.
    for (int index = 0; index < StereoStage::numParameters; ++index)
        stereo.setParameter (index, s[index]);

    applyLimiterSettings();
}

// True when STEREO or MASTERING is on, or when the limiter, delay or a reverb has its switch at
// exactly 1. The render uses this to decide whether an effect tail follows.
bool EffectsChain::isActive() const
{
    if (! initialised)
        return false;

    if (stereo.getParameter (StereoStage::enabled) > 0.0f
        || getParameter (compressor1.get(), effects::Compressor::enabled) > 0.0f)
        return true;

    // Every switchable plug-in has its switch at index 0.
    constexpr int switchIndex = effects::Limiter::enabled;
    static_assert (effects::AnalogDelay::enabled == switchIndex && effects::RoomReverb::enabled == switchIndex
                   && effects::HallReverb::enabled == switchIndex && effects::PlateReverb::enabled == switchIndex);

    // Switches are compared with 1 exactly. switchCategory() and the preset tables only write 0 or
    // 1.
    for (auto* instance : { limiter.get(), analogDelay.get(), room.get(), hall.get(), plate.get() })
        if (getParameter (instance, switchIndex) == 1.0f)
            return true;

    return false;
}

//==============================================================================
void EffectsChain::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Before initialisation the buffer passes through untouched.
    if (! initialised)
        return;

    auto n = buffer.getNumSamples();
    // The stereo stage runs on the float buffer before the shape check. It checks for two channels
    // itself.
    stereo.process (buffer);

    // Every plug-in takes a stereo pair, and the band graph reads both channels of
    // the work buffer: a block of another shape (never given by the program, whose
    // device and render buffer have two channels) passes the plug-ins by.
    if (buffer.getNumChannels() != 2)
        return;

    // Converts the float block into the double work buffer that the plug-ins process.
    workBuffer.makeCopyOf (buffer, true);

    // The MASTERING flag is read once per block.
    if (getParameter (compressor1.get(), effects::Compressor::enabled) > 0.0f)
        runBandGraph (n, midiMessages);
    else
        runCompressorsOnSilence (n, midiMessages);

    // These run on every block, on or off (off, they pass the block through as it
    // is). JUCE's VST3 host hands a plug-in only the latest value of a switch when
    // it processes, so one left out while off would take off-then-on for plain on,
    // skip its restart from silence and bring the old tail back.
    for (auto* instance : { limiter.get(), analogDelay.get(), room.get(), hall.get(), plate.get() })
        instance->processBlock (workBuffer, midiMessages);

    // Converts the result back into the caller's float buffer. This is skipped while the work
    // buffer carries JUCE's cleared flag.
    if (! workBuffer.hasBeenCleared())
        buffer.makeCopyOf (workBuffer, true);
}

void EffectsChain::runBandGraph (int n, juce::MidiBuffer& midiMessages)
{
    auto channels = juce::jmax (1, workBuffer.getNumChannels());

    // Each side is split twice: the first split's channel 1 is the bass band, the
    // second split of its channel 0 gives the middle band (channel 1) and the top
    // band (channel 0).
    bufferC.setSize (channels, n, false, false, true);
    bufferC.copyFrom (0, 0, workBuffer, 0, 0, n);
    isolator3->processBlock (bufferC, midiMessages);

    bufferD.setSize (channels, n, false, false, true);
    bufferD.copyFrom (0, 0, workBuffer, 1, 0, n);
    isolator4->processBlock (bufferD, midiMessages);

    // bufferA takes bufferC's upper part (channel 0) for the second split. bufferB below does the
    // same for the right side from bufferD.
    bufferA.setSize (bufferC.getNumChannels(), bufferC.getNumSamples(), false, false, true);
    bufferA.copyFrom (0, 0, bufferC, 0, 0, n);
    isolator1->processBlock (bufferA, midiMessages);

    bufferB.setSize (bufferD.getNumChannels(), bufferD.getNumSamples(), false, false, true);
    bufferB.copyFrom (0, 0, bufferD, 0, 0, n);
    isolator2->processBlock (bufferB, midiMessages);

    // Each band is compressed as a left/right pair, then the mixers rebuild left in
    // bufferA channel 0 and right in bufferB channel 0. The pairs only refer to the
    // scratch buffers' channel memory.
    auto runOnPair = [n, &midiMessages] (juce::AudioPluginInstance& instance, double* first, double* second)
    {
        double* pair[] = { first, second };
        juce::AudioBuffer<double> view (pair, 2, n);
        instance.processBlock (view, midiMessages);
    };

    // Bass bands (C1, D1), middle bands (A1, B1) and top bands (A0, B0), each compressed as a
    // left/right pair.
    runOnPair (*compressor1, bufferC.getWritePointer (1), bufferD.getWritePointer (1));
    runOnPair (*compressor2, bufferA.getWritePointer (1), bufferB.getWritePointer (1));
    runOnPair (*compressor3, bufferA.getWritePointer (0), bufferB.getWritePointer (0));
    // mixer1 and mixer3 fold the top, middle and bass bands into left in bufferA channel 0. mixer2
    // and mixer4 build right in bufferB channel 0.
    runOnPair (*mixer1, bufferA.getWritePointer (0), bufferA.getWritePointer (1));
    runOnPair (*mixer3, bufferA.getWritePointer (0), bufferC.getWritePointer (1));
    runOnPair (*mixer2, bufferB.getWritePointer (0), bufferB.getWritePointer (1));
    runOnPair (*mixer4, bufferB.getWritePointer (0), bufferD.getWritePointer (1));

    // A zero-length block copies nothing back.
    if (n > 0)
    {
        workBuffer.copyFrom (0, 0, bufferA, 0, 0, n);
        workBuffer.copyFrom (1, 0, bufferB, 0, 0, n);
    }
}

void EffectsChain::runCompressorsOnSilence (int n, juce::MidiBuffer& midiMessages)
{
    // While MASTERING is off the compressors still see every block's switch values,
    // so switching it on again starts them from rest; a silent pair nobody listens
    // to stands in for the bands. One switched on since process() read the switch
    // compresses silence for a block.
    bufferC.setSize (2, n, false, false, true);
    double* pair[] = { bufferC.getWritePointer (0), bufferC.getWritePointer (1) };
    juce::AudioBuffer<double> silence (pair, 2, n);

    for (auto* compressor : { compressor1.get(), compressor2.get(), compressor3.get() })
    {
        // Cleared again before each compressor, since the previous one wrote its output into the
        // same pair.
        juce::FloatVectorOperations::clear (pair[0], n);
        juce::FloatVectorOperations::clear (pair[1], n);
        compressor->processBlock (silence, midiMessages);
    }
}
