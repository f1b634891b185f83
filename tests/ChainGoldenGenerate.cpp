// Writes the golden digests of the chain as it is built now (ChainGoldenDigests.inc). Run it only
// to record a new reference on purpose, from a build whose sound is the one to keep; the golden
// test never writes the file.

#include "ChainGolden.h"

#include <juce_events/juce_events.h>

#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output .inc file>\n";
        return 2;
    }

    std::ofstream file (argv[1]);
    file << "// Golden digests of the chain's output, one line per case of ChainGolden.cpp's table.\n"
            "// Written by orvane_golden_generate; the golden test only reads them.\n";

    for (const auto& c : orvane::test::golden::cases())
    {
        file << orvane::test::golden::format (c.name, orvane::test::golden::render (c)) << "\n";
        std::cout << c.name << std::endl;
    }

    return file.good() ? 0 : 1;
}
