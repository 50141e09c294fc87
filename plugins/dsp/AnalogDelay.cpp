/*
 * Implements a stereo tape echo. update() turns the normalised parameters into per-sample
 * coefficients, allocate() sizes each channel's delay line and oscillators for the sample rate,
 * and processEnabled() runs each channel through a gliding, modulated delay read, a tone low-pass
 * with an 80 Hz low cut, and a saturated feedback write. The two channel states are independent
 * except for the glide position delaySamples, which the last processed channel carries into the
 * next block.
 */
#include "plugins/dsp/AnalogDelay.h"

#include <algorithm>
#include <cmath>

namespace effects
{
    namespace
    {
        // The order must match the Parameter enum. Defaults are normalised: Time 0.25 is 250 ms,
        // and Tone 0.5 is 1000 * 20^0.5, about 4.47 kHz.
        const ParameterInfo analogDelayParameters[] =
        {
            { "Enabled",    "",   1.0,  true },
            { "Time",       "ms", 0.25, false },
            { "Echo level", "",   0.3,  false },
            { "Feedback",   "",   0.3,  false },
            { "Tone",       "Hz", 0.5,  false },
            { "Tape",       "",   1.0,  false },
        };

        constexpr double twoPi = 6.283185307179586;

        // The rates of each channel's wow and flutter.
        double wowHertz (size_t channel)      { return 0.55 + 0.07 * (double) channel; }
        double flutterHertz (size_t channel)  { return 6.3 - 0.4 * (double) channel; }

        double onePoleCoefficient (double hertz, double sampleRate)
        {
            return 1.0 - std::exp (-twoPi * hertz / sampleRate);
        }

        // tanh, close enough for saturation, without a library call.
        double softClip (double x)
        {
            // The rational part reaches exactly 1 at x = 3 (3 * 36 / 108), so the cut-off joins it
            // without a step.
            if (x > 3.0)  return 1.0;
            if (x < -3.0) return -1.0;
            auto x2 = x * x;
            return x * (27.0 + x2) / (27.0 + 9.0 * x2);
        }
    }

    AnalogDelay::AnalogDelay()
        : Effect (analogDelayParameters, numParameters)
    {
        // Snapping delaySamples to the target keeps the first block from gliding in from the
        // default 48 samples.
        update();
        delaySamples = targetDelaySamples;
    }

    double AnalogDelay::toPlainValue (int index, double v) const
    {
        switch (index)
        {
            case time:       return std::max (1.0, maximumTimeMilliseconds * v);
            case feedback:   return 0.95 * v;
            case tone:       return 1000.0 * std::pow (20.0, v);
            default:         return v;
        }
    }

    void AnalogDelay::allocate (int)
    {
        // This leaves two milliseconds beyond the longest Time, plus eight samples, for the
        // modulation and the interpolated read. At 48 kHz that is 48096 + 8 = 48104 samples.
        auto longest = (int) std::ceil ((maximumTimeMilliseconds + 2.0) * 0.001 * sampleRate) + 8;

        for (size_t c = 0; c < channelStates.size(); ++c)
        {
            auto& channel = channelStates[c];
            channel.line.setMaximumDelay (longest);
            channel.wow.setFrequency (sampleRate, wowHertz (c));
            channel.flutter.setFrequency (sampleRate, flutterHertz (c));
        }
    }

    void AnalogDelay::update()
    {
        targetDelaySamples = std::max (2.0, toPlainValue (time, getParameter (time)) * 0.001 * sampleRate);
        // This is the per-sample factor for a 50 ms time constant. At 48 kHz the gap to the target
        // shrinks by a factor of e every 2400 samples.
        glideCoefficient = std::exp (-1.0 / (0.05 * sampleRate));
        level = getParameter (echoLevel);
        feedbackGain = toPlainValue (feedback, getParameter (feedback));
        toneCoefficient = onePoleCoefficient (std::min (toPlainValue (tone, getParameter (tone)), 0.45 * sampleRate),
                                              sampleRate);
        lowCutCoefficient = onePoleCoefficient (80.0, sampleRate);
        tapeAmount = getParameter (tape);
        wowDepthSamples = 0.25e-3 * sampleRate * tapeAmount;
    }

    double AnalogDelay::getTailSeconds() const
    {
        // Each repeat is feedbackGain quieter: count the repeats down to -60 dB.
        auto seconds = targetDelaySamples / sampleRate;
        // Example: feedbackGain 0.285 gives log10 = -0.545, and 1 + 3 / 0.545 = 6.5 repeats, so a
        // 250 ms time rings for about 1.63 s. Below 0.001 only the single echo counts.
        auto repeats = feedbackGain > 0.001 ? 1.0 + 3.0 / -std::log10 (feedbackGain) : 1.0;
        return seconds * repeats;
    }

    void AnalogDelay::alignToTimeline (std::int64_t samplePosition) noexcept
    {
        auto seconds = (double) samplePosition / sampleRate;

        for (size_t c = 0; c < channelStates.size(); ++c)
        {
            auto& channel = channelStates[c];
            channel.wow.setPhase (1.7 * (double) c + twoPi * wowHertz (c) * seconds);
            channel.flutter.setPhase (0.9 + 2.1 * (double) c + twoPi * flutterHertz (c) * seconds);
        }
    }

    void AnalogDelay::reset()
    {
        for (size_t c = 0; c < channelStates.size(); ++c)
        {
            auto& channel = channelStates[c];
            channel.line.reset();
            channel.toneState = channel.lowCutState = 0.0;
        }

        alignToTimeline (0);

        delaySamples = targetDelaySamples;
    }

    void AnalogDelay::processEnabled (double* const* channels, int numChannels, int numSamples)
    {
        if (numChannels < 1)
            return;

        auto usedChannels = std::min (numChannels, (int) channelStates.size());
        // Four samples of margin below the line's capacity keep the cubic read inside it. Every
        // channel line was given the same size in allocate().
        auto longest = (double) channelStates[0].line.getMaximumDelay() - 4.0;
        auto startDelay = delaySamples;

        for (int c = 0; c < usedChannels; ++c)
        {
            auto& state = channelStates[(size_t) c];
            auto* samples = channels[c];
            // Each channel starts the block's glide from the same value, so the channels stay in
            // step. Only the last channel's end value is kept.
            auto d = startDelay;

            for (int i = 0; i < numSamples; ++i)
            {
                d = targetDelaySamples + (d - targetDelaySamples) * glideCoefficient;
                auto modulation = wowDepthSamples * (0.75 * state.wow.next() + 0.25 * state.flutter.next());
                auto readDelay = std::clamp (d + modulation, 2.0, longest);

                auto echo = state.line.readCubic (readDelay);
                // The tone low-pass comes first; subtracting its own 80 Hz low-pass then adds the
                // low cut. Both states persist, so every repeat is filtered again.
                state.toneState += toneCoefficient * (echo - state.toneState);
                state.lowCutState += lowCutCoefficient * (state.toneState - state.lowCutState);
                echo = state.toneState - state.lowCutState;

                auto dry = samples[i];
                auto record = dry + feedbackGain * echo;
                // This blends clean and saturated signal: Tape 0 leaves record unchanged, and Tape
                // 1 replaces it with softClip(record).
                record += tapeAmount * (softClip (record) - record);
                state.line.push (record);

                samples[i] = dry + level * echo;
            }

            state.wow.renormalise();
            state.flutter.renormalise();

            if (c == usedChannels - 1)
                delaySamples = d;
        }
    }
}
