// The built VST3 module driven as hosts other than JUCE's drive it, through the
// plug-ins' interfaces directly (the module loaded with dlopen):
// - a host that works in plain values (Ardour: its controls, automation lanes and
//   saved sessions hold plain values) builds each control from
//   normalizedParamToPlain (0) to normalizedParamToPlain (1) and hands every value
//   it sets back through plainParamToNormalized; JUCE's host works in normalised
//   values only and never asks for either conversion;
// - a host that plays a timeline (Ardour again) runs its plug-ins all the time,
//   stopped or playing, and tells them where the timeline stands; a render of one
//   stretch of the timeline must sound the same however long they ran before.
#include <gtest/gtest.h>

#include "plugins/dsp/EffectCatalogue.h"
#include "plugins/dsp/ScopedNoDenormals.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
    const std::string modulePath = VORNIQ_PLUGIN_MODULE;

    std::string toText (const Vst::String128 text)
    {
        std::string result;

        for (int i = 0; i < 128 && text[i] != 0; ++i)
            result += (char) text[i];

        return result;
    }

    /** The module, loaded once for the whole program as a host loads it. */
    struct Module
    {
        Module()
        {
            handle = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
                return;

            using Entry = bool (*) (void*);
            using GetFactory = IPluginFactory* (*)();
            auto entry = (Entry) dlsym (handle, "ModuleEntry");
            auto getFactory = (GetFactory) dlsym (handle, "GetPluginFactory");

            if (entry != nullptr && getFactory != nullptr && entry (handle))
                factory = getFactory();
        }

        ~Module()
        {
            if (handle == nullptr)
                return;

            using Exit = bool (*)();

            if (auto exit = (Exit) dlsym (handle, "ModuleExit"))
                exit();

            dlclose (handle);
        }

        void* handle = nullptr;
        IPluginFactory* factory = nullptr;
    };

    Module& module()
    {
        static Module loaded;
        return loaded;
    }

    /** One plug-in, initialised as a host initialises it; its controller is the
        component itself. */
    struct Instance
    {
        explicit Instance (const std::string& name)
        {
            auto* factory = module().factory;

            if (factory == nullptr)
                return;

            for (int32 i = 0; i < factory->countClasses(); ++i)
            {
                PClassInfo info;

                if (factory->getClassInfo (i, &info) != kResultOk || name != info.name)
                    continue;

                void* object = nullptr;

                if (factory->createInstance (info.cid, Vst::IComponent::iid, &object) != kResultOk)
                    return;

                component = static_cast<Vst::IComponent*> (object);
                component->initialize (nullptr);
                component->queryInterface (Vst::IEditController::iid, (void**) &controller);
                component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);
                return;
            }
        }

        ~Instance()
        {
            if (processor != nullptr)
                processor->release();

            if (controller != nullptr)
                controller->release();

            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }
        }

        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
    };

    // Runs check on each parameter of every effect, the two named in a failure's trace.
    void forEveryParameter (const std::function<void (Vst::IEditController&, const Vst::ParameterInfo&)>& check)
    {
        for (auto name : effects::EffectCatalogue::names)
        {
            Instance instance { std::string (name) };
            ASSERT_NE (instance.controller, nullptr) << name;

            for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info;
                ASSERT_EQ (instance.controller->getParameterInfo (i, info), kResultOk);
                SCOPED_TRACE (std::string (name) + " / " + toText (info.title));
                check (*instance.controller, info);
            }
        }
    }
}

TEST (PlainValueHost, TheModuleLoadsAndOffersTheEightEffects)
{
    ASSERT_NE (module().factory, nullptr) << modulePath << ": " << dlerror();
    EXPECT_EQ (module().factory->countClasses(), (int32) effects::EffectCatalogue::names.size());

    for (auto name : effects::EffectCatalogue::names)
    {
        Instance instance { std::string (name) };
        EXPECT_NE (instance.controller, nullptr) << name;
    }
}

TEST (PlainValueHost, EveryControlRisesFromItsLowerToItsUpperEnd)
{
    // A control whose plain range falls (a threshold going down as the value goes
    // up) or is flat at one end cannot be set at all through a host that checks a
    // value against [lower, upper].
    forEveryParameter ([] (Vst::IEditController& controller, const Vst::ParameterInfo& info)
    {
        auto lower = controller.normalizedParamToPlain (info.id, 0.0);
        auto upper = controller.normalizedParamToPlain (info.id, 1.0);
        auto normal = controller.normalizedParamToPlain (info.id, info.defaultNormalizedValue);
        EXPECT_LT (lower, upper);
        EXPECT_GE (normal, lower);
        EXPECT_LE (normal, upper);

        // Strictly rising in between (a switch may stay put within a step), so no
        // two values share one plain value.
        auto previous = lower;
        auto fallsAt = -1.0;

        for (int step = 1; step <= 64 && fallsAt < 0.0; ++step)
        {
            auto plain = controller.normalizedParamToPlain (info.id, step / 64.0);

            if (info.stepCount == 0 ? plain <= previous : plain < previous)
                fallsAt = step / 64.0;

            previous = plain;
        }

        EXPECT_LT (fallsAt, 0.0) << "the plain value stops rising at " << fallsAt;
    });
}

