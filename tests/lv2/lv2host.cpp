// A small offline LV2 host: loads one bundle with lilv, renders a WAV file (or a synthesised
// signal) through the plug-in in fixed-size blocks and writes the result as a 32-bit float WAV.
//
// It provides what a JUCE LV2 needs to instantiate: urid:map/unmap, options:options with
// bounded block lengths and the sample rate, an atom:Sequence control input carrying patch:Set
// messages (parameters are patch:writable properties) and time:Position objects, and an atom
// output the plug-in writes its parameter echoes into. Values in patch:Set are plain values in
// the parameter's own range (lv2:minimum..lv2:maximum), not normalised ones.
//
// A JUCE plug-in forgets the transport position at the start of every run(), so the position
// is sent with every block. Optional audio inputs (side-chains) get a silent buffer, unless
// --leave-optional-unconnected asks for what hosts may do: every port marked
// lv2:connectionOptional is then never connected.
//
// Usage:
//   orvane_lv2host --bundle <dir.lv2> --uri <plugin uri> --in <in.wav> --out <out.wav>
//                  [--block N] [--set Id=value ...] [--bpm B] [--beat Q] [--list-params]
//                  [--leave-optional-unconnected] [--automate N] [--state-roundtrip]
//   orvane_lv2host ... --generate impulse|noise|silence|sine|square|dc|subnormal|burst|nanburst
//                  --seconds S --rate R --channels C
//   orvane_lv2host ... --check-scale-points     (prints what each scale point selects)
//   orvane_lv2host ... --cycles N               (instantiates and frees two instances N times)
//
// Exit codes: 0 success, 1 runtime failure (loading, instantiating, file I/O), 2 bad usage.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <climits>
#include <dirent.h>
#include <malloc.h>
#include <random>
#include <unistd.h>

namespace
{

// The rdfs:label property: the label of a patch:writable parameter, and in --check-scale-points
// also the label of each scale point.
constexpr const char* rdfsLabelUri = "http://www.w3.org/2000/01/rdf-schema#label";
// The rdf:value property of a scale point: the number that --check-scale-points sends as the
// parameter's value.
constexpr const char* rdfValueUri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";

/** Failure that ends the program with the given exit code after printing the message. */
struct HostError : std::runtime_error
{
    // The code becomes the process exit status in main: 2 also prints the usage text, 1 only
    // prints the message.
    HostError (int codeIn, const std::string& message) : std::runtime_error (message), code (codeIn) {}
    int code;
};

// Throwing instead of exiting lets the stack unwind, so World, Node and the instance owners free
// their lilv objects before main returns the code.
[[noreturn]] void usageError (const std::string& message) { throw HostError (2, message); }
[[noreturn]] void runtimeError (const std::string& message) { throw HostError (1, message); }

//==============================================================================
/** urid:map and urid:unmap backed by one table. Plug-ins may map from any thread. */
class UridTable
{
public:
    // The handles point at this object, so the table must stay where it is while any plug-in holds
    // the features. The lambdas capture nothing, so they convert to the C function pointers LV2
    // expects.
    UridTable()
    {
        mapFeatureData.handle = this;
        mapFeatureData.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridTable*> (h)->map (uri); };
        unmapFeatureData.handle = this;
        unmapFeatureData.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<UridTable*> (h)->unmap (urid); };
    }

    // Returns the id already given to the URI, or appends it. Ids are 1-based positions in uris:
    // the first new URI gets 1, the second 2, so 0 is never returned. The lock is there because
    // the plug-in may call this from its own threads while the host maps too.
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto it = ids.find (uri);

        if (it != ids.end())
            return it->second;

        // Each string lives behind its own unique_ptr, so the pointers unmap returns stay valid
        // when the vector grows. The map key is a separate copy of the text.
        uris.push_back (std::make_unique<std::string> (uri));
        const auto id = static_cast<LV2_URID> (uris.size());
        ids.emplace (*uris.back(), id);
        return id;
    }

    const char* unmap (LV2_URID id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // An id is only valid from 1 to uris.size(): with three URIs mapped, id 3 reads uris[2],
        // while 0 and 4 give nullptr.
        return (id == 0 || id > uris.size()) ? nullptr : uris[id - 1]->c_str();
    }

    // These are public so the LV2_Feature entries in run can point at them directly.
    LV2_URID_Map mapFeatureData {};
    LV2_URID_Unmap unmapFeatureData {};

private:
    std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::unique_ptr<std::string>> uris; // stable storage: unmap hands out pointers
};

//==============================================================================
struct Options
{
    std::string bundle, uri, inPath, outPath, generate;
    // Set to varyingMaximum by --block varying, so the audio buffers and maxBlockLength cover the
    // largest size in the pattern.
    int block = 512;
    std::optional<double> rate, seconds, bpm, beat;
    std::optional<int> channels;
    std::vector<std::pair<std::string, std::string>> sets;
    bool listParams = false;
    bool leaveOptionalUnconnected = false;
    bool varyingBlocks = false; // --block varying: the block size changes with every run()
    // Empty means no automation; otherwise the number of frames between two rounds of random
    // parameter values.
    std::optional<int> automateEvery;
    bool stateRoundTrip = false;
    bool checkScalePoints = false;
    // Zero selects a normal render; a positive count selects the instance-cycling mode, which
    // writes no file.
    int cycles = 0;
};

/** Block sizes of --block varying, in turn: short, odd, long and one-sample blocks. */
constexpr int varyingPattern[] { 1, 17, 512, 3, 100, 64, 1023, 2, 4096, 31, 256, 7 };
// This must be at least the largest entry of varyingPattern (4096), because it becomes o.block,
// which sizes the audio buffers every run() writes into.
constexpr int varyingMaximum = 4096;

/** Where --generate burst and nanburst break the signal: from a quarter second on, 700 frames. */
constexpr int64_t burstLength = 700;
// The burst starts a quarter of a second in, truncated: at 48000 Hz that is frame 12000, so the
// burst covers frames 12000 to 12699.
int64_t burstStart (double rate) { return (int64_t) (rate / 4); }

// Accepts the text only if std::stod consumes all of it and the result is finite. "12abc" stops
// after two characters and fails, "inf" and "nan" parse but fail isfinite, and stod's own
// exceptions are swallowed. Every failure ends in a usage error, exit code 2.
double parseNumber (const std::string& text, const std::string& what)
{
    try
    {
        size_t used = 0;
        const auto value = std::stod (text, &used);

        if (used == text.size() && std::isfinite (value))
            return value;
    }
    catch (const std::exception&)
    {}

    usageError ("invalid number for " + what + ": '" + text + "'");
}

