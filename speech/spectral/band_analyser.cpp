/*
 * Builds band crossovers and per-band measuring filters, then rescales a processed spectrum so
 * that its band energies move towards those of the input. configure must run first: it sets the
 * window, the crossover edges from fs, the partition, the filters and the per-band mix. The caller
 * then fills the work buffers, calls band_energies once with input_filters into input_energies and
 * once with output_filters into output_energies, and finally calls apply_gains on the processed
 * spectrum. The partition rows sum to 1 at each bin, so equal band ratios give that same ratio as
 * the gain.
 */
#include "speech/spectral/band_analyser.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

#include "core/magnitude.h"
#include "speech/framing/blackman_window.h"
#include "speech/spectral/equal_loudness_tables.h"

BandAnalyser::~BandAnalyser() { clear(); }

// Only the filter lists are emptied; all FloatBuffer members keep their storage and length.
void BandAnalyser::clear() {
    partition.clear();
    input_filters.clear();
    output_filters.clear();
}

void BandAnalyser::configure(int32_t window_len, int32_t fft_size, bool weighted, float fs) {
    if (window_len < 2) throw std::invalid_argument("BandAnalyser: window_len must be at least 2");
    if (fft_size < 2) throw std::invalid_argument("BandAnalyser: fft_size must be at least 2");
    clear();

    window.reset(window_len);
    fill_normalised_blackman(window, window_len);

    std::vector<float> edges;
    // Example: fs = 22050 gives edges 4000 and 8000 (three bands), fs = 48000 gives four bands,
    // and fs = 8000 gives no edge and a single band.
    if (fs >= 16000.0f) edges.push_back(4000.0f);
    if (fs >= 22050.0f) edges.push_back(8000.0f);
    if (fs >= 44100.0f) edges.push_back(14000.0f);

    input_frame.reset(window_len);
    input_frame.len = window_len;
    output_frame.reset(window_len);
    output_frame.len = window_len;
    // Example: fft_size 512 gives 257 bins.
    const int32_t bins = fft_size / 2 + 1;
    input_spectrum.reset(bins);
    input_spectrum.len = bins;
    output_spectrum.reset(bins);
    output_spectrum.len = bins;

    // Both filter lists are built for fft_size, so the partition grid is fft_size as well.
    build_crossovers(edges, fft_size, input_filters, fft_size, output_filters, fs, partition, weighted);

    const int32_t bands = static_cast<int32_t>(input_filters.size());
    input_energies.reset(bands);
    input_energies.len = bands;
    output_energies.reset(static_cast<int32_t>(output_filters.size()));
    output_energies.len = static_cast<int32_t>(output_filters.size());
    mix.reset(bands);
    mix.len = bands;
    // A mix of 1 restores the full input energy of a band. With several bands, band 0 gets 0.5 and
    // so moves only halfway.
    mix.fill(1.0f);
    if (bands >= 2) mix.data[0] = 0.5f;
}

