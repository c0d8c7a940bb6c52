#include "spo2/report/LzmaAloneEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kLiteralContextBits = 3; // lc
constexpr int kPositionBits = 2;       // pb; lp is 0
constexpr uint32_t kPositionMask = (1u << kPositionBits) - 1;
constexpr uint32_t kShortestMatch = 2;
constexpr uint32_t kLongestMatch = 273;
// A position is coded once this much input follows it (the whole rest at the end): what one
// position's choice may look at, so that pieces give the same stream as the whole.
constexpr size_t kLookahead = 1 + kLongestMatch + 8;
constexpr int kHashBits = 16;
constexpr int kStates = 12;
constexpr int kLiteralStates = 7; // states below this one came after a literal

// Adaptive probabilities of a 0 bit, in 1/2048; every one starts at a half.
using Probability = uint16_t;
constexpr Probability kHalf = 1024;
constexpr int kProbabilityBits = 11;
constexpr int kMoveBits = 5;
constexpr uint32_t kTopValue = 1u << 24;

void AppendLittleEndian(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

class RangeEncoder {
public:
    explicit RangeEncoder(std::string& out) : m_out(out) {}

    // Without branching on the bit: the bits of deflated data are coin tosses a branch
    // predictor loses on.
    void Bit(Probability& probability, uint32_t bit)
    {
        const uint32_t bound = (m_range >> kProbabilityBits) * probability;
        const uint32_t one = 0u - bit;
        m_low += bound & one;
        m_range = (bound & ~one) | ((m_range - bound) & one);
        const uint32_t towardZero = ((1u << kProbabilityBits) - probability) >> kMoveBits;
        const uint32_t towardOne = 0u - (static_cast<uint32_t>(probability) >> kMoveBits);
        probability = static_cast<Probability>(probability + ((towardZero & ~one) | (towardOne & one)));
        while (m_range < kTopValue) {
            m_range <<= 8;
            ShiftLow();
        }
    }

    // Bits at even odds, the highest first.
    void Direct(uint32_t value, int bits)
    {
        while (bits-- > 0) {
            m_range >>= 1;
            m_low += m_range & (0u - ((value >> bits) & 1));
            if (m_range < kTopValue) {
                m_range <<= 8;
                ShiftLow();
            }
        }
    }

    void Flush()
    {
        for (int i = 0; i < 5; ++i)
            ShiftLow();
    }

private:
    // Out goes the top byte of low; a run of 0xFF bytes waits until a carry into it is ruled
    // out or has happened.
    void ShiftLow()
    {
        if (static_cast<uint32_t>(m_low) < 0xFF000000u || (m_low >> 32) != 0) {
            const auto carry = static_cast<uint8_t>(m_low >> 32);
            uint8_t byte = m_cache;
            do {
                m_out.push_back(static_cast<char>(static_cast<uint8_t>(byte + carry)));
                byte = 0xFF;
            } while (--m_pending != 0);
            m_cache = static_cast<uint8_t>(m_low >> 24);
        }
        ++m_pending;
        m_low = (m_low & 0x00FFFFFFu) << 8;
    }

    std::string& m_out;
    uint64_t m_low = 0;
    uint32_t m_range = 0xFFFFFFFFu;
    uint8_t m_cache = 0;
    uint64_t m_pending = 1;
};

// The highest bit first, each under the probability of the bits before it.
template <size_t N>
void EncodeTree(RangeEncoder& coder, std::array<Probability, N>& probabilities, int bits, uint32_t value)
{
    uint32_t node = 1;
    while (bits-- > 0) {
        const uint32_t bit = (value >> bits) & 1;
        coder.Bit(probabilities[node], bit);
        node = (node << 1) | bit;
    }
}

// The lowest bit first; probabilities[0] is the first bit's.
void EncodeReverseTree(RangeEncoder& coder, Probability* probabilities, int bits, uint32_t value)
{
    uint32_t node = 1;
    while (bits-- > 0) {
        const uint32_t bit = value & 1;
        value >>= 1;
        coder.Bit(probabilities[node - 1], bit);
        node = (node << 1) | bit;
    }
}

struct LengthModel {
    Probability choice = kHalf;
    Probability choice2 = kHalf;
    std::array<std::array<Probability, 8>, 1u << kPositionBits> low;
    std::array<std::array<Probability, 8>, 1u << kPositionBits> mid;
    std::array<Probability, 256> high;

    LengthModel()
    {
        for (auto& tree : low)
            tree.fill(kHalf);
        for (auto& tree : mid)
            tree.fill(kHalf);
        high.fill(kHalf);
    }

    // 2 to 273: 8 short ones, 8 middle ones, 256 long ones.
    void Encode(RangeEncoder& coder, uint32_t length, uint32_t positionState)
    {
        length -= kShortestMatch;
        if (length < 8) {
            coder.Bit(choice, 0);
            EncodeTree(coder, low[positionState], 3, length);
        } else if (length < 16) {
            coder.Bit(choice, 1);
            coder.Bit(choice2, 0);
            EncodeTree(coder, mid[positionState], 3, length - 8);
        } else {
            coder.Bit(choice, 1);
            coder.Bit(choice2, 1);
            EncodeTree(coder, high, 8, length - 16);
        }
    }
};

uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t most)
{
    uint32_t length = 0;
    while (length + 8 <= most) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + length, 8);
        std::memcpy(&y, b + length, 8);
        if (x != y)
            return length + static_cast<uint32_t>(__builtin_ctzll(x ^ y) >> 3);
        length += 8;
    }
    while (length < most && a[length] == b[length])
        ++length;
    return length;
}

