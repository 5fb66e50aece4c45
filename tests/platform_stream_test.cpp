// Byte streams over memory and files, and the bounded little-endian reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/ByteReader.h"
#include "platform/Error.h"
#include "platform/Stream.h"

#include "StandardInputFrom.h"
#include "TempFolder.h"

namespace pellomir {
namespace {

namespace fs = std::filesystem;

// Runs `action` and returns the message of the Error it raised ("" when it raised none).
template <typename Action>
std::string MessageOf(Action action)
{
    // Only Error is caught, so any other exception escapes the lambda and fails the test. An
    // expected "" therefore also means nothing else was thrown.
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// Copies the bytes into a vector so EXPECT_EQ can compare them with a literal list.
std::vector<uint8_t> Contents(const MemoryStream& stream)
{
    return {stream.Bytes().begin(), stream.Bytes().end()};
}

TEST(MemoryStream, SetSizeKeepsPositionAndZeroFills)
{
    MemoryStream stream;
    stream.Write("abcd", 4);
    // The position stays inside the shrunk size of 2. Growing to 6 then zero-fills bytes 2 to 5
    // and leaves the position at 1.
    stream.SetPosition(1);
    stream.SetSize(2);
    stream.SetSize(6);  // the shrunk bytes "cd" must not come back
    EXPECT_EQ(stream.Position(), 1);
    EXPECT_EQ(Contents(stream), (std::vector<uint8_t>{'a', 'b', 0, 0, 0, 0}));

    MemoryStream fresh;
    fresh.SetSize(3);
    EXPECT_EQ(fresh.Position(), 0);
    EXPECT_EQ(Contents(fresh), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(MemoryStream, WritePastTheEndGrows)
{
    MemoryStream stream;
    stream.Write("ab", 2);
    stream.SetPosition(1);
    // Writing 3 bytes at position 1 of a 2-byte stream replaces byte 1 and appends bytes 2 and 3.
    // The size becomes 4 and the position moves to 4.
    stream.Write("XYZ", 3);  // overwrites one byte, grows by two
    EXPECT_EQ(Contents(stream), (std::vector<uint8_t>{'a', 'X', 'Y', 'Z'}));
    EXPECT_EQ(stream.Position(), 4);

    stream.SetSize(1);
    // The position is set past the end of the 1-byte stream. The write at 3 zero-fills bytes 1 and
    // 2, giving a size of 4.
    stream.SetPosition(3);
    stream.Write("!", 1);  // the gap from the end to the position reads as zeros
    EXPECT_EQ(Contents(stream), (std::vector<uint8_t>{'a', 0, 0, '!'}));

    std::vector<uint8_t> big(100000, 7);
    // The write starts at position 4, so 100000 bytes give a size of 100004 and a last index of
    // 100003.
    stream.Write(big.data(), big.size());
    EXPECT_EQ(stream.Size(), 100004);
    EXPECT_EQ(stream.Bytes()[100003], 7);
}

TEST(MemoryStream, ImpossibleSizesFailWithTheGrowthMessage)
{
    const std::string grow = "メモリストリームの拡大中にメモリが足りなくなりました";
    MemoryStream stream;
    stream.Write("ab", 2);
    // A negative size, INT64_MIN and 2^40 bytes all fail with the same growth message.
    EXPECT_EQ(MessageOf([&] { stream.SetSize(-1); }), grow);
    EXPECT_EQ(MessageOf([&] { stream.SetSize(INT64_MIN); }), grow);
    EXPECT_EQ(MessageOf([&] { stream.SetSize(int64_t{1} << 40); }), grow);
    // A negative position makes the write's target impossible, so it fails like an impossible
    // size.
    stream.SetPosition(-1);
    EXPECT_EQ(MessageOf([&] { stream.Write("x", 1); }), grow);
    EXPECT_EQ(Contents(stream), (std::vector<uint8_t>{'a', 'b'}));  // unchanged by the failures
}

TEST(MemoryStream, ReadStopsAtTheEnd)
{
    MemoryStream stream;
    stream.Write("abcde", 5);
    stream.SetPosition(3);
    char buffer[8] = {};
    // Only 2 of the 8 bytes asked for remain after position 3. Read returns the count it got and
    // raises nothing.
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(std::string(buffer, 2), "de");
    EXPECT_EQ(stream.Position(), 5);
    EXPECT_EQ(stream.Read(buffer, 1), 0u);
    stream.SetPosition(0);
    // Zero-length reads, reads past the end and reads from a negative position all return 0
    // without an error.
    EXPECT_EQ(stream.Read(nullptr, 0), 0u);
    stream.SetPosition(9);
    EXPECT_EQ(stream.Read(buffer, 1), 0u);
    stream.SetPosition(-3);
    EXPECT_EQ(stream.Read(buffer, 1), 0u);
}

TEST(MemoryStream, ReadBufferWantsEveryByte)
{
    MemoryStream stream;
    stream.Write("abc", 3);
    stream.SetPosition(0);
    char buffer[4];
    // ReadBuffer raises when the stream holds fewer bytes than asked, unlike Read.
    EXPECT_EQ(MessageOf([&] { stream.ReadBuffer(buffer, 4); }), "ストリームからの読み込みエラー");
    stream.SetPosition(0);
    stream.ReadBuffer(buffer, 3);
    stream.ReadBuffer(buffer, 0);  // nothing left, nothing wanted
    EXPECT_EQ(stream.Position(), 3);
}

// Members are initialized in declaration order, so temp_ exists before folder_ and file_ take its
// path. SetUp then writes the 8-byte file "D2M data".
class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(file_, std::ios::binary) << "D2M data"; }

    testing::TempFolder temp_{"pellomir_stream"};
    std::string folder_ = temp_.Path();
    std::string file_ = folder_ + "0001.d2m";
};

TEST_F(FileStreamTest, ReadsAndSeeks)
{
    FileStream stream(file_, ShareRead);
    EXPECT_EQ(stream.Size(), 8);
    char buffer[16] = {};
    stream.SetPosition(4);
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "data");
    EXPECT_EQ(stream.Position(), 8);
    stream.SetPosition(2);
    // From position 2, six bytes remain and seven are wanted.
    EXPECT_EQ(MessageOf([&] { stream.ReadBuffer(buffer, 7); }), "ストリームからの読み込みエラー");
    stream.SetPosition(-1);
    EXPECT_EQ(stream.Read(buffer, 1), 0u);
}

TEST_F(FileStreamTest, UnopenableFilesNameTheFile)
{
    const std::string missing = folder_ + "\xE8\xA1\xA8.d2m";  // "表.d2m"
    EXPECT_EQ(MessageOf([&] { FileStream s(missing, ShareRead); }), "ファイル " + missing + " は開けません");
    // A folder cannot be opened as a FileStream. An empty name still yields the message, with
    // nothing between the two spaces.
    EXPECT_EQ(MessageOf([&] { FileStream s(folder_, ShareExclusive); }), "ファイル " + folder_ + " は開けません");
    EXPECT_EQ(MessageOf([&] { FileStream s("", ShareRead); }), "ファイル  は開けません");
    // A FIFO would block the open until a writer came; it is no file to load.
    const std::string fifo = folder_ + "fifo.d2m";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(MessageOf([&] { FileStream s(fifo, ShareRead); }), "ファイル " + fifo + " は開けません");
}

TEST_F(FileStreamTest, OpensReadOnlyFiles)
{
    ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
    // Exclusive sharing opens a file with no write permission, so it needs only read access.
    FileStream stream(file_, ShareExclusive);
    EXPECT_EQ(stream.Size(), 8);
}

TEST_F(FileStreamTest, UnreadableFileFails)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    ASSERT_EQ(::chmod(file_.c_str(), 0), 0);
    EXPECT_EQ(MessageOf([&] { FileStream s(file_, ShareRead); }), "ファイル " + file_ + " は開けません");
}

// Readers of this program share a file whatever value they name; only a writer's exclusive lock
// keeps them out, and only for as long as it stays.
TEST_F(FileStreamTest, SharingModes)
{
    const std::string locked = "ファイル " + file_ + " は開けません";
    struct Case {
        int heldLock;  // by another open file description, as another process holds it
        Share sharing;
        bool opens;
    } cases[] = {
        {0, ShareRead, true},
        {0, ShareExclusive, true},
        {LOCK_SH, ShareRead, true},
        {LOCK_SH, ShareExclusive, true},
        {LOCK_EX, ShareRead, false},
        {LOCK_EX, ShareExclusive, false},
    };
    for (const Case& c : cases) {
        // Each case opens a separate descriptor, so its flock belongs to a different open file
        // description than the one FileStream opens.
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (c.heldLock != 0) {
            // LOCK_NB makes the test fail at once instead of blocking if the lock cannot be taken.
            ASSERT_EQ(::flock(fd, c.heldLock | LOCK_NB), 0);
        }
        EXPECT_EQ(MessageOf([&] { FileStream s(file_, c.sharing); }), c.opens ? "" : locked)
            << c.heldLock << " " << static_cast<int>(c.sharing);
        ::close(fd);
    }
    // Two readers of this program at once, in either order of the two values.
    {
        // While this stream is open, two more streams of either sharing value still open, so the
        // program's own locks are shared ones.
        FileStream archive(file_, ShareExclusive);
        EXPECT_EQ(MessageOf([&] { FileStream s(file_, ShareExclusive); }), "");
        EXPECT_EQ(MessageOf([&] { FileStream s(file_, ShareRead); }), "");
        // A reader's lock keeps a writer out.
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        // The open reader's shared lock makes a non-blocking exclusive lock fail.
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
    }
    // A writer that lets go within the wait lets the reader in.
    const int writer = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    std::thread release([&] {
        // The writer lets go after a fifth of kShareWaitMilliseconds, well within the time
        // FileStream keeps trying.
        std::this_thread::sleep_for(std::chrono::milliseconds(kShareWaitMilliseconds / 5));
        ::close(writer);
    });
    EXPECT_EQ(MessageOf([&] { FileStream s(file_, ShareExclusive); }), "");
    release.join();
    // Closing releases the lock.
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    // Every FileStream above has been destroyed, so no lock remains and the exclusive lock
    // succeeds.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

// Reads Size bytes from the current position, so the position must be 0 for ReadBuffer not to
// raise.
std::string ReadAllOf(Stream& stream)
{
    std::string bytes(static_cast<size_t>(stream.Size()), '\0');
    stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

TEST_F(FileStreamTest, DocumentsNameTheSystemsReason)
{
    const std::string missing = folder_ + "missing.txt";
    // These messages carry the system's own text for ENOENT, EISDIR and ENOTDIR.
    EXPECT_EQ(MessageOf([&] { OpenDocument(missing); }), "cannot read " + missing + ": No such file or directory");
    EXPECT_EQ(MessageOf([&] { OpenDocument(folder_); }), "cannot read " + folder_ + ": Is a directory");
    EXPECT_EQ(MessageOf([&] { OpenDocument(file_ + "/x"); }), "cannot read " + file_ + "/x: Not a directory");
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(file_.c_str(), 0), 0);
        EXPECT_EQ(MessageOf([&] { OpenDocument(file_); }), "cannot read " + file_ + ": Permission denied");
        ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
    }

    // A regular file is read in place and can be read again.
    const std::unique_ptr<Stream> document = OpenDocument(file_);
    EXPECT_EQ(ReadAllOf(*document), "D2M data");
    // Rewinding the document and reading it again must give the same bytes.
    document->SetPosition(0);
    EXPECT_EQ(ReadAllOf(*document), "D2M data");

    // Standard input and a FIFO are read to their end once, and can then be read again too.
    const std::string big(300 * 1024, 'x');
    {
        const testing::StandardInputFrom input("line 1\n" + big);
        const std::unique_ptr<Stream> stdinDocument = OpenDocument("-");
        // Size is 7 + 307200 = 307207, so all of standard input was taken in before Size answered.
        EXPECT_EQ(stdinDocument->Size(), static_cast<int64_t>(7 + big.size()));
        stdinDocument->SetPosition(0);
        char first[6];
        stdinDocument->ReadBuffer(first, 6);
        EXPECT_EQ(std::string(first, 6), "line 1");
    }
    const std::string fifo = folder_ + "fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The thread opens the FIFO for writing, which lets the read-side open in OpenDocument
    // proceed. The thread is joined only after OpenDocument has returned.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << "from a fifo"; });
    const std::unique_ptr<Stream> fromFifo = OpenDocument(fifo);
    writer.join();
    EXPECT_EQ(ReadAllOf(*fromFifo), "from a fifo");
}

TEST_F(FileStreamTest, ReadWholeFile)
{
    MemoryStream target;
    target.Write("old content that is longer", 26);
    // The 26 older bytes are replaced rather than overwritten: the size becomes 8 and the position
    // goes back to 0.
    ReadWholeFile(file_, ShareRead, target);
    EXPECT_EQ(target.Position(), 0);
    EXPECT_EQ(Contents(target), (std::vector<uint8_t>{'D', '2', 'M', ' ', 'd', 'a', 't', 'a'}));

    const std::string empty = folder_ + "empty";
    std::ofstream(empty).close();
    ReadWholeFile(empty, ShareExclusive, target);
    EXPECT_EQ(target.Size(), 0);
}

TEST(ByteReader, DecodesLittleEndian)
{
    // Decoded in order as 0x01, then 34 12, FE FF FF FF, 78 56 34 12, FF FF, 00 80, and eight
    // bytes for the uint64_t. That is 1+2+4+4+2+2+8 = 23 bytes, matching the vector.
    const std::vector<uint8_t> bytes = {0x01, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12,
                                        0xFF, 0xFF, 0x00, 0x80, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.Read<uint8_t>(), 0x01);
    EXPECT_EQ(reader.Read<uint16_t>(), 0x1234);
    EXPECT_EQ(reader.Read<int32_t>(), -2);
    EXPECT_EQ(reader.Read<uint32_t>(), 0x12345678u);
    EXPECT_EQ(reader.Read<int16_t>(), -1);
    EXPECT_EQ(reader.Read<int16_t>(), INT16_MIN);
    EXPECT_EQ(reader.Read<uint64_t>(), 0x0123456789ABCDEFull);
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(ByteReader, ShortReadsFailWithoutMoving)
{
    const std::vector<uint8_t> bytes = {1, 2, 3};
    ByteReader reader(bytes);
    // After this skip two bytes remain, so a 4-byte value, 3 bytes and a skip of SIZE_MAX all
    // fail. Each failure leaves the position at 1.
    reader.Skip(1);
    EXPECT_EQ(MessageOf([&] { reader.Read<int32_t>(); }), "ストリームからの読み込みエラー");
    EXPECT_EQ(MessageOf([&] { reader.ReadBytes(3); }), "ストリームからの読み込みエラー");
    EXPECT_EQ(MessageOf([&] { reader.Skip(SIZE_MAX); }), "ストリームからの読み込みエラー");
    EXPECT_EQ(reader.Position(), 1u);
    uint8_t target[2];
    // Bytes 2 and 3 are read, so target[1] is 3.
    reader.ReadInto(target, 2);
    EXPECT_EQ(target[1], 3);
    reader.ReadInto(target, 0);
    EXPECT_EQ(reader.ReadBytes(0).size(), 0u);

    ByteReader empty({});
    empty.ReadInto(target, 0);
    EXPECT_EQ(MessageOf([&] { empty.Read<uint8_t>(); }), "ストリームからの読み込みエラー");
}

TEST(ByteReader, CountChecksAgainstMemoryAndTheBytesLeft)
{
    const std::vector<uint8_t> bytes(12);
    ByteReader reader(bytes);
    reader.Skip(2);  // 10 bytes left
    struct Case { int64_t count; uint64_t bytesEach; const char* message; };
    // Negative counts raise a range error. Products above 2^30 bytes raise out of memory before
    // the remaining bytes are checked. Products within that limit fail only when they exceed the
    // 10 bytes left. For example, 2^30 x 1 passes the memory check but not the byte check, and
    // (2^27+1) x 8 = 2^30+8 fails the memory check.
    const Case cases[] = {
        {-1, 1, "Range check error"},
        {INT64_MIN, 0, "Range check error"},
        {5, 2, ""},
        {6, 2, "ストリームからの読み込みエラー"},
        {10, 1, ""},
        {11, 1, "ストリームからの読み込みエラー"},
        {0, 1000, ""},
        {1, UINT64_MAX, "Out of memory"},
        {INT64_MAX, 0, ""},  // elements that take no bytes are capped by the caller
        {INT64_MAX, 1, "Out of memory"},
        {int64_t{1} << 30, 1, "ストリームからの読み込みエラー"},  // as much as memory takes; the bytes are short
        {(int64_t{1} << 30) + 1, 1, "Out of memory"},
        {(int64_t{1} << 27) + 1, 8, "Out of memory"},
    };
    for (const Case& c : cases) {
        // When Count succeeds it returns the count as a size_t. It does not move the reader: 10 x
        // 1 still passes after 5 x 2 on the same reader.
        EXPECT_EQ(MessageOf([&] { EXPECT_EQ(reader.Count(c.count, c.bytesEach), static_cast<size_t>(c.count)); }), c.message)
            << c.count << " x " << c.bytesEach;
    }
}

}  // namespace
}  // namespace pellomir
