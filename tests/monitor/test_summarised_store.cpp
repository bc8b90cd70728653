// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The Monitor's recording over a week: the newest day sample by sample and only summaries
// beyond, against the same week kept sample by sample; and a small store at the edges of
// summarising.
#include <gtest/gtest.h>

#include "monitor/MonitorSession.h"
#include "monitor/SampleStore.h"
#include "monitor/TrendFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vrx {
namespace {

constexpr std::int64_t minute = 60'000;
constexpr std::int64_t hour = 60 * minute;
constexpr std::int64_t day = 24 * hour;
constexpr std::int64_t startMs = 1'798'000'000'000;

// A 100 W / 10 W sensor at two samples a second: forward power on a slow swing with noise,
// the reflected power and what follows from both, short runs without a reading now and then
// and a reading over range now and then.
class WeekSignal {
public:
    StoreSample next() {
        const std::uint64_t i = n_++;
        StoreSample s;
        s.utcMs = startMs + static_cast<std::int64_t>(i) * 500;
        if (gapLeft_ == 0 && rng_() % 4000 == 0) gapLeft_ = 1 + rng_() % 60;
        if (gapLeft_ > 0) {
            --gapLeft_;
            s.values.fill(std::numeric_limits<float>::quiet_NaN());
            return s;
        }
        s.flags = sampleData | sampleHasFwd | sampleHasRfl;
        const double phase = static_cast<double>(i) * 2.0 * M_PI / (6.0 * 3600.0 * 2.0);
        const double fwd = 50.0 + 3.0 * std::sin(phase) + noise_(rng_);
        const double rfl = 0.8 + 0.1 * std::cos(phase * 3.0) + 0.1 * noise_(rng_);
        const double rho = std::sqrt(rfl / fwd);
        s.values = {static_cast<float>(fwd),
                    static_cast<float>(10.0 * std::log10(fwd * 1000.0)),
                    static_cast<float>(rfl),
                    static_cast<float>(10.0 * std::log10(rfl * 1000.0)),
                    static_cast<float>(100.0 * (1.0 - rho * rho)),
                    static_cast<float>(rho),
                    static_cast<float>((1.0 + rho) / (1.0 - rho)),
                    static_cast<float>(20.0 * std::log10(rho))};
        if (rng_() % 5000 == 0) s.flags |= sampleOverRange;
        return s;
    }

private:
    std::uint64_t n_ = 0;
    std::size_t gapLeft_ = 0;
    std::mt19937 rng_{11};
    std::uniform_real_distribution<double> noise_{-0.2, 0.2};
};

// A week and two hours (so the capacity has been reached and the oldest summaries went),
// recorded sample by sample and as the Monitor records it.
class RecordedWeek : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        full = std::make_unique<SampleStore>(SampleStore::defaultCapacity);
        kept = std::make_unique<SampleStore>(SampleStore::defaultCapacity, MonitorSession::detailMs);
        WeekSignal signal;
        for (std::int64_t t = 0; t < 7 * day + 2 * hour; t += 500) {
            const StoreSample s = signal.next();
            full->append(s);
            kept->append(s);
        }
    }
    static void TearDownTestSuite() {
        full.reset();
        kept.reset();
    }
    static inline std::unique_ptr<SampleStore> full;
    static inline std::unique_ptr<SampleStore> kept;
};

