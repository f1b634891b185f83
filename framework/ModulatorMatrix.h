#pragma once

#include "framework/Serializable.h"

#include <atomic>
#include <memory>
#include <unordered_map>

namespace la
{

/** A modulation source. The matrix reads its current output and gain. */
struct Modulator
{
    virtual ~Modulator() = default;

    float value = 0.0f; // -1..1
    float gain = 1.0f;
};

/** One source-to-parameter connection; shared so that readers may keep it after a reload. */
struct ModulatorConnection
{
    std::atomic<float> depth { 0.25f };
    std::atomic<bool> bipolar { true };
    std::atomic<float> curve { 1.0f };
};

struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
};

/** Sums the modulation of each parameter id over its connections to registered sources, and
    stores those connections as the "Modulators" tree. */
class ModulatorMatrix : public Serializable
{
public:
    using SourceConnections = std::unordered_map<juce::String, std::shared_ptr<ModulatorConnection>, StringHash>;
    using ConnectionMap = std::unordered_map<juce::String, SourceConnections, StringHash>;

    ModulatorMatrix();

    /** Summed modulation of a parameter, 0 without connections. Takes the read lock only. */
    float getModulation (const juce::String& parameterId) const;

    void save (juce::ValueTree& tree) const override;
    void load (const juce::ValueTree& tree) override;

    static const juce::Identifier depthID, bipolarID, curveID;

    juce::ReadWriteLock lock;
    std::unordered_map<juce::String, Modulator*, StringHash> sources;
    ConnectionMap connections;
};

} // namespace la
