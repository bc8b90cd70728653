// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/SampleStore.h"

#include "display/Conversions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace vrx {

namespace {

// Stores samples under growing indices and answers range queries from raw blocks at the ends and
// pyramid nodes between them. append() writes a sample into the newest block and one node per
// level, updates the gap runs, then lets dropOldestBlock() and summariseOldBlocks() retire old
// data. detail_ splits the stored range: before it only times and nodes remain, from it on the
// blocks do too. summarize() and extremes() share walk(), which first widens the range so that it
// reads no retired block. drawPoints() turns times into indices with lowerBound() and takes its
// points from extremes() or from single samples.
constexpr float noFloat = std::numeric_limits<float>::quiet_NaN();

// Infinity becomes NaN too, so an infinite VSWR is stored like a missing value.
float asStored(double v) { return std::isfinite(v) ? static_cast<float>(v) : noFloat; }

// Rounds the quotient up: 300 over 128 gives 3, 256 over 128 gives 2. The sum a + b - 1 must not
// overflow.
std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// The statistics of a short run of values, two passes: the mean first, then the squared
// deviations from it, so that the run adds no cancellation of its own.
RunningStats statsOf(const float* v, std::size_t n) {
    RunningStats s;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = v[i];
        if (!std::isfinite(x)) continue;
        ++s.count;
        sum += x;
        if (x < s.min) s.min = x;
        if (x > s.max) s.max = x;
    }
    // Without a finite value the mean would be 0 / 0.
    if (s.count == 0) return s;
    s.mean = sum / static_cast<double>(s.count);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = v[i];
        if (std::isfinite(x)) s.m2 += (x - s.mean) * (x - s.mean);
    }
    return s;
}

}  // namespace

StoreSample storeSampleFrom(const MeterSample& s) {
    StoreSample out;
    out.utcMs = s.utcMs;
    if (s.commState == commData) out.flags |= sampleData;
    // Over-range flags need a data state, so a gap never counts as an over-range reading. A
    // forward value over range sets both this flag and sampleFwdOverRange.
    if (s.commState == commData && (s.fwdAboveFullScale || s.fwdOverRange || s.rflOverRange))
        out.flags |= sampleOverRange;
    if (s.commState == commData && s.fwdOverRange) out.flags |= sampleFwdOverRange;
    if (s.config.hasFeature(featureFwd)) out.flags |= sampleHasFwd;
    if (s.config.hasFeature(featureRfl)) out.flags |= sampleHasRfl;
    out.values[chFwdPower] = asStored(s.fwdPower);
    out.values[chFwdDbm] = asStored(s.fwdDbm);
    out.values[chRflPower] = asStored(s.rflPower);
    out.values[chRflDbm] = asStored(s.rflDbm);
    out.values[chMatchEff] = asStored(s.matchEff);
    out.values[chRho] = asStored(s.rho);
    out.values[chVswr] = asStored(s.vswr);
    out.values[chReturnLoss] = asStored(s.returnLoss);
    return out;
}

MeterSample meterSampleFrom(const StoreSample& s) {
    MeterSample out;
    out.utcMs = s.utcMs;
    out.local = localDateTimeAt(s.utcMs);
    // Only one bit of the state is stored, so whatever was not commData comes back as commNoMeter.
    out.commState = (s.flags & sampleData) ? commData : commNoMeter;
    out.config.commState = out.commState;
    out.config.features = static_cast<std::uint16_t>(((s.flags & sampleHasFwd) ? featureFwd : 0) |
                                                     ((s.flags & sampleHasRfl) ? featureRfl : 0));
    out.fwdPower = s.values[chFwdPower];
    out.fwdDbm = s.values[chFwdDbm];
    out.rflPower = s.values[chRflPower];
    out.rflDbm = s.values[chRflDbm];
    out.matchEff = s.values[chMatchEff];
    out.rho = s.values[chRho];
    out.vswr = s.values[chVswr];
    out.returnLoss = s.values[chReturnLoss];
    return out;
}

