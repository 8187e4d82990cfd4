// Two-pass (rows, then columns) filtered resampling behind CDib::StretchFiltered, ResampleBlend and
// CMask8::ScaleTo. Transparent pixels give no colour: the colour weights of the others are scaled up
// so transparent black never darkens an edge. Passes of 64 lines or more are split into contiguous
// bands over worker threads; the result is the same bit for bit whatever the thread count.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win_types.h"

// ---- filters -------------------------------------------------------------------------------------
class CGenericFilter {
public:
    explicit CGenericFilter(double width) : m_width(width) {}
    virtual ~CGenericFilter() = default;
    virtual double Filter(double x) const = 0;
    virtual double GetDefaultWidth() const = 0;
    double GetWidth() const { return m_width; }

protected:
    double m_width;
};

class CBoxFilter : public CGenericFilter {
public:
    static constexpr double kDefaultWidth = 0.5;
    explicit CBoxFilter(double width = kDefaultWidth) : CGenericFilter(width) {}
    double Filter(double x) const override;
    double GetDefaultWidth() const override { return kDefaultWidth; }
};

class CBilinearFilter : public CGenericFilter {
public:
    static constexpr double kDefaultWidth = 0.7;
    explicit CBilinearFilter(double width = kDefaultWidth) : CGenericFilter(width) {}
    double Filter(double x) const override;
    double GetDefaultWidth() const override { return kDefaultWidth; }
};

class CGaussianFilter : public CGenericFilter {
public:
    static constexpr double kDefaultWidth = 3.0;
    explicit CGaussianFilter(double width = kDefaultWidth) : CGenericFilter(width) {}
    double Filter(double x) const override;
    double GetDefaultWidth() const override { return kDefaultWidth; }
};

// Mitchell-Netravali cubic with B = C = 1/3; the width does not enter the formula.
class CBicubicFilter : public CGenericFilter {
public:
    static constexpr double kDefaultWidth = 2.0;
    explicit CBicubicFilter(double width = kDefaultWidth);
    double Filter(double x) const override;
    double GetDefaultWidth() const override { return kDefaultWidth; }

private:
    double m_p0, m_p2, m_p3, m_q0, m_q1, m_q2, m_q3;
};

class CLanczos3Filter : public CGenericFilter {
public:
    static constexpr double kDefaultWidth = 3.0;
    explicit CLanczos3Filter(double width = kDefaultWidth) : CGenericFilter(width) {}
    double Filter(double x) const override;
    double GetDefaultWidth() const override { return kDefaultWidth; }
};

// ---- weight table ----------------------------------------------------------------------------------
// For each output position the first and last contributing source index and their weights.
struct WeightTable {
    struct Contribution {
        int first = 0;
        int last = -1;
        std::vector<double> weights;  // last - first + 1 entries
    };
    std::vector<Contribution> positions;
    int windowSize = 0;
    int lineSize = 0;
};

// Builds the table for lineSize outputs from sourceSize inputs (scale = lineSize / sourceSize).
// A filter width below 1e-5 means the filter's default.
WeightTable BuildWeightTable(const CGenericFilter& filter, int lineSize, int sourceSize, double scale);

// Percentage 0..99 in; zero back cancels.
using ScaleProgressCallback = int (*)(BYTE percent);

// ---- threads -----------------------------------------------------------------------------------------
// Worker count used by ParallelForLines: 0 (the default) means the processors the process may run on
// (UsableProcessors). Tests and the benchmark set it; the result never depends on it.
void SetResampleThreadCount(int threads);
int GetResampleThreadCount();  // the effective count (>= 1)
// The vector kernels are used where the processor has them (default); off, every pixel takes the
// plain path. Both give the same bits; tests compare them.
void SetResampleVectorKernels(bool enabled);

// The band of [first, end) that worker `index` of `workers` gets: n / T lines each, the first n mod T
// workers one line more, in order.
struct LineBand {
    int first = 0;
    int end = 0;
};
LineBand BandForWorker(int first, int end, int workers, int index);
// How many workers ParallelForLines uses for n lines with `threads` hardware threads (1 = caller only).
int WorkersForLines(int lines, int threads);

// Runs work(bandFirst, bandEnd) over [first, end): in bands on worker threads when there are 64 lines
// or more and more than one thread, else on the calling thread. Joins every worker before returning.
void ParallelForLines(int first, int end, const std::function<void(int, int)>& work);

// ---- scalers -------------------------------------------------------------------------------------------
enum class EPixelRule { kFill, kBlend };

// Resamples 32-bit pixels addressed by row pointers (each at the first pixel of interest).
// Fill stores the computed pixel; blend composites it over what is there (alpha 0 leaves it).
class C2PassScale {
public:
    C2PassScale(std::unique_ptr<CGenericFilter> filter, EPixelRule rule,
                ScaleProgressCallback progress = nullptr);
    virtual ~C2PassScale() = default;

    // Whole resample: source rows (srcWidth x srcHeight) into dest rows (dstWidth x dstHeight).
    // False when cancelled.
    bool Scale(const std::uint32_t* const* srcRows, int srcWidth, int srcHeight,
               std::uint32_t* const* dstRows, int dstWidth, int dstHeight);
    // As Scale, but only the destination pixels inside `windows` (destination coordinates) are made,
    // each with the bits Scale gives it; the rest of the destination is left as it is.
    void ScaleWithin(const std::uint32_t* const* srcRows, int srcWidth, int srcHeight,
                     std::uint32_t* const* dstRows, int dstWidth, int dstHeight,
                     const std::vector<RECT>& windows);
    void HorizontalPass(const std::uint32_t* const* srcRows, int srcWidth, int rows,
                        std::uint32_t* const* dstRows, int dstWidth);
    void VerticalPass(const std::uint32_t* const* srcRows, int width, int srcHeight,
                      std::uint32_t* const* dstRows, int dstHeight);
    bool IsCancelled() const { return m_cancelled; }
    const CGenericFilter& GetFilter() const { return *m_filter; }

private:
    std::unique_ptr<CGenericFilter> m_filter;
    EPixelRule m_rule;
    ScaleProgressCallback m_progress;
    bool m_cancelled = false;
};

// 8-bit values with the bilinear filter, stored; no renormalisation for zeros.
class C2PassScale8 {
public:
    explicit C2PassScale8(double width = CBilinearFilter::kDefaultWidth,
                          ScaleProgressCallback progress = nullptr);
    // Answers dstRows, or null on a null row array, a zero size or cancellation.
    BYTE* const* Resample(const BYTE* const* srcRows, int srcWidth, int srcHeight, BYTE* const* dstRows,
                          int dstWidth, int dstHeight);

private:
    CBilinearFilter m_filter;
    ScaleProgressCallback m_progress;
    bool m_cancelled = false;
};

// The filter a StretchFiltered mode and (already adjusted) width choose: 1 box, 2 Gaussian, 4 bicubic,
// 5 Lanczos 3, other bilinear. width 0 = the filter's default.
std::unique_ptr<CGenericFilter> MakeResampleFilter(BYTE mode, double width);