void printUsage (std::ostream& os)
{
    os << "usage: orvane_lv2host --bundle <dir.lv2> --uri <plugin uri> --in <in.wav> --out <out.wav>\n"
          "                      [--block N] [--set Id=value ...] [--bpm B] [--beat Q] [--list-params]\n"
          "       --generate impulse|noise|silence|sine --seconds S --rate R --channels C  (instead of --in;\n"
          "                      defaults 1 s, 48000 Hz, 2 channels)\n"
          "  --block N     samples per run() call, default 512; the last block may be shorter;\n"
          "                'varying' changes the size with every call (up to 4096)\n"
          "  --set Id=v    parameter id (or full property URI) in the parameter's own unit, or a\n"
          "                control port symbol; repeatable\n"
          "  --bpm/--beat  send a rolling time:Position (4/4) with every block\n"
          "  --list-params print the patch:writable property URIs and labels, tab-separated\n"
          "  --leave-optional-unconnected  never connect ports marked lv2:connectionOptional\n"
          "  --automate N  sets every parameter to a random value every N frames\n"
          "  --state-roundtrip  after rendering: save the state, change every parameter, restore,\n"
          "                save again; fails unless both saves are identical\n"
          "  --check-scale-points  sends each scale point of each parameter and prints the value\n"
          "                the plug-in stores: property, label, sent value, stored value\n"
          "  --cycles N    instantiates, activates, runs, deactivates and frees two instances at\n"
          "                once, N times, and prints the process's threads and heap before and after\n";
}

// Reads argv once from left to right, then checks how the options combine. A later repeat of an
// option overwrites the earlier one, except --set, which accumulates.
Options parseArguments (int argc, char** argv)
{
    Options o;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        // Consumes the next argument by advancing i, so an option's value is not examined again as
        // an option of its own.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usageError ("missing value after " + arg);

            return argv[++i];
        };

        if (arg == "--bundle")
            o.bundle = value();
        else if (arg == "--uri")
            o.uri = value();
        else if (arg == "--in")
            o.inPath = value();
        else if (arg == "--out")
            o.outPath = value();
        else if (arg == "--generate")
            o.generate = value();
        else if (arg == "--list-params")
            o.listParams = true;
        else if (arg == "--leave-optional-unconnected")
            o.leaveOptionalUnconnected = true;
        else if (arg == "--state-roundtrip")
            o.stateRoundTrip = true;
        else if (arg == "--check-scale-points")
            o.checkScalePoints = true;
        else if (arg == "--automate")
        {
            const auto v = parseNumber (value(), arg);

            // 1 << 20 is 1048576, and the floor comparison rejects fractions such as 2.5.
            if (v < 1 || v > 1 << 20 || v != std::floor (v))
                usageError ("--automate must be an integer between 1 and 1048576");

            o.automateEvery = (int) v;
        }
        else if (arg == "--cycles")
        {
            const auto v = parseNumber (value(), arg);

            if (v < 1 || v > 10000 || v != std::floor (v))
                usageError ("--cycles must be an integer between 1 and 10000");

            o.cycles = (int) v;
        }
        else if (arg == "--block" && i + 1 < argc && std::string (argv[i + 1]) == "varying")
        {
            // The condition above has to come before the numeric --block branch below, otherwise
            // "varying" would reach parseNumber and be rejected. Here the word is consumed by
            // hand.
            ++i;
            o.varyingBlocks = true;
            o.block = varyingMaximum;
        }
        else if (arg == "--block")
        {
            const auto v = parseNumber (value(), arg);

            if (v < 1 || v > 1 << 20 || v != std::floor (v))
                usageError ("--block must be an integer between 1 and 1048576");

            o.block = (int) v;
        }
        else if (arg == "--rate")
        {
            o.rate = parseNumber (value(), arg);

            if (*o.rate < 1000 || *o.rate > 1536000)
                usageError ("--rate out of range");
        }
        else if (arg == "--seconds")
        {
            o.seconds = parseNumber (value(), arg);

            if (*o.seconds < 0 || *o.seconds > 3600)
                usageError ("--seconds out of range");
        }
        else if (arg == "--channels")
        {
            const auto v = parseNumber (value(), arg);

            if (v < 1 || v > 64 || v != std::floor (v))
                usageError ("--channels must be an integer between 1 and 64");

            o.channels = (int) v;
        }
        else if (arg == "--bpm")
        {
            // any tempo a host might send, hostile ones included: 0, negative, nan
            const auto text = value();
            // "nan" is special-cased because parseNumber rejects non-finite numbers; zero and
            // negative tempos pass through unchecked.
            o.bpm = text == "nan" ? std::numeric_limits<double>::quiet_NaN() : parseNumber (text, arg);
        }
        else if (arg == "--beat")
        {
            o.beat = parseNumber (value(), arg);

            if (*o.beat < 0)
                usageError ("--beat must not be negative");
        }
        else if (arg == "--set")
        {
            const auto assignment = value();
            const auto eq = assignment.find ('=');

            // Rejects "=5", "gain=" and text without '='. The split is at the first '=', so
            // "a=b=c" gives id "a" and value "b=c", which later fails parseNumber in run.
            if (eq == std::string::npos || eq == 0 || eq + 1 == assignment.size())
                usageError ("--set expects Id=value, got '" + assignment + "'");

            o.sets.emplace_back (assignment.substr (0, eq), assignment.substr (eq + 1));
        }
        else if (arg == "-h" || arg == "--help")
        {
            printUsage (std::cout);
            // Help exits here with status 0, without checking any other option.
            std::exit (0);
        }
        else
        {
            usageError ("unknown option " + arg);
        }
    }

    if (o.bundle.empty() || o.uri.empty())
        usageError ("--bundle and --uri are required");

    // Listing parameters or checking scale points reads neither audio nor an output file, so the
    // checks below are skipped.
    if (o.listParams || o.checkScalePoints)
        return o;

    // Cycles mode renders no file, so it is the only mode allowed to omit --out.
    if (o.outPath.empty() && o.cycles == 0)
        usageError ("--out is required");

    // Exactly one of --in and --generate, except that cycles mode may omit both. generate then
    // matches no signal name and returns silence: 1 s, 48000 Hz, 2 channels.
    if (o.inPath.empty() == o.generate.empty() && ! (o.cycles > 0 && o.inPath.empty()))
        usageError ("give exactly one of --in and --generate");

    // A WAV input brings its own rate, length and channel count.
    if (! o.inPath.empty() && (o.rate || o.seconds || o.channels))
        usageError ("--rate, --seconds and --channels only apply with --generate");

    static const std::vector<std::string> signals { "impulse", "noise", "silence", "sine", "square",
                                                    "dc", "subnormal", "burst", "nanburst" };

    if (! o.generate.empty() && std::find (signals.begin(), signals.end(), o.generate) == signals.end())
        usageError ("--generate must be one of impulse, noise, silence, sine, square, dc, subnormal, burst, nanburst");

    return o;
}

//==============================================================================
/** Interleaved audio with its format. */
struct Audio
{
    double rate = 0;
    int channels = 0;
    int64_t frames = 0;
    std::vector<float> samples; // interleaved

