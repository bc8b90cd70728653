// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The sample store and its pyramid against a brute-force scan of every sample appended, and
// the statistics that the pyramid sums.
#include <gtest/gtest.h>

#include "monitor/SampleStore.h"
#include "monitor/Statistics.h"
#include "monitor/TrendData.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vrx {
namespace {

// NaN compares unequal to everything, itself included, so the checks below test for it with isnan
// and never with EXPECT_EQ.
const float nan = std::numeric_limits<float>::quiet_NaN();

// A sample every 500 ms with values that wander; runs of gaps, and a reflected reading that
// is missing now and then (NaN in one channel while the others have values).
std::vector<StoreSample> wanderingSamples(std::size_t n, unsigned seed) {
    // A fixed seed makes each run repeatable. No test holds literal results of this data: the
    // expected values are computed from the returned samples, so a different generator sequence
    // would not break them by itself.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> step(-0.5f, 0.5f);
    std::vector<StoreSample> out;
    float fwd = 50.0f;
    // Samples still to come in the current gap; 0 means readings are being made.
    std::size_t gapLeft = 0;
    for (std::size_t i = 0; i < n; ++i) {
        StoreSample s;
        s.utcMs = 1'700'000'000'000 + static_cast<std::int64_t>(i) * 500;
        // A gap lasts 1 to 300 samples. The next one may begin on the very sample after it, so a
        // run of gap samples can be longer than 300.
        if (gapLeft == 0 && rng() % 500 == 0) gapLeft = 1 + rng() % 300;
        if (gapLeft > 0) {
            --gapLeft;
            // The flags stay at their default here. The scans below tell a gap by the absence of
            // sampleData, so a gap sample must not set it.
            s.values.fill(nan);
        } else {
            s.flags = sampleData | sampleHasFwd | sampleHasRfl;
            fwd += step(rng);
            // Each channel is a different multiple of the same walk, so a mix-up of channels shows
            // up as a wrong mean, minimum or maximum.
            for (int c = 0; c < channelCount; ++c) s.values[c] = fwd * static_cast<float>(c + 1) + step(rng);
            // sampleData stays set, so this channel's count of finite values falls below the
            // number of data samples; the two must be counted separately.
            if (rng() % 50 == 0) s.values[chRflPower] = nan;
            if (rng() % 97 == 0) s.flags |= sampleOverRange;
        }
        out.push_back(s);
    }
    return out;
}

struct Brute {
    long double mean = 0;
    long double sd = 0;
    double min = 0, max = 0;
    std::uint64_t count = 0;
};

// Scans the half-open range [a, b). Store indices start at 0 and the vector keeps every sample, so
// one index names the same sample in both, even after the store has dropped its oldest blocks.
Brute bruteForce(const std::vector<StoreSample>& all, std::uint64_t a, std::uint64_t b, int c) {
    Brute r;
    long double sum = 0;
    for (std::uint64_t i = a; i < b; ++i) {
        const double x = all[i].values[c];
        if (!std::isfinite(x)) continue;
        // The count is still 0 at the first finite value, which therefore sets both extremes; the
        // initial zeros never compete with real values.
        if (r.count == 0 || x < r.min) r.min = x;
        if (r.count == 0 || x > r.max) r.max = x;
        ++r.count;
        sum += x;
    }
    // Leaves everything at zero and avoids dividing by a zero count.
    if (r.count == 0) return r;
    r.mean = sum / r.count;
    // A second pass sums squared distances from the finished mean, which loses far less precision
    // than subtracting large sums of squares. The divisor is the count, not the count less one, so
    // this is the population deviation.
    long double m2 = 0;
    for (std::uint64_t i = a; i < b; ++i) {
        const double x = all[i].values[c];
        if (std::isfinite(x)) m2 += (x - r.mean) * (x - r.mean);
    }
    r.sd = std::sqrt(m2 / r.count);
    return r;
}

class StoreAgainstBruteForce : public ::testing::Test {
protected:
    // Capacity below what is appended, so the oldest blocks have gone and the first index
    // is not 0; enough samples for four levels of the pyramid.
    static constexpr std::size_t capacity = 40'000;
    // With 60,000 appended and 40,000 to keep, about 20,000 samples go, rounded down to whole
    // blocks.
    static constexpr std::size_t total = 60'000;
    void SetUp() override {
        all = wanderingSamples(total, 7);
        for (const auto& s : all) store.append(s);
    }
    std::vector<StoreSample> all;
    SampleStore store{capacity};
};

TEST_F(StoreAgainstBruteForce, KeepsTheNewestCapacityDroppingWholeBlocks) {
    // Only whole blocks are dropped, so the size can exceed the capacity, but by less than one
    // block.
    EXPECT_GE(store.size(), capacity);
    EXPECT_LT(store.size(), capacity + SampleStore::blockSize);
    EXPECT_EQ(store.endIndex(), total);
    EXPECT_EQ(store.firstIndex() % SampleStore::blockSize, 0u);
    // Indices start at 0 and are not renumbered on eviction, so the first index is also the number
    // of samples dropped.
    EXPECT_EQ(store.dropped(), store.firstIndex());
    for (std::uint64_t i : {store.firstIndex(), store.firstIndex() + 63, store.endIndex() - 1}) {
        EXPECT_EQ(store.timeAt(i), all[i].utcMs);
        EXPECT_EQ(store.flagsAt(i), all[i].flags);
    }
}

TEST_F(StoreAgainstBruteForce, RangeStatisticsEqualAScanOfTheSamples) {
    const std::uint64_t f = store.firstIndex(), e = store.endIndex();
    const std::uint64_t block = SampleStore::blockSize;
    // Find a run of gap samples to ask about.
    std::uint64_t gapStart = f;
    while (all[gapStart].flags & sampleData) ++gapStart;
    // The bounds go to the store as written, including those outside what it holds; the loop below
    // clamps its own copy for the scan.
    struct Range {
        const char* what;
        std::uint64_t a, b;
    };
    const Range ranges[] = {
        {"empty", f + 100, f + 100},
        {"one sample", f + 100, f + 101},
        {"the first stored sample", f, f + 1},
        {"the newest sample", e - 1, e},
        {"everything", f, e},
        {"from before the first stored (clamped)", 0, f + 5000},
        {"past the end (clamped)", e - 5000, e + 100000},
        {"within one block", f + block + 1, f + block + 56},
        {"across one block boundary", f + block - 4, f + block + 6},
        {"whole blocks exactly", f + block * 3, f + block * 40},
        {"a level-1 node and ragged ends", f + 1000, f + 1000 + block * SampleStore::fanOut + 77},
        {"most of it, ragged", f + 13, e - 29},
        {"only a gap", gapStart, gapStart + 1},
        {"a gap and its edges", gapStart - 3, gapStart + 400},
        {"dropped samples only", 0, f},
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.what);
        const RangeSummary s = store.summarize(r.a, r.b);
        const std::uint64_t a = std::max(r.a, f), b = std::min(r.b, e);
        // The comparison comes first because the indices are unsigned: b - a would wrap to a huge
        // number if b were below a. For the dropped samples, 0 to f clamps to f to f, so n is 0.
        const std::uint64_t n = b > a ? b - a : 0;
        EXPECT_EQ(s.samples, n);
        std::uint64_t data = 0, over = 0;
        for (std::uint64_t i = a; i < b; ++i) {
            data += (all[i].flags & sampleData) ? 1 : 0;
            over += (all[i].flags & sampleOverRange) ? 1 : 0;
        }
        EXPECT_EQ(s.dataSamples, data);
        EXPECT_EQ(s.overRange, over);
        for (int c = 0; c < channelCount; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c));
            const Brute want = n ? bruteForce(all, a, b, c) : Brute{};
            const RunningStats& got = s.stats[c];
            // Stops the test on a mismatch, since the comparisons below mean nothing if different
            // samples were counted.
            ASSERT_EQ(got.count, want.count);
            const RangeExtremes x = store.extremes(r.a, r.b, static_cast<Channel>(c));
            EXPECT_EQ(x.finite, want.count);
            // Samples can exist without any finite value: one gap sample gives samples 1,
            // dataSamples 0 and count 0. Mean and deviation must then be NaN, not a plausible 0.
            if (want.count == 0) {
                EXPECT_TRUE(std::isnan(got.meanOrNaN()));
                EXPECT_TRUE(std::isnan(got.stdDev()));
                continue;
            }
            // Extremes are compared exactly: a float converts to double without loss, and choosing
            // a minimum or maximum does no rounding.
            EXPECT_EQ(got.min, want.min);
            EXPECT_EQ(got.max, want.max);
            EXPECT_EQ(x.min, want.min);
            EXPECT_EQ(x.max, want.max);
            // The mean may differ in its last digits because the order of summing differs. The
            // relative part scales with the value and the fixed part covers means near 0; at a
            // mean of 50 the tolerance is 5.1e-11.
            EXPECT_NEAR(got.mean, static_cast<double>(want.mean),
                        1e-12 * std::abs(static_cast<double>(want.mean)) + 1e-12);
            EXPECT_NEAR(got.stdDev(), static_cast<double>(want.sd), 1e-9 * static_cast<double>(want.sd) + 1e-9);
        }
    }
}

