// BandAnalyser: band equaliser. Splits a spectrum into 1 to 4 bands at fixed
// crossovers (4000, 8000 and 14000 Hz, by sample rate), measures band energies
// of a segment before and after processing, and scales the processed spectrum
// so that each band regains its input energy (band 0 only halfway when there
// are several bands). The crossovers are logistic transitions whose band
// weights sum to 1 at every bin; the measuring filters can be weighted by the
// 50-phon equal-loudness contour.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/buffer.h"

using FilterList = std::vector<std::unique_ptr<FloatBuffer>>;

class BandAnalyser {
public:
    FilterList input_filters;       // one filter per band, fft_size/2+1 values summing to 1
    FilterList output_filters;      // built like input_filters
    FilterList partition;           // crossover weights per band; bands sum to 1 at every bin
    FloatBuffer mix;                // share of the input energy restored per band
    FloatBuffer input_energies;     // X: band energies of the input segment
    FloatBuffer output_energies;    // Y: band energies of the processed segment
    FloatBuffer input_frame;        // caller's work buffer: windowed input segment
    ComplexBuffer input_spectrum;   // caller's work buffer: its spectrum
    FloatBuffer output_frame;       // caller's work buffer: windowed processed segment
    ComplexBuffer output_spectrum;  // caller's work buffer: its spectrum
    FloatBuffer window;             // Blackman window normalised to sum 1

    BandAnalyser() = default;
    ~BandAnalyser();
    BandAnalyser(const BandAnalyser&) = delete;
    BandAnalyser& operator=(const BandAnalyser&) = delete;

    // Input: window_len (>= 2) samples per segment, fft_size (>= 2) of the
    // spectra, weighted = equal-loudness weighting of the filters, fs in Hz.
    // Output: window, work buffers, partition, filters, energies and mix rebuilt.
    // Throws std::invalid_argument naming window_len or fft_size when below 2.
    void configure(int32_t window_len, int32_t fft_size, bool weighted, float fs);

    // Input: filters (one per band, each at least spectrum.len long) and a
    // spectrum. Output: energies[j] = sum over bins of |spectrum[k]| * filter_j[k];
    // energies' length is not changed. Throws std::invalid_argument when a
    // filter is shorter than the spectrum or energies cannot hold every band.
    static void band_energies(const FilterList& filters, const ComplexBuffer& spectrum,
                              FloatBuffer& energies);

    // Input: spectrum (any length but 1 bin), input_energies and
    // output_energies as measured. Output: spectrum scaled bin by bin towards
    // the input band energies. Throws std::logic_error before configure and
    // std::invalid_argument for a one-bin spectrum.
    void apply_gains(ComplexBuffer& spectrum) const;

    // Deletes every filter and partition row; the buffers keep their storage.
    void clear();

    // Input: ascending edges in Hz, two filter sizes, fs, weighting switch.
    // Output: partition rebuilt on the grid of max(size_a, size_b) (one row
    // per band), filters_a and filters_b rebuilt for their sizes.
    static void build_crossovers(const std::vector<float>& edges, int32_t size_a, FilterList& filters_a,
                                 int32_t size_b, FilterList& filters_b, float fs, FilterList& partition,
                                 bool weighted);

    // Input: partition on the grid of source_size, the edges, a target size n.
    // Output: one filter of n/2+1 values per band appended to filters: the
    // partition row resampled to the lower neighbouring bin, weighted if asked,
    // normalised to sum 1 when its sum is positive.
    static void build_band_filters(const FilterList& partition, int32_t source_size,
                                   const std::vector<float>& edges, int32_t n, FilterList& filters, float fs,
                                   bool weighted);

    // Input: a row of n/2+1 bin weights of an n-point FFT at fs.
    // Output: each weight multiplied by 10^(-0.05 D(f)), D the 50-phon
    // equal-loudness level at the bin's frequency (0 at DC).
    static void weight_spectrum_db(FloatBuffer& row, int32_t n, float fs);
};
