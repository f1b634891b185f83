/*
 * Computes a parameter's summed modulation from its connections under the shared read lock, and
 * saves and loads those connections as parameter children holding source children with depth,
 * bipolar and curve. load builds a whole new map without the lock and only swaps it in under the
 * write lock, so an audio-thread reader waits at most for the swap.
 */
#include "framework/ModulatorMatrix.h"

#include <cmath>

namespace la
{

const juce::Identifier ModulatorMatrix::depthID { "Depth" };
const juce::Identifier ModulatorMatrix::bipolarID { "Bipolar" };
const juce::Identifier ModulatorMatrix::curveID { "Curve" };

ModulatorMatrix::ModulatorMatrix() : Serializable ("Modulators") {}

float ModulatorMatrix::lookUpModulation (const juce::String& parameterId) const
{
    const SpinReadWriteLock::ScopedRead scope (lock);

    const auto found = connections.find (parameterId);

    if (found == connections.end())
        return 0.0f;

    float sum = 0.0f;

    for (const auto& [sourceId, connection] : found->second)
    {
        // A connection whose source id has no registered or a null modulator adds nothing.
        const auto source = sources.find (sourceId);

        if (source == sources.end() || source->second == nullptr)
            continue;

        const auto* modulator = source->second;
        // Maps value from -1..1 to 0..1 and raises it to the curve; e.g. value 0, curve 2 gives
        // 0.25, bipolar turns that into -0.5, and depth 0.25 with gain 1 adds -0.125.
        const float y = std::pow (0.5f * modulator->value + 0.5f, connection->curve.load());
        const float s = connection->bipolar.load() ? 2.0f * y - 1.0f : y;
        sum += connection->depth.load() * (s * modulator->gain);
    }

    return sum;
}

void ModulatorMatrix::save (juce::ValueTree& tree) const
{
    const SpinReadWriteLock::ScopedRead scope (lock);

    for (const auto& [parameterId, sourceConnections] : connections)
    {
        auto parameterTree = tree.getOrCreateChildWithName (parameterId, nullptr);

        for (const auto& [sourceId, connection] : sourceConnections)
        {
            auto sourceTree = parameterTree.getOrCreateChildWithName (sourceId, nullptr);
            sourceTree.setProperty (depthID, (double) connection->depth.load(), nullptr);
            sourceTree.setProperty (bipolarID, connection->bipolar.load(), nullptr);
            sourceTree.setProperty (curveID, (double) connection->curve.load(), nullptr);
        }
    }
}

void ModulatorMatrix::load (const juce::ValueTree& tree)
{
    // Built before the lock, so reading the tree and allocating never block readers; missing
    // properties fall back to the connection's own defaults.
    ConnectionMap fresh;

    for (const auto& parameterTree : tree)
    {
        const auto parameterId = parameterTree.getType().toString();

        for (const auto& sourceTree : parameterTree)
        {
            auto connection = std::make_shared<ModulatorConnection>();
            connection->depth = (float) (double) sourceTree.getProperty (depthID, 0.25);
            connection->bipolar = (bool) sourceTree.getProperty (bipolarID, true);
            connection->curve = (float) (double) sourceTree.getProperty (curveID, 1.0);
            fresh[parameterId][sourceTree.getType().toString()] = std::move (connection);
        }
    }

    {
        const SpinReadWriteLock::ScopedWrite scope (lock);
        std::swap (fresh, connections);
        // False after loading a tree without children, so getModulation then skips the lock.
        hasConnections.store (! connections.empty(), std::memory_order_release);
    }
    // the previous connections are released here, outside the lock
}

} // namespace la