TEST_F(StoreAgainstBruteForce, TimesFindTheirIndexAndGapRunsAreTheGaps) {
    const std::uint64_t f = store.firstIndex();
    // A time before everything stored gives the first kept index, not 0.
    EXPECT_EQ(store.lowerBound(0), f);
    EXPECT_EQ(store.lowerBound(all[f + 10].utcMs), f + 10);
    // Samples are 500 ms apart, so one millisecond past a sample already belongs to the next
    // index.
    EXPECT_EQ(store.lowerBound(all[f + 10].utcMs + 1), f + 11);
    EXPECT_EQ(store.lowerBound(all.back().utcMs + 1), store.endIndex());

    const auto runs = store.gapRuns(f, store.endIndex());
    ASSERT_FALSE(runs.empty());
    std::uint64_t gapSamples = 0;
    for (std::uint64_t i = f; i < store.endIndex(); ++i) gapSamples += (all[i].flags & sampleData) ? 0 : 1;
    std::uint64_t inRuns = 0;
    for (const auto& g : runs) {
        inRuns += g.end - g.first;
        EXPECT_GE(g.first, f);
        EXPECT_FALSE(all[g.first].flags & sampleData);
        EXPECT_FALSE(all[g.end - 1].flags & sampleData);
        // Data on both sides proves that a run was not cut short. At the ends of the stored range
        // there is no stored neighbour to ask, hence the two conditions.
        if (g.first > f) {
            EXPECT_TRUE(all[g.first - 1].flags & sampleData);
        }
        if (g.end < store.endIndex()) {
            EXPECT_TRUE(all[g.end].flags & sampleData);
        }
    }
    // The equal totals catch a gap that was left out or reported twice, which the edge checks
    // alone would miss.
    EXPECT_EQ(inRuns, gapSamples);
}

