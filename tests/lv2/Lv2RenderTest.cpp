// Renders audio through the built LV2 bundle with orvane_lv2host and checks the files it writes.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

const std::string hostPath = ORVANE_LV2_HOST;
const std::string bundlePath = ORVANE_LV2_BUNDLE;
const std::string pluginUri = ORVANE_LV2_PLUGIN_URI;

constexpr int pluginOutputChannels = 2;

const std::vector<std::string> parameterIds {
    "TapeDrive", "TapeWarble", "TapeSmear", "TapeFuzz", "TapeFuzzSmooth", "TapeStyle", "TapeSpeed0",
    "TapeSpeed1", "TapeSpeedLink", "DelayMixEnabled", "DelayMixAmount", "DelayTimeMs", "DelayTimeBt",
    "DelayTimeSync", "DelayFeedback"
};

//==============================================================================
struct Wav
{
    int rate = 0;
    int channels = 0;
    int64_t frames = 0;
    std::vector<float> samples; // interleaved

    float at (int64_t frame, int channel) const { return samples[(size_t) (frame * channels + channel)]; }
};

Wav readWav (const fs::path& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);

    if (file == nullptr)
    {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror (nullptr);
        return {};
    }

    Wav w { info.samplerate, info.channels, info.frames, {} };
    w.samples.resize ((size_t) (info.frames * info.channels));
    EXPECT_EQ (sf_readf_float (file, w.samples.data(), info.frames), info.frames);
    sf_close (file);
    return w;
}

void writeWav (const fs::path& path, const Wav& w)
{
    SF_INFO info {};
    info.samplerate = w.rate;
    info.channels = w.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    ASSERT_NE (file, nullptr) << "cannot write " << path;
    ASSERT_EQ (sf_writef_float (file, w.samples.data(), w.frames), w.frames);
    sf_close (file);
}

Wav makeNoise (int rate, int channels, int64_t frames, uint32_t seed)
{
    std::mt19937 engine (seed);
    Wav w { rate, channels, frames, {} };
    w.samples.resize ((size_t) (frames * channels));

    for (auto& s : w.samples)
        s = (float) ((double) engine() / 4294967296.0 * 2.0 - 1.0);

    return w;
}

/** What the host's --generate produces, computed independently. */
Wav expectedGenerated (const std::string& kind, int rate, int channels, double seconds)
{
    Wav w { rate, channels, (int64_t) std::llround (seconds * rate), {} };
    w.samples.assign ((size_t) (w.frames * channels), 0.0f);

    for (int64_t n = 0; n < w.frames; ++n)
        for (int c = 0; c < channels; ++c)
        {
            auto& s = w.samples[(size_t) (n * channels + c)];

            if (kind == "impulse")
                s = n == 0 ? 1.0f : 0.0f;
            else if (kind == "sine")
                s = (float) (0.5 * std::sin (2.0 * M_PI * 1000.0 * (double) n / rate));
        }

    return w;
}

//==============================================================================
/** A scratch directory for the files of this run, removed at the end. */
class ScratchDirectory : public ::testing::Environment
{
public:
    void SetUp() override
    {
        path() = fs::temp_directory_path() / ("orvane_lv2_tests_" + std::to_string (::getpid()));
        fs::create_directories (path());
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all (path(), ignored);
    }

    static fs::path& path()
    {
        static fs::path p;
        return p;
    }
};

[[maybe_unused]] auto* const scratchEnvironment = ::testing::AddGlobalTestEnvironment (new ScratchDirectory);

fs::path scratch (const std::string& name) { return ScratchDirectory::path() / name; }

std::string quote (const std::string& arg)
{
    std::string q = "'";

    for (const auto ch : arg)
        q += ch == '\'' ? std::string ("'\\''") : std::string (1, ch);

    return q + "'";
}

struct HostRun
{
    int exitCode = -1;
    std::string out, err;
};