RunningStats SampleStore::Node::stats(int c) const {
    RunningStats s;
    // A node without values holds 0 as minimum and maximum, which are not readings; the default
    // RunningStats holds infinities instead.
    if (count[c] == 0) return s;
    s.count = count[c];
    s.mean = mean[c];
    s.m2 = m2[c];
    s.min = min[c];
    s.max = max[c];
    return s;
}

// RunningStats::add on the node's arrays.
void SampleStore::Node::add(int c, float value) {
    if (!std::isfinite(value)) return;
    const std::uint32_t n = ++count[c];
    const double x = value;
    const double delta = x - mean[c];
    mean[c] += delta / static_cast<double>(n);
    // One factor is taken before the mean moves and one after. For 2 then 4: delta is 2, the mean
    // becomes 3, and m2 grows by 2 * 1 = 2, which is 1 + 1.
    m2[c] += delta * (x - mean[c]);
    // The arrays start at 0, so the first value must replace them: for 5 and 7 a plain minimum
    // would stay at 0.
    min[c] = n == 1 ? value : std::min(min[c], value);
    max[c] = n == 1 ? value : std::max(max[c], value);
}

// One array per quantity, so that a scan of one channel reads adjacent floats. In the block being
// filled, slots past the newest sample are still zero and are not samples.
struct SampleStore::Block {
    std::array<std::int64_t, blockSize> t{};
    std::array<std::array<float, blockSize>, channelCount> v{};
    std::array<std::uint8_t, blockSize> flags{};
};

// The capacity is at least one block, and a negative detail span counts as 0, which keeps every
// sample.
SampleStore::SampleStore(std::size_t capacity, std::int64_t detailMs)
    : capacity_(std::max<std::size_t>(capacity, blockSize)), detailMs_(std::max<std::int64_t>(detailMs, 0)) {
    // Enough levels that the top one's node covers the whole capacity.
    std::size_t levels = 1;
    // For the default capacity of 1209600 the span grows 128, 2048, 32768, 524288, 8388608, which
    // gives five levels.
    for (std::uint64_t span = blockSize; span < capacity_ + blockSize; span *= fanOut) ++levels;
    levels_.resize(levels);
}

SampleStore::~SampleStore() = default;

// append() opens a block only at slot 0, so the next index must be a multiple of 128: after end
// index 300 the store goes on at 384, after 256 at 256. Moving origin_ along sets dropped() back
// to 0.
void SampleStore::clear() {
    blocks_.clear();
    times_.clear();
    for (auto& level : levels_) level.nodes.clear();
    gaps_.clear();
    oldGaps_.clear();
    // Indices keep counting from the next whole block.
    origin_ = first_ = detail_ = end_ = ceilDiv(end_, blockSize) * blockSize;
    newestMs_ = 0;
}

std::uint64_t SampleStore::append(StoreSample sample) {
    // Both binary searches in lowerBound() rely on times that never decrease. An empty store takes
    // any time, even one older than before a clear().
    if (!empty() && sample.utcMs < newestMs_) sample.utcMs = newestMs_;
    newestMs_ = sample.utcMs;
    const std::uint64_t index = end_;
    const std::size_t slot = static_cast<std::size_t>(index % blockSize);
    if (slot == 0) {
        blocks_.push_back(std::make_unique<Block>());
        times_.push_back({sample.utcMs, sample.utcMs});
    }
    times_.back().lastMs = sample.utcMs;
    Block& b = *blocks_.back();
    b.t[slot] = sample.utcMs;
    b.flags[slot] = sample.flags;
    for (int c = 0; c < channelCount; ++c) b.v[c][slot] = sample.values[c];
    ++end_;

    const bool data = sample.flags & sampleData;
    // Sample 5000 lies in block 39, so it counts in node 39 of level 0, node 2 of level 1 and node
    // 0 of level 2.
    std::uint64_t node = index / blockSize;
    for (auto& level : levels_) {
        if (level.nodes.empty()) level.firstNode = node;
        // Indices rise by one, so the node is either the last one or the next to be added, and
        // back() is right in both cases.
        if (level.nodes.empty() || node >= level.firstNode + level.nodes.size()) level.nodes.emplace_back();
        Node& n = level.nodes.back();
        ++n.samples;
        n.dataSamples += data ? 1u : 0u;
        n.overRange += (sample.flags & sampleOverRange) ? 1u : 0u;
        for (int c = 0; c < channelCount; ++c) n.add(c, sample.values[c]);
        node /= fanOut;
    }
    // A reading sets toMs but leaves `end` alone, so the sample after it no longer matches and a
    // later gap starts a new run.
    const bool inRun = !gaps_.empty() && gaps_.back().end == index;
    if (!data) {
        if (inRun) {
            ++gaps_.back().end;
            gaps_.back().toMs = sample.utcMs;
        } else {
            gaps_.push_back({index, index + 1, sample.utcMs, sample.utcMs});
        }
    } else if (inRun) {
        gaps_.back().toMs = sample.utcMs;
    }
    // Blocks go whole: with a capacity of 1000, the store drops 128 samples on reaching 1128 and
    // is back at 1000.
    if (size() >= capacity_ + blockSize) dropOldestBlock();
    if (detailMs_ > 0) summariseOldBlocks();
    return index;
}

