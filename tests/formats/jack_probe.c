/* A JACK client that checks that audio passes through another client: it plays a 440 Hz sine at
   half scale into every input port whose name matches one pattern, listens on every output port
   whose name matches another, and prints the RMS it heard over the last second.

   usage: orvane_jack_probe <seconds> <regex of the ports to feed> <regex of the ports to hear>
   Exit codes: 0 done (the caller judges the level), 1 no server, ports or connections. */

#include <jack/jack.h>

#include <math.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static jack_port_t* out;
static jack_port_t* in;
static double phase;
static double rate;
static _Atomic double sumSquares;
static _Atomic long samples;
static _Atomic int listening;

static int process (jack_nframes_t n, void* arg)
{
    (void) arg;
    float* o = jack_port_get_buffer (out, n);
    const float* i = jack_port_get_buffer (in, n);
    double sum = 0.0;

    for (jack_nframes_t k = 0; k < n; ++k)
    {
        o[k] = (float) (0.5 * sin (phase));
        phase = fmod (phase + 2.0 * M_PI * 440.0 / rate, 2.0 * M_PI);
        sum += (double) i[k] * i[k];
    }

    if (atomic_load (&listening))
    {
        atomic_store (&sumSquares, atomic_load (&sumSquares) + sum);
        atomic_store (&samples, atomic_load (&samples) + (long) n);
    }

    return 0;
}

/* Connects `from` to every port matching `pattern` with the given flags; the number made. */
static int connectAll (jack_client_t* client, const char* from, const char* pattern, unsigned long flags, int fromIsSource)
{
    const char** ports = jack_get_ports (client, pattern, JACK_DEFAULT_AUDIO_TYPE, flags);
    int made = 0;

    for (int k = 0; ports != NULL && ports[k] != NULL; ++k)
        made += jack_connect (client, fromIsSource ? from : ports[k], fromIsSource ? ports[k] : from) == 0;

    jack_free (ports);
    return made;
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf (stderr, "usage: %s <seconds> <ports to feed> <ports to hear>\n", argv[0]);
        return 2;
    }

    jack_client_t* client = jack_client_open ("orvane_probe", JackNoStartServer, NULL);

    if (client == NULL)
    {
        fprintf (stderr, "no JACK server\n");
        return 1;
    }

    rate = jack_get_sample_rate (client);
    out = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    in = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, NULL);

    if (out == NULL || in == NULL || jack_activate (client) != 0)
    {
        fprintf (stderr, "cannot start the probe\n");
        return 1;
    }

    const int fed = connectAll (client, jack_port_name (out), argv[2], JackPortIsInput, 1);
    const int heard = connectAll (client, jack_port_name (in), argv[3], JackPortIsOutput, 0);

    if (fed == 0 || heard == 0)
    {
        fprintf (stderr, "connected to %d input and %d output ports\n", fed, heard);
        jack_client_close (client);
        return 1;
    }

    const double seconds = atof (argv[1]);
    usleep ((useconds_t) (fmax (0.0, seconds - 1.0) * 1e6));
    atomic_store (&listening, 1);
    usleep (1000000);
    atomic_store (&listening, 0);

    const long n = atomic_load (&samples);
    printf ("fed=%d heard=%d rms=%.6f\n", fed, heard, n > 0 ? sqrt (atomic_load (&sumSquares) / (double) n) : 0.0);
    jack_client_close (client);
    return 0;
}