    // Interleaved index: frame 10 of channel 1 in stereo is samples[21].
    float at (int64_t frame, int channel) const { return samples[(size_t) (frame * channels + channel)]; }
};

// Reads the whole file into memory as floats, whatever its sample format, and keeps the file's
// rate and channel count. An open failure reports libsndfile's last error, and a short read is a
// runtime error with exit code 1.
Audio readWav (const std::string& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);

    if (file == nullptr)
        runtimeError ("cannot read " + path + ": " + sf_strerror (nullptr));

    Audio a;
    a.rate = info.samplerate;
    a.channels = info.channels;
    a.frames = info.frames;
    a.samples.resize ((size_t) (info.frames * info.channels));
    const auto got = sf_readf_float (file, a.samples.data(), info.frames);
    sf_close (file);

    if (got != info.frames)
        runtimeError ("short read from " + path);

    return a;
}

// Writes a 32-bit float WAV with the rate rounded to a whole number, so 44100.4 becomes 44100. An
// open failure or a short write is a runtime error.
void writeWav (const std::string& path, const Audio& a)
{
    SF_INFO info {};
    info.samplerate = (int) std::lround (a.rate);
    info.channels = a.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);

    if (file == nullptr)
        runtimeError ("cannot write " + path + ": " + sf_strerror (nullptr));

    const auto written = sf_writef_float (file, a.samples.data(), a.frames);
    sf_close (file);

    if (written != a.frames)
        runtimeError ("short write to " + path);
}

// Builds the --generate signal with defaults of 48000 Hz, 2 channels and 1 s, which gives 48000
// frames. Every sample starts at zero, so "silence" needs no branch of its own.
Audio generate (const Options& o)
{
    Audio a;
    a.rate = o.rate.value_or (48000.0);
    a.channels = o.channels.value_or (2);
    a.frames = (int64_t) std::llround (o.seconds.value_or (1.0) * a.rate);
    a.samples.assign ((size_t) (a.frames * a.channels), 0.0f);

    if (o.generate == "impulse")
    {
        // Only frame 0 of each channel is 1. The frames > 0 test guards --seconds 0, which leaves
        // the buffer empty.
        for (int c = 0; c < a.channels && a.frames > 0; ++c)
            a.samples[(size_t) c] = 1.0f;
    }
    else if (o.generate == "sine")
    {
        const double twoPi = 2.0 * 3.14159265358979323846;

        // A 1 kHz sine at half amplitude, the same on every channel.
        for (int64_t n = 0; n < a.frames; ++n)
            for (int c = 0; c < a.channels; ++c)
                a.samples[(size_t) (n * a.channels + c)] = (float) (0.5 * std::sin (twoPi * 1000.0 * (double) n / a.rate));
    }
    else if (o.generate == "square" || o.generate == "dc" || o.generate == "subnormal")
    {
        // square: blocks of 50 frames at +1, then 50 at -1, so the period is 100 frames. dc: a
        // constant 0.5. subnormal: 1 to 1000 times the smallest denormal float, repeating every
        // 1000 frames, which keeps every sample subnormal.
        for (int64_t n = 0; n < a.frames; ++n)
            for (int c = 0; c < a.channels; ++c)
                a.samples[(size_t) (n * a.channels + c)] =
                    o.generate == "square" ? ((n / 50) % 2 == 0 ? 1.0f : -1.0f)
                    : o.generate == "dc"   ? 0.5f
                                           : std::numeric_limits<float>::denorm_min() * (float) (1 + n % 1000);
    }

    // Burst and nanburst start from the same noise, and the loop further down overwrites their
    // broken stretch.
    if (o.generate == "noise" || o.generate == "burst" || o.generate == "nanburst")
    {
        // xorshift32, one fixed seed per channel so the channels differ but every run is identical.
        for (int c = 0; c < a.channels; ++c)
        {
            uint32_t state = 0x9E3779B9u ^ (uint32_t) (c + 1) * 0x85EBCA6Bu;

            for (int64_t n = 0; n < a.frames; ++n)
            {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // The top 24 bits divided by 2^24 fit a float exactly and lie in [0, 1). They are
                // mapped to [-1, 1).
                const auto unit = (double) (state >> 8) / (double) (1u << 24); // [0, 1)
                a.samples[(size_t) (n * a.channels + c)] = (float) (unit * 2.0 - 1.0);
            }
        }
    }

    // a stretch of broken input inside noise: huge values, or NaN and infinities
    if (o.generate == "burst" || o.generate == "nanburst")
        for (int64_t n = burstStart (a.rate); n < std::min (a.frames, burstStart (a.rate) + burstLength); ++n)
            for (int c = 0; c < a.channels; ++c)
                a.samples[(size_t) (n * a.channels + c)] =
                    o.generate == "burst" ? (c == 0 ? 1e30f : -1e30f)
                    : n % 3 == 0          ? std::numeric_limits<float>::quiet_NaN()
                                          : (n % 3 == 1 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();

    // At 48000 Hz, burst writes +1e30 on channel 0 and -1e30 on the other channels for frames
    // 12000 to 12699. nanburst cycles NaN, +inf and -inf by frame modulo 3, starting with NaN at
    // frame 12000. A signal shorter than burstStart gets no burst at all.
    return a;
}

// Counts the process's threads as the entries of /proc/self/task, skipping "." and "..". It
// returns 0 if the directory cannot be opened.
int threadCount()
{
    int count = 0;

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (const auto* entry = readdir (dir))
            count += entry->d_name[0] != '.' ? 1 : 0;

        closedir (dir);
    }

    return count;
}

/** Decodes the text a JUCE plug-in stores as its LV2 state: the byte count, a dot, then six bits
    per character, least significant bit first, from the alphabet below. */
std::string decodeJuceBase64 (const std::string& text)
{
    // The position of a character in this alphabet is its six-bit digit value.
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');

    if (dot == std::string::npos)
        runtimeError ("the stored state is not in JUCE's text form");

    // The count before the dot sizes the result, and bits beyond it are dropped. If the count is
    // not numeric, std::stoul throws, and main turns that into exit code 1.
    std::string bytes ((size_t) std::stoul (text.substr (0, dot)), '\0');
    size_t bit = 0;

    for (const auto c : text.substr (dot + 1))
    {
        // The stored text may carry a trailing NUL; decoding stops there.
        if (c == '\0')
            break;

        const auto digit = alphabet.find (c);

        // A character outside the alphabet adds no bits and does not advance the bit position.
        // Example: digit 5 (binary 101) at bit 0 sets bits 0 and 2 of byte 0.
        for (int b = 0; b < 6 && digit != std::string::npos; ++b, ++bit)
            if (bit / 8 < bytes.size() && ((digit >> b) & 1) != 0)
                bytes[bit / 8] = (char) (bytes[bit / 8] | (1 << (bit % 8)));
    }

    return bytes;
}

/** The value the plug-in stored for one parameter id in its saved state (a "PARAM" entry of the
    XML after the 8-byte header of JUCE's binary XML form), or nan. */
