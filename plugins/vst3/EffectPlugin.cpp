/*
 * Wraps one catalogue effect as a VST3 plug-in whose single object is component, audio processor
 * and edit controller at once. The constructor builds two instances of the named effect: effect is
 * driven only inside process, while descriptor answers parameter tables and value texts and
 * mirrors controllerValues. A loaded state flows through readState into controllerValues and
 * descriptor, then crosses to the audio thread through pendingStateValues and the pendingState
 * flag, which applyParameterChanges consumes at the start of each process call. Audio arrives
 * either as 64-bit buffers processed in place or as 32-bit buffers converted through a double
 * scratch that setActive sizes, so process renders nothing until setActive has run.
 */
#include "plugins/vst3/EffectPlugin.h"

#include "plugins/dsp/EffectCatalogue.h"
#include "plugins/dsp/ScopedNoDenormals.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Steinberg;

namespace
{
    constexpr uint32 stateMagic = 0x58465156;    // "VQFX"
    // readState rejects any stream whose version differs from this value, so a change to the
    // stored layout must come with a new value here.
    constexpr int32 stateVersion = 1;

    // Widens 8-bit text into a String128, copying at most 127 characters so the terminator always
    // fits at index 127 or earlier; the unsigned char cast turns bytes above 127 into code units
    // 128 to 255 instead of negative values.
    void copyText (Vst::String128 destination, const char* text)
    {
        size_t i = 0;

        for (; text[i] != 0 && i < 127; ++i)
            destination[i] = (Vst::TChar) (unsigned char) text[i];

        destination[i] = 0;
    }

    // True only when the stream reports success and delivered exactly size bytes, so a truncated
    // state counts as a failed read.
    bool readBytes (IBStream* stream, void* destination, int32 size)
    {
        int32 read = 0;
        return stream->read (destination, size, &read) == kResultOk && read == size;
    }

    // IBStream::write takes a non-const pointer, hence the const_cast; as with reading, a short
    // write counts as failure.
    bool writeBytes (IBStream* stream, const void* source, int32 size)
    {
        int32 written = 0;
        return stream->write (const_cast<void*> (source), size, &written) == kResultOk && written == size;
    }

    // The channels of a bus that carry audio: the leading non-null pointers, at most two.
    template <typename Sample>
    int countChannels (Sample** pointers, int32 numChannels)
    {
        int count = 0;

        // A null pointer array counts zero channels. Pointers {a, b, c, d} count 2, and {a, null,
        // c} count 1.
        if (pointers != nullptr)
            while (count < std::min (numChannels, (int32) 2) && pointers[count] != nullptr)
                ++count;

        return count;
    }
}

// Both instances come from the catalogue under the same name, so descriptor's parameter table
// matches effect's; controllerValues starts from descriptor's initial values, and slots past its
// parameter count stay zero.
EffectPlugin::EffectPlugin (std::string_view name)
    : effect (effects::EffectCatalogue::create (name)),
      descriptor (effects::EffectCatalogue::create (name))
{
    for (int i = 0; i < descriptor->getNumParameters(); ++i)
        controllerValues[(size_t) i] = descriptor->getParameter (i);
}

EffectPlugin::~EffectPlugin()
{
    // Drops the reference taken in setComponentHandler.
    if (componentHandler != nullptr)
        componentHandler->release();
}

//==============================================================================
tresult PLUGIN_API EffectPlugin::queryInterface (const TUID iid, void** object)
{
    if (object == nullptr)
        return kInvalidArgument;

    void* found = nullptr;

    // Every interface resolves to this one object. FUnknown and IPluginBase are reached through
    // the IComponent base, since both bases inherit them and the cast must pick one path. On
    // success a reference is added for the caller; on failure *object is null.
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid)
        || FUnknownPrivate::iidEqual (iid, IPluginBase::iid)
        || FUnknownPrivate::iidEqual (iid, Vst::IComponent::iid))
        found = static_cast<Vst::IComponent*> (this);
    else if (FUnknownPrivate::iidEqual (iid, Vst::IAudioProcessor::iid))
        found = static_cast<Vst::IAudioProcessor*> (this);
    else if (FUnknownPrivate::iidEqual (iid, Vst::IEditController::iid))
        found = static_cast<Vst::IEditController*> (this);

    *object = found;

    if (found == nullptr)
        return kNoInterface;

    addRef();
    return kResultOk;
}

