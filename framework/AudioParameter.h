#pragma once

#include "framework/Serializable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace la
{

class State;

/** A field written on one thread and read on another without ordering: each access is a relaxed
    atomic of the field's width, so readers never see a torn value. */
template <typename T>
class Relaxed
{
public:
    Relaxed (T initial = T {}) noexcept : value (initial) {}
    Relaxed (const Relaxed& other) noexcept : value (other.load()) {}

    Relaxed& operator= (T newValue) noexcept
    {
        value.store (newValue, std::memory_order_relaxed);
        return *this;
    }

    Relaxed& operator= (const Relaxed& other) noexcept { return *this = other.load(); }

    operator T() const noexcept { return load(); }
    T load() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

/** One consistent set of a parameter's values: the raw value in the parameter's own unit, its
    normalised form, the modulation sum and the modulated value in both forms. */
struct ParameterValues
{
    float value, normalised, modulation, modulatedValue, modulatedNormalised;
};

/** A view of one host parameter by id: a snapshot with modulation applied, refreshed by pull().

    Two ways to read it, one per thread:
    - the processing thread pulls once per block and then reads the cached fields below;
    - the message thread (editor paint, clicks, timers) calls read(), which computes the values
      afresh from the host parameter. It follows host changes and gesture writes at once, also
      before the first block and without an audio device, when the cached fields are stale. The
      message thread never writes the cached fields: they belong to the processing thread. */
class AudioParameter : public Serializable
{
public:
    /** Binds to the parameter of this id; throws std::invalid_argument when the tree has none. */
    AudioParameter (State& state, const juce::String& id);
    AudioParameter (const AudioParameter&) = default;

    /** Refreshes the cached fields; processing thread, once per block. */
    virtual void pull();

    /** The values the host parameter holds now, with the modulation applied, computed as pull()
        does but leaving the cached fields alone. For the message thread; takes the modulation
        matrix's read lock and allocates nothing. */
    ParameterValues read() const;

    /** A gesture write, as a control makes it: begin the gesture, set the parameter to
        `plainValue` (in its own unit, limited to its range) notifying the host and the
        parameter's listeners, end the gesture. A value that is not finite is ignored. read()
        sees the new value at once, the cached fields at the next pull. Message thread. */
    void setAsGesture (float plainValue) const;

    State* state;
    juce::RangedAudioParameter* parameter;
    const std::atomic<float>* rawValue;

    Relaxed<float> value;
    Relaxed<float> normalised;
    Relaxed<float> modulation;
    Relaxed<float> modulatedValue;
    Relaxed<float> modulatedNormalised;

protected:
    /** The values read() gives: from a raw value and a modulation sum, converted afresh. */
    ParameterValues compute (float raw, float modulationSum) const noexcept;

private:
    /** The parameter's conversions are pure functions of their argument, and a block's values
        mostly equal the last block's: each conversion is remembered with the argument it was
        last made for. Only the thread that pulls touches these. */
    struct Conversion
    {
        juce::uint32 argument = 0;
        float result = 0.0f;
        bool valid = false;

        template <typename Convert>
        float operator() (float x, Convert&& convert) noexcept
        {
            juce::uint32 bits;
            std::memcpy (&bits, &x, sizeof (bits));

            if (! valid || bits != argument)
            {
                result = convert (x);
                argument = bits;
                valid = true;
            }

            return result;
        }
    };

    Conversion toNormalised, fromNormalised;
};

/** A parameter's values with the raw and the modulated value converted to T. */
template <typename T>
struct TypedParameterValues : ParameterValues
{
    T typedValue, typedModulated;
};

/** A view with the raw and modulated values converted to the type its owner works with. */
template <typename T>
class Parameter : public AudioParameter
{
public:
    Parameter (State& stateToUse, const juce::String& idToUse) : AudioParameter (stateToUse, idToUse)
    {
        Parameter::pull();
    }

    void pull() override
    {
        AudioParameter::pull();
        typedValue = convert (value);
        typedModulated = convert (modulatedValue);
    }

    /** AudioParameter::read with the typed values; for the message thread. */
    TypedParameterValues<T> read() const
    {
        const auto values = AudioParameter::read();
        return { values, convert (values.value), convert (values.modulatedValue) };
    }

    Relaxed<T> typedValue {};
    Relaxed<T> typedModulated {};

private:
    static T convert (float v) noexcept
    {
        if constexpr (std::is_same_v<T, float>)
            return v;
        else if constexpr (std::is_same_v<T, bool>)
            return v != 0.0f;
        else
            return static_cast<T> (static_cast<juce::int32> (v));
    }
};

/** A group of views, pulled depth-first: own views in order, then each sub-group. Owns neither. */
class AudioParameters
{
public:
    explicit AudioParameters (const juce::String& nameToUse) : name (nameToUse) {}

    void add (AudioParameter& view) { parameters.push_back (&view); }
    void add (AudioParameters& group) { groups.push_back (&group); }

    void pull();

    juce::String name;
    std::vector<AudioParameter*> parameters;
    std::vector<AudioParameters*> groups;

    JUCE_DECLARE_NON_COPYABLE (AudioParameters)
};

/** A tempo-syncable time: milliseconds, a note choice and the sync switch. */
class TimeParameter : public AudioParameters
{
public:
    // clang-format off
    enum Beat : juce::int32
    {
        sixteenthDotted, sixteenthTriplet, sixteenth,
        eighthDotted, eighthTriplet, eighth,
        quarterDotted, quarterTriplet, quarter,
        halfDotted, halfTriplet, half,
        whole, doubleWhole
    };
    // clang-format on

    TimeParameter (State& state, const juce::String& prefix);

    Parameter<float> milliseconds;
    Parameter<Beat> beats;
    Parameter<bool> sync;
    AudioParameter* msView;
    AudioParameter* beatsView;

    /** Note names, "1/16D" to "2/1", one per Beat value. */
    static const juce::StringArray beatNames;
    /** Note lengths in whole notes; dotted notes are 3/4 and triplets 2/3 of the plain note. */
    static const std::vector<float> beatFactors;
};

struct Mixer
{
    /** A dry/wet control: a switch and an amount. */
    class Parameters : public AudioParameters
    {
    public:
        Parameters (State& state, const juce::String& prefix);

        Parameter<bool> enabled;
        Parameter<float> amount;
    };
};

/** One view per channel plus a link toggle. */
template <typename ParameterType, int numChannels>
class MultiChannelParameter : public AudioParameters
{
public:
    MultiChannelParameter (State& state, const juce::String& prefix)
        : AudioParameters (prefix), link (state, prefix + "Link")
    {
        channels.reserve ((size_t) numChannels);

        for (int ch = 0; ch < numChannels; ++ch)
            channels.emplace_back (state, prefix + juce::String (ch));

        add (link);

        for (auto& view : channels)
            add (view);
    }

    Parameter<bool> link;
    std::vector<ParameterType> channels;
};

} // namespace la