std::string slurp (const fs::path& path)
{
    std::ifstream in (path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/** Runs the host on the built bundle with the given extra arguments. */
HostRun runHost (const std::vector<std::string>& args)
{
    static int counter = 0;
    const auto outFile = scratch ("host_" + std::to_string (++counter) + ".stdout");
    const auto errFile = scratch ("host_" + std::to_string (counter) + ".stderr");

    std::string command = quote (hostPath) + " --bundle " + quote (bundlePath) + " --uri " + quote (pluginUri);

    for (const auto& a : args)
        command += " " + quote (a);

    command += " >" + quote (outFile.string()) + " 2>" + quote (errFile.string());

    const auto status = std::system (command.c_str());

    HostRun r;
    r.exitCode = (status != -1 && WIFEXITED (status)) ? WEXITSTATUS (status) : -1;
    r.out = slurp (outFile);
    r.err = slurp (errFile);
    return r;
}

std::string describe (const HostRun& r)
{
    return "exit " + std::to_string (r.exitCode) + "\nstdout: " + r.out + "\nstderr: " + r.err;
}

//==============================================================================
double rms (const Wav& w)
{
    double sum = 0.0;

    for (const auto s : w.samples)
        sum += (double) s * (double) s;

    return w.samples.empty() ? 0.0 : std::sqrt (sum / (double) w.samples.size());
}

/** Properties every render must have, whatever the chain does. */
void expectWellFormedOutput (const Wav& in, const Wav& out)
{
    EXPECT_EQ (out.rate, in.rate);
    EXPECT_EQ (out.channels, pluginOutputChannels);
    EXPECT_EQ (out.frames, in.frames);

    int64_t nonFinite = 0;

    for (const auto s : out.samples)
        nonFinite += std::isfinite (s) ? 0 : 1;

    EXPECT_EQ (nonFinite, 0);
}

/** Output channel c carries input channel c unchanged (a mono input feeds every channel). */
void expectPassThrough (const Wav& in, const Wav& out)
{
    ASSERT_EQ (out.frames, in.frames);
    int64_t mismatches = 0;

    for (int c = 0; c < out.channels; ++c)
        for (int64_t n = 0; n < out.frames; ++n)
        {
            const auto expected = in.at (n, c % in.channels);
            const auto actual = out.at (n, c);

            if (! (std::fabs (actual - expected) <= 1e-6f) && ++mismatches <= 5)
                ADD_FAILURE() << "channel " << c << " frame " << n << ": expected " << expected << ", got " << actual;
        }

    EXPECT_EQ (mismatches, 0);
}

/** What the processing chain must do with its default settings. The tape and delay stages are
    not sample-exact (the tape adds noise of its own), so this holds the output to a plausible
    level: no blow-up, and audible output for audible input. */
void expectChainResponse (const Wav& in, const Wav& out)
{
    constexpr float maxPlausiblePeak = 8.0f; // +18 dBFS

    float peak = 0.0f;

    for (const auto s : out.samples)
        peak = std::max (peak, std::fabs (s));

    EXPECT_LE (peak, maxPlausiblePeak);

    if (rms (in) > 0.0)
        EXPECT_GT (rms (out), 0.01 * rms (in));
}

//==============================================================================
struct RenderCase
{
    const char* signal; // "noise" is written by the test and passed with --in, others use --generate
    int rate;
    int channels;
    int block;
};

std::ostream& operator<< (std::ostream& os, const RenderCase& c)
{
    return os << c.signal << " " << c.rate << " Hz " << c.channels << " ch, block " << c.block;
}

class Lv2Render : public ::testing::TestWithParam<RenderCase>
{
protected:
    /** Renders the case's signal with the extra host arguments; returns the input it used. */
    Wav render (const std::vector<std::string>& extraArgs, const fs::path& outPath)
    {
        const auto& c = GetParam();
        const double seconds = 0.75; // not a whole number of blocks for most block sizes

        Wav in;
        std::vector<std::string> args { "--out", outPath.string(), "--block", std::to_string (c.block) };
        args.insert (args.end(), extraArgs.begin(), extraArgs.end());

        if (std::string (c.signal) == "noise")
        {
            in = makeNoise (c.rate, c.channels, (int64_t) std::llround (seconds * c.rate), (uint32_t) (c.rate + c.block));
            const auto inPath = fs::path (outPath).replace_extension (".in.wav");
            writeWav (inPath, in);
            args.insert (args.end(), { "--in", inPath.string() });
        }
        else
        {
            in = expectedGenerated (c.signal, c.rate, c.channels, seconds);
            args.insert (args.end(), { "--generate", c.signal, "--seconds", std::to_string (seconds),
                                       "--rate", std::to_string (c.rate), "--channels", std::to_string (c.channels) });
        }

        const auto run = runHost (args);
        EXPECT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_NE (run.out.find ("frames=" + std::to_string (in.frames) + " "), std::string::npos) << run.out;
        return in;
    }

    std::string tag() const
    {
        const auto& c = GetParam();
        return std::string (c.signal) + "_" + std::to_string (c.rate) + "_" + std::to_string (c.channels)
               + "_" + std::to_string (c.block);
    }
};

// With the plug-in disabled through its lv2:enabled port, JUCE runs the bypassed path, which must
// hand the input back untouched: this pins down the host's channel mapping and block handling.
TEST_P (Lv2Render, BypassedPluginPassesInputThrough)
{
    const auto outPath = scratch (tag() + "_bypassed.wav");
    const auto in = render ({ "--set", "enabled=0" }, outPath);
    ASSERT_FALSE (HasFailure());

    const auto out = readWav (outPath);
    expectWellFormedOutput (in, out);
    expectPassThrough (in, out);
}

TEST_P (Lv2Render, ActivePluginKeepsInputShapeAndLevel)
{
    const auto outPath = scratch (tag() + "_active.wav");
    const auto in = render ({}, outPath);
    ASSERT_FALSE (HasFailure());

    const auto out = readWav (outPath);
    expectWellFormedOutput (in, out);
    expectChainResponse (in, out);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (BlockSizesAndRates, Lv2Render, ::testing::Values (
    RenderCase { "noise",   44100, 2,   64 },
    RenderCase { "noise",   44100, 2,  512 },
    RenderCase { "noise",   44100, 1, 1000 },
    RenderCase { "noise",   48000, 1,   64 },
    RenderCase { "noise",   48000, 2,  512 },
    RenderCase { "noise",   48000, 2, 1000 },
    RenderCase { "impulse", 44100, 2,   64 },
    RenderCase { "impulse", 48000, 1, 1000 },
    RenderCase { "sine",    48000, 2,  512 },
    RenderCase { "silence", 44100, 2,  512 }));
// clang-format on

//==============================================================================
TEST (Lv2Host, ListsEveryParameterOnce)
{
    const auto run = runHost ({ "--list-params" });
    ASSERT_EQ (run.exitCode, 0) << describe (run);

    std::multiset<std::string> uris;
    std::istringstream lines (run.out);

    for (std::string line; std::getline (lines, line);)
    {
        const auto tab = line.find ('\t');
        ASSERT_NE (tab, std::string::npos) << "no label in: " << line;
        EXPECT_GT (line.size(), tab + 1) << "empty label in: " << line;
        uris.insert (line.substr (0, tab));
    }

    std::multiset<std::string> expected;

    for (const auto& id : parameterIds)
        expected.insert (pluginUri + ":" + id);

    EXPECT_EQ (uris, expected);
}

struct SetCase
{
    std::vector<std::string> assignments;
    int expectedExit;
};

class Lv2HostSet : public ::testing::TestWithParam<SetCase>
{};

TEST_P (Lv2HostSet, ParameterValuesAreCheckedAgainstTheBundle)
{
    const auto& c = GetParam();
    static int counter = 0;
    const auto outPath = scratch ("set_" + std::to_string (++counter) + ".wav");

    std::vector<std::string> args { "--generate", "noise", "--seconds", "0.25", "--rate", "48000",
                                    "--channels", "2", "--out", outPath.string() };

    for (const auto& a : c.assignments)
        args.insert (args.end(), { "--set", a });

    const auto run = runHost (args);
    ASSERT_EQ (run.exitCode, c.expectedExit) << describe (run);

    if (c.expectedExit != 0)
    {
        EXPECT_FALSE (run.err.empty());
        EXPECT_FALSE (fs::exists (outPath));
        return;
    }

    const auto out = readWav (outPath);
    expectWellFormedOutput (Wav { 48000, 2, 12000, {} }, out);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Assignments, Lv2HostSet, ::testing::Values (
    SetCase { { "TapeDrive=50" }, 0 },
    SetCase { { "TapeFuzz=-80", "TapeStyle=3", "DelayTimeMs=1000", "DelayTimeSync=1", "DelayFeedback=0" }, 0 },
    SetCase { { ORVANE_LV2_PLUGIN_URI ":DelayMixAmount=25" }, 0 },
    SetCase { { "NoSuchParameter=1" }, 2 },
    SetCase { { "TapeDrive=loud" }, 2 },
    SetCase { { "TapeDrive=500" }, 2 },
    SetCase { { "TapeDrive" }, 2 }));
// clang-format on

TEST (Lv2Host, RendersWithTransportPosition)
{
    const auto outPath = scratch ("transport.wav");
    const auto run = runHost ({ "--generate", "impulse", "--seconds", "0.5", "--rate", "44100", "--channels", "2",
                                "--bpm", "97.5", "--beat", "3.25", "--block", "128", "--out", outPath.string() });
    ASSERT_EQ (run.exitCode, 0) << describe (run);

    const auto in = expectedGenerated ("impulse", 44100, 2, 0.5);
    const auto out = readWav (outPath);
    expectWellFormedOutput (in, out);
    expectChainResponse (in, out);
}

TEST (Lv2Host, RejectsBadCommandLines)
{
    const auto outPath = scratch ("rejected.wav").string();
    const std::vector<std::vector<std::string>> cases {
        { "--in", scratch ("missing.wav").string(), "--out", outPath }, // unreadable input
        { "--generate", "noise", "--channels", "3", "--out", outPath }, // more channels than inputs
        { "--generate", "chirp", "--out", outPath },                    // unknown signal
        { "--generate", "noise", "--block", "0", "--out", outPath },    // bad block size
        { "--in", outPath, "--rate", "48000", "--out", outPath },       // --rate needs --generate
    };

    for (const auto& args : cases)
    {
        const auto run = runHost (args);
        EXPECT_NE (run.exitCode, 0) << args.front() << " " << args[1] << "\n"
                                    << describe (run);
        EXPECT_FALSE (run.err.empty());
    }
}

//==============================================================================
/** Index of the largest magnitude of channel 0 within [from, to). */
int64_t peakIndex (const Wav& w, int64_t from, int64_t to)
{
    int64_t best = from;

    for (int64_t n = from; n < std::min (to, w.frames); ++n)
        if (std::fabs (w.at (n, 0)) > std::fabs (w.at (best, 0)))
            best = n;

    return best;
}

struct EchoCase
{
    const char* name;
    std::vector<std::string> settings;
    int rate;
    int64_t echoSamples; // delay line time plus the line's one sample
    int echoesAboveFloor;
};

class Lv2Echo : public ::testing::TestWithParam<EchoCase>
{};

// Each pass through a tape stage's swept line delays by 1 to about 19 samples at the default
// warble, and the main stage's sweep differs between the dry sound and its echoes, so an echo
// lands within a window around its delay time that widens with every repeat. The impulse comes
// a tenth of a second in: a fresh instance glides its delay time, feedback and mix up from zero.
TEST_P (Lv2Echo, ImpulseComesBackAtTheDelayTimeAndDecays)
{
    const auto& c = GetParam();
    const auto outPath = scratch (std::string ("echo_") + c.name + ".wav");
    const auto inPath = scratch (std::string ("echo_") + c.name + ".in.wav");
    const int64_t start = c.rate / 10;

    Wav in { c.rate, 2, start + 4 * c.echoSamples, {} };
    in.samples.assign ((size_t) (in.frames * 2), 0.0f);
    in.samples[(size_t) (start * 2)] = in.samples[(size_t) (start * 2 + 1)] = 1.0f;
    writeWav (inPath, in);

    std::vector<std::string> args { "--in", inPath.string(), "--block", "256", "--out", outPath.string() };
    args.insert (args.end(), c.settings.begin(), c.settings.end());

    const auto run = runHost (args);
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    const auto out = readWav (outPath);

    const auto dry = peakIndex (out, start, start + 64);
    EXPECT_GT (std::fabs (out.at (dry, 0)), 0.3f);

    float previous = std::fabs (out.at (dry, 0));

    for (int k = 1; k <= c.echoesAboveFloor; ++k)
    {
        const auto from = dry + k * c.echoSamples - 20;
        const auto to = dry + k * c.echoSamples + 20 * k + 20;
        const auto echo = peakIndex (out, from, to);
        EXPECT_GT (echo, from) << c.name << " echo " << k;
        EXPECT_LT (echo, to - 1) << c.name << " echo " << k;

        const auto level = std::fabs (out.at (echo, 0));
        EXPECT_LT (level, previous) << c.name << " echo " << k << " decays";
        EXPECT_GT (level, 1e-3f) << c.name << " echo " << k << " is heard";
        previous = level;
    }

    // nothing but the noise floor between the dry sound and the first echo
    EXPECT_LT (std::fabs (out.at (peakIndex (out, dry + 200, dry + c.echoSamples - 200), 0)), 0.01f);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Settings, Lv2Echo, ::testing::Values (
    EchoCase { "default40ms", {}, 44100, 1765, 2 },
    EchoCase { "feedback60", { "--set", "DelayFeedback=60" }, 48000, 1921, 3 },
    EchoCase { "quarterAt120Bpm", { "--set", "DelayTimeSync=1", "--bpm", "120", "--beat", "0" }, 44100, 22051, 2 },
    // a tempo other than the default proves the host's tempo reaches the delay
    EchoCase { "quarterAt100Bpm", { "--set", "DelayTimeSync=1", "--bpm", "100", "--beat", "0" }, 44100, 26461, 2 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

struct CleanCase
{
    const char* signal; // "fullscale" is written by the test
    int rate;
};

class Lv2CleanOutput : public ::testing::TestWithParam<CleanCase> {};

TEST_P (Lv2CleanOutput, NoNanInfinityOrSubnormals)
{
    const auto& c = GetParam();
    const auto outPath = scratch (std::string ("clean_") + c.signal + "_" + std::to_string (c.rate) + ".wav");
    std::vector<std::string> args { "--out", outPath.string(), "--block", "512",
                                    "--set", "TapeDrive=100", "--set", "TapeWarble=100", "--set", "TapeFuzz=-12",
                                    "--set", "TapeStyle=2", "--set", "DelayFeedback=100" };

    if (std::string (c.signal) == "fullscale")
    {
        Wav in { c.rate, 2, (int64_t) c.rate * 2, {} };
        in.samples.resize ((size_t) (in.frames * 2));
        // clang-format on

        for (size_t i = 0; i < in.samples.size(); ++i)
            in.samples[i] = (i / 200) % 2 == 0 ? 1.0f : -1.0f;

        const auto inPath = scratch (std::string ("fullscale_") + std::to_string (c.rate) + ".in.wav");
        writeWav (inPath, in);
        args.insert (args.end(), { "--in", inPath.string() });
    }
    else
    {
        args.insert (args.end(), { "--generate", c.signal, "--seconds", "2", "--rate", std::to_string (c.rate), "--channels", "2" });
    }

    const auto run = runHost (args);
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    const auto out = readWav (outPath);
    ASSERT_GT (out.frames, 0);

    int64_t bad = 0;

    for (const auto s : out.samples)
        bad += (! std::isfinite (s) || std::fpclassify (s) == FP_SUBNORMAL) ? 1 : 0;

    EXPECT_EQ (bad, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (SignalsAndRates, Lv2CleanOutput, ::testing::Values (
    CleanCase { "noise", 44100 }, CleanCase { "silence", 44100 }, CleanCase { "fullscale", 44100 },
    CleanCase { "noise", 48000 }, CleanCase { "silence", 48000 }, CleanCase { "fullscale", 48000 },
    CleanCase { "noise", 96000 }, CleanCase { "silence", 96000 }, CleanCase { "fullscale", 96000 }));
// clang-format on

} // namespace

//==============================================================================
// What strict validators and real hosts throw at a plug-in, through the LV2 interface.

/** A number the host prints in its one-line summary ("... name=value ..."), or nan. */
double summaryValue (const std::string& out, const std::string& name)
{
    const auto at = out.find (name + "=");
    return at == std::string::npos ? std::nan ("") : std::stod (out.substr (at + name.size() + 1));
}

struct HostileCase
{
    std::string signal;
    int rate;
    std::string block; // a number, or "varying"
    std::vector<std::string> extra;
};

std::ostream& operator<< (std::ostream& os, const HostileCase& c)
{
    os << c.signal << " " << c.rate << " Hz, block " << c.block;

    for (const auto& e : c.extra)
        os << " " << e;

    return os;
}

class Lv2Hostile : public ::testing::TestWithParam<HostileCase>
{};

// Output never NaN, infinite or subnormal outside the broken stretch of the input (the hosts'
// "bad block", give or take the largest block), and the signal comes straight back after it.
TEST_P (Lv2Hostile, OutputStaysClean)
{
    const auto& c = GetParam();
    static int counter = 0;
    const auto outPath = scratch ("hostile_" + std::to_string (++counter) + ".wav");
    const double seconds = c.signal == "noise" ? 0.1 : 0.5;

    std::vector<std::string> args { "--generate", c.signal, "--seconds", std::to_string (seconds), "--rate",
                                    std::to_string (c.rate), "--channels", "2", "--block", c.block, "--out", outPath.string() };
    args.insert (args.end(), c.extra.begin(), c.extra.end());

    const auto run = runHost (args);
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    const auto out = readWav (outPath);
    ASSERT_GT (out.frames, 0);

    const bool broken = c.signal == "burst" || c.signal == "nanburst";
    const int64_t badFrom = c.rate / 4 - 4096, badTo = c.rate / 4 + 700 + 4096; // the host's stretch
    int64_t bad = 0;
    double afterSquares = 0.0;

    for (int64_t n = 0; n < out.frames; ++n)
        for (int ch = 0; ch < out.channels; ++ch)
        {
            const auto y = out.at (n, ch);
            const bool inBadBlock = broken && n >= badFrom && n < badTo;
            bad += ! inBadBlock && (! std::isfinite (y) || std::fpclassify (y) == FP_SUBNORMAL) ? 1 : 0;

            if (broken && n >= badTo && n < badTo + 4800)
                afterSquares += (double) y * y;
        }

    EXPECT_EQ (bad, 0);

    if (broken)
    {
        EXPECT_GT (afterSquares / 9600.0, 1e-3) << "the input is heard again after the broken stretch";
    }
}

std::vector<HostileCase> hostileCases()
{
    std::vector<HostileCase> cases;

    // every rate with every block size, all parameters at random every 32 frames
    for (const auto rate : { 44100, 48000, 88200, 96000, 176400, 192000 })
        for (const auto* block : { "1", "32", "64", "100", "512", "1024", "4096", "varying" })
            cases.push_back ({ "noise", rate, block, { "--automate", "32" } });

    for (const auto* signal : { "silence", "square", "dc", "subnormal", "burst", "nanburst" })
        for (const auto* block : { "64", "varying" })
            cases.push_back ({ signal, 48000, block, {} });

    // hostile tempos with the delay synced
    for (const auto* bpm : { "0", "-120", "nan", "1", "999" })
        cases.push_back ({ "noise", 44100, "512", { "--bpm", bpm, "--set", "DelayTimeSync=1" } });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (Hosts, Lv2Hostile, ::testing::ValuesIn (hostileCases()));

// A host that honours lv2:connectionOptional leaves such ports alone: the sidechain the plug-in
// reads every block must therefore not be optional, and nothing crashes.
TEST (Lv2Host, RendersWithOptionalPortsLeftUnconnected)
{
    const auto outPath = scratch ("optional_unconnected.wav");
    const auto run = runHost ({ "--generate", "noise", "--seconds", "0.25", "--rate", "48000", "--channels", "2",
                                "--leave-optional-unconnected", "--out", outPath.string() });
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    EXPECT_EQ (summaryValue (run.out, "nonfinite"), 0.0);
    EXPECT_GT (summaryValue (run.out, "rms"), 0.05);
}

// Every scale point, sent as a patch:Set with its value, selects the choice its label names.
TEST (Lv2Host, ScalePointsSelectTheChoiceTheyName)
{
    const auto run = runHost ({ "--check-scale-points" });
    ASSERT_EQ (run.exitCode, 0) << describe (run);

    // choice texts in index order, as the parameter layout defines them
    const std::map<std::string, std::vector<std::string>> choices {
        { "TapeStyle", { "A", "B", "C", "D" } },
        { "DelayTimeBt", { "1/16D", "1/16T", "1/16", "1/8D", "1/8T", "1/8", "1/4D", "1/4T", "1/4", "1/2D", "1/2T", "1/2", "1/1", "2/1" } },
        { "TapeFuzzSmooth", { "Off", "On" } },
        { "TapeSpeedLink", { "Off", "On" } },
        { "DelayMixEnabled", { "Off", "On" } },
        { "DelayTimeSync", { "Off", "On" } },
    };

    std::map<std::string, int> seen;
    std::istringstream lines (run.out);

    for (std::string line; std::getline (lines, line);)
    {
        std::istringstream fields (line);
        std::string tag, id, label;
        float sent = 0, stored = 0;
        std::getline (fields, tag, '\t');
        std::getline (fields, id, '\t');
        std::getline (fields, label, '\t');
        fields >> sent >> stored;
        ASSERT_EQ (tag, "scalepoint") << line;
        ASSERT_EQ (choices.count (id), 1u) << "scale points of " << id;

        const auto& names = choices.at (id);
        const auto index = std::find (names.begin(), names.end(), label) - names.begin();
        EXPECT_EQ (stored, (float) index) << id << " \"" << label << "\" sent as " << sent;
        ++seen[id];
    }

    for (const auto& [id, names] : choices)
        EXPECT_EQ (seen[id], (int) names.size()) << id;
}

TEST (Lv2Host, StateSavedRestoredAndSavedAgainIsIdentical)
{
    const auto run = runHost ({ "--generate", "noise", "--seconds", "0.25", "--automate", "32", "--block", "varying",
                                "--state-roundtrip", "--out", scratch ("roundtrip.wav").string() });
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    EXPECT_NE (run.out.find ("state=identical"), std::string::npos) << run.out;
}

// Fifty sessions of two instances at once, each instantiated, activated, run, deactivated and
// freed. The library is loaded and unloaded with them; one instance alone holds megabytes.
TEST (Lv2Host, FiftyCyclesLeaveNoThreadsOrMemoryBehind)
{
    const auto run = runHost ({ "--cycles", "50" });
    ASSERT_EQ (run.exitCode, 0) << describe (run);
    EXPECT_EQ (summaryValue (run.out, "threads_after"), summaryValue (run.out, "threads_before")) << run.out;
    EXPECT_LT (summaryValue (run.out, "heap_after") - summaryValue (run.out, "heap_before"), 1024.0 * 1024.0) << run.out;
}