template <typename Stored>
float storedParameterValue (const Stored& stored, uint32_t stringType, const std::string& id)
{
    // Decodes each string-typed entry in ascending key order and returns the first one holding the
    // exact text <PARAM id="ID" value=". std::stof then reads the number that follows. Keys of
    // other types are skipped.
    for (const auto& [key, entry] : stored)
    {
        if (entry.second != stringType)
            continue;

        const auto xml = decodeJuceBase64 (entry.first);
        const auto at = xml.find ("<PARAM id=\"" + id + "\" value=\"");

        // Seven is the length of value=", so parsing starts at the first character of the number.
        if (at != std::string::npos)
            return std::stof (xml.substr (xml.find ("value=\"", at) + 7));
    }

    return std::numeric_limits<float>::quiet_NaN();
}

//==============================================================================
/** Owns a LilvNode. */
struct NodeDeleter
{
    void operator() (LilvNode* n) const { lilv_node_free (n); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

struct NodesDeleter
{
    void operator() (LilvNodes* n) const { lilv_nodes_free (n); }
};
using Nodes = std::unique_ptr<LilvNodes, NodesDeleter>;

// A null node gives an empty string instead of a crash in lilv_node_as_string.
std::string nodeString (const LilvNode* n) { return n != nullptr ? lilv_node_as_string (n) : ""; }

/** Text after the last ':', '#' or '/' of a URI: the parameter id the plug-in was built with. */
std::string uriTail (const std::string& uri)
{
    const auto pos = uri.find_last_of (":#/");
    return pos == std::string::npos ? uri : uri.substr (pos + 1);
}

struct Parameter
{
    // The label falls back to the URI tail when the plug-in declares no rdfs:label.
    std::string uri, label;
    // Empty when the bound is absent or not numeric. Range checks skip a missing bound, and random
    // values need both.
    std::optional<float> minimum, maximum;
};

struct World
{
    World() : world (lilv_world_new()) {}
    // The lilv nodes and plug-ins found through this world are only used while it exists; run
    // keeps it alive until it returns.
    ~World() { lilv_world_free (world); }

    Node uri (const char* text) const { return Node (lilv_new_uri (world, text)); }

    LilvWorld* world;
};

// Integer literals count too, so lv2:maximum 10 gives 10.0f. Strings and URIs give an empty
// result.
std::optional<float> nodeFloat (const LilvNode* n)
{
    if (n != nullptr && (lilv_node_is_float (n) || lilv_node_is_int (n)))
        return lilv_node_as_float (n);

    return {};
}

std::vector<Parameter> findWritableParameters (const World& w, const LilvPlugin* plugin)
{
    const auto writable = w.uri (LV2_PATCH__writable);
    const auto label = w.uri (rdfsLabelUri);
    const auto minimum = w.uri (LV2_CORE__minimum);
    const auto maximum = w.uri (LV2_CORE__maximum);

    std::vector<Parameter> result;
    // Asking the plug-in (not the world) loads its data files, where the properties are described.
    const Nodes found (lilv_plugin_get_value (plugin, writable.get()));

    LILV_FOREACH (nodes, it, found.get())
    {
        const auto* property = lilv_nodes_get (found.get(), it);
        Parameter p;
        p.uri = nodeString (property);

        // lilv_world_get returns a new node holding the first matching object or null, and Node
        // frees it.
        const Node labelNode (lilv_world_get (w.world, property, label.get(), nullptr));
        p.label = labelNode != nullptr ? nodeString (labelNode.get()) : uriTail (p.uri);

        const Node minNode (lilv_world_get (w.world, property, minimum.get(), nullptr));
        const Node maxNode (lilv_world_get (w.world, property, maximum.get(), nullptr));
        p.minimum = nodeFloat (minNode.get());
        p.maximum = nodeFloat (maxNode.get());
        result.push_back (std::move (p));
    }

    return result;
}

//==============================================================================
/** One buffer per port, aligned for atoms, sized in bytes. */
struct PortBuffer
{
    // Rounds the byte count up to whole 64-bit words and adds one spare word. The uint64_t storage
    // gives the 8-byte alignment atoms need. Example: 100 bytes gives 13 + 1 = 14 words, and
    // size() reports 104.
    explicit PortBuffer (size_t bytes) : storage ((bytes + 7) / 8 + 1, 0) {}
    void* data() { return storage.data(); }
    size_t size() const { return (storage.size() - 1) * 8; }
    std::vector<uint64_t> storage;
};

enum class PortRole
{
    audioIn,
    audioOut,
    controlIn,
    controlOut,
    atomIn,
    atomOut,
    other
};

struct Port
{
    uint32_t index = 0;
    std::string symbol;
    PortRole role = PortRole::other;
    // Stays true unless the plug-in declares a main group and this port is not in it.
    bool main = true; // audio: belongs to the main input/output group (or no groups declared)
    bool optional = false;
    // False only for lv2:connectionOptional ports under --leave-optional-unconnected; these are
    // not connected and get no buffer.
    bool connected = true;
    // Its address is passed to connect_port, so the ports vector is sized once and must not
    // reallocate while instances exist.
    float control = 0.0f; // control value (input) or sink (output)
    std::unique_ptr<PortBuffer> buffer;
};

// Loads the bundle, reads the parameters and ports, prepares the input, buffers and features, then
// runs one mode: list parameters, check scale points, cycle instances, or render. A render can be
// followed by the state round trip and ends with the summary line.
int run (const Options& o)
{
    World w;

    // Load exactly the given bundle, never the whole LV2_PATH.
    char resolved[PATH_MAX];

    if (realpath (o.bundle.c_str(), resolved) == nullptr)
        runtimeError ("bundle not found: " + o.bundle);

    std::string bundleDir = resolved;

    // A lilv bundle URI is a directory URI and must end in '/'.
    if (bundleDir.back() != '/')
        bundleDir += '/';

    const Node bundleUri (lilv_new_file_uri (w.world, nullptr, bundleDir.c_str()));
    lilv_world_load_bundle (w.world, bundleUri.get());

    const Node pluginUri = w.uri (o.uri.c_str());
    // The plug-in pointer belongs to the world and stays valid as long as w does.
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w.world), pluginUri.get());

    if (plugin == nullptr)
        runtimeError ("no plug-in <" + o.uri + "> in bundle " + bundleDir);

    const auto parameters = findWritableParameters (w, plugin);

    // Listing returns before the ports are examined, so it also works for plug-ins whose ports
    // this host cannot run.
    if (o.listParams)
    {
        for (const auto& p : parameters)
            std::cout << p.uri << '\t' << p.label << '\n';

        return 0;
    }