TEST_F(RecordedWeek, KeepsTheNewestDaySampleBySampleAndOnlySummariesBeyond) {
    ASSERT_GT(full->dropped(), 0u);
    EXPECT_EQ(kept->firstIndex(), full->firstIndex());
    EXPECT_EQ(kept->endIndex(), full->endIndex());
    EXPECT_EQ(kept->oldestMs(), full->timeAt(full->firstIndex()));
    EXPECT_EQ(kept->newestMs(), full->timeAt(full->endIndex() - 1));

    // Every sample of the last 24 h is kept, and no more than a block before them.
    const std::int64_t dayAgo = kept->newestMs() - MonitorSession::detailMs;
    const std::uint64_t d = kept->detailIndex();
    EXPECT_LE(d, full->lowerBound(dayAgo));
    EXPECT_GT(d + SampleStore::blockSize, full->lowerBound(dayAgo));
    ASSERT_TRUE(kept->summarised(d - 1));
    EXPECT_LT(kept->summaryOf(d - 1).toMs, dayAgo);
    for (std::uint64_t i : {d, d + 1, kept->endIndex() - 1}) {
        const StoreSample a = kept->at(i), b = full->at(i);
        EXPECT_EQ(a.utcMs, b.utcMs);
        EXPECT_EQ(a.flags, b.flags);
        for (int c = 0; c < channelCount; ++c) EXPECT_EQ(a.values[c], b.values[c]);
    }

    // A summary's times are its samples' first and last; its samples stand at its middle.
    const SampleStore::Summary s = kept->summaryOf(kept->firstIndex() + 1000);
    EXPECT_EQ(s.fromMs, full->timeAt(s.first));
    EXPECT_EQ(s.toMs, full->timeAt(s.end - 1));
    EXPECT_EQ(kept->lowerBound(s.fromMs + (s.toMs - s.fromMs) / 2), s.first);
    EXPECT_EQ(kept->lowerBound(s.fromMs + (s.toMs - s.fromMs) / 2 + 1), s.end);

    // The week in the memory of its newest day and the pyramid.
    EXPECT_LE(kept->bytesHeld(), 12'000'000u);
    EXPECT_GT(full->bytesHeld(), 4 * kept->bytesHeld());
}

TEST_F(RecordedWeek, OldGapsStayShadedWithTheirOwnTimes) {
    // Every run without a reading lies in one kept run, which starts and ends at the times of
    // the full recording's runs (runs of summarised samples less than a block apart are one).
    const std::vector<GapRun> want = full->gapRuns(full->firstIndex(), full->endIndex());
    const std::vector<GapRun> got = kept->gapRuns(kept->firstIndex(), kept->endIndex());
    ASSERT_GT(want.size(), 100u);
    std::size_t k = 0;
    for (const GapRun& g : want) {
        while (k < got.size() && got[k].end < g.end) ++k;
        ASSERT_LT(k, got.size());
        EXPECT_LE(got[k].first, g.first);
        const bool startsHere = got[k].first == g.first;
        if (startsHere) {
            EXPECT_EQ(got[k].fromMs, g.fromMs);
        }
        if (got[k].end == g.end) {
            EXPECT_EQ(got[k].toMs, g.toMs);
        }
    }
    for (const GapRun& g : got) {
        if (kept->summarised(g.end - 1)) continue;
        // In the newest day they are the full recording's runs.
        EXPECT_NE(std::find_if(want.begin(), want.end(),
                               [&](const GapRun& w) {
                                   return w.first == g.first && w.end == g.end && w.fromMs == g.fromMs &&
                                          w.toMs == g.toMs;
                               }),
                  want.end());
    }
}

std::vector<StatisticsRow> shown(const RangeSummary& r) {
    StatisticsInput in;
    in.stats = &r.stats;
    in.scale = {100.0, 10.0};
    return statisticsRows(in);
}

TEST_F(RecordedWeek, StatisticsOfEveryRangeMatchTheFullRecordingToTheShownDecimals) {
    // The visible range as the Monitor asks for it: from its start to its end, inclusive.
    // Where it reaches beyond the newest day it covers whole summaries; the statistics are
    // then those of the full recording over what they cover, and that is within a summary
    // of the range at either end.
    const std::int64_t newest = kept->newestMs();
    const std::int64_t boundary = kept->timeAt(kept->detailIndex());
    struct Position {
        const char* what;
        std::int64_t to;
    };
    const Position positions[] = {
        {"following", newest},
        {"23 h ago", newest - 23 * hour},
        {"across the start of the newest day", boundary + 20 * minute},
        {"two days ago", newest - 2 * day - 7 * minute - 250},
        {"six and a half days ago", newest - 6 * day - 12 * hour - 31'500},
    };
    const std::int64_t spans[] = {minute, 10 * minute, hour, day, 0};  // 0: all of it
    for (const Position& p : positions) {
        for (const std::int64_t span : spans) {
            SCOPED_TRACE(std::string(p.what) + ", span " + std::to_string(span / 1000) + " s");
            const std::int64_t from = span ? p.to - span : kept->oldestMs();
            const std::int64_t to = span ? p.to : newest;
            const std::uint64_t a = kept->lowerBound(from), b = kept->lowerBound(to + 1);
            const std::uint64_t exactA = full->lowerBound(from), exactB = full->lowerBound(to + 1);
            if (!kept->summarised(a)) {
                EXPECT_EQ(a, exactA);
                EXPECT_EQ(b, exactB);
            }
            EXPECT_LT(std::max(a, exactA) - std::min(a, exactA), SampleStore::blockSize);
            EXPECT_LT(std::max(b, exactB) - std::min(b, exactB), SampleStore::blockSize);
            const auto got = shown(kept->summarize(a, b));
            const auto want = shown(full->summarize(a, b));
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t r = 0; r < got.size(); ++r)
                for (int c = 1; c < statisticsColumns; ++c)
                    EXPECT_EQ(got[r].cells[c], want[r].cells[c]) << got[r].name << ", " << statisticsColumnNames[c];
            EXPECT_NE(got[0].cells[5], "0");
        }
    }
}