TEST_F(StoreAgainstBruteForce, DrawingGivesAtMostTwoPointsABucketWithTheBucketsExtremes) {
    // Staying 1000 samples inside both ends leaves stored samples beyond each edge of the window.
    const std::int64_t from = all[store.firstIndex() + 1000].utcMs;
    const std::int64_t to = all[store.endIndex() - 1000].utcMs;
    const int buckets = 500;
    std::vector<SampleStore::Point> points, over;
    store.drawPoints(from, to, buckets, chFwdPower, points, &over);
    // Two a bucket, a break after a bucket with a gap, and one point beyond each edge.
    EXPECT_LE(points.size(), static_cast<std::size_t>(3 * buckets + 2));
    double lo = INFINITY, hi = -INFINITY;
    bool breaks = false;
    for (const auto& p : points) {
        // A NaN value marks a break in the line, so it must not reach the extremes.
        if (std::isnan(p.value)) {
            breaks = true;
            continue;
        }
        // Points beyond the edges are drawn only to lead the line in and out. They are left out
        // here because the scan below covers just the samples from the start time up to, but not
        // including, the end time.
        if (p.seconds * 1000 < static_cast<double>(from) || p.seconds * 1000 >= static_cast<double>(to)) continue;
        lo = std::min(lo, p.value);
        hi = std::max(hi, p.value);
    }
    EXPECT_TRUE(breaks);
    const Brute want = bruteForce(all, store.lowerBound(from), store.lowerBound(to), chFwdPower);
    // Exact equality shows that the drawn points carry real sample values, so a short peak is not
    // averaged away.
    EXPECT_EQ(lo, want.min);
    EXPECT_EQ(hi, want.max);
    EXPECT_FALSE(over.empty());
    for (std::size_t k = 1; k < points.size(); ++k) EXPECT_LE(points[k - 1].seconds, points[k].seconds);
}

