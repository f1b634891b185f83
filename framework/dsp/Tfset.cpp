/*
 * Builds, at construction, the FFTW-aligned buffers, a Hann analysis window with its per-sample
 * derivative and time-weighted copy, and one real-to-complex plan; forward() only executes that
 * plan on the arrays it is given. Planning and plan destruction go through one process-wide mutex,
 * while execution takes none. Both the destructor and a failed construction end in release(),
 * which frees everything.
 */
#include "framework/dsp/Tfset.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace la::dsp
{

namespace
{
// FFTW's planner and plan destruction are not thread-safe; executing a plan is.
std::mutex& plannerMutex()
{
    // A function-local static, built on first use and shared by every Tfset in the process.
    static std::mutex mutex;
    return mutex;
}

template <typename T>
T* allocateZeroed (int count)
{
    // fftwf_malloc gives memory aligned for FFTW's SIMD code, which the plan relies on; a null
    // result is handed back for the constructor to check.
    auto* memory = static_cast<T*> (fftwf_malloc (sizeof (T) * (size_t) count));

    if (memory != nullptr)
        std::uninitialized_fill (memory, memory + count, T());

    return memory;
}
} // namespace

// The casts to fftwf_complex* below rely on this identical layout.
static_assert (sizeof (std::complex<float>) == sizeof (fftwf_complex), "std::complex<float> is laid out as fftwf_complex");

Tfset::Tfset()
{
    h = allocateZeroed<float> (size);
    dh = allocateZeroed<float> (size);
    th = allocateZeroed<float> (size);
    frameH = allocateZeroed<float> (size);
    frameDh = allocateZeroed<float> (size);
    frameTh = allocateZeroed<float> (size);
    spectrumH = allocateZeroed<std::complex<float>> (bins);
    spectrumDh = allocateZeroed<std::complex<float>> (bins);
    spectrumTh = allocateZeroed<std::complex<float>> (bins);

    // If any allocation failed, release() frees the ones that did succeed, and construction fails
    // with bad_alloc.
    if (! (h && dh && th && frameH && frameDh && frameTh && spectrumH && spectrumDh && spectrumTh))
    {
        release();
        throw std::bad_alloc();
    }

    {
        const std::lock_guard<std::mutex> lock (plannerMutex());
        fft = fftwf_plan_dft_r2c_1d (size, frameH, reinterpret_cast<fftwf_complex*> (spectrumH), FFTW_ESTIMATE);
    }

    // estimating planners leave the arrays alone, but the vectors start at zero whatever it did
    std::memset (frameH, 0, sizeof (float) * (size_t) size);
    std::fill (spectrumH, spectrumH + bins, std::complex<float>());

    // For size 4096, slope is π/4095: the derivative of 0.5 − 0.5·cos(2πi/4095) with respect to i
    // is 0.5·sin(a)·2π/4095.
    constexpr float slope = 3.14159265358979323846f / (float) (size - 1);

    for (int i = 0; i < size; ++i)
    {
        // a runs from 0 at i = 0 to 2π at i = 4095, so h is 0 at both ends and close to 1 in the
        // middle.
        const auto a = (float) i * 6.2831855f / (float) (size - 1);
        h[i] = (float) (0.5 - 0.5 * (double) std::cos (a));
        dh[i] = std::sin (a) * slope;
        th[i] = (float) ((double) i * (double) h[i]);
    }
}

Tfset::~Tfset()
{
    release();
}

void Tfset::release() noexcept
{
    if (fft != nullptr)
    {
        const std::lock_guard<std::mutex> lock (plannerMutex());
        fftwf_destroy_plan (fft);
        fft = nullptr;
    }

    for (auto* vector : { h, dh, th, frameH, frameDh, frameTh })
        fftwf_free (vector);

    for (auto* vector : { spectrumH, spectrumDh, spectrumTh })
        fftwf_free (vector);
}

void Tfset::forward (float* frame, std::complex<float>* spectrum) const noexcept
{
    // Without a plan the caller still gets defined values: all zeros.
    if (fft == nullptr)
    {
        std::fill (spectrum, spectrum + bins, std::complex<float>());
        return;
    }

    fftwf_execute_dft_r2c (fft, frame, reinterpret_cast<fftwf_complex*> (spectrum));

    // pack Nyquist into the imaginary part of DC, which is zero for a real input
    spectrum[0] = { spectrum[0].real(), spectrum[size / 2].real() };
    spectrum[size / 2] = {};
}

} // namespace la::dsp