TEST (PlainValueHost, APlainValueComesBackAsTheNormalisedValueItCameFrom)
{
    // The host shows and stores plain values and sends each one back through
    // plainParamToNormalized: the round trip must land where it started, or every
    // value the host sets (a control, an automation point, a reloaded session) is
    // another value in the plug-in.
    const double values[] = { 0.0, 0.1, 0.25, 0.3, 0.5, 0.65, 0.9, 1.0 };

    forEveryParameter ([&values] (Vst::IEditController& controller, const Vst::ParameterInfo& info)
    {
        for (auto value : values)
        {
            auto plain = controller.normalizedParamToPlain (info.id, value);
            auto back = controller.plainParamToNormalized (info.id, plain);
            auto expected = info.stepCount == 1 ? (value >= 0.5 ? 1.0 : 0.0) : value;
            EXPECT_NEAR (back, expected, 1.0e-12) << "from " << value << " via plain " << plain;

            // What the host then hands the controller is what the controller holds.
            ASSERT_EQ (controller.setParamNormalized (info.id, back), kResultOk);
            EXPECT_NEAR (controller.getParamNormalized (info.id), expected, 1.0e-12);
        }
    });
}

TEST (PlainValueHost, TheValueTextsKeepTheEffectsUnits)
{
    // The units reach the host in the texts it shows beside each control.
    struct Case { const char* effect; int parameter; double value; const char* text; };
    const Case cases[] =
    {
        { "Compressor", 2, 0.5,  "-18" },
        { "Compressor", 3, 0.5,  "10 ms" },
        { "Room",       1, 0.5,  "1.65 s" },
        { "Hall",       1, 0.25, "25 ms" },
        { "Isolator",   1, 0.0,  "20 Hz" },
        { "Room",       0, 1.0,  "On" },
        { "Room",       0, 0.2,  "Off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.effect) + " / " + std::to_string (c.parameter));
        Instance instance { c.effect };
        ASSERT_NE (instance.controller, nullptr);

        Vst::String128 text {};
        auto plain = instance.controller->normalizedParamToPlain ((Vst::ParamID) c.parameter, c.value);
        ASSERT_EQ (instance.controller->getParamStringByValue ((Vst::ParamID) c.parameter,
                                                               instance.controller->plainParamToNormalized ((Vst::ParamID) c.parameter, plain),
                                                               text),
                   kResultOk);
        EXPECT_EQ (toText (text), c.text);
    }
}

namespace
{
    constexpr double timelineRate = 48000.0;
    constexpr int timelineBlock = 512;

    /** A host's transport: runs one plug-in in single precision, block by block,
        telling it where the timeline stands. */
    struct Transport
    {
        explicit Transport (Instance& plugin) : instance (plugin)
        {
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, timelineBlock, timelineRate };
            EXPECT_EQ (instance.processor->setupProcessing (setup), kResultOk);
            EXPECT_EQ (instance.component->setActive (true), kResultOk);
            instance.processor->setProcessing (true);
        }

        ~Transport()
        {
            instance.processor->setProcessing (false);
            instance.component->setActive (false);
        }

        /** One block of the input at a position; the output comes back in place. */
        void process (std::vector<float>& left, std::vector<float>& right, int64 position, bool playing)
        {
            Vst::ProcessContext context {};
            context.state = playing ? Vst::ProcessContext::kPlaying : 0;
            context.sampleRate = timelineRate;
            context.projectTimeSamples = position;

            float* channels[] = { left.data(), right.data() };
            Vst::AudioBusBuffers bus {};
            bus.numChannels = 2;
            bus.channelBuffers32 = channels;

            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = (int32) left.size();
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &bus;
            data.outputs = &bus;
            data.processContext = &context;
            EXPECT_EQ (instance.processor->process (data), kResultOk);
        }

        Instance& instance;
    };

    /** A click at the start of the stretch, then silence: the tail shows the
        modulation. */
    std::vector<float> stretchInput (int block, int channel)
    {
        std::vector<float> samples ((size_t) timelineBlock, 0.0f);

        if (block == 0)
            samples[0] = channel == 0 ? 0.9f : -0.6f;

        return samples;
    }

    constexpr int stretchBlocks = 40;    // about 0.4 s of tail

    /** What a render of the stretch from position start sounds like after the
        plug-in ran idleBlocks blocks stopped (silence in, transport at 0). */
    std::vector<float> renderStretch (const std::string& name, int idleBlocks, int64 start)
    {
        Instance instance { name };
        EXPECT_NE (instance.processor, nullptr) << name;

        if (instance.processor == nullptr)
            return {};

        Transport transport (instance);
        std::vector<float> left, right, sound;

        for (int b = 0; b < idleBlocks; ++b)
        {
            left.assign ((size_t) timelineBlock, 0.0f);
            right.assign ((size_t) timelineBlock, 0.0f);
            transport.process (left, right, 0, false);
        }

        for (int b = 0; b < stretchBlocks; ++b)
        {
            left = stretchInput (b, 0);
            right = stretchInput (b, 1);
            transport.process (left, right, start + (int64) b * timelineBlock, true);
            sound.insert (sound.end(), left.begin(), left.end());
            sound.insert (sound.end(), right.begin(), right.end());
        }

        return sound;
    }

    /** The same stretch through the DSP library, its oscillators placed at start. */
    std::vector<float> libraryStretch (const std::string& name, int64 start)
    {
        effects::ScopedNoDenormals noDenormals;    // as the plug-ins process
        auto effect = effects::EffectCatalogue::create (name);
        effect->prepare (timelineRate, timelineBlock);
        effect->alignToTimeline (start);
        std::vector<float> sound;

        for (int b = 0; b < stretchBlocks; ++b)
        {
            std::vector<double> left, right;

            for (auto x : stretchInput (b, 0))
                left.push_back (x);

            for (auto x : stretchInput (b, 1))
                right.push_back (x);

            double* channels[] = { left.data(), right.data() };
            effect->process (channels, 2, timelineBlock);

            for (auto x : left)
                sound.push_back ((float) x);

            for (auto x : right)
                sound.push_back ((float) x);
        }

        return sound;
    }

    int countDifferences (const std::vector<float>& a, const std::vector<float>& b)
    {
        if (a.size() != b.size())
            return -1;

        int differing = 0;

        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                ++differing;

        return differing;
    }
}