TEST(SampleStore, FewSamplesAreDrawnAsTheyAreWithGapsAsBreaks) {
    SampleStore store(1000);
    const float values[] = {1, 2, nan, 4, 5};
    for (int i = 0; i < 5; ++i) {
        StoreSample s;
        s.utcMs = 1000 * i;
        s.flags = std::isnan(values[i]) ? 0 : sampleData;
        s.values.fill(values[i]);
        store.append(s);
    }
    std::vector<SampleStore::Point> points;
    // 1000 buckets over 5 s are 5 ms wide, so no bucket holds more than one sample. Each sample
    // must then give one point, not a minimum and a maximum of the same value.
    store.drawPoints(0, 5000, 1000, chVswr, points);
    ASSERT_EQ(points.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(points[i].seconds, i);
        if (std::isnan(values[i])) {
            EXPECT_TRUE(std::isnan(points[i].value));
        } else {
            EXPECT_EQ(points[i].value, values[i]);
        }
    }
}

// A small store at its edges: a sample a second from 0 s, values 1, 2, 3, ..., and a gap (no
// reading) over the indices given.
class SmallStore : public ::testing::Test {
protected:
    static constexpr std::size_t capacity = 4 * SampleStore::blockSize;
    SampleStore store{capacity};
    // Continues from the store's current end up to, but not including, the given index, so
    // repeated calls extend the same series. The gap is half-open too, applies only to samples
    // added by this call, and is empty by default.
    void appendUpTo(std::uint64_t end, std::uint64_t gapFirst = 0, std::uint64_t gapEnd = 0) {
        for (std::uint64_t i = store.endIndex(); i < end; ++i) {
            StoreSample s;
            s.utcMs = static_cast<std::int64_t>(i) * 1000;
            const bool gap = i >= gapFirst && i < gapEnd;
            s.flags = gap ? 0 : sampleData;
            s.values.fill(gap ? nan : static_cast<float>(i + 1));
            store.append(s);
        }
    }
};

TEST_F(SmallStore, TheOldestBlockGoesAsSoonAsAWholeBlockIsOverTheCapacity) {
    // Appending one at a time checks the size after every step; a single check at the end would
    // miss a passing excess.
    for (std::uint64_t n = 1; n <= capacity + 3 * SampleStore::blockSize; ++n) {
        appendUpTo(n);
        ASSERT_LT(store.size(), capacity + SampleStore::blockSize) << n;
    }
    // Seven blocks were appended and four fit, so three are gone.
    EXPECT_EQ(store.firstIndex(), 3 * SampleStore::blockSize);
}

TEST_F(SmallStore, AGapCutByTheEvictionStartsAtTheFirstSampleKept) {
    const std::uint64_t block = SampleStore::blockSize;
    // The gap runs from half a block to one and a half blocks. Five blocks against a capacity of
    // four evict the first, leaving only the gap's second half.
    appendUpTo(capacity + block, block / 2, block + block / 2);  // a gap across the first block's end
    ASSERT_EQ(store.firstIndex(), block);
    const std::vector<GapRun> gaps = store.gapRuns(store.firstIndex(), store.endIndex());
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].first, block);
    EXPECT_EQ(gaps[0].end, block + block / 2);
}

TEST_F(SmallStore, DrawingEntersFromTheSampleBeforeAndBreaksAfterABucketWithAGap) {
    appendUpTo(200, 120, 125);
    std::vector<SampleStore::Point> points;
    // From 50.5 s: the line comes in from the sample at 50 s.
    store.drawPoints(50'500, 100'000, 10, chFwdPower, points);
    ASSERT_FALSE(points.empty());
    // The sample at index 50 lies before the window and holds 50 + 1 = 51.
    EXPECT_EQ(points.front().seconds, 50.0);
    EXPECT_EQ(points.front().value, 51.0);
    // Ten buckets of ten samples over 100 s to 200 s: the one holding the gap (120 s to 130 s)
    // gives its extremes and then a break; no other bucket breaks.
    store.drawPoints(100'000, 200'000, 10, chFwdPower, points);
    std::size_t breaks = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (!std::isnan(points[k].value)) continue;
        ++breaks;
        // k is unsigned, so k - 2 would wrap if a break came among the first two points.
        ASSERT_GE(k, 2u);
        // Of indices 120 to 129 the gap takes 120 to 124; the remaining 125 to 129 hold the values
        // 126 to 130.
        EXPECT_EQ(points[k - 2].value, 126.0);  // the bucket's minimum, then its maximum, then the break
        EXPECT_EQ(points[k - 1].value, 130.0);
    }
    EXPECT_EQ(breaks, 1u);
}