// The lowest and highest value drawn in each pixel column.
std::vector<std::pair<double, double>> columns(const std::vector<SampleStore::Point>& points, std::int64_t fromMs,
                                               std::int64_t toMs, int width) {
    std::vector<std::pair<double, double>> out(static_cast<std::size_t>(width), {INFINITY, -INFINITY});
    for (const auto& p : points) {
        const double x = (p.seconds * 1000.0 - static_cast<double>(fromMs)) / static_cast<double>(toMs - fromMs);
        const int col = static_cast<int>(std::floor(x * width));
        if (col < 0 || col >= width || !std::isfinite(p.value)) continue;
        auto& c = out[static_cast<std::size_t>(col)];
        c.first = std::min(c.first, p.value);
        c.second = std::max(c.second, p.value);
    }
    return out;
}

TEST_F(RecordedWeek, TheChartOfSummarisedDaysLooksAsTheFullRecordings) {
    // 1000 pixels wide. A summary is drawn at its middle, in the pixel column of its middle
    // time, and reaches less than a column to either side: so what each column of one chart
    // shows lies within the same and the neighbouring columns of the other.
    const int width = 1000;
    struct View {
        const char* what;
        std::int64_t from, to;
        bool exact;
    };
    const std::int64_t newest = kept->newestMs();
    const View views[] = {
        {"the week", kept->oldestMs(), newest, false},
        {"a day six days ago", newest - 6 * day - day, newest - 6 * day, false},
        {"the newest day", newest - day, newest, true},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        for (Channel ch : {chFwdPower, chRflPower, chVswr}) {
            std::vector<SampleStore::Point> got, want;
            kept->drawPoints(v.from, v.to, width, ch, got);
            full->drawPoints(v.from, v.to, width, ch, want);
            ASSERT_LE(got.size(), static_cast<std::size_t>(3 * width + 6));
            if (v.exact) {
                // The line may enter from a summary before the span; inside it nothing differs.
                for (auto* points : {&got, &want})
                    std::erase_if(*points, [&](const SampleStore::Point& p) {
                        return p.seconds * 1000.0 < static_cast<double>(v.from);
                    });
                ASSERT_EQ(got.size(), want.size());
                for (std::size_t k = 0; k < got.size(); ++k) {
                    EXPECT_EQ(got[k].seconds, want[k].seconds);
                    EXPECT_TRUE(got[k].value == want[k].value ||
                                (std::isnan(got[k].value) && std::isnan(want[k].value)));
                }
                continue;
            }
            // Each column of one chart lies within the columns beside it of the other (at the
            // edges, a summary reaches beyond the chart).
            const auto g = columns(got, v.from, v.to, width), w = columns(want, v.from, v.to, width);
            for (const auto& [one, other] : {std::pair{&g, &w}, std::pair{&w, &g}}) {
                for (int x = 1; x + 1 < width; ++x) {
                    const auto& c = (*one)[static_cast<std::size_t>(x)];
                    ASSERT_TRUE(std::isfinite(c.first)) << "column " << x;
                    double lo = INFINITY, hi = -INFINITY;
                    for (int n = x - 1; n <= x + 1; ++n) {
                        lo = std::min(lo, (*other)[static_cast<std::size_t>(n)].first);
                        hi = std::max(hi, (*other)[static_cast<std::size_t>(n)].second);
                    }
                    EXPECT_GE(c.first, lo) << "channel " << ch << " column " << x;
                    EXPECT_LE(c.second, hi) << "channel " << ch << " column " << x;
                }
            }
        }
    }
}

