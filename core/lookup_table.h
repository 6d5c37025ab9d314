// LookupTable: a function tabulated on a uniform grid, read by linear
// interpolation in place of calling the function. The kinds below fill it once;
// afterwards it is only read, so any number of threads may share it.
#pragma once

#include <cstdint>

struct LookupTable {
    float x_min = -1.0f;  // abscissa of table[0]
    float x_max = -1.0f;  // abscissa of table[n-1], as the fill reached it
    float scale = -1.0f;  // (n-1)/(x_max - x_min): table positions per abscissa unit
    float step = -1.0f;   // grid spacing used by the fill
    int32_t n = 0;        // number of points
    float* table = nullptr;  // n values, owned (new[])

    // Input: none. Output: an empty record (no values, n 0, the floats -1).
    LookupTable() = default;
    // Releases the values, if any.
    ~LookupTable() { delete[] table; }
    LookupTable(const LookupTable&) = delete;
    LookupTable& operator=(const LookupTable&) = delete;

    // Input: x. Output: the linear interpolation of the table at x, held at
    // table[0] below the grid (t <= -1) and at table[n-1] from the last point
    // on; for -1 < t < 0 the first segment is extrapolated. A NaN gives
    // table[0]. Requires a filled table.
    float lookup_clamped(float x) const;

    // Input: n >= 2 points, the first abscissa, the spacing and the function.
    // Output: table[i] = f(x_i) with x_0 = first and x_{i+1} = x_i + step
    // accumulated in single precision; x_max = x_{n-1} and
    // scale = (float)(n-1) / (x_max - x_min). Replaces any previous values.
    template <typename F>
    void fill(int32_t count, float first, float spacing, F f) {
        float* values = new float[count];
        float x = first;
        for (int32_t i = 0; i < count; ++i) {
            values[i] = f(x);
            if (i < count - 1) x = x + spacing;
        }
        delete[] table;
        table = values;
        n = count;
        x_min = first;
        step = spacing;
        x_max = x;
        scale = static_cast<float>(count - 1) / (x_max - x_min);
    }
};

// 10^(x/20) over [-300, 0] dB, 1200 points.
struct Db2LinTable : LookupTable {
    Db2LinTable();
};

// cos(x) over [0, 2 pi], 1000 points; the same grid as SinTable.
struct CosTable : LookupTable {
    CosTable();
};

// sin(x) over [0, 2 pi], 1000 points; the same grid as CosTable.
struct SinTable : LookupTable {
    SinTable();
};

// The soft-clip curve 1 - (1 - x/3)^3 over [0, 3], 601 fixed values.
struct SoftClipTable : LookupTable {
    SoftClipTable();

    // Input: x >= 0. Output: the interpolated curve at x, exactly 1.0 from
    // x = 3 on however large. A negative x or a NaN gives table[0] (0).
    float lookup(float x) const;
};
