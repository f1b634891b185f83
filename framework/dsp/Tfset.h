#pragma once

#include <complex>

struct fftwf_plan_s;

namespace la::dsp
{

/** Windows, transform and work vectors for a time-frequency reassigned spectrum of 4096 samples.

    Everything is allocated, and the transform planned, at construction: forward() neither plans
    nor allocates, so it may run on a real-time or worker thread. */
struct Tfset
{
    Tfset();
    ~Tfset();

    Tfset (const Tfset&) = delete;
    Tfset& operator= (const Tfset&) = delete;

    /** Unscaled forward real transform of `size` samples into `bins` values: element 0 holds DC
        as its real part and Nyquist as its imaginary part, elements 1 .. size/2 - 1 hold those
        bins, and element size/2 is left at 0. Both arrays must be vectors of this object (the
        transform was planned for their alignment). */
    void forward (float* frame, std::complex<float>* spectrum) const noexcept;

    static constexpr int size = 4096;
    static constexpr int bins = size / 2 + 1;
    static constexpr float centre = 2048.0f;
    static constexpr float scale = 1.0f / 4096.0f;

    fftwf_plan_s* fft = nullptr;

    /** Analysis window, its derivative per sample and the time-weighted window. */
    float* h = nullptr;
    float* dh = nullptr;
    float* th = nullptr;

    /** The frame multiplied by h, dh and th. */
    float* frameH = nullptr;
    float* frameDh = nullptr;
    float* frameTh = nullptr;

    /** Their transforms. */
    std::complex<float>* spectrumH = nullptr;
    std::complex<float>* spectrumDh = nullptr;
    std::complex<float>* spectrumTh = nullptr;

private:
    void release() noexcept;
};

} // namespace la::dsp