// Frees the samples of old blocks; append() has already put them into the nodes and times_. The
// newest block ends at newestMs_, so with a positive detail span it never qualifies, even when
// full, and append() can rely on blocks_.back().
void SampleStore::summariseOldBlocks() {
    // Whole blocks only: the one being filled keeps its samples, however old.
    while (detail_ + blockSize <= end_ && timesOf(detail_).lastMs < newestMs_ - detailMs_) {
        blocks_.pop_front();
        detail_ += blockSize;
    }
    // Runs that ended among summarised samples: those less than a block apart become one,
    // so that a link flapping for a week costs no more than its summaries.
    while (!gaps_.empty() && gaps_.front().end <= detail_ && gaps_.front().end < end_) {
        const GapRun g = gaps_.front();
        gaps_.pop_front();
        // Runs [10, 12) and [100, 103) are 88 samples apart and become [10, 103), which then
        // covers the readings between them too.
        if (!oldGaps_.empty() && g.first - oldGaps_.back().end < blockSize) {
            oldGaps_.back().end = g.end;
            oldGaps_.back().toMs = g.toMs;
        } else {
            oldGaps_.push_back(g);
        }
    }
}

void SampleStore::dropOldestBlock() {
    // With nothing summarised the oldest block still has its samples, and detail_ must move along
    // with first_. Otherwise the samples went earlier and only the times are left to drop.
    if (detail_ == first_) {
        blocks_.pop_front();
        detail_ += blockSize;
    }
    times_.pop_front();
    first_ += blockSize;
    const std::uint64_t firstBlock = first_ / blockSize;
    std::uint64_t span = 1;  // blocks per node at this level
    for (auto& level : levels_) {
        // A node goes only when all its blocks are gone: node 0 of level 1 covers blocks 0 to 15
        // and stays until block 16 is the first. Until then its totals include dropped samples.
        while (!level.nodes.empty() && (level.firstNode + 1) * span <= firstBlock) {
            level.nodes.pop_front();
            ++level.firstNode;
        }
        span *= fanOut;
    }
    for (auto* runs : {&oldGaps_, &gaps_}) {
        while (!runs->empty() && runs->front().end <= first_) runs->pop_front();
        // A run that reaches across the new start is cut there. times_ was popped above, so its
        // front is already the new first block.
        if (!runs->empty() && runs->front().first < first_) {
            runs->front().first = first_;
            runs->front().fromMs = times_.front().firstMs;
        }
    }
}

const SampleStore::Block& SampleStore::blockOf(std::uint64_t index) const {
    // blocks_ starts at detail_, not first_, so the index must not be summarised.
    return *blocks_[static_cast<std::size_t>(index / blockSize - detail_ / blockSize)];
}

const SampleStore::Times& SampleStore::timesOf(std::uint64_t index) const {
    return times_[static_cast<std::size_t>(index / blockSize - first_ / blockSize)];
}