TEST(SummarisedStore, MemoryStaysBoundedWhateverTheLinkDoes) {
    // A week at two samples a second, then two days of a link that drops every other sample
    // (a newest day full of gaps, and a day of them among the summaries): the store holds no
    // more than its newest day, its gaps and the pyramid.
    SampleStore store(SampleStore::defaultCapacity, MonitorSession::detailMs);
    WeekSignal signal;
    std::size_t afterAWeek = 0, most = 0;
    const std::uint64_t week = 7 * day / 500;
    for (std::uint64_t i = 0; i < week + 2 * day / 500; ++i) {
        StoreSample s = signal.next();
        if (i >= week && i % 2) {
            s.flags = 0;
            s.values.fill(std::numeric_limits<float>::quiet_NaN());
        }
        store.append(s);
        if (i == week - 1) afterAWeek = store.bytesHeld();
        if (i % 10'000 == 0) most = std::max(most, store.bytesHeld());
    }
    EXPECT_LE(afterAWeek, 12'000'000u);
    // The flapping day's runs cost their own, a summary's at most one.
    const std::size_t runsOfADay = static_cast<std::size_t>(day / 1000) * sizeof(GapRun);
    EXPECT_LE(most, afterAWeek + runsOfADay + runsOfADay / 10);
    EXPECT_LE(store.gapRuns(store.firstIndex(), store.detailIndex()).size(),
              (store.detailIndex() - store.firstIndex()) / SampleStore::blockSize + 1);
}

// A store that keeps every sample of the newest 10 s, a sample a second from 0 s with the
// values 1, 2, 3, ... and gaps at the indices given.
class SmallSummarisedStore : public ::testing::Test {
protected:
    static constexpr std::uint64_t block = SampleStore::blockSize;
    SampleStore store{8 * block, 10'000};
    void appendUpTo(std::uint64_t end, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& gaps = {}) {
        for (std::uint64_t i = store.endIndex(); i < end; ++i) {
            StoreSample s;
            s.utcMs = static_cast<std::int64_t>(i) * 1000;
            const bool gap =
                std::any_of(gaps.begin(), gaps.end(), [&](const auto& g) { return i >= g.first && i < g.second; });
            s.flags = gap ? 0 : sampleData;
            s.values.fill(gap ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(i + 1));
            store.append(s);
        }
    }
};

TEST_F(SmallSummarisedStore, WholeOldBlocksKeepTheirSummaryTheNewestTenSecondsTheirSamples) {
    appendUpTo(3 * block + 5);
    // Blocks 0 and 1 ended more than 10 s before the newest sample; block 2 did not.
    EXPECT_EQ(store.detailIndex(), 2 * block);
    EXPECT_TRUE(store.summarised(2 * block - 1));
    EXPECT_FALSE(store.summarised(2 * block));

    struct Range {
        const char* what;
        std::uint64_t a, b;
        std::uint64_t first, end;  // what it covers
    };
    const Range ranges[] = {
        {"within a summary", 10, 20, 0, block},
        {"one summarised sample", block + 3, block + 4, block, 2 * block},
        {"across two summaries", block - 1, block + 1, 0, 2 * block},
        {"from a summary into the samples", block + 7, 2 * block + 9, block, 2 * block + 9},
        {"samples only", 2 * block + 1, 2 * block + 9, 2 * block + 1, 2 * block + 9},
        {"empty, inside a summary", 5, 5, 0, 0},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.what);
        const RangeSummary s = store.summarize(r.a, r.b);
        EXPECT_EQ(s.samples, r.end - r.first);
        if (r.end == r.first) continue;
        // Values i + 1 for the indices i covered.
        EXPECT_EQ(s.stats[chVswr].min, static_cast<double>(r.first + 1));
        EXPECT_EQ(s.stats[chVswr].max, static_cast<double>(r.end));
        EXPECT_DOUBLE_EQ(s.stats[chVswr].mean, static_cast<double>(r.first + 1 + r.end) / 2.0);
    }

    // Times: a summarised sample stands at its block's middle.
    const std::int64_t middle = static_cast<std::int64_t>(block - 1) * 1000 / 2;
    EXPECT_EQ(store.timeAt(7), middle);
    EXPECT_EQ(store.lowerBound(0), 0u);
    EXPECT_EQ(store.lowerBound(middle), 0u);
    EXPECT_EQ(store.lowerBound(middle + 1), block);
    EXPECT_EQ(store.lowerBound(static_cast<std::int64_t>(2 * block) * 1000 - 1), 2 * block);
    EXPECT_EQ(store.lowerBound(static_cast<std::int64_t>(2 * block + 3) * 1000), 2 * block + 3);
    EXPECT_EQ(store.oldestMs(), 0);

    // Drawn at a pixel a second, a summary is its minimum and maximum at its middle.
    std::vector<SampleStore::Point> points;
    store.drawPoints(0, static_cast<std::int64_t>(block) * 1000, static_cast<int>(block), chVswr, points);
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points[0].seconds, static_cast<double>(middle) / 1000.0);
    EXPECT_EQ(points[0].value, 1.0);
    EXPECT_EQ(points[1].value, static_cast<double>(block));
}