uint32 PLUGIN_API EffectPlugin::addRef()
{
    // The count starts at one in the member initialiser, so the creator holds the first reference.
    return ++referenceCount;
}

uint32 PLUGIN_API EffectPlugin::release()
{
    // The remaining count comes from the atomic decrement itself, so only one caller can see zero
    // and delete.
    auto remaining = --referenceCount;

    if (remaining == 0)
        delete this;

    return remaining;
}

tresult PLUGIN_API EffectPlugin::initialize (FUnknown*)
{
    // Nothing to set up here: the constructor builds both effect instances and setActive prepares
    // the audio side.
    return kResultOk;
}

tresult PLUGIN_API EffectPlugin::terminate()
{
    return kResultOk;
}

//==============================================================================
tresult PLUGIN_API EffectPlugin::getControllerClassId (TUID)
{
    return kNotImplemented;    // the component is its own controller
}

tresult PLUGIN_API EffectPlugin::setIoMode (Vst::IoMode)
{
    return kResultOk;
}

int32 PLUGIN_API EffectPlugin::getBusCount (Vst::MediaType type, Vst::BusDirection)
{
    // One audio bus in each direction and no event buses.
    return type == Vst::kAudio ? 1 : 0;
}

tresult PLUGIN_API EffectPlugin::getBusInfo (Vst::MediaType type, Vst::BusDirection direction, int32 index, Vst::BusInfo& bus)
{
    if (type != Vst::kAudio || index != 0)
        return kInvalidArgument;

    bus.mediaType = Vst::kAudio;
    bus.direction = direction;
    bus.channelCount = 2;
    copyText (bus.name, direction == Vst::kInput ? "Input" : "Output");
    bus.busType = Vst::kMain;
    bus.flags = Vst::BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PLUGIN_API EffectPlugin::getRoutingInfo (Vst::RoutingInfo&, Vst::RoutingInfo&)
{
    return kNotImplemented;
}

tresult PLUGIN_API EffectPlugin::activateBus (Vst::MediaType type, Vst::BusDirection, int32 index, TBool)
{
    // Any activation state is accepted for the single audio bus; process works with whatever
    // buffers the host passes.
    return type == Vst::kAudio && index == 0 ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API EffectPlugin::setActive (TBool state)
{
    // Prepares only on the inactive-to-active transition, using the last setupProcessing values
    // with a floor of one sample per block and 44100 Hz when no positive rate was set.
    // floatScratch holds two channels of blockSize doubles: a 512-sample block gives 1024 doubles,
    // and processFloats takes its chunk size from this. Clearing wasPlaying makes the first
    // playing block realign the oscillators.
    if (state != 0 && ! active)
    {
        auto blockSize = std::max ((int) processSetup.maxSamplesPerBlock, 1);
        effect->prepare (processSetup.sampleRate > 0.0 ? processSetup.sampleRate : 44100.0, blockSize);
        floatScratch.assign ((size_t) blockSize * 2, 0.0);
        wasPlaying = false;
    }

    active = state != 0;
    return kResultOk;
}

// Reads magic, version and count, then count doubles. A wrong magic or version, or a count outside
// 0..maxParameters, fails before values is touched. values starts as a copy of controllerValues,
// so parameters a shorter state lacks keep their current values; entries beyond the effect's
// parameter count are read and discarded. A failure partway leaves values partly filled, so
// callers copy it only on kResultOk.
tresult EffectPlugin::readState (IBStream* state, std::array<double, effects::Effect::maxParameters>& values) const
{
    if (state == nullptr)
        return kInvalidArgument;

    uint32 magic = 0;
    int32 version = 0, count = 0;

    if (! readBytes (state, &magic, sizeof (magic)) || magic != stateMagic
        || ! readBytes (state, &version, sizeof (version)) || version != stateVersion
        || ! readBytes (state, &count, sizeof (count)) || count < 0 || count > effects::Effect::maxParameters)
        return kResultFalse;

    values = controllerValues;

    for (int32 i = 0; i < count; ++i)
    {
        double value = 0.0;

        if (! readBytes (state, &value, sizeof (value)))
            return kResultFalse;

        if (i < descriptor->getNumParameters())
            values[(size_t) i] = toStoredValue ((Vst::ParamID) i, value);
    }

    return kResultOk;
}

tresult PLUGIN_API EffectPlugin::setState (IBStream* state)
{
    std::array<double, effects::Effect::maxParameters> values;
    // Runs on the message thread. Every slot of pendingStateValues is stored before the release
    // store of pendingState, so the acquire exchange in applyParameterChanges sees all of them.
    auto result = readState (state, values);

    if (result != kResultOk)
        return result;

    controllerValues = values;

    for (size_t i = 0; i < values.size(); ++i)
    {
        descriptor->setParameter ((int) i, values[i]);
        pendingStateValues[i].store (values[i], std::memory_order_relaxed);
    }

    pendingState.store (true, std::memory_order_release);
    return kResultOk;
}

tresult PLUGIN_API EffectPlugin::getState (IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;

    // Writes the layout readState expects: magic, version, count and one double per parameter, all
    // in this machine's byte order.
    auto count = (int32) descriptor->getNumParameters();

    if (! writeBytes (state, &stateMagic, sizeof (stateMagic))
        || ! writeBytes (state, &stateVersion, sizeof (stateVersion))
        || ! writeBytes (state, &count, sizeof (count)))
        return kResultFalse;

    for (int32 i = 0; i < count; ++i)
        if (! writeBytes (state, &controllerValues[(size_t) i], sizeof (double)))
            return kResultFalse;

    return kResultOk;
}

//==============================================================================
tresult PLUGIN_API EffectPlugin::setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numInputs,
                                                     Vst::SpeakerArrangement* outputs, int32 numOutputs)
{
    // Only one stereo input with one stereo output is accepted; any other request gets
    // kResultFalse and the plug-in stays stereo.
    if (numInputs == 1 && numOutputs == 1 && inputs != nullptr && outputs != nullptr
        && inputs[0] == Vst::SpeakerArr::kStereo && outputs[0] == Vst::SpeakerArr::kStereo)
        return kResultTrue;

    return kResultFalse;
}

tresult PLUGIN_API EffectPlugin::getBusArrangement (Vst::BusDirection, int32 index, Vst::SpeakerArrangement& arrangement)
{
    if (index != 0)
        return kInvalidArgument;

    arrangement = Vst::SpeakerArr::kStereo;
    return kResultOk;
}

tresult PLUGIN_API EffectPlugin::canProcessSampleSize (int32 symbolicSampleSize)
{
    // Both sizes are supported; process chooses the path from each block's symbolicSampleSize.
    return symbolicSampleSize == Vst::kSample32 || symbolicSampleSize == Vst::kSample64 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API EffectPlugin::getLatencySamples()
{
    return 0;
}

tresult PLUGIN_API EffectPlugin::setupProcessing (Vst::ProcessSetup& setup)
{
    if (setup.symbolicSampleSize != Vst::kSample32 && setup.symbolicSampleSize != Vst::kSample64)
        return kResultFalse;

    // Stored only; the effect is prepared with these values at the next setActive (true).
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API EffectPlugin::setProcessing (TBool)
{
    return kResultOk;
}

uint32 PLUGIN_API EffectPlugin::getTailSamples()
{
    // Reads descriptor, whose parameters follow the controller side. A tail of 2.5 seconds at
    // 48000 Hz reports 120000 samples; zero or less reports kNoTail.
    auto seconds = descriptor->getTailSeconds();
    return seconds > 0.0 ? (uint32) (seconds * (processSetup.sampleRate > 0.0 ? processSetup.sampleRate : 44100.0))
                         : Vst::kNoTail;
}

void EffectPlugin::applyParameterChanges (Vst::IParameterChanges* changes)
{
    // A pending state is applied first, so host changes queued in the same block override it.
    if (pendingState.exchange (false, std::memory_order_acquire))
        for (int i = 0; i < effect->getNumParameters(); ++i)
            effect->setParameter (i, pendingStateValues[(size_t) i].load (std::memory_order_relaxed));

    if (changes == nullptr)
        return;

    for (int32 i = 0, n = changes->getParameterCount(); i < n; ++i)
    {
        auto* queue = changes->getParameterData (i);

        if (queue == nullptr || queue->getPointCount() <= 0)
            continue;

        // The point's sample offset is read but not used.
        int32 offset = 0;
        Vst::ParamValue value = 0.0;

        // The effects take parameters per block: the last point wins.
        if (queue->getPoint (queue->getPointCount() - 1, offset, value) == kResultOk)
            effect->setParameter ((int) queue->getParameterId(), value);
    }
}

// A host that plays a timeline may run its plug-ins all the time, stopped or
// playing, so the effects' slow oscillators would stand wherever that left them
// and two renders of one stretch would differ. When the transport starts or jumps
// they are set to where the timeline stands; while it plays on they run freely.
void EffectPlugin::followTimeline (const Vst::ProcessContext* context, int numSamples)
{
    auto playing = context != nullptr && (context->state & Vst::ProcessContext::kPlaying) != 0;

    // A block at 48000 with 512 samples sets expectedPosition to 48512; a next block starting
    // there runs freely, while one starting at 0 after a loop realigns.
    if (playing && (! wasPlaying || context->projectTimeSamples != expectedPosition))
        effect->alignToTimeline (context->projectTimeSamples);

    wasPlaying = playing;

    // expectedPosition only advances while playing; after a stop, the next start realigns through
    // wasPlaying anyway.
    if (playing)
        expectedPosition = context->projectTimeSamples + std::max (numSamples, 0);
}

tresult PLUGIN_API EffectPlugin::process (Vst::ProcessData& data)
{
    effects::ScopedNoDenormals noDenormals;

    // Parameter changes and a pending state are applied before the active check, so they reach the
    // effect even in blocks that produce no audio.
    applyParameterChanges (data.inputParameterChanges);

    if (! active || data.numSamples <= 0 || data.numOutputs < 1 || data.outputs == nullptr)
        return kResultOk;

    followTimeline (data.processContext, data.numSamples);

    // Without an input bus the effect runs on the output buffers as they stand.
    auto* inputs = data.numInputs > 0 ? data.inputs : nullptr;

    if (data.symbolicSampleSize == Vst::kSample64)
        processDoubles (inputs, data.outputs[0], data.numSamples);
    else
        processFloats (inputs, data.outputs[0], data.numSamples);

    // The output is never reported silent, since a tail can still sound after the input falls
    // quiet.
    data.outputs[0].silenceFlags = 0;
    return kResultOk;
}

void EffectPlugin::processDoubles (Vst::AudioBusBuffers* inputs, Vst::AudioBusBuffers& outputs, int numSamples)
{
    auto** out = outputs.channelBuffers64;
    auto numChannels = countChannels (out, outputs.numChannels);

    // Works in place on the host's output buffers: the input is copied across unless the host
    // passes the same buffer for both, and output channels without a matching input channel are
    // zeroed.
    if (inputs != nullptr)
    {
        auto** in = inputs->channelBuffers64;
        auto numInputChannels = countChannels (in, inputs->numChannels);

        for (int c = 0; c < numChannels; ++c)
        {
            if (c >= numInputChannels)
                std::fill (out[c], out[c] + numSamples, 0.0);
            else if (in[c] != out[c])
                std::copy (in[c], in[c] + numSamples, out[c]);
        }
    }

    effect->process (out, numChannels, numSamples);
}

void EffectPlugin::processFloats (Vst::AudioBusBuffers* inputs, Vst::AudioBusBuffers& outputs, int numSamples)
{
    auto** out = outputs.channelBuffers32;
    auto numChannels = countChannels (out, outputs.numChannels);
    auto** in = inputs != nullptr ? inputs->channelBuffers32 : nullptr;
    // Without an input bus the outputs serve as input, with all their channels counted.
    auto numInputChannels = inputs != nullptr ? countChannels (in, inputs->numChannels) : numChannels;

    if (in == nullptr)
        in = out;

    auto chunkSize = (int) (floatScratch.size() / 2);
    double* scratch[2] = { floatScratch.data(), floatScratch.data() + chunkSize };

    // Converts in chunks of the scratch length: with room for 512 samples per channel, a
    // 1200-sample block runs chunks of 512, 512 and 176. Channels beyond the input's count are fed
    // zeros. numChannels is at most two, matching the two scratch halves.
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        auto n = std::min (chunkSize, numSamples - start);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                scratch[c][i] = c < numInputChannels ? (double) in[c][start + i] : 0.0;

        effect->process (scratch, numChannels, n);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                out[c][start + i] = (float) scratch[c][i];
    }
}

//==============================================================================
bool EffectPlugin::isParameter (Vst::ParamID id) const noexcept
{
    // IDs are the effect's parameter indices, so any ID below the parameter count is valid.
    return id < (Vst::ParamID) descriptor->getNumParameters();
}

double EffectPlugin::toStoredValue (Vst::ParamID id, double value) const noexcept
{
    // value == value is false only for NaN, which maps to 0; others clamp to 0..1, and switches
    // snap at 0.5, so 0.49 gives 0 and 0.5 gives 1.
    auto clamped = value == value ? std::clamp (value, 0.0, 1.0) : 0.0;
    return descriptor->getParameterInfo ((int) id).isSwitch ? (clamped >= 0.5 ? 1.0 : 0.0) : clamped;
}

tresult PLUGIN_API EffectPlugin::setComponentState (IBStream* state)
{
    std::array<double, effects::Effect::maxParameters> values;
    auto result = readState (state, values);

    // Same parsing as setState but controller side only: nothing is handed to the audio thread.
    if (result == kResultOk)
    {
        controllerValues = values;

        for (size_t i = 0; i < values.size(); ++i)
            descriptor->setParameter ((int) i, values[i]);
    }

    return result;
}

int32 PLUGIN_API EffectPlugin::getParameterCount()
{
    return descriptor->getNumParameters();
}

tresult PLUGIN_API EffectPlugin::getParameterInfo (int32 index, Vst::ParameterInfo& info)
{
    if (index < 0 || ! isParameter ((Vst::ParamID) index))
        return kInvalidArgument;

    const auto& parameter = descriptor->getParameterInfo (index);
    info.id = (Vst::ParamID) index;
    copyText (info.title, parameter.name);
    copyText (info.shortTitle, parameter.name);
    copyText (info.units, parameter.units);
    // A step count of 1 gives switches two states; the default is passed as already normalised.
    info.stepCount = parameter.isSwitch ? 1 : 0;
    info.defaultNormalizedValue = parameter.defaultValue;
    info.unitId = Vst::kRootUnitId;
    info.flags = Vst::ParameterInfo::kCanAutomate;
    return kResultOk;
}

tresult PLUGIN_API EffectPlugin::getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text)
{
    if (! isParameter (id))
        return kInvalidArgument;

    const auto& parameter = descriptor->getParameterInfo ((int) id);
    char buffer[64];

    // Switches read "On" or "Off"; other parameters print descriptor's plain value with four
    // significant digits, so 1234.5678 prints as 1235, followed by a space and the units when
    // units are non-empty.
    if (parameter.isSwitch)
        std::snprintf (buffer, sizeof (buffer), "%s", toStoredValue (id, value) > 0.5 ? "On" : "Off");
    else
        std::snprintf (buffer, sizeof (buffer), "%.4g%s%s", descriptor->toPlainValue ((int) id, toStoredValue (id, value)),
                       parameter.units[0] != 0 ? " " : "", parameter.units);

    copyText (text, buffer);
    return kResultOk;
}

tresult PLUGIN_API EffectPlugin::getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value)
{
    if (! isParameter (id) || text == nullptr)
        return kInvalidArgument;

    // Accepts a normalised number; plain units are not parsed.
    char buffer[64];
    size_t i = 0;

    // Characters outside ASCII become '?', where strtod stops, and text past 63 characters is
    // dropped: "0.75abc" parses to 0.75, while text with no leading number returns kResultFalse.
    for (; text[i] != 0 && i < sizeof (buffer) - 1; ++i)
        buffer[i] = text[i] < 128 ? (char) text[i] : '?';

    buffer[i] = 0;
    char* end = nullptr;
    auto parsed = std::strtod (buffer, &end);

    if (end == buffer)
        return kResultFalse;

    value = toStoredValue (id, parsed);
    return kResultOk;
}