void BandAnalyser::build_crossovers(const std::vector<float>& edges, int32_t size_a, FilterList& filters_a,
                                    int32_t size_b, FilterList& filters_b, float fs, FilterList& partition,
                                    bool weighted) {
    const int32_t n = std::max(size_a, size_b);
    const int32_t k_count = n / 2 + 1;
    filters_a.clear();
    filters_b.clear();
    partition.clear();

    auto new_row = [k_count]() {
        auto row = std::make_unique<FloatBuffer>();
        row->reset(k_count);
        row->len = k_count;
        return row;
    };

    const size_t e_count = edges.size();
    // Without edges there is one band whose weight is 1 at every bin.
    if (e_count == 0) {
        auto row = new_row();
        row->fill(1.0f);
        partition.push_back(std::move(row));
    } else {
        // Logistic low-pass at each edge, its width a tenth of the distance to
        // the nearer neighbour (0 Hz, the next edge or fs/2).
        std::vector<std::vector<float>> lowpass(e_count, std::vector<float>(static_cast<size_t>(k_count)));
        const float nf = static_cast<float>(n);
        for (size_t i = 0; i < e_count; ++i) {
            const float prev = i == 0 ? 0.0f : edges[i - 1];
            const float next = i + 1 == e_count ? fs * 0.5f : edges[i + 1];
            const float e = edges[i];
            // Width and centre are in bins. Example: edges {4000, 8000}, fs 22050 and n 512 give
            // edge 4000 a width of 400 Hz, about 9.3 bins, centred near bin 92.9. Edge 8000 has
            // 3025 Hz to fs/2, so its width is 302.5 Hz, about 7.0 bins.
            const float width = (nf / fs) * (0.1f * std::min(next - e, e - prev));
            const float centre = (nf * e) / fs;
            for (int32_t k = 0; k < k_count; ++k) {
                // The weight is near 1 well below the centre, exactly 0.5 at it and near 0 well
                // above it.
                lowpass[i][static_cast<size_t>(k)] =
                    1.0f / (std::exp((static_cast<float>(k) - centre) / width) + 1.0f);
            }
        }
        // Band 0 is the first low-pass, middle bands are differences of adjacent low-passes and
        // the last band is one minus the last low-pass. The terms telescope, so the bands sum to 1
        // at every bin.
        for (size_t j = 0; j <= e_count; ++j) {
            auto row = new_row();
            for (int32_t k = 0; k < k_count; ++k) {
                const size_t kk = static_cast<size_t>(k);
                float v;
                if (j == 0) {
                    v = lowpass[0][kk];
                } else if (j < e_count) {
                    v = lowpass[j][kk] - lowpass[j - 1][kk];
                } else {
                    v = 1.0f - lowpass[e_count - 1][kk];
                }
                row->data[k] = v;
            }
            partition.push_back(std::move(row));
        }
    }

    build_band_filters(partition, n, edges, size_a, filters_a, fs, weighted);
    build_band_filters(partition, n, edges, size_b, filters_b, fs, weighted);
}

void BandAnalyser::build_band_filters(const FilterList& partition, int32_t source_size,
                                      const std::vector<float>& edges, int32_t n, FilterList& filters, float fs,
                                      bool weighted) {
    const int32_t k_count = n / 2 + 1;
    for (size_t j = 0; j <= edges.size(); ++j) {
        const FloatBuffer& source = *partition[j];
        auto row = std::make_unique<FloatBuffer>();
        row->reset(k_count);
        row->len = k_count;
        for (int32_t k = 0; k < k_count; ++k) {
            // Floor of k * source_size / n picks the lower neighbouring bin; for example,
            // source_size 1024 and n 512 map k = 3 to 6, and equal sizes map each bin to itself.
            const int64_t src = (static_cast<int64_t>(k) * source_size) / n;
            row->data[k] = source.data[src];
        }
        // Weighting comes before normalisation, so a weighted filter still sums to 1.
        if (weighted) weight_spectrum_db(*row, n, fs);
        float sum = 0.0f;
        for (int32_t k = 0; k < k_count; ++k) sum += row->data[k];
        // A row summing to zero or less is left as it is rather than divided.
        if (sum > 0.0f) {
            for (int32_t k = 0; k < k_count; ++k) row->data[k] = row->data[k] / sum;
        }
        filters.push_back(std::move(row));
    }
}