// Of the three bytes at p (four are readable).
uint32_t Hash(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return ((value & 0xFFFFFFu) * 2654435761u) >> (32 - kHashBits);
}

// The slot of a distance: its two highest bits, with how many follow them.
uint32_t DistanceSlot(uint32_t distance)
{
    if (distance < 4)
        return distance;
    const uint32_t top = 31 - static_cast<uint32_t>(__builtin_clz(distance));
    return (top << 1) | ((distance >> (top - 1)) & 1);
}

} // namespace

struct LzmaAloneEncoder::State {
    std::string out;
    RangeEncoder coder{out};
    bool working = true;

    // The input from m_base on: the search window behind the next position and what follows.
    std::string input;
    uint64_t base = 0;
    uint64_t next = 0;

    unsigned state = 0;
    std::array<uint32_t, 4> reps{}; // the last distances, less one
    std::vector<uint32_t> head = std::vector<uint32_t>(1u << kHashBits, 0); // position + 1

    std::array<std::array<Probability, 1u << kPositionBits>, kStates> isMatch{};
    std::array<Probability, kStates> isRep{};
    std::array<Probability, kStates> isRepG0{};
    std::array<std::array<Probability, 1u << kPositionBits>, kStates> isRep0Long{};
    std::vector<Probability> literals = std::vector<Probability>(0x300u << kLiteralContextBits, kHalf);
    std::array<std::array<Probability, 64>, 4> slots{};
    // The footers of slots 4 to 13, each slot's tree at its base less the slot.
    std::array<Probability, 114> special{};
    std::array<Probability, 16> align{};
    LengthModel matchLengths;
    LengthModel repLengths;

    State()
    {
        for (auto& row : isMatch)
            row.fill(kHalf);
        isRep.fill(kHalf);
        isRepG0.fill(kHalf);
        for (auto& row : isRep0Long)
            row.fill(kHalf);
        for (auto& tree : slots)
            tree.fill(kHalf);
        special.fill(kHalf);
        align.fill(kHalf);
    }

    const uint8_t* At(uint64_t position) const
    {
        return reinterpret_cast<const uint8_t*>(input.data()) + (position - base);
    }

    void Literal(uint64_t position)
    {
        const uint8_t* here = At(position);
        const uint8_t before = position > 0 ? here[-1] : 0;
        Probability* probabilities = &literals[0x300u * (before >> (8 - kLiteralContextBits))];
        coder.Bit(isMatch[state][position & kPositionMask], 0);
        uint32_t symbol = here[0] | 0x100u;
        if (state < kLiteralStates) {
            do {
                coder.Bit(probabilities[symbol >> 8], (symbol >> 7) & 1);
                symbol <<= 1;
            } while (symbol < 0x10000u);
        } else {
            // After a match, the byte the last distance points at predicts this one for as
            // long as their bits agree.
            uint32_t matchByte = here[-static_cast<int64_t>(reps[0]) - 1];
            uint32_t offset = 0x100;
            do {
                matchByte <<= 1;
                coder.Bit(probabilities[offset + (matchByte & offset) + (symbol >> 8)], (symbol >> 7) & 1);
                symbol <<= 1;
                offset &= ~(matchByte ^ symbol);
            } while (symbol < 0x10000u);
        }
        state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
    }

    void Match(uint64_t position, uint32_t distance, uint32_t length)
    {
        const uint32_t positionState = position & kPositionMask;
        coder.Bit(isMatch[state][positionState], 1);
        coder.Bit(isRep[state], 0);
        matchLengths.Encode(coder, length, positionState);
        const uint32_t slot = DistanceSlot(distance);
        EncodeTree(coder, slots[std::min(length - kShortestMatch, 3u)], 6, slot);
        if (slot >= 4) {
            const int footerBits = static_cast<int>(slot >> 1) - 1;
            const uint32_t slotBase = (2 | (slot & 1)) << footerBits;
            const uint32_t rest = distance - slotBase;
            if (slot < 14) {
                EncodeReverseTree(coder, &special[slotBase - slot], footerBits, rest);
            } else {
                coder.Direct(rest >> 4, footerBits - 4);
                EncodeReverseTree(coder, align.data(), 4, rest & 15);
            }
        }
        reps = {distance, reps[0], reps[1], reps[2]};
        state = state < kLiteralStates ? 7 : 10;
    }