TEST_F(SmallSummarisedStore, GapRunsAmongSummariesMergeKeepingTheirTimes) {
    // Two runs a few samples apart in block 0, one more than a block from them in block 1,
    // and one that is still open at the newest sample.
    appendUpTo(3 * block, {{10, 14}, {20, 30}, {block + 100, block + 102}, {3 * block - 2, 3 * block}});
    ASSERT_EQ(store.detailIndex(), 2 * block);
    const std::vector<GapRun> runs = store.gapRuns(0, store.endIndex());
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first, 10u);
    EXPECT_EQ(runs[0].end, 30u);
    EXPECT_EQ(runs[0].fromMs, 10'000);
    EXPECT_EQ(runs[0].toMs, 30'000);  // the reading after it
    EXPECT_EQ(runs[1].fromMs, static_cast<std::int64_t>(block + 100) * 1000);
    EXPECT_EQ(runs[1].toMs, static_cast<std::int64_t>(block + 102) * 1000);
    EXPECT_EQ(runs[2].end, store.endIndex());
    EXPECT_EQ(runs[2].toMs, static_cast<std::int64_t>(3 * block - 1) * 1000);  // its newest sample
}

TEST_F(SmallSummarisedStore, TheCapacityTakesTheOldestSummaryAndCutsTheRunAcrossIt) {
    appendUpTo(9 * block, {{block - 5, block + 5}});
    EXPECT_EQ(store.firstIndex(), block);
    EXPECT_TRUE(store.summarised(block));
    // The newest 10 s are still kept, as the samples of their indices.
    EXPECT_FALSE(store.summarised(store.endIndex() - 10));
    for (std::uint64_t i = store.detailIndex(); i < store.endIndex(); i += 37) {
        EXPECT_EQ(store.at(i).utcMs, static_cast<std::int64_t>(i) * 1000);
        EXPECT_EQ(store.at(i).values[chVswr], static_cast<float>(i + 1));
    }
    const std::vector<GapRun> left = store.gapRuns(0, store.endIndex());
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left[0].first, block);
    EXPECT_EQ(left[0].fromMs, static_cast<std::int64_t>(block) * 1000);
}

TEST_F(SmallSummarisedStore, AClockSetForwardSummarisesWholeBlocksButNotTheNewest) {
    appendUpTo(block + 3);
    ASSERT_EQ(store.detailIndex(), 0u);
    StoreSample s;
    s.flags = sampleData;
    s.values.fill(7.0f);
    s.utcMs = 1'000'000'000;  // days later
    store.append(s);
    // Block 0 went to its summary; block 1 is being filled and keeps its samples.
    EXPECT_EQ(store.detailIndex(), block);
    EXPECT_EQ(store.at(block).utcMs, static_cast<std::int64_t>(block) * 1000);
    EXPECT_EQ(store.at(block + 3).utcMs, 1'000'000'000);

    store.clear();
    EXPECT_EQ(store.detailIndex(), store.firstIndex());
    EXPECT_EQ(store.bytesHeld(), 0u);
}

}  // namespace
}  // namespace vrx
