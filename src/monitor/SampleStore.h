// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Monitor's memory of samples: a bounded store in time order with a min/max/statistics
// pyramid over it, so that drawing any span reads about two points per pixel and the
// statistics of any range cost a logarithmic number of steps, not a scan.
//
// Samples are kept in blocks of `blockSize`; each block has a summary (per quantity: count,
// min, max, mean, squared deviations), and each level above sums `fanOut` nodes of the level
// below. Past the capacity the oldest block goes (so the store holds between `capacity` and
// `capacity + blockSize` samples). Indices are absolute and keep counting: a sample keeps its
// index while it is stored, and the first index grows as old samples go.
//
// With a detail span, a block whose samples are all older than that span before the newest
// sample keeps only its summary and its first and last time: a week then costs what its
// newest day and the pyramid hold. A summarised block counts whole everywhere: its samples
// stand at its middle time, ranges widen to it, and drawing shows its minimum and maximum.

#include "base/MeterSample.h"
#include "monitor/Statistics.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace vrx {

// The quantities a sample carries, by index into StoreSample::values.
enum Channel : int {
    chFwdPower = 0,  // W
    chFwdDbm,
    chRflPower,  // W
    chRflDbm,
    chMatchEff,  // %
    chRho,
    chVswr,
    chReturnLoss,  // dB
    channelCount
};

// StoreSample::flags
inline constexpr std::uint8_t sampleData = 1;       // a reading (data state); else a gap
inline constexpr std::uint8_t sampleOverRange = 2;  // a reading over range
inline constexpr std::uint8_t sampleHasFwd = 4;     // the meter measures forward power
inline constexpr std::uint8_t sampleHasRfl = 8;     // ... and reflected power
// The forward reading was above its limit: its value is the limit it was clipped to.
inline constexpr std::uint8_t sampleFwdOverRange = 16;

struct StoreSample {
    std::int64_t utcMs = 0;
    std::uint8_t flags = 0;
    // NaN where the quantity has no value (gaps, a meter without reflected measurement).
    // Single precision: the log keeps five significant digits, a float seven.
    std::array<float, channelCount> values{};
};

// A display tick's sample as the store keeps it: its derived values, so the Monitor shows
// exactly what the panel and the log show.
StoreSample storeSampleFrom(const MeterSample& sample);
// And back, for writing a stored sample as a log record: the time, the data state, the
// features and the derived values (the raw readings and full scales are not kept).
MeterSample meterSampleFrom(const StoreSample& sample);

struct RangeSummary {
    std::uint64_t samples = 0;                     // samples in the range, gaps included
    std::uint64_t dataSamples = 0;                 // samples with a reading
    std::uint64_t overRange = 0;                   // readings over range
    std::array<RunningStats, channelCount> stats;  // finite values only
};

// What one quantity does over a range: for drawing.
struct RangeExtremes {
    double min = 0.0;
    double max = 0.0;
    std::uint64_t finite = 0;       // values counted in min and max
    std::uint64_t dataSamples = 0;  // samples with a reading
    std::uint64_t overRange = 0;
};

struct GapRun {
    std::uint64_t first = 0;  // index of the first sample without a reading
    std::uint64_t end = 0;    // one past the last
    std::int64_t fromMs = 0;  // the time of `first`
    // The time of the reading at `end`; while the run lasts, of its newest sample.
    std::int64_t toMs = 0;
};

class SampleStore {
public:
    // About a minute at two samples a second: the summaries beyond the detail span.
    static constexpr std::size_t blockSize = 128;
    static constexpr std::size_t fanOut = 16;
    // Seven days at two samples a second.
    static constexpr std::size_t defaultCapacity = 7u * 24u * 3600u * 2u;
    // The detail span that keeps every sample.
    static constexpr std::int64_t everySample = 0;

    explicit SampleStore(std::size_t capacity = defaultCapacity, std::int64_t detailMs = everySample);
    ~SampleStore();
    SampleStore(const SampleStore&) = delete;
    SampleStore& operator=(const SampleStore&) = delete;

    // Adds the newest sample. A time before the newest one's (the clock set back) is taken
    // as the newest one's, so the store stays in time order. Returns its index.
    std::uint64_t append(StoreSample sample);
    void clear();