SampleStore::Summary SampleStore::summaryOf(std::uint64_t index) const {
    const std::uint64_t first = index - index % blockSize;
    const Times& t = timesOf(index);
    // The newest block may be part full, so its end stops at end_.
    return {first, std::min<std::uint64_t>(first + blockSize, end_), t.firstMs, t.lastMs};
}

std::int64_t SampleStore::oldestMs() const { return empty() ? 0 : times_.front().firstMs; }

// Counts elements only, not the bookkeeping of the deques themselves.
std::size_t SampleStore::bytesHeld() const {
    std::size_t bytes = blocks_.size() * (sizeof(Block) + sizeof(std::unique_ptr<Block>)) +
                        times_.size() * sizeof(Times) + (oldGaps_.size() + gaps_.size()) * sizeof(GapRun);
    for (const auto& level : levels_) bytes += level.nodes.size() * sizeof(Node);
    return bytes;
}

StoreSample SampleStore::at(std::uint64_t index) const {
    const Block& b = blockOf(index);
    const std::size_t slot = static_cast<std::size_t>(index % blockSize);
    StoreSample s;
    s.utcMs = b.t[slot];
    s.flags = b.flags[slot];
    for (int c = 0; c < channelCount; ++c) s.values[c] = b.v[c][slot];
    return s;
}

std::int64_t SampleStore::timeAt(std::uint64_t index) const {
    // All samples of a summarised block share one time, so times still never decrease across
    // detail_.
    if (index < detail_) return timesOf(index).middle();
    return blockOf(index).t[static_cast<std::size_t>(index % blockSize)];
}

float SampleStore::valueAt(std::uint64_t index, Channel channel) const {
    return blockOf(index).v[channel][static_cast<std::size_t>(index % blockSize)];
}

std::uint8_t SampleStore::flagsAt(std::uint64_t index) const {
    return blockOf(index).flags[static_cast<std::size_t>(index % blockSize)];
}

std::uint64_t SampleStore::lowerBound(std::int64_t utcMs) const {
    // The last summarised middle is at or after utcMs, so the answer lies among the summaries and
    // the search cannot run off their end. With middles 100, 300 and 500, a time of 301 gives the
    // third block's first index.
    if (first_ < detail_ && utcMs <= timesOf(detail_ - 1).middle()) {
        // Among the summaries, by their middle times.
        std::size_t lo = 0, hi = static_cast<std::size_t>((detail_ - first_) / blockSize);
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (times_[mid].middle() < utcMs)
                lo = mid + 1;
            else
                hi = mid;
        }
        return first_ + lo * blockSize;
    }
    // Samples before lo are earlier than utcMs, those from hi on are not; with no match lo ends at
    // end_.
    std::uint64_t lo = detail_, hi = end_;
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (timeAt(mid) < utcMs)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Calls raw(block, slotFrom, slotTo) for the samples at the ends of [first, last) that do not
// fill a block, and whole(node) for the largest nodes that lie wholly inside it.
std::pair<std::uint64_t, std::uint64_t> SampleStore::widened(std::uint64_t first, std::uint64_t last) const {
    first = std::max(first, first_);
    last = std::min(last, end_);
    if (first >= last) return {first, first};
    // With detail_ at 256, [130, 200) becomes [128, 256). detail_ is a block boundary, so rounding
    // up never passes it.
    if (first < detail_) first -= first % blockSize;
    if (last < detail_ && last % blockSize != 0) last += blockSize - last % blockSize;
    return {first, last};
}

