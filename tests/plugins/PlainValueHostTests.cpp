// The built VST3 module as a host that works in plain values sees it (Ardour does:
// its controls, automation lanes and saved sessions hold plain values). Such a host
// builds each control from normalizedParamToPlain (0) to normalizedParamToPlain (1)
// and hands every value it sets back through plainParamToNormalized. JUCE's host
// works in normalised values only and never asks for either conversion, so these
// tests load the module with dlopen and talk to the plug-ins' interfaces directly.
#include <gtest/gtest.h>

#include "plugins/dsp/EffectCatalogue.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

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
                return;
            }
        }

        ~Instance()
        {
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
    };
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
    for (auto name : effects::EffectCatalogue::names)
    {
        Instance instance { std::string (name) };
        ASSERT_NE (instance.controller, nullptr) << name;

        for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info;
            ASSERT_EQ (instance.controller->getParameterInfo (i, info), kResultOk);
            SCOPED_TRACE (std::string (name) + " / " + toText (info.title));

            auto lower = instance.controller->normalizedParamToPlain (info.id, 0.0);
            auto upper = instance.controller->normalizedParamToPlain (info.id, 1.0);
            auto normal = instance.controller->normalizedParamToPlain (info.id, info.defaultNormalizedValue);
            EXPECT_LT (lower, upper);
            EXPECT_GE (normal, lower);
            EXPECT_LE (normal, upper);

            // Strictly rising in between (a switch may stay put within a step), so no
            // two values share one plain value.
            auto previous = lower;
            auto fallsAt = -1.0;

            for (int step = 1; step <= 64 && fallsAt < 0.0; ++step)
            {
                auto plain = instance.controller->normalizedParamToPlain (info.id, step / 64.0);

                if (info.stepCount == 0 ? plain <= previous : plain < previous)
                    fallsAt = step / 64.0;

                previous = plain;
            }

            EXPECT_LT (fallsAt, 0.0) << "the plain value stops rising at " << fallsAt;
        }
    }
}

TEST (PlainValueHost, APlainValueComesBackAsTheNormalisedValueItCameFrom)
{
    // The host shows and stores plain values and sends each one back through
    // plainParamToNormalized: the round trip must land where it started, or every
    // value the host sets (a control, an automation point, a reloaded session) is
    // another value in the plug-in.
    const double values[] = { 0.0, 0.1, 0.25, 0.3, 0.5, 0.65, 0.9, 1.0 };

    for (auto name : effects::EffectCatalogue::names)
    {
        Instance instance { std::string (name) };
        ASSERT_NE (instance.controller, nullptr) << name;

        for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info;
            ASSERT_EQ (instance.controller->getParameterInfo (i, info), kResultOk);
            SCOPED_TRACE (std::string (name) + " / " + toText (info.title));

            for (auto value : values)
            {
                auto plain = instance.controller->normalizedParamToPlain (info.id, value);
                auto back = instance.controller->plainParamToNormalized (info.id, plain);
                auto expected = info.stepCount == 1 ? (value >= 0.5 ? 1.0 : 0.0) : value;
                EXPECT_NEAR (back, expected, 1.0e-12) << "from " << value << " via plain " << plain;

                // What the host then hands the controller is what the controller holds.
                ASSERT_EQ (instance.controller->setParamNormalized (info.id, back), kResultOk);
                EXPECT_NEAR (instance.controller->getParamNormalized (info.id), expected, 1.0e-12);
            }
        }
    }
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