// A host that works in plain values (Ardour: its controls, automation and saved
// sessions) builds each control from normalizedParamToPlain (0) to
// normalizedParamToPlain (1) and hands every value back through
// plainParamToNormalized, so the two must be each other's inverse over a rising
// range. The effects' units cannot be that range: the compressor's threshold and
// the reverbs' damping fall as the value rises, and the delay time and the
// limiter's ceiling stay flat at their floor. So the plain value is the
// normalised value itself, as in the plug-ins JUCE builds; the units reach the
// host in the value texts (getParamStringByValue).
Vst::ParamValue PLUGIN_API EffectPlugin::normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue value)
{
    // IDs that are not parameters pass through unchanged.
    return isParameter (id) ? toStoredValue (id, value) : value;
}

Vst::ParamValue PLUGIN_API EffectPlugin::plainParamToNormalized (Vst::ParamID id, Vst::ParamValue plain)
{
    return isParameter (id) ? toStoredValue (id, plain) : plain;
}

Vst::ParamValue PLUGIN_API EffectPlugin::getParamNormalized (Vst::ParamID id)
{
    // Returns the controller's stored copy; unknown IDs read as 0.
    return isParameter (id) ? controllerValues[id] : 0.0;
}

tresult PLUGIN_API EffectPlugin::setParamNormalized (Vst::ParamID id, Vst::ParamValue value)
{
    if (! isParameter (id))
        return kInvalidArgument;

    // Updates only the controller side; the audio side learns of the change through the host's
    // parameter queues in process.
    controllerValues[id] = toStoredValue (id, value);
    descriptor->setParameter ((int) id, value);
    return kResultOk;
}

tresult PLUGIN_API EffectPlugin::setComponentHandler (Vst::IComponentHandler* handler)
{
    // Holds exactly one reference: setting the same handler again does not raise the count, and
    // the old handler is released before the new one is kept.
    if (handler == componentHandler)
        return kResultOk;

    if (componentHandler != nullptr)
        componentHandler->release();

    componentHandler = handler;

    if (componentHandler != nullptr)
        componentHandler->addRef();

    return kResultOk;
}

IPlugView* PLUGIN_API EffectPlugin::createView (FIDString)
{
    return nullptr;    // no editor: the program has no user interface for the effects
}