template <class Raw, class Whole>
void SampleStore::walk(std::uint64_t first, std::uint64_t last, Raw&& raw, Whole&& whole) const {
    std::tie(first, last) = widened(first, last);
    if (first >= last) return;
    auto rawSpan = [&](std::uint64_t a, std::uint64_t b) {
        while (a < b) {
            const std::uint64_t blockEnd = (a / blockSize + 1) * blockSize;
            const std::uint64_t to = std::min(b, blockEnd);
            // The end slot is measured from the block's start, because to % blockSize would give 0
            // instead of 128 for a full block.
            raw(blockOf(a), static_cast<std::size_t>(a % blockSize),
                static_cast<std::size_t>(to - (blockEnd - blockSize)));
            a = to;
        }
    };
    // For [100, 700), blocks 1 to 4 come from nodes, and samples 100 to 127 and 640 to 699 are
    // read raw. An end before detail_ is already aligned, so its raw part is empty.
    const std::uint64_t b0 = ceilDiv(first, blockSize), b1 = last / blockSize;
    if (b0 >= b1) {
        rawSpan(first, last);
        return;
    }
    rawSpan(first, b0 * blockSize);
    walkNodes(0, b0, b1, whole);
    rawSpan(b1 * blockSize, last);
}

template <class Whole>
void SampleStore::walkNodes(std::size_t level, std::uint64_t lo, std::uint64_t hi, Whole&& whole) const {
    if (lo >= hi) return;
    const Level& l = levels_[level];
    auto each = [&](std::uint64_t a, std::uint64_t b) {
        for (std::uint64_t n = a; n < b; ++n) whole(l.nodes[static_cast<std::size_t>(n - l.firstNode)]);
    };
    if (level + 1 < levels_.size()) {
        // Blocks 1 to 39 take nodes 1 to 15, one node of level 1 for 16 to 31, then 32 to 39: 24
        // nodes instead of 39. Rounding inwards also skips upper nodes that still count dropped
        // blocks or are not yet full.
        const std::uint64_t upLo = ceilDiv(lo, fanOut), upHi = hi / fanOut;
        if (upLo < upHi) {
            each(lo, upLo * fanOut);
            walkNodes(level + 1, upLo, upHi, whole);
            each(upHi * fanOut, hi);
            return;
        }
    }
    each(lo, hi);
}

RangeSummary SampleStore::summarize(std::uint64_t first, std::uint64_t last) const {
    RangeSummary r;
    // The two callbacks get disjoint parts of the range, so no sample is counted twice.
    walk(
        first, last,
        [&](const Block& b, std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                ++r.samples;
                r.dataSamples += (b.flags[i] & sampleData) ? 1u : 0u;
                r.overRange += (b.flags[i] & sampleOverRange) ? 1u : 0u;
            }
            for (int c = 0; c < channelCount; ++c) r.stats[c].merge(statsOf(b.v[c].data() + from, to - from));
        },
        [&](const Node& n) {
            r.samples += n.samples;
            r.dataSamples += n.dataSamples;
            r.overRange += n.overRange;
            for (int c = 0; c < channelCount; ++c) r.stats[c].merge(n.stats(c));
        });
    return r;
}

namespace {
struct Extremes {
    RangeExtremes e;
    void take(double lo, double hi, std::uint64_t n) {
        // An empty part brings infinities from a raw scan or zeros from a node, and neither may
        // reach the result.
        if (n == 0) return;
        if (e.finite == 0 || lo < e.min) e.min = lo;
        if (e.finite == 0 || hi > e.max) e.max = hi;
        e.finite += n;
    }
};
}  // namespace

RangeExtremes SampleStore::extremes(std::uint64_t first, std::uint64_t last, Channel channel) const {
    Extremes x;
    walk(
        first, last,
        [&](const Block& b, std::size_t from, std::size_t to) {
            // Without branches: a drawing scans up to two blocks a pixel.
            const float* v = b.v[channel].data();
            float lo = std::numeric_limits<float>::infinity(), hi = -lo;
            std::uint32_t finite = 0, data = 0, over = 0;
            for (std::size_t i = from; i < to; ++i) {
                const float value = v[i];
                // False for NaN and for both infinities, since a comparison with NaN fails.
                const bool ok = std::fabs(value) <= std::numeric_limits<float>::max();
                lo = ok && value < lo ? value : lo;
                hi = ok && value > hi ? value : hi;
                finite += ok ? 1u : 0u;
            }
            for (std::size_t i = from; i < to; ++i) {
                data += (b.flags[i] & sampleData) ? 1u : 0u;
                over += (b.flags[i] & sampleOverRange) ? 1u : 0u;
            }
            x.take(lo, hi, finite);
            x.e.dataSamples += data;
            x.e.overRange += over;
        },
        [&](const Node& n) {
            x.take(n.min[channel], n.max[channel], n.count[channel]);
            x.e.dataSamples += n.dataSamples;
            x.e.overRange += n.overRange;
        });
    return x.e;
}