TEST (TimelineHost, AStretchSoundsTheSameHoweverLongThePluginRanBefore)
{
    // A host that plays a timeline keeps its plug-ins running while stopped. The
    // effects with slow oscillators (the modulated reverbs, the tape delay's wow
    // and flutter) must not carry the time they ran into a render: exported twice,
    // one stretch of a session must sound the same, and as the DSP library makes it.
    struct Case { const char* effect; int64 start; };
    const Case cases[] =
    {
        { "Hall", 0 },
        { "Plate", 0 },
        { "Analog_Delay", 0 },
        { "Hall", 96000 },          // a stretch further on: the oscillators stand
        { "Analog_Delay", 123457 }, // where the timeline does, not at their start
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.effect) + " from " + std::to_string (c.start));
        auto fresh = renderStretch (c.effect, 0, c.start);
        auto afterIdling = renderStretch (c.effect, 97, c.start);
        auto library = libraryStretch (c.effect, c.start);

        ASSERT_FALSE (fresh.empty());
        EXPECT_EQ (countDifferences (afterIdling, fresh), 0) << "samples differ after the plug-in ran stopped";
        EXPECT_EQ (countDifferences (fresh, library), 0) << "samples differ from the DSP library";
    }
}

TEST (TimelineHost, TheOscillatorsRunOnWhileTheTransportPlaysOn)
{
    // Only a start or a jump places them: a stretch played on from the one before
    // is the second half of one long render, not a new start.
    Instance instance { "Hall" };
    ASSERT_NE (instance.processor, nullptr);
    Transport transport (instance);
    std::vector<float> left, right;

    for (int b = 0; b < 2 * stretchBlocks; ++b)
    {
        left = stretchInput (b % stretchBlocks, 0);
        right = stretchInput (b % stretchBlocks, 1);
        transport.process (left, right, (int64) b * timelineBlock, true);
    }

    // The DSP library, run without a break over the same 80 blocks, ends alike.
    effects::ScopedNoDenormals noDenormals;
    auto effect = effects::EffectCatalogue::create ("Hall");
    effect->prepare (timelineRate, timelineBlock);
    std::vector<double> l, r;

    for (int b = 0; b < 2 * stretchBlocks; ++b)
    {
        l.assign ((size_t) timelineBlock, 0.0);
        r.assign ((size_t) timelineBlock, 0.0);
        auto inL = stretchInput (b % stretchBlocks, 0), inR = stretchInput (b % stretchBlocks, 1);

        for (int i = 0; i < timelineBlock; ++i)
        {
            l[(size_t) i] = inL[(size_t) i];
            r[(size_t) i] = inR[(size_t) i];
        }

        double* channels[] = { l.data(), r.data() };
        effect->process (channels, 2, timelineBlock);
    }

    int differing = 0;

    for (int i = 0; i < timelineBlock; ++i)
        differing += (left[(size_t) i] != (float) l[(size_t) i]) + (right[(size_t) i] != (float) r[(size_t) i]);

    EXPECT_EQ (differing, 0);
}
