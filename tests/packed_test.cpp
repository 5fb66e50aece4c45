/*
 * Tests the reader of packed files: a four-byte little-endian size field followed by a zlib
 * stream. Three routes are exercised: ReadPackedFile on a file on disk with a sharing mode,
 * packed_detail::ReadPackedBytes on bytes in memory, and packed_detail::InflateWithZlib through a
 * SpanStream, which serves as the reference. Capture runs any route into a fresh MemoryStream and
 * records bytes, position, error text and whether a ZlibError was thrown, so two routes can be
 * compared as whole Outcomes. Runs and Noise build repeatable data, and BitWriter with Codewords,
 * FixedBlock, DynamicBlock and PackRaw hand-build deflate streams that probe the corners where a
 * lenient inflater and zlib would differ.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/Inflate.h"
#include "formats/PackedFile.h"
#include "formats/PackedFileDetail.h"
#include "platform/Error.h"
#include "sample/PackedWriter.h"

namespace pellomir {
namespace {

using Bytes = std::vector<uint8_t>;

// zlib's generic texts for Z_BUF_ERROR and Z_DATA_ERROR; the last test checks ZlibMessage returns
// exactly these.
const std::string BufferError = "buffer error";
const std::string DataError = "data error";

// Runs of repeated bytes with a little noise, like the pixel rows of a map.
Bytes Runs(size_t length, uint32_t seed)
{
    Bytes data;
    data.reserve(length);
    uint32_t state = seed;
    // A 32-bit linear congruential generator that wraps modulo 2^32, so a seed always gives the
    // same data.
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    while (data.size() < length) {
        // Only the top bits are used; in this generator they are the least regular.
        const auto value = static_cast<uint8_t>(next() >> 24);
        // The top six bits give 0..63, so each run is 1 to 64 bytes; the inner loop cuts the last
        // run at `length`.
        const size_t run = 1 + (next() >> 26);
        for (size_t i = 0; i < run && data.size() < length; ++i) data.push_back(value);
    }
    return data;
}

Bytes Noise(size_t length, uint32_t seed)
{
    Bytes data(length);
    uint32_t state = seed;
    // Each byte is the top byte of the next state, so the data has no runs to speak of and deflate
    // gains little on it.
    for (auto& b : data) b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    return data;
}

Bytes SizeField(int32_t size)
{
    // Two's complement, little-endian: -1 becomes FF FF FF FF and 0x7fffffff becomes FF FF FF 7F.
    const auto v = static_cast<uint32_t>(size);
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

Bytes Concat(Bytes a, const Bytes& b)
{
    // `a` arrives by value, so the caller's vector is never changed.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A zlib stream that needs the preset dictionary "pellomir" to inflate.
Bytes DictionaryStream(const Bytes& data)
{
    // Once a dictionary is set, the zlib header carries the dictionary flag and its Adler-32, and
    // inflating stops with Z_NEED_DICT.
    z_stream stream{};
    // EXPECT rather than ASSERT, because ASSERT only works in functions returning void.
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    const Bytes dictionary{'p', 'e', 'l', 'l', 'o', 'm', 'i', 'r'};
    EXPECT_EQ(deflateSetDictionary(&stream, dictionary.data(), static_cast<uInt>(dictionary.size())), Z_OK);
    // deflateBound guarantees room, so the single Z_FINISH call below must end the stream.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<uint8_t*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Everything a read leaves behind, failed or not.
struct Outcome {
    // Whatever the target holds after the read, including partial output left by a failure.
    Bytes bytes;
    int64_t position = 0;
    std::string error;
    // Distinguishes a ZlibError from any other Error with the same text.
    bool zlibError = false;

    // Compares all four fields, so two routes must agree on output, position, message and kind of
    // error.
    bool operator==(const Outcome&) const = default;
};

Outcome Capture(const std::function<void(MemoryStream&)>& read)
{
    Outcome outcome;
    MemoryStream target;
    try {
        read(target);
    } catch (const ZlibError& e) {
        outcome.error = e.what();
        outcome.zlibError = true;
    } catch (const Error& e) {
        outcome.error = e.what();
    }
    // Read after the try so a failed read's leftovers are recorded too; any other exception
    // escapes and fails the test.
    outcome.bytes.assign(target.Bytes().begin(), target.Bytes().end());
    outcome.position = target.Position();
    return outcome;
}

Outcome ViaZlib(const Bytes& file)
{
    return Capture([&](MemoryStream& target) {
        // The whole file, size field included, goes to the zlib reader as a stream.
        packed_detail::SpanStream source(file);
        packed_detail::InflateWithZlib(source, target);
    });
}

Outcome ViaFastPath(const Bytes& file)
{
    return Capture([&](MemoryStream& target) { packed_detail::ReadPackedBytes(file, target); });
}

class PackedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellomir-packed-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so the string's own buffer must be passed; each
        // test gets a fresh folder.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const Bytes& bytes, const std::string& name = "0001.d2m.zip")
    {
        const std::string path = (folder_ / name).string();
        // The default name ends in .d2m.zip, a name the packed reader is used on.
        WriteFileBytes(path, bytes);
        return path;
    }

    Outcome ReadFile(const Bytes& file, Share sharing = ShareRead)
    {
        const std::string path = Write(file);
        // Sharing defaults to ShareRead; only the locking test passes another value.
        return Capture([&](MemoryStream& target) { ReadPackedFile(path, target, sharing); });
    }

    std::filesystem::path folder_;
};

Outcome Success(Bytes bytes, int64_t position)
{
    // A success has no message and no zlib flag; `position` is where the read left the stream.
    return Outcome{std::move(bytes), position, "", false};
}

// The size field sizes the target but is never compared with what the stream holds.
TEST_F(PackedFileTest, SizeFieldSetsTheSizeButNotTheData)
{
    // The payload is 5000 bytes of runs; `padded` is what an 8000-byte size field should produce.
    const Bytes data = Runs(5000, 1);
    const Bytes padded = Concat(data, Bytes(3000, 0));
    struct Case {
        const char* name;
        int32_t sizeField;
        Bytes expected;
    };
    const Case cases[] = {
        {"exact", 5000, data},
        {"zero grows to the data", 0, data},
        {"too small grows to the data", 1, data},
        {"one short", 4999, data},
        {"larger keeps the size, zero tail", 8000, padded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position is 5000 in every case: it follows the inflated bytes, not the size field,
        // so with 8000 the 3000 zero bytes lie after it.
        EXPECT_EQ(ReadFile(PackBytes(data, c.sizeField)), Success(c.expected, 5000));
    }
}

TEST_F(PackedFileTest, EmptyPayload)
{
    EXPECT_EQ(ReadFile(PackBytes({})), Success({}, 0));
    // A size of 6 with nothing inflated leaves six zero bytes and the position at 0.
    EXPECT_EQ(ReadFile(PackBytes({}, 6)), Success(Bytes(6, 0), 0));
}

// Compressed data of every length around the piece size, stored and deflated, many pieces long.
TEST_F(PackedFileTest, ValidFilesInflateWhateverTheirPieces)
{
    for (const size_t length : {size_t{32756}, size_t{32757}, size_t{32758}, size_t{65524}, size_t{300001}}) {
        for (const int level : {0, 1, 9}) {
            SCOPED_TRACE(testing::Message() << length << " bytes, level " << level);
            // Level 0 writes stored blocks, so plain noise suffices; deflated levels get half runs
            // and half noise so matches and literals both appear.
            const Bytes data = level == 0 ? Noise(length, 7) : Concat(Runs(length / 2, 3), Noise(length - length / 2, 5));
            const Bytes file = PackBytes(data, static_cast<int32_t>(length), level);
            EXPECT_EQ(ReadFile(file), Success(data, static_cast<int64_t>(length)));
            // The zlib route must agree, so both readers cover the same lengths.
            EXPECT_EQ(ViaZlib(file), Success(data, static_cast<int64_t>(length)));
        }
    }
}

Bytes Damaged()
{
    // A valid file; the failure tests damage copies of it.
    return PackBytes(Runs(20000, 9));
}

TEST_F(PackedFileTest, FailuresCarryTheirMessages)
{
    const Bytes good = Damaged();
    Bytes badAdler = good;
    // The trailer is big-endian, so the last byte is the low byte of the stored Adler-32.
    badAdler.back() ^= 0x01;
    Bytes badHeader = good;
    badHeader[5] ^= 0x01;  // FCHECK no longer divides the header
    Bytes badMethod = good;
    // CMF's low four bits become 9 instead of 8, the only method deflate defines.
    badMethod[4] = 0x79;
    // Seven bytes off removes the four-byte trailer and the end of the compressed data.
    const Bytes truncated(good.begin(), good.end() - 7);
    const Bytes cutInData(good.begin(), good.begin() + 40);
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
        bool zlibError;
    };
    // With under four bytes the size field itself cannot be read, a stream error rather than a
    // zlib one; a bad size fails on growing the target before any inflating.
    const Case cases[] = {
        {"empty file", {}, messages::StreamRead, false},
        {"three bytes", {1, 0, 0}, messages::StreamRead, false},
        {"only the size field", SizeField(100), BufferError, true},
        {"only a zero size field", SizeField(0), BufferError, true},
        {"cut before the trailer", truncated, BufferError, true},
        {"cut inside the data", cutInData, BufferError, true},
        {"Adler-32 mismatch", badAdler, DataError, true},
        {"bad header check", badHeader, DataError, true},
        {"not deflate", badMethod, DataError, true},
        {"negative size", Concat(SizeField(-1), Bytes(good.begin() + 4, good.end())), messages::MemoryStreamGrow, false},
        {"absurd size", Concat(SizeField(0x7fffffff), Bytes(good.begin() + 4, good.end())), messages::MemoryStreamGrow,
         false},
        {"preset dictionary", Concat(SizeField(100), DictionaryStream(Bytes(100, 'p'))), "need dictionary", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = ReadFile(c.file);
        EXPECT_EQ(outcome.error, c.message);
        EXPECT_EQ(outcome.zlibError, c.zlibError);
    }
}

TEST_F(PackedFileTest, AbsurdSizeIsRefusedBeforeAllocating)
{
    // Eleven bytes of zlib data cannot fill more than ~11 KB; 2 GB is refused, the stream stays empty.
    const Outcome outcome = ReadFile(Concat(SizeField(0x7ffffff0), Bytes{0x78, 0x9c, 3, 0, 0, 0, 0, 1}));
    // No bytes and position 0: the target was never grown.
    EXPECT_EQ(outcome, (Outcome{{}, 0, messages::MemoryStreamGrow, false}));
    // A size the compressed bytes could justify is allocated (and the short stream then fails).
    EXPECT_EQ(ReadFile(Concat(SizeField(100000), Bytes{0x78, 0x9c})).error, BufferError);
}

TEST_F(PackedFileTest, BytesAfterTheStreamAreIgnored)
{
    const Bytes data = Runs(70000, 4);
    // Both an exact size and a zero size must stop at the end of the zlib stream and ignore the
    // 40000 trailing bytes.
    for (const int32_t sizeField : {70000, 0}) {
        SCOPED_TRACE(sizeField);
        const Bytes file = Concat(PackBytes(data, sizeField), Noise(40000, 2));
        EXPECT_EQ(ReadFile(file), Success(data, 70000));
    }
}

TEST_F(PackedFileTest, MissingFileOrFolder)
{
    const std::string missing = (folder_ / "0002.d2m.zip").string();
    MemoryStream target;
    try {
        ReadPackedFile(missing, target, ShareRead);
        FAIL() << "no error";
    } catch (const Error& e) {
        // The open failure reports the full path in this exact text.
        EXPECT_EQ(std::string(e.what()), "ファイル " + missing + " は開けません");
    }
    const std::string folder = folder_.string();
    // A folder cannot be read as a file either; only the exception type is checked here.
    EXPECT_THROW(ReadPackedFile(folder, target, ShareExclusive), Error);
}

// Another open file description holds a lock, as another process would: another reader's shared
// lock lets both sharing values in, a writer's exclusive lock keeps both out (after a short wait).
TEST_F(PackedFileTest, SharingAgainstAnotherHolder)
{
    const Bytes data = Runs(1000, 8);
    const std::string path = Write(PackBytes(data), "0382.dtx.zip");
    const std::string openError = "ファイル " + path + " は開けません";
    struct Case {
        int heldLock;
        Share sharing;
        bool opens;
    };
    const Case cases[] = {
        {LOCK_SH, ShareRead, true},
        {LOCK_SH, ShareExclusive, true},
        {LOCK_EX, ShareRead, false},
        {LOCK_EX, ShareExclusive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heldLock << " " << static_cast<int>(c.sharing));
        // A separate open gives a separate open file description, so its flock lock conflicts with
        // the reader's as another process's would.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // LOCK_NB so the test never blocks; the lock must be taken before the read starts.
        ASSERT_EQ(::flock(fd, c.heldLock | LOCK_NB), 0);
        const Outcome outcome = Capture([&](MemoryStream& target) { ReadPackedFile(path, target, c.sharing); });
        ::close(fd);
        // A refused open leaves the target empty, with the open message and no zlib flag.
        EXPECT_EQ(outcome, c.opens ? Success(data, 1000) : (Outcome{{}, 0, openError, false}));
    }
    // The reader's own lock is gone once it returns.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Succeeds only if the reader released its own lock; otherwise the non-blocking request fails.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

// The one-shot attempt must never change an outcome: every odd file gives, byte for byte,
// what the zlib reader alone gives.
TEST(PackedFileDifferential, FastPathAgreesWithZlib)
{
    const Bytes data = Concat(Runs(150000, 11), Noise(20000, 12));
    const Bytes good = PackBytes(data);
    // The zlib stream without its size field, so withSize can pair it with any size.
    const Bytes payload(good.begin() + 4, good.end());
    const auto withSize = [&](int32_t size) { return Concat(SizeField(size), payload); };
    Bytes badAdler = good;
    badAdler.back() ^= 0x80;
    Bytes badHeader = good;
    badHeader[4] = 0x08;
    Bytes badData = good;
    // Flipping bits in the middle of the compressed data damages it without touching header or
    // trailer.
    badData[good.size() / 2] ^= 0x55;
    const Bytes small = PackBytes(Runs(300, 13));

    const std::vector<std::pair<const char*, Bytes>> files = {
        {"empty", {}},
        {"one byte", {7}},
        {"three bytes", {7, 0, 0}},
        {"only the size field", SizeField(10)},
        {"valid", good},
        {"valid, small", small},
        {"stored blocks", PackBytes(Noise(100000, 14), 100000, 0)},
        {"empty payload", PackBytes({})},
        {"empty payload, size 9", PackBytes({}, 9)},
        {"truncated by one", Bytes(good.begin(), good.end() - 1)},
        {"truncated to the header", Bytes(good.begin(), good.begin() + 6)},
        {"truncated in the middle", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"bad Adler-32", badAdler},
        {"bad header", badHeader},
        {"bad data", badData},
        {"size 0", withSize(0)},
        {"size too small", withSize(1000)},
        {"size one short", withSize(static_cast<int32_t>(data.size() - 1))},
        {"size too large", withSize(static_cast<int32_t>(data.size() + 12345))},
        {"size negative", withSize(-5)},
        {"size absurd", withSize(0x7fffffff)},
        {"trailing bytes", Concat(good, Noise(100, 15))},
        {"trailing bytes, size 0", Concat(withSize(0), Bytes{1, 2, 3})},
        {"dictionary", Concat(SizeField(300), DictionaryStream(Runs(300, 16)))},
        {"two streams", Concat(small, Bytes(small.begin() + 4, small.end()))},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        // Equality of the whole Outcome: an error must be the same text, of the same kind, leaving
        // the same bytes and position.
        EXPECT_EQ(ViaFastPath(file), ViaZlib(file));
    }
    // Spot checks that the zlib reader itself says what it should.
    EXPECT_EQ(ViaZlib(good), Success(data, static_cast<int64_t>(data.size())));
    // One trailer byte short is a buffer error, not a data error: zlib runs out of input before it
    // can compare checksums.
    EXPECT_EQ(ViaZlib(Bytes(good.begin(), good.end() - 1)).error, BufferError);
}

// Writes deflate bits the way the format packs them: fields LSB first, Huffman codes MSB first.
class BitWriter {
public:
    void Field(uint32_t value, unsigned bits)
    {
        // Fields go out least significant bit first.
        for (unsigned i = 0; i < bits; ++i) Bit((value >> i) & 1);
    }
    void Code(uint32_t code, unsigned bits)
    {
        // Huffman codes go out most significant bit first.
        for (unsigned i = bits; i-- > 0;) Bit((code >> i) & 1);
    }
    Bytes Finish() { return bytes_; }

private:
    void Bit(uint32_t bit)
    {
        // A new zero byte starts each eighth bit; after three bits the next one lands at bit 3 of
        // the current byte, and an unfinished last byte stays zero-padded.
        if (used_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<uint8_t>(bit << (used_ % 8));
        ++used_;
    }
    Bytes bytes_;
    unsigned used_ = 0;
};

// A packed file around raw deflate data whose inflated bytes (as a lenient inflater reads
// them) are `data`, with a correct header and Adler-32.
Bytes PackRaw(const Bytes& deflate, const Bytes& data)
{
    // adler32 with a null buffer returns the starting value, 1.
    const uLong adler = adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size()));
    // CMF 0x78, FLG 0x01: 0x7801 is 30721, which is 31 times 991, so the header check holds.
    Bytes file = Concat(SizeField(static_cast<int32_t>(data.size())), Bytes{0x78, 0x01});
    file = Concat(file, deflate);
    // The Adler-32 trailer is big-endian.
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(adler >> shift));
    return file;
}

// Fixed-code block: 'a', then a length symbol `lengthSymbol` (286/287 do not exist; a lenient
// inflater reads them as 258) at distance symbol `distanceSymbol`, then end of block.
Bytes FixedBlock(unsigned lengthSymbol, unsigned distanceSymbol, unsigned distanceExtraBits)
{
    BitWriter bits;
    // Fields here and the codes below use the fixed code: literals 0..143 in eight bits from 0x30,
    // lengths 256..279 in seven bits from 0, 280..287 in eight bits from 0xC0, distances in five
    // bits.
    bits.Field(1, 1);              // last block
    bits.Field(1, 2);              // fixed codes
    bits.Code(0x30 + 'a', 8);      // literal 'a'
    // With 285 this writes 0xC5, a length of 258; after the literal 'a' at distance symbol 0
    // (distance 1) that gives the 259 'a's of a259.
    if (lengthSymbol < 280) bits.Code(lengthSymbol - 256, 7);
    else bits.Code(0xc0 + lengthSymbol - 280, 8);
    bits.Code(distanceSymbol, 5);
    // Symbols 30 and 31 get 13 extra bits, the most any distance takes; symbol 1 is distance 2,
    // beyond the one byte written so far.
    bits.Field(0, distanceExtraBits);
    bits.Code(0, 7);               // end of block
    return bits.Finish();
}

// Canonical codewords for `lengths`, as the format assigns them.
std::vector<uint32_t> Codewords(const Bytes& lengths)
{
    unsigned count[16] = {};
    for (const uint8_t len : lengths) ++count[len];
    // Unused symbols have length 0 and must not push codes of the used lengths.
    count[0] = 0;
    unsigned next[16] = {};
    // Example: lengths 'a'=1, 256=2, 257=2 give count[1]=1 and count[2]=2, so next[1]=0 and
    // next[2]=(0+1)<<1=2; 'a' gets 0, 256 gets 10 and 257 gets 11.
    for (unsigned len = 1; len < 16; ++len) next[len] = (next[len - 1] + count[len - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
    return codes;
}

// A dynamic block header. The code-length code is complete (0..12 in four bits, 13..18 in
// five) unless a case says otherwise; `runs` are the code-length symbols with their extra
// bits, or empty to write every length plainly.
struct DynamicHeader {
    Bytes litlen;
    Bytes distance;
    // Indexed by code-length symbol 0..18; thirteen four-bit codes fill 13/16 of the code space
    // and six five-bit codes 6/32, together exactly all of it.
    Bytes codeLength = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5};
    // Pairs of code-length symbol and the value of its extra bits.
    std::vector<std::pair<unsigned, unsigned>> runs;
};

// The order in which a dynamic header lists the lengths of the code-length code.
constexpr unsigned CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

void Write(BitWriter& bits, const DynamicHeader& h, bool last)
{
    bits.Field(last ? 1 : 0, 1);
    // Block type 2: dynamic Huffman codes.
    bits.Field(2, 2);
    // HLIT and HDIST are stored as counts less 257 and less 1, so sizes over 286 or 30 still fit
    // their five bits.
    bits.Field(static_cast<uint32_t>(h.litlen.size() - 257), 5);
    bits.Field(static_cast<uint32_t>(h.distance.size() - 1), 5);
    // HCLEN 15 means all 19 code-length lengths follow.
    bits.Field(15, 4);
    for (const unsigned s : CodeLengthOrder) bits.Field(h.codeLength[s], 3);
    const auto codes = Codewords(h.codeLength);
    auto runs = h.runs;
    if (runs.empty())
        for (const Bytes* part : {&h.litlen, &h.distance})
            for (const uint8_t len : *part) runs.emplace_back(len, 0);
    for (const auto& [symbol, extra] : runs) {
        bits.Code(codes[symbol], h.codeLength[symbol]);
        // Repeat symbols carry extra bits: 16 repeats the previous length 3..6 times in 2 bits, 17
        // writes 3..10 zeros in 3 bits, 18 writes 11..138 zeros in 7 bits.
        if (symbol == 16) bits.Field(extra, 2);
        if (symbol == 17) bits.Field(extra, 3);
        if (symbol == 18) bits.Field(extra, 7);
    }
}

// Lengths for `size` symbols, all zero but the given ones.
Bytes Lengths(size_t size, std::initializer_list<std::pair<unsigned, uint8_t>> set)
{
    Bytes lengths(size, 0);
    for (const auto& [symbol, len] : set) lengths[symbol] = len;
    return lengths;
}

// One dynamic block (the last) with header `h` whose body is `symbols` in its own codes: literal
// and length symbols, each length followed by a distance symbol (no extra bits in these cases).
// A symbol the code lacks is written as the one-bit pattern 1, which a code with a single
// one-bit codeword leaves unused.
Bytes DynamicBlock(const DynamicHeader& h, const std::vector<unsigned>& symbols)
{
    BitWriter bits;
    Write(bits, h, true);
    const auto litlen = Codewords(h.litlen);
    const auto distance = Codewords(h.distance);
    bool distanceNext = false;
    for (const unsigned s : symbols) {
        // After a length symbol the next symbol is coded in the distance code.
        const uint8_t len = distanceNext ? h.distance[s] : h.litlen[s];
        if (len == 0) bits.Code(1, 1);
        else bits.Code(distanceNext ? distance[s] : litlen[s], len);
        // Only a symbol above 256 read as a literal/length switches to a distance; a distance
        // switches back.
        distanceNext = !distanceNext && s > 256;
    }
    return bits.Finish();
}

// Deflate data that only a lenient inflater accepts must reach zlib, which refuses it; what zlib
// accepts in the same corners, the one-shot inflater accepts too.
TEST(PackedFileDifferential, ZlibRulesAtTheEdges)
{
    // 'a' followed by a 258-byte copy at distance 1, the output of FixedBlock's cases.
    const Bytes a259(259, 'a');
    const Bytes fuzzFound{0x30, 0x02, 0x00, 0x00, 0x78, 0x9c, 0x4b, 0x4a, 0xd7, 0x31, 0xd4, 0x31, 0x32, 0x30, 0xd0, 0x31,
                          0x36, 0x30, 0xe0, 0xe5, 0x4a, 0x1a, 0xe7, 0x8d, 0xf2, 0xf0, 0xf2, 0x00, 0x2c, 0x60, 0x6d, 0x11};
    // 'a' in one bit, end of block and length 3 (257) in two; distances 1 and 2 in one bit each.
    DynamicHeader plain;
    // 258 literal/length lengths (0..257): one bit plus two two-bit codes fill the code space
    // exactly.
    plain.litlen = Lengths(257 + 1, {{'a', 1}, {256, 2}, {257, 2}});
    plain.distance = Lengths(2, {{0, 1}, {1, 1}});
    // Copies `plain` and applies one change, so each case differs from the accepted block in one
    // respect.
    const auto with = [&](auto change) {
        DynamicHeader h = plain;
        change(h);
        return h;
    };
    const Bytes aEnd = DynamicBlock(plain, {'a', 256});
    const Bytes aaaa{'a', 'a', 'a', 'a'};
    struct Case {
        const char* name;
        Bytes file;
        bool zlibAccepts;
    };
    const Case cases[] = {
        {"fixed, length symbol 286", PackRaw(FixedBlock(286, 0, 0), a259), false},
        {"fixed, length symbol 287", PackRaw(FixedBlock(287, 0, 0), a259), false},
        {"fixed, distance symbol 30", PackRaw(FixedBlock(285, 30, 13), a259), false},
        {"fixed, distance symbol 31", PackRaw(FixedBlock(285, 31, 13), a259), false},
        {"fixed, length 258", PackRaw(FixedBlock(285, 0, 0), a259), true},
        {"distance beyond the start", PackRaw(FixedBlock(285, 1, 0), a259), false},
        {"found by fuzzing", fuzzFound, false},
        {"dynamic, plain", PackRaw(aEnd, {'a'}), true},
        {"HLIT 287", PackRaw(DynamicBlock(with([](auto& h) { h.litlen.resize(287); }), {'a', 256}), {'a'}), false},
        {"HDIST 31", PackRaw(DynamicBlock(with([](auto& h) { h.distance.resize(31); }), {'a', 256}), {'a'}), false},
        {"HDIST 30", PackRaw(DynamicBlock(with([](auto& h) { h.distance.resize(30); }), {'a', 256}), {'a'}), true},
        {"incomplete code-length code",
         PackRaw(DynamicBlock(with([](auto& h) { h.codeLength[18] = 0; }), {'a', 256}), {'a'}), false},
        {"over-full code-length code",
         PackRaw(DynamicBlock(with([](auto& h) { h.codeLength[18] = 4; }), {'a', 256}), {'a'}), false},
        {"repeat with nothing before it",
         PackRaw(DynamicBlock(with([](auto& h) {
                                  h.runs = {{16, 0}};
                                  h.runs.resize(1 + 257 + 2 - 3, {0, 0});
                              }),
                              {}),
                 {}),
         false},
        {"repeat past the last length",
         PackRaw(DynamicBlock(with([](auto& h) {
                                  for (const uint8_t len : h.litlen) h.runs.emplace_back(len, 0);
                                  h.runs.emplace_back(1, 0);
                                  h.runs.emplace_back(16, 0);  // three more lengths for one place
                              }),
                              {'a', 256}),
                 {'a'}),
         false},
        {"repeat across into the distances",
         PackRaw(DynamicBlock(with([](auto& h) {
                                  // Symbols 'a', 'b', length 3 (257) and distance symbol 1
                                  // (distance 2) decode to "ab" then a copy of "aba", giving
                                  // "ababa".
                                  h.litlen = Lengths(260, {{'a', 2}, {'b', 2}, {256, 2}, {257, 2}});
                                  h.distance = Lengths(3, {{1, 1}, {2, 1}});
                                  h.runs.clear();
                                  for (unsigned s = 0; s < 258; ++s) h.runs.emplace_back(h.litlen[s], 0);
                                  // Extra value 0 means three zeros: for lengths 258 and 259 and
                                  // for distance 0, so the run crosses from one code into the
                                  // other.
                                  h.runs.emplace_back(17, 0);  // 258, 259 and distance 0
                                  h.runs.emplace_back(1, 0);
                                  h.runs.emplace_back(1, 0);
                              }),
                              {'a', 'b', 257, 1, 256}),
                 Bytes{'a', 'b', 'a', 'b', 'a'}),
         true},
        {"no end-of-block code",
         PackRaw(DynamicBlock(with([](auto& h) { h.litlen = Lengths(258, {{'a', 1}, {257, 1}}); }), {'a', 257, 0}),
                 aaaa),
         false},
        {"over-full literal code",
         PackRaw(DynamicBlock(with([](auto& h) { h.litlen['b'] = 1; }), {'a', 256}), {'a'}), false},
        {"incomplete literal code",
         PackRaw(DynamicBlock(with([](auto& h) { h.litlen[257] = 3; }), {'a', 256}), {'a'}), false},
        {"over-full distance code",
         PackRaw(DynamicBlock(with([](auto& h) { h.distance = Bytes{1, 1, 1}; }), {'a', 256}), {'a'}), false},
        {"incomplete distance code",
         PackRaw(DynamicBlock(with([](auto& h) { h.distance = Bytes{1, 2}; }), {'a', 256}), {'a'}), false},
        {"one one-bit distance code",
         PackRaw(DynamicBlock(with([](auto& h) { h.distance = Bytes{1}; }), {'a', 257, 0, 256}), aaaa), true},
        {"one one-bit distance code, the missing pattern",
         PackRaw(DynamicBlock(with([](auto& h) { h.distance = Bytes{0, 1}; }), {'a', 257, 0, 256}), aaaa), false},
        {"no distance code, literals only",
         PackRaw(DynamicBlock(with([](auto& h) { h.distance = Bytes{0}; }), {'a', 256}), {'a'}), true},
        {"no distance code, a match", PackRaw(DynamicBlock(with([](auto& h) { h.distance = Bytes{0}; }), {'a', 257, 0, 256}), aaaa),
         false},
        {"only an end-of-block code",
         PackRaw(DynamicBlock(with([](auto& h) { h.litlen = Lengths(257, {{256, 1}}); }), {256}), {}), true},
        {"end of block alone, the missing pattern",
         PackRaw(DynamicBlock(with([](auto& h) { h.litlen = Lengths(257, {{256, 1}}); }),
                              {'a', 256}),
                 {}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome zlib = ViaZlib(c.file);
        // zlib's verdict must match the case, which keeps the cases honest about which side of the
        // rules they sit on.
        EXPECT_EQ(zlib.error.empty(), c.zlibAccepts) << zlib.error;
        EXPECT_EQ(ViaFastPath(c.file), zlib);
        // Where zlib accepts, the one-shot inflater does the work itself.
        MemoryStream target;
        // The target is sized to exactly what zlib produced.
        target.SetSize(static_cast<int64_t>(zlib.bytes.size()));
        // The stream without its size field, with an output span of exactly zlib's size; the
        // one-shot inflater must succeed exactly where zlib does.
        const bool oneShot = packed_detail::InflateZlibExactly(Bytes(c.file.begin() + 4, c.file.end()),
                                                               {target.Data(), zlib.bytes.size()});
        EXPECT_EQ(oneShot, c.zlibAccepts);
    }
}

// zlib's own output at every level, strategy and window size takes the one-shot road, and gives
// what zlib gives.
TEST(PackedFileDifferential, CompressorOutputTakesTheOneShotRoad)
{
    const Bytes mixed = Concat(Concat(Runs(120000, 21), Noise(30000, 22)), Runs(50000, 23));
    for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
        for (int level = 0; level <= 9; ++level) {
            // Window bits 9 and 15 put the smallest and largest window sizes into the stream
            // header.
            for (const int windowBits : {9, 15}) {
                SCOPED_TRACE(testing::Message() << "strategy " << strategy << ", level " << level << ", window "
                                                << windowBits);
                z_stream stream{};
                // Each strategy changes the block mix: Z_FIXED only fixed codes, Z_HUFFMAN_ONLY no
                // matches, Z_RLE only distance 1; level 0 gives stored blocks.
                ASSERT_EQ(deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
                Bytes out(deflateBound(&stream, static_cast<uLong>(mixed.size())));
                stream.next_in = const_cast<uint8_t*>(mixed.data());
                stream.avail_in = static_cast<uInt>(mixed.size());
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
                ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
                out.resize(stream.total_out);
                deflateEnd(&stream);

                // Exactly the uncompressed size, the same room the one-shot inflater gets from a
                // correct size field.
                Bytes inflated(mixed.size());
                EXPECT_TRUE(packed_detail::InflateZlibExactly(out, inflated));
                EXPECT_EQ(inflated, mixed);
                const Bytes file = Concat(SizeField(static_cast<int32_t>(mixed.size())), out);
                EXPECT_EQ(ViaFastPath(file), ViaZlib(file));
            }
        }
    }
    // An empty fixed block alone, and an empty stored block before real data.
    Bytes one{'x'};
    // 0x03 is the last-block bit and fixed type, then seven zero bits: end of block with no data.
    EXPECT_EQ(ViaFastPath(PackRaw(Bytes{0x03, 0x00}, {})), ViaZlib(PackRaw(Bytes{0x03, 0x00}, {})));
    // A stored block of length 0 (LEN 0000, NLEN FFFF), then a last fixed block holding 'x' and
    // end of block.
    const Bytes storedThenFixed = PackRaw(Bytes{0x00, 0x00, 0x00, 0xff, 0xff, 0xab, 0x00, 0x00}, {'x'});
    EXPECT_EQ(ViaZlib(storedThenFixed), Success(one, 1));
    Bytes inflated(1);
    EXPECT_TRUE(packed_detail::InflateZlibExactly(Bytes(storedThenFixed.begin() + 4, storedThenFixed.end()), inflated));
}

TEST(PackedFileDetail, Adler32MatchesZlib)
{
    // The 0xff half drives the Adler sums up as fast as any data can.
    const Bytes data = Concat(Noise(70000, 31), Bytes(70000, 0xff));
    for (const size_t length : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{2047}, size_t{2049}, size_t{5553},
                                size_t{70000}, data.size()}) {
        SCOPED_TRACE(length);
        // Adler-32 starts at 1; zlib gives the reference for each prefix length.
        const auto zlib = static_cast<uint32_t>(adler32(1, data.data(), static_cast<uInt>(length)));
        EXPECT_EQ(packed_detail::Adler32(1, {data.data(), length}), zlib);
    }
}

TEST(PackedFileDetail, ZlibMessagesAreTheGenericTexts)
{
    const std::pair<int, const char*> cases[] = {
        {Z_NEED_DICT, "need dictionary"}, {Z_ERRNO, "file error"},           {Z_STREAM_ERROR, "stream error"},
        {Z_DATA_ERROR, "data error"},     {Z_MEM_ERROR, "insufficient memory"}, {Z_BUF_ERROR, "buffer error"},
        {Z_VERSION_ERROR, "incompatible version"},
    };
    // ZlibMessage must give zlib's own generic text for each code, the texts the failure tests
    // above compare against.
    for (const auto& [code, text] : cases) EXPECT_STREQ(packed_detail::ZlibMessage(code), text) << code;
}

}  // namespace
}  // namespace pellomir