void BandAnalyser::weight_spectrum_db(FloatBuffer& row, int32_t n, float fs) {
    const float* hz = loudness_contour_hz;
    const float* db = loudness_contour_db;
    const int32_t last = kLoudnessContourPoints - 1;
    const float nf = static_cast<float>(n);
    // k runs to n/2 inclusive, covering all n/2 + 1 values of the row.
    for (int32_t k = 0; k <= n / 2; ++k) {
        const float f = (static_cast<float>(k) * fs) / nf;
        // First table point at or above f (tables ascend).
        const int32_t j = static_cast<int32_t>(std::lower_bound(hz, hz + kLoudnessContourPoints, f) - hz);
        float level;
        // Below the first table point the first level holds, above the last the last level holds,
        // and in between the level is interpolated linearly in Hz.
        if (j == 0) {
            level = db[0];
        } else if (j > last) {
            level = db[last];
        } else {
            level = db[j - 1] + ((f - hz[j - 1]) * (db[j] - db[j - 1])) / (hz[j] - hz[j - 1]);
        }
        // A level of L dB divides the weight by its amplitude ratio; for example, L = 20 gives a
        // factor of 0.1.
        row.data[k] = row.data[k] * std::pow(10.0f, -0.05f * level);
    }
}

void BandAnalyser::band_energies(const FilterList& filters, const ComplexBuffer& spectrum, FloatBuffer& energies) {
    // The values are written by index without touching len, so the capacity must cover every band.
    if (static_cast<int64_t>(filters.size()) > energies.capacity)
        throw std::invalid_argument("BandAnalyser: energies must hold one value per band");
    for (const auto& filter : filters) {
        // Each filter is read at every bin k below spectrum.len.
        if (filter->len < spectrum.len)
            throw std::invalid_argument("BandAnalyser: spectrum is longer than the band filters");
    }
    // Each band's sum runs over the bins in rising order; the bins are the
    // outer loop so that each magnitude is computed once.
    const size_t bands = filters.size();
    // The sums accumulate, so they start from zero.
    for (size_t j = 0; j < bands; ++j) energies.data[j] = 0.0f;
    for (int32_t k = 0; k < spectrum.len; ++k) {
        const float m = complex_magnitude(spectrum.data[k]);
        for (size_t j = 0; j < bands; ++j) energies.data[j] += m * filters[j]->data[k];
    }
}

void BandAnalyser::apply_gains(ComplexBuffer& spectrum) const {
    const int32_t bands = mix.len;
    // mix, the partition and both energy buffers are only set up by configure.
    if (partition.empty() || bands == 0 || input_energies.len < bands || output_energies.len < bands)
        throw std::logic_error("BandAnalyser: apply_gains called before configure");
    const float* x = input_energies.data;
    const float* y = output_energies.data;
    const float* m = mix.data;

    if (bands == 1) {
        if (y[0] > 0.0f) {
            // With one band, mix stays 1 and g = x/y. Example: x = 2 and y = 4 give g = 0.5,
            // halving the magnitudes. A band with y <= 0 leaves the spectrum unchanged.
            const float g = (x[0] * m[0] + (1.0f - m[0]) * y[0]) / y[0];
            for (int32_t i = 0; i < spectrum.len; ++i) spectrum.data[i] *= g;
        }
        return;
    }

    const int32_t len = spectrum.len;
    // One bin would make span zero and the index division below fail.
    if (len == 1) throw std::invalid_argument("BandAnalyser: apply_gains needs a spectrum of at least 2 bins");
    const int64_t grid_span = 2 * static_cast<int64_t>(partition[0]->len) - 2;
    const int64_t span = 2 * static_cast<int64_t>(len) - 2;
    for (int32_t i = 0; i < len; ++i) {
        // This maps bin i onto the partition grid as floor(i * (G-1) / (len-1)), G being the
        // partition length. Example: G = 257 and len = 129 send i = 10 to 20, and the last bin to
        // the last entry.
        const int64_t idx = (static_cast<int64_t>(i) * grid_span) / span;
        float g = 0.0f;
        for (int32_t j = 0; j < bands; ++j) {
            // Bands with no processed energy add nothing to the gain. Band 0 with mix 0.5 gets the
            // ratio (0.5y + 0.5x)/y.
            if (y[j] > 0.0f) g += (((1.0f - m[j]) * y[j] + m[j] * x[j]) * partition[j]->data[idx]) / y[j];
        }
        spectrum.data[i] *= g;
    }
}