    // A match at the last distance again.
    void RepeatMatch(uint64_t position, uint32_t length)
    {
        const uint32_t positionState = position & kPositionMask;
        coder.Bit(isMatch[state][positionState], 1);
        coder.Bit(isRep[state], 1);
        coder.Bit(isRepG0[state], 0);
        coder.Bit(isRep0Long[state][positionState], 1);
        repLengths.Encode(coder, length, positionState);
        state = state < kLiteralStates ? 8 : 11;
    }

    // The match the hash table offers at the position, else a length of 0; the position goes
    // into the table when asked.
    uint32_t FindMatch(uint64_t position, uint32_t most, bool remember, uint32_t& distance)
    {
        if (most < 4)
            return 0;
        const uint8_t* here = At(position);
        uint32_t& slot = head[Hash(here)];
        const uint32_t earlier = slot;
        if (remember)
            slot = static_cast<uint32_t>(position + 1);
        // The table keeps 32 bits of a position: a stale entry can only point at bytes inside
        // the window, whose match is then measured like any other.
        const uint32_t back = static_cast<uint32_t>(position + 1) - earlier;
        if (earlier == 0 || back == 0 || back > kSearchWindow || back > position - base)
            return 0;
        distance = back - 1;
        return MatchLength(here, here - back, most);
    }

    // Codes every position that has its lookahead (at the end: every position).
    void Encode(bool final)
    {
        const uint64_t end = base + input.size();
        while (next < end) {
            const uint64_t left = end - next;
            if (!final && left < kLookahead)
                break;
            const auto most = static_cast<uint32_t>(std::min<uint64_t>(left, kLongestMatch));
            const uint8_t* here = At(next);
            uint32_t repLength = 0;
            if (next - base > reps[0])
                repLength = MatchLength(here, here - reps[0] - 1, most);
            uint32_t distance = 0;
            const uint32_t length = FindMatch(next, most, true, distance);
            if (repLength >= kShortestMatch && repLength + 2 >= length) {
                RepeatMatch(next, repLength);
                next += repLength;
                continue;
            }
            if (length >= 4 || (length == 3 && distance < (1u << 12))) {
                // A longer match one byte on is worth a literal first.
                uint32_t nextDistance = 0;
                const auto nextMost = static_cast<uint32_t>(std::min<uint64_t>(left - 1, kLongestMatch));
                if (length < 32 && FindMatch(next + 1, nextMost, false, nextDistance) > length + 1) {
                    Literal(next);
                    next += 1;
                    continue;
                }
                Match(next, distance, length);
                next += length;
                continue;
            }
            Literal(next);
            next += 1;
        }
        // Keep the window behind the next position; drop the rest now and then.
        const uint64_t keepFrom = next > kSearchWindow + 1 ? next - kSearchWindow - 1 : 0;
        if (keepFrom > base && keepFrom - base >= kSearchWindow) {
            input.erase(0, keepFrom - base);
            base = keepFrom;
        }
    }
};

LzmaAloneEncoder::LzmaAloneEncoder() : m_state(std::make_unique<State>())
{
    // lc 3, lp 0, pb 2: (pb * 5 + lp) * 9 + lc.
    std::string& out = m_state->out;
    out.push_back(static_cast<char>((kPositionBits * 5 + 0) * 9 + kLiteralContextBits));
    AppendLittleEndian(out, kDictionarySize, 4);
    AppendLittleEndian(out, 0, 8); // the real size, once known
}

LzmaAloneEncoder::~LzmaAloneEncoder() = default;

bool LzmaAloneEncoder::Add(std::string_view bytes)
{
    State& state = *m_state;
    if (!state.working || bytes.empty())
        return state.working;
    try {
        state.input.append(bytes);
        state.Encode(false);
    } catch (const std::bad_alloc&) {
        state.working = false;
    }
    return state.working;
}

std::optional<std::string> LzmaAloneEncoder::Finish()
{
    State& state = *m_state;
    if (!state.working)
        return std::nullopt;
    state.working = false;
    try {
        state.Encode(true);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    state.coder.Flush();
    std::string size;
    AppendLittleEndian(size, state.base + state.input.size(), 8);
    std::string out = std::move(state.out);
    out.replace(5, 8, size);
    return out;
}