    // Ports.
    const auto lv2InputPort = w.uri (LV2_CORE__InputPort);
    const auto lv2OutputPort = w.uri (LV2_CORE__OutputPort);
    const auto lv2AudioPort = w.uri (LV2_CORE__AudioPort);
    const auto lv2ControlPort = w.uri (LV2_CORE__ControlPort);
    const auto atomAtomPort = w.uri (LV2_ATOM__AtomPort);
    const auto connectionOptional = w.uri (LV2_CORE__connectionOptional);
    const auto pgGroup = w.uri (LV2_PORT_GROUPS__group);
    const auto pgMainInput = w.uri (LV2_PORT_GROUPS__mainInput);
    const auto pgMainOutput = w.uri (LV2_PORT_GROUPS__mainOutput);
    const auto rszMinimumSize = w.uri (LV2_RESIZE_PORT__minimumSize);

    const Nodes mainInputs (lilv_plugin_get_value (plugin, pgMainInput.get()));
    const Nodes mainOutputs (lilv_plugin_get_value (plugin, pgMainOutput.get()));
    // Only the first declared main group counts on each side.
    const auto* mainInputGroup = mainInputs != nullptr ? lilv_nodes_get_first (mainInputs.get()) : nullptr;
    const auto* mainOutputGroup = mainOutputs != nullptr ? lilv_nodes_get_first (mainOutputs.get()) : nullptr;

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<Port> ports (numPorts);
    std::vector<float> defaults (numPorts), minimums (numPorts), maximums (numPorts);
    // Ranges or defaults a port does not declare come back as NaN, which the control branch
    // replaces with 0.
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());

    size_t atomBufferBytes = 65536;

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* lp = lilv_plugin_get_port_by_index (plugin, i);
        auto& p = ports[i];
        p.index = i;
        p.symbol = nodeString (lilv_port_get_symbol (plugin, lp));
        p.optional = lilv_port_has_property (plugin, lp, connectionOptional.get());

        const bool isInput = lilv_port_is_a (plugin, lp, lv2InputPort.get());
        const bool isOutput = lilv_port_is_a (plugin, lp, lv2OutputPort.get());

        if (lilv_port_is_a (plugin, lp, lv2AudioPort.get()))
        {
            p.role = isInput ? PortRole::audioIn : PortRole::audioOut;
            const auto* mainGroup = isInput ? mainInputGroup : mainOutputGroup;

            // With a main group declared, an audio port without a group or in a different group is
            // not main, for example a side-chain. Without a declared group every audio port stays
            // main.
            if (mainGroup != nullptr)
            {
                const Node group (lilv_port_get (plugin, lp, pgGroup.get()));
                p.main = group != nullptr && lilv_node_equals (group.get(), mainGroup);
            }
        }
        else if (lilv_port_is_a (plugin, lp, lv2ControlPort.get()))
        {
            p.role = isInput ? PortRole::controlIn : PortRole::controlOut;
            p.control = std::isnan (defaults[i]) ? 0.0f : defaults[i];
        }
        else if (lilv_port_is_a (plugin, lp, atomAtomPort.get()))
        {
            p.role = isInput ? PortRole::atomIn : PortRole::atomOut;
            const Nodes sizes (lilv_port_get_value (plugin, lp, rszMinimumSize.get()));

            // One size serves all atom ports: the largest rsz:minimumSize declared by any of them,
            // and never less than 65536 bytes.
            if (sizes != nullptr && lilv_nodes_size (sizes.get()) > 0)
                atomBufferBytes = std::max (atomBufferBytes, (size_t) lilv_node_as_int (lilv_nodes_get_first (sizes.get())));
        }

        // An unsupported port type is fatal only if the port must be connected. An optional one
        // keeps the role other and is later connected to nullptr.
        if (p.role == PortRole::other && ! p.optional)
            runtimeError ("port '" + p.symbol + "' has a type this host does not support");

        if (! isInput && ! isOutput)
            runtimeError ("port '" + p.symbol + "' is neither input nor output");
    }

    // Input signal.
    Audio input = o.inPath.empty() ? generate (o) : readWav (o.inPath);

    // Both lists follow port index order, and file channel k feeds the k-th entry of audioIns.
    std::vector<Port*> audioIns, audioOuts;

    for (auto& p : ports)
    {
        if (p.role == PortRole::audioIn && p.main && ! (o.leaveOptionalUnconnected && p.optional))
            audioIns.push_back (&p);
        if (p.role == PortRole::audioOut && p.main && ! (o.leaveOptionalUnconnected && p.optional))
            audioOuts.push_back (&p);
    }

    if (audioOuts.empty())
        runtimeError ("the plug-in has no audio output");

    // A file with more channels than the main inputs is rejected, while fewer are allowed. Mono
    // feeds every input; otherwise the extra inputs get silence, as runBlock shows.
    if (audioIns.empty() || input.channels > (int) audioIns.size())
        usageError ("input has " + std::to_string (input.channels) + " channels but the plug-in's main input has "
                    + std::to_string (audioIns.size()));

    // Parameter and control assignments from --set.
    std::vector<std::pair<std::string, float>> propertySets; // property URI, plain value

    for (const auto& [id, text] : o.sets)
    {
        const auto value = (float) parseNumber (text, "--set " + id);

        // An id matches either the full property URI or its tail; if two parameters share a tail,
        // the first wins. Parameters are tried before control port symbols.
        const auto param = std::find_if (parameters.begin(), parameters.end(), [&] (const Parameter& p) { return p.uri == id || uriTail (p.uri) == id; });

        if (param != parameters.end())
        {
            // Only the bounds that exist are checked, so a parameter without lv2:maximum accepts
            // any value above its minimum.
            if ((param->minimum && value < *param->minimum) || (param->maximum && value > *param->maximum))
            {
                std::ostringstream range;
                range << "[" << param->minimum.value_or (-INFINITY) << ", " << param->maximum.value_or (INFINITY) << "]";
                usageError ("--set " + id + "=" + text + " is outside the parameter's range " + range.str());
            }

            propertySets.emplace_back (param->uri, value);
            continue;
        }

        const auto port = std::find_if (ports.begin(), ports.end(), [&] (const Port& p) { return p.role == PortRole::controlIn && p.symbol == id; });

        if (port != ports.end())
        {
            // A control port takes the value directly; it keeps it for the whole render because
            // nothing else writes this field.
            port->control = value;
            continue;
        }

        usageError ("unknown parameter '" + id + "' (see --list-params)");
    }

    // Automation sends every parameter up to block / N + 1 times per block.
    if (o.automateEvery)
        atomBufferBytes = std::max (atomBufferBytes, ((size_t) o.block / (size_t) *o.automateEvery + 2) * parameters.size() * 64 + 1024);

    // Features.
    UridTable urids;
    // The plug-in maps through this same table, so the URIDs the host forges match the ones the
    // plug-in compares against.
    const auto urid = [&] (const char* uri) { return urids.map (uri); };

    // With --block varying this is 4096, which covers every size in the pattern.
    const int32_t maxBlock = o.block;
    const int32_t minBlock = 1; // the last block may be shorter than the others
    const int32_t nominalBlock = o.block;
    // This already includes the automation growth computed above. For example, block 512,
    // --automate 100 and 10 parameters give (5 + 2) * 10 * 64 + 1024 = 5504 bytes, below the 65536
    // minimum, so nothing changes.
    const int32_t sequenceSize = (int32_t) atomBufferBytes;
    // The instance is created at the input's rate, and the option carries the same rate as a
    // float.
    const float sampleRate = (float) input.rate;

    const LV2_URID atomInt = urid (LV2_ATOM__Int), atomFloat = urid (LV2_ATOM__Float);

    const LV2_Options_Option optionList[] {
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), atomInt, &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };

    // The features and optionList are locals of run; every instance is freed before run returns,
    // so they outlive all of them.
    const LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeatureData };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeatureData };
    // LV2_Feature::data is a non-const void*, hence the cast.
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (optionList) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // LV2 expects a null-terminated array of features; boundedBlockLength carries no data.
    const LV2_Feature* features[] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    // Buffers, shared by every instance of the run (two instances at once take turns in them).
    Port* atomIn = nullptr;
    // Only the first atom input receives the forged messages; any further atom inputs keep their
    // zero-filled buffers. Every atom output is reset before each run.
    std::vector<Port*> atomOuts;

    for (auto& p : ports)
    {
        // Skipping here leaves the port without a buffer, and instantiate skips it because
        // connected is false.
        if (o.leaveOptionalUnconnected && p.optional)
        {
            p.connected = false;
            continue;
        }

        switch (p.role)
        {
            case PortRole::audioIn:
            case PortRole::audioOut:
                // Room for o.block floats, the largest n that blockLength returns.
                p.buffer = std::make_unique<PortBuffer> ((size_t) o.block * sizeof (float));
                break;

            case PortRole::atomIn:
            case PortRole::atomOut:
                p.buffer = std::make_unique<PortBuffer> (atomBufferBytes);

                if (p.role == PortRole::atomIn && atomIn == nullptr)
                    atomIn = &p;
                else if (p.role == PortRole::atomOut)
                    atomOuts.push_back (&p);

                break;

            case PortRole::controlIn:
            case PortRole::controlOut:
            // Control ports connect to Port::control instead of a buffer. Optional ports of role
            // other are connected to nullptr.
            case PortRole::other:
                break;
        }
    }

    using InstancePtr = std::unique_ptr<LilvInstance, void (*) (LilvInstance*)>;

    // Creates one instance and connects every connected port to the shared buffers and control
    // fields. Cycles mode calls it twice per session, so two instances then read and write the
    // same memory in turn. A failed instantiation throws, giving exit code 1.
    const auto instantiate = [&] {
        LilvInstance* made = lilv_plugin_instantiate (plugin, input.rate, features);

        if (made == nullptr)
            runtimeError ("failed to instantiate <" + o.uri + ">");

        for (auto& p : ports)
        {
            if (! p.connected)
                continue;

            if (p.role == PortRole::controlIn || p.role == PortRole::controlOut)
                lilv_instance_connect_port (made, p.index, &p.control);
            else
                lilv_instance_connect_port (made, p.index, p.buffer != nullptr ? p.buffer->data() : nullptr);
        }

        // The owner frees the instance with lilv_instance_free; the callers deactivate it before
        // that.
        return InstancePtr (made, lilv_instance_free);
    };

    // Parameters or a transport request with no atom input fail here, before any audio is
    // processed.
    if (atomIn == nullptr && (! propertySets.empty() || o.bpm || o.beat))
        runtimeError ("the plug-in has no atom input for parameters or transport");

    // Each patch:Set event takes well under 64 bytes, the position object under 256.
    if (propertySets.size() * 64 + 512 > atomBufferBytes)
        usageError ("too many --set assignments for the plug-in's atom buffer");

    // Atom messages.
    LV2_Atom_Forge forge;
    // The forge maps its own atom type URIs through the same table as the plug-in.
    lv2_atom_forge_init (&forge, &urids.mapFeatureData);

    const LV2_URID patchSet = urid (LV2_PATCH__Set), patchProperty = urid (LV2_PATCH__property),
                   patchValue = urid (LV2_PATCH__value), timePosition = urid (LV2_TIME__Position),
                   timeFrame = urid (LV2_TIME__frame), timeSpeed = urid (LV2_TIME__speed),
                   timeBpm = urid (LV2_TIME__beatsPerMinute), timeBeat = urid (LV2_TIME__beat),
                   timeBarBeat = urid (LV2_TIME__barBeat), timeBar = urid (LV2_TIME__bar),
                   timeBeatsPerBar = urid (LV2_TIME__beatsPerBar), timeBeatUnit = urid (LV2_TIME__beatUnit);

    // Either option sends a position. With only --beat, the beat stays fixed and no tempo key is
    // sent.
    const bool sendPosition = o.bpm.has_value() || o.beat.has_value();
    const double beatsPerBar = 4.0;

    // patch:Set messages for the next block: the --set assignments first
    std::vector<std::pair<std::string, float>> pendingSets = propertySets;
    // The fixed seed makes the automation and round-trip values the same on every run.
    std::mt19937 automationRandom (12345);
    bool automating = o.automateEvery.has_value();

    // Writes one patch:Set object at the given frame offset, with the property as a URID and the
    // value as a float. The caller must already have opened the sequence on the forge.
    const auto forgeSet = [&] (int64_t time, const std::string& property, float value) {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, time);
        lv2_atom_forge_object (&forge, &object, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, urids.map (property.c_str()));
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    };

    // One random value per parameter, between its bounds; parameters missing either bound are
    // skipped.
    const auto forgeRandomSets = [&] (int64_t time) {
        for (const auto& p : parameters)
            if (p.minimum && p.maximum)
                forgeSet (time, p.uri, std::uniform_real_distribution<float> (*p.minimum, *p.maximum) (automationRandom));
    };

    // Rebuilds the whole input sequence for one block of n frames starting at frame. Queued sets
    // go at offset 0, automation events at their offsets inside the block, and the position object
    // at offset 0.
    const auto fillControlInput = [&] (int64_t frame, uint32_t n) {
        if (atomIn == nullptr)
            return;

        // Writing restarts at the start of the buffer each block, with the PortBuffer's rounded
        // size as the limit.
        lv2_atom_forge_set_buffer (&forge, static_cast<uint8_t*> (atomIn->buffer->data()), atomIn->buffer->size());
        LV2_Atom_Forge_Frame sequence;
        // Unit 0 leaves event times as frame offsets, which is how forgeSet and the position stamp
        // them.
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        for (const auto& [property, value] : pendingSets)
            forgeSet (0, property, value);

        pendingSets.clear();

        // --automate N: all parameters at random, at every frame that is a multiple of N
        if (automating)
            for (int64_t k = 0; k < (int64_t) n; ++k)
                if ((frame + k) % *o.automateEvery == 0)
                    forgeRandomSets (k);

        // The transport rolls from --beat at --bpm. The position goes out with every block, as
        // a host with a running transport does.
        if (sendPosition)
        {
            // Example: --beat 2 --bpm 120 at 48000 Hz, frame 96000: 2 + 96000 / 48000 * 120 / 60 =
            // 6 beats. That gives bar = floor(6 / 4) = 1 and barBeat = 6 - 4 = 2.
            const double beat = o.beat.value_or (0.0) + (o.bpm ? (double) frame / input.rate * *o.bpm / 60.0 : 0.0);
            const double bar = std::floor (beat / beatsPerBar);

            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, timePosition);
            lv2_atom_forge_key (&forge, timeFrame);
            lv2_atom_forge_long (&forge, frame);
            lv2_atom_forge_key (&forge, timeSpeed);
            lv2_atom_forge_float (&forge, 1.0f);

            if (o.bpm)
            {
                lv2_atom_forge_key (&forge, timeBpm);
                lv2_atom_forge_float (&forge, (float) *o.bpm);
            }

            lv2_atom_forge_key (&forge, timeBeat);
            lv2_atom_forge_double (&forge, beat);
            lv2_atom_forge_key (&forge, timeBarBeat);
            lv2_atom_forge_float (&forge, (float) (beat - bar * beatsPerBar));
            lv2_atom_forge_key (&forge, timeBar);
            lv2_atom_forge_long (&forge, (int64_t) bar);
            lv2_atom_forge_key (&forge, timeBeatsPerBar);
            lv2_atom_forge_float (&forge, (float) beatsPerBar);
            lv2_atom_forge_key (&forge, timeBeatUnit);
            lv2_atom_forge_int (&forge, 4);
            lv2_atom_forge_pop (&forge, &object);
        }

        // Closing the frame writes the sequence's final size into its header.
        lv2_atom_forge_pop (&forge, &sequence);
    };

    // The plug-in replaces this header with the sequence it writes, so it is reset before every
    // run. Otherwise the next run would see the previous output's size as its capacity.
    const auto resetAtomOutputs = [&] {
        // An output sequence starts as a chunk whose size is the space the plug-in may fill.
        for (auto* p : atomOuts)
        {
            auto* atom = static_cast<LV2_Atom*> (p->buffer->data());
            atom->type = urid (LV2_ATOM__Chunk);
            // The capacity excludes the 8-byte atom header itself.
            atom->size = (uint32_t) (p->buffer->size() - sizeof (LV2_Atom));
        }
    };

    // One run() of n frames from frame `start` of the input; the output stays in the port buffers.
    const auto runBlock = [&] (LilvInstance* instance, int64_t start, uint32_t n) {
        // A mono file feeds every main input; otherwise channel k feeds input k. Inputs outside
        // the main group (side-chains) stay silent.
        for (size_t k = 0; k < audioIns.size(); ++k)
        {
            auto* dst = static_cast<float*> (audioIns[k]->buffer->data());
            // Example: a stereo file with four main inputs sends channels 0 and 1 to inputs 0 and
            // 1 and silence to 2 and 3. A mono file with two inputs sends channel 0 to both.
            const int channel = (int) (k % (size_t) input.channels);

            for (uint32_t s = 0; s < n; ++s)
                dst[s] = k < (size_t) input.channels || input.channels == 1 ? input.at (start + s, channel) : 0.0f;
        }

        // Side-chain buffers are cleared over the full block size on every run, because they are
        // shared and may have been written before.
        for (auto& p : ports)
            if (p.role == PortRole::audioIn && ! p.main && p.connected)
                std::fill_n (static_cast<float*> (p.buffer->data()), o.block, 0.0f);

        // The control sequence is forged from the same start frame, so the transport position and
        // the automation times follow the audio.
        fillControlInput (start, n);
        resetAtomOutputs();

        lilv_instance_run (instance, n);
    };

    // Varying mode picks the size by call number; otherwise it uses o.block. The size is clamped
    // to the frames left, but never below 1. Example: 1000 frames with block 512 gives 512, then
    // 488.
    const auto blockLength = [&] (int64_t call, int64_t start) {
        const int64_t size = o.varyingBlocks ? varyingPattern[call % (int64_t) std::size (varyingPattern)] : o.block;
        return (uint32_t) std::min<int64_t> (size, std::max<int64_t> (input.frames - start, 1));
    };

    // The plug-in's stored state through its state interface, as a host saves a session.
    using StoredState = std::map<uint32_t, std::pair<std::string, uint32_t>>; // key: value, type

    // Asks the plug-in to save through its state interface, with POD and portable flags. The store
    // callback copies each value into a map keyed by URID, and a repeated key overwrites the
    // earlier value. A missing interface is a runtime error.
    const auto saveState = [&] (LilvInstance* instance) {
        const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

        if (iface == nullptr)
            runtimeError ("the plug-in has no state interface");

        StoredState stored;
        // The lambda captures nothing, so it converts to the C store function; the map arrives
        // through the handle.
        const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
            (*static_cast<StoredState*> (handle))[key] = { std::string (static_cast<const char*> (value), size), type };
            return LV2_STATE_SUCCESS;
        };

        iface->save (lilv_instance_get_handle (instance), store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        return stored;
    };

    // Takes the state by value, so the pointers that retrieve hands out point into this copy and
    // stay valid during restore.
    const auto restoreState = [&] (LilvInstance* instance, StoredState stored) {
        const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        // A missing key returns nullptr. Every entry found is reported as POD and portable, with
        // the type it was saved with.
        const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
            auto& entries = *static_cast<StoredState*> (handle);
            const auto it = entries.find (key);

            if (it == entries.end())
                return nullptr;

            *size = it->second.first.size();
            *type = it->second.second;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return it->second.first.data();
        };

        if (iface->restore (lilv_instance_get_handle (instance), retrieve, &stored, 0, features) != LV2_STATE_SUCCESS)
            runtimeError ("the plug-in refused its own state");
    };

    // For each scale point of each parameter, queues one patch:Set with the point's value and runs
    // up to 64 frames from frame 0. It then saves the state and prints the value stored under the
    // parameter's id. A point without a numeric rdf:value is sent as NaN, and a missing id prints
    // NaN.
    if (o.checkScalePoints)
    {
        const auto instance = instantiate();
        lilv_instance_activate (instance.get());
        const auto scalePoint = w.uri (LV2_CORE__scalePoint), rdfValue = w.uri (rdfValueUri), label = w.uri (rdfsLabelUri);

        for (const auto& p : parameters)
        {
            const Node property = w.uri (p.uri.c_str());
            const Nodes points (lilv_world_find_nodes (w.world, property.get(), scalePoint.get(), nullptr));

            LILV_FOREACH (nodes, it, points.get())
            {
                const auto* point = lilv_nodes_get (points.get(), it);
                const Node pointLabel (lilv_world_get (w.world, point, label.get(), nullptr));
                const Node pointValue (lilv_world_get (w.world, point, rdfValue.get(), nullptr));
                const auto sent = nodeFloat (pointValue.get()).value_or (std::numeric_limits<float>::quiet_NaN());

                pendingSets = { { p.uri, sent } };
                // A short block is enough for the queued set to reach the plug-in inside run().
                runBlock (instance.get(), 0, std::min<uint32_t> (64, (uint32_t) o.block));
                const auto stored = storedParameterValue (saveState (instance.get()), urid (LV2_ATOM__String), uriTail (p.uri));

                std::cout << "scalepoint\t" << uriTail (p.uri) << '\t' << nodeString (pointLabel.get()) << '\t' << sent
                          << '\t' << stored << '\n';
            }
        }

        lilv_instance_deactivate (instance.get());
        return 0;
    }

    // A session creates and activates two instances and runs eight alternating blocks through the
    // shared buffers. It then deactivates both, and they are freed at the end of the lambda,
    // second before first. Threads and heap are sampled after the warm-up sessions and after the N
    // measured ones.
    if (o.cycles > 0)
    {
        // Two instances at once: made, activated, run in turns, deactivated and freed together.
        const auto session = [&] {
            auto first = instantiate(), second = instantiate();
            lilv_instance_activate (first.get());
            lilv_instance_activate (second.get());

            for (int64_t call = 0, start = 0; call < 8; ++call)
            {
                const auto n = blockLength (call, start);
                runBlock (first.get(), start, n);
                runBlock (second.get(), start, n);
                // start wraps at the input's end, so short inputs and long varying blocks keep
                // reading valid frames.
                start = (start + n) % std::max<int64_t> (input.frames, 1);
            }

            lilv_instance_deactivate (second.get());
            lilv_instance_deactivate (first.get());
        };

        // the first sessions load the library and build its process-wide parts
        session();
        session();
        // Sampling after two warm-up sessions keeps one-time allocations out of the before/after
        // comparison.
        const auto threadsBefore = threadCount();
        // mallinfo2 is glibc's; uordblks is the number of bytes currently allocated.
        const auto heapBefore = mallinfo2().uordblks;

        for (int i = 0; i < o.cycles; ++i)
            session();

        std::printf ("cycles=%d threads_before=%d threads_after=%d heap_before=%zu heap_after=%zu\n", o.cycles,
                     threadsBefore, threadCount(), heapBefore, mallinfo2().uordblks);
        return 0;
    }

    // Render.
    const auto instanceOwner = instantiate();
    LilvInstance* const instance = instanceOwner.get();

    Audio output;
    output.rate = input.rate;
    // One output channel per main, connected audio output, independent of the input's channel
    // count.
    output.channels = (int) audioOuts.size();
    output.frames = input.frames;
    output.samples.assign ((size_t) (output.frames * output.channels), 0.0f);

    lilv_instance_activate (instance);

    // Renders block by block and copies each block's outputs into the interleaved result at frame
    // start; n comes from blockLength, so the last block stops at the input's end.
    for (int64_t start = 0, call = 0; start < input.frames; ++call)
    {
        const auto n = blockLength (call, start);
        runBlock (instance, start, n);

        for (size_t c = 0; c < audioOuts.size(); ++c)
        {
            const auto* src = static_cast<const float*> (audioOuts[c]->buffer->data());

            for (uint32_t s = 0; s < n; ++s)
                output.samples[(size_t) ((start + s) * output.channels + (int64_t) c)] = src[s];
        }

        start += n;
    }

    // Save, change every parameter, restore, save again: both saves must be the same bytes.
    if (o.stateRoundTrip)
    {
        // The first save records the state after rendering. Automation stops, and every parameter
        // that has both bounds gets a new random value queued.
        const auto saved = saveState (instance);
        automating = false;
        pendingSets.clear();

        for (const auto& p : parameters)
            if (p.minimum && p.maximum)
                pendingSets.emplace_back (p.uri, std::uniform_real_distribution<float> (*p.minimum, *p.maximum) (automationRandom));

        // Queued sets only reach the plug-in inside run(), so one frame is run before restoring.
        runBlock (instance, 0, 1);
        restoreState (instance, saved);
        // One more frame runs after the restore, before the second save.
        runBlock (instance, 0, 1);

        const auto again = saveState (instance);

        // The comparison covers every key, byte and type of the two saves.
        if (again != saved)
        {
            // Prints the decoded XML of string entries present in both saves, skipping the 8-byte
            // header of JUCE's binary XML.
            for (const auto& [key, entry] : saved)
                if (entry.second == urid (LV2_ATOM__String) && again.count (key) != 0)
                    std::cerr << "saved:\n"
                              << decodeJuceBase64 (entry.first).substr (8) << "\nagain:\n"
                              << decodeJuceBase64 (again.at (key).first).substr (8) << '\n';

            runtimeError ("the state saved after a restore differs from the state restored");
        }

        std::printf ("state=identical\n");
    }

    // Deactivation comes before the file is written; the instance itself is freed when run
    // returns.
    lilv_instance_deactivate (instance);

    writeWav (o.outPath, output);

    // Summary.
    double peak = 0.0, sumSquares = 0.0;
    int64_t nonFinite = 0, subnormal = 0;

    for (const auto x : output.samples)
    {
        // NaN and infinities are counted apart so they cannot poison peak and RMS. They still
        // count in the RMS denominator as if they were silence.
        if (! std::isfinite (x))
        {
            ++nonFinite;
            continue;
        }

        subnormal += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;

        peak = std::max (peak, (double) std::fabs (x));
        sumSquares += (double) x * (double) x;
    }

    // The RMS covers every sample of every channel together. Example: 100 samples of 0.5 and 100
    // zeros give sqrt(25 / 200), about 0.354.
    const auto rms = output.samples.empty() ? 0.0 : std::sqrt (sumSquares / (double) output.samples.size());

    // ports is indexed by port number, so the latency port's control field holds what the plug-in
    // last wrote there.
    const auto latency = lilv_plugin_has_latency (plugin)
                             ? ports[lilv_plugin_get_latency_port_index (plugin)].control
                             : 0.0f;

    std::printf ("frames=%lld channels=%d rate=%g peak=%.9g rms=%.9g nonfinite=%lld subnormal=%lld latency=%g\n",
                 (long long) output.frames, output.channels, output.rate, peak, rms,
                 (long long) nonFinite, (long long) subnormal, (double) latency);

    return 0;
}

} // namespace

// HostError keeps its own exit code. Any other exception, such as a failed std::stoul or std::stof
// while decoding state, exits with 1.
int main (int argc, char** argv)
{
    try
    {
        return run (parseArguments (argc, argv));
    }
    catch (const HostError& e)
    {
        std::cerr << "orvane_lv2host: " << e.what() << '\n';

        // Only usage errors repeat the usage text.
        if (e.code == 2)
            printUsage (std::cerr);

        return e.code;
    }
    catch (const std::exception& e)
    {
        std::cerr << "orvane_lv2host: " << e.what() << '\n';
        return 1;
    }
}