TEST(SampleStore, AClockSetBackKeepsTheStoreInTimeOrder) {
    SampleStore store(1000);
    StoreSample s;
    s.flags = sampleData;
    s.utcMs = 10'000;
    store.append(s);
    s.utcMs = 4'000;
    store.append(s);
    // The earlier time is stored as 10,000, the time of the sample before it. Searching by time
    // relies on times that never decrease; of two equal times the search gives the first index.
    EXPECT_EQ(store.timeAt(1), 10'000);
    EXPECT_EQ(store.lowerBound(10'000), 0u);
}

TEST(SampleStore, ClearStartsAfreshAndIndicesGoOn) {
    SampleStore store(1000);
    for (const auto& s : wanderingSamples(100, 3)) store.append(s);
    store.clear();
    EXPECT_TRUE(store.empty());
    // After 100 samples the numbering resumes at the next block boundary, 128, so an index from
    // before the clear never names a new sample.
    EXPECT_EQ(store.firstIndex(), 128u);
    EXPECT_EQ(store.summarize(0, 1000).samples, 0u);
    StoreSample s;
    s.flags = sampleData;
    s.values.fill(3.0f);
    EXPECT_EQ(store.append(s), 128u);
    // The range also spans the cleared indices, so an exact 3.0 shows that no old sums remain in
    // the pyramid.
    EXPECT_EQ(store.summarize(0, 1000).stats[chVswr].mean, 3.0);
}

TEST(RunningStats, ConstantValuesHaveNoDeviation) {
    RunningStats s;
    for (int i = 0; i < 100000; ++i) s.add(0.1);
    // 0.1 has no exact binary form, so differences of large sums could leave a small residue; the
    // deviation must nevertheless be exactly 0, also after a merge.
    EXPECT_EQ(s.stdDev(), 0.0);
    EXPECT_DOUBLE_EQ(s.mean, 0.1);
    RunningStats t = s;
    t.merge(s);
    EXPECT_EQ(t.count, 200000u);
    EXPECT_EQ(t.stdDev(), 0.0);
}

TEST(RunningStats, NearlyEqualValuesKeepTheirTrueDeviation) {
    // 1.2 million values of 1e9 +- 1e-3: a plain sum of squares (1e24 against a spread of
    // 1e-6) would return noise or a negative variance.
    RunningStats one, merged, part;
    // The offsets cancel, so the mean is 1e9 and the variance is (1e-6 + 0 + 1e-6) / 3. Its root
    // is about 8.16e-4, the value wanted below.
    const double offsets[] = {-1e-3, 0.0, 1e-3};
    for (int i = 0; i < 1'200'000; ++i) {
        const double x = 1e9 + offsets[i % 3];
        one.add(x);
        part.add(x);
        // 1000 is not a multiple of 3, so the parts have slightly different means, and merging
        // must account for that difference as well as for the spread inside each part.
        if (part.count == 1000) {
            merged.merge(part);
            part = {};
        }
    }
    // 1,200,000 divides evenly by 1000, so this last part is empty; merging it must change
    // nothing.
    merged.merge(part);
    const double want = 1e-3 * std::sqrt(2.0 / 3.0);
    EXPECT_NEAR(one.stdDev(), want, want * 1e-3);
    EXPECT_NEAR(merged.stdDev(), want, want * 1e-3);
    EXPECT_NEAR(one.mean, 1e9, 1e-6);
    EXPECT_EQ(merged.count, 1'200'000u);
}

TEST(RunningStats, NotANumberAndInfinitiesAreSkipped) {
    RunningStats s;
    for (double x : {1.0, std::nan(""), 3.0, double(INFINITY), -double(INFINITY)}) s.add(x);
    EXPECT_EQ(s.count, 2u);
    EXPECT_EQ(s.mean, 2.0);
    // For 1 and 3 the population deviation is 1; dividing by the count less one would give about
    // 1.414.
    EXPECT_EQ(s.stdDev(), 1.0);
    EXPECT_TRUE(std::isnan(RunningStats{}.stdDev()));
}

TEST(SampleStore, MillionsOfNearlyEqualSamplesThroughThePyramid) {
    // A week at two a second of 50 W +- one float step: the statistics of the whole range
    // come from the pyramid's nodes and keep the spread.
    SampleStore store;
    // Both 50 - 2^-17 and 50 + 2^-17 are exact in float, so the input really has the spread that
    // the expected value assumes.
    const float step = std::ldexp(1.0f, -17);
    const float values[] = {50.0f - step, 50.0f, 50.0f + step};
    StoreSample s;
    s.flags = sampleData;
    // Filling to exactly the default capacity evicts nothing, so the count below must equal it.
    for (std::size_t i = 0; i < SampleStore::defaultCapacity; ++i) {
        s.utcMs = static_cast<std::int64_t>(i) * 500;
        s.values.fill(values[i % 3]);
        store.append(s);
    }
    const RangeSummary r = store.summarize(store.firstIndex(), store.endIndex());
    EXPECT_EQ(r.stats[chFwdPower].count, SampleStore::defaultCapacity);
    const double want = step * std::sqrt(2.0 / 3.0);
    EXPECT_NEAR(r.stats[chFwdPower].stdDev(), want, want * 1e-3);
    EXPECT_NEAR(r.stats[chFwdPower].mean, 50.0, 1e-9);
}

TEST(TrendData, StatisticsSinceResetPeakHoldAndReference) {
    TrendData t(1000);
    // Builds one sample with the same value in every channel; without data the value is ignored
    // and NaN is stored.
    auto sample = [](std::int64_t ms, float fwd, bool data = true) {
        StoreSample s;
        s.utcMs = ms;
        s.flags = data ? sampleData : 0;
        s.values.fill(data ? fwd : nan);
        return s;
    };
    EXPECT_FALSE(t.setReference());  // nothing to take yet
    t.add(sample(0, 10));
    t.add(sample(500, 40));
    t.add(sample(1000, 0, false));
    t.add(sample(1500, 20));
    // Four samples were added, but the gap does not count.
    EXPECT_EQ(t.sinceReset()[chFwdPower].count, 3u);
    EXPECT_EQ(t.peakFwd(), 40.0);
    EXPECT_EQ(t.peakMs(), 500);
    ASSERT_TRUE(t.setReference());
    // The reference is the latest reading, 20, and not the held peak of 40.
    EXPECT_EQ(*t.reference(), 20.0);
    // Power ratios use 10 log10: 40 / 20 gives 3.0103 dB, and 10 / 20 gives 50 percent.
    EXPECT_NEAR(t.relativeDb(40.0), 3.0103, 1e-4);
    EXPECT_DOUBLE_EQ(t.relativePercent(10.0), 50.0);

    t.resetStatistics();
    EXPECT_TRUE(std::isnan(t.peakFwd()));
    t.add(sample(2000, 5));
    EXPECT_EQ(t.sinceReset()[chFwdPower].count, 1u);
    // The reset time is that of the first sample added after the reset, not of the last one before
    // it.
    EXPECT_EQ(t.resetMs(), 2000);
    EXPECT_EQ(t.peakFwd(), 5.0);
    // Four samples from before the reset, the gap among them, and one after it.
    EXPECT_EQ(t.store.size(), 5u);  // the store keeps everything
    t.clearReference();
    EXPECT_TRUE(std::isnan(t.relativeDb(5.0)));

    // A forward power of 0 W is no reference (every ratio to it would be infinite): the one
    // set before stays.
    ASSERT_TRUE(t.setReference());
    t.add(sample(2500, 0));
    // The latest reading is now 0 W. The refusal must leave the earlier 5 W in place, which the
    // next two checks confirm.
    EXPECT_FALSE(t.setReference());
    EXPECT_EQ(*t.reference(), 5.0);
    EXPECT_DOUBLE_EQ(t.relativePercent(5.0), 100.0);
}

}  // namespace
}  // namespace vrx