void SampleStore::drawPoints(std::int64_t fromMs, std::int64_t toMs, int buckets, Channel channel,
                             std::vector<Point>& out, std::vector<Point>* overRange) const {
    out.clear();
    if (overRange) overRange->clear();
    if (empty() || buckets <= 0 || toMs <= fromMs) return;
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    auto seconds = [](std::int64_t ms) { return static_cast<double>(ms) / 1000.0; };
    auto rawPoint = [&](std::uint64_t i) {
        const double v = valueAt(i, channel);
        const double t = seconds(timeAt(i));
        out.push_back({t, std::isfinite(v) ? v : none});
        if (overRange && (flagsAt(i) & sampleOverRange) && std::isfinite(v)) overRange->push_back({t, v});
    };
    // The extremes of [i, j) at its middle time.
    auto extremesPoints = [&](std::uint64_t i, std::uint64_t j) {
        const RangeExtremes e = extremes(i, j, channel);
        const double t = (seconds(timeAt(i)) + seconds(timeAt(j - 1))) / 2.0;
        if (e.finite == 0) {
            out.push_back({t, none});
            return;
        }
        // Both points share one time, so the bucket draws as a vertical stroke.
        out.push_back({t, e.min});
        out.push_back({t, e.max});
        if (overRange && e.overRange > 0) overRange->push_back({t, e.max});
        // A gap inside the bucket breaks the line after it.
        if (e.dataSamples < j - i) out.push_back({t, none});
    };
    auto edgePoint = [&](std::uint64_t i) {
        // A summarised sample has no value of its own, so its whole block stands in for it.
        if (summarised(i)) {
            const Summary s = summaryOf(i);
            extremesPoints(s.first, s.end);
        } else {
            rawPoint(i);
        }
    };
    std::uint64_t i = lowerBound(fromMs);
    // The sample before the span, so that the line enters from the left edge.
    if (i > first_) edgePoint(i - 1);
    const double width = static_cast<double>(toMs - fromMs) / buckets;
    for (int k = 0; k < buckets && i < end_; ++k) {
        // Times are whole milliseconds, so ends round up: 1000 ms in 3 buckets end at 334, 667 and
        // 1000. The last end is toMs itself, free of rounding.
        const auto bucketEnd = k + 1 == buckets ? toMs : fromMs + static_cast<std::int64_t>(std::ceil(width * (k + 1)));
        const std::uint64_t j = lowerBound(bucketEnd);
        // A bucket without samples adds no point, so the line runs straight across it.
        if (j == i) continue;
        // One or two samples keep their own times, where extremes would move them to a common
        // middle.
        if (j - i <= 2 && !summarised(i)) {
            for (std::uint64_t n = i; n < j; ++n) rawPoint(n);
        } else {
            extremesPoints(i, j);
        }
        i = j;
    }
    // And the one after it, so that it leaves by the right edge.
    if (i < end_) edgePoint(i);
}

std::vector<GapRun> SampleStore::gapRuns(std::uint64_t first, std::uint64_t last) const {
    std::vector<GapRun> runs;
    for (const auto* list : {&oldGaps_, &gaps_}) {
        // Runs are sorted and do not overlap, so those ending at or before `first` form a prefix.
        // Matching runs are returned whole, not cut to the range.
        auto it = std::partition_point(list->begin(), list->end(), [&](const GapRun& g) { return g.end <= first; });
        for (; it != list->end() && it->first < last; ++it) runs.push_back(*it);
    }
    return runs;
}

}  // namespace vrx