    std::size_t capacity() const { return capacity_; }
    std::uint64_t firstIndex() const { return first_; }
    std::uint64_t endIndex() const { return end_; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - first_); }
    bool empty() const { return end_ == first_; }
    // Samples that went for capacity since the store was made or cleared.
    std::uint64_t dropped() const { return first_ - origin_; }

    std::int64_t detailMs() const { return detailMs_; }
    // The first index whose sample is kept itself: before it, [firstIndex(), detailIndex()),
    // only the summaries of whole blocks are.
    std::uint64_t detailIndex() const { return detail_; }
    bool summarised(std::uint64_t index) const { return index < detail_; }
    // The summarised block that holds `index`: its indices and its first and last time.
    struct Summary {
        std::uint64_t first = 0;
        std::uint64_t end = 0;
        std::int64_t fromMs = 0;
        std::int64_t toMs = 0;
    };
    Summary summaryOf(std::uint64_t index) const;
    // The times of the oldest and the newest sample stored (0 while empty).
    std::int64_t oldestMs() const;
    std::int64_t newestMs() const { return newestMs_; }
    // The memory the store holds for its samples, summaries and gaps, in bytes.
    std::size_t bytesHeld() const;

    // Index must lie in [firstIndex(), endIndex()); for at(), valueAt() and flagsAt() it must
    // not be summarised. A summarised sample's time is its block's middle time.
    StoreSample at(std::uint64_t index) const;
    std::int64_t timeAt(std::uint64_t index) const;
    float valueAt(std::uint64_t index, Channel channel) const;
    std::uint8_t flagsAt(std::uint64_t index) const;

    // The first index whose time is at or after `utcMs` (endIndex() when none).
    std::uint64_t lowerBound(std::int64_t utcMs) const;

    // Statistics over the samples [first, last), clamped to what is stored and widened to
    // the whole of a summarised block at either end.
    RangeSummary summarize(std::uint64_t first, std::uint64_t last) const;
    // Minimum and maximum of one quantity over [first, last): the pyramid's cheap half.
    RangeExtremes extremes(std::uint64_t first, std::uint64_t last, Channel channel) const;

    // Points of one quantity to draw the times [fromMs, toMs) at `buckets` pixels: per
    // bucket at most two (its minimum and maximum, or its samples where it has one or two),
    // and a NaN point where a bucket has no value so that the line breaks there. Time in
    // seconds since 1970, as the chart counts it.
    struct Point {
        double seconds;
        double value;
    };
    void drawPoints(std::int64_t fromMs, std::int64_t toMs, int buckets, Channel channel, std::vector<Point>& out,
                    std::vector<Point>* overRange = nullptr) const;

    // The runs of samples without a reading that overlap [first, last), oldest first. Among
    // summarised samples, runs less than a block apart are kept as one.
    std::vector<GapRun> gapRuns(std::uint64_t first, std::uint64_t last) const;

private:
    struct Block;
    // A RunningStats per quantity, in less room: values are floats, so are their extremes,
    // and a node counts fewer than 2^32 of them.
    struct Node {
        std::uint32_t samples = 0;
        std::uint32_t dataSamples = 0;
        std::uint32_t overRange = 0;
        std::array<std::uint32_t, channelCount> count{};
        std::array<float, channelCount> min{};
        std::array<float, channelCount> max{};
        std::array<double, channelCount> mean{};
        std::array<double, channelCount> m2{};
        RunningStats stats(int channel) const;
        void add(int channel, float value);
    };
    struct Level {
        std::uint64_t firstNode = 0;  // absolute index of nodes.front()
        std::deque<Node> nodes;
    };

    struct Times {
        std::int64_t firstMs = 0;
        std::int64_t lastMs = 0;
        std::int64_t middle() const { return firstMs + (lastMs - firstMs) / 2; }
    };

    const Block& blockOf(std::uint64_t index) const;
    const Times& timesOf(std::uint64_t index) const;
    void dropOldestBlock();
    void summariseOldBlocks();
    // [first, last) clamped, and its ends widened over summarised blocks.
    std::pair<std::uint64_t, std::uint64_t> widened(std::uint64_t first, std::uint64_t last) const;
    template <class Raw, class Whole>
    void walk(std::uint64_t first, std::uint64_t last, Raw&& raw, Whole&& whole) const;
    template <class Whole>
    void walkNodes(std::size_t level, std::uint64_t lo, std::uint64_t hi, Whole&& whole) const;

    std::size_t capacity_;
    std::int64_t detailMs_;
    std::uint64_t origin_ = 0;  // index of the first sample since the last clear
    std::uint64_t first_ = 0;
    std::uint64_t detail_ = 0;  // a multiple of blockSize while anything is summarised
    std::uint64_t end_ = 0;
    std::deque<std::unique_ptr<Block>> blocks_;  // blocks_.front() holds detail_
    std::deque<Times> times_;                    // every stored block's; front(): first_'s
    std::vector<Level> levels_;                  // levels_[0]: one node per block
    std::deque<GapRun> oldGaps_;                 // wholly summarised runs, merged
    std::deque<GapRun> gaps_;                    // the others
    std::int64_t newestMs_ = 0;
};

}  // namespace vrx
