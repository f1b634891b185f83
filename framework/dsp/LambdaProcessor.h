#pragma once

#include "framework/Processor.h"

#include <functional>

namespace la::dsp
{

/** A chain node whose prepare and process call function objects installed by its owner. Without
    functions it ignores prepare and leaves blocks unchanged. */
class LambdaProcessor : public Processor
{
public:
    LambdaProcessor (State& stateToUse, const juce::String& name, const juce::String& displayNameToUse,
                     AudioParameters* parametersToUse = nullptr)
        : Processor (stateToUse, name, displayNameToUse, parametersToUse)
    {
    }

    void prepare (ProcessSpec spec) override
    {
        if (prepareFunction)
            prepareFunction (spec);
    }

    void process (ProcessBlock<float>& block) override
    {
        if (processFunction)
            processFunction (block);
    }

    std::function<void (ProcessSpec)> prepareFunction;
    std::function<void (ProcessBlock<float>&)> processFunction;
};

} // namespace la::dsp
